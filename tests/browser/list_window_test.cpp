/*
 * Checks the list window's arithmetic on six patches in three groups, against answers worked out
 * by hand. No screen is drawn and no key is handled: the functions under test take the library,
 * rows, positions and groups and return plain values. A position counts patches through the whole
 * list, while a group heading takes a row but no position, and the case tables turn on that
 * difference. Each test builds its own library, so reordering records in one cannot reach another.
 */
#include "browser/list_window.hpp"

#include <gtest/gtest.h>

#include "browser_world.hpp"

namespace {

using browser::ListLine;
using browser::WindowTop;

// G1 holds positions 1-3, G2 position 4, G3 positions 5-6.
library::Library three_groups() {
    return browser_test::make_library(browser_test::sized_groups({3, 1, 2}));
}

// Position 0 marks a heading, which is written with its group: G2's heading on row 7 gives "7:G2
// ". The space after each line stays at the end, so expected strings need it too.
std::string text_of(const std::vector<ListLine>& lines) {
    std::string t;
    for (const ListLine& l : lines)
        t += std::to_string(l.row) + (l.position == 0 ? ":G" + std::to_string(l.group)
                                                      : ":" + std::to_string(l.position)) +
             " ";
    return t;
}

// A heading comes first only when the starting position opens a group later than the one passed
// in: position 4 with group 1 starts with G2's heading, position 1 with group 1 starts with the
// patch.
TEST(ListWindow, LinesPutAHeadingBeforeEachLaterGroup) {
    const library::Library lib = three_groups();
    struct Case {
        int row, last, position, group;
        std::string lines;
    } cases[] = {
        {4, 10, 1, 1, "4:1 5:2 6:3 7:G2 8:4 9:G3 10:5 "},
        {4, 20, 2, 1, "4:2 5:3 6:G2 7:4 8:G3 9:5 10:6 "}, // the list ends before the window
        {4, 9, 1, 1, "4:1 5:2 6:3 7:G2 8:4 9:G3 "},      // a heading may close the window
        {7, 9, 4, 1, "7:G2 8:4 9:G3 "},                   // the first position opens a group
        {4, 4, 6, 3, "4:6 "},
        {5, 4, 1, 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_of(browser::list_lines(lib, c.row, c.last, c.position, c.group)), c.lines)
            << "from " << c.position << " on row " << c.row;
}

// From top position 1 on row 4, positions 1-3 take rows 4-6, G2's heading 7, position 4 row 8,
// G3's heading 9 and position 5 row 10.
TEST(ListWindow, RowOfAPositionCountsTheHeadingsAbove) {
    const library::Library lib = three_groups();
    struct Case {
        int last, top, top_group, p;
        std::optional<int> row;
    } cases[] = {
        {10, 1, 1, 1, 4},  {10, 1, 1, 3, 6},  {10, 1, 1, 4, 8},
        {10, 1, 1, 5, 10}, {10, 1, 1, 6, {}}, // below the window
        {10, 2, 1, 6, 10}, {10, 3, 1, 1, {}}, // above the window
        {9, 1, 1, 5, {}},                     // its heading takes the last row
    };
    for (const Case& c : cases)
        EXPECT_EQ(browser::row_of_position(lib, 4, c.last, c.top, c.top_group, c.p), c.row)
            << "position " << c.p << " under top " << c.top;
}

// Counting up from position 5 on row 8: G3's heading is on 7, position 4 on 6, G2's heading on 5,
// which leaves position 3 for row 4.
TEST(ListWindow, WindowTopKeepsThePatchOnItsRowOrFails) {
    const library::Library lib = three_groups();
    struct Case {
        int row, p, group;
        std::optional<WindowTop> top;
    } cases[] = {
        {4, 5, 3, WindowTop{5, 3}},
        {6, 5, 3, WindowTop{4, 2}},
        {8, 5, 3, WindowTop{3, 1}},
        {5, 2, 1, WindowTop{1, 1}},
        {5, 5, 3, {}}, // G3's heading would stand on the first row
        {7, 5, 3, {}}, // G2's heading would stand on the first row
        {6, 2, 1, {}}, // only one line precedes position 2
    };
    for (const Case& c : cases) {
        const auto top = browser::window_top(lib, 4, c.row, c.p, c.group);
        // This check must be fatal, because the lines below read c.top whenever top holds a value.
        ASSERT_EQ(top.has_value(), c.top.has_value()) << "position " << c.p << " row " << c.row;
        if (top) {
            EXPECT_EQ(top->position, c.top->position) << "position " << c.p << " row " << c.row;
            EXPECT_EQ(top->group, c.top->group) << "position " << c.p << " row " << c.row;
        }
    }
}

// The removed count includes such a heading: taking position 3 off the top also takes G2's
// heading, so one becomes two and position 4 leads.
TEST(ListWindow, ScrollingOffTakesAHeadingLeftOnTop) {
    const library::Library lib = three_groups();
    struct Case {
        WindowTop from;
        int count;
        WindowTop to;
        int removed;
    } cases[] = {
        {{1, 1}, 1, {2, 1}, 1},
        {{3, 1}, 1, {4, 2}, 2},
        {{1, 1}, 3, {4, 2}, 4},
        {{4, 2}, 1, {5, 3}, 2},
        {{1, 1}, 2, {3, 1}, 2},
    };
    for (const Case& c : cases) {
        const browser::Scrolled s = browser::scroll_off(lib, c.from, c.count);
        EXPECT_EQ(s.top.position, c.to.position) << "from " << c.from.position << " by " << c.count;
        EXPECT_EQ(s.top.group, c.to.group) << "from " << c.from.position << " by " << c.count;
        EXPECT_EQ(s.removed, c.removed) << "from " << c.from.position << " by " << c.count;
    }
}

TEST(ListWindow, PositionOfARecordAfterItsGroupWasOrdered) {
    library::Library lib = three_groups();
    // Positions 5 and 6 swap their records, so a lookup that took the record number for the
    // position would fail.
    lib.patch_index[5] = 6;
    lib.patch_index[6] = 5;
    EXPECT_EQ(browser::position_in_group(lib, 3, 5), 6);
    EXPECT_EQ(browser::position_in_group(lib, 3, 6), 5);
    EXPECT_EQ(browser::position_in_group(lib, 1, 2), 2);
    EXPECT_EQ(browser::position_in_group(lib, 3, 1), std::nullopt); // record 1 is in G1
}

} // namespace
