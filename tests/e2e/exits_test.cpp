// Every way the real program ends, and what each leaves on the terminal.
#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>

#include "corvane_test.hpp"

using namespace e2e;
using testing_support::PtyHarness;
using testing_support::PtyOptions;

namespace {

std::vector<std::string> words(const std::vector<std::string>& lines) {
    std::vector<std::string> w;
    for (const auto& l : lines) {
        std::istringstream in(l);
        std::string s;
        while (in >> s) {
            while (!s.empty() && s.back() == ';') s.pop_back();
            w.push_back(s);
        }
    }
    return w;
}

// The terminal is given back: the normal screen holds only what the shell printed afterwards
// (the line settings, by `stty -a`), the cursor shows, and the line discipline is cooked again.
void expect_terminal_restored(const PtyHarness& h) {
    EXPECT_FALSE(h.alt_screen());
    EXPECT_TRUE(h.cursor_visible());
    auto lines = h.normal_screen_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("speed", 0), 0u) << "nothing left before the stty report:\n"
                                              << h.dump();
    auto w = words(lines);
    auto has = [&](const char* s) { return std::find(w.begin(), w.end(), s) != w.end(); };
    for (const char* on : {"icanon", "echo", "icrnl", "opost", "isig"})
        EXPECT_TRUE(has(on)) << on << " is off after exit:\n" << h.dump();
}

// The program's own pid: the harness runs it under the shell that reports stty afterwards.
pid_t child_of(pid_t shell) {
    std::ifstream in("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) +
                     "/children");
    pid_t p = -1;
    in >> p;
    return p;
}

} // namespace

