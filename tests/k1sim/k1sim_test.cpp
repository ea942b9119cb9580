// The simulated K1 as a real process: real bytes through its pty, its answers, its log and its
// files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "k1sim/k1sim_process.hpp"

namespace {

using k1sim_test::Bytes;
using k1sim_test::Sim;
namespace fs = std::filesystem;

// A single is 87 data bytes in an envelope: 8 header bytes, the data, one checksum and the closing
// F7, so 8 + 87 + 1 + 1 = 97. The tests use these sizes as the exact count to wait for, so a wrong
// one either leaves bytes for the next read or waits out the full patience.
constexpr std::size_t single_dump = 97;
// 32 singles, each followed by its own checksum, between one 8-byte header and one F7: 8 + 32 * 88
// + 1 = 2825.
constexpr std::size_t block_dump = 2825;
// A multi has 75 data bytes instead of 87: 8 + 75 + 1 + 1 = 85.
constexpr std::size_t multi_dump = 85;
// The same layout as a block of singles with a stride of 76: 8 + 32 * 76 + 1 = 2441.
constexpr std::size_t multi_block_dump = 2441;
// F0 40, channel, code, 00 03, F7. The machine-ID answer has the same length, so this size serves
// for both.
constexpr std::size_t write_answer = 7;

// The sum starts at 0xA5 and keeps its low 7 bits, so the result is always a legal SysEx data
// byte. With no data it is 0xA5 & 0x7F = 0x25; one data byte of 01 makes it 0x26.
std::uint8_t sum_check(const std::uint8_t* p, std::size_t n) {
    unsigned s = 0xA5;
    for (std::size_t i = 0; i < n; ++i) s += p[i];
    return s & 0x7F;
}

// A patch that differs from the K1's init patch in every byte that matters here.
Bytes patch(const char* name, std::uint8_t seed) {
    // Bytes from 10 on follow (seed + i * 7) % 100, which stays below 0x80 as SysEx data must.
    // Seed 3 gives 73 at byte 10 and 80 at byte 11. Two seeds that differ modulo 100 differ in
    // every one of these bytes, so patches with the same name are still told apart.
    Bytes p(87);
    for (std::size_t i = 0; i < 87; ++i) p[i] = static_cast<std::uint8_t>((seed + i * 7) % 100);
    // The name covers at most the first 10 bytes and stops at its terminator. A shorter name would
    // leave pattern bytes behind it, which is why the callers pad theirs with spaces to 10.
    for (std::size_t i = 0; i < 10 && name[i]; ++i) p[i] = static_cast<std::uint8_t>(name[i]);
    return p;
}

// Builds a one-patch write. Channels are 1-16 here and 0-15 on the wire. `mm` is 0 for internal
// memory and 1 for the card; `pp` is 0-63 for a single and 64-95 for a multi. The length follows
// the data: 87 bytes make a 97-byte message. It is also byte for byte what k1sim answers to a
// request for that slot.
Bytes dump(int channel, int mm, int pp, const Bytes& data) {
    Bytes m = {0xF0, 0x40, static_cast<std::uint8_t>(channel - 1), 0x20,
               0x00, 0x03, static_cast<std::uint8_t>(mm),          static_cast<std::uint8_t>(pp)};
    // Room first: GCC 12 at -O3 misreads the growth of an 8-byte vector as an overrun.
    m.reserve(m.size() + data.size() + 2);
    m.insert(m.end(), data.begin(), data.end());
    // The checksum covers the patch data alone, not the header, so the same data has the same
    // checksum in any slot and on any channel.
    m.push_back(sum_check(data.data(), data.size()));
    m.push_back(0xF7);
    return m;
}

// A multi of 75 bytes, different for each seed.
Bytes multi(const char* name, std::uint8_t seed) {
    // Made like patch() but with values up to 127 and a step of 5. Seeds that differ modulo 128
    // give different bytes everywhere after the name.
    Bytes m(75);
    for (std::size_t i = 0; i < 75; ++i) m[i] = static_cast<std::uint8_t>((seed + i * 5) % 128);
    for (std::size_t i = 0; i < 10 && name[i]; ++i) m[i] = static_cast<std::uint8_t>(name[i]);
    return m;
}

// A block dump of 32 patches: singles (block 00 or 20) or multis (block 40).
Bytes block_of(int channel, int mm, int bb, const std::vector<Bytes>& patches) {
    // Function 0x21 marks a block where a one-patch dump has 0x20. `bb` is the number of the
    // block's first patch: 0x00 starts at slot 0, 0x20 at slot 32 and 0x40 at multi 64.
    Bytes m = {0xF0, 0x40, static_cast<std::uint8_t>(channel - 1), 0x21,
               0x00, 0x03, static_cast<std::uint8_t>(mm),          static_cast<std::uint8_t>(bb)};
    for (const Bytes& p : patches) {
        // Each patch carries its own checksum right behind it and there is none for the block as a
        // whole. Patch i therefore starts at 8 + i * 88 for singles and 8 + i * 76 for multis, the
        // offsets the tests below use.
        m.insert(m.end(), p.begin(), p.end());
        m.push_back(sum_check(p.data(), p.size()));
    }
    m.push_back(0xF7);
    return m;
}

// Requests have no data and so no checksum: eight header bytes and F7, nine in all. The function
// byte chooses between one patch and a block, and `number` is then the slot or the first slot of
// the block.
Bytes request(int channel, std::uint8_t function, int mm, int number) {
    return {0xF0, 0x40, static_cast<std::uint8_t>(channel - 1), function,
            0x00, 0x03, static_cast<std::uint8_t>(mm),          static_cast<std::uint8_t>(number),
            0xF7};
}
// Takes singles and multis alike, since the patch number tells them apart; the caller must expect
// 97 bytes for 0-63 and 85 for 64-95.
Bytes one_request(int channel, int mm, int pp) {
    return request(channel, 0x00, mm, pp);
}
// Blocks 0x00 and 0x20 bring back 2825 bytes, block 0x40 brings back 2441.
Bytes block_request(int channel, int mm, int bb) {
    return request(channel, 0x01, mm, bb);
}
// Carries no 00 03 behind the function byte, so it is just five bytes. Several tests send it last
// as a marker: when its answer is the first thing back, nothing sent before it was answered.
Bytes id_request(int channel) {
    return {0xF0, 0x40, static_cast<std::uint8_t>(channel - 1), 0x60, 0xF7};
}
// Function 0x61 answers 0x60; the channel in it is the one k1sim replies on, which --reply-channel
// can make differ from the request's.
Bytes id_answer(int channel) {
    return {0xF0, 0x40, static_cast<std::uint8_t>(channel - 1), 0x61, 0x00, 0x03, 0xF7};
}
// The codes the tests expect: 0x40 stored, 0x41 bad data or a write error, 0x42 memory protected,
// 0x43 no card. A request to a missing card is answered with 0x43 too.
Bytes answer(int channel, std::uint8_t code) {
    return {0xF0, 0x40, static_cast<std::uint8_t>(channel - 1), code, 0x00, 0x03, 0xF7};
}

// The left side is taken by value and grown, so neither operand changes and a chain such as a + b
// + c builds one byte stream in order.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes data_of(const Bytes& single_answer) {
    // An answer of the wrong length gives empty data, so a comparison with a real patch fails
    // instead of reading past the end. A check that data differs also passes on empty data, so it
    // needs a size check beside it to show that a dump came at all.
    if (single_answer.size() != single_dump) return {};
    return Bytes(single_answer.begin() + 8, single_answer.begin() + 95);
}

// A file that does not exist yet reads as an empty string, which log_when() needs while k1sim is
// still starting its log. The extra parentheses keep the first argument from being parsed as a
// function declaration.
std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
Bytes read_bytes(const fs::path& p) {
    std::string s = read_text(p);
    return Bytes(s.begin(), s.end());
}

