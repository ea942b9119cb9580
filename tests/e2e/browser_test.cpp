// The browser of the real program in a terminal: its screen, moves, scrolling, order changes,
// search and slot stepping, read back cell by cell.
#include "corvane_test.hpp"
#include "shell/resource_text.hpp"

using namespace e2e;
using testing_support::PtyHarness;

namespace {

// Screen rows and columns count from 1. Rows 1 to 3 hold the status line, the key help and the
// title bar, so the list starts at row 4.
constexpr int first_list_row = 4;
constexpr int last_list_row = 21; // twelve groups take two rows of the group box
const Colours c = default_scheme;

// Builds row 3 in full, exactly 80 cells. The order column is shown by doubling the separators on
// both its sides: 1 doubles separators 1 and 2 around "Att", 0 those around the group name, 6
// those around "Comment".
std::string title_bar(const std::string& group, int order_column) {
    auto sep = [&](int k) {
        return std::string(1, k == order_column || k == order_column + 1 ? '\xBA' : '\xB3');
    };
    return sep(0) + pad(group, 6) + "   " + sep(1) + "Att" + sep(2) + "Sus" + sep(3) + "Tun" +
           sep(4) + "    Primary Wave     " + sep(5) + "    Secondary Wave   " + sep(6) +
           "  Comment   " + sep(7);
}

// Expected rows come from `lib`, the same object that SetUp writes to disk, so a test that alters
// the library must write the file again before it starts the program. The checks return an
// AssertionResult, so a failure is reported at the line of the test that asked.
class Browser : public CorvaneTest {
  protected:
    // Takes the first match over all groups, so a name used for a check should be unique. An
    // unknown name throws and fails the test instead of comparing against an empty row.
    const Patch& patch(const std::string& name) const {
        for (const auto& g : lib.groups)
            for (const auto& p : g.patches)
                if (p.name == name) return p;
        throw std::runtime_error("no patch " + name);
    }
    std::string row_of(const std::string& name) const { return patch_row(patch(name), waves); }

    ::testing::AssertionResult patch_at(const PtyHarness& h, int row, const std::string& name,
                                        bool highlighted = false) const {
        return highlighted ? shows(h, row, 1, row_of(name), c.highlight_fg, c.highlight_bg)
                           : shows(h, row, 1, row_of(name), c.normal_fg, c.normal_bg);
    }
    // Checks a full row in two colour runs. For "Pads" the text "Pads:" fills columns 1 to 5 and
    // 75 blanks fill columns 6 to 80.
    static ::testing::AssertionResult heading_at(const PtyHarness& h, int row,
                                                 const std::string& group) {
        std::string text = group + ":";
        auto r = shows(h, row, 1, text, c.heading_fg, c.highlight_bg);
        if (!r) return r;
        return shows(h, row, 1 + static_cast<int>(text.size()), std::string(79 - group.size(), ' '),
                     c.normal_fg, c.normal_bg);
    }
    // The list rows drawn in the highlight colours.
    static std::vector<int> highlighted_rows(const PtyHarness& h) {
        std::vector<int> rows;
        // Column 1 alone decides. A group heading is not counted, because its foreground is 11 and
        // the highlight's is 15.
        for (int r = first_list_row; r <= last_list_row; ++r)
            if (h.cell(r, 1).fg == c.highlight_fg && h.cell(r, 1).bg == c.highlight_bg)
                rows.push_back(r);
        return rows;
    }
    // `g` counts from 1, with eleven groups to a row and seven columns to a group. Group 11 gives
    // row 23, column 73; group 12 gives row 24, column 3. Only the named group is checked, so a
    // mark left behind on another one needs a check of its own.
    static ::testing::AssertionResult group_marked(const PtyHarness& h, int g,
                                                   const std::string& name) {
        int row = 22 + (g + 10) / 11;
        int col = 3 + 7 * ((g - 1) % 11);
        return shows(h, row, col, pad(name, 6), c.highlight_fg, c.highlight_bg);
    }
    // Waits after each key, so the steps are taken one by one and the checks that follow read the
    // screen after the last of them.
    static void press(PtyHarness& h, const char* key, int times = 1) {
        for (int i = 0; i < times; ++i) {
            h.key(key);
            h.wait_ready();
        }
    }
    // Writes all the bytes in one go and waits once, so several key sequences can reach the
    // program as a single burst.
    static void send(PtyHarness& h, const std::string& bytes) {
        h.type(bytes);
        h.wait_ready();
    }

