// The SysEx stream reader on real dumps and on the ways a .syx file goes wrong.
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "sysex_reader.hpp"

using namespace fixtures;
using corvlib::read_sysex_stream;

namespace {

// The result is a 97-byte message: 8 bytes of header, 88 of patch and checksum, and the closing
// 0xF7. The offsets expected below rest on that length, so whatever follows one single starts at
// 97.
Bytes single(const std::string& name, int slot = 0) {
    return midi::k1::single_dump(simple(name), slot, 1);
}
// The name is the first ten bytes of the patch, padded with spaces and not terminated, so the
// length is given and expected names keep their trailing spaces. The patch must hold at least ten
// bytes.
std::string name_of(const corvlib::FoundPatch& p) {
    return std::string(reinterpret_cast<const char*>(p.data.data()), 10);
}

struct StreamCase {
    const char* what;
    Bytes bytes;
    int patches, warnings, errors;
    long first_problem_offset; // of the first error, else of the first warning; -1: none
    const char* problem_text;  // a part of that diagnostic
};

// Adding one always changes the byte, and the mask keeps it a data byte: 0x7F becomes 0x00, not
// 0x80, which would cut the message as a status byte and test something else.
Bytes with_bad_checksum(Bytes b, std::size_t at) {
    b[at] = static_cast<std::uint8_t>((b[at] + 1) & 0x7F);
    return b;
}

} // namespace