// A fresh directory per test for logs, dumps and fixture files.
class K1SimTest : public ::testing::Test {
  protected:
    // The process id and the test's full name make the directory unique, so test programs may run
    // side by side. Leftovers of an earlier process with the same id are removed first. A
    // parameterised test has '/' in its name, which would otherwise create nested directories.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        std::replace(name.begin(), name.end(), '/', '_');
        dir = fs::temp_directory_path() / ("k1sim-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    // Runs after the test body has returned, so any Sim declared there is already gone, and its
    // k1sim with it, before the files are removed.
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

// The log is written while k1sim runs; wait, with a generous limit, until it shows what a test
// needs.
template <class Pred> std::string log_when(const fs::path& log, Pred ready) {
    // Reads the whole file again every 2 ms and hands it to `ready`, which may see a last line
    // still being written. On a timeout the latest text is returned all the same, so callers must
    // check the condition again, and can print the log when it does not hold.
    auto deadline = k1sim_test::Clock::now() + k1sim_test::patience;
    std::string text;
    while (k1sim_test::Clock::now() < deadline) {
        text = read_text(log);
        if (ready(text)) break;
        ::poll(nullptr, 0, 2);
    }
    return text;
}

using k1sim_test::LogByte;
// One entry for each byte k1sim received, in order; the notes that start with '#' are left out.
// Its size is thus the number of bytes that have arrived so far.
std::vector<LogByte> byte_lines(const std::string& log) {
    return k1sim_test::log_bytes(log);
}

// One write and the answer code it must get. The code also decides what a later request for the
// slot has to show: the new patch for 0x40, the refusal again for 0x43, and something other than
// the patch for the rest.
struct WriteCase {
    const char* what;
    std::vector<std::string> args;
    int channel;
    Bytes message; // to slot mm/pp below
    int mm, pp;
    std::uint8_t code;
};

// Every case starts a k1sim of its own, so each slot holds the init patch before the write and no
// case sees what another stored.
TEST_F(K1SimTest, WritesAnswerWithTheirCodeAndStoreOnlyWhenWritten) {
    const Bytes p = patch("Brass     ", 3);
    Bytes bad_checksum = dump(1, 0, 5, p);
    // Byte 95 is the checksum, behind 8 header and 87 data bytes. Flipping its low bit makes it
    // wrong while it stays below 0x80, so the message is still well-formed SysEx.
    bad_checksum[95] ^= 0x01;
    Bytes short_by_one = dump(1, 0, 5, p);
    // Removes one data byte, which leaves 96 bytes with the end mark in place. The message is
    // complete as SysEx but too short for a single.
    short_by_one.erase(short_by_one.begin() + 20);
    Bytes clock_inside = dump(1, 0, 5, p);
    // F8 is a MIDI real-time byte, which may appear inside a SysEx message without being part of
    // it. The dump must be stored as if the byte were not there.
    clock_inside.insert(clock_inside.begin() + 40, 0xF8);
    // Ends right after 00 03, so it names neither memory nor slot. It must still be answered as a
    // failed write; the case reads slot 0 back because the message gives no slot of its own.
    Bytes header_only = {0xF0, 0x40, 0x00, 0x20, 0x00, 0x03, 0xF7};

    // The two --protect cases fix the order of the checks: the checksum is judged before the
    // protection, so a damaged dump gets 0x41 and not 0x42.
    const std::vector<WriteCase> cases = {
        {"internal slot", {}, 1, dump(1, 0, 5, p), 0, 5, 0x40},
        {"last internal slot", {}, 1, dump(1, 0, 63, p), 0, 63, 0x40},
        {"card slot with a card", {"--card"}, 1, dump(1, 1, 5, p), 1, 5, 0x40},
        {"card slot without a card", {}, 1, dump(1, 1, 5, p), 1, 5, 0x43},
        {"bad checksum", {}, 1, bad_checksum, 0, 5, 0x41},
        {"one data byte short", {}, 1, short_by_one, 0, 5, 0x41},
        {"header and nothing else", {}, 1, header_only, 0, 0, 0x41},
        {"write error switch", {"--write-error"}, 1, dump(1, 0, 5, p), 0, 5, 0x41},
        {"memory protect", {"--protect"}, 1, dump(1, 0, 5, p), 0, 5, 0x42},
        {"protect does not hide a bad checksum", {"--protect"}, 1, bad_checksum, 0, 5, 0x41},
        {"channel 16", {"--channel", "16"}, 16, dump(16, 0, 9, p), 0, 9, 0x40},
        {"clock byte inside the dump", {}, 1, clock_inside, 0, 5, 0x40},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        // Without pacing the answers come back faster; the wire time of the incoming message is
        // still kept, as a later test shows.
        args.push_back("--no-pace");
        Sim sim(args);
        ASSERT_TRUE(sim.ok()) << sim.path();
        EXPECT_EQ(sim.exchange(c.message, write_answer), answer(c.channel, c.code));

        // A missing card answers the request with a 7-byte refusal instead of a dump. Asking for
        // 97 bytes there would sit out the full patience of ten seconds.
        Bytes back = sim.exchange(one_request(c.channel, c.mm, c.pp), c.code == 0x43 ? 7 : 97);
        if (c.code == 0x43) {
            EXPECT_EQ(back, answer(c.channel, 0x43)) << "a request to a missing card";
        } else if (c.code == 0x40) {
            EXPECT_EQ(data_of(back), p);
        } else {
            // The patch must not have arrived, and the size check shows that a full dump was read,
            // since data_of() gives empty data for anything else.
            EXPECT_NE(data_of(back), p);
            EXPECT_EQ(back.size(), single_dump);
        }
        // finish() closes the port and then standard input, which ends k1sim through --stdin-eof.
        // A status of 0 shows that it ended by itself; a death by signal would give -1.
        EXPECT_EQ(sim.finish(), 0);
    }
}

// 32 singles (or multis) that differ from each other and from the init patch.
std::vector<Bytes> patches_for_block(bool multis, std::uint8_t seed) {
    // The seeds run from `seed` to `seed` + 31, so no two patches of a block are equal and one
    // stored at the wrong index shows. The names are all the same; the difference lies in the
    // bytes behind them.
    std::vector<Bytes> out;
    for (int i = 0; i < 32; ++i) {
        const auto s = static_cast<std::uint8_t>(seed + i);
        out.push_back(multis ? multi("Blk multi ", s) : patch("Blk single", s));
    }
    return out;
}

// The block counterpart of WriteCase. `bb` also chooses the kind of patch: 0x40 means multis, the
// other two mean singles.
struct BlockWriteCase {
    const char* what;
    std::vector<std::string> args;
    int mm, bb;
    bool damage; // one data byte of patch 5 changed after its checksum was made
    std::uint8_t code;
};

// A block is one write, answered once, and stored whole or not at all.
TEST_F(K1SimTest, BlockWritesAnswerOnceAndStoreWhole) {
    // As for single writes, the damaged block under --protect must report the bad checksum and not
    // the protection.
    const std::vector<BlockWriteCase> cases = {
        {"internal upper singles", {}, 0, 0x00, false, 0x40},
        {"internal lower singles", {}, 0, 0x20, false, 0x40},
        {"internal multis", {}, 0, 0x40, false, 0x40},
        {"card singles", {"--card"}, 1, 0x20, false, 0x40},
        {"card multis", {"--card"}, 1, 0x40, false, 0x40},
        {"card singles without a card", {}, 1, 0x00, false, 0x43},
        {"card multis without a card", {}, 1, 0x40, false, 0x43},
        {"a bad checksum in the middle", {}, 0, 0x20, true, 0x41},
        {"memory protect", {"--protect"}, 0, 0x00, false, 0x42},
        {"protect does not hide a bad checksum", {"--protect"}, 0, 0x40, true, 0x41},
        {"write error switch", {"--write-error"}, 0, 0x00, false, 0x41},
    };
    // One k1sim each, all at once: a block takes most of a second to come in.
    std::vector<std::unique_ptr<Sim>> sims;
    // `blocks` and `before` run parallel to `cases` and `sims`: entry i of each belongs to case i.
    // The first loop fills them and starts every write, the second collects the answers.
    std::vector<Bytes> blocks, before;
    for (const BlockWriteCase& c : cases) {
        const bool multis = c.bb == 0x40;
        blocks.push_back(block_of(1, c.mm, c.bb, patches_for_block(multis, 9)));
        // Picks data byte 20 of patch 5: index 8 + 5 * 88 + 20 = 468 for singles and 8 + 5 * 76 +
        // 20 = 408 for multis. Flipping bit 1 moves the sum by 2, which the 7-bit checksum is
        // bound to notice, and the byte stays below 0x80.
        if (c.damage) blocks.back()[8 + 5 * (multis ? 76 : 88) + 20] ^= 0x02;
        std::vector<std::string> args = c.args;
        args.push_back("--no-pace");
        sims.push_back(std::make_unique<Sim>(args));
        ASSERT_TRUE(sims.back()->ok());
        // Takes the block as it is before the write, as the reference for the refused cases.
        // Without a card this is the 7-byte refusal. It must be complete before the write is sent,
        // or its bytes would mix with the write's answer.
        before.push_back(sims.back()->exchange(block_request(1, c.mm, c.bb),
                                               c.code == 0x43 ? 7 : blocks.back().size()));
        // The answer is not awaited here, so the next case can start while this k1sim is still
        // taking its block in.
        sims.back()->send(blocks.back());
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const BlockWriteCase& c = cases[i];
        SCOPED_TRACE(c.what);
        Sim& sim = *sims[i];
        // Waits up to ten seconds for this case alone; the later ones go on working meanwhile, and
        // their answers stay in their ptys until they are read.
        EXPECT_EQ(sim.receive(write_answer), answer(1, c.code));
        EXPECT_FALSE(sim.pending()) << "one answer for the whole block";
        // An extra answer that came after the check above would still show here, as it would stand
        // in front of the block. The length asked for is that of the first reading, which fits
        // both a full block and a refusal.
        const Bytes after = sim.exchange(block_request(1, c.mm, c.bb), before[i].size());
        // A stored block comes back identical to the message that wrote it, header and checksums
        // included, because a block answer has the same form as a block write. In the other cases
        // nothing may have changed.
        if (c.code == 0x40)
            EXPECT_EQ(after, blocks[i]);
        else
            EXPECT_EQ(after, before[i]) << "nothing of a refused block is stored";
    }
}

// Protect turns on after the Nth write stored; a write refused for another reason is not one.
TEST_F(K1SimTest, ProtectTurnsOnAfterWritesStored) {
    // Two stored writes are allowed. The refused checksum does not count, the single is the first
    // and the card's block of multis the second; from then on singles and blocks get 0x42.
    Sim sim({"--protect-after-writes", "2", "--card", "--no-pace"});
    ASSERT_TRUE(sim.ok());
    const Bytes a = patch("First     ", 1), b = patch("Second    ", 2), c = patch("Third     ", 3);
    Bytes bad = dump(1, 0, 0, a);
    // The damaged dump goes first. If it were counted as a write, the block below would already
    // meet the protection and be answered 0x42.
    bad[95] ^= 0x01;
    EXPECT_EQ(sim.exchange(bad, write_answer), answer(1, 0x41));
    EXPECT_EQ(sim.exchange(dump(1, 0, 0, a), write_answer), answer(1, 0x40));
    const Bytes block = block_of(1, 1, 0x40, patches_for_block(true, 3));
    EXPECT_EQ(sim.exchange(block, write_answer), answer(1, 0x40)) << "a block is one write";
    EXPECT_EQ(sim.exchange(dump(1, 0, 1, b), write_answer), answer(1, 0x42));
    // Aims at the slot that already holds `a`, so the reading below can tell that a refused write
    // left the stored patch alone.
    EXPECT_EQ(sim.exchange(dump(1, 0, 0, c), write_answer), answer(1, 0x42));
    EXPECT_EQ(sim.exchange(block_of(1, 0, 0x00, patches_for_block(false, 5)), write_answer),
              answer(1, 0x42));
    // Reading still works under protection: slot 0 keeps the first patch, and the card's multis
    // are the block that was accepted as the second write.
    EXPECT_EQ(data_of(sim.exchange(one_request(1, 0, 0), single_dump)), a);
    EXPECT_NE(data_of(sim.exchange(one_request(1, 0, 1), single_dump)), b);
    EXPECT_EQ(sim.exchange(block_request(1, 1, 0x40), multi_block_dump), block);
}

TEST_F(K1SimTest, MessagesNotForThisK1GetNoAnswer) {
    const Bytes p = patch("Strings   ", 11);
    Bytes cut_by_status = dump(3, 0, 7, p);
    // Keeps the first 40 bytes of the dump and puts a program change on channel 3 behind them. Its
    // status byte C2 ends the SysEx early, so the write is abandoned and must not be answered even
    // though it was on the right channel.
    cut_by_status.resize(40);
    cut_by_status.push_back(0xC2);
    cut_by_status.push_back(0x05);
    Bytes other_maker = dump(3, 0, 7, p);
    // Byte 1 is the manufacturer's ID; with another value the message is meant for some other
    // maker's machine.
    other_maker[1] = 0x41;
    Bytes other_machine = dump(3, 0, 7, p);
    // Byte 5 is the second half of the 00 03 that names the machine, so this dump has the right
    // maker and channel but the wrong model.
    other_machine[5] = 0x04;
    // Everything goes out in one stream: dumps and requests for channels 1 and 2, the three broken
    // ones for channel 3, and last an end mark without a start, a lone data byte and a real-time
    // byte. k1sim must find its way back to message boundaries after each.
    const Bytes ignored = dump(1, 0, 7, p) + one_request(1, 0, 7) + block_request(2, 0, 0) +
                          cut_by_status + other_maker + other_machine + id_request(1) +
                          Bytes{0xF7, 0x3C, 0xFE};

    Sim sim({"--channel", "3", "--no-pace"});
    ASSERT_TRUE(sim.ok());
    // The first thing to come back must be the answer to the last message, the one on channel 3.
    EXPECT_EQ(sim.exchange(ignored + id_request(3), write_answer), id_answer(3));
    // Every ignored dump was aimed at slot 7, so the init patch's name there shows that none was
    // stored.
    Bytes slot7 = sim.exchange(one_request(3, 0, 7), single_dump);
    ASSERT_EQ(slot7.size(), single_dump);
    EXPECT_EQ(std::string(slot7.begin() + 8, slot7.begin() + 18), "Init      ")
        << "no ignored dump reached slot 7";
    EXPECT_FALSE(sim.pending());
}

TEST_F(K1SimTest, RequestsAnswerFromMemory) {
    Sim sim({"--card", "--no-pace"});
    ASSERT_TRUE(sim.ok());

    // The untouched slot 0 is the reference for the init patch: its data is compared below with
    // every slot no write has reached.
    Bytes init = sim.exchange(one_request(1, 0, 0), single_dump);
    ASSERT_EQ(init.size(), single_dump);
    EXPECT_EQ(Bytes(init.begin(), init.begin() + 8),
              (Bytes{0xF0, 0x40, 0x00, 0x20, 0x00, 0x03, 0x00, 0x00}));
    EXPECT_EQ(std::string(init.begin() + 8, init.begin() + 18), "Init      ");
    // The checksum stands at 8 + 87 = 95 and covers the data that starts at 8.
    EXPECT_EQ(init[95], sum_check(init.data() + 8, 87));
    EXPECT_EQ(init[96], 0xF7);

    const Bytes upper = patch("Upper     ", 1), lower = patch("Lower     ", 2),
                card = patch("Card      ", 3);
    // The slots lie at the edges of the blocks: 31 is the last patch of block 00, 33 the second of
    // block 20 and card slot 32 the first of the card's block 20. A block that started one slot
    // off would show the patch at the wrong index.
    ASSERT_EQ(sim.exchange(dump(1, 0, 31, upper), write_answer), answer(1, 0x40));
    ASSERT_EQ(sim.exchange(dump(1, 0, 33, lower), write_answer), answer(1, 0x40));
    ASSERT_EQ(sim.exchange(dump(1, 1, 32, card), write_answer), answer(1, 0x40));

    // One block to request and the single slot in it that should differ from the init patch.
    struct Block {
        int mm, bb;
        int written_at; // index in the block of the one patch written, -1 for none
        Bytes written;
    };
    // The index in a block is the slot minus `bb`: slot 31 is index 31 of block 00, slot 33 is 33
    // - 32 = 1 of block 20, and card slot 32 is 0. The card's upper block was never written, so it
    // must hold the init patch throughout and show nothing of the internal memory.
    for (const Block& b : {Block{0, 0x00, 31, upper}, Block{0, 0x20, 1, lower},
                           Block{1, 0x00, -1, {}}, Block{1, 0x20, 0, card}}) {
        SCOPED_TRACE("memory " + std::to_string(b.mm) + " block " + std::to_string(b.bb));
        Bytes a = sim.exchange(block_request(1, b.mm, b.bb), block_dump);
        ASSERT_EQ(a.size(), block_dump);
        EXPECT_EQ(Bytes(a.begin(), a.begin() + 8),
                  (Bytes{0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, static_cast<std::uint8_t>(b.mm),
                         static_cast<std::uint8_t>(b.bb)}));
        EXPECT_EQ(a.back(), 0xF7);
        for (int i = 0; i < 32; ++i) {
            // Steps over the 8 header bytes and then by 87 data bytes plus a checksum, so d[87] is
            // this patch's checksum.
            const std::uint8_t* d = a.data() + 8 + i * 88;
            EXPECT_EQ(d[87], sum_check(d, 87)) << "patch " << i;
            Bytes data(d, d + 87);
            if (i == b.written_at)
                EXPECT_EQ(data, b.written);
            else
                EXPECT_EQ(data, data_of(init)) << "patch " << i;
        }
    }
    EXPECT_FALSE(sim.pending());
}

TEST_F(K1SimTest, DroppedAndDamagedBlockRequests) {
    // The two counts do not run over the same thing. The first block request is dropped, the next
    // one is answered intact and the one after that is damaged, so --damage-block 2 means the
    // second block that is sent, not the second request.
    Sim sim({"--drop-block", "1", "--damage-block", "2", "--no-pace"});
    ASSERT_TRUE(sim.ok());
    // The dropped request leaves the machine-ID answer as the first thing back.
    EXPECT_EQ(sim.exchange(block_request(1, 0, 0) + id_request(1), write_answer), id_answer(1));

    // Gives the indices of the patches whose checksum does not match. It reads a whole block
    // without checking its length, so the caller must have asserted the size first.
    auto bad_checksums = [](const Bytes& a) {
        std::vector<int> bad;
        for (int i = 0; i < 32; ++i) {
            const std::uint8_t* d = a.data() + 8 + i * 88;
            if (d[87] != sum_check(d, 87)) bad.push_back(i);
        }
        return bad;
    };
    Bytes first = sim.exchange(block_request(1, 0, 0x20), block_dump);
    ASSERT_EQ(first.size(), block_dump);
    EXPECT_TRUE(bad_checksums(first).empty());
    Bytes second = sim.exchange(block_request(1, 0, 0x20), block_dump);
    ASSERT_EQ(second.size(), block_dump);
    // The damage touches just the first patch; the other 31 still match their checksums.
    EXPECT_EQ(bad_checksums(second), std::vector<int>{0});
    EXPECT_TRUE(std::all_of(second.begin() + 1, second.end() - 1, [](auto b) { return b < 0x80; }))
        << "damage must stay inside the message";
    // The third answer equals the first, so the damage was done to the answer on its way out and
    // not to the memory.
    Bytes third = sim.exchange(block_request(1, 0, 0x20), block_dump);
    EXPECT_EQ(third, first);
}

// `first` and `second` are separate because a fault may strike once or every time: the unsolicited
// FE comes before the first answer and not before the second.
struct DeliveryCase {
    const char* what;
    std::vector<std::string> args;
    Bytes first, second; // what two identical writes bring back
};

TEST_F(K1SimTest, DeliveryFaultsShapeEveryAnswer) {
    const Bytes ok = answer(1, 0x40);
    // These bytes would be a complete note on, so a client that reads the answer has to skip a
    // well-formed MIDI message in front of it.
    const Bytes stray = {0x90, 0x3C, 0x40};
    // The two --stray arguments, "90 3C 40" and "903c40", stand for the same bytes: spaces and the
    // case of the digits do not matter. A cut counts the bytes of the answer alone, so with stray
    // bytes in front and --cut 4 there are 3 + 4 = 7 bytes in total.
    const std::vector<DeliveryCase> cases = {
        {"stray bytes", {"--stray", "90 3C 40"}, stray + ok, stray + ok},
        {"reply channel", {"--reply-channel", "2"}, answer(2, 0x40), answer(2, 0x40)},
        {"cut after the header",
         {"--cut", "3"},
         Bytes(ok.begin(), ok.begin() + 3),
         Bytes(ok.begin(), ok.begin() + 3)},
        {"stray and cut",
         {"--stray", "903c40", "--cut", "4"},
         stray + Bytes(ok.begin(), ok.begin() + 4),
         stray + Bytes(ok.begin(), ok.begin() + 4)},
        {"unsolicited once", {"--unsolicited", "FE"}, Bytes{0xFE} + ok, ok},
        {"think", {"--think", "30"}, ok, ok},
    };
    // The same message is sent twice to the same slot, so any difference between the two answers
    // comes from the fault and not from the write.
    const Bytes message = dump(1, 0, 1, patch("Pad       ", 5));
    for (const DeliveryCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        args.push_back("--no-pace");
        Sim sim(args);
        ASSERT_TRUE(sim.ok());
        // Read both answers in one go: anything left over from the first would show in the second.
        sim.send(message);
        // Takes exactly the bytes expected of the first answer and does not look for more. A
        // surplus byte stays in the pty and shifts the second part, so the comparison of both
        // together fails.
        Bytes got = sim.receive(c.first.size());
        sim.send(message);
        got = got + sim.receive(c.second.size());
        EXPECT_EQ(got, c.first + c.second);
    }
}

// What reaches the computer for one message, against what a healthy set-up brings back.
enum class Back {
    same,      // the healthy answer
    none,      // nothing at all
    first_200, // the first 200 bytes of the healthy answer, and nothing more
    damaged,   // the healthy answer with the low bit of byte 129 flipped
    error,     // a write answered 41 instead of 40
    protect,   // a write answered 42 instead of 40
};

// One faulty set-up and what each of the five messages brings back through it. `args` are the
// switches that create it.
struct FaultCase {
    const char* what;
    std::vector<std::string> args;
    // Has to be set wherever `back` contains Back::none, because the test counts this note in the
    // log to know when a message has been dealt with.
    const char* none_note; // the log's note for each message that brings nothing back
    // ID request, one-patch request, block request, one-single write, block write:
    std::array<Back, 5> back;
    // What the memory holds at the end, whatever the answers said. With --no-return both are true
    // although no answer ever came back.
    bool single_stored, block_stored;
};

// The faults of a set-up, each seen from the computer through the same five messages; a write
// may be stored though its answer is lost.
TEST_F(K1SimTest, FaultsOfTheSetUpAsTheComputerSeesThem) {
    using B = Back;
    // Goes to slot 2 and shares no slot with the block of singles below, which fills 32-63, so
    // each write can be checked in the memory by itself.
    const Bytes written = patch("Written   ", 50);
    const std::vector<Bytes> lower = patches_for_block(false, 60);
    // The order matters. Both reads come before the writes, so they show the init memory in every
    // case, and the single goes before the block, so that --protect-after-writes 1 stores the
    // first and refuses the second.
    const std::vector<Bytes> probes = {id_request(1), one_request(1, 0, 1),
                                       block_request(1, 0, 0x00), dump(1, 0, 2, written),
                                       block_of(1, 0, 0x20, lower)};
    // With --damage-long the block write is hit as well as the block answer: the damaged block
    // fails its checksum, is answered 41 and is not stored. Messages of 97 bytes pass through it
    // unharmed. With --drop-after 200 the loss shows in the block answer, while the block write
    // still arrives whole.
    const std::vector<FaultCase> cases = {
        {"healthy", {}, "", {B::same, B::same, B::same, B::same, B::same}, true, true},
        {"SysEx receive off",
         {"--sysex-off"},
         "# SysEx receive is off",
         {B::same, B::none, B::none, B::none, B::none},
         false,
         false},
        {"SysEx receive off, ID request unanswered",
         {"--sysex-off=silent"},
         "# SysEx receive is off",
         {B::none, B::none, B::none, B::none, B::none},
         false,
         false},
        {"no return cable",
         {"--no-return"},
         "# no return cable: the answer is lost",
         {B::none, B::none, B::none, B::none, B::none},
         true,
         true},
        {"a K1 that never answers",
         {"--silent"},
         "# silent: no answer sent",
         {B::none, B::none, B::none, B::none, B::none},
         true,
         true},
        {"an interface that drops what follows 200 bytes",
         {"--drop-after", "200"},
         "",
         {B::same, B::same, B::first_200, B::same, B::same},
         true,
         true},
        {"an interface that damages long messages",
         {"--damage-long"},
         "",
         {B::same, B::same, B::damaged, B::same, B::error},
         true,
         false},
        {"protect after one write",
         {"--protect-after-writes", "1"},
         "",
         {B::same, B::same, B::same, B::same, B::protect},
         true,
         false},
    };

    // The healthy answers: the ID answer, init IA-2, the init upper block, and two 40s.
    std::vector<Bytes> healthy;
    {
        // This run must be finished before the threads start, since they read `healthy` without a
        // lock.
        Sim sim({"--no-pace"});
        ASSERT_TRUE(sim.ok());
        // healthy.size() is the index of the next message, so answer i lands at index i, next to
        // probe i.
        for (std::size_t size : {write_answer, single_dump, block_dump, write_answer, write_answer})
            healthy.push_back(sim.exchange(probes[healthy.size()], size));
    }
    // The cases cut this answer to 200 bytes and change its byte at index 128, so it has to be
    // complete before they are run.
    ASSERT_EQ(healthy[2].size(), block_dump);

    // Each case in a thread of its own: the block write takes most of a second to come in.
    auto run = [&](const FaultCase& c, const fs::path& log, const fs::path& memory) {
        // The trace is kept per thread, so a failure names its own case. A failed ASSERT leaves
        // this lambda only; the other threads carry on.
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        // The pointers belong to `log` and `memory`, which live as long as the call; push_back
        // turns each into a string of its own.
        for (const char* a : {"--no-pace", "--log", log.c_str(), "--dump-memory", memory.c_str()})
            args.push_back(a);
        Sim sim(args);
        ASSERT_TRUE(sim.ok());
        // Counts the messages so far that were to bring nothing back. The note must then stand in
        // the log exactly that often.
        int nothing = 0;
        for (std::size_t i = 0; i < probes.size(); ++i) {
            SCOPED_TRACE("message " + std::to_string(i));
            Bytes want = healthy[i];
            switch (c.back[i]) {
            case B::same:
                break;
            case B::none:
                want.clear();
                break;
            case B::first_200:
                // Keeps the start of the healthy block. That nothing follows is checked by
                // pending() once these 200 bytes are in.
                want.resize(200);
                break;
            case B::damaged:
                // Index 128 is the 129th byte, in the data of the second patch, which starts at 8
                // + 88 = 96.
                want[128] ^= 0x01;
                break;
            case B::error:
                want = answer(1, 0x41);
                break;
            case B::protect:
                want = answer(1, 0x42);
                break;
            }
            // An expected answer can be waited for by its length. Where nothing should come,
            // waiting would cost the whole patience and prove little, so the log is watched
            // instead.
            if (!want.empty()) {
                EXPECT_EQ(sim.exchange(probes[i], want.size()), want);
            } else {
                // Nothing can be waited for; the log says when k1sim is done with the message.
                sim.send(probes[i]);
                // Raised before the log is read, as the condition below takes `nothing` by
                // reference and needs this message counted in.
                ++nothing;
                const std::string note = c.none_note;
                // Counts how often the note occurs in the log. Asking for an exact number, and not
                // just for its presence, keeps the note of an earlier message from passing for
                // this one's.
                auto notes = [&](const std::string& t) {
                    int n = 0;
                    for (auto at = t.find(note); at != std::string::npos; at = t.find(note, at + 1))
                        ++n;
                    return n;
                };
                EXPECT_EQ(
                    notes(log_when(log, [&](const std::string& t) { return notes(t) == nothing; })),
                    nothing);
            }
            // The expected bytes are read, or the log has shown that the message is done, so
            // anything waiting now is an answer that should not exist.
            EXPECT_FALSE(sim.pending());
        }
        // k1sim writes the --dump-memory file as it ends, so the file can be read only after
        // finish() has waited for it.
        EXPECT_EQ(sim.finish(), 0);
        const Bytes m = read_bytes(memory);
        ASSERT_EQ(m.size(), 128u * 87u);
        // The file holds 128 singles of 87 bytes without headers, 64 internal and then 64 on the
        // card, so slot 2 begins at 2 * 87 = 174.
        EXPECT_EQ(Bytes(m.begin() + 2 * 87, m.begin() + 3 * 87) == written, c.single_stored);
        // Looks at slot 63, the last of the block. It is filled only if the block was taken to its
        // very end, and a block is stored whole or not at all.
        EXPECT_EQ(Bytes(m.begin() + 63 * 87, m.begin() + 64 * 87) == lower[31], c.block_stored);
    };
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < cases.size(); ++i)
        threads.emplace_back(run, std::cref(cases[i]), dir / ("log" + std::to_string(i)),
                             dir / ("memory" + std::to_string(i)));
    // The threads use `cases`, `probes`, `healthy` and the two patch lists by reference, so all of
    // them have to be joined before these go out of scope.
    for (std::thread& t : threads) t.join();
}

// Paced, an interface that holds 100 bytes passes what comes no faster than the cable takes it,
// and loses what a client writes at once beyond that.
TEST_F(K1SimTest, AnInterfaceThatHoldsFewBytesLosesWhatComesTooFast) {
    const fs::path log = dir / "log", memory = dir / "memory";
    // There is no --no-pace here: the test needs bytes to leave the interface at the speed of the
    // cable, so that a fast writer can fill its 100 bytes.
    Sim sim({"--drop-after", "100", "--log", log.string(), "--dump-memory", memory.string()});
    ASSERT_TRUE(sim.ok());
    const Bytes single = dump(1, 0, 0, patch("Fits      ", 1));
    EXPECT_EQ(sim.exchange(single, write_answer), answer(1, 0x40)) << "97 bytes fit";

    const std::vector<Bytes> lower = patches_for_block(false, 30);
    // At 2825 bytes this is far more than the interface holds, and send() hands it over as fast as
    // the pty takes it.
    const Bytes block = block_of(1, 0, 0x20, lower);
    sim.send(block);
    const std::string text = log_when(
        log, [](const std::string& t) { return t.find("# the interface was full") != t.npos; });
    EXPECT_NE(text.find("# the interface was full and lost "), std::string::npos) << text;
    // The block lost its end and gets no answer; the next message's first byte ends it.
    EXPECT_EQ(sim.exchange(id_request(1), write_answer), id_answer(1));
    // Collects what reached the K1 over the whole test so far: the single, the part of the block
    // that got through and the 5-byte ID request.
    const Bytes got = k1sim_test::log_received(read_text(log));
    // At least 97 + 100 + 5 = 202 bytes must be there. The check also keeps the comparison below
    // inside `got`.
    ASSERT_GE(got.size(), single.size() + 100 + 5);
    // The loss is at the end: the first 100 bytes of the block arrive unchanged and in order,
    // right behind the single.
    EXPECT_TRUE(std::equal(block.begin(), block.begin() + 100, got.begin() + single.size()));
    EXPECT_LT(got.size(), single.size() + block.size()) << "bytes beyond 100 were lost";

    // The same block a byte at a time, slower than the cable: all of it arrives.
    for (std::uint8_t b : block) {
        sim.send({b});
        std::this_thread::sleep_for(std::chrono::microseconds(400));
    }
    EXPECT_EQ(sim.receive(write_answer), answer(1, 0x40));
    EXPECT_EQ(sim.finish(), 0);
    const Bytes m = read_bytes(memory);
    ASSERT_EQ(m.size(), 128u * 87u);
    // Slot 63 holds the last patch of the block, so the slow copy was stored right to its end; the
    // first attempt left no answer and was not completed.
    EXPECT_EQ(Bytes(m.begin() + 63 * 87, m.begin() + 64 * 87), lower[31]);
}

// Unpaced, an answer still waits until the message it answers has crossed the wire.
TEST_F(K1SimTest, UnpacedAnswersWaitForTheMessagesWireTime) {
    Sim sim({"--no-pace"});
    ASSERT_TRUE(sim.ok());
    // The two sizes give limits far apart: 97 bytes need about 31 ms and 2825 bytes about 904 ms.
    // A fixed delay long enough for the single would not pass for the block.
    for (const Bytes& m : {dump(1, 0, 3, patch("Wire      ", 2)),
                           block_of(1, 0, 0x00, patches_for_block(false, 1))}) {
        SCOPED_TRACE(m.size());
        // Taken before the first byte is written, so the time measured covers the whole message.
        // Only a lower limit is checked, as a busy machine may be slower at will.
        const auto start = k1sim_test::Clock::now();
        EXPECT_EQ(sim.exchange(m, write_answer), answer(1, 0x40));
        // MIDI sends 31,250 bits a second and 10 bits for each byte, which makes 320 µs a byte.
        EXPECT_GE(k1sim_test::Clock::now() - start,
                  std::chrono::microseconds(320 * static_cast<long>(m.size())));
    }
}

TEST_F(K1SimTest, ThinkTimeDelaysTheAnswer) {
    Sim sim({"--think", "150", "--no-pace"});
    ASSERT_TRUE(sim.ok());
    auto start = k1sim_test::Clock::now();
    ASSERT_EQ(sim.exchange(id_request(1), write_answer), id_answer(1));
    // The clock starts before the request is sent, so the 150 ms of --think must lie inside the
    // time measured. A slow machine can only lengthen it.
    EXPECT_GE(k1sim_test::Clock::now() - start, std::chrono::milliseconds(150));
}

TEST_F(K1SimTest, UnsolicitedBytesMayComeLater) {
    Sim sim({"--unsolicited", "FE", "--unsolicited-after", "100", "--no-pace"});
    ASSERT_TRUE(sim.ok());
    auto start = k1sim_test::Clock::now();
    // The answer due now goes first; the unsolicited byte waits its time.
    EXPECT_EQ(sim.exchange(id_request(1), write_answer), id_answer(1));
    // The answer above was read by its exact length, so the FE is the next byte whenever it comes.
    EXPECT_EQ(sim.receive(1), Bytes{0xFE});
    EXPECT_GE(k1sim_test::Clock::now() - start, std::chrono::milliseconds(100));
}

TEST_F(K1SimTest, SilentNeverAnswers) {
    fs::path log = dir / "log";
    Sim sim({"--silent", "--no-pace", "--log", log.string()});
    ASSERT_TRUE(sim.ok());
    // A write, a read and an ID request, 97 + 9 + 5 = 111 bytes: one of each kind that would
    // normally be answered.
    const Bytes messages =
        dump(1, 0, 2, patch("Bell      ", 9)) + one_request(1, 0, 2) + id_request(1);
    sim.send(messages);
    // Waits until the log shows every byte as received. Without this the pty might be quiet just
    // because k1sim had not read the messages yet.
    std::string text = log_when(
        log, [&](const std::string& t) { return byte_lines(t).size() == messages.size(); });
    ASSERT_EQ(byte_lines(text).size(), messages.size());
    // Answers are logged before the message's last byte line is flushed, so none will follow.
    EXPECT_EQ(text.find("# answer"), std::string::npos) << text;
    EXPECT_FALSE(sim.pending());
}

TEST_F(K1SimTest, LogRecordsPacedArrivalsAndAnswers) {
    fs::path log = dir / "log";
    Sim sim({"--log", log.string()});
    ASSERT_TRUE(sim.ok());
    // The program change goes in front so that the log has a note as well as bytes: 2 + 97 = 99
    // bytes in total.
    const Bytes message = Bytes{0xC0, 0x00} + dump(1, 0, 0, patch("Organ     ", 4));
    auto start = k1sim_test::Clock::now();
    ASSERT_EQ(sim.exchange(message, write_answer), answer(1, 0x40));
    // Every byte of the message crosses the wire before the K1 has it, and every byte of the
    // answer after that.
    EXPECT_GE(k1sim_test::Clock::now() - start, std::chrono::microseconds((99 + 7) * 320));

    // One line per byte received, then the answer, and nothing else.
    std::string text = read_text(log);
    std::vector<LogByte> lines = byte_lines(text);
    ASSERT_EQ(lines.size(), message.size()) << text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].byte, message[i]) << "line " << i;
        if (i > 0) {
            // Paced bytes are stamped one byte time apart or more, although the client wrote them
            // all at once.
            EXPECT_GE(lines[i].us - lines[i - 1].us, 320) << "line " << i;
        }
    }
    // The answer's note must be the last line, written once with its bytes in hex.
    const std::string last = "\n# answer F0 40 00 40 00 03 F7\n";
    EXPECT_TRUE(text.ends_with(last)) << text;
    // The program change is complete with its second byte, so its note carries the time of
    // lines[1], not that of the status byte.
    EXPECT_NE(text.find("\n# " + std::to_string(lines[1].us) + " program 0 channel 1\n"),
              std::string::npos)
        << text;
    // 99 byte lines, one note for the program change and one for the answer make 101 lines; a note
    // for anything else would raise the count.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(message.size() + 2));
}

