// The terminal harness itself, against a small probe program whose output is known byte for byte.
#include <csignal>
#include <gtest/gtest.h>

#include "support/pty_harness.hpp"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

PtyOptions probe() {
    PtyOptions o;
    o.argv = {PTY_PROBE};
    return o;
}

// Screen rows come padded with blanks to the full width, so these are dropped before comparing;
// tail itself must not end in a blank. The size test keeps the subtraction from wrapping below
// zero.
bool ends_with(const std::string& s, const std::string& tail) {
    std::string t = s;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t.size() >= tail.size() && t.compare(t.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

// Row 1 of the probe's screen shows one X per colour case, in columns 1 to 7. Terminal and PC
// numbering swap red and blue: blue is 4 and red 1 for curses, but 1 and 4 on the PC, hence the
// first case.
TEST(PtyHarness, ColoursMapBackToPcNumbers) {
    PtyHarness h(probe());
    h.wait_ready();
    EXPECT_TRUE(h.alt_screen());
    struct Case {
        int col;
        TermCell want;
        const char* what;
    };
    const Case cases[] = {
        {1, {U'X', 1, 4, false, false}, "curses blue on red is PC 1 on 4"},
        {2, {U'X', 9, 8, false, false}, "bright colours 8-15"},
        {3, {U'X', 12, 0, false, true}, "bold basic colour reads bright"},
        {4, {U'X', 6, 1, true, false}, "blink, brown on blue"},
        {5, {U'X', 14, 3, false, false}, "256-colour indexes below 16"},
        {6, {U'X', 0, 2, false, false}, "reverse video swaps the colours"},
        {7, {U'X', 7, 0, false, false}, "terminal defaults read 7 on 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(h.cell(1, c.col), c.want) << c.what;
    // substr counts UTF-8 bytes, not columns: the two line glyphs take three each and the accented
    // letter two, eight in all.
    EXPECT_EQ(h.row_text(4).substr(0, 8), "\u2500\u2502\u00e9");
    EXPECT_EQ(h.cursor(), std::make_pair(5, 7));
    EXPECT_TRUE(h.cursor_visible());
}

// The probe shows the bytes it received in hexadecimal on row 3, so each key is checked by what
// reached the program. Up arrives as ESC O A, the application form, not ESC [ A.
TEST(PtyHarness, NamedKeysFollowTheProgramsTerminalModes) {
    // The probe turned on application cursor and keypad modes, as a full-screen program does.
    const std::pair<const char*, const char*> cases[] = {
        {"Up", "1b 4f 41"},
        {"Home", "1b 4f 48"},
        {"PgDn", "1b 5b 36 7e"},
        {"Del", "1b 5b 33 7e"},
        {"Ctrl+Left", "1b 5b 31 3b 35 44"},
        {"Ctrl+Up", "1b 5b 31 3b 35 41"},
        {"KP+", "1b 4f 6b"},
        {"KP-", "1b 4f 6d"},
        {"Enter", "0d"},
        {"Tab", "09"},
        {"Backspace", "7f"},
        {"Ctrl+C", "03"},
        {"Esc", "1b"},
    };
    PtyHarness h(probe());
    h.wait_ready();
    for (const auto& [name, hex] : cases) {
        h.key(name);
        h.wait_ready();
        EXPECT_TRUE(ends_with(h.row_text(3), hex)) << name << ": " << h.row_text(3);
    }
    // A name the harness does not know has to throw, so a misspelt key cannot pass as a key
    // without effect.
    EXPECT_THROW(h.key("Hyper+Q"), HarnessError);
}

// The probe counts its keys on row 5 and rings the bell for each 'b'. The count runs on through
// the test: three from the burst, then four.
TEST(PtyHarness, BurstOfKeysSettlesOnTheLastMarker) {
    PtyHarness h(probe());
    h.wait_ready();
    h.mark();
    h.type("abc");
    h.wait_ready(); // one marker per byte: all three must be taken before this returns
    EXPECT_TRUE(ends_with(h.row_text(5).substr(0, 10), "keys 3")) << h.dump();
    EXPECT_GT(h.bytes_written(), 0u);
    h.type("b");
    h.wait_ready();
    EXPECT_TRUE(ends_with(h.row_text(5).substr(0, 10), "keys 4")) << h.dump();
    EXPECT_EQ(h.bells(), 2); // the 'b' of the burst and this one
}

// A 'd' makes the probe ask for the cursor position and show the reply on row 6. The emulator must
// answer with row 5, column 7, where the probe leaves its cursor; 'h' hides the cursor.
TEST(PtyHarness, AnswersTerminalQueriesAndTracksTheCursor) {
    PtyHarness h(probe());
    h.wait_ready();
    h.type("d");
    h.wait_ready();
    EXPECT_TRUE(ends_with(h.row_text(6), "answer [5;7R")) << h.dump();
    h.type("h");
    h.wait_ready();
    EXPECT_FALSE(h.cursor_visible());
}

TEST(PtyHarness, ResizeReachesTheProgram) {
    PtyHarness h(probe());
    h.wait_ready();
    EXPECT_TRUE(ends_with(h.row_text(2), "size 25x80"));
    h.resize(30, 100);
    // The new size is on the screen only after the probe has taken in the resize and drawn again.
    h.wait_ready();
    EXPECT_EQ(h.rows(), 30);
    EXPECT_TRUE(ends_with(h.row_text(2), "size 30x100")) << h.dump();
    EXPECT_EQ(h.row_text(30).size(), 100u);
}

// A 'q' is the orderly end: the probe leaves the alternate screen, prints "bye" on the normal one
// and exits with 3.
TEST(PtyHarness, ExitLeavesTheNormalScreen) {
    PtyHarness h(probe());
    h.wait_ready();
    h.type("q");
    EXPECT_EQ(h.wait_exit(), 3);
    EXPECT_TRUE(h.saw_exit_marker());
    EXPECT_FALSE(h.alt_screen());
    EXPECT_EQ(h.normal_screen_lines(), std::vector<std::string>{"bye"});
}

// The counterpart of the orderly exit: SIGTERM stops the probe before it can clean up, so there is
// no exit marker and the alternate screen stays on. Asking for the normal screen's lines must then
// throw.
TEST(PtyHarness, SignalEndsTheProgramWithoutRestoringIt) {
    PtyHarness h(probe());
    h.wait_ready();
    h.kill(SIGTERM);
    EXPECT_EQ(h.wait_exit(), 128 + SIGTERM);
    EXPECT_FALSE(h.saw_exit_marker());
    EXPECT_TRUE(h.alt_screen());
    EXPECT_THROW(h.normal_screen_lines(), HarnessError);
}

TEST(PtyHarness, ProgramThatNeverWaitsFailsInsteadOfHanging) {
    PtyOptions silent;
    // exec puts sleep in the shell's place, so the harness deals with one process and no child of
    // it. It sleeps far longer than the 300 ms limit, so the limit is what ends the wait.
    silent.argv = {"/bin/sh", "-c", "exec sleep 30"};
    silent.sync_flag = false;
    silent.timeout = 300ms;
    PtyHarness h(silent);
    EXPECT_THROW(h.wait_ready(), HarnessError);

    // Here the program ends before it ever reports ready. wait_ready must throw, yet the exit code
    // and the printed text can still be read afterwards.
    PtyOptions quits;
    quits.argv = {"/bin/sh", "-c", "printf 'hello'; exit 5"};
    quits.sync_flag = false;
    PtyHarness q(quits);
    EXPECT_THROW(q.wait_ready(), HarnessError);
    EXPECT_EQ(q.wait_exit(), 5);
    EXPECT_EQ(q.normal_screen_lines(), std::vector<std::string>{"hello"});
}

// Codes below 0x20 and 0x7F are expected as their CP437 glyphs, not as control characters: 0x1B is
// a left arrow here, not Esc. Printable ASCII passes through unchanged.
TEST(PtyHarness, Cp437GlyphTable) {
    EXPECT_EQ(cp437_to_utf8("\xC4\xB3\xBA\xDA\xBF"), "\u2500\u2502\u2551\u250C\u2510");
    EXPECT_EQ(cp437_to_utf8("\x1B\x12\x1A"), "\u2190\u2195\u2192");
    // The blank before the A also ends the escape \x84; without it the A would be read as another
    // hexadecimal digit.
    EXPECT_EQ(cp437_to_utf8("\x82\x84 A~\x7F"), "\u00e9\u00e4 A~\u2302");
}
