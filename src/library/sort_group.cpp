#include <cstring>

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

} // namespace

void sort_group(Library& lib, int g) {
    if (g < 1 || g > lib.group_count) platform::general_error();
    lib.group_needs_sort[static_cast<std::size_t>(g)] = 0;

    const int c = lib.order_column;
    if (c < 0 || c > 6) platform::general_error();
    const std::size_t width = static_cast<std::size_t>(column_width[static_cast<std::size_t>(c)]);
    const char* keys = lib.column_block.data() + lib.column_offset[static_cast<std::size_t>(c)];
    std::int16_t* index = lib.patch_index.data();
    // Keys are compared in place in the column block, byte by byte as unsigned (memcmp's rule).
    auto greater = [&](int j, int k) {
        return std::memcmp(keys + static_cast<std::size_t>(index[j] - 1) * width,
                           keys + static_cast<std::size_t>(index[k] - 1) * width, width) > 0;
    };

    const int lo = lib.group_start[static_cast<std::size_t>(g)] - 1;
    const int hi = lib.group_start[static_cast<std::size_t>(g) + 1] - 1;
    const int n = hi - lo;
    int gap = 1;
    while (n >= 2 * gap) gap *= 2;
    --gap;

    while (gap > 0) {
        for (int i = lo + 1; i <= hi - gap; ++i) {
            // The chain below j is already in order from the earlier values of i, so the first
            // comparison that does not exchange ends the walk: going on to the bottom of the
            // chain could not exchange anything more.
            for (int j = i; j >= lo + 1; j -= gap) {
                if (!greater(j, j + gap)) break;
                std::swap(index[j], index[j + gap]);
            }
        }
        gap = next_gap(gap);
    }
}

} // namespace library