// Notes and program changes on any channel, each with the time its last byte arrived; a note on
// at velocity 0, in running status too, is a note off.
TEST_F(K1SimTest, LogRecordsNotesAndProgramChangesWithTheirTimes) {
    fs::path log = dir / "log";
    Sim sim({"--log", log.string()});
    ASSERT_TRUE(sim.ok());
    // `off_by_zero` has no status byte and relies on the 0x90 of `note_on` directly before it, so
    // the two must stay next to each other. The low half of a status byte is the channel less one:
    // 81 is a note off on channel 2 and CF a program change on channel 16. F8 is a clock byte,
    // logged as received but not as an event.
    const Bytes program = {0xC0, 0x07}, note_on = {0x90, 0x3C, 0x64}, off_by_zero = {0x3C, 0x00},
                note_off = {0x81, 0x40, 0x40}, other = Bytes{0xF8, 0xCF, 0x7F};
    // Sent by itself, with a pause of 300 ms after it, so that the log has a gap whose length the
    // last check can measure.
    sim.send(program);
    ::poll(nullptr, 0, 300);
    sim.send(note_on + off_by_zero + note_off + other);
    const Bytes all = program + note_on + off_by_zero + note_off + other;
    const std::string text =
        log_when(log, [&](const std::string& t) { return k1sim_test::log_events(t).size() == 5; });
    const std::vector<LogByte> bytes = byte_lines(text);
    ASSERT_EQ(bytes.size(), all.size()) << text;
    const auto events = k1sim_test::log_events(text);
    ASSERT_EQ(events.size(), 5u) << text;
    // The event expected and the position of the byte that completes it.
    struct Want {
        const char* what;
        int number, velocity, channel;
        std::size_t last_byte; // index in `all`
    };
    // Counted in `all`: the program change ends at 1, the note on at 4, the note off by velocity 0
    // at 6, the one on channel 2 at 9, and after the clock byte at 10 the last program change ends
    // at 12.
    const Want want[] = {{"program", 7, -1, 1, 1},
                         {"note-on", 60, 100, 1, 4},
                         {"note-off", 60, 0, 1, 6},
                         {"note-off", 64, 64, 2, 9},
                         {"program", 127, -1, 16, 12}};
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].what, want[i].what);
        EXPECT_EQ(events[i].number, want[i].number);
        EXPECT_EQ(events[i].velocity, want[i].velocity);
        EXPECT_EQ(events[i].channel, want[i].channel);
        // The two times must be identical, not just close: an event is stamped with the arrival of
        // its last byte and not with the moment it is logged.
        EXPECT_EQ(events[i].us, bytes[want[i].last_byte].us);
    }
    // The times are the bytes' own: the pause between the two writes shows between their events.
    // Half of it is asked for, since a loaded machine may let k1sim read the first write late.
    EXPECT_GE(events[1].us - events[0].us, 150000) << "the pause the client made";
}

