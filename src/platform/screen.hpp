// The 25 x 80 text screen as the program sees it: cells of (CP437 byte, attribute byte), a cursor
// and the current colours. This grid is the truth; the terminal renderer only copies it out.
// Uses nothing else in the program; must not touch the terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace platform {

constexpr int screen_rows = 25;
constexpr int screen_cols = 80;

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;
    bool operator==(const Cell&) const = default;
};

struct Screen {
    // cells[row - 1][col - 1]: rows and columns count from 1 everywhere else.
    std::array<std::array<Cell, screen_cols>, screen_rows> cells{};
    int row = 1;
    int col = 1;
    bool cursor_visible = true;
    // Current colours: fg 0..15, or 16..31 for the colour (fg - 16) blinking; bg uses 3 bits.
    int fg = 7;
    int bg = 0;
    // Rows changed since the renderer last copied them out.
    std::array<bool, screen_rows> dirty{};
};

// Attribute byte of the current colours: bit 7 blink, bits 6-4 background, bits 3-0 foreground.
std::uint8_t current_attr(const Screen& s);
std::uint8_t make_attr(int fg, int bg);

void set_colours(Screen& s, int fg, int bg);
void locate(Screen& s, int row, int col);
// Prints bytes at the cursor in the current colours, wrapping after column 80. The screen never
// scrolls: past the last cell the cursor stays on row 25.
void print(Screen& s, std::string_view bytes);
// Ends the line: the cursor goes to column 1 of the next row (row 25 at most).
void new_line(Screen& s);
// All cells blank in the current colours, cursor at row 1, column 1.
void clear(Screen& s);
// Writes text into row `row` from column 1, every cell taking `attr`; the cursor stays put.
void put_row(Screen& s, std::string_view text, int row, std::uint8_t attr);
// Moves rows top..bottom up (or down) by count; uncovered rows become blanks in fill_attr.
void scroll_rows(Screen& s, int top, int bottom, bool up, int count, std::uint8_t fill_attr);
std::uint8_t attr_under_cursor(const Screen& s);

// The characters of one row as bytes, for tests and diagnostics.
std::string_view row_text(const Screen& s, int row, char (&buf)[screen_cols + 1]);

} // namespace platform