    const std::string waves = shell::wave_names_table();
};

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The codes a terminal sends for keypad + and - in application keypad mode. They differ from the
// plain characters, which is how the program can tell the two keyboards apart.
const std::string kp_plus = "\x1bOk";
const std::string kp_minus = "\x1bOm";

} // namespace

TEST_F(Browser, FirstScreenCellForCell) {
    PtyHarness h(corvane(dir.path()));
    h.wait_ready();
    enter_browser(h);

    EXPECT_TRUE(shows(h, 1, 1, "K1 Patch# ", c.bar_fg, c.bar_bg));
    EXPECT_TRUE(shows(h, 1, 11, "IA1", c.highlight_fg, c.highlight_bg));
    // The pieces after "\xB3" stay separate literals because a hex escape takes in every hex digit
    // that follows: "\xB3File" would swallow the F. The span runs from column 14 to column 80.
    EXPECT_TRUE(shows(h, 1, 14,
                      " (n.pad +,- select)" + std::string(18, ' ') + "\xB3" +
                          "File:" + pad("Public.K1", 13) + "\xB3" + "MIDI Ch.1 ",
                      c.bar_fg, c.bar_bg));
    // The help row uses the bar's foreground as its background, giving 7 on 0.
    EXPECT_TRUE(shows(h, 2, 1,
                      "     \x1B\x12\x1AHome,End select group; PgUp,PgDn select patch; Ctrl:"
                      "\x1B\x1A select order     ",
                      c.normal_fg, c.bar_fg));
    EXPECT_TRUE(shows(h, 3, 1, title_bar("Lead", 1), c.bar_fg, c.bar_bg));

    // Lead has no heading row in the list, since the title bar already names the group of the top
    // row.
    EXPECT_TRUE(patch_at(h, 4, "Alpha", true));
    EXPECT_TRUE(patch_at(h, 5, "Bravo"));
    EXPECT_TRUE(patch_at(h, 6, "Charlie"));
    EXPECT_TRUE(heading_at(h, 7, "Pads"));
    // Pad 01 to Pad 14 fill rows 8 to 21, so the last one sits on the last list row.
    for (int i = 1; i <= 14; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Pad %02d", i);
        EXPECT_TRUE(patch_at(h, 7 + i, name));
    }

    EXPECT_TRUE(
        shows(h, 22, 1, "\xDA" + std::string(78, '\xC4') + "\xBF", c.normal_fg, c.normal_bg));
    // Eleven names of seven cells after the border make 78 cells; padding to 79 leaves column 80
    // for the right border. The highlighted "Lead" splits the row into three checks, and substr(8)
    // resumes at column 9. The loop's end pointer needs at least twelve groups in the library.
    std::string names1 = "\xB3";
    for (const auto* g = &lib.groups[0]; g != &lib.groups[11]; ++g) names1 += " " + pad(g->name, 6);
    EXPECT_TRUE(shows(h, 23, 1, "\xB3 ", c.normal_fg, c.normal_bg));
    EXPECT_TRUE(group_marked(h, 1, "Lead"));
    EXPECT_TRUE(shows(h, 23, 9, pad(names1, 79).substr(8) + "\xB3", c.normal_fg, c.normal_bg));
    EXPECT_TRUE(shows(h, 24, 1, pad("\xB3 Grp12 ", 79) + "\xB3", c.normal_fg, c.normal_bg));

    EXPECT_TRUE(shows(h, 25, 1,
                      "Enter text; TAB finds:" + std::string(10, ' ') + "\xB3" +
                          std::string(8, ' ') + "Esc Quits" + std::string(6, ' ') + "\xB3" +
                          "ENTER Sends",
                      c.bar_fg, c.bar_bg));
    EXPECT_TRUE(shows(h, 25, 69, std::string(12, ' '), c.normal_fg, c.bar_fg));
    // The prompt text is 22 cells long, so the ten-cell search field starts at column 23 and the
    // cursor waits on its first cell.
    EXPECT_EQ(h.cursor(), std::make_pair(25, 23));
    EXPECT_TRUE(h.cursor_visible());
}

