// Judging a received block dump: only a whole, sound dump of the bank asked for passes, and a
// damaged one names the patch a user would look for on the K1.
#include <gtest/gtest.h>

#include <functional>

#include "corvane-lib/fixtures.hpp"
#include "midi/k1_messages.hpp"

using fixtures::Bytes;

namespace {

Bytes lower_bank(int channel) {
    std::vector<library::PatchRecord> ps;
    for (int i = 0; i < 32; ++i) ps.push_back(fixtures::simple("L" + std::to_string(i), i + 1));
    return fixtures::block_dump(ps.data(), 32, channel);
}

// Byte offset of data byte `k` of patch `i` (0-based) in a block dump.
constexpr std::size_t at(int i, int k) {
    return 8 + static_cast<std::size_t>(i) * 88 + static_cast<std::size_t>(k);
}

} // namespace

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
