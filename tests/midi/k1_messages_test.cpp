// The K1's messages as midi/k1_messages.hpp builds them, byte for byte as the K1's MIDI
// implementation lays them out; and the judging of a received dump: only a whole, sound dump of
// the bank asked for passes, and a damaged one names the patch a user would look for on the K1.
#include "midi/k1_messages.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "midi/sample_records.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace k1 = midi::k1;

using testing_support::sample_record;

Bytes lower_bank(int channel) {
    std::array<library::PatchRecord, 32> ps{};
    for (int i = 0; i < 32; ++i) ps[static_cast<std::size_t>(i)] = sample_record(i + 1);
    return k1::block_dump(ps, k1::banks[1], channel);
}

// Byte offset of data byte `k` of patch `i` (0-based) in a block dump.
constexpr std::size_t at(int i, int k) {
    return 8 + static_cast<std::size_t>(i) * 88 + static_cast<std::size_t>(k);
}

} // namespace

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
    const library::PatchRecord r = sample_record(3);
    const Bytes one = k1::single_dump(r, 70, 2);
    ASSERT_EQ(one.size(), 97u);
    EXPECT_EQ(Bytes(one.begin(), one.begin() + 8),
              (Bytes{0xF0, 0x40, 0x01, 0x20, 0x00, 0x03, 0x01, 6}));
    EXPECT_EQ(one[95], k1::checksum(r.data(), r.size()));
    EXPECT_EQ(one.back(), 0xF7);
    EXPECT_EQ(k1::single_problem(one, 70, 2), "");
    EXPECT_NE(k1::single_problem(one, 71, 2), "");

    std::array<library::PatchRecord, 32> bank{};
    for (int i = 0; i < 32; ++i) bank[static_cast<std::size_t>(i)] = sample_record(i);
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

TEST(BlockProblem, EachFaultIsNamed) {
    const midi::k1::Bank& lower = midi::k1::banks[1];
    struct Case {
        const char* what;
        int channel; // the channel asked on
        std::function<void(Bytes&)> spoil;
        const char* problem; // "" for a sound dump
    };
    const Case cases[] = {
        {"sound", 5, [](Bytes&) {}, ""},
        {"another channel", 6, [](Bytes&) {}, "its header is not that of INT i on channel 6"},
        {"the card's", 5, [](Bytes& d) { d[6] = 0x01; }, "its header is not that of INT i"},
        {"the upper bank", 5, [](Bytes& d) { d[7] = 0x00; }, "its header is not that of INT i"},
        {"one byte short", 5, [](Bytes& d) { d.erase(d.begin() + 100); },
         "2824 bytes instead of 2825"},
        {"no end byte", 5, [](Bytes& d) { d.back() = 0x00; }, "it does not end with F7"},
        // The receiver stops one byte past the length, however long the forgery went on.
        {"longer", 5, [](Bytes& d) { d.back() = 0x00, d.push_back(0x00); },
         "more than 2825 bytes (no F7 where it should end)"},
        {"a checksum", 5, [](Bytes& d) { d[at(9, 87)] ^= 0x01; }, "patch iB2 fails its checksum"},
        {"a data byte", 5, [](Bytes& d) { d[at(31, 40)] ^= 0x02; }, "patch iD8 fails its checksum"},
        // A byte with bit 7 set can never be K1 data, even where the sum would still match.
        {"bit 7", 5,
         [](Bytes& d) {
             d[at(0, 20)] |= 0x80;
             d[at(0, 87)] = midi::k1::checksum(&d[at(0, 0)], 87);
         },
         "patch iA1 fails its checksum"},
        {"two patches", 5,
         [](Bytes& d) {
             d[at(3, 0)] ^= 0x01;
             d[at(20, 0)] ^= 0x01;
         },
         "patch iA4 and 1 more fail their checksums"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes d = lower_bank(5);
        c.spoil(d);
        const std::string got = midi::k1::block_problem(d, lower, c.channel);
        if (*c.problem == '\0')
            EXPECT_EQ(got, "");
        else
            EXPECT_EQ(got.substr(0, std::string(c.problem).size()), c.problem) << got;
    }
}

TEST(BlockProblem, RequestsAskForTheBankOnTheChannel) {
    EXPECT_EQ(midi::k1::block_request(midi::k1::banks[0], 1),
              (Bytes{0xF0, 0x40, 0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0xF7}));
    EXPECT_EQ(midi::k1::block_request(midi::k1::banks[3], 16),
              (Bytes{0xF0, 0x40, 0x0F, 0x01, 0x00, 0x03, 0x01, 0x20, 0xF7}));
}