TEST(SysexReader, StreamsOfMessages) {
    const Bytes a = single("Alpha"), b = single("Beta", 1);
    // A block is 8 + 32 * 88 + 1 = 2825 bytes.
    const Bytes block = block_of("B");
    Bytes multi(85, 0x10);
    multi[0] = 0xF0, multi[1] = 0x40, multi[2] = 0, multi[3] = 0x20, multi[4] = 0, multi[5] = 3,
    multi[6] = 0, multi[7] = 70, multi[84] = 0xF7;
    // The extra byte goes in among the data, so header and closing 0xF7 stay intact and only the
    // length, 86 instead of 85, is wrong.
    Bytes long_multi = multi;
    long_multi.insert(long_multi.begin() + 20, 0x11);
    const Bytes roland = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x00, 0xF7};
    const Bytes request = {0xF0, 0x40, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0xF7};
    // This differs from a K1 message in its sixth byte, 0x04 where the K1's have 0x03.
    const Bytes other_kawai = {0xF0, 0x40, 0x00, 0x20, 0x00, 0x04, 0x00, 0x00, 0xF7};
    const Bytes k1_answer = {0xF0, 0x40, 0x00, 0x40, 0x00, 0x03, 0xF7}; // "written"
    // Properly closed by 0xF7 but only 61 bytes long, so it is the length that gives it away, not
    // a missing end.
    Bytes short_single(a.begin(), a.begin() + 60);
    short_single.push_back(0xF7);
    Bytes cut_by_status(a.begin(), a.begin() + 50);
    cut_by_status.push_back(0x90); // a note on where the dump should go on
    // Clock and active sensing may fall inside a message on the wire; they belong to no message.
    Bytes clocked = a;
    // The later position is filled first, so that 9 still means a place in the original message
    // when its turn comes. The block below is filled from the back for the same reason.
    clocked.insert(clocked.begin() + 40, 0xF8);
    clocked.insert(clocked.begin() + 9, 0xFE);
    Bytes clocked_block = block;
    for (std::size_t at : {2000u, 1000u, 8u})
        clocked_block.insert(clocked_block.begin() + at, 0xF8);

    // Inside a message 0xFE is passed over, but between messages it counts among the stray bytes,
    // hence 3 and not 2. In the damaged block, 8 + 5 * 88 + 87 = 535 is the last byte of the sixth
    // patch: the other 31 are still taken, and the error carries the offset of the block, 0.
    const StreamCase cases[] = {
        {"empty file", {}, 0, 0, 0, -1, ""},
        {"one single", a, 1, 0, 0, -1, ""},
        {"concatenated singles", cat({a, b}), 2, 0, 0, -1, ""},
        {"block dump", block, 32, 0, 0, -1, ""},
        {"block then single", cat({block, a}), 33, 0, 0, -1, ""},
        {"real-time bytes inside a single", cat({clocked, b}), 2, 0, 0, -1, ""},
        {"real-time bytes inside a block", clocked_block, 32, 0, 0, -1, ""},
        {"stray bytes between", cat({a, {0x00, 0x55, 0xFE}, b}), 2, 1, 0, 97, "3 byte(s)"},
        {"stray bytes before", cat({{0x7F}, a}), 1, 1, 0, 0, "1 byte(s)"},
        {"multi counted, not taken", cat({multi, a}), 1, 0, 0, -1, ""},
        {"multi of the wrong length skipped", cat({long_multi, a}), 1, 1, 0, 0,
         "multi dump of the wrong length"},
        {"other maker skipped", cat({roland, a}), 1, 1, 0, 0, "another maker"},
        {"request skipped", cat({a, request}), 1, 1, 0, 97, "not a single dump"},
        {"a K1 answer is a K1 message", cat({k1_answer, a}), 1, 1, 0, 0, "function 0x40"},
        {"other Kawai skipped", cat({other_kawai}), 0, 1, 0, 0, "not for a K1"},
        {"truncated at end of file", cat({a, Bytes(b.begin(), b.begin() + 40)}), 1, 0, 1, 97,
         "file ends"},
        {"truncated by a status byte", cat({cut_by_status, b}), 1, 1, 1, 0, "status byte 0x90"},
        {"single too short", cat({short_single, b}), 1, 0, 1, 0, "truncated single dump"},
        {"bad checksum", cat({a, with_bad_checksum(b, 95)}), 1, 0, 1, 97, "bad checksum"},
        {"bad checksum in a block", with_bad_checksum(block, 8 + 5 * 88 + 87), 31, 0, 1, 0,
         "patch 6 of the block"},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = read_sysex_stream(c.bytes);
        EXPECT_EQ(static_cast<int>(r.patches.size()), c.patches);
        EXPECT_EQ(static_cast<int>(r.warnings.size()), c.warnings);
        EXPECT_EQ(static_cast<int>(r.errors.size()), c.errors);
        // The case is picked by its label, so a change of that text must be made here too. The
        // multi of the wrong length must leave the count at 0.
        EXPECT_EQ(r.multis, c.what == std::string("multi counted, not taken") ? 1 : 0);
        // Where a case has both, as the single cut by a status byte does, only the error's offset
        // and text are checked; the warning is merely counted.
        const auto& first = !r.errors.empty() ? r.errors : r.warnings;
        // A missing diagnostic has already failed the counts above, which do not stop the test, so
        // an empty list must not be indexed here.
        if (c.first_problem_offset >= 0 && !first.empty()) {
            EXPECT_EQ(first[0].offset, c.first_problem_offset);
            EXPECT_NE(first[0].text.find(c.problem_text), std::string::npos) << first[0].text;
        }
    }
}

TEST(SysexReader, PatchesKeepFileOrderAndOffsets) {
    // "One" fills 0 to 96, the stray byte is at 97, the block starts at 98 and "Last" at 2923.
    auto r = read_sysex_stream(cat({single("One"), {0x00}, block_of("Blk"), single("Last")}));
    ASSERT_EQ(r.patches.size(), 34u);
    EXPECT_EQ(name_of(r.patches[0]), "One       ");
    EXPECT_EQ(name_of(r.patches[1]), "Blk1      ");
    EXPECT_EQ(name_of(r.patches[32]), "Blk32     ");
    EXPECT_EQ(name_of(r.patches[33]), "Last      ");
    EXPECT_EQ(r.patches[1].offset, 98);
    EXPECT_EQ(r.patches[33].offset, 98 + 2825);
    // Numbers start at 1 and run through the whole file, not afresh within a block.
    for (int i = 0; i < 34; ++i) EXPECT_EQ(r.patches[i].number, i + 1);
}

