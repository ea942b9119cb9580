/*
 * Drives the title screen through a scripted console and checks the outcome in the screen's cells,
 * the MIDI channel and the next screen state. TitleWorld prepares the world, draw_title_screen
 * paints it and leaves the cursor at the answer field, and ask_channel then reads the pushed keys,
 * so the prompt tests push their keys and draw before they ask. Whether the script is used up
 * shows where reading stopped.
 */
#include <gtest/gtest.h>

#include "platform/exits.hpp"
#include "platform/keys.hpp"
#include "shell/resource_text.hpp"
#include "shell/title.hpp"
#include "shell/world.hpp"
#include "support/script_console.hpp"

namespace {

using testing_support::ScriptConsole;

// The world holds a pointer to the console beside it, so a copy of this struct would still talk to
// the original's console. The console is declared first and therefore outlives the world on
// destruction.
struct TitleWorld {
    ScriptConsole console;
    shell::World w;

    explicit TitleWorld(char option_letter = 0, std::string file_name = "mylib.K1") {
        w.console = &console;
        w.scheme = platform::scheme_for_option(option_letter);
        w.res.wave_names = shell::wave_names_table();
        w.res.help_text = shell::help_text_table();
        w.shell.file_name = std::move(file_name);
        w.lib.patch_count = 12;
        w.lib.library_title = "Demo Library";
        // What the state loop does before each visit of the title screen.
        platform::set_colours(w.screen, w.scheme.normal_fg, w.scheme.normal_bg);
        platform::clear(w.screen);
    }
};

// Rows count from 1. The result is copied into a string because buf is gone once the function
// returns.
std::string text(const platform::Screen& s, int row) {
    char buf[platform::screen_cols + 1];
    return std::string(platform::row_text(s, row, buf));
}

// Attributes of one row as a picture: `n` for normal_attr, `h` for the highlight colours.
std::string attrs(const shell::World& w, int row) {
    std::uint8_t normal = w.scheme.normal_attr;
    std::uint8_t high = platform::make_attr(w.scheme.highlight_fg, w.scheme.highlight_bg);
    std::string out;
    // A colour that is neither of the two becomes '?', so a mismatch shows in the picture at the
    // column where it happened.
    for (const auto& cell : w.screen.cells[row - 1])
        out += cell.attr == normal ? 'n' : cell.attr == high ? 'h' : '?';
    return out;
}

std::string pad(std::string s) {
    s.resize(80, ' ');
    return s;
}

const std::string all_normal(80, 'n');

TEST(TitleScreen, DrawnCellForCell) {
    for (char letter : {'\0', 'B', 'W', 'X'}) {
        SCOPED_TRACE(letter ? std::string(1, letter) : "default");
        TitleWorld t(letter);
        shell::draw_title_screen(t.w);
        const auto& s = t.w.screen;

        EXPECT_EQ(text(s, 1), pad(std::string(29, ' ') + "Cor Vane Library v1.0"));
        EXPECT_EQ(attrs(t.w, 1), std::string(80, 'h'));
        EXPECT_EQ(text(s, 2), pad(std::string(22, ' ') + "File: mylib.K1" + std::string(8, ' ') +
                                  "Patches: 12 "));
        EXPECT_EQ(attrs(t.w, 2), all_normal);
        // The title is centred: (80 - 12) / 2 = 34 blanks before its 12 characters.
        EXPECT_EQ(text(s, 3), pad(std::string(34, ' ') + "Demo Library"));
        EXPECT_EQ(attrs(t.w, 3), all_normal);
        EXPECT_EQ(text(s, 4), std::string(80, ' '));
        EXPECT_EQ(text(s, 5),
                  pad(std::string(14, ' ') + "Enter MIDI Channel 1..16 for K1 or ESC to quit:"));
        // The highlight covers the 47 characters of the prompt only. 14 + 47 = 61, which is why
        // the cursor is expected in column 62 below.
        EXPECT_EQ(attrs(t.w, 5),
                  std::string(14, 'n') + std::string(47, 'h') + std::string(19, 'n'));
        EXPECT_EQ(text(s, 6), std::string(80, ' '));
        const std::string help = shell::help_text_table();
        for (int row = 7; row <= 24; ++row) {
            EXPECT_EQ(text(s, row), help.substr(static_cast<std::size_t>(row - 7) * 80, 80)) << row;
            EXPECT_EQ(attrs(t.w, row), all_normal) << row;
        }
        EXPECT_EQ(text(s, 25).substr(0, 27), std::string(19, ' ') + "Corvane ");
        EXPECT_EQ(attrs(t.w, 25), all_normal);
        // The answer field starts right after the prompt.
        EXPECT_EQ(s.row, 5);
        EXPECT_EQ(s.col, 62);
    }
}

TEST(TitleScreen, OtherLetterKeepsTheBlueTitleBar) {
    TitleWorld t('X');
    shell::draw_title_screen(t.w);
    EXPECT_EQ(t.w.screen.cells[0][0].attr, 0x1F);
    EXPECT_EQ(t.w.screen.cells[1][0].attr, 0x07);
}

TEST(TitleScreen, LongFileNamePutsPatchCountOnTheNextRow) {
    // "File: " and the name end past column 45, so the count goes to column 45 of row 3 and the
    // title follows on row 4.
    TitleWorld t(0, "/home/someone/k1/libraries/x.K1");
    t.w.lib.library_title = std::string(80, 'T');
    shell::draw_title_screen(t.w);
    // 22 blanks, 6 characters of "File: " and 31 of the name fill 59 columns, well past column 45.
    EXPECT_EQ(text(t.w.screen, 2),
              pad(std::string(22, ' ') + "File: /home/someone/k1/libraries/x.K1"));
    EXPECT_EQ(text(t.w.screen, 3), pad(std::string(44, ' ') + "Patches: 12 "));
    EXPECT_EQ(text(t.w.screen, 4), std::string(80, 'T'));
    EXPECT_EQ(attrs(t.w, 3), all_normal);
}

TEST(ChannelAnswer, ValueOfTheAnswer) {
    const std::pair<const char*, double> cases[] = {
        {"1", 1},   {"16", 16}, {"0", 0},      {"17", 17},   {"", 0},
        {"a1", 0},  {"1a", 1},  {".5", 0},     {"1.5", 2},   {"2.5", 2},
        {"3.5", 4}, {"1.", 1},  {"+3", 3},     {"-1", -1},   {"-", 0},
        {".", 0},   {"+.", 0},  {" 5", 0},     {"5 ", 5},    {"1.2.3", 1},
        {"2-", 2},  {"1e1", 1}, {"15.49", 15}, {"16.5", 16}, {"99999999999999999999", 1e20},
    };
    for (auto [answer, value] : cases) EXPECT_EQ(shell::answer_value(answer), value) << answer;
}

struct PromptCase {
    const char* name;
    std::vector<std::string> keys;
    shell::ScreenState screen_state;
    int channel;
    int beeps;
};

TEST(ChannelPrompt, Answers) {
    using namespace platform;
    const std::string enter = key_enter, esc = key_esc;
    constexpr auto browser = shell::ScreenState::browser, quit = shell::ScreenState::quit;
    // The field holds two characters and the first typed one replaces the "1" shown. A refused
    // answer beeps once and stays in the field: after "20" and Enter, one Backspace leaves "2",
    // which the next Enter accepts. The refused cases end with Esc because the prompt would
    // otherwise go on asking; they expect channel 1, so the refused number was not stored.
    const PromptCase cases[] = {
        {"Enter takes the 1 shown", {enter}, browser, 1, 0},
        {"16", {"1", "6", enter}, browser, 16, 0},
        {"typing 5 replaces the 1", {"5", enter}, browser, 5, 0},
        {"1a reads as 1", {"1", "a", enter}, browser, 1, 0},
        {"0 beeps", {"0", enter, esc}, quit, 1, 1},
        {"17 beeps", {"1", "7", enter, esc}, quit, 1, 1},
        {"empty beeps", {key_del, enter, esc}, quit, 1, 1},
        {"a1 beeps", {"a", "1", enter, esc}, quit, 1, 1},
        {".5 beeps", {".", "5", enter, esc}, quit, 1, 1},
        {"a third digit beeps", {"1", "2", "3", enter}, browser, 12, 1},
        {"arrow keys change nothing", {key_up, key_left, key_pgdn, enter}, browser, 1, 0},
        {"editing resumes after a refusal", {"0", enter, key_backspace, "9", enter}, browser, 9, 1},
        {"the answer stays for editing", {"2", "0", enter, key_backspace, enter}, browser, 2, 1},
        {"Esc quits", {esc}, quit, 1, 0},
    };
    for (const auto& pc : cases) {
        SCOPED_TRACE(pc.name);
        TitleWorld t;
        for (const auto& k : pc.keys) t.console.push(k);
        shell::draw_title_screen(t.w);
        shell::ask_channel(t.w);
        EXPECT_EQ(t.w.shell.screen_state, pc.screen_state);
        EXPECT_EQ(t.w.midi.channel, pc.channel);
        EXPECT_EQ(t.console.beeps, pc.beeps);
        // Catches an answer accepted too early, which would leave the Esc or the later edits
        // unread.
        EXPECT_TRUE(t.console.script_done());
    }
}

TEST(ChannelPrompt, FieldShowsOneInPromptColours) {
    TitleWorld t;
    t.console.push(platform::key_esc);
    shell::draw_title_screen(t.w);
    shell::ask_channel(t.w);
    // Cells are indexed from 0, so [4][61] is row 5, column 62, the first position of the answer.
    const auto& cell = t.w.screen.cells[4][61];
    EXPECT_EQ(cell.ch, '1');
    EXPECT_EQ(cell.attr, 0x1F);
    EXPECT_EQ(t.w.screen.cells[4][62].ch, ' ');
}

TEST(ChannelPrompt, CtrlCEndsTheProgramAtOnce) {
    TitleWorld t;
    t.console.push("3");
    t.console.push(platform::key_ctrl_c);
    t.console.push(platform::key_enter);
    shell::draw_title_screen(t.w);
    try {
        shell::ask_channel(t.w);
        FAIL() << "ask_channel returned";
    } catch (const platform::ProgramExit& e) {
        EXPECT_EQ(e.kind, platform::ProgramExit::Kind::normal);
    }
    // The Enter is still waiting, so the "3" was never submitted as an answer.
    EXPECT_FALSE(t.console.script_done());
}

// A second visit starts the answer again at "1", whatever was typed before.
TEST(ChannelPrompt, EachVisitStartsAtOne) {
    TitleWorld t;
    for (const char* k : {"7", "\r", "\r"}) t.console.push(k);
    shell::draw_title_screen(t.w);
    shell::ask_channel(t.w);
    ASSERT_EQ(t.w.midi.channel, 7);
    // The first visit ended by moving on to the browser, so the state is put back by hand. The one
    // remaining Enter then accepts whatever the field starts with.
    t.w.shell.screen_state = shell::ScreenState::title;
    shell::draw_title_screen(t.w);
    shell::ask_channel(t.w);
    EXPECT_EQ(t.w.midi.channel, 1);
}

} // namespace
