// Ordering within groups: hand-checked orders per column, the tie behaviour of the
// diminishing-gap sort, and the quick ordering checked against the full walk under every key
// distribution.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "library/library.hpp"
#include "support/fixture.hpp"

namespace {

using library::Library;
using testing_support::Fixture;
using testing_support::FixtureGroup;
using testing_support::FixturePatch;

// The names of the patches of group g in list order, trailing blanks removed.
std::vector<std::string> names_in_order(const Library& lib, int g) {
    std::vector<std::string> out;
    for (int i = lib.group_start[static_cast<std::size_t>(g)];
         i < lib.group_start[static_cast<std::size_t>(g) + 1]; ++i) {
        const int r = lib.patch_index[static_cast<std::size_t>(i)];
        out.push_back(
            library::right_trim(lib.column_block.substr(static_cast<std::size_t>(r - 1) * 10, 10)));
    }
    return out;
}

Library one_group(const std::vector<FixturePatch>& patches) {
    Fixture f;
    f.groups.push_back(FixtureGroup{"Group", patches});
    Library lib;
    testing_support::load_fixture(lib, f);
    return lib;
}

TEST(SortGroup, EachColumnOrdersByItsStoredBytes) {
    struct Case {
        int column;
        std::vector<FixturePatch> patches; // in stored order
        std::vector<std::string> expected; // names after the sort
    };
    const Case cases[] = {
        // Character codes, unsigned: blank < digits < capitals < small letters < CP437 0x84
        // (a-umlaut).
        {0,
         {{.name = "able"},
          {.name = "\x84hnlich"},
          {.name = "Bassoon"},
          {.name = " pad"},
          {.name = "Bass"},
          {.name = "9lives"}},
         {" pad", "9lives", "Bass", "Bassoon", "able", "\x84hnlich"}},
        {1,
         {{.name = "a200", .att = 200},
          {.name = "a0", .att = 0},
          {.name = "a255", .att = 255},
          {.name = "a17", .att = 17}},
         {"a0", "a17", "a200", "a255"}},
        {2,
         {{.name = "s128", .sus = 128}, {.name = "s127", .sus = 127}, {.name = "s1", .sus = 1}},
         {"s1", "s127", "s128"}},
        // By stored byte, so the largest downward tuning first and "no difference" in the middle.
        {3,
         {{.name = "t-1", .tun = -1},
          {.name = "t127", .tun = 127},
          {.name = "t0", .tun = 0},
          {.name = "t-128", .tun = -128}},
         {"t-128", "t-1", "t0", "t127"}},
        {4,
         {{.name = "w256", .prim = 256},
          {.name = "w129", .prim = 129},
          {.name = "w1", .prim = 1},
          {.name = "w100", .prim = 100}},
         {"w1", "w100", "w129", "w256"}},
        // A secondary equal to the primary (shown blank) still sorts by its number.
        {5,
         {{.name = "s200", .prim = 1, .sec = 200},
          {.name = "s50", .prim = 50, .sec = 50},
          {.name = "s2", .prim = 3, .sec = 2}},
         {"s2", "s50", "s200"}},
        {6,
         {{.name = "zeta", .comment = "zeta"},
          {.name = "Alpha", .comment = "Alpha"},
          {.name = "alpha", .comment = "alpha"},
          {.name = "x", .comment = " x"},
          {.name = "alphabet", .comment = "alphabet"}},
         {"x", "Alpha", "alpha", "alphabet", "zeta"}},
    };
    for (const Case& c : cases) {
        Library lib = one_group(c.patches);
        lib.order_column = c.column;
        lib.group_needs_sort[1] = true;
        library::sort_group(lib, 1);
        EXPECT_EQ(names_in_order(lib, 1), c.expected) << "column " << c.column;
        EXPECT_FALSE(lib.group_needs_sort[1]);
    }
}

TEST(SortGroup, EqualKeysFollowTheProcedureAndItsHistory) {
    // Four patches: three share attack 5. The gap-3, gap-2 and gap-1 passes move "c" to the front
    // and, on the way, put "a" before "b": the sort is not stable.
    Library lib = one_group({{.name = "b", .att = 5},
                             {.name = "a", .att = 5},
                             {.name = "c", .att = 1},
                             {.name = "d", .att = 5}});
    lib.order_column = 1;
    library::sort_group(lib, 1);
    EXPECT_EQ(names_in_order(lib, 1), (std::vector<std::string>{"c", "a", "b", "d"}));

    lib.order_column = 0;
    library::sort_group(lib, 1);
    EXPECT_EQ(names_in_order(lib, 1), (std::vector<std::string>{"a", "b", "c", "d"}));

    // The same column again, from the order the name sort left: the equal attacks now end
    // differently from the first time.
    lib.order_column = 1;
    library::sort_group(lib, 1);
    EXPECT_EQ(names_in_order(lib, 1), (std::vector<std::string>{"c", "b", "a", "d"}));
}

// A library held only in memory: m records with the given column bytes, groups of the given sizes.
Library memory_library(const std::vector<int>& group_sizes, const std::string& column_block,
                       int m) {
    Library lib;
    lib.patch_count = m;
    lib.group_count = static_cast<int>(group_sizes.size());
    lib.column_block = column_block;
    std::int32_t offset = 0;
    for (int c = 0; c < 7; ++c) {
        lib.column_offset[static_cast<std::size_t>(c)] = offset;
        offset += library::column_width[static_cast<std::size_t>(c)] * m;
    }
    lib.column_offset[7] = offset;
    lib.patch_index.assign(static_cast<std::size_t>(m) + 1, 0);
    for (int i = 1; i <= m; ++i)
        lib.patch_index[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
    lib.group_start = {0, 1};
    for (int size : group_sizes) lib.group_start.push_back(lib.group_start.back() + size);
    lib.group_needs_sort.assign(group_sizes.size() + 1, true);
    return lib;
}

TEST(SortGroup, GroupsOfNoneOneAndTwo) {
    // Group 1 is empty (its start equals the next), group 2 holds one patch, group 3 two.
    // Attack bytes by record: 9, 7, 7 - then 9, 3.
    std::string block(27 * 3, ' ');
    block[30] = 9;
    block[31] = 7;
    block[32] = 7;
    Library lib = memory_library({0, 1, 2}, block, 3);
    lib.order_column = 1;
    for (int g = 1; g <= 3; ++g) library::sort_group(lib, g);
    EXPECT_EQ(lib.patch_index, (std::vector<std::int16_t>{0, 1, 2, 3}));
    EXPECT_EQ(lib.group_needs_sort, (std::vector<bool>{true, false, false, false}));

    block[32] = 3; // the second of two now has the smaller key: one exchange
    lib.column_block = block;
    library::sort_group(lib, 3);
    EXPECT_EQ(lib.patch_index, (std::vector<std::int16_t>{0, 1, 3, 2}));
}

// The ordering procedure as the program's design gives it, walking every chain to its bottom.
void literal_sort_group(Library& lib, int g) {
    lib.group_needs_sort[static_cast<std::size_t>(g)] = false;
    const int c = lib.order_column;
    const int w = (lib.column_offset[static_cast<std::size_t>(c) + 1] -
                   lib.column_offset[static_cast<std::size_t>(c)]) /
                  lib.patch_count;
    auto key = [&](int position) {
        const int r = lib.patch_index[static_cast<std::size_t>(position)];
        return lib.column_block.substr(
            static_cast<std::size_t>(lib.column_offset[static_cast<std::size_t>(c)] + (r - 1) * w),
            static_cast<std::size_t>(w));
    };
    auto greater = [&](int a, int b) {
        const std::string ka = key(a), kb = key(b);
        for (std::size_t k = 0; k < ka.size(); ++k)
            if (ka[k] != kb[k])
                return static_cast<unsigned char>(ka[k]) > static_cast<unsigned char>(kb[k]);
        return false;
    };
    const int lo = lib.group_start[static_cast<std::size_t>(g)] - 1;
    const int hi = lib.group_start[static_cast<std::size_t>(g) + 1] - 1;
    const int n = hi - lo;
    int gap = 1;
    while (n >= 2 * gap) gap *= 2;
    gap -= 1;
    while (gap > 0) {
        for (int i = lo + 1; i <= hi - gap; ++i)
            for (int j = i; j >= lo + 1; j -= gap)
                if (greater(j, j + gap))
                    std::swap(lib.patch_index[static_cast<std::size_t>(j)],
                              lib.patch_index[static_cast<std::size_t>(j + gap)]);
        gap = static_cast<int>(std::nearbyint(gap / 2.0)); // halves go to the even neighbour
    }
}

TEST(SortGroup, ShortWalkGivesTheSamePermutationAsTheFullWalk) {
    std::mt19937 rng(20261222);
    auto below = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint32_t>(n)); };
    int compared = 0;
    for (int trial = 0; trial < 600; ++trial) {
        // Three groups; the middle one takes the sorts. Sizes cover every first gap up to 127,
        // with an occasional large group.
        const int size = trial % 50 == 49 ? 300 + below(400) : below(130);
        const std::vector<int> sizes = {1 + below(3), size, 1 + below(3)};
        const int m = sizes[0] + sizes[1] + sizes[2];
        // Few distinct byte values, so that most keys tie; the long keys tie on early bytes.
        const int distinct = 1 + below(4);
        std::string block(static_cast<std::size_t>(27 * m), ' ');
        for (char& b : block) b = static_cast<char>("\x00 A\x80\xff"[below(distinct + 1)]);

        Library fast = memory_library(sizes, block, m);
        std::shuffle(fast.patch_index.begin() + 1, fast.patch_index.end(), rng);
        Library full = memory_library(sizes, block, m);
        full.patch_index = fast.patch_index;

        // A history of column changes, so that ties carry over from one sort to the next.
        for (int step = 0; step < 4; ++step) {
            fast.order_column = full.order_column = below(7);
            library::sort_group(fast, 2);
            literal_sort_group(full, 2);
            ASSERT_EQ(fast.patch_index, full.patch_index)
                << "trial " << trial << " step " << step << " group size " << size << " column "
                << fast.order_column;
            ASSERT_EQ(fast.group_needs_sort, full.group_needs_sort);
            ++compared;
        }
    }
    EXPECT_EQ(compared, 2400);
}

