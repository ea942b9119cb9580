// The real byte-stream back end against the simulated K1 over a pty, paced at MIDI speed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include "k1sim/k1sim_process.hpp"
#include "midi/library_on_disk.hpp"
#include "midi/port_failure.hpp"
#include "midi/send.hpp"
#include "platform/exits.hpp"
#include "shell/world.hpp"
#include "support/script_console.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using testing_support::LibraryFile;
using testing_support::record_size;

// Every byte a tty would act on in cooked mode: CR, LF, XON, XOFF, DEL (erase), ^C (interrupt)
// and ^\ (quit).
const Bytes tty_special = {0x0D, 0x0A, 0x11, 0x13, 0x7F, 0x03, 0x1C};

Bytes record_with_specials() {
    Bytes r(record_size, 0x32);
    std::copy(tty_special.begin(), tty_special.end(), r.begin());
    std::copy(tty_special.begin(), tty_special.end(), r.end() - 7);
    return r;
}

struct SimRig {
    explicit SimRig(std::vector<std::string> args,
                    std::vector<Bytes> records = {Bytes(record_size, 0)})
        : sim(with_eof(std::move(args))), file(records, order_of(records.size())) {
        path = sim.first_line();
        w.console = &console;
        file.load_into(w.lib);
        w.midi.port_spec = path;
    }
    static std::vector<std::string> with_eof(std::vector<std::string> a) {
        a.push_back("--stdin-eof");
        return a;
    }
    static std::vector<int> order_of(std::size_t n) {
        std::vector<int> o;
        for (std::size_t i = 1; i <= n; ++i) o.push_back(static_cast<int>(i));
        return o;
    }
    void send(int position, int slot) {
        w.br.current_patch = position;
        w.br.dest_slot = slot;
        browser::send_current(shell::browser_context(w), w.midi, w.console, w.audition);
    }
    std::string status() const { return testing_support::status_text(w.screen); }

    k1sim_test::Process sim;
    std::string path;
    LibraryFile file;
    testing_support::ScriptConsole console;
    shell::World w;
};

TEST(K1simLink, SlowK1IsStillHeardAndThePortStaysOpen) {
    // 70 ms of thinking after a 31.7 ms dump: without the wire clock the budget would be gone.
    SimRig rig({"--think", "70"});
    ASSERT_FALSE(rig.path.empty());
    rig.send(1, 0);
    EXPECT_EQ(rig.status(), "Sent to IA1");
    const auto port = rig.w.midi.port;
    rig.send(1, 33);
    EXPECT_EQ(rig.status(), "Sent to iA2");
    EXPECT_EQ(rig.w.midi.port, port);
    EXPECT_EQ(rig.w.lib.sent_slot, (std::vector<std::uint8_t>{0, 34}));
}

TEST(K1simLink, SilentK1GivesNoResponse) {
    SimRig rig({"--silent"});
    ASSERT_FALSE(rig.path.empty());
    rig.send(1, 4);
    EXPECT_EQ(rig.status(), "No Response");
    EXPECT_TRUE(rig.w.br.status_timer_on);
}

TEST(K1simLink, EveryByteOfThePatchArrivesUnchanged) {
    const std::string memory = ::testing::TempDir() + "corvane-k1sim-memory.bin";
    std::remove(memory.c_str());
    const Bytes record = record_with_specials();
    {
        SimRig rig({"--dump-memory", memory}, {record});
        ASSERT_FALSE(rig.path.empty());
        rig.send(1, 5);
        EXPECT_EQ(rig.status(), "Sent to IA6"); // the simulated K1 checked the checksum too
        EXPECT_EQ(rig.sim.finish(), 0);
    }
    std::ifstream in(memory, std::ios::binary);
    const Bytes slots{std::istreambuf_iterator<char>(in), {}};
    std::remove(memory.c_str());
    ASSERT_GE(slots.size(), 6 * record_size);
    EXPECT_EQ(Bytes(slots.begin() + 5 * record_size, slots.begin() + 6 * record_size), record);
}

TEST(K1simLink, InterfaceThatGoesAwayEndsTheProgramWithTheReason) {
    SimRig rig({});
    ASSERT_FALSE(rig.path.empty());
    rig.send(1, 0);
    ASSERT_EQ(rig.status(), "Sent to IA1");
    EXPECT_EQ(rig.sim.finish(), 0); // the pty goes with it
    try {
        rig.send(1, 1);
        ADD_FAILURE() << "sent to a K1 that is gone";
    } catch (const midi::PortFailure& e) {
        EXPECT_EQ(e.reason.rfind(rig.path + ": ", 0), 0u) << e.reason;
    }
}

// Not a test: run with --gtest_also_run_disabled_tests to see how close a send comes to its floor
// on the MIDI wire: the status shows once the first program change, the dump and the answer have
// crossed it (106 bytes, 33.9 ms), before the last program change has (108 bytes, 34.6 ms).
TEST(K1simLink, DISABLED_SendTimeAgainstTheWire) {
    SimRig rig({});
    ASSERT_FALSE(rig.path.empty());
    rig.send(1, 0); // opens the port
    using Clock = std::chrono::steady_clock;
    constexpr int runs = 50;
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        rig.send(1, i % 64);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        ASSERT_EQ(rig.status().substr(0, 8), "Sent to ");
    }
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double m : ms) sum += m;
    std::printf("send to status text over %d runs: min %.2f ms, median %.2f ms, mean %.2f ms, "
                "max %.2f ms; median / 33.9 ms = %.3f, median / 34.6 ms = %.3f\n",
                runs, ms.front(), ms[runs / 2], sum / runs, ms.back(), ms[runs / 2] / 33.92,
                ms[runs / 2] / 34.56);
}

} // namespace
