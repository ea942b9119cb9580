#include <algorithm>
#include <cstddef>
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
template <typename Packed> void exchange_pass(std::vector<Packed>& a, std::ptrdiff_t gap) {
    Packed* const p = a.data();
    const auto n = static_cast<std::ptrdiff_t>(a.size());
    for (std::ptrdiff_t i = 0; i + gap < n; ++i) {
        const Packed moving = p[i + gap];
        // Greater key, whatever the record bits: above the moving key with all record bits set.
        const Packed limit = moving | record_mask<Packed>;
        std::ptrdiff_t j = i;
        while (j >= 0 && p[j] > limit) {
            p[j + gap] = p[j];
            j -= gap;
        }
        p[j + gap] = moving;
    }
}

// The chains of gap g laid out one after another (chain-major): chain r, the elements at
// r, r + g, r + 2g, ..., starts at chain_at(n, g, r) and holds chain_size(n, g, r) of them.
constexpr std::size_t chain_size(std::size_t n, std::size_t g, std::size_t r) {
    return n / g + (r < n % g ? 1 : 0);
}
constexpr std::size_t chain_at(std::size_t n, std::size_t g, std::size_t r) {
    return r * (n / g) + std::min(r, n % g);
}

// The pass of gap g when the one before had gap 2g. An exchange pass only ever moves an element
// below one of greater key, so it leaves each chain in key order with equal keys as they stood:
// a stable sort of the chain. After the pass of gap 2g, the chain of gap g from r is two chains
// in key order, interleaved: chain r of gap 2g at its even steps, chain r + g at its odd ones.
// Its stable sort is their merge, equal keys going by step (the first's i-th before the
// second's j-th when i <= j), which looks at each element once instead of walking. `from` is
// laid out by chains of gap 2g, `to` is laid out by chains of gap g; both are read and written
// in order.
template <typename Packed>
void merge_pass(const std::vector<Packed>& from, std::vector<Packed>& to, std::size_t g) {
    const std::size_t n = from.size();
    for (std::size_t r = 0; r < g; ++r) {
        const Packed* a = from.data() + chain_at(n, 2 * g, r);
        const Packed* b = from.data() + chain_at(n, 2 * g, r + g);
        const std::size_t na = chain_size(n, 2 * g, r), nb = chain_size(n, 2 * g, r + g);
        Packed* out = to.data() + chain_at(n, g, r);
        std::size_t i = 0, j = 0;
        // Without branches on the keys: which side goes next is as good as random.
        while (i < na && j < nb) {
            const Packed pa = a[i], pb = b[j];
            const Packed x = pa & key_mask<Packed>, y = pb & key_mask<Packed>;
            const bool take_a = x < y || (x == y && i <= j);
            *out++ = take_a ? pa : pb;
            i += take_a;
            j += !take_a;
        }
        out = std::copy(a + i, a + na, out);
        std::copy(b + j, b + nb, out);
    }
}

// The diminishing-gap exchange sort over packed elements, compared by their key bits alone, so
// that equal keys keep to the procedure's own order whatever their record numbers. From the
// third pass on every gap is half the one before, and those passes are merges.
template <typename Packed> void gap_sort(std::vector<Packed>& a) {
    const std::size_t n = a.size();
    int gap = 1;
    while (static_cast<int>(n) >= 2 * gap) gap *= 2;
    --gap;
    int before = 0;
    std::vector<Packed> other;
    while (gap > 0 && before != 2 * gap) {
        exchange_pass(a, gap);
        before = gap;
        gap = next_gap(gap);
    }
    if (gap == 0) return;
    // Into chains of the last exchange pass's gap, one after another.
    other.resize(n);
    const auto g2 = static_cast<std::size_t>(before);
    for (std::size_t p = 0; p < n; ++p) other[chain_at(n, g2, p % g2) + p / g2] = a[p];
    a.swap(other);
    // Chains of gap 1 are the list itself.
    for (auto g = static_cast<std::size_t>(gap); g > 0; g /= 2) {
        merge_pass(a, other, g);
        a.swap(other);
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