TEST(SortGroup, EveryKeyDistributionGivesTheLiteralWalksOrderInEveryColumn) {
    // Keys are compared as integers and ranked; passes are made as walks or as merges by what
    // the list looks like; keys already in order or each below the one before take no passes.
    // Byte values at the edges of a byte (0x00, 0x7F, 0x80, 0xFF), ties decided only by the
    // last byte of a name or comment, a few whole keys shared by many patches, and lists
    // starting in order, in reverse order or nearly so are where those would go wrong.
    enum class Start { shuffled, ascending, descending, nearly_ascending };
    struct Case {
        const char* what;
        int distinct;   // byte values drawn from; 0: any byte
        bool late_ties; // long keys equal but for their last byte
        int whole_keys; // > 0: that many whole keys, each patch one of them
        Start start;
    };
    const Case cases[] = {
        {"random keys", 0, false, 0, Start::shuffled},
        {"few byte values", 3, false, 0, Start::shuffled},
        {"four whole keys", 0, false, 4, Start::shuffled},
        {"all keys equal", 1, false, 0, Start::shuffled},
        {"ties broken in the last byte", 2, true, 0, Start::shuffled},
        {"already in order", 0, false, 0, Start::ascending},
        {"in reverse order", 0, false, 0, Start::descending},
        {"in reverse order, few byte values", 3, false, 0, Start::descending},
        {"in reverse order, four whole keys", 0, false, 4, Start::descending},
        {"nearly in order", 0, false, 0, Start::nearly_ascending},
        {"nearly in order, few byte values", 3, false, 0, Start::nearly_ascending},
    };
    const unsigned char values[] = {0x00, 0xFF, 0x80, 0x7F, ' '};
    std::mt19937 rng(20261223);
    for (const Case& c : cases)
        for (int column = 0; column < 7; ++column)
            for (int size : {2, 3, 31, 32, 33, 257, 1000}) {
                const std::vector<int> sizes = {2, size, 1};
                const int m = size + 3;
                std::string block(static_cast<std::size_t>(27 * m), ' ');
                for (char& b : block)
                    b = static_cast<char>(c.distinct == 0 ? rng() & 0xFF
                                                          : values[rng() % c.distinct]);
                // Where record r + 1's bytes of a column start in the block.
                const auto at = [&](int col, int r) {
                    int offset = 0;
                    for (int before = 0; before < col; ++before)
                        offset += library::column_width[static_cast<std::size_t>(before)] * m;
                    return static_cast<std::size_t>(
                        offset + r * library::column_width[static_cast<std::size_t>(col)]);
                };
                const auto width = [](int col) {
                    return static_cast<std::size_t>(
                        library::column_width[static_cast<std::size_t>(col)]);
                };
                if (c.late_ties) {
                    // Every name and comment alike but for its last byte.
                    for (int r = 0; r < m; ++r) {
                        for (std::size_t k = 0; k < 9; ++k) block[at(0, r) + k] = 'N';
                        for (std::size_t k = 0; k < 11; ++k) block[at(6, r) + k] = 'C';
                    }
                }
                if (c.whole_keys > 0) {
                    // Each patch takes the bytes of one of the first few records in every
                    // column.
                    for (int r = c.whole_keys; r < m; ++r) {
                        const auto from =
                            static_cast<int>(rng() % static_cast<unsigned>(c.whole_keys));
                        for (int col = 0; col < 7; ++col)
                            for (std::size_t k = 0; k < width(col); ++k)
                                block[at(col, r) + k] = block[at(col, from) + k];
                    }
                }
                Library fast = memory_library(sizes, block, m);
                auto first = fast.patch_index.begin() + 3, last = first + size;
                const auto key_less = [&](std::int16_t a, std::int16_t b) {
                    return block.compare(at(column, a - 1), width(column), block, at(column, b - 1),
                                         width(column)) < 0;
                };
                std::shuffle(first, last, rng);
                if (c.start == Start::ascending || c.start == Start::nearly_ascending)
                    std::stable_sort(first, last, key_less);
                if (c.start == Start::descending)
                    std::stable_sort(first, last, [&](std::int16_t a, std::int16_t b) {
                        return key_less(b, a);
                    });
                if (c.start == Start::nearly_ascending)
                    for (int k = 0; k < size / 16 + 1; ++k)
                        std::iter_swap(
                            first + static_cast<int>(rng() % static_cast<unsigned>(size)),
                            first + static_cast<int>(rng() % static_cast<unsigned>(size)));
                Library full = memory_library(sizes, block, m);
                full.patch_index = fast.patch_index;
                // Twice in a row and after another column, so that the order ties start from
                // differs.
                for (int order : {column, (column + 3) % 7, column}) {
                    fast.order_column = full.order_column = order;
                    library::sort_group(fast, 2);
                    literal_sort_group(full, 2);
                    ASSERT_EQ(fast.patch_index, full.patch_index)
                        << c.what << ", column " << column << ", group of " << size
                        << ", sorted by " << order;
                }
            }
}

