#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "support/fixture.hpp"

extern char** environ;

namespace {

struct Result {
    int status = -1;
    std::string out, err, sync;
};

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs the built program with stdin from /dev/null, which is all the options that answer at
// once, and the loaders' failures, need; the screen itself is tried by the terminal tests.
Result run(std::vector<std::string> args) {
    testing_support::TempDir dir;
    const auto out = dir.path() / "out", err = dir.path() / "err", sync = dir.path() / "sync";
    int sync_fd = ::open(sync.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> argv_s = {CORVANE_BINARY, "--sync-fd", std::to_string(sync_fd)};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Result r;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
        int st = 0;
        ::waitpid(pid, &st, 0);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    posix_spawn_file_actions_destroy(&fa);
    ::close(sync_fd);
    r.out = slurp(out);
    r.err = slurp(err);
    r.sync = slurp(sync);
    return r;
}

std::string first_line(const std::string& s) {
    return s.substr(0, s.find('\n'));
}

TEST(Binary, HelpListsTheUsersOptions) {
    Result h = run({"--help"});
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(first_line(h.out), "usage: corvane [OPTIONS] [LIBRARY] [/B | /W]");
    EXPECT_NE(h.out.find("--port PORT"), std::string::npos);
    EXPECT_EQ(h.out.find("--sync-fd"), std::string::npos) << "a test hook is no user's option";
    EXPECT_EQ(h.err, "");
    EXPECT_EQ(h.sync, "E\n");
}

// What answers at once: --version on standard output; a usage error as one line saying what was
// wrong and a pointer to --help on standard error, nothing on standard output, status 2. The
// options count wherever they stand until "--".
TEST(Binary, VersionAndUsageErrors) {
    const std::string try_help = "Try 'corvane --help'.\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    };
    const Case cases[] = {
        {{"--version"}, 0, "corvane 1.0\n", ""},
        {{"mylib", "--version"}, 0, "corvane 1.0\n", ""},
        {{"--bogus"}, 2, "", "corvane: unknown option --bogus\n" + try_help},
        {{"mylib", "--bogus"}, 2, "", "corvane: unknown option --bogus\n" + try_help},
        {{"--baud", "fast"}, 2, "", "corvane: option --baud: unusable value \"fast\"\n" + try_help},
        {{"--port"}, 2, "", "corvane: option --port needs a value\n" + try_help},
        {{"--port="}, 2, "", "corvane: option --port: unusable value \"\"\n" + try_help},
        {{"--help=yes"}, 2, "", "corvane: option --help takes no value\n" + try_help},
        {{"--", "a", "b"},
         2,
         "",
         "corvane: \"b\": only one library name may follow --\n" + try_help},
        {{"a", "--", "b"},
         2,
         "",
         "corvane: two library names: \"a\" and, after --, \"b\"\n" + try_help},
        // An argument is never echoed with its control bytes.
        {{"--bogus\x1b[2J"}, 2, "", "corvane: unknown option --bogus^[[2J\n" + try_help},
        {{"--bogus\xc2\x9b"
          "2J"},
         2,
         "",
         "corvane: unknown option --bogus\\u009B2J\n" + try_help},
    };
    for (const auto& c : cases) {
        Result r = run(c.args);
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.sync, "E\n");
    }
}

// The reports printed off the screen go to standard error; the beep stays with the terminal's
// output. The library may be named before or after the options.
TEST(Binary, ReportsGoToStandardError) {
    testing_support::TempDir dir;
    const std::string missing = (dir.path() / "nosuch").string();
    const std::string invalid = (dir.path() / "bad.K1").string();
    std::ofstream(invalid, std::ios::binary) << "not a library";
    const std::string demo = std::string(CORVANE_SOURCE_DIR) + "/demo/Public.K1";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{missing}, missing + ".K1 -- missing file.\n"},
        {{missing, "--port", "hw:9,0,0"}, missing + ".K1 -- missing file.\n"},
        {{missing, "/w", "--baud=38400"}, missing + ".K1 -- missing file.\n"},
        {{"--", missing}, missing + ".K1 -- missing file.\n"},
        {{invalid}, invalid + " -- data file contents not valid for Corvane\n"},
    };
    for (const auto& c : cases) {
        Result r = run(c.args);
        SCOPED_TRACE(c.args[0]);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "\a");
        EXPECT_EQ(r.sync, "E\n");
    }

    // A library but no terminal to show it on: the reason alone, never a silent hang-up. A port
    // that cannot be opened is said first, with no beep: neither is a failure of the program.
    const Case refusals[] = {
        {{demo}, "corvane: standard input and output must be a terminal\n"},
        {{demo, "--port", missing},
         "corvane: --port " + missing +
             ": No such file or directory; 'corvane --list-ports' lists the ports found\n"},
    };
    for (const auto& c : refusals) {
        Result r = run(c.args);
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.sync, "E\n");
    }
}

} // namespace