TEST_F(Browser, PatchStepsScrollTheWindow) {
    PtyHarness h(corvane(dir.path()));
    h.wait_ready();
    enter_browser(h);

    press(h, "PgDn");
    EXPECT_TRUE(patch_at(h, 4, "Alpha"));
    EXPECT_TRUE(patch_at(h, 5, "Bravo", true));
    // Onto the first patch of the next group: the highlight jumps over the heading.
    press(h, "PgDn", 2);
    EXPECT_TRUE(patch_at(h, 8, "Pad 01", true));
    EXPECT_TRUE(group_marked(h, 2, "Pads"));
    // The old mark must be gone too, which group_marked on the new group does not show.
    EXPECT_TRUE(shows(h, 23, 3, "Lead  ", c.normal_fg, c.normal_bg));
    // The title bar follows the top row of the list, not the highlight: Alpha is still on row 4,
    // so it stays at Lead.
    EXPECT_TRUE(shows(h, 3, 2, "Lead  ", c.bar_fg, c.bar_bg));
    press(h, "PgUp");
    EXPECT_TRUE(patch_at(h, 6, "Charlie", true));
    EXPECT_TRUE(group_marked(h, 1, "Lead"));

    // Down to the last list row, then past it: one line scrolls away at a time.
    press(h, "PgDn", 14);
    EXPECT_TRUE(patch_at(h, 21, "Pad 14", true));
    press(h, "PgDn");
    EXPECT_TRUE(patch_at(h, 21, "Pad 15", true));
    EXPECT_TRUE(patch_at(h, 20, "Pad 14"));
    EXPECT_TRUE(patch_at(h, 4, "Bravo"));
    EXPECT_TRUE(shows(h, 3, 2, "Lead  ", c.bar_fg, c.bar_bg));
    press(h, "PgDn");
    EXPECT_TRUE(patch_at(h, 4, "Charlie"));
    // Charlie leaves the top and takes the Pads heading with it: the title bar names Pads.
    press(h, "PgDn");
    EXPECT_TRUE(patch_at(h, 4, "Pad 01"));
    EXPECT_TRUE(shows(h, 3, 2, "Pads  ", c.bar_fg, c.bar_bg));
    // Two lines went at once, so with Pad 01 on row 4 the highlighted Pad 17 lands on row 20 and
    // Pad 18 appears below it.
    EXPECT_TRUE(patch_at(h, 20, "Pad 17", true));
    EXPECT_TRUE(patch_at(h, 21, "Pad 18"));
    EXPECT_EQ(highlighted_rows(h), std::vector<int>{20});
}

TEST_F(Browser, PatchUpOnTheFirstRowScrollsDown) {
    PtyHarness h(corvane(dir.path()));
    h.wait_ready();
    enter_browser(h);
    // A group move redraws the list from the group's first patch, which puts the highlight on row
    // 4, where the next step up has to scroll.
    press(h, "Right");
    EXPECT_TRUE(patch_at(h, 4, "Pad 01", true));
    EXPECT_TRUE(shows(h, 3, 2, "Pads  ", c.bar_fg, c.bar_bg));
    // Onto the last patch of the previous group: two lines, the heading stays below it.
    press(h, "PgUp");
    EXPECT_TRUE(patch_at(h, 4, "Charlie", true));
    EXPECT_TRUE(heading_at(h, 5, "Pads"));
    EXPECT_TRUE(patch_at(h, 6, "Pad 01"));
    EXPECT_TRUE(shows(h, 3, 2, "Lead  ", c.bar_fg, c.bar_bg));
    EXPECT_TRUE(group_marked(h, 1, "Lead"));
    press(h, "PgUp");
    EXPECT_TRUE(patch_at(h, 4, "Bravo", true));
    EXPECT_TRUE(patch_at(h, 5, "Charlie"));
    EXPECT_TRUE(heading_at(h, 6, "Pads"));

    // The ends of the list: nothing moves and nothing sounds.
    press(h, "Home");
    std::string top = h.screen_text();
    press(h, "PgUp");
    EXPECT_EQ(h.screen_text(), top);
    press(h, "End");
    // End goes to the first patch of the last group, so one more step is needed to reach the end
    // of the list.
    press(h, "PgDn");
    EXPECT_TRUE(patch_at(h, 5, "G12 two", true));
    std::string bottom = h.screen_text();
    press(h, "PgDn");
    EXPECT_EQ(h.screen_text(), bottom);
    // The bell count runs on from the start of the program, so one check here covers all the moves
    // above.
    EXPECT_EQ(h.bells(), 0);
}

