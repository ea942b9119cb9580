#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "library/library.hpp"
#include "platform/exits.hpp"

namespace library {

namespace {

// The ordering is the diminishing-gap exchange sort's, to the element. For a group of n,
// 2^k <= n < 2^(k+1), its gaps run 2^k - 1, then 2^(k-1), 2^(k-2), ..., 2, 1 (half of an odd gap
// rounds to the even neighbour: 7 -> 4, 3 -> 2, 1 -> 0). Equal-key order depends on exactly
// this sequence, so every pass is made, each in whichever of two ways is quicker for it:
//
// - As the walk itself: every chain of elements g apart walked from its bottom, each element
//   moved down while the one below has a greater key, and the walk ends at the first that has
//   not (the chain below it is in order from the earlier steps). That is an insertion sort of
//   each chain, which leaves the chain in key order with equal keys as they stood: its stable
//   sort. It costs a look per element and a move per exchange, quick when few elements move.
// - As a merge: after the pass of gap 2g, the chain of gap g from r is two chains in key order,
//   interleaved, chain r of gap 2g at its even steps and chain r + g at its odd ones, and its
//   stable sort is their merge, equal keys going by their places in the list (the first's i-th
//   before the second's j-th when i <= j). It costs one look per element however they lie.
//
// Elements are 64-bit integers: the key at the top (the column's byte, or for a name or a
// comment its rank among the group's keys), below it the element's place in the list as the
// pass before left it, and the record number at the bottom. Compared whole, the place breaks
// ties between equal keys exactly as the merge needs, and no two elements compare equal.
using Element = std::uint64_t;
constexpr int record_bits = 16;
constexpr int place_bits = 16;
constexpr int key_shift = record_bits + place_bits;
constexpr Element record_mask = (Element{1} << record_bits) - 1;
constexpr Element place_mask = ((Element{1} << place_bits) - 1) << record_bits;
constexpr Element below_key = (Element{1} << key_shift) - 1;

// Whether a's key is greater than b's, whatever their lower bits.
bool key_greater(Element a, Element b) {
    return a > (b | below_key);
}

Element at_place(Element e, std::size_t place) {
    return (e & ~place_mask) | (static_cast<Element>(place) << record_bits);
}

// Exchanges a and b when a's key is greater: one step of a walk, without a branch.
void order_pair(Element& a, Element& b) {
    const Element x = a, y = b;
    const bool swap = key_greater(x, y);
    a = swap ? y : x;
    b = swap ? x : y;
}

// The first pass, gap G = 2^k - 1 with n < 2G + 2: every chain holds two elements, but for
// chain 0 holding three when n = 2G + 1.
void first_pass(Element* p, std::size_t n, std::size_t G) {
    const std::size_t pairs = std::min(G, n - G);
    for (std::size_t i = 0; i < pairs; ++i) order_pair(p[i], p[i + G]);
    if (n - G > G) {
        // The walk from the third element of chain 0 down.
        order_pair(p[G], p[2 * G]);
        order_pair(p[0], p[G]);
    }
}

// The second pass, gap h = 2^(k-1) with n < 4h: chains of two to four elements, each put in key
// order by exchanges of neighbours when the lower has the greater key (which keeps equal keys
// as they stood, as the walk does), without a branch on the keys.
void second_pass(Element* p, std::size_t n, std::size_t h) {
    for (std::size_t r = 0; r < h; ++r) {
        Element* c = p + r;
        if (r + 2 * h >= n) {
            order_pair(c[0], c[h]);
        } else if (r + 3 * h >= n) {
            order_pair(c[0], c[h]);
            order_pair(c[h], c[2 * h]);
            order_pair(c[0], c[h]);
        } else {
            // Odd-even transposition: four rounds of neighbours sort four.
            order_pair(c[0], c[h]);
            order_pair(c[2 * h], c[3 * h]);
            order_pair(c[h], c[2 * h]);
            order_pair(c[0], c[h]);
            order_pair(c[2 * h], c[3 * h]);
            order_pair(c[h], c[2 * h]);
        }
    }
}

// The walk of the element at q down its chain: moved down while the one g below has a greater
// key, each it passes taking its new place. `first` is the list's place g; an element below
// it is the bottom of its chain.
// Inlined: most walks are one step, and a call would cost more than the step.
[[gnu::always_inline]] inline void walk_down(Element* q, const Element* first, std::size_t g,
                                             Element place) {
    const Element moving = q[0];
    const auto below = -static_cast<std::ptrdiff_t>(g);
    const Element gap = static_cast<Element>(g) << record_bits;
    Element* at = q;
    do {
        *at = (at[below] & ~place_mask) | place;
        at += below;
        place -= gap;
    } while (at >= first && key_greater(at[below], moving));
    *at = (moving & ~place_mask) | place;
}

// The pass of gap g as the walk, in place; every element moved takes its new place. Most
// elements do not move: two are looked at together, which for g > 1 is the same as one after
// the other, since a walk from one never passes the other's neighbour below.
void walk_pass(Element* p, std::size_t n, std::size_t g) {
    Element* const first = p + g;
    const auto below = -static_cast<std::ptrdiff_t>(g);
    constexpr Element one_place = Element{1} << record_bits;
    Element* q = first;
    Element place = static_cast<Element>(g) << record_bits; // q's
    if (g > 1) {
        for (Element* const last_pair = p + n - 1; q < last_pair; q += 2, place += 2 * one_place) {
            const bool first_moves = key_greater(q[below], q[0]);
            const bool second_moves = key_greater(q[below + 1], q[1]);
            if (!(first_moves || second_moves)) continue;
            if (first_moves) walk_down(q, first, g, place);
            if (second_moves) walk_down(q + 1, first, g, place + one_place);
        }
    }
    for (Element* const end = p + n; q != end; ++q, place += one_place)
        if (key_greater(q[below], q[0])) walk_down(q, first, g, place);
}

// The list's chains of gap g (a power of two) laid out one after another, chain r from
// at(r) holding size(r) elements: the layout the merges read and write in order.
struct Chains {
    std::size_t per_chain, longer; // every chain holds per_chain; the first `longer` one more
    Chains(std::size_t n, std::size_t g) : per_chain(n / g), longer(n % g) {}
    std::size_t size(std::size_t r) const { return per_chain + (r < longer ? 1 : 0); }
    std::size_t at(std::size_t r) const { return r * per_chain + std::min(r, longer); }
};

// The list laid out in chains of gap g, and back.
void to_chains(const Element* list, Element* chains, std::size_t n, std::size_t g) {
    const Chains c(n, g);
    for (std::size_t r = 0; r < g; ++r) {
        Element* out = chains + c.at(r);
        for (std::size_t p = r; p < n; p += g) *out++ = list[p];
    }
}
void to_list(const Element* chains, Element* list, std::size_t n, std::size_t g) {
    const Chains c(n, g);
    for (std::size_t r = 0; r < g; ++r) {
        const Element* in = chains + c.at(r);
        for (std::size_t p = r; p < n; p += g) list[p] = *in++;
    }
}

// The pass of gap g as merges: `from` holds the chains of gap 2g one after another, `to`
// receives the chains of gap g, each the merge of chains r and r + g, every element at its new
// place (chain r's k-th is at r + gk in the list). The front takes the smaller of
// the two heads and the back the greater of the two tails, min(na, nb) times each: two walks
// that do not wait on each other. Neither can run out of a side in that time, and they cannot
// meet, since the front takes the smallest and the back the greatest; at most one element is
// left between, as the two chains differ by at most one in length.
void merge_pass(const Element* from, Element* to, std::size_t n, std::size_t g) {
    const Chains in(n, 2 * g);
    const Element* a = from;
    const Element* b = from + in.at(g);
    for (std::size_t r = 0; r < g; ++r) {
        const std::size_t na = in.size(r), nb = in.size(r + g);
        // The tails step to one before their chain's start when the back takes all of it:
        // the buffers keep an element in front of the first chain for that.
        const Element *head_a = a, *head_b = b, *tail_a = a + na - 1, *tail_b = b + nb - 1;
        Element* front = to;
        Element* back = to + na + nb - 1;
        Element* const stop = to + std::min(na, nb);
        const Element gap = static_cast<Element>(g) << record_bits;
        Element front_place = static_cast<Element>(r) << record_bits;
        Element back_place = front_place + gap * (na + nb - 1);
        // Which side goes next is as good as random: the walks move by the comparisons'
        // values, without branches.
        while (front != stop) {
            const Element x = *head_a, y = *head_b;
            const bool front_a = x < y;
            *front++ = ((front_a ? x : y) & ~place_mask) | front_place;
            head_a += front_a ? 1 : 0;
            head_b += front_a ? 0 : 1;
            front_place += gap;
            const Element u = *tail_a, v = *tail_b;
            const bool back_a = u > v;
            *back-- = ((back_a ? u : v) & ~place_mask) | back_place;
            tail_a -= back_a ? 1 : 0;
            tail_b -= back_a ? 0 : 1;
            back_place -= gap;
        }
        if (na != nb) *front = ((head_a <= tail_a ? *head_a : *head_b) & ~place_mask) | front_place;
        a += na;
        b += nb;
        to += na + nb;
    }
}

// How often, in a sample of the list, whether an element has a greater key g below it
// changes from one element to the next, in 64ths: the walk's branches go as foreseen where
// that is rare. The sample is four runs of 16 places spread over the list; `at` finds a
// place's element.
template <typename At> std::size_t walk_surprises(At at, std::size_t n, std::size_t g) {
    constexpr std::size_t runs = 4, run = 16;
    const std::size_t span = n - g;
    std::size_t changes = 0;
    for (std::size_t k = 0; k < runs; ++k) {
        const std::size_t from = span * k / runs, to = std::min(span, from + run);
        bool before = false;
        for (std::size_t i = from; i < to; ++i) {
            const bool out_of_order = key_greater(at(i), at(i + g));
            changes += out_of_order != before ? 1 : 0;
            before = out_of_order;
        }
    }
    return changes;
}

// The whole sort of elements holding keys and records; returns where the sorted list lies
// (`list` or `spare`). Walks work on the list as it stands, merges on its chains one after
// another; it is laid out again only where one follows the other, so a change of way needs a
// clearer gain. Both buffers hold n elements after the one `list` and `spare` point to.
Element* gap_sort(Element* list, Element* spare, std::size_t n) {
    if (n < 2) return list;
    std::size_t power = 1;
    while (n >= 2 * power) power *= 2;
    first_pass(list, n, power - 1);
    if (power == 2) return list; // n < 4: the gap of 1 was the only pass
    const std::size_t h = power / 2;
    second_pass(list, n, h);
    for (std::size_t p = 0; p < n; ++p) list[p] = at_place(list[p], p);
    Element* now = list;
    Element* other = spare;
    bool in_chains = false; // laid out in chains of gap 2g, for the pass of gap g
    for (std::size_t g = h / 2; g > 0; g /= 2) {
        // Below a thousand or so elements the sample would cost more than it saves. Laid out
        // in chains, a walk must also pay for laying the list out again, and a merge laid out
        // as the list: each wants fewer surprises than the other allows.
        bool walk = false;
        if (n >= 1024 && in_chains) {
            const Chains c(n, 2 * g);
            const int shift = std::countr_zero(2 * g);
            const auto at = [&](std::size_t p) {
                return now[c.at(p & (2 * g - 1)) + (p >> shift)];
            };
            walk = walk_surprises(at, n, g) <= 2;
        } else if (n >= 1024) {
            walk = walk_surprises([&](std::size_t p) { return now[p]; }, n, g) <= 10;
        }
        if (walk && in_chains) {
            to_list(now, other, n, 2 * g);
            std::swap(now, other);
        } else if (!walk && !in_chains) {
            to_chains(now, other, n, 2 * g);
            std::swap(now, other);
        }
        if (walk) {
            walk_pass(now, n, g);
            in_chains = false;
        } else {
            merge_pass(now, other, n, g);
            std::swap(now, other);
            in_chains = true;
        }
    }
    return now; // chains of gap 1 are the list itself
}

// Keys of up to 12 bytes, big-endian from the top bit down, with a list position (below
// 2^16) in the lowest 16 bits: the first 8 bytes fill the high word, the rest the top of the
// low one.
using Wide = unsigned __int128;
constexpr std::uint64_t position_mask = 0xFFFF;

Wide wide_key_at(const unsigned char* k, std::size_t width) {
    std::uint64_t high = 0, low = 0;
    std::memcpy(&high, k, 8);
    if (width == name_width)
        std::memcpy(&low, k + 8, name_width - 8);
    else
        std::memcpy(&low, k + 8, comment_width - 8);
    return (static_cast<Wide>(__builtin_bswap64(high)) << 64) | __builtin_bswap64(low);
}

std::uint64_t high_word(Wide w) {
    return static_cast<std::uint64_t>(w >> 64);
}
std::uint64_t low_word(Wide w) {
    return static_cast<std::uint64_t>(w);
}

bool same_key(Wide a, Wide b) {
    return high_word(a) == high_word(b) && (low_word(a) ^ low_word(b)) <= position_mask;
}

// Byte `byte` of a key, counting from its first.
unsigned key_byte(Wide w, std::size_t byte) {
    const std::uint64_t word = byte < 8 ? high_word(w) : low_word(w);
    return static_cast<unsigned>(word >> (56 - 8 * (byte % 8))) & 0xFF;
}

// Puts wide keys in order (their positions too, which no caller needs): most significant byte
// first, each byte's groups apart, small groups by insertion. `byte` counts from the key's
// first; a group of one key needs nothing more.
void sort_wide(Wide* a, Wide* spare, std::size_t n, std::size_t byte) {
    if (n <= 16) {
        for (std::size_t i = 1; i < n; ++i) {
            const Wide v = a[i];
            std::size_t j = i;
            for (; j > 0 && a[j - 1] > v; --j) a[j] = a[j - 1];
            a[j] = v;
        }
        return;
    }
    std::size_t same = 1;
    while (same < n && same_key(a[same], a[0])) ++same;
    if (same == n) return;
    std::array<std::size_t, 257> start{};
    for (std::size_t i = 0; i < n; ++i) ++start[key_byte(a[i], byte) + 1];
    if (std::find(start.begin(), start.end(), n) != start.end()) {
        // One value of this byte for all: on to the next.
        sort_wide(a, spare, n, byte + 1);
        return;
    }
    for (std::size_t v = 1; v < start.size(); ++v) start[v] += start[v - 1];
    std::array<std::size_t, 257> next = start;
    for (std::size_t i = 0; i < n; ++i) spare[next[key_byte(a[i], byte)]++] = a[i];
    std::copy(spare, spare + n, a);
    for (std::size_t v = 0; v < 256; ++v)
        if (start[v + 1] - start[v] > 1)
            sort_wide(a + start[v], spare + start[v], start[v + 1] - start[v], byte + 1);
}

// The group's names or comments as elements keyed by their rank among the group's keys; with
// every key different, the sorted order itself (all the walk could give), in `index`, and
// false.
bool ranked_elements(std::int16_t* index, std::size_t n, const unsigned char* keys,
                     std::size_t width, Element* out) {
    std::vector<Wide> wide(n), spare(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto r = static_cast<std::size_t>(static_cast<std::uint16_t>(index[i]));
        wide[i] = wide_key_at(keys + (r - 1) * width, width) | i;
    }
    sort_wide(wide.data(), spare.data(), n, 0);
    std::size_t rank = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (k > 0 && !same_key(wide[k], wide[k - 1])) ++rank;
        const auto i = static_cast<std::size_t>(low_word(wide[k]) & position_mask);
        out[i] = (static_cast<Element>(rank) << key_shift) | static_cast<std::uint16_t>(index[i]);
    }
    if (rank + 1 < n) return true;
    std::vector<std::int16_t> sorted(n);
    for (std::size_t k = 0; k < n; ++k)
        sorted[k] = index[static_cast<std::size_t>(low_word(wide[k]) & position_mask)];
    std::copy(sorted.begin(), sorted.end(), index);
    return false;
}

// Keys already in order, equal ones too, are never exchanged: the group stays as it is. Keys
// each smaller than the one before are all different, and their only order is the reverse.
// Returns whether either was so.
template <typename Key, typename KeyOf>
bool ordered_or_reversed(std::int16_t* index, std::size_t n, KeyOf key_of) {
    bool ascending = true, descending = true;
    Key before = key_of(index[0]);
    for (std::size_t i = 1; i < n && (ascending || descending); ++i) {
        const Key k = key_of(index[i]);
        ascending = ascending && !(k < before);
        descending = descending && k < before;
        before = k;
    }
    if (descending) std::reverse(index, index + n);
    return ascending || descending;
}

void sort_records(std::int16_t* index, std::size_t n, const unsigned char* keys,
                  std::size_t width) {
    if (n < 2) return;
    const auto key_bytes = [&](std::int16_t r) {
        return keys + (static_cast<std::size_t>(static_cast<std::uint16_t>(r)) - 1) * width;
    };
    // One element before each buffer, for the merges' tails to step onto.
    std::vector<Element> list(n + 1), spare(n + 1);
    if (width == 1) {
        if (ordered_or_reversed<unsigned char>(index, n,
                                               [&](std::int16_t r) { return *key_bytes(r); }))
            return;
        for (std::size_t i = 0; i < n; ++i)
            list[i + 1] = (static_cast<Element>(*key_bytes(index[i])) << key_shift) |
                          static_cast<std::uint16_t>(index[i]);
    } else {
        if (ordered_or_reversed<Wide>(
                index, n, [&](std::int16_t r) { return wide_key_at(key_bytes(r), width); }))
            return;
        if (!ranked_elements(index, n, keys, width, list.data() + 1)) return;
    }
    const Element* sorted = gap_sort(list.data() + 1, spare.data() + 1, n);
    for (std::size_t i = 0; i < n; ++i)
        index[i] = static_cast<std::int16_t>(sorted[i] & record_mask);
}

} // namespace

void sort_group(Library& lib, int g) {
    if (g < 1 || g > lib.group_count || !list_held(lib)) platform::general_error();
    lib.group_needs_sort[static_cast<std::size_t>(g)] = false;

    const int c = lib.order_column;
    if (c < 0 || c > 6) platform::general_error();
    const std::size_t width = static_cast<std::size_t>(column_width[static_cast<std::size_t>(c)]);
    const auto* keys = reinterpret_cast<const unsigned char*>(lib.column_block.data()) +
                       lib.column_offset[static_cast<std::size_t>(c)];
    const int lo = lib.group_start[static_cast<std::size_t>(g)];
    const int count = lib.group_start[static_cast<std::size_t>(g) + 1] - lo;
    sort_records(lib.patch_index.data() + lo, static_cast<std::size_t>(count), keys, width);
}

} // namespace library
