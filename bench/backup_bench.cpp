// Measures `corvane-lib backup --card` of a whole K1 (six blocks) against k1sim at MIDI speed and
// compares the time with what the requests and the blocks need on the wire:
// (6 x 9 + 4 x 2,825 + 2 x 2,441 bytes) x 320 us = 5.196 s. Port set-up, the checks of every
// checksum and the atomic write of the file are included. Prints a table; asserts nothing.
//
// Usage: backup_bench [RUNS]   (default 5)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "commands.hpp"
#include "k1sim/k1sim_process.hpp"
#include "midi/k1_messages.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

namespace k1 = midi::k1;

constexpr double byte_s = 320e-6;
constexpr double wire_s =
    (6 * k1::block_request_size + 4 * k1::block_dump_size + 2 * k1::multi_block_dump_size) *
    byte_s;

void report(const char* what, double value, const char* unit, int decimals = 3) {
    std::printf("%-60s %10.*f  %s\n", what, decimals, value, unit);
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const fs::path dir = fs::temp_directory_path() / ("backup_bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    k1sim_test::Sim sim({"--card", "--scramble", "5"});
    if (!sim.ok()) {
        std::fprintf(stderr, "backup_bench: k1sim did not start\n");
        return 1;
    }
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        const std::string file = dir / ("whole" + std::to_string(r) + ".syx");
        std::ostringstream out, err;
        const auto start = Clock::now();
        const int status =
            corvlib::run_command({"backup", file, "--card", "--port", sim.path()}, out, err);
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        if (status != 0) {
            std::fprintf(stderr, "backup_bench: backup failed: %s", err.str().c_str());
            return 1;
        }
    }
    sim.finish();
    fs::remove_all(dir);

    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    report("backup of six blocks from k1sim, wire time of requests and blocks", wire_s, "s");
    report("backup of six blocks from k1sim, median", median, "s");
    report("backup of six blocks from k1sim, fastest", times.front(), "s");
    report("backup of six blocks from k1sim, slowest", times.back(), "s");
    report("  median as a ratio to the wire time (goal: at most 1.01)", median / wire_s, "x");
    return 0;
}