// Junk and near-misses of every message kind, from a fixed seed: k1sim answers what it can,
// stays up and still answers a good request at the end.
TEST_F(K1SimTest, SurvivesJunkAndDamagedMessages) {
    std::mt19937 rng(1);
    // The generator's sequence is laid down by the C++ standard while its distributions are not,
    // so taking the remainder directly gives the same junk with every standard library.
    auto below = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
    Bytes junk;
    for (int round = 0; round < 400; ++round) {
        // About half the rounds are raw bytes, 0 to 63 of them and of any value, so they may hold
        // status bytes or the start of a SysEx that never ends.
        if (below(2) == 0) {
            for (unsigned i = below(64); i > 0; --i)
                junk.push_back(static_cast<std::uint8_t>(rng()));
            continue;
        }
        static const std::uint8_t functions[] = {0x00, 0x01, 0x20, 0x21};
        // The other rounds begin like a real message to channel 1, the channel k1sim listens on
        // here, with one of the four request and dump functions.
        Bytes m = {0xF0, 0x40, 0x00, functions[below(4)], 0x00, 0x03};
        // The length is either 0-11 or 0-2999 bytes. The short range comes near to requests and
        // empty writes, the long one goes beyond a block dump of 2825.
        for (unsigned i = below(2) == 0 ? below(12) : below(3000); i > 0; --i)
            m.push_back(static_cast<std::uint8_t>(below(0x80)));
        // About one message in four has no end mark and runs into whatever follows it.
        if (below(4) != 0) m.push_back(0xF7);
        junk = junk + m;
    }
    // Ends a SysEx that the last round may have left open, so the good request behind it starts
    // from a clean boundary.
    junk.push_back(0xF7);

    Sim sim({"--card", "--no-pace"});
    ASSERT_TRUE(sim.ok());
    sim.send(junk + id_request(1));
    const Bytes want = id_answer(1);
    Bytes got;
    // How many answers the junk earns is not known, so this reads byte by byte until the last
    // seven are the ID answer. The size is tested first, because `got.end() - 7` needs seven bytes
    // to exist. If the answer never comes, receive() gives up after its patience and the loop
    // ends.
    while (got.size() < want.size() || !std::equal(want.begin(), want.end(), got.end() - 7)) {
        Bytes more = sim.receive(1);
        if (more.empty()) break;
        got = got + more;
    }
    ASSERT_GE(got.size(), want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), got.end() - 7));
    EXPECT_EQ(sim.finish(), 0);
}

