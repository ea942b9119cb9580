// The pure parts of the whole K1, as tables: SHA-256 against its published vectors, a multi's
// fields read from real and constructed bytes, the multi messages and what a dump in a file
// writes into, reading a file of dumps, and the restore's plan and summary.
#include <gtest/gtest.h>

#include <string>

#include "corvane-lib/fixtures.hpp"
#include "dump_file.hpp"
#include "library/library.hpp"
#include "library/multi_layout.hpp"
#include "multi_fixture.hpp"
#include "restore_plan.hpp"
#include "sha256.hpp"

using namespace fixtures;
namespace k1 = midi::k1;
namespace multi = library::multi;
using multi_fixture::Sec;

namespace {

// Takes the length from the string, not from a terminator, and turns each char into one byte with
// its bits unchanged, also above 0x7F.
Bytes bytes_of(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// 32 multis, multi i playing single i in section 1 and nothing in the others.
std::vector<multi_fixture::Record> numbered_multis(const std::string& prefix) {
    // The index is in the name as well as in the single played, so a multi read back from a block
    // tells which place it came from. The order of the vector is the order of the records in the
    // block.
    std::vector<multi_fixture::Record> ms;
    for (int i = 0; i < 32; ++i) {
        std::array<Sec, 8> secs{};
        // Mode 3 is off and mode 0 is the keyboard, so only section 1 plays.
        for (int s = 0; s < 8; ++s) secs[s].mode = s ? 3 : 0;
        secs[0].single = i;
        ms.push_back(multi_fixture::record(prefix + std::to_string(i), secs));
    }
    return ms;
}

} // namespace

// The lengths matter more than the letters. SHA-256 appends one byte of 0x80 and an eight-byte
// length: 55 bytes fill one block exactly (55 + 1 + 8 = 64), 56 spill into a second, and 64 need a
// whole block of padding. The million letters are 15,625 full blocks, which exercises the state
// carried from block to block.
TEST(Sha256, PublishedVectors) {
    const struct {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits the first padded block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
         "lmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // One full block and nothing more, then 55 bytes: the edges of the padding (digests
        // from another implementation, Python's hashlib).
        {std::string(64, 'x'), "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
        {std::string(55, 'x'), "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
    };
    // A failure prints the size, not the input, which may be a million letters long.
    for (const auto& c : cases)
        EXPECT_EQ(corvlib::sha256_hex(bytes_of(c.input)), c.digest) << c.input.size() << " bytes";
}

// The one real multi dump, read by hand: an editor's init multi, the last internal one (ID-8).
TEST(MultiLayout, RealDumpReadByHand) {
    if (!have_testdata()) GTEST_SKIP() << "no K1 test data in " << CORVANE_TESTDATA_DIR;
    const Bytes dump = read_file(testdata("KawaiK1Multi.init.syx"));
    // 8 bytes of header, 75 of data, a checksum and the closing F7. The length must be right
    // before the next line takes the data from byte 8.
    ASSERT_EQ(dump.size(), 85u);
    const multi::Data d(dump.data() + 8, multi::data_size);
    EXPECT_EQ(multi::name(d), "INIT MULTI");
    EXPECT_EQ(multi::volume(d), 99);
    const int singles[] = {56, 0, 3, 55, 13, 23, 29, 54};
    for (int s = 0; s < 8; ++s) {
        SCOPED_TRACE("section " + std::to_string(s + 1));
        const multi::Section sec = multi::section(d, s);
        EXPECT_EQ(sec.single, singles[s]);
        EXPECT_EQ(sec.low_key, 0);
        EXPECT_EQ(sec.high_key, 127);
        EXPECT_EQ(sec.channel, s + 1);
        // Section 1 plays from the keyboard, 2-8 from MIDI, each on its own channel.
        EXPECT_EQ(sec.mode, s == 0 ? multi::PlayMode::keyboard : multi::PlayMode::midi);
        EXPECT_TRUE(sec.plays());
        // Multi 31 lies in internal memory, so the section's single number is already the slot
        // number.
        EXPECT_EQ(multi::played_slot(31, sec), singles[s]);
    }
    // Multis are named in groups of eight: 31 is 3 * 8 + 7, the fourth letter and the eighth
    // place.
    EXPECT_EQ(multi::multi_text(31), "ID-8");
    // Slot 56 is in the second 32 singles, hence the small i. Within them it is 24 = 3 * 8 + 0,
    // which gives D1.
    EXPECT_EQ(library::slot_text(multi::played_slot(31, multi::section(d, 0))), "iD1");
}

// The singles and the channels differ in all eight sections, so a value taken from a neighbour's
// byte shows up. The mode is spread over two bytes, one bit in each: mode 1 sets only the low bit,
// mode 2 only the high one and mode 3 both, so a reader that misses or swaps a byte fails on some
// section.
TEST(MultiLayout, EveryFieldOfASectionFromItsOwnBytes) {
    const std::array<Sec, 8> secs = {{{63, 36, 96, 16, 0},
                                      {0, 0, 127, 1, 1},
                                      {5, 60, 60, 9, 2},
                                      {7, 0, 127, 2, 3},
                                      {70, 10, 20, 3, 0}, // past the memory's singles
                                      {1, 2, 3, 4, 3},
                                      {2, 3, 4, 5, 2},
                                      {3, 4, 5, 6, 1}}};
    // The name fills all ten characters and leaves no padding to strip. The volume differs from
    // the fixture's default of 80, so the check proves that this byte was read.
    const multi_fixture::Record r = multi_fixture::record("Split Lead", secs, 77);
    const multi::Data d(r);
    EXPECT_EQ(multi::name(d), "Split Lead");
    EXPECT_EQ(multi::volume(d), 77);
    // Indexed by the fixture's mode number 0-3, so the order must stay that of the comment on its
    // section type.
    const multi::PlayMode modes[] = {multi::PlayMode::keyboard, multi::PlayMode::midi,
                                     multi::PlayMode::mix, multi::PlayMode::off};
    for (int s = 0; s < 8; ++s) {
        SCOPED_TRACE("section " + std::to_string(s + 1));
        const multi::Section got = multi::section(d, s);
        EXPECT_EQ(got.single, secs[s].single);
        EXPECT_EQ(got.low_key, secs[s].low);
        EXPECT_EQ(got.high_key, secs[s].high);
        EXPECT_EQ(got.channel, secs[s].channel);
        EXPECT_EQ(got.mode, modes[secs[s].mode]);
        EXPECT_EQ(got.plays(), secs[s].mode != 3);
    }
    // A card multi plays the card's singles.
    EXPECT_EQ(multi::played_slot(40, multi::section(d, 0)), 127);
    // The same section gives 63 in an internal multi and 63 + 64 = 127 in a card multi, because
    // multis from 32 on belong to the card.
    EXPECT_EQ(multi::played_slot(3, multi::section(d, 0)), 63);
    // Single 70 is past the 64 of one memory. The answer is -1 and not slot 70, which would be a
    // single of the card.
    EXPECT_EQ(multi::played_slot(3, multi::section(d, 4)), -1);
    EXPECT_EQ(multi::key_text(0), "C-2");
    // Octaves start at -2: key 60 is 5 * 12, so its octave is 5 - 2 = 3. Key 127 is 10 * 12 + 7,
    // the G of octave 8.
    EXPECT_EQ(multi::key_text(60), "C3");
    EXPECT_EQ(multi::key_text(127), "G8");
    EXPECT_EQ(multi::multi_text(0), "IA-1");
    EXPECT_EQ(multi::multi_text(32), "EA-1");
    // The numbers run through both memories: 63 is 32 + 31, the last multi of the card. The next
    // number has no multi and gets a placeholder text.
    EXPECT_EQ(multi::multi_text(63), "ED-8");
    EXPECT_EQ(multi::multi_text(64), "???");
}

TEST(MultiMessages, RequestsDumpsAndBlocks) {
    // The channel is sent as one less, and a multi's number has 0x40 added: 31 becomes 0x5F.
    EXPECT_EQ(k1::multi_request(31, 1),
              (Bytes{0xF0, 0x40, 0x00, 0x00, 0x00, 0x03, 0x00, 0x5F, 0xF7}));
    // Multi 32 is the first of the card, so the memory byte turns to 1 and the number starts again
    // at 0x40. Channel 16 goes out as 0x0F.
    EXPECT_EQ(k1::multi_request(32, 16),
              (Bytes{0xF0, 0x40, 0x0F, 0x00, 0x00, 0x03, 0x01, 0x40, 0xF7}));
    // A block request differs from the request for the card's first multi in the function byte, 01
    // in place of 00. The bytes for memory and number are the same.
    EXPECT_EQ(k1::block_request(k1::multi_banks[1], 3),
              (Bytes{0xF0, 0x40, 0x02, 0x01, 0x00, 0x03, 0x01, 0x40, 0xF7}));
    // The real dump is what multi_dump makes of its 75 bytes.
    if (have_testdata()) {
        const Bytes real = read_file(testdata("KawaiK1Multi.init.syx"));
        EXPECT_EQ(k1::multi_dump(k1::MultiView(real.data() + 8, 75), 31, 1), real);
        EXPECT_EQ(k1::multi_problem(real, 31, 1), "");
        // The dump itself is whole; it is refused because another multi was asked for. An answer
        // has to match its request as well as its checksum.
        EXPECT_NE(k1::multi_problem(real, 30, 1), "");
    }
    Bytes block = multi_fixture::block(numbered_multis("M"), 0, 5);
    // 8 bytes of header, 32 records of 75 bytes with a checksum each, and F7: 8 + 32 * 76 + 1 =
    // 2441.
    ASSERT_EQ(block.size(), 2441u);
    EXPECT_EQ(k1::block_problem(block, k1::multi_banks[0], 5), "");
    // An undamaged block still has a problem when it is held against the wrong bank or, on the
    // next line, the wrong channel.
    EXPECT_NE(k1::block_problem(block, k1::multi_banks[1], 5), "");
    EXPECT_NE(k1::block_problem(block, k1::multi_banks[0], 1), "");
    const auto sixth = k1::block_record(block, k1::multi_banks[0], 5);
    // Records count from 0, and the name keeps the spaces that fill it up to ten characters.
    EXPECT_EQ(std::string(sixth.begin(), sixth.begin() + 10), "M5        ");
    // On another channel the data and every checksum stay: the block is sound there.
    const Bytes moved = k1::on_channel(block, 12);
    EXPECT_EQ(moved[2], 0x0B);
    EXPECT_TRUE(std::equal(moved.begin() + 3, moved.end(), block.begin() + 3));
    EXPECT_EQ(k1::block_problem(moved, k1::multi_banks[0], 12), "");
    // Skips the header and five whole records to reach the fourth name character of record 5,
    // which is a space. Flipping the lowest bit keeps it a valid data byte, so only the checksum
    // can tell. The report counts from 1: record 5 is IA-6.
    block[8 + 5 * 76 + 3] ^= 1;
    EXPECT_EQ(k1::block_problem(block, k1::multi_banks[0], 5), "patch IA-6 fails its checksum");
    // The block now has two faults, the bad checksum and the lost F7. The length is what gets
    // reported, so it is looked at before any record is.
    block.pop_back();
    EXPECT_EQ(k1::block_problem(block, k1::multi_banks[0], 5), "2440 bytes instead of 2441");
}

TEST(MultiMessages, WhatADumpWritesInto) {
    using Kind = k1::DumpTarget::Kind;
    // In the rows that are no dump, kind, number and both texts only fill the places; the loop
    // leaves before it compares them.
    const struct {
        Bytes head; // the first eight bytes; the rest does not count
        bool dump;
        Kind kind;
        int number;
        const char* block;
        const char* name;
    } cases[] = {
        {{0xF0, 0x40, 0x00, 0x20, 0x00, 0x03, 0x00, 0x05}, true, Kind::single, 5, "INT I", "IA6"},
        {{0xF0, 0x40, 0x0F, 0x20, 0x00, 0x03, 0x01, 0x3F},
         true,
         Kind::single,
         127,
         "CARD e",
         "eD8"},
        {{0xF0, 0x40, 0x00, 0x20, 0x00, 0x03, 0x00, 0x40},
         true,
         Kind::multi,
         0,
         "INT multis",
         "multi IA-1"},
        {{0xF0, 0x40, 0x03, 0x20, 0x00, 0x03, 0x01, 0x5F},
         true,
         Kind::multi,
         63,
         "CARD multis",
         "multi ED-8"},
        {{0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x01, 0x20},
         true,
         Kind::block,
         96,
         "CARD e",
         "CARD e"},
        {{0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x00, 0x40},
         true,
         Kind::block,
         0,
         "INT multis",
         "INT multis"},
        // Past the multis, no such block, no such memory, no dump, another machine.
        {{0xF0, 0x40, 0x00, 0x20, 0x00, 0x03, 0x00, 0x60}, false, Kind::block, 0, "", ""},
        {{0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x00, 0x10}, false, Kind::block, 0, "", ""},
        {{0xF0, 0x40, 0x00, 0x20, 0x00, 0x03, 0x02, 0x00}, false, Kind::block, 0, "", ""},
        {{0xF0, 0x40, 0x00, 0x01, 0x00, 0x03, 0x00, 0x00}, false, Kind::block, 0, "", ""},
        {{0xF0, 0x40, 0x00, 0x20, 0x00, 0x04, 0x00, 0x00}, false, Kind::block, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto t = k1::dump_target(c.head);
        ASSERT_EQ(t.has_value(), c.dump);
        // An empty target is the expected answer for the last rows, and there is nothing in it to
        // read.
        if (!t) continue;
        EXPECT_EQ(t->kind, c.kind);
        // Singles count through both memories, 64 to each: place 0x3F of the card is 64 + 63 =
        // 127. Multis count 32 to each, so 0x5F on the card is 32 + 31 = 63. A block of singles
        // has the number of its first slot: CARD e is 64 + 32 = 96.
        EXPECT_EQ(t->number, c.number);
        // A single or multi dump also carries the block it lies in, which is how a plan can choose
        // or group it by block. The text is compared, not the pointer.
        EXPECT_STREQ(t->bank.name, c.block);
        EXPECT_EQ(t->name(), c.name);
    }
}

TEST(DumpFile, DumpsKeptOthersSkippedDamagedRefused) {
    const Bytes block = block_of("B");
    Bytes single = k1::single_dump(simple("One"), 37, 2);
    // Memory 1 makes this the block of the card's multis.
    Bytes bad_multi = multi_fixture::block(numbered_multis("M"), 1);
    // Byte 100 lies in the data of the second record, which starts at 8 + 76 = 84. The length and
    // the framing stay right, so the checksum alone gives the damage away.
    bad_multi[100] ^= 1;
    // A copy, so that the message without the extra byte is still there to compare with the one
    // read back.
    Bytes timed = single;
    timed.insert(timed.begin() + 40, 0xF8); // a clock byte inside the message, as on the wire
    const Bytes answer = {0xF0, 0x40, 0x00, 0x40, 0x00, 0x03, 0xF7};
    const Bytes other = {0xF0, 0x43, 0x10, 0x00, 0xF7};
    // The pieces that are no dumps stand around the good ones and the tail belongs to no message,
    // so the reader has to find its place again after each of them.
    const Bytes file = cat({other, block, answer, bad_multi, timed, {0x90, 0x3C}});
    std::string refusal;
    const corvlib::DumpFile got = corvlib::read_dump_file(file, refusal);
    // A refusal is about the whole file. Damage inside one message leaves it empty and goes to the
    // list of errors.
    EXPECT_EQ(refusal, "");
    ASSERT_EQ(got.dumps.size(), 2u);
    EXPECT_EQ(got.dumps[0].target.name(), "INT I");
    // The five bytes of the foreign message come first.
    EXPECT_EQ(got.dumps[0].offset, 5);
    EXPECT_EQ(got.dumps[0].message, block);
    // Slot 37 is 32 + 5, the sixth single of the second group.
    EXPECT_EQ(got.dumps[1].target.name(), "iA6");
    // The clock byte has been taken out, so the kept message has its plain length again.
    EXPECT_EQ(got.dumps[1].message, single);
    ASSERT_EQ(got.errors.size(), 1u);
    // The offset is where the damaged message begins, not the byte that is wrong in it.
    EXPECT_EQ(got.errors[0].offset, static_cast<long>(5 + block.size() + answer.size()));
    EXPECT_NE(got.errors[0].text.find("CARD multis is not whole"), std::string::npos);
    EXPECT_EQ(got.warnings.size(), 3u);
    // Only the kept dumps are counted; the damaged block of multis is not among them.
    EXPECT_EQ(corvlib::dump_count_text(got.dumps), "1 block and 1 single dump");

    // The same dumps in a MIDI file: each where its F0 lies in the file.
    const Bytes mid = multi_fixture::midi_file({block, single});
    const corvlib::DumpFile from_mid = corvlib::read_dump_file(mid, refusal);
    EXPECT_EQ(refusal, "");
    ASSERT_EQ(from_mid.dumps.size(), 2u);
    EXPECT_TRUE(from_mid.errors.empty());
    for (const corvlib::FileDump& d : from_mid.dumps)
        EXPECT_EQ(mid[static_cast<std::size_t>(d.offset)], 0xF0);
    // In a MIDI file the length of the event stands between the F0 and the rest, so the message
    // does not lie there in one piece. The reader has to join it again to equal the original.
    EXPECT_EQ(from_mid.dumps[0].message, block);
    EXPECT_EQ(from_mid.dumps[1].message, single);

    // A cut dump is an error; a file that is neither kind is refused.
    const Bytes cut(block.begin(), block.begin() + 1000);
    // The first 1000 bytes hold the F0 and no F7, so the end of the data cuts the message short.
    EXPECT_EQ(corvlib::read_dump_file(cut, refusal).errors.size(), 1u);
    // The returned dumps are dropped, because only the refusal text matters here.
    corvlib::read_dump_file(bytes_of("MZ\x90\x00"), refusal);
    EXPECT_NE(refusal, "");

    // A file of nothing but faults: a few of them and a count.
    const corvlib::DumpFile faults = corvlib::read_dump_file(Bytes(100'000, 0xF0), refusal);
    // Each F0 begins a message that the next one, or the end of the file, breaks off. That makes
    // 100,000 faults, of which only the first few are kept as text.
    EXPECT_EQ(faults.errors.size(), static_cast<std::size_t>(corvlib::diagnostics_per_kind));
    ASSERT_EQ(faults.unshown.size(), 1u);
    // The faults shown and the count of those left out add up to all 100,000, so none goes missing
    // silently.
    EXPECT_EQ(faults.unshown[0].count, 100'000 - corvlib::diagnostics_per_kind);
}

namespace {

// A file's dumps, read back as restore reads them.
std::vector<corvlib::FileDump> dumps_of(const Bytes& file) {
    // Goes through the real reader, so the plans below get true offsets and targets. Any refusal
    // or error fails the test that called, since a dump lost here would make its expected plan
    // wrong.
    std::string refusal;
    corvlib::DumpFile d = corvlib::read_dump_file(file, refusal);
    EXPECT_EQ(refusal, "");
    EXPECT_TRUE(d.errors.empty());
    return d.dumps;
}

} // namespace

TEST(RestorePlan, OnlyTakesTheBlocksItsWordsName) {
    const struct {
        const char* text;
        const char* blocks; // of INT I, INT i, INT multis, CARD E, CARD e, CARD multis: 1 taken
    } cases[] = {
        {"int", "111000"},
        {"card", "000111"},
        {"singles", "110110"},
        {"multis", "001001"},
        {"I", "100000"},
        {"i", "010000"},
        {"E", "000100"},
        {"e", "000010"},
        {"int-multis", "001000"},
        {"card-multis", "000001"},
        {"int,card-multis", "111001"},
        {"I,E,e", "100110"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string why;
        const auto part = corvlib::parse_memory_part(c.text, why);
        // Must stop the test when parsing fails, because the part is dereferenced below.
        ASSERT_TRUE(part) << why;
        std::string got;
        // One digit for each block, in the order of memory_blocks. A change of that order changes
        // all the expected strings.
        for (const k1::Bank& b : k1::memory_blocks) got += part->takes(b) ? '1' : '0';
        EXPECT_EQ(got, c.blocks);
    }
    // An empty word is refused wherever it stands: alone, at the end, at the start or between two
    // commas. The others are a word in the wrong case and two that are close to valid ones.
    for (const char* bad : {"", "INT", "int,", ",card", "int,,card", "multi", "ii"}) {
        std::string why;
        EXPECT_FALSE(corvlib::parse_memory_part(bad, why)) << bad;
        EXPECT_NE(why.find("--only takes"), std::string::npos) << why;
    }
}

TEST(RestorePlan, StepsInFileOrderOnTheK1sChannelBlocksInMemoryOrder) {
    const auto ms = numbered_multis("M");
    // Multis 32-63 are the card's, so 33 is its second, EA-2.
    const Bytes one_multi = k1::multi_dump(k1::MultiView(ms[1]), 33, 1);
    const Bytes file = cat(
        {block_of("L", 96), k1::single_dump(simple("Five"), 4, 3), one_multi, block_of("U", 0)});
    const auto dumps = dumps_of(file);
    // The dumps come on several channels, but each step has to be sent on the one given here; 16
    // is written as 0x0F in byte 2.
    const corvlib::RestorePlan all = corvlib::plan_restore(dumps, corvlib::whole_memory, 16);
    ASSERT_EQ(all.steps.size(), 4u);
    const char* names[] = {"CARD e", "IA5", "multi EA-2", "INT I"};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(all.steps[k].target.name(), names[k]);
        EXPECT_EQ(all.steps[k].dump[2], 0x0F);
        // Changing the channel replaces one byte and never the length. The offset still leads back
        // to the dump in the file.
        EXPECT_EQ(all.steps[k].dump.size(), dumps[k].message.size());
        EXPECT_EQ(all.steps[k].offset, dumps[k].offset);
    }
    std::vector<std::string> blocks;
    for (const k1::Bank& b : all.blocks) blocks.push_back(b.name);
    // Each block that a step touches is listed once, though both IA5 and the block dump write into
    // INT I. The single multi brings in CARD multis. The order is that of memory, not of the file.
    EXPECT_EQ(blocks, (std::vector<std::string>{"INT I", "CARD e", "CARD multis"}));

    std::string why;
    // A dump of one patch is chosen by the block it lies in: EA-2 stays with the card, while IA5
    // drops out together with INT I.
    const corvlib::RestorePlan card =
        corvlib::plan_restore(dumps, *corvlib::parse_memory_part("card", why), 1);
    ASSERT_EQ(card.steps.size(), 2u);
    EXPECT_EQ(card.steps[0].target.name(), "CARD e");
    EXPECT_EQ(card.steps[1].target.name(), "multi EA-2");
    // No dump in the file writes into INT i, which gives an empty plan and not an error.
    EXPECT_TRUE(
        corvlib::plan_restore(dumps, *corvlib::parse_memory_part("i", why), 1).steps.empty());

    // What INT I holds afterwards: the block's 32 records. The single dump of IA5 came before
    // the block, which writes IA5 again.
    const auto want = corvlib::expected_records(all, k1::banks[0]);
    const auto upper = block_of("U", 0);
    for (int i = 0; i < 32; ++i) {
        // A record is optional, and it has to be there before the comparison below reads it.
        ASSERT_TRUE(want[static_cast<std::size_t>(i)]);
        const auto r = k1::block_record(upper, k1::banks[0], i);
        EXPECT_TRUE(std::equal(r.begin(), r.end(), want[static_cast<std::size_t>(i)]->begin()));
    }
    const auto multis = corvlib::expected_records(all, k1::multi_banks[1]);
    // Multi 33 is record 33 - 32 = 1 of its block. The plan writes none of the others, so it has
    // no expectation for them.
    for (int i = 0; i < 32; ++i) EXPECT_EQ(multis[static_cast<std::size_t>(i)].has_value(), i == 1);
    // What is expected is the bare 75 bytes of the multi, without header or checksum.
    EXPECT_EQ(*multis[1], Bytes(ms[1].begin(), ms[1].end()));
}

TEST(RestorePlan, SummaryNamesEachRunOfStates) {
    using midi::SlotState;
    // An optional without a state is a step that was never tried. The summary lists such steps as
    // not written, together with those that have that state.
    const std::optional<SlotState> w = SlotState::written, u = SlotState::not_confirmed,
                                   n = SlotState::not_written, none;
    Bytes file =
        cat({block_of("A", 0), block_of("B", 32), multi_fixture::block(numbered_multis("M"), 0),
             block_of("C", 64), block_of("D", 96)});
    // 0-3 are neighbours and shrink to the range IA1-IA4. 8 and 40 stand alone: 40 is 32 + 8,
    // which gives iB1.
    for (int s : {0, 1, 2, 3, 8, 40}) file = cat({file, k1::single_dump(simple("S"), s, 1)});
    const auto ms = numbered_multis("M");
    // Three neighbours and one apart, so both the plural range and the singular form of the multis
    // appear.
    for (int m : {0, 1, 2, 5}) file = cat({file, k1::multi_dump(k1::MultiView(ms[m]), m, 1)});
    corvlib::RestorePlan plan = corvlib::plan_restore(dumps_of(file), corvlib::whole_memory, 1);
    // 5 blocks, 6 singles and 4 multis. The state lists below count on this number and order.
    ASSERT_EQ(plan.steps.size(), 15u);
    // "written" and "not written" appear even when empty, then with "none"; "not confirmed" is
    // left out when no step has that state. A run breaks where the state changes: with the twelfth
    // step unconfirmed, IA-1 stands apart and the range starts at IA-2.
    const struct {
        std::vector<std::optional<SlotState>> states;
        const char* summary;
    } cases[] = {
        {{w, w, u},
         "written: INT I and INT i; not confirmed: INT multis; not written: CARD E, "
         "CARD e, IA1-IA4, IB1, iB1, multis IA-1 to IA-3 and multi IA-6"},
        {{n},
         "written: none; not written: INT I, INT i, INT multis, CARD E, CARD e, IA1-IA4, "
         "IB1, iB1, multis IA-1 to IA-3 and multi IA-6"},
        {{w, w, w, w, w, w, w, w, w, w, w, u},
         "written: INT I, INT i, INT multis, CARD E, CARD e, IA1-IA4, IB1 and iB1; not confirmed: "
         "multi IA-1; not written: multis IA-2 to IA-3 and multi IA-6"},
        {{w, w, w, w, w, w, w, w, w, w, w, w, w, w, w},
         "written: INT I, INT i, INT multis, CARD E, CARD e, IA1-IA4, IB1, iB1, multis IA-1 to "
         "IA-3 and multi IA-6; not written: none"},
    };
    for (const auto& c : cases) {
        // The plan is used again for each case, so every step gets a new state. Those past the end
        // of a short list are cleared, or the states of the case before would remain.
        for (std::size_t k = 0; k < plan.steps.size(); ++k)
            plan.steps[k].state = k < c.states.size() ? c.states[k] : none;
        EXPECT_EQ(corvlib::restore_summary(plan), c.summary);
    }
}
