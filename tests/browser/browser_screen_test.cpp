// Whole browser screens compared cell for cell with pictures: the first screen, a PgDn scroll
// that takes a group boundary off the top, an order change and a find out of view; then the
// group box for 1, 11 and 12 groups and the header's fields.
#include <gtest/gtest.h>

#include "browser/browser.hpp"
#include "browser_world.hpp"
#include "platform/keys.hpp"
#include "screen_picture.hpp"
#include "shell/title.hpp"

namespace {

using namespace browser_test;
namespace pk = platform;

using Rows = std::vector<std::string>;

Rows operator+(Rows a, const Rows& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Rows repeat(const std::string& row, int n) {
    return Rows(static_cast<std::size_t>(n), row);
}

// A colour picture has one letter for each of the 80 cells of a row. Namespace-scope objects in
// one file are built from top to bottom, so these rows have to stay above the pictures that use
// them.
const std::string N(80, '.'), H(80, 'H'), B(80, 'b'), I(80, 'i');
const std::string heading5 = "hhhhh" + std::string(75, '.');

const Rows header_text = {
    "K1 Patch# IA1 (n.pad +,- select)                  │File:Test.K1      │MIDI Ch.1 ",
    "     ←↕→Home,End select group; PgUp,PgDn select patch; Ctrl:←→ select order     ",
};
const Rows header_attrs = {"bbbbbbbbbbHHH" + std::string(67, 'b'), I};
const Rows box_text = {
    "┌──────────────────────────────────────────────────────────────────────────────┐",
    "│ Piano  Bass                                                                  │",
};
// Group names are six wide and start seven columns apart from column 3, so the first lights
// columns 3 to 8 and the second 10 to 15.
const std::string piano_lit = "..HHHHHH" + std::string(72, '.');
const std::string bass_lit = ".........HHHHHH" + std::string(65, '.');
const std::string status_attrs = std::string(68, 'b') + std::string(12, 'i');
// `search` may have at most 10 characters: the subtraction is unsigned, and a longer text would
// ask for a huge string and throw.
std::string status_text(const std::string& search) {
    std::string field = search + std::string(10 - search.size(), ' ');
    return "Enter text; TAB finds:" + field + "│        Esc Quits      │ENTER Sends            ";
}

// Follows from the values in piano_and_bass: waves count from 0 there and from 1 on the screen (10
// shows as 11), and a tuning of 128 shows as blank.
const std::string grand =
    "Grand Pno  120  90      11.Wave 11            21.Wave 21           bright       ";
// Tuning is shown relative to 128, so 116 gives -12. Both waves are 54, and the secondary column
// stays blank.
const std::string epiano =
    "E.Piano 2   35  10 -12  55.Wave 55                                 soft         ";
const std::string bass_heading = "Bass:" + std::string(75, ' ');
const std::string blank(80, ' ');
std::string bass(int i) {
    std::string name = "Bass " + std::to_string(i);
    name.resize(10, ' ');
    return name + "  60  40 -24 101.Wave 101" + std::string(45, ' ');
}
Rows basses(int from, int to) {
    Rows r;
    for (int i = from; i <= to; ++i) r.push_back(bass(i));
    return r;
}

// The height check stops a picture with a row too many or too few before rows are compared.
// ASSERT_EQ leaves just this function, so the calling test goes on.
void expect_screen(const pk::Screen& s, const Rows& text, const Rows& attrs) {
    ASSERT_EQ(text.size(), 25u);
    expect_rows(s, 1, text, attrs);
}

// Plays the keys through visit_browser and adds the Esc that makes it return. The screen can still
// be examined afterwards because clearing it is left to state_loop. The checks are EXPECT, since
// ASSERT cannot be used in a function that returns a value.
TestWorld browse(const std::vector<std::string>& keys) {
    TestWorld t = make_world(piano_and_bass());
    for (const auto& k : keys) t.console->push(k);
    t.console->push(pk::key_esc);
    shell::visit_browser(*t);
    EXPECT_EQ(t->shell.screen_state, shell::ScreenState::title);
    EXPECT_TRUE(t.console->script_done());
    return t;
}

// Rows 4 to 22 are the list: two Piano patches, the Bass heading and 16 basses make 19. Piano has
// no heading row because the title bar names it, and the double bars stand around the order
// column.
TEST(BrowserScreen, FirstScreenOfTwoGroups) {
    TestWorld t = browse({});
    expect_screen(
        t->screen,
        header_text +
            Rows{"│Piano    ║Att║Sus│Tun│    Primary Wave     │    Secondary Wave   │  Comment   │",
                 grand, epiano, bass_heading} +
            basses(1, 16) + box_text + Rows{status_text("")},
        header_attrs + Rows{B, H, N, heading5} + repeat(N, 16) + Rows{N, piano_lit, status_attrs});
    EXPECT_FALSE(t->screen.cursor_visible);
}

TEST(BrowserScreen, PgDnTakingTheLastPatchOfAGroupOffTheTopTakesItsHeadingToo) {
    // 18 PgDn bring Bass 17 onto the last row with Grand Pno scrolled off; the 19th scrolls
    // E.Piano 2 off, and the Bass heading with it: the title bar now names Bass.
    TestWorld t = browse(std::vector<std::string>(19, pk::key_pgdn));
    expect_screen(t->screen,
                  header_text +
                      Rows{"│Bass     ║Att║Sus│Tun│    Primary Wave     │    Secondary Wave   │  "
                           "Comment   │"} +
                      basses(1, 19) + box_text + Rows{status_text("")},
                  header_attrs + Rows{B} + repeat(N, 17) + Rows{H, N} +
                      Rows{N, bass_lit, status_attrs});
    // The 19th PgDn moved the list up two rows, a patch and a heading, so Bass 18 sits on row 21
    // and Bass 19 already shows below it.
    EXPECT_EQ(t->br.current_row, 21);
    EXPECT_EQ(t->br.patches_above, 2);
}

TEST(BrowserScreen, CtrlRightOrdersBySustainAndKeepsTheHighlightedRow) {
    // Grand Pno (sustain 90) moves behind E.Piano 2 (10) but stays on the first list row, so
    // the window now starts at list position 2.
    TestWorld t = browse({pk::key_ctrl_right});
    expect_screen(
        t->screen,
        header_text +
            Rows{"│Piano    │Att║Sus║Tun│    Primary Wave     │    Secondary Wave   │  Comment   │",
                 grand, bass_heading} +
            basses(1, 17) + box_text + Rows{status_text("")},
        header_attrs + Rows{B, H, heading5} + repeat(N, 17) + Rows{N, piano_lit, status_attrs});
    EXPECT_EQ(t->lib.order_column, 2);
    EXPECT_EQ(t->br.patches_above, 1);
}

TEST(BrowserScreen, FindOutOfViewPutsTheMatchOnTheFirstRow) {
    // The text matches the end of "Bass 20", the last of the 22 patches, so the 18 rows under it
    // stay blank.
    TestWorld t = browse({"s", " ", "2", "0", pk::key_tab});
    expect_screen(
        t->screen,
        header_text +
            Rows{"│Bass     ║Att║Sus│Tun│    Primary Wave     │    Secondary Wave   │  Comment   │",
                 bass(20)} +
            repeat(blank, 18) + box_text + Rows{status_text("s 20")},
        header_attrs + Rows{B, H} + repeat(N, 18) + Rows{N, bass_lit, status_attrs});
    EXPECT_EQ(t.console->beeps, 0);
}

// A box row holds 11 names of 7 columns, 77 of the 78 inside the frame. Twelve groups need a
// second row, which the list gives up: its last row moves from 22 to 21.
TEST(BrowserScreen, GroupBoxForOneElevenAndTwelveGroups) {
    struct Case {
        int groups;
        int last_list_row;
        Rows text; // from the border row down to row 24
        Rows attrs;
    };
    const std::string border =
        "┌──────────────────────────────────────────────────────────────────────────────┐";
    const Case cases[] = {
        {1,
         22,
         {border,
          "│ G1                                                                           │"},
         {N, piano_lit}},
        {11,
         22,
         {border,
          "│ G1     G2     G3     G4     G5     G6     G7     G8     G9     G10    G11    │"},
         {N, piano_lit}},
        {12,
         21,
         {border,
          "│ G1     G2     G3     G4     G5     G6     G7     G8     G9     G10    G11    │",
          "│ G12                                                                          │"},
         {N, piano_lit, N}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.groups);
        // The parentheses matter: they make c.groups groups of one patch, while braces would make
        // two groups.
        TestWorld t = make_world(sized_groups(std::vector<int>(c.groups, 1)));
        browser::draw_browser_screen(cx(*t));
        EXPECT_EQ(t->br.geo.last_list_row, c.last_list_row);
        EXPECT_EQ(t->br.geo.group_box_row, c.last_list_row + 1);
        expect_rows(t->screen, c.last_list_row + 1, c.text, c.attrs);
        // Group 12 alone on its row, at column 3, highlighted once it is current.
        if (c.groups == 12) {
            browser::handle_key(cx(*t), pk::key_end);
            EXPECT_EQ(attr_picture_row(t->screen, 24), piano_lit);
            EXPECT_EQ(attr_picture_row(t->screen, 23), N);
        }
    }
}

TEST(BrowserScreen, HeaderShowsFileNameAndChannel) {
    struct Case {
        std::string file_name;
        int channel;
        std::string field; // columns 57-80
    };
    // The name field is 13 columns wide. A path that fits is shown whole, a longer one loses its
    // directories, and a name still too long is cut.
    const Case cases[] = {
        {"Test.K1", 1, "Test.K1      │MIDI Ch.1 "},
        {"k1/Public.K1", 16, "k1/Public.K1 │MIDI Ch.16"},
        {"exactly13.K1x", 9, "exactly13.K1x│MIDI Ch.9 "},
        {"/home/me/k1/Public.K1", 2, "Public.K1    │MIDI Ch.2 "},
        {"/home/me/k1/a-very-long-library.K1", 2, "a-very-long-l│MIDI Ch.2 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file_name);
        TestWorld t = make_world(piano_and_bass());
        t->shell.file_name = c.file_name;
        t->midi.channel = c.channel;
        browser::draw_browser_screen(cx(*t));
        const std::string row = text_picture_row(t->screen, 1);
        // Offsets are in bytes: the bar before "File:" takes three in UTF-8, so the first 56
        // columns are 58 bytes.
        EXPECT_EQ(row.substr(0, 56 + 2),
                  "K1 Patch# IA1 (n.pad +,- select)" + std::string(18, ' ') + "│File:");
        EXPECT_EQ(row.substr(56 + 2), c.field);
    }
}

} // namespace
