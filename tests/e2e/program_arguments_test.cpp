// The real program refusing to start, in the terminal it was started from: no terminal to draw
// on, a terminal type it cannot use, an explicit MIDI port that cannot be opened, a name after
// "--". Each refusal is its reason alone, status 1, and the terminal is never taken.
#include <fstream>
#include <iterator>

#include "corvane_test.hpp"

using namespace e2e;
using testing_support::PtyHarness;
using testing_support::PtyOptions;

namespace {

// The message as the terminal receives it: the line discipline turns each line end into CR LF.
std::string on_the_terminal(const std::string& line) {
    return line + "\r\n";
}

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// `corvane args...` run by a shell that first sends one of its standard streams elsewhere
// (`redirect`, e.g. "</dev/null"); standard error stays on the terminal.
PtyOptions corvane_redirected(const fs::path& cwd, const std::string& redirect,
                              std::vector<std::string> args = {}) {
    PtyOptions o;
    o.argv = {"/bin/sh",      "-c",        "exec \"$0\" \"$@\" " + redirect,
              CORVANE_BINARY, "--sync-fd", std::to_string(PtyHarness::sync_fd)};
    for (auto& a : args) o.argv.push_back(std::move(a));
    o.sync_flag = false;
    o.cwd = cwd.string();
    return o;
}

} // namespace

TEST_F(CorvaneTest, WithoutATerminalItCanDrawOnTheReasonAlone) {
    const fs::path out = dir.path() / "stdout";
    struct Case {
        const char* what;
        PtyOptions options;
        std::string line;
    };
    PtyOptions dumb = corvane(dir.path());
    dumb.env.push_back({"TERM", "dumb"});
    PtyOptions unknown = corvane(dir.path());
    unknown.env.push_back({"TERM", "no-such-terminal"});
    const Case cases[] = {
        {"standard input not a terminal", corvane_redirected(dir.path(), "</dev/null"),
         "corvane: standard input and output must be a terminal"},
        {"standard output not a terminal",
         corvane_redirected(dir.path(), ">'" + out.string() + "'"),
         "corvane: standard input and output must be a terminal"},
        {"TERM=dumb", dumb, "corvane: terminal type dumb cannot place the cursor"},
        {"unknown TERM", unknown, "corvane: unknown terminal type no-such-terminal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PtyHarness h(c.options);
        EXPECT_EQ(h.wait_exit(), 1);
        EXPECT_EQ(h.normal_screen_lines(), std::vector<std::string>{c.line}) << h.dump();
        // The terminal library may have looked at the terminal type, but no mode was set and
        // no screen taken: not one escape sequence was written.
        EXPECT_EQ(h.output().find('\x1b'), std::string::npos) << h.dump();
        EXPECT_TRUE(h.saw_exit_marker());
    }
    // Nothing went to the standard output that was no terminal either, not even a beep.
    EXPECT_EQ(read_text(out), "");
}

TEST_F(CorvaneTest, ExplicitPortThatCannotBeOpenedIsRefusedBeforeTheScreen) {
    const std::string missing = (dir.path() / "no-such-port").string();
    const std::string folder = dir.path().string();
    struct Case {
        std::string port, reason;
    };
    // /dev/null would swallow every dump, /dev/zero answer it with an endless stream of zeros.
    const Case cases[] = {
        {missing, "No such file or directory"},
        {folder, "not a MIDI port"},
        {"/dev/null", "not a MIDI port"},
        {"/dev/zero", "not a MIDI port"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        PtyHarness h(corvane(dir.path(), {"--port", c.port}));
        EXPECT_EQ(h.wait_exit(), 1);
        EXPECT_EQ(h.output(), on_the_terminal("corvane: --port " + c.port + ": " + c.reason +
                                              "; 'corvane --list-ports' lists the ports found"))
            << h.dump();
    }
}

// After "--" the one argument is the library's name as it stands: "dir/A" is no name "dir" with
// the option letter A. A second argument is a usage error.
TEST_F(CorvaneTest, NameAfterTheDoubleDashIsTakenAsItStands) {
    fs::create_directory(dir.path() / "dir");
    dir.write("dir/A.K1", lib.file_bytes());
    {
        PtyHarness h(corvane(dir.path(), {"--", "dir/A"}));
        h.wait_ready();
        EXPECT_NE(h.screen_text().find("File: dir/A.K1"), std::string::npos) << h.dump();
        h.key("Esc");
        EXPECT_EQ(h.wait_exit(), 0);
    }
    {
        PtyHarness h(corvane(dir.path(), {"--", "dir/A", "dir/B"}));
        EXPECT_EQ(h.wait_exit(), 2);
        EXPECT_EQ(h.output(),
                  on_the_terminal("corvane: \"dir/B\": only one library name may follow --") +
                      on_the_terminal("Try 'corvane --help'."));
    }
}
