// corvane-demo as a user meets it, from the build folder and installed into a scratch prefix:
// the title screen, a send the simulated K1 answers, corvane's exit status passed on, and no
// k1sim (nor corvane) left running however the demo ends.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/fixture.hpp"
#include "support/pty_harness.hpp"

namespace fs = std::filesystem;
using testing_support::PtyHarness;
using testing_support::PtyOptions;
using namespace std::chrono_literals;

namespace {

std::string read_text(const fs::path& p) {
    std::ifstream in(p);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A process counts as running until it is gone or a zombie waiting for its parent.
bool running(pid_t p) {
    std::string stat = read_text("/proc/" + std::to_string(p) + "/stat");
    auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return false;
    char state = stat[close + 2];
    return state != 'Z' && state != 'X';
}

bool ends_within(pid_t p, std::chrono::milliseconds limit) {
    for (auto give_up = std::chrono::steady_clock::now() + limit;
         std::chrono::steady_clock::now() < give_up; std::this_thread::sleep_for(10ms))
        if (!running(p)) return true;
    return !running(p);
}

// The children of `parent` by their program names.
std::vector<std::pair<std::string, pid_t>> children_of(pid_t parent) {
    std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                     "/children");
    std::vector<std::pair<std::string, pid_t>> out;
    for (pid_t p; in >> p;) {
        std::string comm = read_text("/proc/" + std::to_string(p) + "/comm");
        while (!comm.empty() && comm.back() == '\n') comm.pop_back();
        out.emplace_back(comm, p);
    }
    return out;
}

pid_t child_named(pid_t parent, const std::string& name) {
    for (const auto& [comm, p] : children_of(parent))
        if (comm == name) return p;
    return -1;
}

struct Ending {
    const char* name;
    std::vector<const char*> keys; // typed in the browser; none: `signal` is sent instead
    int signal;                    // sent to corvane-demo
    int status;                    // what the harness sees
    bool outright;                 // corvane-demo cannot pass it on (SIGKILL)
};

void PrintTo(const Ending& e, std::ostream* os) {
    *os << e.name;
}

const Ending endings[] = {
    {"EscEsc", {"Esc", "Esc"}, 0, 0, false},        {"CtrlC", {"Ctrl+C"}, 0, 0, false},
    {"Sigterm", {}, SIGTERM, 128 + SIGTERM, false}, {"Sighup", {}, SIGHUP, 128 + SIGHUP, false},
    {"Sigint", {}, SIGINT, 128 + SIGINT, false},    {"Sigkill", {}, SIGKILL, 128 + SIGKILL, true},
};

class Demo : public ::testing::TestWithParam<std::tuple<bool, Ending>> {
  protected:
    // The program to run: the build folder's, or the one installed into a scratch prefix.
    fs::path program() {
        if (!std::get<0>(GetParam())) return CORVANE_DEMO_BINARY;
        const fs::path prefix = dir.path() / "prefix";
        std::string cmd = std::string("\"") + CMAKE_COMMAND + "\" --install \"" +
                          CORVANE_BUILD_DIR + "\" --prefix \"" + prefix.string() + "\" >/dev/null";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
        return prefix / "bin" / "corvane-demo";
    }
    testing_support::TempDir dir;
};

TEST_P(Demo, SendsToTheSimulatedK1AndLeavesNothingRunning) {
    const Ending& e = std::get<1>(GetParam());
    PtyOptions o;
    o.argv = {program().string()};
    o.cwd = dir.path().string(); // anywhere: the demo finds its own files
    PtyHarness h(o);
    h.wait_ready();
    EXPECT_NE(h.row_text(1).find("Cor Vane Library v1.0"), std::string::npos) << h.dump();
    const pid_t k1sim = child_named(h.pid(), "k1sim");
    const pid_t corvane = child_named(h.pid(), "corvane");
    ASSERT_GT(k1sim, 0) << "no k1sim under corvane-demo";
    ASSERT_GT(corvane, 0) << "no corvane under corvane-demo";

    h.type("1");
    h.wait_ready();
    h.key("Enter");
    h.wait_ready();
    h.key("Enter");
    h.wait_ready();
    EXPECT_NE(h.row_text(25).find("Sent to IA1"), std::string::npos) << h.dump();

    for (std::size_t i = 0; i < e.keys.size(); ++i) {
        if (i > 0) h.wait_ready();
        h.key(e.keys[i]);
    }
    if (e.keys.empty()) h.kill(e.signal);
    EXPECT_EQ(h.wait_exit(), e.status);
    if (e.outright) {
        // Nothing is left to end them: each ends by itself on its parent's death.
        EXPECT_TRUE(ends_within(k1sim, 10s)) << "k1sim still runs";
        EXPECT_TRUE(ends_within(corvane, 10s)) << "corvane still runs";
    } else {
        // Both are ended and reaped before corvane-demo itself ends.
        EXPECT_FALSE(running(k1sim)) << "k1sim still runs";
        EXPECT_FALSE(running(corvane)) << "corvane still runs";
        EXPECT_FALSE(h.alt_screen()) << "the terminal was not given back:\n" << h.dump();
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, Demo,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(endings)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Installed" : "Built") +
                                    std::get<1>(info.param).name;
                         });

// Its own options, as every tool answers them; everything else is corvane's.
TEST(DemoCommand, HelpAndVersionAreItsOwn) {
    for (const char* option : {"--help", "--version"}) {
        std::string cmd = std::string("\"") + CORVANE_DEMO_BINARY + "\" " + option + " 2>&1";
        std::string out;
        if (FILE* p = popen(cmd.c_str(), "r")) {
            char buf[256];
            while (std::fgets(buf, sizeof buf, p)) out += buf;
            EXPECT_EQ(pclose(p), 0) << option;
        }
        EXPECT_EQ(
            out.rfind(option == std::string("--help") ? "usage: corvane-demo" : "corvane-demo ", 0),
            0u)
            << out;
    }
}

} // namespace
