// The real program and its terminal: a terminal too small, job control, and a burst of keys
// typed ahead while patches are sent.
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "corvane_test.hpp"

using namespace e2e;
using testing_support::PtyHarness;
using testing_support::PtyOptions;
using namespace std::chrono_literals;

namespace {

const std::string kp_plus = "\x1bOk";

// Every cell with its colours: two screens compared whole.
std::string cells_of(const PtyHarness& h) {
    std::ostringstream o;
    for (int r = 1; r <= h.rows(); ++r) {
        for (int c = 1; c <= h.cols(); ++c) {
            auto cell = h.cell(r, c);
            o << testing_support::utf8_of(cell.ch) << char('a' + cell.fg) << char('a' + cell.bg)
              << (cell.blink ? '*' : ' ');
        }
        o << '\n';
    }
    auto [row, col] = h.cursor();
    o << "cursor " << row << "," << col << (h.cursor_visible() ? " shown" : " hidden");
    return o.str();
}

pid_t child_of(pid_t parent) {
    std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                     "/children");
    pid_t p = -1;
    in >> p;
    return p;
}

// The process state letter from /proc ('T' when stopped).
char state_of(pid_t p) {
    std::ifstream in("/proc/" + std::to_string(p) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

bool becomes_stopped(pid_t p) {
    for (auto give_up = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < give_up; std::this_thread::sleep_for(2ms))
        if (state_of(p) == 'T') return true;
    return false;
}

// Where `what` occurs in `text` at or after `from`, or npos.
std::size_t after(const std::string& text, std::size_t from, std::string_view what) {
    return from == std::string::npos ? from : text.find(what, from);
}

std::vector<std::string> non_blank_rows(const PtyHarness& h) {
    std::vector<std::string> rows;
    for (int r = 1; r <= h.rows(); ++r) {
        std::string s = h.row_text(r);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        if (!s.empty()) rows.push_back(s);
    }
    return rows;
}

bool has_line_settings(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines) all += " " + l + " ";
    for (const char* on : {" icanon ", " echo ", " icrnl ", " opost ", " isig "})
        if (all.find(on) == std::string::npos) return false;
    return true;
}

} // namespace

TEST_F(CorvaneTest, TooSmallMessageIsWrappedToTheTerminal) {
    const std::pair<int, int> sizes[] = {{20, 60}, {10, 40}, {8, 24}, {12, 12}};
    for (auto [rows, cols] : sizes) {
        SCOPED_TRACE(std::to_string(cols) + " x " + std::to_string(rows));
        PtyOptions o = corvane(dir.path());
        o.rows = rows;
        o.cols = cols;
        PtyHarness h(o);
        h.wait_ready();
        auto lines = non_blank_rows(h);
        std::string joined;
        for (const auto& l : lines) joined += (joined.empty() ? "" : " ") + l;
        EXPECT_EQ(joined, "Corvane needs a terminal of at least 80 x 25 (this one is " +
                              std::to_string(cols) + " x " + std::to_string(rows) + ")")
            << h.dump();
        bool sizes_whole = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("80 x 25") != std::string::npos;
        });
        EXPECT_TRUE(sizes_whole) << "a size is never split over two lines:\n" << h.dump();
        h.key("Ctrl+C");
        EXPECT_EQ(h.wait_exit(), 0);
    }
}

// Some terminals (tmux) bring rows of the alternate screen onto the shell's screen when they
// restore it after a resize: the program's screen is blank by the time it is left.
TEST_F(CorvaneTest, GrowThenQuitLeavesTheShellsScreenAsItWas) {
    PtyOptions o = corvane(dir.path());
    o.argv = {"/bin/sh",      "-c",        "printf 'one\\ntwo\\n'; exec \"$0\" \"$@\"",
              CORVANE_BINARY, "--sync-fd", std::to_string(PtyHarness::sync_fd)};
    o.sync_flag = false;
    o.rows = 20;
    o.cols = 60;
    PtyHarness h(o);
    h.wait_ready();
    h.resize(25, 80);
    h.wait_ready();
    EXPECT_TRUE(shows(h, 1, 30, "Cor Vane Library v1.0", 15, 1)) << h.dump();
    h.key("Esc");
    EXPECT_EQ(h.wait_exit(), 0);
    EXPECT_EQ(h.normal_screen_lines(), (std::vector<std::string>{"one", "two"})) << h.dump();
    EXPECT_EQ(h.cursor(), std::make_pair(3, 1));
    std::string blank;
    for (int r = 0; r < 25; ++r) blank += std::string(80, ' ') + "\n";
    EXPECT_EQ(h.alt_screen_when_left(), blank);
}