TEST_F(K1SimTest, ClientsMayCloseAndReopenThePort) {
    Sim sim({"--no-pace"});
    ASSERT_TRUE(sim.ok());
    ASSERT_EQ(sim.exchange(id_request(1), write_answer), id_answer(1));
    // Closes the only client end of the pty and opens the same path again. k1sim sees the line
    // hang up in between and has to keep the pty for the next client.
    sim.reopen();
    ASSERT_TRUE(sim.ok());
    EXPECT_EQ(sim.exchange(id_request(1), write_answer), id_answer(1));
}

TEST_F(K1SimTest, DumpMemoryAtExit) {
    fs::path out = dir / "memory.bin";
    Sim sim({"--card", "--no-pace", "--dump-memory", out.string()});
    ASSERT_TRUE(sim.ok());
    const Bytes a = patch("Alpha     ", 21), b = patch("Beta      ", 22);
    // One write to each memory, in slots that are neither first nor last, so the checks below can
    // tell the two halves of the file apart.
    ASSERT_EQ(sim.exchange(dump(1, 0, 5, a), write_answer), answer(1, 0x40));
    ASSERT_EQ(sim.exchange(dump(1, 1, 6, b), write_answer), answer(1, 0x40));
    // An untouched slot gives the init patch to compare the unwritten slots with.
    Bytes init = data_of(sim.exchange(one_request(1, 0, 0), single_dump));
    // wait() gives -1 for a process killed by a signal, so 0 means k1sim caught SIGTERM, wrote its
    // file and ended normally.
    EXPECT_EQ(sim.process().signal_and_wait(SIGTERM), 0);

    Bytes mem = read_bytes(out);
    ASSERT_EQ(mem.size(), 128u * 87u);
    // Slots count through both memories: 0-63 internal and 64-127 on the card, so card slot 6 is
    // 70 and its data starts at 70 * 87 = 6090.
    auto slot = [&](int s) { return Bytes(mem.begin() + s * 87, mem.begin() + (s + 1) * 87); };
    EXPECT_EQ(slot(5), a);
    EXPECT_EQ(slot(64 + 6), b);
    EXPECT_EQ(slot(0), init);
    // The last slot of the card was never written; finding the init patch there shows that the
    // file is filled right to its end.
    EXPECT_EQ(slot(127), init);
}