TEST_F(Browser, GroupMovesStayInsideTheGroups) {
    PtyHarness h(corvane(dir.path()));
    h.wait_ready();
    enter_browser(h);
    press(h, "Right");
    EXPECT_TRUE(group_marked(h, 2, "Pads"));
    std::string g2 = h.screen_text();
    press(h, "Down"); // group 13 does not exist: not shortened to 12
    EXPECT_EQ(h.screen_text(), g2);
    press(h, "Left");
    // Up and Down move by a whole row of eleven groups: 1 + 11 is group 12, while 2 + 11 above had
    // no target.
    press(h, "Down");
    EXPECT_TRUE(group_marked(h, 12, "Grp12"));
    EXPECT_TRUE(shows(h, 3, 2, "Grp12 ", c.bar_fg, c.bar_bg));
    EXPECT_TRUE(patch_at(h, 4, "G12 one", true));
    EXPECT_TRUE(patch_at(h, 5, "G12 two"));
    // The blank rows show that nothing of the longer list drawn before is left behind.
    for (int r = 6; r <= last_list_row; ++r)
        EXPECT_TRUE(shows(h, r, 1, std::string(80, ' '), c.normal_fg, c.normal_bg));
    press(h, "Right"); // past the last group
    EXPECT_TRUE(group_marked(h, 12, "Grp12"));
    press(h, "Up");
    EXPECT_TRUE(group_marked(h, 1, "Lead"));
    EXPECT_TRUE(patch_at(h, 4, "Alpha", true));
    press(h, "Up"); // past the first row of groups
    EXPECT_TRUE(group_marked(h, 1, "Lead"));
    press(h, "End");
    EXPECT_TRUE(group_marked(h, 12, "Grp12"));
    press(h, "Home");
    EXPECT_TRUE(group_marked(h, 1, "Lead"));
    EXPECT_EQ(h.bells(), 0);
}

TEST_F(Browser, OrderChangeSortsEachGroupWhenShown) {
    PtyHarness h(corvane(dir.path()));
    h.wait_ready();
    enter_browser(h);

    // Sustain order: Lead becomes Charlie, Bravo, Alpha; Alpha stays highlighted on its row.
    press(h, "Ctrl+Right");
    // The browser starts in attack order, column 1, so one step right gives column 2.
    EXPECT_TRUE(shows(h, 3, 1, title_bar("Lead", 2), c.bar_fg, c.bar_bg));
    EXPECT_TRUE(patch_at(h, 4, "Alpha", true));
    // Alpha is now the last of Lead, so the Pads heading follows it directly even though the
    // window did not move.
    EXPECT_TRUE(heading_at(h, 5, "Pads"));
    EXPECT_TRUE(patch_at(h, 6, "Pad 25")) << "Pads is ordered as it comes into view";
    // Pads runs backwards in this order: Pad 25 on row 6 puts Pad 10 on row 21, fifteen rows
    // further down.
    EXPECT_TRUE(patch_at(h, 21, "Pad 10"));
    press(h, "Home");
    EXPECT_TRUE(patch_at(h, 4, "Charlie", true));
    EXPECT_TRUE(patch_at(h, 5, "Bravo"));
    EXPECT_TRUE(patch_at(h, 6, "Alpha"));
    press(h, "End");
    EXPECT_TRUE(patch_at(h, 4, "G12 two", true));
    EXPECT_TRUE(patch_at(h, 5, "G12 one"));

    press(h, "Home");
    // Home left the highlight on Charlie, the first of Lead in sustain order. By name Charlie
    // comes last, so the Pads heading again follows on the next row.
    press(h, "Ctrl+Left", 2); // attack, then the name column
    EXPECT_TRUE(shows(h, 3, 1, title_bar("Lead", 0), c.bar_fg, c.bar_bg));
    EXPECT_TRUE(patch_at(h, 4, "Charlie", true));
    EXPECT_TRUE(heading_at(h, 5, "Pads"));
    EXPECT_TRUE(patch_at(h, 6, "Pad 01"));
    press(h, "Ctrl+Left"); // wraps to the comment column
    EXPECT_TRUE(shows(h, 3, 1, title_bar("Lead", 6), c.bar_fg, c.bar_bg));
    press(h, "Ctrl+Right"); // and back to the name
    EXPECT_TRUE(shows(h, 3, 1, title_bar("Lead", 0), c.bar_fg, c.bar_bg));
    EXPECT_EQ(highlighted_rows(h).size(), 1u);
}

