// The K1 conversation of midi/: the messages as bytes, and the operations later work builds on
// (a bank sent as one block dump, one slot fetched by its one-patch request) against the
// simulated K1 over its pty.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "k1sim/k1sim_process.hpp"
#include "midi/bank_fetch.hpp"
#include "midi/k1_messages.hpp"
#include "midi/send.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace k1 = midi::k1;

library::PatchRecord record_of(int n) {
    library::PatchRecord r{};
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>((n * 7 + i) % 128);
    return r;
}

// The messages, byte for byte, as the K1's MIDI implementation lays them out.
TEST(K1Messages, EachMessageAsTheK1HasIt) {
    struct Case {
        const char* what;
        Bytes got, want;
    };
    const Case cases[] = {
        {"patch request, card slot eD8, channel 16",
         k1::patch_request(127, 16),
         {0xF0, 0x40, 0x0F, 0x00, 0x00, 0x03, 0x01, 0x3F, 0xF7}},
        {"patch request, IA1, channel 1",
         k1::patch_request(0, 1),
         {0xF0, 0x40, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0xF7}},
        {"block request, INT i",
         k1::block_request(k1::banks[1], 3),
         {0xF0, 0x40, 0x02, 0x01, 0x00, 0x03, 0x00, 0x20, 0xF7}},
        {"block request, CARD E",
         k1::block_request(k1::banks[2], 1),
         {0xF0, 0x40, 0x00, 0x01, 0x00, 0x03, 0x01, 0x00, 0xF7}},
        {"machine ID request", k1::id_request(5), {0xF0, 0x40, 0x04, 0x60, 0xF7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.want);
    }
    const auto pc = k1::program_change(130, 16);
    EXPECT_EQ(Bytes(pc.begin(), pc.end()), (Bytes{0xCF, 0x02}));

    // A dump: the header, the records each with its checksum, F7; a card slot numbers 0-63.
    const library::PatchRecord r = record_of(3);
    const Bytes one = k1::single_dump(r, 70, 2);
    ASSERT_EQ(one.size(), 97u);
    EXPECT_EQ(Bytes(one.begin(), one.begin() + 8),
              (Bytes{0xF0, 0x40, 0x01, 0x20, 0x00, 0x03, 0x01, 6}));
    EXPECT_EQ(one[95], k1::checksum(r.data(), r.size()));
    EXPECT_EQ(one.back(), 0xF7);
    EXPECT_EQ(k1::single_problem(one, 70, 2), "");
    EXPECT_NE(k1::single_problem(one, 71, 2), "");

    std::array<library::PatchRecord, 32> bank{};
    for (int i = 0; i < 32; ++i) bank[static_cast<std::size_t>(i)] = record_of(i);
    const Bytes block = k1::block_dump(bank, k1::banks[3], 1);
    ASSERT_EQ(block.size(), 2825u);
    EXPECT_EQ(Bytes(block.begin(), block.begin() + 8),
              (Bytes{0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x01, 0x20}));
    EXPECT_EQ(k1::block_problem(block, k1::banks[3], 1), "");
    const auto tenth = k1::block_record(block, 9);
    EXPECT_TRUE(std::equal(tenth.begin(), tenth.end(), bank[9].begin()));
    EXPECT_EQ(k1::bank_of(127).name, std::string("CARD e"));
    EXPECT_EQ(k1::banks_holding(30, 3).size(), 2u);
}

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

    std::filesystem::path memory =
        std::filesystem::path(::testing::TempDir()) / "corvane-conversation-memory.bin";
    std::unique_ptr<k1sim_test::Process> sim;
    midi::Link link;
};

// A bank sent back as one block dump is answered like a single dump, and the K1 holds it.
TEST_F(Conversation, BankSentAsOneBlockIsAnsweredAndHeld) {
    start({"--card"});
    std::array<library::PatchRecord, 32> bank{};
    for (int i = 0; i < 32; ++i) bank[static_cast<std::size_t>(i)] = record_of(i + 40);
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
        const library::PatchRecord r = record_of(c.slot);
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
