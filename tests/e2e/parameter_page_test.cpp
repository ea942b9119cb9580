// The parameter page in the real program: F2 over the browser and its two pages, the browser
// exactly as it was after any other key, F3's mark compared against, "Lib Changed" for a
// library written since it was loaded, and Ctrl+C on the page.
#include <fstream>

#include "corvane_test.hpp"
#include "support/fixture.hpp"

using namespace e2e;
using testing_support::PtyHarness;
using testing_support::TermCell;

namespace {

const Colours c = default_scheme;

std::vector<TermCell> cells(const PtyHarness& h) {
    std::vector<TermCell> all;
    for (int r = 1; r <= h.rows(); ++r)
        for (int col = 1; col <= h.cols(); ++col) all.push_back(h.cell(r, col));
    return all;
}

class ParameterPage : public CorvaneTest {
  protected:
    void SetUp() override {
        CorvaneTest::SetUp();
        if (IsSkipped()) return;
        // Two sources on the K1's "String" waves (42 and 43); the second patch has a slower S1
        // attack, the third is the first under another name.
        const std::string first = testing_support::k1_single("Strings 1", 42, 43);
        std::string slower = testing_support::k1_single("Strings 2", 42, 43);
        slower[47] = 30;
        lib = Library{
            "Params",
            {{"Str",
              {{.name = "Strings 1", .data = first},
               {.name = "Strings 2", .data = slower},
               {.name = "Strings 3", .data = testing_support::k1_single("Strings 3", 42, 43)}}}}};
        dir.write("Public.K1", lib.file_bytes());
    }
    static void press(PtyHarness& h, const char* key) {
        h.key(key);
        h.wait_ready();
    }
};

} // namespace

TEST_F(ParameterPage, F2ShowsTwoPagesAndAnyOtherKeyLeavesTheBrowserAsItWas) {
    PtyHarness h(corvane(dir.path()));
    h.wait_ready();
    enter_browser(h);
    const auto browser = cells(h);
    const auto cursor = h.cursor();

    for (const char* other : {"Down", "Enter", "Esc", "F3"}) {
        SCOPED_TRACE(other);
        press(h, "F2");
        EXPECT_TRUE(shows(h, 1, 1, " Parameters of Strings 1 (strings)", c.bar_fg, c.bar_bg))
            << h.dump();
        EXPECT_TRUE(shows(h, 1, 69, "page 1 of 2 ", c.bar_fg, c.bar_bg));
        // S3 and S4 of a 2-source patch do not sound.
        EXPECT_TRUE(shows(h, 13, 34, "S1", c.heading_fg, c.highlight_bg)) << h.dump();
        EXPECT_TRUE(shows(h, 13, 57, "S3 unused", c.heading_fg, c.highlight_bg));
        EXPECT_TRUE(shows(h, 13, 72, "S4 unused", c.heading_fg, c.highlight_bg));
        EXPECT_TRUE(shows(h, 16, 21, "         String         String       (String)       (String)",
                          c.normal_fg, c.normal_bg))
            << h.dump();
        EXPECT_FALSE(h.cursor_visible());

        press(h, "PgDn");
        EXPECT_TRUE(shows(h, 1, 69, "page 2 of 2 ", c.bar_fg, c.bar_bg)) << h.dump();
        EXPECT_TRUE(shows(h, 6, 1, "attack                            5              5",
                          c.normal_fg, c.normal_bg))
            << h.dump();
        press(h, "PgUp");
        EXPECT_TRUE(shows(h, 1, 69, "page 1 of 2 ", c.bar_fg, c.bar_bg)) << h.dump();

        press(h, other);
        EXPECT_TRUE(cells(h) == browser) << h.dump();
        EXPECT_EQ(h.cursor(), cursor);
        EXPECT_TRUE(h.cursor_visible());
    }
    EXPECT_EQ(h.bells(), 0);
}

TEST_F(ParameterPage, F3MarksThePatchThatLaterPagesAreComparedWith) {
    PtyHarness h(corvane(dir.path()));
    h.wait_ready();
    enter_browser(h);
    press(h, "F3");
    EXPECT_TRUE(shows(h, 25, 70, "Marked     ", c.normal_fg, c.bar_fg)) << h.dump();
    press(h, "PgDn");
    press(h, "F2");
    EXPECT_TRUE(shows(h, 2, 1, " Compared with Strings 1: ", c.normal_fg, c.normal_bg)) << h.dump();
    EXPECT_TRUE(shows(h, 2, 27, "1 parameter that sounds differs", c.highlight_fg, c.highlight_bg));
    // The name differs too, and is highlighted on the first page; the attack on the second.
    EXPECT_TRUE(shows(h, 3, 1, "name", c.highlight_fg, c.highlight_bg)) << h.dump();
    press(h, "PgDn");
    EXPECT_TRUE(shows(h, 6, 1, "attack", c.highlight_fg, c.highlight_bg)) << h.dump();
    EXPECT_TRUE(shows(h, 6, 34, "30", c.highlight_fg, c.highlight_bg));
    EXPECT_TRUE(shows(h, 6, 50, "5", c.normal_fg, c.normal_bg));
    h.type("x");
    h.wait_ready();
    press(h, "PgDn");
    press(h, "F2");
    EXPECT_TRUE(shows(h, 2, 27, "only the name differs", c.highlight_fg, c.highlight_bg))
        << h.dump();
    h.type("x");
    h.wait_ready();

    // Esc leaves the browser and with it the mark.
    press(h, "Esc");
    enter_browser(h);
    press(h, "F2");
    EXPECT_TRUE(shows(h, 2, 1, " F3 marks a patch", c.normal_fg, c.normal_bg)) << h.dump();
}

TEST_F(ParameterPage, AChangedLibraryIsNotShown) {
    PtyHarness h(corvane(dir.path()));
    h.wait_ready();
    enter_browser(h);
    {
        std::ofstream out(dir.path() / "Public.K1", std::ios::binary | std::ios::app);
        out << 'x';
    }
    press(h, "F2");
    EXPECT_TRUE(shows(h, 25, 70, "Lib Changed", c.highlight_fg, 0, true)) << h.dump();
    EXPECT_TRUE(shows(h, 1, 1, "K1 Patch# ", c.bar_fg, c.bar_bg)) << "still the browser";
}

TEST_F(ParameterPage, CtrlCOnThePageEndsTheProgram) {
    PtyHarness h(corvane(dir.path()));
    h.wait_ready();
    enter_browser(h);
    press(h, "F2");
    h.key("Ctrl+C");
    EXPECT_EQ(h.wait_exit(), 0);
    EXPECT_TRUE(h.saw_exit_marker());
}
