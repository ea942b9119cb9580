// Measures `corvane-lib send` of 64 patches against k1sim at MIDI speed and compares the time
// with what the bytes need on the wire: 64 x (97-byte dump + 7-byte answer) x 320 us = 2.13 s.
// No backup and no verify, so only the send itself is timed (port set-up and reset included).
// Prints a table; asserts nothing.
//
// Usage: send_bench [RUNS]   (default 5)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

constexpr int patches = 64;
constexpr double byte_s = 320e-6;
constexpr double wire_s = patches * (midi::k1::single_dump_size + 7) * byte_s;

void report(const char* what, double value, const char* unit, int decimals = 3) {
    std::printf("%-60s %10.*f  %s\n", what, decimals, value, unit);
}

int run(const std::vector<std::string>& args, std::string& err) {
    std::ostringstream out, e;
    const int status = corvlib::run_command(args, out, e);
    err = e.str();
    return status;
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
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        const auto start = Clock::now();
        const int status =
            run({"send", dir / "bench.K1", "--group", "bench", "--port", sim.path(), "--no-backup"},
                err);
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        if (status != 0) {
            std::fprintf(stderr, "send_bench: send failed: %s", err.c_str());
            return 1;
        }
    }
    sim.finish();
    fs::remove_all(dir);

    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    report("send of 64 patches to k1sim, wire time (64 x 104 bytes)", wire_s, "s");
    report("send of 64 patches to k1sim, median", median, "s");
    report("send of 64 patches to k1sim, fastest", times.front(), "s");
    report("send of 64 patches to k1sim, slowest", times.back(), "s");
    report("  median as a ratio to the wire time (goal: at most 1.02)", median / wire_s, "x");
    return 0;
}
