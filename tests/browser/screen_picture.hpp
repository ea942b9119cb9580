// Screens as pictures for whole-screen comparisons: one text line per row with the code page
// 437 line and arrow characters drawn as their Unicode glyphs, and one attribute line per row
// with a letter for each colour role of the default scheme.
#pragma once

#include <string>
#include <vector>

#include "platform/screen.hpp"

namespace browser_test {

// b bar, i hint, . normal, H highlight, h heading; any other attribute is '?'.
std::string attr_picture_row(const platform::Screen& s, int row);
std::string text_picture_row(const platform::Screen& s, int row);

// Compares rows first..first + size - 1 with the pictures; one failure per differing row.
void expect_rows(const platform::Screen& s, int first, const std::vector<std::string>& text,
                 const std::vector<std::string>& attrs);

} // namespace browser_test
