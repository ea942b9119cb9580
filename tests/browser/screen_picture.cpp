/*
 * Turns screen rows into strings that tests can compare, reading a row's cells once for text and
 * once for attributes; expect_rows checks both for a block of rows.
 */
#include "screen_picture.hpp"

#include <gtest/gtest.h>

namespace browser_test {

std::string attr_picture_row(const platform::Screen& s, int row) {
    std::string out;
    // Rows count from 1: row 25 reads cells[24], and row 0 would index outside the array.
    for (const auto& c : s.cells[row - 1]) {
        switch (c.attr) {
        case 0x70:
            out += 'b';
            break;
        case 0x07:
            out += 'i';
            break;
        case 0x17:
            out += '.';
            break;
        case 0x1F:
            out += 'H';
            break;
        case 0x1B:
            out += 'h';
            break;
        default:
            out += '?';
        }
    }
    return out;
}

std::string text_picture_row(const platform::Screen& s, int row) {
    std::string out;
    for (const auto& c : s.cells[row - 1]) {
        switch (c.ch) {
        case 0xB3:
            // Each glyph takes three bytes in UTF-8, so past one a byte offset in the string is no
            // longer a column.
            out += "│";
            break;
        case 0xBA:
            out += "║";
            break;
        case 0xDA:
            out += "┌";
            break;
        case 0xC4:
            out += "─";
            break;
        case 0xBF:
            out += "┐";
            break;
        case 0x1B:
            out += "←";
            break;
        case 0x12:
            out += "↕";
            break;
        case 0x1A:
            out += "→";
            break;
        default:
            // A real question mark (0x3F) and a byte with no picture look the same here.
            out += c.ch >= 0x20 && c.ch < 0x7F ? static_cast<char>(c.ch) : '?';
        }
    }
    return out;
}

void expect_rows(const platform::Screen& s, int first, const std::vector<std::string>& text,
                 const std::vector<std::string>& attrs) {
    // Keeps attrs[i] in bounds; a mismatch returns from this function only, and the calling test
    // goes on.
    ASSERT_EQ(text.size(), attrs.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int row = first + static_cast<int>(i);
        EXPECT_EQ(text_picture_row(s, row), text[i]) << "text of row " << row;
        EXPECT_EQ(attr_picture_row(s, row), attrs[i]) << "attributes of row " << row;
    }
}

} // namespace browser_test
