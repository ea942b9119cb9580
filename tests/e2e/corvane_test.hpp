// The fixture of the tests that run the real `corvane`: a scratch directory with the session
// library as Public.K1, and checks of screen spans against CP437 text and PC colours.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include <string_view>

#include "e2e_support.hpp"
#include "support/pty_harness.hpp"

namespace e2e {

// PC colours of one scheme, as the screens use them.
struct Colours {
    int normal_fg, normal_bg, highlight_fg, highlight_bg, heading_fg, bar_fg, bar_bg;
};
constexpr Colours default_scheme{7, 1, 15, 1, 11, 0, 7};
constexpr Colours white_scheme{0, 7, 7, 0, 7, 7, 0};
constexpr Colours black_scheme{7, 0, 15, 0, 15, 0, 7};

// Cells row/col onward show `cp437` (code page 437 bytes) in fg on bg; blink is checked too.
inline ::testing::AssertionResult shows(const testing_support::PtyHarness& h, int row, int col,
                                        std::string_view cp437, int fg, int bg,
                                        bool blink = false) {
    for (std::size_t i = 0; i < cp437.size(); ++i) {
        int c = col + static_cast<int>(i);
        auto cell = h.cell(row, c);
        char32_t want = testing_support::cp437_to_unicode(static_cast<unsigned char>(cp437[i]));
        if (cell.ch != want || cell.fg != fg || cell.bg != bg || cell.blink != blink) {
            return ::testing::AssertionFailure()
                   << "row " << row << " col " << c << ": wanted '"
                   << testing_support::utf8_of(want) << "' " << fg << " on " << bg
                   << (blink ? " blinking" : "") << ", found '" << testing_support::utf8_of(cell.ch)
                   << "' " << cell.fg << " on " << cell.bg << (cell.blink ? " blinking" : "")
                   << "\n  wanted: " << testing_support::cp437_to_utf8(cp437)
                   << "\n  row:    " << h.row_text(row);
        }
    }
    return ::testing::AssertionSuccess();
}

inline std::string pad(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

class CorvaneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (auto why = corvane_unavailable()) GTEST_SKIP() << *why;
        lib = session_library();
        dir.write("Public.K1", lib.file_bytes());
    }

    // Types the channel at the prompt and waits for the browser.
    static void enter_browser(testing_support::PtyHarness& h, const std::string& channel = "1") {
        h.type(channel);
        h.wait_ready();
        h.key("Enter");
        h.wait_ready();
    }

    ScratchDir dir;
    Library lib;
};

} // namespace e2e
