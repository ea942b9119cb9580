// Measures `corvane-lib send` of 64 patches against k1sim at MIDI speed beside the least sender
// there is (bench/min_sender: each message written whole, its answer read), the two in turn on
// the same simulated K1, each run a whole process from start to exit. Both do the same work: the
// block of multis asked for first (the send names the multis a slot it overwrites is played by),
// then the 64 dumps. Both are also compared with what the bytes need on the wire: (9-byte
// request + 2,441-byte block + 64 x (97-byte dump + 7-byte answer)) x 320 us = 2.91 s. No backup
// and no verify, so only the send itself is timed (port set-up and reset included).
// Prints a table; asserts nothing.
//
// Usage: send_bench [RUNS]   (default 5)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands.hpp"
#include "k1sim/k1sim_process.hpp"
#include "midi/k1_messages.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int patches = 64;
constexpr double byte_s = 320e-6;
constexpr double wire_s = (midi::k1::block_request_size + midi::k1::multi_block_dump_size +
                           patches * (midi::k1::single_dump_size + 7)) *
                          byte_s;

void report(const char* what, double value, const char* unit, int decimals = 3) {
    std::printf("%-60s %10.*f  %s\n", what, decimals, value, unit);
}

int run(const std::vector<std::string>& args, std::string& err) {
    std::ostringstream out, e;
    const int status = corvlib::run_command(args, out, e);
    err = e.str();
    return status;
}

// Seconds from starting the program to its exit, its output and messages thrown away;
// negative when it failed.
double timed_run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const fs::path dir = fs::temp_directory_path() / ("send_bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);

    // 64 different singles as one-single dumps, built into a library of one group.
    std::vector<std::uint8_t> syx;
    for (int i = 0; i < patches; ++i) {
        library::PatchRecord p{};
        p.fill(50);
        const std::string name = "Bench " + std::to_string(i);
        for (int c = 0; c < 10; ++c)
            p[c] = static_cast<std::uint8_t>(c < static_cast<int>(name.size()) ? name[c] : ' ');
        p[47] = static_cast<std::uint8_t>(i);
        const auto d = midi::k1::single_dump(p, i, 1);
        syx.insert(syx.end(), d.begin(), d.end());
    }
    std::ofstream(dir / "bench.syx", std::ios::binary)
        .write(reinterpret_cast<const char*>(syx.data()), static_cast<std::streamsize>(syx.size()));
    // The least sender's messages: the request for the internal block of multis, then the dumps.
    std::vector<std::uint8_t> least_syx = midi::k1::block_request(midi::k1::multi_banks[0], 1);
    least_syx.insert(least_syx.end(), syx.begin(), syx.end());
    std::ofstream(dir / "least.syx", std::ios::binary)
        .write(reinterpret_cast<const char*>(least_syx.data()),
               static_cast<std::streamsize>(least_syx.size()));
    std::string err;
    if (run({"build", dir / "bench.K1", dir / "bench.syx"}, err) != 0) {
        std::fprintf(stderr, "send_bench: build failed: %s", err.c_str());
        return 1;
    }

    k1sim_test::Sim sim({});
    if (!sim.ok()) {
        std::fprintf(stderr, "send_bench: k1sim did not start\n");
        return 1;
    }
    const std::vector<std::string> ours = {CORVANE_LIB_BINARY, "send",       dir / "bench.K1",
                                           "--group",          "bench",      "--port",
                                           sim.path(),         "--no-backup"};
    const std::vector<std::string> least = {MIN_SENDER_BINARY, sim.path(), dir / "least.syx"};
    std::vector<double> ours_s, least_s, ratios;
    // One of each first, so that neither pays for a cold start.
    bool ok = timed_run(ours) > 0 && timed_run(least) > 0;
    for (int r = 0; ok && r < runs; ++r) {
        ours_s.push_back(timed_run(ours));
        least_s.push_back(timed_run(least));
        ok = ours_s.back() > 0 && least_s.back() > 0;
        ratios.push_back(ours_s.back() / least_s.back());
    }
    sim.finish();
    fs::remove_all(dir);
    if (!ok) {
        std::fprintf(stderr, "send_bench: a send failed\n");
        return 1;
    }

    report("send of 64 patches to k1sim, wire time (2,450 + 64 x 104 bytes)", wire_s, "s");
    report("send of 64 patches, the least sender (median)", median(least_s), "s");
    report("  as a ratio to the wire time", median(least_s) / wire_s, "x");
    report("send of 64 patches, corvane-lib send (median)", median(ours_s), "s");
    report("  as a ratio to the wire time", median(ours_s) / wire_s, "x");
    report("  as a ratio to the least sender (median of pairs; goal 1.01)", median(ratios), "x");
    return 0;
}