TEST_F(Browser, SearchFindsNamesOnly) {
    PtyHarness h(corvane(dir.path()));
    h.wait_ready();
    enter_browser(h);
    // The match ignores case and takes in the space: "pad 2" finds Pad 20 to Pad 25 but not Pad
    // 02. Five characters move the cursor from column 23 to 28.
    send(h, "pad 2");
    EXPECT_TRUE(shows(h, 25, 23, "pad 2     ", c.bar_fg, c.bar_bg));
    EXPECT_EQ(h.cursor(), std::make_pair(25, 28));

    // Out of view: the window is redrawn from the match.
    press(h, "Tab");
    EXPECT_TRUE(patch_at(h, 4, "Pad 20", true));
    EXPECT_TRUE(shows(h, 3, 2, "Pads  ", c.bar_fg, c.bar_bg));
    EXPECT_TRUE(group_marked(h, 2, "Pads"));
    // Pad 20 to Pad 25 take rows 4 to 9, so the next group's heading comes on row 10.
    EXPECT_TRUE(heading_at(h, 10, "Grp03"));
    // In view: only the highlight moves.
    press(h, "Tab");
    EXPECT_TRUE(patch_at(h, 4, "Pad 20"));
    EXPECT_TRUE(patch_at(h, 5, "Pad 21", true));
    press(h, "Tab", 4);
    EXPECT_TRUE(patch_at(h, 9, "Pad 25", true));
    press(h, "Tab"); // wraps past the end of the list
    EXPECT_TRUE(patch_at(h, 4, "Pad 20", true));
    EXPECT_EQ(h.bells(), 0);

    // No match, a comment-only text, and a full field all beep and change nothing.
    press(h, "Del");
    send(h, "first");
    press(h, "Tab");
    EXPECT_EQ(h.bells(), 1);
    EXPECT_TRUE(patch_at(h, 4, "Pad 20", true));
    press(h, "Del");
    send(h, "abcdefghijk");
    EXPECT_EQ(h.bells(), 2);
    EXPECT_TRUE(shows(h, 25, 23, "abcdefghij", c.bar_fg, c.bar_bg));
    press(h, "Del");
    // The T is needed to tell "G12 two" from "G12 one". The match is out of view, so it becomes
    // the top row and the title bar changes with it.
    send(h, "G12 T");
    press(h, "Tab");
    EXPECT_TRUE(patch_at(h, 4, "G12 two", true));
    EXPECT_TRUE(shows(h, 3, 2, "Grp12 ", c.bar_fg, c.bar_bg));
}

