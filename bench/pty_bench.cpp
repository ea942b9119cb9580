// Measures the real program in the terminal harness: how long it takes to show its first screen,
// and how many bytes it writes to the terminal for typical browser keys. Prints a table; it
// asserts nothing, so slow machines only show slower numbers.
//
// Usage: pty_bench [RUNS]   (default 10: 30 rounds of the start-ups)
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "e2e_support.hpp"
#include "midi/k1_messages.hpp"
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

// One group holding every patch a library may have: an order change sorts all of them at once.
Library one_big_group() {
    Library lib;
    lib.title = "32,767 patches in one group";
    lib.groups.push_back({"All", {}});
    unsigned seed = 12345;
    for (int i = 0; i < 32767; ++i) {
        seed = seed * 1103515245u + 12345u;
        char name[16];
        std::snprintf(name, sizeof name, "N%05u", (seed >> 8) % 100000);
        const int k = static_cast<int>(seed >> 16);
        lib.groups[0].patches.push_back(
            {name, k % 256, (k / 3) % 256, 100 + k % 56, k % 256, (k / 7) % 256, "bench", {}});
    }
    return lib;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Milliseconds from typing the key to the program's next wait for a key.
double ms_for(PtyHarness& h, const std::function<void()>& act) {
    auto t0 = Clock::now();
    act();
    h.wait_ready();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Opens the browser of the library in cwd on channel 1.
void enter_browser(PtyHarness& h) {
    h.wait_ready();
    h.key("Enter");
    h.wait_ready();
}

PtyOptions quick(PtyOptions o) {
    // The W marker itself is the end of the measurement: no extra quiet time is waited for.
    o.settle = 1ms;
    o.settle_after_esc = 80ms;
    o.timeout = 60s;
    return o;
}

// Every figure is one row of the report: what was measured, the value and its unit.
void report(const std::string& what, double value, const char* unit, int decimals = 1) {
    std::printf("%-60s %10.*f  %s\n", what.c_str(), decimals, value, unit);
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

// Milliseconds from the program's exec to its first wait for a key (the W it writes then, as
// read here), then a key to end it.
double one_start(const PtyOptions& options) {
    PtyHarness h(quick(options));
    h.wait_ready();
    const auto took = h.time_to_first_wait();
    if (!took) throw testing_support::HarnessError("no time from exec to the first key wait");
    h.key("Esc");
    h.wait_exit();
    return std::chrono::duration<double, std::milli>(*took).count();
}

#ifdef BARE_SCREEN_BINARY
// Start-up of corvane on each library against the bare ncurses program, each from its exec to
// its first wait for a key, all in turn round by round, so that a change in the machine's speed
// meets them alike: the median of each, and of each library's ratios to the bare program's start
// in the same round. A start is short and a busy machine makes single ones vary by half their
// length, and a median of thirty rounds by several per cent: ten rounds for every run asked.
void startup_against_bare(const std::vector<std::pair<std::string, fs::path>>& libraries,
                          int runs) {
    PtyOptions bare;
    bare.argv = {BARE_SCREEN_BINARY};
    std::vector<double> bare_ms;
    std::vector<std::vector<double>> ms(libraries.size()), ratios(libraries.size());
    // A start of each first, so that none pays for a cold disk cache.
    one_start(bare);
    for (const auto& library : libraries) one_start(corvane(library.second));
    // A start's place in the round moves it by several per cent, so the programs take every
    // place in turn.
    const std::size_t programs = libraries.size() + 1;
    for (int i = 0; i < 10 * runs; ++i) {
        std::vector<double> round(programs);
        for (std::size_t j = 0; j < programs; ++j) {
            const std::size_t p = (static_cast<std::size_t>(i) + j) % programs;
            round[p] = one_start(p == 0 ? bare : corvane(libraries[p - 1].second));
        }
        bare_ms.push_back(round[0]);
        for (std::size_t k = 0; k < libraries.size(); ++k) {
            ms[k].push_back(round[k + 1]);
            ratios[k].push_back(round[k + 1] / round[0]);
        }
    }
    report("start-up to first key wait, bare ncurses program (median)", median(bare_ms), "ms");
    for (std::size_t k = 0; k < libraries.size(); ++k) {
        report("start-up, " + libraries[k].first + " (median)", median(ms[k]), "ms");
        report("  as a ratio to the bare program (median of rounds)", median(ratios[k]), "x", 3);
    }
}
#endif

// Bytes written to the terminal by one action, from a settled screen to the next.
std::size_t bytes_for(PtyHarness& h, const std::function<void()>& act) {
    h.mark();
    act();
    h.wait_ready();
    return h.bytes_written();
}

// After the sends to IA1 of a measure: says so when the status field does not show their
// success, which would make the figures those of something else, then leaves the program.
void quit_after_sends(PtyHarness& s) {
    if (s.row_text(25).find("Sent to IA1") == std::string::npos)
        std::printf("  (the status field did not say \"Sent to IA1\")\n");
    s.key("Esc");
    s.wait_ready();
    s.key("Esc");
    s.wait_exit();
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

    // Each library's title screen is checked once: a refused library would start quickly for
    // the wrong reason.
    std::vector<std::pair<std::string, fs::path>> libraries;
    if (have_demo) libraries.emplace_back("demo library", demo);
    libraries.emplace_back("48 patches in 12 groups", dir.path());
    libraries.emplace_back("32,767 patches in 187 groups", big.path());
    for (const auto& library : libraries) first_screen(library.second, 1);
#ifdef BARE_SCREEN_BINARY
    startup_against_bare(libraries, runs);
#else
    for (const auto& [what, cwd] : libraries) {
        const Stats s = first_screen(cwd, runs);
        report("first screen, " + what + " (median)", s.median_ms, "ms");
        report("first screen, " + what + " (max)", s.max_ms, "ms");
    }
#endif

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

    for (const auto& l : lines)
        report(std::string("terminal output, ") + l.what, static_cast<double>(l.bytes), "bytes", 0);
    h.key("Esc");
    h.wait_exit();

    // Key to next wait, median over several presses. The order change cycles through all seven
    // columns, so every sort starts from the order the previous one left. The yardstick is a
    // key the browser does nothing with (Ins): the pty's round trip and the key loop alone.
    auto key_times = [&](const fs::path& cwd, const char* label, bool all_keys) {
        PtyHarness k(quick(corvane(cwd)));
        enter_browser(k);
        std::vector<double> order, idle;
        for (int i = 0; i < 7; ++i) {
            order.push_back(ms_for(k, [&] { k.key("Ctrl+Right"); }));
            idle.push_back(ms_for(k, [&] { k.key("Ins"); }));
        }
        report(std::string("Ins (does nothing) to next wait, ") + label, median(idle), "ms", 2);
        report(std::string("Ctrl+Right to next wait, ") + label, median(order), "ms", 2);
        if (all_keys) {
            std::vector<double> pgdn, group;
            for (int i = 0; i < 20; ++i) pgdn.push_back(ms_for(k, [&] { k.key("PgDn"); }));
            for (int i = 0; i < 10; ++i)
                group.push_back(ms_for(k, [&] { k.key(i % 2 ? "Left" : "Right"); }));
            report(std::string("PgDn to next wait, ") + label, median(pgdn), "ms", 2);
            report(std::string("group change to next wait, ") + label, median(group), "ms", 2);
        }
        k.key("Esc");
        k.wait_ready();
        k.key("Esc");
        k.wait_exit();
    };
    ScratchDir one;
    one.write("Public.K1", one_big_group().file_bytes());
    if (have_demo) key_times(demo, "demo library", true);
    key_times(one.path(), "one group of 32,767", false);

    // Enter to the status text against the simulated K1 at wire speed, no think time.
    if (k1sim_available()) {
        ScratchDir logs;
        K1Sim sim(logs.path() / "k1sim.log");
        PtyHarness s(quick(corvane(dir.path(), {"--port", sim.port()})));
        enter_browser(s);
        std::vector<double> sends;
        for (int i = 0; i < 20; ++i) sends.push_back(ms_for(s, [&] { s.key("Enter"); }));
        // The status is shown before the last program change has left: its floor is the first
        // program change, the dump and the K1's answer, 2 + 97 + 7 bytes.
        const double floor_ms = (2 + 97 + 7) * 0.320;
        const double all_ms = (2 + 97 + 7 + 2) * 0.320;
        const double m = median(sends);
        report("Enter to the status text, k1sim at wire speed (median)", m, "ms");
        report("  the same as a ratio to its 33.9 ms floor (106 bytes)", m / floor_ms, "x", 3);
        report("  the same as a ratio to 34.6 ms (all 108 bytes)", m / all_ms, "x", 3);
        quit_after_sends(s);
    }
    // F5 against Enter, the same patch to the same slot in one run: after the first audition,
    // which fetches the slot's own patch, an audition costs its own dump and nothing more. The
    // Enters come last, as the first of them ends the auditions' claim on the slot.
    if (k1sim_available()) {
        ScratchDir logs;
        K1Sim sim(logs.path() / "k1sim.log");
        PtyHarness s(quick(corvane(dir.path(), {"--port", sim.port(), "--scratch", "IA1"})));
        enter_browser(s);
        const double first = ms_for(s, [&] { s.key("F5"); });
        std::vector<double> auditions, sends;
        for (int i = 0; i < 20; ++i) auditions.push_back(ms_for(s, [&] { s.key("F5"); }));
        for (int i = 0; i < 20; ++i) sends.push_back(ms_for(s, [&] { s.key("Enter"); }));
        const double f5 = median(auditions), enter = median(sends);
        report("F5 to the status text, first of the visit (with the fetch)", first, "ms");
        report("F5 to the status text, after the first (median)", f5, "ms");
        report("Enter to the status text, same patch and slot (median)", enter, "ms");
        report("  F5 as a ratio to Enter", f5 / enter, "x", 3);
        quit_after_sends(s);
    }
    if (k1sim_available()) {
        // k1sim's own pacing: a whole block dump, from its first byte to its last, against the
        // 2,824 byte times between them on a cable.
        ScratchDir logs;
        K1Sim sim(logs.path() / "k1sim.log");
        const int fd = ::open(sim.port().c_str(), O_RDWR | O_NOCTTY);
        std::vector<double> ratios;
        for (int run = 0; fd >= 0 && run < 3; ++run) {
            const std::vector<std::uint8_t> request =
                midi::k1::block_request(midi::k1::banks[0], 1);
            if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
                break;
            std::size_t got = 0;
            Clock::time_point first{}, last{};
            while (got < 2825) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 5000) <= 0) break;
                unsigned char buf[4096];
                const ssize_t n = ::read(fd, buf, sizeof buf);
                if (n <= 0) break;
                last = Clock::now();
                if (got == 0) first = last;
                got += static_cast<std::size_t>(n);
            }
            if (got != 2825) break;
            ratios.push_back(std::chrono::duration<double, std::micro>(last - first).count() /
                             (2824 * 320.0));
        }
        if (fd >= 0) ::close(fd);
        if (!ratios.empty()) {
            report("k1sim block dump, last byte after the first (median)",
                   median(ratios) * 2824 * 0.320, "ms");
            report("  the same as a ratio to 2,824 x 320 us", median(ratios), "x", 4);
        }
    }
#ifdef CORVANE_LIB_BINARY
    if (k1sim_available()) {
        // corvane-lib fetch of both internal banks: two requests and two block dumps on the wire.
        ScratchDir work;
        K1Sim sim(work.path() / "k1sim.log");
        const std::string out = (work.path() / "fetched.K1").string();
        const std::string command = std::string(CORVANE_LIB_BINARY) + " fetch --force " + out +
                                    " --port " + sim.port() + " 2>/dev/null";
        std::vector<double> secs;
        for (int run = 0; run < 3; ++run) {
            const auto t0 = Clock::now();
            if (std::system(command.c_str()) != 0) break;
            secs.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        }
        if (!secs.empty()) {
            const double wire = 2 * (9 + 2825) * 320e-6;
            report("corvane-lib fetch, two banks from k1sim (median)", median(secs) * 1000, "ms");
            report("  the same as a ratio to the 1.81 s wire minimum", median(secs) / wire, "x", 3);
        }
    }
#endif
    return 0;
}