// kill -TSTP under a shell with job control, then fg: the shell's screen and line settings
// while stopped, and every mode of the program back afterwards. The shell here writes a line of
// its own while the job is stopped, as a shell's job report would (its wording differs between
// shell versions, and some print none at all).
TEST_F(CorvaneTest, StopThenForegroundComesBackWhole) {
    if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no /bin/bash for job control";
    const std::string shell_line = "shell: the job is stopped";
    PtyOptions o = corvane(dir.path());
    o.argv = {"/bin/bash",
              "-c",
              "set -m; \"$0\" \"$@\"; s=$?; while [ $s -eq 148 ]; do echo '" + shell_line +
                  "'; fg >/dev/null; s=$?; done; stty -a; exit $s",
              CORVANE_BINARY,
              "--sync-fd",
              std::to_string(PtyHarness::sync_fd)};
    o.sync_flag = false;
    PtyHarness h(o);
    h.wait_ready();
    enter_browser(h);
    h.type(kp_plus);
    h.wait_ready();
    ASSERT_TRUE(shows(h, 1, 11, "IA2", 15, 1)) << h.dump();
    const std::string before = cells_of(h);
    pid_t p = child_of(h.pid());
    ASSERT_GT(p, 0);

    h.mark();
    ASSERT_EQ(::kill(p, SIGTSTP), 0);
    h.wait_ready();
    const std::string out = h.output().substr(h.output().size() - h.bytes_written());
    // The screen left and keypad mode off before the shell spoke; both back after it.
    auto left = out.find("\x1b[?1049l");
    auto shell = after(out, after(out, left, "\x1b[?1l"), shell_line);
    EXPECT_NE(shell, std::string::npos) << "rmcup and rmkx before the shell's line";
    EXPECT_NE(after(out, shell, "\x1b[?1049h"), std::string::npos) << "the screen taken again";
    EXPECT_NE(after(out, shell, "\x1b[?1h\x1b="), std::string::npos) << "keypad mode again";
    EXPECT_TRUE(h.alt_screen());
    EXPECT_EQ(cells_of(h), before) << h.dump();

    h.type(kp_plus);
    h.wait_ready();
    EXPECT_TRUE(shows(h, 1, 11, "IA3", 15, 1)) << "keypad + steps the slot:\n" << h.dump();
    h.type("a"); // seen at once: no line editing
    h.wait_ready();
    EXPECT_TRUE(shows(h, 25, 23, "a ", default_scheme.bar_fg, default_scheme.bar_bg)) << h.dump();
    h.key("Ctrl+C");
    EXPECT_EQ(h.wait_exit(), 0);
    // What the shell wrote stands on its own screen, before the line settings after the exit.
    auto lines = h.normal_screen_lines();
    auto settings = std::find_if(lines.begin(), lines.end(),
                                 [](const std::string& l) { return l.rfind("speed", 0) == 0; });
    EXPECT_NE(std::find(lines.begin(), settings, shell_line), settings) << h.dump();
    EXPECT_TRUE(has_line_settings(lines)) << h.dump();
}

