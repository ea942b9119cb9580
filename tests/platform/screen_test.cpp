/*
 * Checks printing, wrapping and scrolling on an in-memory screen by reading rows back as text.
 * Calls count rows and columns from 1, while `dirty` and `cells` count from 0, so row 2 is
 * dirty[1].
 */
#include <gtest/gtest.h>

#include "platform/screen.hpp"

namespace platform {
namespace {

// Returns a copy, since `buf` ends with the call.
std::string row_of(const Screen& s, int row) {
    char buf[screen_cols + 1];
    return std::string(row_text(s, row, buf));
}

TEST(Screen, PrintWrapsAfterColumn80) {
    Screen s;
    clear(s);
    // Drops earlier marks so that the checks see only what print touched.
    s.dirty.fill(false);
    locate(s, 2, 79);
    print(s, "abcd");
    EXPECT_EQ(row_of(s, 2).substr(78), "ab");
    EXPECT_EQ(row_of(s, 3).substr(0, 3), "cd ");
    EXPECT_EQ(s.row, 3);
    EXPECT_EQ(s.col, 3);
    EXPECT_TRUE(s.dirty[1] && s.dirty[2]);
    EXPECT_FALSE(s.dirty[3]);
}

TEST(Screen, TheLastCellNeverScrollsTheScreen) {
    Screen s;
    clear(s);
    locate(s, 1, 1);
    print(s, "top");
    locate(s, 25, 79);
    print(s, "xyz");
    EXPECT_EQ(row_of(s, 1).substr(0, 3), "top");
    // "x" lands in column 79 and "y" in column 80, where "z" then overwrites it.
    EXPECT_EQ(row_of(s, 25).substr(78), "xz");
    EXPECT_EQ(s.row, 25);
    EXPECT_EQ(s.col, 80);
}

TEST(Screen, ScrollRowsMovesOnlyTheRectangle) {
    for (bool up : {true, false}) {
        Screen s;
        clear(s);
        for (int r = 1; r <= screen_rows; ++r)
            put_row(s, std::string(1, char('A' + r - 1)), r, 0x17);
        s.dirty.fill(false);
        scroll_rows(s, 4, 8, up, 2, 0x70);
        std::string firsts;
        for (int r = 3; r <= 9; ++r) firsts += row_of(s, r)[0];
        // Rows 4 to 8 hold DEFGH: up by two leaves FGH and two blanks, down by two leaves two
        // blanks and DEF.
        EXPECT_EQ(firsts, up ? "CFGH  I" : "C  DEFI") << (up ? "up" : "down");
        int blank_row = up ? 8 : 4;
        EXPECT_EQ(s.cells[blank_row - 1][40].attr, 0x70);
        for (int r = 1; r <= screen_rows; ++r)
            EXPECT_EQ(s.dirty[r - 1], r >= 4 && r <= 8) << "row " << r;
    }
}

TEST(Screen, ScrollRowsByMoreThanTheHeightBlanksIt) {
    Screen s;
    clear(s);
    for (int r = 4; r <= 6; ++r) put_row(s, "text", r, 0x17);
    scroll_rows(s, 4, 6, true, 9, 0x17);
    for (int r = 4; r <= 6; ++r) EXPECT_EQ(row_of(s, r), std::string(80, ' '));
}

} // namespace
} // namespace platform