TEST_F(Browser, KeypadStepsTheSlotMainKeyboardTypes) {
    PtyHarness h(corvane(dir.path()));
    h.wait_ready();
    enter_browser(h);
    auto slot_is = [&](const char* text) {
        return shows(h, 1, 11, text, c.highlight_fg, c.highlight_bg);
    };
    send(h, kp_plus);
    EXPECT_TRUE(slot_is("IA2"));
    send(h, kp_minus + kp_minus); // the second one is at slot 0: nothing
    EXPECT_TRUE(slot_is("IA1"));
    // The keypad codes must not leak into the search field as text.
    EXPECT_TRUE(shows(h, 25, 23, std::string(10, ' '), c.bar_fg, c.bar_bg));

    send(h, "+");
    send(h, "-");
    EXPECT_TRUE(shows(h, 25, 23, "+-        ", c.bar_fg, c.bar_bg));
    EXPECT_TRUE(slot_is("IA1"));
    press(h, "Ctrl+Up");
    EXPECT_TRUE(slot_is("IA2"));
    press(h, "Ctrl+Down");
    EXPECT_TRUE(slot_is("IA1"));
    press(h, "KP+"); // as the emulator sends it in the program's keypad mode
    EXPECT_TRUE(slot_is("IA2"));
    // Back to slot 0, from which the table below counts.
    press(h, "KP-");

    // The counts add up: 8, 32, 64, 96, 127, 128. The digit changes with each slot, the middle
    // letter every 8 and the first letter every 32, so slot 127 = 3*32 + 3*8 + 7 reads "eD8". The
    // last step shows that the slot stops there and does not wrap.
    const std::pair<int, const char*> steps[] = {{8, "IB1"},  {24, "iA1"}, {32, "EA1"},
                                                 {32, "eA1"}, {31, "eD8"}, {1, "eD8"}};
    for (const auto& [n, text] : steps) {
        send(h, repeat(kp_plus, n));
        EXPECT_TRUE(slot_is(text)) << "after " << n << " more";
    }
    EXPECT_TRUE(shows(h, 25, 23, "+-        ", c.bar_fg, c.bar_bg));
    EXPECT_EQ(h.bells(), 0);
}

TEST_F(Browser, BackToThePromptKeepsTheOrderOnly) {
    PtyHarness h(corvane(dir.path()));
    h.wait_ready();
    enter_browser(h);
    // Order, search text, slot and group are each changed before leaving, so that every one of
    // them can be checked on return.
    press(h, "Ctrl+Right");
    send(h, "pa");
    send(h, kp_plus);
    press(h, "Right");
    press(h, "Esc");
    EXPECT_TRUE(shows(h, 5, 15, "Enter MIDI Channel 1..16 for K1 or ESC to quit:1", 15, 1))
        << h.dump();
    // The prompt still offers channel 1, so Enter alone accepts it; enter_browser would type
    // another digit first.
    press(h, "Enter");
    EXPECT_TRUE(shows(h, 1, 11, "IA1", c.highlight_fg, c.highlight_bg));
    EXPECT_TRUE(shows(h, 3, 1, title_bar("Lead", 2), c.bar_fg, c.bar_bg));
    EXPECT_TRUE(shows(h, 25, 23, std::string(10, ' '), c.bar_fg, c.bar_bg))
        << "the search field starts empty";
    // The highlight is back at the start of the list, and Charlie is there because Lead is still
    // in sustain order.
    EXPECT_TRUE(patch_at(h, 4, "Charlie", true));
    EXPECT_TRUE(group_marked(h, 1, "Lead"));
}

TEST_F(Browser, BytesFromTheLibraryAreShownNeverObeyed) {
    // Escape sequences, a bell and a shift-out in a title and a name: a terminal that received
    // them raw would clear, ring, retitle or switch its character set.
    lib.title = "\x1b]0;owned\x07";
    lib.groups[0].patches[0].name = std::string("\x1b[2J\x07\x0eX\x1b(0", 10);
    // Replaces the file that SetUp wrote. This has to come before the program starts, so that it
    // reads the altered library.
    dir.write("Public.K1", lib.file_bytes());
    PtyHarness h(corvane(dir.path()));
    h.wait_ready();
    // `shows` turns control bytes into their code page 437 glyphs, so the escape byte is expected
    // as a left arrow and the bell as a bullet. The title is checked on the channel prompt, before
    // the browser opens.
    EXPECT_TRUE(shows(h, 3, 36, lib.title, c.normal_fg, c.normal_bg)) << h.dump();
    enter_browser(h);
    EXPECT_TRUE(shows(h, 4, 1, lib.groups[0].patches[0].name, c.highlight_fg, c.highlight_bg))
        << h.dump();
    EXPECT_TRUE(patch_at(h, 5, "Bravo")) << "the rest of the screen is intact";
    EXPECT_EQ(h.bells(), 0);
}
