#include <cstdint>
#include <vector>

#include "library/library.hpp"
#include "platform/exits.hpp"

namespace library {

namespace {

// Half of an odd gap rounds to the even neighbour (7 -> 4, 3 -> 2, 1 -> 0); from a first gap of
// 2^k - 1 this runs 2^(k-1), ..., 2, 1, 0. Equal-key order depends on exactly this sequence.
int next_gap(int gap) {
    int half = gap / 2;
    if (gap % 2 != 0 && half % 2 != 0) ++half;
    return half;
}

// A record number fits the low 16 bits of a packed element; its key fills the bits above.
constexpr int record_bits = 16;
template <typename Packed> constexpr Packed record_mask = (Packed{1} << record_bits) - 1;
template <typename Packed> constexpr Packed key_mask = ~record_mask<Packed>;

// One pass of the diminishing-gap exchange sort: every chain of elements `gap` apart walked from
// its bottom, each element exchanged downwards while the one below has a greater key. The walk
// ends at the first comparison that does not exchange: the chain below is already in order from
// the earlier steps, so going on to its bottom could exchange nothing more. Moving the element
// along the chain leaves the same order as exchanging pair by pair.
template <typename Packed> void exchange_pass(std::vector<Packed>& a, int gap) {
    const int n = static_cast<int>(a.size());
    for (int i = 0; i + gap < n; ++i) {
        const Packed moving = a[static_cast<std::size_t>(i + gap)];
        // Greater key, whatever the record bits: above the moving key with all record bits set.
        const Packed limit = moving | record_mask<Packed>;
        int j = i;
        while (j >= 0 && a[static_cast<std::size_t>(j)] > limit) {
            a[static_cast<std::size_t>(j + gap)] = a[static_cast<std::size_t>(j)];
            j -= gap;
        }
        a[static_cast<std::size_t>(j + gap)] = moving;
    }
}

// The same pass when the one before had twice the gap. An exchange pass only ever moves an
// element below one of greater key, so it leaves each chain in key order with equal keys as
// they stood: a stable sort of the chain. After the pass of gap 2g, the chain of gap g starting
// at r is two chains in key order, interleaved: A at its even steps, B at its odd ones. Its
// stable sort is their merge, equal keys going by step (A's i-th before B's j-th when i <= j),
// which takes one look at each element instead of a walk.
template <typename Packed>
void merge_pass(std::vector<Packed>& a, std::vector<Packed>& out, int gap) {
    const std::size_t n = a.size(), g = static_cast<std::size_t>(gap);
    for (std::size_t r = 0; r < g; ++r) {
        std::size_t ia = r, ib = r + g, to = r; // positions of A's and B's next, and the output's
        std::size_t i = 0, j = 0;               // their steps in A and B
        // Without branches on the keys: which side goes next is as good as random.
        while (ia < n && ib < n) {
            const Packed pa = a[ia], pb = a[ib];
            const Packed x = pa & key_mask<Packed>, y = pb & key_mask<Packed>;
            const bool take_a = x < y || (x == y && i <= j);
            out[to] = take_a ? pa : pb;
            ia += take_a ? 2 * g : 0;
            ib += take_a ? 0 : 2 * g;
            i += take_a;
            j += !take_a;
            to += g;
        }
        for (; ia < n; ia += 2 * g, to += g) out[to] = a[ia];
        for (; ib < n; ib += 2 * g, to += g) out[to] = a[ib];
    }
    a.swap(out);
}

// The diminishing-gap exchange sort over packed elements, compared by their key bits alone, so
// that equal keys keep to the procedure's own order whatever their record numbers.
template <typename Packed> void gap_sort(std::vector<Packed>& a) {
    const int n = static_cast<int>(a.size());
    int gap = 1;
    while (n >= 2 * gap) gap *= 2;
    --gap;
    std::vector<Packed> spare;
    int before = 0;
    while (gap > 0) {
        if (before == 2 * gap) {
            spare.resize(a.size());
            merge_pass(a, spare, gap);
        } else {
            exchange_pass(a, gap);
        }
        before = gap;
        gap = next_gap(gap);
    }
}

// Keys are the column's stored bytes compared as unsigned, first byte first (memcmp's rule):
// read big-endian into an integer once per patch, they compare the same as whole numbers.
template <typename Packed>
void sort_packed(std::int16_t* index, int count, const unsigned char* keys, std::size_t width) {
    std::vector<Packed> a(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto r = static_cast<std::uint16_t>(index[i]);
        const unsigned char* k = keys + static_cast<std::size_t>(r - 1) * width;
        Packed key = 0;
        for (std::size_t b = 0; b < width; ++b) key = (key << 8) | k[b];
        a[static_cast<std::size_t>(i)] = (key << record_bits) | r;
    }
    gap_sort(a);
    for (int i = 0; i < count; ++i)
        index[i] = static_cast<std::int16_t>(a[static_cast<std::size_t>(i)] & 0xFFFF);
}

} // namespace

void sort_group(Library& lib, int g) {
    if (g < 1 || g > lib.group_count) platform::general_error();
    lib.group_needs_sort[static_cast<std::size_t>(g)] = false;

    const int c = lib.order_column;
    if (c < 0 || c > 6) platform::general_error();
    const std::size_t width = static_cast<std::size_t>(column_width[static_cast<std::size_t>(c)]);
    const auto* keys = reinterpret_cast<const unsigned char*>(lib.column_block.data()) +
                       lib.column_offset[static_cast<std::size_t>(c)];
    const int lo = lib.group_start[static_cast<std::size_t>(g)];
    const int count = lib.group_start[static_cast<std::size_t>(g) + 1] - lo;
    std::int16_t* index = lib.patch_index.data() + lo;
    // One byte and its record fit 32 bits; a name (10 bytes) or a comment (12) with its record
    // fits 128.
    if (width == 1)
        sort_packed<std::uint32_t>(index, count, keys, width);
    else
        sort_packed<unsigned __int128>(index, count, keys, width);
}

} // namespace library
