/*
 * Edits the in-memory character grid that the terminal renderer copies out. Routines that change
 * cells also mark their rows dirty, because the renderer redraws just those rows unless a full
 * repaint is due. Printing and clearing take the stored colours, while row writes and scrolling
 * take an explicit attribute and leave the cursor alone.
 */
#include "platform/screen.hpp"

#include <algorithm>

namespace platform {

std::uint8_t make_attr(int fg, int bg) {
    int blink = fg >= 16 ? 0x80 : 0;
    // Foreground 30 on background 1 gives 0x80 | 0x10 | 0x0E = 0x9E, blinking colour 14.
    return static_cast<std::uint8_t>(blink | ((bg & 7) << 4) | (fg & 15));
}

std::uint8_t current_attr(const Screen& s) {
    return make_attr(s.fg, s.bg);
}

void set_colours(Screen& s, int fg, int bg) {
    s.fg = fg;
    s.bg = bg;
}

void locate(Screen& s, int row, int col) {
    s.row = std::clamp(row, 1, screen_rows);
    s.col = std::clamp(col, 1, screen_cols);
}

void print(Screen& s, std::string_view bytes) {
    std::uint8_t attr = current_attr(s);
    for (char c : bytes) {
        if (s.row > screen_rows) break;
        s.cells[s.row - 1][s.col - 1] = Cell{static_cast<std::uint8_t>(c), attr};
        s.dirty[s.row - 1] = true;
        // The wrap is immediate: 80 bytes printed from column 1 of row 5 leave the cursor on row
        // 6, so a following new_line moves to row 7.
        if (s.col < screen_cols) {
            ++s.col;
        } else if (s.row < screen_rows) {
            s.col = 1;
            ++s.row;
        }
        // The last cell of row 25 keeps the cursor on it: the screen never scrolls.
    }
}

void new_line(Screen& s) {
    s.col = 1;
    if (s.row < screen_rows) ++s.row;
}

void clear(Screen& s) {
    Cell blank{' ', current_attr(s)};
    for (auto& r : s.cells) r.fill(blank);
    s.dirty.fill(true);
    s.row = 1;
    s.col = 1;
}

void put_row(Screen& s, std::string_view text, int row, std::uint8_t attr) {
    if (row < 1 || row > screen_rows) return;
    auto& r = s.cells[row - 1];
    std::size_t n = std::min<std::size_t>(text.size(), screen_cols);
    // Cells beyond a short text keep their old character and attribute.
    for (std::size_t i = 0; i < n; ++i) r[i] = Cell{static_cast<std::uint8_t>(text[i]), attr};
    s.dirty[row - 1] = true;
}

void scroll_rows(Screen& s, int top, int bottom, bool up, int count, std::uint8_t fill_attr) {
    top = std::max(top, 1);
    bottom = std::min(bottom, screen_rows);
    if (top > bottom || count <= 0) return;
    int height = bottom - top + 1;
    count = std::min(count, height);
    std::array<Cell, screen_cols> blank;
    blank.fill(Cell{' ', fill_attr});
    if (up) {
        // Top-down order reads each source row before it is overwritten; scrolling down needs the
        // reverse. With rows 5 to 10 and count 2, row 5 takes row 7, and rows 9 and 10 become
        // blank.
        for (int r = top; r <= bottom; ++r)
            s.cells[r - 1] = r + count <= bottom ? s.cells[r + count - 1] : blank;
    } else {
        for (int r = bottom; r >= top; --r)
            s.cells[r - 1] = r - count >= top ? s.cells[r - count - 1] : blank;
    }
    for (int r = top; r <= bottom; ++r) s.dirty[r - 1] = true;
}

std::uint8_t attr_under_cursor(const Screen& s) {
    return s.cells[s.row - 1][s.col - 1].attr;
}

// The view points into buf, so buf must outlive it; row must be 1 to 25, as it is not checked.
std::string_view row_text(const Screen& s, int row, char (&buf)[screen_cols + 1]) {
    for (int c = 0; c < screen_cols; ++c) buf[c] = static_cast<char>(s.cells[row - 1][c].ch);
    buf[screen_cols] = 0;
    return {buf, screen_cols};
}

} // namespace platform