// The whole memory, as the six blocks a client can ask for, is what --dump-syx writes, at once on
// SIGUSR1 and again at the end; --load takes the file back.
TEST_F(K1SimTest, ScrambledMemoryAndItsDumpAsBlocks) {
    const fs::path syx = dir / "memory.syx", singles = dir / "memory.bin";
    // Reads both memories in a fixed order: the two blocks of singles and the block of multis of
    // the internal memory, then the same of the card. The offsets used below and the comparison
    // with the file depend on that order.
    auto blocks = [](Sim& sim) {
        Bytes all;
        for (int mm : {0, 1})
            for (int bb : {0x00, 0x20, 0x40})
                all = all + sim.exchange(block_request(1, mm, bb),
                                         bb == 0x40 ? multi_block_dump : block_dump);
        return all;
    };
    Bytes before;
    {
        Sim sim({"--scramble", "7", "--card", "--no-pace", "--dump-syx", syx.string(),
                 "--dump-memory", singles.string()});
        ASSERT_TRUE(sim.ok());
        before = blocks(sim);
        // 4 * 2825 + 2 * 2441 = 16,182 bytes. The checks below index into this without looking at
        // its length again.
        ASSERT_EQ(before.size(), 4 * block_dump + 2 * multi_block_dump);
        // Names the --dump-syx file because it is written last: once it is there, the
        // --dump-memory file read below is there too.
        ASSERT_TRUE(sim.process().dump_now(syx.string()));
        EXPECT_EQ(read_bytes(syx), before);
        const Bytes m = read_bytes(singles);
        ASSERT_EQ(m.size(), 128u * 87u);
        // The raw file starts with the data of the first single, which in the block stands behind
        // the 8 header bytes.
        EXPECT_TRUE(std::equal(m.begin(), m.begin() + 87, before.begin() + 8)) << "IA-1";

        // Every patch its own, with a name that tells its slot, and every checksum good.
        std::set<Bytes> seen;
        // Walks the six blocks, with `at` as the start of the current one. Blocks 2 and 5 are
        // multis, so the starts are 0, 2825, 5650, 8091, 10,916 and 13,741.
        for (std::size_t b = 0, at = 0; b < 6; ++b) {
            const bool multis = b % 3 == 2;
            const std::size_t size = multis ? 75 : 87;
            for (std::size_t i = 0; i < 32; ++i) {
                // A patch takes its data and one checksum byte, so the stride is 88 for singles
                // and 76 for multis.
                const std::uint8_t* d = before.data() + at + 8 + i * (size + 1);
                EXPECT_EQ(d[size], sum_check(d, size));
                seen.insert(Bytes(d, d + size));
            }
            at += multis ? multi_block_dump : block_dump;
        }
        // 6 * 32 = 192 entries in the set mean that no two patches are alike; duplicates would
        // have fallen together.
        EXPECT_EQ(seen.size(), 192u);
        EXPECT_EQ(std::string(before.begin() + 8, before.begin() + 18), "IA-1 s7   ");
        // Four blocks of singles and one of multis come before the card's multis: 4 * 2825 + 2441
        // = 13,741. The last multi there is 31 strides of 76 further on, behind the header.
        const std::size_t card_multis = 4 * block_dump + multi_block_dump;
        EXPECT_EQ(std::string(before.begin() + card_multis + 8 + 31 * 76,
                              before.begin() + card_multis + 18 + 31 * 76),
                  "CD-8 s7   ");

        const Bytes p = patch("Changed   ", 4);
        // Changes the last single of the card after the first dump, so the file written at the end
        // has to differ from the one made on SIGUSR1.
        ASSERT_EQ(sim.exchange(dump(1, 1, 63, p), write_answer), answer(1, 0x40));
        EXPECT_EQ(sim.finish(), 0);
        const Bytes after = read_bytes(syx);
        ASSERT_EQ(after.size(), before.size());
        // The card's lower singles come after three blocks of singles and one of multis: 3 * 2825
        // + 2441 = 10,916. The changed patch then starts at 10,916 + 8 + 31 * 88 = 13,652, and the
        // bytes before that must be the old ones.
        const std::size_t card_lower = 3 * block_dump + multi_block_dump;
        EXPECT_TRUE(std::equal(p.begin(), p.end(), after.begin() + card_lower + 8 + 31 * 88));
        EXPECT_TRUE(
            std::equal(after.begin(), after.begin() + card_lower + 8 + 31 * 88, before.begin()))
            << "nothing else changed";
    }
    {
        // The same seed gives the same memory; the file loads back as it was written.
        Sim same({"--scramble", "7", "--card", "--no-pace"});
        // This process is a new one, so equal blocks mean that the memory follows from the seed
        // alone.
        ASSERT_TRUE(same.ok());
        EXPECT_EQ(blocks(same), before);
        Sim other({"--scramble", "8", "--card", "--no-pace"});
        ASSERT_TRUE(other.ok());
        EXPECT_NE(blocks(other), before);
        // Loads the file left by the first k1sim, which includes the changed patch. --card is
        // needed because half of the blocks are for the card.
        Sim loaded({"--load", syx.string(), "--card", "--no-pace"});
        ASSERT_TRUE(loaded.ok()) << loaded.process().all_of_stderr();
        EXPECT_EQ(blocks(loaded), read_bytes(syx));
    }
}

