// Measures the real program in the terminal harness: how long it takes to show its first screen,
// and how many bytes it writes to the terminal for typical browser keys. Prints a table; it
// asserts nothing, so slow machines only show slower numbers.
//
// Usage: pty_bench [RUNS]   (default 10 runs of each start-up measurement)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "e2e_support.hpp"
#include "support/pty_harness.hpp"

using namespace e2e;
using testing_support::PtyHarness;
using testing_support::PtyOptions;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// The largest library a 16-bit count allows, in the most groups the screen can lay out.
Library huge_library() {
    Library lib;
    lib.title = "32,767 patches in 187 groups";
    const int groups = 187, patches = 32767;
    for (int g = 0; g < groups; ++g) {
        char name[8];
        std::snprintf(name, sizeof name, "G%03d", g + 1);
        lib.groups.push_back({name, {}});
    }
    for (int i = 0; i < patches; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "P%05d", i + 1);
        lib.groups[static_cast<std::size_t>(i * groups / patches)].patches.push_back(
            {name, i % 256, (i * 7) % 256, 100 + i % 56, i % 256, (i * 3) % 256, "bench", {}});
    }
    return lib;
}

PtyOptions quick(PtyOptions o) {
    // The W marker itself is the end of the measurement: no extra quiet time is waited for.
    o.settle = 1ms;
    o.settle_after_esc = 80ms;
    o.timeout = 60s;
    return o;
}

struct Stats {
    double min_ms, median_ms, max_ms;
};

Stats first_screen(const fs::path& cwd, int runs) {
    std::vector<double> ms;
    auto facts = read_library_facts(cwd / "Public.K1");
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        PtyHarness h(quick(corvane(cwd)));
        h.wait_ready();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        // A refused library would be quick for the wrong reason.
        if (facts &&
            h.row_text(2).find("Patches: " + std::to_string(facts->patches)) == std::string::npos)
            throw testing_support::HarnessError("not the title screen of " + cwd.string() + "\n" +
                                                h.dump());
        h.key("Esc");
        h.wait_exit();
    }
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2], ms.back()};
}

// Bytes written to the terminal by one action, from a settled screen to the next.
std::size_t bytes_for(PtyHarness& h, const std::function<void()>& act) {
    h.mark();
    act();
    h.wait_ready();
    return h.bytes_written();
}

} // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    if (auto why = corvane_unavailable()) {
        std::printf("pty_bench: %s\n", why->c_str());
        return 0;
    }

    ScratchDir dir;
    dir.write("Public.K1", session_library().file_bytes());
    ScratchDir big;
    big.write("Public.K1", huge_library().file_bytes());
    fs::path demo = fs::path(CORVANE_SOURCE_DIR) / "demo";
    bool have_demo = fs::exists(demo / "Public.K1");

    std::printf("%-44s %10s %10s %10s\n", "time to the first screen (ms)", "min", "median", "max");
    auto row = [](const char* what, Stats s) {
        std::printf("%-44s %10.1f %10.1f %10.1f\n", what, s.min_ms, s.median_ms, s.max_ms);
    };
    if (have_demo) row("demo library (demo/Public.K1)", first_screen(demo, runs));
    row("session library (48 patches, 12 groups)", first_screen(dir.path(), runs));
    row("32,767 patches, 187 groups", first_screen(big.path(), runs));

    PtyHarness h(quick(corvane(dir.path())));
    h.wait_ready();
    h.type("1");
    h.wait_ready();
    h.key("Enter");
    h.wait_ready();
    struct Line {
        const char* what;
        std::size_t bytes;
    };
    std::vector<Line> lines;
    lines.push_back({"PgDn inside the window", bytes_for(h, [&] { h.key("PgDn"); })});
    for (int i = 0; i < 16; ++i) bytes_for(h, [&] { h.key("PgDn"); }); // down to the last row
    lines.push_back({"PgDn that scrolls the window", bytes_for(h, [&] { h.key("PgDn"); })});
    lines.push_back({"group change (Right)", bytes_for(h, [&] { h.key("Right"); })});
    lines.push_back({"order change (Ctrl+Right)", bytes_for(h, [&] { h.key("Ctrl+Right"); })});
    lines.push_back({"slot step (keypad +)", bytes_for(h, [&] { h.type("\x1bOk"); })});
    lines.push_back({"search character typed", bytes_for(h, [&] { h.type("p"); })});
    lines.push_back({"full redraw (terminal size restored)", bytes_for(h, [&] {
                         h.resize(20, 70);
                         h.wait_ready();
                         h.resize(25, 80);
                     })});
    lines.push_back({"back to the title screen (Esc)", bytes_for(h, [&] { h.key("Esc"); })});

    std::printf("\n%-44s %10s\n", "bytes written to the terminal", "bytes");
    for (const auto& l : lines) std::printf("%-44s %10zu\n", l.what, l.bytes);
    h.key("Esc");
    h.wait_exit();
    return 0;
}