TEST_F(CorvaneTest, QuitKeysGiveTheTerminalBack) {
    struct Case {
        const char* what;
        bool in_browser;
        const char* typed; // before the quitting key
        const char* key;
    };
    const Case cases[] = {
        {"Esc at the prompt", false, "", "Esc"},
        {"Ctrl+C at the prompt", false, "", "Ctrl+C"},
        {"Ctrl+C in the search field", true, "ab", "Ctrl+C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PtyHarness h(corvane_then_stty(dir.path(), {}));
        h.wait_ready();
        if (c.in_browser) enter_browser(h);
        if (*c.typed) {
            h.type(c.typed);
            h.wait_ready();
        }
        h.key(c.key);
        EXPECT_EQ(h.wait_exit(), 0);
        EXPECT_TRUE(h.saw_exit_marker());
        expect_terminal_restored(h);
    }
}

TEST_F(CorvaneTest, EscInTheBrowserReturnsToThePromptNotTheShell) {
    PtyHarness h(corvane_then_stty(dir.path(), {}));
    h.wait_ready();
    enter_browser(h);
    h.key("Esc");
    h.wait_ready();
    EXPECT_TRUE(shows(h, 5, 15, "Enter MIDI Channel 1..16 for K1 or ESC to quit:1", 15, 1))
        << h.dump();
    h.key("Esc");
    EXPECT_EQ(h.wait_exit(), 0);
    expect_terminal_restored(h);
}

TEST_F(CorvaneTest, TerminationSignalsGiveTheTerminalBack) {
    for (int sig : {SIGTERM, SIGHUP, SIGUSR1, SIGALRM}) {
        SCOPED_TRACE(strsignal(sig));
        PtyHarness h(corvane_then_stty(dir.path(), {}));
        h.wait_ready();
        enter_browser(h);
        pid_t p = child_of(h.pid());
        ASSERT_GT(p, 0);
        ASSERT_EQ(::kill(p, sig), 0);
        EXPECT_EQ(h.wait_exit(), 128 + sig);
        expect_terminal_restored(h);
    }
}

TEST_F(CorvaneTest, FileReportsStayOnTheShellsScreen) {
    std::string bad_index = lib.file_bytes();
    bad_index[87 * static_cast<std::size_t>(lib.patch_count())] = 0; // patch_index(1) = 0
    dir.write("bad.K1", std::string(87, 'x'));
    dir.write("short.dat", lib.file_bytes() + "x");
    dir.write("index.K1", bad_index);
    // 116 x -1 + 8 x 15 + 86 = 90 bytes: the length test passes with a negative patch count.
    dir.write("negative.K1", std::string(86, ' ') + std::string("\x0F\x00\xFF\xFF", 4));
    dir.write("tiny.K1", "ab");
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const Case cases[] = {
        {{"nosuch.K1"}, "nosuch.K1 -- missing file."},
        {{"nosuch"}, "nosuch.K1 -- missing file."},
        {{"bad.K1"}, "bad.K1 -- data file contents not valid for Corvane"},
        {{"bad"}, "bad.K1 -- data file contents not valid for Corvane"},
        {{"short.dat", "/w"}, "short.dat -- data file contents not valid for Corvane"},
        {{"index.K1"}, "index.K1 -- data file contents not valid for Corvane"},
        {{"negative.K1"}, "Program error or capacity limit encountered"},
        {{"tiny.K1"}, "Program error or capacity limit encountered"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        PtyHarness h(corvane(dir.path(), c.args));
        EXPECT_EQ(h.wait_exit(), 1);
        EXPECT_EQ(h.normal_screen_lines(), std::vector<std::string>{c.line}) << h.dump();
        EXPECT_EQ(h.output().find("\x1b[?1049h"), std::string::npos)
            << "the screen was never taken";
        EXPECT_GE(h.bells(), 1);
    }
    // Nothing was created or changed.
    EXPECT_FALSE(fs::exists(dir.path() / "nosuch.K1"));
    EXPECT_EQ(fs::file_size(dir.path() / "bad.K1"), 87u);
}

TEST_F(CorvaneTest, MissingDefaultLibraryIsReported) {
    ScratchDir empty;
    PtyHarness h(corvane(empty.path()));
    EXPECT_EQ(h.wait_exit(), 1);
    EXPECT_EQ(h.normal_screen_lines(), std::vector<std::string>{"Public.K1 -- missing file."});
}

TEST_F(CorvaneTest, ProgramWithoutItsResourceBlockEnds) {
    PtyOptions o = corvane(dir.path());
    o.argv[0] = CORVANE_BARE_BINARY;
    PtyHarness h(o);
    EXPECT_EQ(h.wait_exit(), 1);
    // The report names the program file; a long path wraps, so the lines are read as one.
    std::string text;
    for (const auto& l : h.normal_screen_lines()) text += l;
    EXPECT_NE(text.find(std::string(CORVANE_BARE_BINARY) + " -- "), std::string::npos) << h.dump();
    EXPECT_FALSE(h.alt_screen());
}

TEST_F(CorvaneTest, UnknownOptionIsAUsageError) {
    PtyHarness h(corvane(dir.path(), {"--frobnicate"}));
    EXPECT_EQ(h.wait_exit(), 2);
    EXPECT_FALSE(h.normal_screen_lines().empty());
}

TEST_F(CorvaneTest, LibraryChangedBeforeTheBrowserEndsWithItsReason) {
    // The title screen shows no patch, so the display columns are read when the browser is
    // first shown: from the file that was checked, or not at all.
    Library other = session_library();
    other.groups[0].patches[0].name = "Changed";
    struct Case {
        const char* what;
        bool replace; // a new file renamed over the name, rather than the same one rewritten
    };
    for (const Case& c : {Case{"rewritten in place", false}, Case{"replaced", true}}) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir.write("Public.K1", lib.file_bytes());
        PtyHarness h(corvane(dir.path()));
        h.wait_ready();
        if (c.replace) {
            const fs::path next = dir.write("next.K1", other.file_bytes());
            fs::rename(next, file);
        } else {
            std::ofstream(file, std::ios::binary | std::ios::trunc) << other.file_bytes();
        }
        h.key("Enter");
        EXPECT_EQ(h.wait_exit(), 1);
        EXPECT_EQ(h.normal_screen_lines(),
                  std::vector<std::string>{
                      "Public.K1 -- changed since Corvane opened it: start Corvane again"})
            << h.dump();
        EXPECT_FALSE(h.alt_screen());
        EXPECT_TRUE(h.cursor_visible());
    }
    // Once shown, the columns are held: a change after that leaves the browser as it was.
    dir.write("Public.K1", lib.file_bytes());
    PtyHarness h(corvane(dir.path()));
    enter_browser(h);
    const std::string browser_screen = h.screen_text();
    std::ofstream(dir.path() / "Public.K1", std::ios::binary | std::ios::trunc)
        << other.file_bytes();
    h.key("Esc");
    h.wait_ready();
    h.key("Enter");
    h.wait_ready();
    EXPECT_EQ(h.screen_text(), browser_screen);
    h.key("Esc");
    h.wait_ready();
    h.key("Esc");
    EXPECT_EQ(h.wait_exit(), 0);
}
