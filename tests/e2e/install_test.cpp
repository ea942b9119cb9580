// The installed programs, as a user or a package gets them: `cmake --install` into a scratch
// prefix, with and without --strip, then the installed corvane run from another directory on the
// installed demo library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "shell/resource_text.hpp"
#include "support/fixture.hpp"
#include "support/pty_harness.hpp"

namespace fs = std::filesystem;
using testing_support::PtyHarness;
using testing_support::PtyOptions;

namespace {

class Installed : public ::testing::TestWithParam<bool> {};

TEST_P(Installed, CorvaneShowsTheInstalledDemoFromAnyDirectory) {
    const bool strip = GetParam();
    testing_support::TempDir dir;
    const fs::path prefix = dir.path() / "prefix";
    std::string cmd = std::string("\"") + CMAKE_COMMAND + "\" --install \"" + CORVANE_BUILD_DIR +
                      "\" --prefix \"" + prefix.string() + "\"" + (strip ? " --strip" : "") +
                      " >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

    const fs::path corvane = prefix / "bin" / "corvane";
    for (const char* file : {"bin/corvane", "bin/corvane-lib", "bin/k1sim", "bin/corvane-demo",
                             "share/man/man1/corvane.1.gz", "share/man/man1/corvane-lib.1.gz",
                             "share/man/man1/k1sim.1.gz", "share/man/man1/corvane-demo.1.gz",
                             "share/corvane/demo/Public.K1", "share/doc/corvane/README.md",
                             "share/doc/corvane/copyright"})
        EXPECT_TRUE(fs::exists(prefix / file)) << file;
    if (strip) {
        EXPECT_LT(fs::file_size(corvane), fs::file_size(CORVANE_BINARY)) << "not stripped";
    }

    // Started by its path from an unrelated directory, as from a shell's PATH.
    PtyOptions o;
    o.argv = {corvane.string(), (prefix / "share/corvane/demo/Public.K1").string()};
    o.cwd = dir.path().string();
    PtyHarness h(o);
    h.wait_ready();
    EXPECT_NE(h.row_text(1).find("Cor Vane Library v1.0"), std::string::npos) << h.dump();
    // The help text comes from the resource block, so it shows the block was found.
    const std::string help = shell::help_text_table();
    EXPECT_EQ(h.row_text(7), testing_support::cp437_to_utf8(help.substr(0, 80))) << h.dump();
    h.key("Esc");
    EXPECT_EQ(h.wait_exit(), 0);
}

// The installed README and every document it leads to, as a reader follows the links in
// /usr/share/doc/corvane: each relative link names a file that was installed.
TEST(InstalledDocuments, EveryLinkLeadsToAnInstalledFile) {
    testing_support::TempDir dir;
    const fs::path prefix = dir.path() / "prefix";
    std::string cmd = std::string("\"") + CMAKE_COMMAND + "\" --install \"" + CORVANE_BUILD_DIR +
                      "\" --prefix \"" + prefix.string() + "\" >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const fs::path docs = prefix / "share/doc/corvane";
    std::vector<fs::path> todo = {docs / "README.md"};
    std::set<fs::path> seen;
    while (!todo.empty()) {
        fs::path doc = todo.back();
        todo.pop_back();
        if (!seen.insert(doc).second) continue;
        std::ifstream in(doc);
        ASSERT_TRUE(in) << doc << " is linked to but not installed";
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Every Markdown link: "](target)".
        for (auto at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
            auto close = text.find_first_of(") \n", at + 2);
            if (close == std::string::npos || text[close] != ')') continue;
            std::string target = text.substr(at + 2, close - at - 2);
            if (target.find("://") != std::string::npos || target.rfind('#', 0) == 0) continue;
            target = target.substr(0, target.find('#'));
            const fs::path file = (doc.parent_path() / target).lexically_normal();
            EXPECT_TRUE(fs::exists(file))
                << doc.filename() << " links to " << target << ", which is not installed";
            if (file.extension() == ".md" && fs::exists(file)) todo.push_back(file);
        }
    }
    EXPECT_GT(seen.size(), 1u) << "the README links to no document";
}

INSTANTIATE_TEST_SUITE_P(Strip, Installed, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Stripped" : "AsBuilt"; });

} // namespace