TEST(SysexReader, RealDumps) {
    if (!have_testdata()) GTEST_SKIP() << "the real K1 dumps are not at " << CORVANE_TESTDATA_DIR;
    auto rim = read_sysex_stream(read_file(testdata("KawaiK1.iD8.RimSnare.syx")));
    ASSERT_EQ(rim.patches.size(), 1u);
    EXPECT_TRUE(rim.warnings.empty() && rim.errors.empty());
    EXPECT_EQ(name_of(rim.patches[0]), "Rim+Snare ");
    EXPECT_EQ(rim.patches[0].data[10], 99); // volume

    auto multi = read_sysex_stream(read_file(testdata("KawaiK1Multi.init.syx")));
    EXPECT_TRUE(multi.patches.empty());
    EXPECT_TRUE(multi.warnings.empty());
    EXPECT_EQ(multi.multis, 1);
    EXPECT_TRUE(multi.errors.empty());

    auto all = read_sysex_stream(
        cat({read_file(testdata("KawaiK1.init.syx")), read_file(testdata("KawaiK1Multi.init.syx")),
             read_file(testdata("KawaiK1.iD8.RimSnare.syx"))}));
    ASSERT_EQ(all.patches.size(), 2u);
    EXPECT_EQ(name_of(all.patches[0]), "Init Patch");
    // The multi yields no patch, yet its 85 bytes still count towards the offset of what follows.
    EXPECT_EQ(all.patches[1].offset, 97 + 85);
}

// Diagnostics of one kind past the first few are counted, not kept: a file of nothing but faults
// costs a few lines and a count, whatever its length. Kinds are kept apart.
TEST(SysexReader, RepeatedDiagnosticsAreCountedPerKind) {
    // Multi dumps one byte too long: skipped, each with a warning.
    Bytes multi(86, 0x10);
    multi[0] = 0xF0, multi[1] = 0x40, multi[2] = 0, multi[3] = 0x20, multi[4] = 0, multi[5] = 3,
    multi[6] = 0, multi[7] = 70, multi[85] = 0xF7;
    Bytes stream;
    for (int i = 0; i < 40; ++i) stream.insert(stream.end(), multi.begin(), multi.end());
    // Each 0xF0 is a status byte that cuts short the message opened by the one before, and the
    // last meets the end of the file, so this makes 100,000 truncated messages of one byte each.
    stream.insert(stream.end(), 100'000, 0xF0);
    auto r = read_sysex_stream(stream);
    const int kept = corvlib::diagnostics_per_kind;
    ASSERT_EQ(static_cast<int>(r.warnings.size()), kept);
    ASSERT_EQ(static_cast<int>(r.errors.size()), kept);
    EXPECT_EQ(r.warnings[0].kind, "multi dumps of the wrong length");
    EXPECT_EQ(r.errors[0].kind, "truncated SysEx messages");
    // The first ones are those kept, with their own offsets.
    EXPECT_EQ(r.errors[0].offset, 40 * 86);
    // The cut messages lie one byte apart, so with five kept the offsets run from 3440 to 3444.
    EXPECT_EQ(r.errors[kept - 1].offset, 40 * 86 + kept - 1);
    ASSERT_EQ(r.unshown.size(), 2u);
    for (const corvlib::Unshown& u : r.unshown) {
        SCOPED_TRACE(u.kind);
        // With five kept, 99,995 errors and 35 warnings are left to the counts.
        EXPECT_EQ(u.count, u.error ? 100'000 - kept : 40 - kept);
        EXPECT_EQ(u.kind, u.error ? "truncated SysEx messages" : "multi dumps of the wrong length");
    }
    // Five of a kind are all shown, and nothing is counted.
    Bytes five;
    // Exactly at the limit there must be no entry at all, not one with a count of zero.
    for (int i = 0; i < kept; ++i) five.insert(five.end(), multi.begin(), multi.end());
    EXPECT_TRUE(read_sysex_stream(five).unshown.empty());
}
