// The mkfixture command: text descriptions and generated libraries that the loader accepts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include "library/library.hpp"
#include "support/fixture.hpp"

namespace {

using testing_support::TempDir;

// Runs the fixture command through the shell and judges it by its exit status and by the file it
// leaves. The tests put paths in single quotes, so the shell passes each as one argument. The
// helper drops the error output and returns the exit code, or -1 if the shell did not exit
// normally, so such an end never reads as success.
int run(const std::string& args) {
    const std::string command = std::string(MKFIXTURE_BINARY) + " " + args + " 2>/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Mkfixture, WritesLibrariesTheLoaderAccepts) {
    TempDir dir;
    const std::string description = dir.write(
        "brass.txt", "title Brass\n"
                     "group Brass\n"
                     "patch \"Trumpet 1\" att=80 sus=50 tun=0 prim=82 sec=78 comment=\"x\"\n"
                     "patch Horn\n");
    struct Case {
        std::string args;
        int patches, groups;
    };
    // All cases write to this one path, so each run has to replace the previous library;
    // neighbouring cases differ in their counts, so a stale file would fail the checks.
    const std::string out = (dir.path() / "out.K1").string();
    const Case cases[] = {
        {"'" + description + "' '" + out + "'", 2, 1},
        {"--big 1300 5 '" + out + "'", 1300, 5},
        {"--big 32767 187 '" + out + "'", 32767, 187},
        {"--big 0 0 '" + out + "'", 0, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(run(c.args), 0) << c.args;
        library::Library lib;
        // The loader may rewrite the name it is given, so each case passes a fresh copy.
        std::string name = out;
        library::load_library(lib, name);
        EXPECT_EQ(lib.patch_count, c.patches) << c.args;
        EXPECT_EQ(lib.group_count, c.groups) << c.args;
    }
}

TEST(Mkfixture, RefusesBadInputWithoutWriting) {
    TempDir dir;
    const std::string bad = dir.write("bad.txt", "patch before group\n");
    const std::string out = (dir.path() / "out.K1").string();
    // Eleven groups cannot share 10 patches without an empty one, which the loader refuses, and
    // 40000 exceeds 32767, the largest 16-bit count. The bad description has a patch line with no
    // group line above it.
    const std::string cases[] = {
        "'" + bad + "' '" + out + "'",
        "'" + (dir.path() / "nosuch.txt").string() + "' '" + out + "'",
        "--big 10 11 '" + out + "'",
        "--big 40000 3 '" + out + "'",
        "--big x 3 '" + out + "'",
        "only-one-argument",
    };
    for (const std::string& args : cases) {
        EXPECT_NE(run(args), 0) << args;
        EXPECT_FALSE(std::filesystem::exists(out)) << args;
    }
}

} // namespace