// SIGSTOP cannot be caught: while stopped, the shell puts the line back to cooked mode, turns
// the keypad mode off and prints on the screen. SIGCONT brings all of the program's back.
TEST_F(CorvaneTest, ContinueAfterStopSetsEveryModeAgain) {
    PtyHarness h(corvane(dir.path()));
    h.wait_ready();
    enter_browser(h);
    const std::string before = cells_of(h);
    h.kill(SIGSTOP);
    ASSERT_TRUE(becomes_stopped(h.pid()));
    h.shell_interlude("\x1b[?1l\x1b>\r\n[1]+  Stopped                 corvane\r\n$ fg\r\n");
    ASSERT_NE(cells_of(h), before);
    h.kill(SIGCONT);
    h.wait_ready();
    EXPECT_TRUE(h.alt_screen());
    EXPECT_EQ(cells_of(h), before) << "redrawn whole:\n" << h.dump();
    h.type(kp_plus);
    h.wait_ready();
    EXPECT_TRUE(shows(h, 1, 11, "IA2", 15, 1)) << "keypad + steps the slot:\n" << h.dump();
    h.key("KP+"); // as the emulator now sends it
    h.wait_ready();
    EXPECT_TRUE(shows(h, 1, 11, "IA3", 15, 1)) << "keypad mode is on again:\n" << h.dump();
    h.type("a");
    h.wait_ready();
    EXPECT_TRUE(shows(h, 25, 23, "a ", default_scheme.bar_fg, default_scheme.bar_bg))
        << "raw again:\n"
        << h.dump();
    h.key("Ctrl+C");
    EXPECT_EQ(h.wait_exit(), 0);
}

// A thousand keys typed ahead while patches are sent (each answer 60 ms in coming, so the
// program is busy past the Esc timeout between reads): the same screen and the same bytes to
// the K1 as the keys typed one at a time.
TEST_F(CorvaneTest, TypedAheadBurstEndsAsTheKeysOneByOne) {
    if (!k1sim_available()) GTEST_SKIP() << "k1sim is not built";
    const std::string keys_of[] = {"\x1b[6~",   "\x1b[5~", "\x1bOB",    "\x1bOA",  "\x1b[1;5B",
                                   "\x1b[1;5A", kp_plus,   "\x1bOm",    "\x1bOH",  "\x1bOF",
                                   "\x1bOC",    "\x1bOD",  "\x1b[1;5C", "\x1b[6~", "\x1bOB"};
    std::vector<std::string> keys;
    int sends = 0;
    std::uint32_t seed = 2718;
    for (int i = 0; i < 998; ++i) {
        seed = seed * 1664525u + 1013904223u;
        if ((seed >> 8) % 20 == 0) {
            keys.push_back("\r");
            ++sends;
        } else {
            keys.push_back(keys_of[(seed >> 12) % std::size(keys_of)]);
        }
    }
    // The last two keys type into the search field: once they show, every key was taken.
    keys.push_back("z");
    keys.push_back("q");
    auto all_taken = [](const PtyHarness& h) {
        return shows(h, 25, 23, "zq ", default_scheme.bar_fg, default_scheme.bar_bg);
    };
    struct End {
        std::string screen, dump;
        std::vector<std::uint8_t> sent;
    };
    auto run = [&](bool burst) {
        const fs::path log = dir.path() / (burst ? "burst.log" : "one-by-one.log");
        K1Sim k1(log, {"--card", "--think", "60"});
        PtyOptions o = corvane(dir.path(), {"--port", k1.port()});
        o.timeout = 30s;
        o.settle = 1ms; // the W after each key is enough: it comes once the key is done
        PtyHarness h(o);
        h.wait_ready();
        enter_browser(h);
        if (burst) {
            std::string all;
            for (const auto& k : keys) all += k;
            h.type(all);
            // A W comes at every read of the burst; the program is done when the last keys show.
            while (!all_taken(h) && h.try_wait_ready(o.timeout)) {
            }
        } else {
            for (const auto& k : keys) {
                h.type(k);
                h.wait_ready();
            }
        }
        EXPECT_TRUE(all_taken(h)) << (burst ? "burst" : "one by one") << ":\n" << h.dump();
        return End{cells_of(h), h.dump(), k1.received(static_cast<std::size_t>(sends) * 101)};
    };
    ASSERT_GT(sends, 20);
    const End slow = run(false);
    const End burst = run(true);
    EXPECT_TRUE(burst.screen == slow.screen) << "burst:\n"
                                             << burst.dump << "one by one:\n"
                                             << slow.dump;
    EXPECT_EQ(burst.sent.size(), slow.sent.size());
    EXPECT_TRUE(burst.sent == slow.sent) << "the same patches to the same slots";
}
