// The title screen and the channel prompt of the real program, read back from the terminal.
#include "corvane_test.hpp"
#include "shell/resource_text.hpp"

using namespace e2e;
using testing_support::PtyHarness;
using testing_support::PtyOptions;

namespace {

// Checks the whole title screen of a library whose facts are given, in one scheme.
void expect_title_screen(const PtyHarness& h, const std::string& file_name,
                         const LibraryFacts& facts, const Colours& c) {
    // Rows are compared across all 80 columns, blanks included, so text left over from an earlier
    // screen fails too. The resize test relies on this when it calls here after the small-terminal
    // message.
    const std::string blank(80, ' ');
    std::string row1 = pad(std::string(29, ' ') + "Cor Vane Library v1.0", 80);
    EXPECT_TRUE(shows(h, 1, 1, row1, c.highlight_fg, c.highlight_bg));

    // The name field is filled up to column 44, so "Patches: " starts in column 45 whatever the
    // name's length: "Public.K1" ends in column 37 and seven blanks follow.
    std::string row2 = pad(std::string(22, ' ') + "File: " + file_name, 44) +
                       "Patches: " + std::to_string(facts.patches) + " ";
    EXPECT_TRUE(shows(h, 2, 1, pad(row2, 80), c.normal_fg, c.normal_bg));

    // The title is centred, with an odd blank left on the right: 21 characters give 59 / 2 = 29
    // blanks before and 30 after. The subtraction is unsigned, so the title must not exceed 80
    // characters.
    std::string row3 = pad(std::string((80 - facts.title.size()) / 2, ' ') + facts.title, 80);
    EXPECT_TRUE(shows(h, 3, 1, row3, c.normal_fg, c.normal_bg));
    EXPECT_TRUE(shows(h, 4, 1, blank, c.normal_fg, c.normal_bg));

    // Row 5 is checked in three pieces because only the prompt is highlighted: 14 blanks, 48
    // characters in columns 15 to 62 ending with the preset "1", then 18 blanks. The cursor check
    // below expects column 63, just after that "1".
    EXPECT_TRUE(shows(h, 5, 1, std::string(14, ' '), c.normal_fg, c.normal_bg));
    EXPECT_TRUE(shows(h, 5, 15, "Enter MIDI Channel 1..16 for K1 or ESC to quit:1", c.highlight_fg,
                      c.highlight_bg));
    EXPECT_TRUE(shows(h, 5, 63, std::string(18, ' '), c.normal_fg, c.normal_bg));
    EXPECT_TRUE(shows(h, 6, 1, blank, c.normal_fg, c.normal_bg));

    // The table is one string without line ends, 80 characters to a row: row 7 starts at offset 0
    // and row 24 at 1360.
    const std::string help = shell::help_text_table();
    for (int r = 7; r <= 24; ++r)
        EXPECT_TRUE(shows(h, r, 1, help.substr(static_cast<std::size_t>(80 * (r - 7)), 80),
                          c.normal_fg, c.normal_bg));

    // The banner's wording is not compared, only where it starts and the colours of its cells.
    EXPECT_TRUE(shows(h, 25, 1, std::string(19, ' '), c.normal_fg, c.normal_bg));
    EXPECT_NE(h.cell(25, 20).ch, U' ') << "the banner starts in column 20";
    for (int col = 20; col <= 80; ++col) {
        EXPECT_EQ(h.cell(25, col).fg, c.normal_fg) << "row 25 col " << col;
        EXPECT_EQ(h.cell(25, col).bg, c.normal_bg) << "row 25 col " << col;
    }
    EXPECT_EQ(h.cursor(), std::make_pair(5, 63)) << "cursor after the answer";
    EXPECT_TRUE(h.cursor_visible());
}

// One run of the title screen test: the options to start with and the colours they must give.
struct SchemeCase {
    const char* name;
    std::vector<std::string> args;
    Colours colours;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in its reports; without
// it the parameter would appear as raw bytes.
void PrintTo(const SchemeCase& c, std::ostream* os) {
    *os << c.name;
}

class TitleScreen : public CorvaneTest, public ::testing::WithParamInterface<SchemeCase> {};

} // namespace

TEST_P(TitleScreen, EveryCellInItsColours) {
    // The demo library when it is there, else the session library: either way under its
    // default name, so the program is started without a file name.
    fs::path cwd = dir.path();
    fs::path demo = fs::path(CORVANE_SOURCE_DIR) / "demo";
    if (fs::exists(demo / "Public.K1")) cwd = demo;
    // The expected title and patch count come from the same file the program opens, so the test
    // holds for either library.
    auto facts = read_library_facts(cwd / "Public.K1");
    ASSERT_TRUE(facts);

    PtyHarness h(corvane(cwd, GetParam().args));
    h.wait_ready();
    EXPECT_TRUE(h.alt_screen());
    expect_title_screen(h, "Public.K1", *facts, GetParam().colours);
}

// The names become part of the test names, where GoogleTest does not accept a slash or a dash,
// hence "SlashW" for "/w".
INSTANTIATE_TEST_SUITE_P(Schemes, TitleScreen,
                         ::testing::Values(SchemeCase{"Default", {}, default_scheme},
                                           SchemeCase{"SlashW", {"/w"}, white_scheme},
                                           SchemeCase{"SlashB", {"/b"}, black_scheme},
                                           SchemeCase{"DashW", {"-W"}, white_scheme},
                                           // Any other letter only blackens the normal background.
                                           SchemeCase{"SlashX", {"/x"}, {7, 0, 15, 1, 11, 0, 7}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CorvaneTest, HelpTextDrawsItsRulesAsLines) {
    const std::string help = shell::help_text_table();
    // Without a rule in the source text the search on the screen would fail for the wrong reason,
    // so this is settled first.
    ASSERT_NE(help.find('\xC4'), std::string::npos) << "the help text has a rule";
    PtyHarness h(corvane(dir.path()));
    h.wait_ready();
    std::string rules;
    for (int r = 7; r <= 24; ++r) rules += h.row_text(r);
    EXPECT_NE(rules.find("\u2500\u2500\u2500"), std::string::npos) << h.dump();
}

TEST_F(CorvaneTest, ChannelPromptAcceptsOneToSixteen) {
    struct Case {
        const char* keys; // typed over the "1" the field starts with
        bool accepted;
        const char* channel_cells; // row 1, columns 71-80, when accepted
    };
    // 0 and 17 lie just outside the range. "1a" counts as 1 while "a1" is refused: a number at the
    // front is enough, whatever follows it. The expected channel cells are ten wide, so a single
    // digit has a blank after it.
    const Case cases[] = {
        {"1", true, "MIDI Ch.1 "},  {"16", true, "MIDI Ch.16"},
        {"1a", true, "MIDI Ch.1 "}, {"5", true, "MIDI Ch.5 "},
        {"0", false, ""},           {"17", false, ""},
        {"a1", false, ""},          {".5", false, ""},
        {"\x7f", false, ""}, // Backspace: the empty answer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("answer \"") + c.keys + "\"");
        // Each answer needs a fresh start, since an accepted one leaves the prompt and only the
        // first key typed replaces the preset "1".
        PtyHarness h(corvane(dir.path()));
        h.wait_ready();
        h.type(c.keys);
        h.wait_ready();
        // Backspace leaves the empty answer: one blank where the "1" was.
        std::string field = c.keys[0] == '\x7f' ? " " : c.keys;
        // The first key replaces the "1": typing 5 shows 5, not 15.
        EXPECT_TRUE(
            shows(h, 5, 62, field, default_scheme.highlight_fg, default_scheme.highlight_bg));
        // Counted before Enter, so the checks below measure the beep of the answer itself and not
        // one from typing.
        int bells = h.bells();
        h.key("Enter");
        h.wait_ready();
        if (c.accepted) {
            EXPECT_TRUE(shows(h, 1, 1, "K1 Patch# ", 0, 7)) << h.dump();
            EXPECT_TRUE(shows(h, 1, 71, c.channel_cells, 0, 7));
            EXPECT_EQ(h.bells(), bells);
        } else {
            EXPECT_EQ(h.bells(), bells + 1) << "a refused answer beeps";
            EXPECT_TRUE(shows(h, 5, 15, "Enter MIDI Channel", 15, 1)) << h.dump();
            EXPECT_TRUE(shows(h, 5, 62, field, 15, 1)) << "the answer stays for editing";
        }
    }
}

TEST_F(CorvaneTest, ArrowKeysAtThePromptChangeNothing) {
    PtyHarness h(corvane(dir.path()));
    h.wait_ready();
    std::string before = h.screen_text();
    // Waiting after each key ties a changed screen to the key that caused it; the bell count at
    // the end covers all five.
    for (const char* k : {"Up", "Left", "PgDn", "Home", "Tab"}) {
        h.key(k);
        h.wait_ready();
        EXPECT_EQ(h.screen_text(), before) << k;
    }
    EXPECT_EQ(h.bells(), 0);
}

TEST_F(CorvaneTest, SmallTerminalWaitsForItsSizeAndRepaintsWhole) {
    PtyHarness h(corvane(dir.path()));
    h.wait_ready();
    h.resize(20, 70);
    h.wait_ready();
    std::string text = h.screen_text();
    EXPECT_NE(text.find("80"), std::string::npos) << h.dump();
    EXPECT_NE(text.find("25"), std::string::npos) << h.dump();
    EXPECT_EQ(text.find("Cor Vane Library"), std::string::npos) << "the title is not drawn";
    // Keys other than Ctrl+C do nothing meanwhile: Esc does not end the program.
    h.key("Esc");
    // An ignored key must not even lead to a new key wait, so this passes only by running out its
    // 300 ms. The next check makes sure the silence is not the program's end.
    EXPECT_FALSE(h.try_wait_ready(std::chrono::milliseconds(300)));
    EXPECT_FALSE(h.exited());

    h.resize(25, 80);
    h.wait_ready();
    auto facts = read_library_facts(dir.path() / "Public.K1");
    ASSERT_TRUE(facts);
    expect_title_screen(h, "Public.K1", *facts, default_scheme);

    // A terminal larger than 80x25 shows the screen at its top left.
    h.resize(30, 100);
    h.wait_ready();
    EXPECT_TRUE(shows(h, 1, 30, "Cor Vane Library v1.0", 15, 1)) << h.dump();
    EXPECT_TRUE(shows(h, 5, 15, "Enter MIDI Channel", 15, 1));

    // One row short of the minimum puts the program back in its waiting state, where Ctrl+C has to
    // work although Esc did not.
    h.resize(24, 80);
    h.wait_ready();
    h.key("Ctrl+C");
    EXPECT_EQ(h.wait_exit(), 0) << "Ctrl+C gets through at any size";
    EXPECT_FALSE(h.alt_screen());
}

TEST_F(CorvaneTest, LinuxConsoleTerminal) {
    // Eight colours (bright ones by bold), no alternate screen, its own keypad sequences.
    PtyOptions o = corvane(dir.path());
    o.env.push_back({"TERM", "linux"});
    PtyHarness h(o);
    h.wait_ready();
    EXPECT_TRUE(shows(h, 1, 30, "Cor Vane Library v1.0", 15, 1)) << h.dump();
    EXPECT_TRUE(shows(h, 2, 23, "File: Public.K1", 7, 1));
    enter_browser(h);
    EXPECT_TRUE(shows(h, 1, 1, "K1 Patch# ", 0, 7));
    // Plus then minus takes the slot from IA1 to IA2 and back, so both sequences must be
    // recognised for the two checks to pass.
    h.type("\x1bOl"); // keypad plus
    h.wait_ready();
    EXPECT_TRUE(shows(h, 1, 11, "IA2", 15, 1)) << h.dump();
    h.type("\x1bOS"); // keypad minus
    h.wait_ready();
    EXPECT_TRUE(shows(h, 1, 11, "IA1", 15, 1)) << h.dump();
    // The first Esc only leaves the browser and the program waits for a key again; the second one
    // ends it.
    h.key("Esc");
    h.wait_ready();
    h.key("Esc");
    EXPECT_EQ(h.wait_exit(), 0);
    // With no alternate screen everything was drawn on the normal one, so it is empty here only if
    // the program cleared it on leaving.
    EXPECT_TRUE(h.normal_screen_lines().empty()) << "the screen is left cleared:\n" << h.dump();
}