TEST_F(K1SimTest, LoadFillsMemoryFromSingleAndBlockDumps) {
    // A block dump of the lower internal singles followed by one single for slot 2.
    Bytes block = {0xF0, 0x40, 0x05, 0x21, 0x00, 0x03, 0x00, 0x20};
    // The header above has channel byte 05, channel 6, while k1sim runs on channel 1: --load takes
    // dumps whatever channel they are on.
    for (int i = 0; i < 32; ++i) {
        Bytes p = patch("Block     ", static_cast<std::uint8_t>(i));
        block = block + p;
        block.push_back(sum_check(p.data(), 87));
    }
    block.push_back(0xF7);
    const Bytes single = patch("Single    ", 40);
    fs::path file = dir / "bank.syx";
    {
        Bytes all = block + dump(1, 0, 2, single);
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before k1sim opens it.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(all.data()),
                   static_cast<std::streamsize>(all.size()));
    }
    Sim sim({"--load", file.string(), "--no-pace"});
    ASSERT_TRUE(sim.ok()) << sim.process().all_of_stderr();
    // The single went to slot 2 and the block to 32-63; slots 32 and 63 show the first and the
    // last patch of the block in place.
    EXPECT_EQ(data_of(sim.exchange(one_request(1, 0, 2), single_dump)), single);
    EXPECT_EQ(data_of(sim.exchange(one_request(1, 0, 32), single_dump)), patch("Block     ", 0));
    EXPECT_EQ(data_of(sim.exchange(one_request(1, 0, 63), single_dump)), patch("Block     ", 31));
}

// A file that must be refused and a part of the error message that tells why.
struct BadLoad {
    const char* what;
    Bytes file;
    const char* message;
};

TEST_F(K1SimTest, LoadRefusesBadFiles) {
    const Bytes good = dump(1, 0, 0, patch("Good      ", 1));
    Bytes bad_sum = good;
    // Index 95 is the checksum, so the data is intact and just the sum is wrong.
    bad_sum[95] ^= 0x01;
    Bytes no_end(good.begin(), good.end() - 1);
    Bytes too_long = good;
    // An extra data byte makes 98 bytes with a proper end; the message is to name the length found
    // and the length required.
    too_long.insert(too_long.begin() + 30, 0x00);
    // In the last case the dump itself is good, but without a card it has nowhere to go, so the
    // file counts as having nothing to load.
    const std::vector<BadLoad> cases = {
        {"bad checksum", bad_sum, "bad checksum for IA-1"},
        {"no end", no_end, "has no end"},
        {"one byte too many", too_long, "98 bytes long, not 97"},
        {"text", {'h', 'e', 'l', 'l', 'o'}, "outside a SysEx message"},
        {"empty", {}, "no K1 single or multi dump"},
        {"card dump without a card", dump(1, 1, 0, patch("Card      ", 1)),
         "no K1 single or multi dump"},
    };
    for (const BadLoad& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path file = dir / "bad.syx";
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(c.file.data()),
                   static_cast<std::streamsize>(c.file.size()));
        // Uses Process directly because k1sim ends before it offers a pty, and a Sim is built
        // around the path it prints.
        k1sim_test::Process p({"--load", file.string()});
        // A file that cannot be loaded ends with status 1; errors on the command line end with 2,
        // as the last test shows.
        EXPECT_EQ(p.wait(), 1);
        // The text can be read after the process is gone: the pipe keeps what was written, and its
        // closed end tells drain() to stop.
        EXPECT_NE(p.all_of_stderr().find(c.message), std::string::npos);
        EXPECT_EQ(p.rest_of_stdout(), "") << "no pty is offered";
    }
}

TEST_F(K1SimTest, LoadRealDumps) {
    const fs::path data = CORVANE_TESTDATA_DIR;
    const fs::path rim = data / "KawaiK1.iD8.RimSnare.syx", init = data / "KawaiK1.init.syx",
                   multi = data / "KawaiK1Multi.init.syx";
    // The real dumps may be absent where the tests run, so the test is skipped then and does not
    // fail.
    if (!fs::exists(rim) || !fs::exists(init) || !fs::exists(multi))
        GTEST_SKIP() << "the real K1 dumps are not in " << data;

    {
        // --load may be given more than once; each file fills the slots its own dumps name.
        Sim sim({"--load", rim.string(), "--load", init.string(), "--no-pace"});
        ASSERT_TRUE(sim.ok()) << sim.process().all_of_stderr();
        // Both files are dumps on channel 1 of the very slots they were read from.
        EXPECT_EQ(sim.exchange(one_request(1, 0, 63), single_dump), read_bytes(rim));
        // Whole messages are compared, so the header, the data and the checksum that k1sim builds
        // must all match those of the real machine.
        EXPECT_EQ(sim.exchange(one_request(1, 0, 0), single_dump), read_bytes(init));
    }
    {
        // A file of one multi is enough: the K1 keeps multis as it keeps singles.
        Sim sim({"--load", multi.string(), "--no-pace"});
        ASSERT_TRUE(sim.ok()) << sim.process().all_of_stderr();
        // Patch 95 is the last multi, 64 + 31. The rest of the memory does not come from the file.
        EXPECT_EQ(sim.exchange(one_request(1, 0, 95), multi_dump), read_bytes(multi));
    }
}