TEST(SortGroup, LeavesOtherGroupsAsTheyWere) {
    testing_support::RandomFixtureOptions options;
    options.patches = 60;
    options.groups = 4;
    Library lib;
    testing_support::load_fixture(lib, testing_support::random_fixture(3, options));
    const std::vector<std::int16_t> before = lib.patch_index;
    for (int g = 1; g <= 4; ++g) lib.group_needs_sort[static_cast<std::size_t>(g)] = true;
    lib.order_column = 6;
    library::sort_group(lib, 3);

    for (int i = 1; i <= lib.patch_count; ++i) {
        const bool inside = i >= lib.group_start[3] && i < lib.group_start[4];
        if (inside) continue;
        EXPECT_EQ(lib.patch_index[static_cast<std::size_t>(i)], before[static_cast<std::size_t>(i)])
            << i;
    }
    std::vector<std::int16_t> run(before.begin() + lib.group_start[3],
                                  before.begin() + lib.group_start[4]);
    std::vector<std::int16_t> sorted(lib.patch_index.begin() + lib.group_start[3],
                                     lib.patch_index.begin() + lib.group_start[4]);
    std::sort(run.begin(), run.end());
    std::vector<std::int16_t> same = sorted;
    std::sort(same.begin(), same.end());
    EXPECT_EQ(same, run); // a permutation of the group's own records
    for (std::size_t k = 1; k < sorted.size(); ++k)
        EXPECT_LE(
            std::memcmp(lib.column_block.data() + lib.column_offset[6] + (sorted[k - 1] - 1) * 12,
                        lib.column_block.data() + lib.column_offset[6] + (sorted[k] - 1) * 12, 12),
            0);
    EXPECT_EQ(lib.group_needs_sort, (std::vector<bool>{false, true, true, false, true}));
}

} // namespace
