// The operations of midi/'s K1 conversation that later work builds on (a bank sent as one block
// dump, one slot fetched by its one-patch request), against the simulated K1 over its pty.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "k1sim/k1sim_process.hpp"
#include "midi/bank_fetch.hpp"
#include "midi/sample_records.hpp"
#include "midi/send.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace k1 = midi::k1;

using testing_support::sample_record;

class Conversation : public ::testing::Test {
  protected:
    void start(std::vector<std::string> args) {
        args.insert(args.end(), {"--dump-memory", memory.string(), "--stdin-eof"});
        sim = std::make_unique<k1sim_test::Process>(args);
        link.port_spec = sim->first_line();
        ASSERT_FALSE(link.port_spec.empty());
    }
    // The K1's singles once it has ended: 128 x 87 bytes.
    Bytes memory_after() {
        link.port.reset();
        EXPECT_EQ(sim->finish(), 0);
        std::ifstream in(memory, std::ios::binary);
        return Bytes{std::istreambuf_iterator<char>(in), {}};
    }
    void TearDown() override { std::filesystem::remove(memory); }

    // One file a test process: ctest runs this file's tests side by side.
    std::filesystem::path memory =
        std::filesystem::path(::testing::TempDir()) /
        ("corvane-conversation-memory-" + std::to_string(::getpid()) + ".bin");
    std::unique_ptr<k1sim_test::Process> sim;
    midi::Link link;
};

// A bank sent back as one block dump is answered like a single dump, and the K1 holds it.
TEST_F(Conversation, BankSentAsOneBlockIsAnsweredAndHeld) {
    start({"--card"});
    std::array<library::PatchRecord, 32> bank{};
    for (int i = 0; i < 32; ++i) bank[static_cast<std::size_t>(i)] = sample_record(i + 40);
    const midi::SendOutcome o = midi::send_bank(link, k1::banks[2], bank);
    EXPECT_EQ(o.code, 0x40);
    EXPECT_EQ(o.status, "Sent to EA1");
    EXPECT_TRUE(o.written);
    const Bytes m = memory_after();
    ASSERT_EQ(m.size(), 128u * 87u);
    for (int i = 0; i < 32; ++i)
        EXPECT_TRUE(std::equal(bank[static_cast<std::size_t>(i)].begin(),
                               bank[static_cast<std::size_t>(i)].end(), m.begin() + (64 + i) * 87))
            << "slot " << 64 + i;
}

TEST_F(Conversation, BankTheK1RefusesTellsWhy) {
    start({"--protect"});
    std::array<library::PatchRecord, 32> bank{};
    EXPECT_EQ(midi::send_bank(link, k1::banks[0], bank).status, "Protect On ");
}

// One slot by its one-patch request: the 97-byte dump, checked; a card slot without a card is
// "no card", asked once; for the internal memory a "no card" answer is another device's.
TEST_F(Conversation, OneSlotIsFetchedByItsPatchRequest) {
    struct Case {
        const char* what;
        std::vector<std::string> k1_args;
        int slot;
        bool write; // the slot first gets a patch of its own, to be told from the init patch
        midi::Fetched::Kind kind;
    };
    const Case cases[] = {
        {"an internal slot", {}, 37, true, midi::Fetched::Kind::whole},
        {"a card slot", {"--card"}, 100, true, midi::Fetched::Kind::whole},
        {"a card slot, no card", {}, 100, false, midi::Fetched::Kind::answered},
        // (The stray answer would stand for a write's answer too, as it does for the browser.)
        {"no card lookalike before an internal slot",
         {"--stray", "F0 40 00 43 00 03 F7"},
         5,
         false,
         midi::Fetched::Kind::whole},
        {"the answer cut short", {"--cut", "50"}, 5, false, midi::Fetched::Kind::cut},
        {"a silent K1", {"--silent"}, 5, false, midi::Fetched::Kind::never_came},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.k1_args);
        const library::PatchRecord r = sample_record(c.slot);
        if (c.write) {
            ASSERT_TRUE(midi::send_patch(link, r, c.slot, midi::ProgramChanges::none).written);
        }
        const midi::Fetched f = midi::fetch_patch(link, c.slot);
        EXPECT_EQ(f.kind, c.kind) << f.problem;
        if (f.kind == midi::Fetched::Kind::whole) {
            ASSERT_EQ(f.dump.size(), 97u);
            if (c.write) {
                EXPECT_TRUE(std::equal(r.begin(), r.end(), f.dump.begin() + 8));
            }
        }
        if (f.kind == midi::Fetched::Kind::answered) {
            EXPECT_TRUE(f.no_card());
        }
        memory_after();
    }
}

} // namespace