TEST_F(K1SimTest, MultisAreKeptAndAnsweredLikeSingles) {
    Sim sim({"--card", "--no-pace"});
    ASSERT_TRUE(sim.ok());
    // Multi A-1 is patch 64 of a dump, D-8 patch 95; block 40 holds all 32.
    Bytes first = sim.exchange(one_request(1, 0, 64), multi_dump);
    ASSERT_EQ(first.size(), multi_dump);
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 8),
              (Bytes{0xF0, 0x40, 0x00, 0x20, 0x00, 0x03, 0x00, 0x40}));
    // With 75 data bytes the checksum moves to 8 + 75 = 83 and the end mark to 84.
    EXPECT_EQ(first[83], sum_check(first.data() + 8, 75));
    EXPECT_EQ(first[84], 0xF7);
    const Bytes init(first.begin() + 8, first.begin() + 83);

    const Bytes one = multi("One multi ", 7);
    // Written out by hand for the card (01) and patch 0x5F = 95, the last multi.
    Bytes one_dump = {0xF0, 0x40, 0x00, 0x20, 0x00, 0x03, 0x01, 0x5F};
    one_dump.insert(one_dump.end(), one.begin(), one.end());
    one_dump.push_back(sum_check(one.data(), 75));
    one_dump.push_back(0xF7);
    ASSERT_EQ(sim.exchange(one_dump, write_answer), answer(1, 0x40)); // card D-8
    Bytes back = sim.exchange(one_request(1, 1, 95), multi_dump);
    // The dump read back equals the one sent, because the request names the same channel, memory
    // and patch.
    EXPECT_EQ(back, one_dump);

    std::vector<Bytes> all;
    for (int i = 0; i < 32; ++i) all.push_back(multi("Block     ", static_cast<std::uint8_t>(i)));
    const Bytes block = block_of(1, 0, 0x40, all);
    ASSERT_EQ(block.size(), multi_block_dump);
    ASSERT_EQ(sim.exchange(block, write_answer), answer(1, 0x40));
    EXPECT_EQ(sim.exchange(block_request(1, 0, 0x40), multi_block_dump), block);
    // Patch 64 is index 0 of the block, so 64 + 11 must give all[11]: a block write and a
    // one-patch request agree on the numbering.
    Bytes twelfth = sim.exchange(one_request(1, 0, 64 + 11), multi_dump);
    EXPECT_EQ(Bytes(twelfth.begin() + 8, twelfth.begin() + 83), all[11]);

    // The card's multis other than D-8 are still the init multi; singles are untouched.
    Bytes card_block = sim.exchange(block_request(1, 1, 0x40), multi_block_dump);
    // The size is asserted first because the checks below reach into the block from both ends.
    ASSERT_EQ(card_block.size(), multi_block_dump);
    EXPECT_EQ(Bytes(card_block.begin() + 8, card_block.begin() + 83), init);
    // From the end: F7 is the last byte and the checksum the one before it, so the 75 data bytes
    // of the last multi run from 77 to 2 bytes before the end.
    EXPECT_EQ(Bytes(card_block.end() - 77, card_block.end() - 2), one);
    // Internal slot 0 shares its number with the first multi of the block; its init name shows
    // that the multis went to a memory of their own.
    Bytes single = sim.exchange(one_request(1, 0, 0), single_dump);
    EXPECT_EQ(std::string(single.begin() + 8, single.begin() + 18), "Init      ");
    EXPECT_FALSE(sim.pending());
}

TEST_F(K1SimTest, MachineIdRequestIsAnsweredOnlyOnItsChannelAndAsScripted) {
    {
        Sim sim({"--channel", "5", "--no-pace"});
        ASSERT_TRUE(sim.ok());
        // Sent first and without waiting. An answer to it would arrive before the one to channel 5
        // and spoil the comparison.
        sim.send(id_request(4));
        EXPECT_EQ(sim.exchange(id_request(5), write_answer), id_answer(5))
            << "only the request on channel 5 is answered";
        EXPECT_FALSE(sim.pending());
    }
    {
        // Its answer goes through the same faults as every other.
        Sim sim({"--reply-channel", "2", "--stray", "90 3C 40", "--no-pace"});
        ASSERT_TRUE(sim.ok());
        // The three stray bytes and the 7-byte answer are read together, 10 bytes; the answer
        // names channel 2 though the request came on channel 1.
        EXPECT_EQ(sim.exchange(id_request(1), 3 + write_answer),
                  Bytes({0x90, 0x3C, 0x40}) + id_answer(2));
    }
}

// The time a whole block dump takes from its first byte to its last, at the client's end of the
// pty, against the 2,824 byte times of a cable.
TEST_F(K1SimTest, BlockDumpTakesTheWireTimeOfACable) {
    using namespace std::chrono;
    // No switches at all: pacing is what k1sim does by default, and this test measures it.
    Sim sim({});
    ASSERT_TRUE(sim.ok());
    sim.send(block_request(1, 0, 0x00));
    std::size_t got = 0;
    k1sim_test::Clock::time_point first{}, last{};
    const auto deadline = k1sim_test::Clock::now() + k1sim_test::patience;
    Bytes all;
    while (got < block_dump && k1sim_test::Clock::now() < deadline) {
        // One byte at a time, so that each gets a time of its own. Reading in larger pieces would
        // give one time to several bytes and blur the first and the last.
        Bytes b = sim.receive(1);
        if (b.empty()) break;
        last = k1sim_test::Clock::now();
        // The clock starts with the arrival of the first byte, which keeps the request and the
        // time k1sim takes to react out of the measurement.
        if (got == 0) first = last;
        got += b.size();
        all = all + b;
    }
    ASSERT_EQ(got, block_dump);
    EXPECT_EQ(all.back(), 0xF7);
    // 2825 bytes have 2824 gaps between them, and at 320 µs each that is 903,680 µs.
    const double wire_us = 2824 * 320.0;
    const double took_us = duration<double, std::micro>(last - first).count();
    std::printf("block dump: last byte %.1f ms after the first, %.4f x the wire time\n",
                took_us / 1000, took_us / wire_us);
    // Never faster than a cable. The upper bound only catches pacing that adds up (each byte
    // scheduled from a late wake-up instead of from its own deadline cost a quarter more); a
    // loaded machine may add a late last wake-up.
    EXPECT_GE(took_us, 0.99 * wire_us);
    // The two limits are about 894.6 ms and 994.0 ms.
    EXPECT_LE(took_us, 1.10 * wire_us);
}

TEST_F(K1SimTest, CommandLine) {
    {
        k1sim_test::Process p({"--help"});
        // The process is reaped before its output is read. The pipe still holds the text, and with
        // no writer left the reading ends by itself.
        EXPECT_EQ(p.wait(), 0);
        std::string out = p.rest_of_stdout();
        for (const char* o : {"--channel N",
                              "--card",
                              "--protect",
                              "--write-error",
                              "--load FILE",
                              "--dump-memory FILE",
                              "--log FILE",
                              "--no-pace",
                              "--think MS",
                              "--silent",
                              "--reply-channel N",
                              "--stray HEX",
                              "--cut N",
                              "--unsolicited HEX",
                              "--unsolicited-after MS",
                              "--drop-block N",
                              "--damage-block N",
                              "--stdin-eof",
                              "--protect-after-writes N",
                              "--sysex-off[=silent]",
                              "--scramble SEED",
                              "--dump-syx FILE",
                              "--no-return",
                              "--drop-after N",
                              "--damage-long",
                              "--version"})
            EXPECT_NE(out.find(o), std::string::npos) << o;
        // Holds every line of the help to 79 characters. A last line without a newline fails as
        // well: find() then gives npos, which makes the length enormous.
        for (std::size_t at = 0, end; at < out.size(); at = end + 1) {
            end = out.find('\n', at);
            EXPECT_LE(end - at, 79u) << out.substr(at, end - at);
        }
    }
    {
        k1sim_test::Process p({"--version"});
        EXPECT_EQ(p.wait(), 0);
        // The version comes from the build as a string literal and is joined to its neighbours at
        // compile time, so the whole output is compared, newline included.
        EXPECT_EQ(p.rest_of_stdout(), "k1sim " K1SIM_EXPECTED_VERSION "\n");
        EXPECT_EQ(p.all_of_stderr(), "");
    }
    // A command line to refuse and the text expected between "k1sim: " and the hint to use --help.
    struct Bad {
        std::vector<std::string> args;
        const char* message;
    };
    for (const Bad& b : {
             Bad{{"--bogus"}, "unknown option \"--bogus\""},
             Bad{{"card"}, "unexpected argument \"card\""},
             Bad{{"--channel", "17"}, "--channel: \"17\" is not a number from 1 to 16"},
             Bad{{"--channel", "1x"}, "--channel: \"1x\" is not a number from 1 to 16"},
             Bad{{"--channel"}, "--channel needs N"},
             Bad{{"--stray", "9G"}, "--stray: \"9G\" is not hex bytes"},
             Bad{{"--card=yes"}, "--card takes no value"},
             Bad{{"--sysex-off=loud"}, "--sysex-off: \"loud\" is not \"silent\""},
             Bad{{"--drop-after", "0"}, "--drop-after: \"0\" is not a number from 1 to 1048576"},
         }) {
        SCOPED_TRACE(b.args[0]);
        k1sim_test::Process p(b.args);
        // Status 2 marks a mistake on the command line. The error output is compared as a whole,
        // so exactly one message and the hint may appear, and nothing on standard output, where a
        // client would look for the pty's path.
        EXPECT_EQ(p.wait(), 2);
        EXPECT_EQ(p.all_of_stderr(),
                  "k1sim: " + std::string(b.message) + "\nTry 'k1sim --help'.\n");
        EXPECT_EQ(p.rest_of_stdout(), "");
    }
    // "--option=value" is the same as "--option value".
    Sim sim({"--channel=2", "--no-pace"});
    // Answering on channel 2 shows that the value behind the '=' was used, as the default channel
    // would leave this request unanswered.
    ASSERT_TRUE(sim.ok());
    EXPECT_EQ(sim.exchange(id_request(2), write_answer), id_answer(2));
    EXPECT_EQ(sim.finish(), 0);
}

} // namespace
