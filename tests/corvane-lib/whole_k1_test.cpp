// The whole K1 against the simulated one, through the real corvane-lib: a backup holds the six
// blocks as the K1 holds them; a restore puts them all back into a K1 whose memory is another,
// proved by reading back, from the backup as it is and from a MIDI file that holds it; a restore
// refused part-way names what went in, as the K1's memory shows; a backup gets past interfaces
// that spoil long messages; `multis` lists what a file holds; a signal ends both commands
// through their summary.
#include "whole_k1_support.hpp"

#include <pty.h>


#include "midi/k1_messages.hpp"
#include "multi_fixture.hpp"

using namespace fixtures;
using namespace whole_k1;
namespace fs = std::filesystem;

namespace {

const char* const block_names[] = {"INT I", "INT i", "INT multis", "CARD E", "CARD e",
                                   "CARD multis"};

// The lines a backup prints, each a block's name, what it holds and its fingerprint: 12 hex
// digits after "sha256 ". (std::regex would do, but GCC 12 warns about it under the sanitizers.)
std::vector<std::string> fingerprint_lines(const std::string& out) {
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; at < out.size(); at = end + 1) {
        end = out.find('\n', at);
        if (end == std::string::npos) break;
        const std::string line = out.substr(at, end - at);
        const std::size_t mark = line.find(" sha256 ");
        const bool named = std::any_of(std::begin(block_names), std::end(block_names),
                                       [&](const char* n) { return line.rfind(n, 0) == 0; });
        if (!named || mark == std::string::npos || line.size() != mark + 8 + 12) continue;
        if (line.find_first_not_of("0123456789abcdef", mark + 8) != std::string::npos) continue;
        lines.push_back(line + "\n");
    }
    return lines;
}

class WholeK1 : public ::testing::Test {
  protected:
    // A K1 whose every single and multi, internal and card, is drawn from `seed`.
    std::unique_ptr<K1> scrambled(const std::string& name, int seed,
                                  std::vector<std::string> args = {}) {
        args.insert(args.end(), {"--scramble", std::to_string(seed)});
        auto k = std::make_unique<K1>(dir, name, args);
        EXPECT_TRUE(k->ok()) << k->sim->process().all_of_stderr();
        return k;
    }
    ScratchDir dir;
};

} // namespace

TEST_F(WholeK1, BackupKeepsEveryBlockAsTheK1HoldsIt) {
    auto a = scrambled("a", 7, {"--card"});
    const Child r = corvane_lib(dir, {"backup", dir / "whole.syx", "--card", "--port", a->port()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir.path() / "whole.syx"), a->memory());
    const std::vector<std::string> lines = fingerprint_lines(r.out);
    ASSERT_EQ(lines.size(), 6u) << r.out;
    for (int k = 0; k < 6; ++k) EXPECT_EQ(lines[k].rfind(block_names[k], 0), 0u) << lines[k];
    EXPECT_TRUE(has(r.err, "6 blocks, 128 singles and 64 multis from the K1; put them back with: "
                           "corvane-lib restore " +
                           dir / "whole.syx" + " --port " + a->port()))
        << r.err;
    // The same memory on channel 16: other bytes in the file, the same fingerprints.
    auto b = scrambled("b", 7, {"--card", "--channel", "16"});
    const Child r16 = corvane_lib(
        dir, {"backup", dir / "whole16.syx", "--card", "--channel", "16", "--port", b->port()});
    ASSERT_EQ(r16.status, 0) << r16.err;
    EXPECT_EQ(fingerprint_lines(r16.out), lines);
    EXPECT_NE(read_file(dir.path() / "whole16.syx"), read_file(dir.path() / "whole.syx"));
    EXPECT_TRUE(has(r16.err, "--channel 16")) << r16.err;
    // Without --card, the internal memory's three; and a backup never replaces a file.
    const Child internal = corvane_lib(dir, {"backup", dir / "int.syx", "--port", a->port()});
    ASSERT_EQ(internal.status, 0) << internal.err;
    const Bytes memory = a->memory();
    EXPECT_EQ(read_file(dir.path() / "int.syx"), Bytes(memory.begin(), memory.begin() + 8091));
    const Child again = corvane_lib(dir, {"backup", dir / "int.syx", "--port", a->port()});
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(has(again.err, "exists; a backup never replaces a file")) << again.err;
}

// Backup, a K1 whose memory is another, restore --verify: every block as before, byte for byte.
class RestoreFrom : public WholeK1, public ::testing::WithParamInterface<bool> {};

TEST_P(RestoreFrom, EveryBlockReadBackAsItWasBackedUp) {
    const bool midi_file = GetParam();
    auto a = scrambled("a", 7, {"--card"});
    ASSERT_EQ(corvane_lib(dir, {"backup", dir / "whole.syx", "--card", "--port", a->port()}).status,
              0);
    const Bytes before = a->memory();
    std::string source = dir / "whole.syx";
    if (midi_file) {
        source = dir / "whole.mid";
        write_file(source, multi_fixture::midi_file(messages(read_file(dir.path() / "whole.syx"))));
    }
    auto b = scrambled("b", 8, {"--card"});
    const Bytes other = b->memory();
    ASSERT_NE(other, before);
    const Child r = corvane_lib(
        dir, {"restore", source, "--verify", "--backup", dir / "pre.syx", "--port", b->port()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(b->memory(), before);
    for (int k = 0; k < 6; ++k)
        EXPECT_TRUE(has(r.out, "[" + std::to_string(k + 1) + "/6] " + block_names[k]));
    EXPECT_TRUE(has(r.err, "verified: INT I, INT i, INT multis, CARD E, CARD e and CARD multis "
                           "read back as sent, byte for byte"))
        << r.err;
    // What it overwrote was kept first.
    EXPECT_EQ(read_file(dir.path() / "pre.syx"), other);
}

INSTANTIATE_TEST_SUITE_P(File, RestoreFrom, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "MidiFile" : "SysExFile"; });

// A restore that the K1 refuses part-way: what went in and what did not, as its memory shows.
struct Refusal {
    const char* name;
    std::vector<std::string> k1_args;
    std::vector<std::string> restore_args;
    std::vector<std::string> said; // on standard error
    const char* summary;
    std::vector<bool> restored; // of the six blocks: holds the file's afterwards
};

void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.name;
}

class RefusedPartWay : public WholeK1, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedPartWay, NamesWhatWentInAsTheK1Holds) {
    const Refusal& c = GetParam();
    // The file: the whole memory of one K1 ...
    auto a = scrambled("a", 7, {"--card"});
    write_file(dir.path() / "whole.syx", a->memory());
    // ... into another, which refuses part of it.
    auto b = scrambled("b", 8, c.k1_args);
    const Bytes before = b->memory();
    std::vector<std::string> args = {"restore", dir / "whole.syx", "--port", b->port()};
    args.insert(args.end(), c.restore_args.begin(), c.restore_args.end());
    for (std::string& a : args)
        if (a == "PRE") a = dir / "pre.syx";
    const Child r = corvane_lib(dir, args);
    EXPECT_EQ(r.status, 1) << r.err;
    for (const std::string& part : c.said) EXPECT_TRUE(has(r.err, part)) << r.err;
    EXPECT_TRUE(has(r.err, std::string("corvane-lib: ") + c.summary + "\n")) << r.err;
    const Bytes after = b->memory();
    const Bytes file = read_file(dir.path() / "whole.syx");
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(block(after, k), block(c.restored[k] ? file : before, k)) << block_names[k];
}

INSTANTIATE_TEST_SUITE_P(
    K1, RefusedPartWay,
    ::testing::Values(
        Refusal{"ProtectOnAfterTwoWrites",
                {"--card", "--protect-after-writes", "2"},
                {"--no-backup"},
                {"INT multis not written: the K1 answered protect on (turn the K1's memory "
                 "protect off)"},
                "written: INT I and INT i; not written: INT multis, CARD E, CARD e and CARD "
                "multis",
                {true, true, false, false, false, false}},
        // The backup keeps the internal memory; the card's blocks, which are not there, are
        // refused after it went in.
        Refusal{"NoCard",
                {},
                {"--backup", "PRE"},
                {"the K1 has no memory card: nothing of CARD E, CARD e and CARD multis to back up",
                 "INT I, INT i and INT multis kept in",
                 "CARD E not written: the K1 answered no card"},
                "written: INT I, INT i and INT multis; not written: CARD E, CARD e and CARD "
                "multis",
                {true, true, true, false, false, false}},
        // The K1 stores the block, but its answer never comes back: not "not written".
        Refusal{"AnswerLost",
                {"--card", "--no-return"},
                {"--no-backup"},
                {"INT I not confirmed: no response"},
                "written: none; not confirmed: INT I; not written: INT i, INT multis, CARD E, "
                "CARD e and CARD multis",
                {true, false, false, false, false, false}},
        // The K1 finds the block damaged on its way: --gap is suggested.
        Refusal{"WriteErrorOnTheWay",
                {"--card", "--damage-long"},
                {"--no-backup"},
                {"INT I not written: the K1 answered write error",
                 "if the MIDI interface loses bytes of SysEx sent at full speed, --gap 1000 "
                 "paces them"},
                "written: none; not written: INT I, INT i, INT multis, CARD E, CARD e and CARD "
                "multis",
                {false, false, false, false, false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

// An interface that holds 128 bytes: a block written at full speed loses its end and is never
// answered; paced by --gap it goes in, and the read-back, whose blocks come back cut, is made
// patch by patch.
TEST_F(WholeK1, GapPacesABlockForAnInterfaceThatLosesBytes) {
    auto a = scrambled("a", 7);
    write_file(dir.path() / "whole.syx", a->memory());
    const Bytes file = read_file(dir.path() / "whole.syx");
    auto b = scrambled("b", 8, {"--drop-after", "128"});
    const Bytes before = b->memory();
    const Child fast = corvane_lib(
        dir, {"restore", dir / "whole.syx", "--only", "I", "--no-backup", "--port", b->port()});
    EXPECT_EQ(fast.status, 1);
    EXPECT_TRUE(has(fast.err, "INT I not confirmed: no response")) << fast.err;
    EXPECT_EQ(block(b->memory(), 0), block(before, 0));
    const Child paced = corvane_lib(dir, {"restore", dir / "whole.syx", "--only", "I",
                                          "--no-backup", "--verify", "--gap", "400", "--port",
                                          b->port()});
    ASSERT_EQ(paced.status, 0) << paced.err;
    EXPECT_TRUE(has(paced.err, "INT I came spoilt twice")) << paced.err;
    EXPECT_TRUE(has(paced.err, "verified: INT I read back as sent")) << paced.err;
    const Bytes after = b->memory();
    EXPECT_EQ(block(after, 0), block(file, 0));
    for (int k = 1; k < 6; ++k) EXPECT_EQ(block(after, k), block(before, k));
}

TEST_F(WholeK1, OnlyAPartGoesIn) {
    auto a = scrambled("a", 7, {"--card"});
    write_file(dir.path() / "whole.syx", a->memory());
    auto b = scrambled("b", 8, {"--card"});
    const Bytes before = b->memory();
    const Bytes file = read_file(dir.path() / "whole.syx");
    const Child dry = corvane_lib(dir, {"restore", dir / "whole.syx", "--only", "multis,e",
                                        "--dry-run", "--port", b->port()});
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_TRUE(has(dry.out, "INT multis   block of 32 multis IA-1 to ID-8  from offset 5650\n"))
        << dry.out;
    EXPECT_TRUE(has(dry.out, "3 dumps for INT multis, CARD e and CARD multis on channel 1; backup "
                             "of INT multis, CARD e and CARD multis to k1-backup-"))
        << dry.out;
    EXPECT_EQ(b->memory(), before) << "the dry run sent something";
    const Child r = corvane_lib(dir, {"restore", dir / "whole.syx", "--only", "multis,e",
                                      "--no-backup", "--verify", "--port", b->port()});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes after = b->memory();
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(block(after, k), block(k == 2 || k == 4 || k == 5 ? file : before, k))
            << block_names[k];
    const Child none = corvane_lib(dir, {"restore", dir / "whole.syx", "--only", "e", "--only",
                                         "I", "--port", b->port()});
    EXPECT_EQ(none.status, 2);
    const Child bad = corvane_lib(dir, {"restore", dir / "whole.syx", "--only", "ints"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(has(bad.err, "not \"ints\"")) << bad.err;
}

// A damaged file sends nothing; a file of one-patch dumps goes in one answered dump at a time.
TEST_F(WholeK1, DamagedFileSendsNothingOnePatchDumpsGoInOneByOne) {
    auto b = scrambled("b", 8, {"--card"});
    const Bytes before = b->memory();
    Bytes broken = block_of("X", 0);
    broken[500] ^= 1;
    write_file(dir.path() / "broken.syx", cat({block_of("Y", 32), broken}));
    const Child r = corvane_lib(dir, {"restore", dir / "broken.syx", "--port", b->port()});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.err, "offset 2825: the dump of INT I is not whole: patch IA6 fails its "
                           "checksum")) << r.err;
    EXPECT_TRUE(has(r.err, "nothing sent")) << r.err;
    EXPECT_EQ(b->memory(), before);

    const auto solo = multi_fixture::record("Solo", {});
    const Bytes ones = cat({midi::k1::single_dump(simple("One"), 70, 4),
                            midi::k1::multi_dump(midi::k1::MultiView(solo), 35, 4)});
    write_file(dir.path() / "ones.syx", ones);
    const Child o = corvane_lib(
        dir, {"restore", dir / "ones.syx", "--no-backup", "--verify", "--port", b->port()});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(has(o.out, "[1/2] EA7          one single")) << o.out;
    EXPECT_TRUE(has(o.out, "[2/2] multi EA-4   one multi")) << o.out;
    const Bytes after = b->memory();
    // EA7 and multi EA-4 of the card hold the dumps; nothing else changed.
    Bytes want = before;
    const auto one = simple("One");
    std::copy(one.begin(), one.end(), want.begin() + 8091 + 8 + 6 * 88);
    want[8091 + 8 + 6 * 88 + 87] = midi::k1::checksum(one.data(), 87);
    std::copy(solo.begin(), solo.end(), want.begin() + 13741 + 8 + 3 * 76);
    want[13741 + 8 + 3 * 76 + 75] = midi::k1::checksum(solo.data(), 75);
    EXPECT_EQ(after, want);
}

struct SpoiltLine {
    const char* name;
    std::vector<std::string> k1_args;
};

void PrintTo(const SpoiltLine& s, std::ostream* os) {
    *os << s.name;
}

class BackupThrough : public WholeK1, public ::testing::WithParamInterface<SpoiltLine> {};

// An interface that spoils every long message: each block patch by patch, whole all the same.
TEST_P(BackupThrough, SpoiltBlocksComePatchByPatch) {
    auto a = scrambled("a", 7, GetParam().k1_args);
    const Child r = corvane_lib(dir, {"backup", dir / "whole.syx", "--port", a->port()});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes memory = a->memory();
    EXPECT_EQ(read_file(dir.path() / "whole.syx"), Bytes(memory.begin(), memory.begin() + 8091));
    for (const char* name : {"INT I", "INT i", "INT multis"})
        EXPECT_TRUE(has(r.err, std::string(name) + " came spoilt twice (")) << r.err;
    EXPECT_TRUE(has(r.err, "so it was asked for patch by patch")) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Interface, BackupThrough,
                         ::testing::Values(SpoiltLine{"DamagesLongMessages", {"--damage-long"}},
                                           SpoiltLine{"DropsAfter512Bytes", {"--drop-after", "512"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WholeK1, BackupThatCannotBeMadeWritesNothing) {
    auto a = scrambled("a", 7);
    const Child r = corvane_lib(dir, {"backup", dir / "whole.syx", "--card", "--port", a->port()});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.err, "the K1 has no memory card, so CARD E cannot be backed up (leave out "
                           "--card, or insert the card)"))
        << r.err;
    EXPECT_TRUE(has(r.err, "nothing written")) << r.err;
    EXPECT_FALSE(fs::exists(dir.path() / "whole.syx"));
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().rfind(".corvane-lib-", 0), std::string::npos);
}

TEST_F(WholeK1, MultisOfTheRealDump) {
    if (!have_testdata()) GTEST_SKIP() << "no K1 test data in " << CORVANE_TESTDATA_DIR;
    const Child r = corvane_lib(dir, {"multis", testdata("KawaiK1Multi.init.syx")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ID-8  INIT MULTI  volume 99\n"
                     "  1  iD1              keys C-2 to G8    channel 1   keyboard\n"
                     "  2  IA1              keys C-2 to G8    channel 2   MIDI\n"
                     "  3  IA4              keys C-2 to G8    channel 3   MIDI\n"
                     "  4  iC8              keys C-2 to G8    channel 4   MIDI\n"
                     "  5  IB6              keys C-2 to G8    channel 5   MIDI\n"
                     "  6  IC8              keys C-2 to G8    channel 6   MIDI\n"
                     "  7  ID6              keys C-2 to G8    channel 7   MIDI\n"
                     "  8  iC7              keys C-2 to G8    channel 8   MIDI\n");
    const Child singles = corvane_lib(dir, {"multis", testdata("KawaiK1.init.syx")});
    EXPECT_EQ(singles.status, 1);
    EXPECT_TRUE(has(singles.err, "holds no multi (1 single dump)")) << singles.err;
}

// The multis of k1sim's blocks, as a backup keeps them: the names of the singles they play come
// from the same file, the card's multis play the card's singles.
TEST_F(WholeK1, MultisOfTheK1sBlocks) {
    std::array<multi_fixture::Sec, 8> secs = {{{63, 36, 96, 16, 0},
                                               {0, 0, 127, 1, 1},
                                               {5, 60, 60, 9, 2},
                                               {7, 0, 127, 2, 3}}};
    for (int s = 4; s < 8; ++s) secs[s].mode = 3;
    std::vector<multi_fixture::Record> multis(32, multi_fixture::record("Plain", {}));
    multis[9] = multi_fixture::record("Split Lead", secs, 77);
    write_file(dir.path() / "load.syx",
               cat({block_of("Up", 0), block_of("Low", 32), multi_fixture::block(multis, 0)}));
    auto a = std::make_unique<K1>(dir, "a", std::vector<std::string>{"--card", "--load", dir / "load.syx"});
    ASSERT_TRUE(a->ok());
    ASSERT_EQ(corvane_lib(dir, {"backup", dir / "whole.syx", "--card", "--port", a->port()}).status, 0);
    const Child r = corvane_lib(dir, {"multis", dir / "whole.syx"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.out, "IB-2  Split Lead  volume 77\n"
                           "  1  iD8  Low32       keys C1 to C6     channel 16  keyboard\n"
                           "  2  IA1  Up1         keys C-2 to G8    channel 1   MIDI\n"
                           "  3  IA6  Up6         keys C3 to C3     channel 9   keyboard and MIDI\n"
                           "  4  off\n"
                           "  5  off\n"))
        << r.out;
    // k1sim's own card multis: sections 1-8 play EA1-EA8, its init singles, over all keys.
    EXPECT_TRUE(has(r.out, "EA-1  Init        volume 80\n"
                           "  1  EA1  Init        keys C-2 to G8    channel 1   keyboard\n"))
        << r.out;
    EXPECT_TRUE(has(r.out, "ED-8  Init        volume 80\n")) << r.out;
    std::size_t lines = std::count(r.out.begin(), r.out.end(), '\n');
    EXPECT_EQ(lines, 64u * 9u);
}

// TERM while a backup waits for its second block: its summary, no file, no temporary file, 143.
TEST_F(WholeK1, SignalEndsBackupThroughItsSummary) {
    auto a = scrambled("a", 7, {"--card"});
    const Bytes request = {0xF0, 0x40, 0x00, 0x01, 0x00, 0x03};
    const Child r = corvane_lib_until(dir, {"backup", dir / "whole.syx", "--port", a->port()},
                                      SIGTERM, [&] { return received_count(a->log, request) >= 2; });
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
    EXPECT_TRUE(has(r.err, "interrupted")) << r.err;
    EXPECT_TRUE(has(r.err, "nothing written")) << r.err;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        const std::string name = e.path().filename().string();
        EXPECT_NE(name, "whole.syx");
        EXPECT_EQ(name.rfind(".corvane-lib-", 0), std::string::npos) << name;
    }
}

// TERM while the third block of a restore waits for its answer: what went in, what may have,
// what did not, as the K1 holds it.
TEST_F(WholeK1, SignalEndsRestoreThroughItsSummary) {
    auto a = scrambled("a", 7, {"--card"});
    write_file(dir.path() / "whole.syx", a->memory());
    auto b = scrambled("b", 8, {"--card"});
    const Bytes before = b->memory();
    const Bytes dump = {0xF0, 0x40, 0x00, 0x21, 0x00, 0x03};
    const Child r = corvane_lib_until(
        dir, {"restore", dir / "whole.syx", "--no-backup", "--port", b->port()}, SIGTERM,
        [&] { return received_count(b->log, dump) >= 3; });
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
    EXPECT_TRUE(has(r.err, "interrupted")) << r.err;
    EXPECT_TRUE(has(r.err, "written: INT I and INT i; not confirmed: INT multis; not written: "
                           "CARD E, CARD e and CARD multis"))
        << r.err;
    const Bytes after = b->memory(), file = read_file(dir.path() / "whole.syx");
    for (int k : {0, 1}) EXPECT_EQ(block(after, k), block(file, k));
    for (int k : {3, 4, 5}) EXPECT_EQ(block(after, k), block(before, k));
}

// A send names, before anything goes out, the multis whose sections that play a slot it will
// overwrite; the dry run asks the K1 when one answers, and goes on without when none does.
TEST_F(WholeK1, SendNamesTheMultisThatPlayWhatItOverwrites) {
    using multi_fixture::Sec;
    std::array<Sec, 8> lead{}, pads{}, none{};
    for (auto* secs : {&lead, &pads, &none})
        for (Sec& s : *secs) s.mode = 3;
    lead[0] = {0, 0, 127, 1, 0}, lead[1] = {5, 0, 127, 2, 2}, lead[2] = {7, 0, 127, 3, 3};
    pads[3] = {0, 0, 127, 4, 1}, pads[6] = {1, 0, 127, 5, 0};
    std::vector<multi_fixture::Record> multis(32, multi_fixture::record("Quiet", none));
    multis[0] = multi_fixture::record("Lead", lead);
    multis[9] = multi_fixture::record("Pads", pads);
    write_file(dir.path() / "load.syx", multi_fixture::block(multis, 0));
    Bytes group;
    for (int i = 0; i < 8; ++i) group = cat({group, midi::k1::single_dump(simple("N" + std::to_string(i)), i, 1)});
    write_file(dir.path() / "new.syx", group);
    ASSERT_EQ(corvane_lib(dir, {"build", dir / "lib.K1", dir / "new.syx"}).status, 0);
    auto k1 = std::make_unique<K1>(dir, "k1", std::vector<std::string>{"--load", dir / "load.syx"});
    ASSERT_TRUE(k1->ok());
    const Bytes before = k1->memory();
    const std::vector<std::string> said = {
        "corvane-lib: IA1 is played by 2 multis: IA-1 \"Lead\" and IB-2 \"Pads\"\n",
        "corvane-lib: IA2 is played by 1 multi: IB-2 \"Pads\"\n",
        "corvane-lib: IA6 is played by 1 multi: IA-1 \"Lead\"\n"};
    const std::vector<std::string> send = {"send", dir / "lib.K1", "--group", "new", "--port",
                                           k1->port()};
    const Child dry = corvane_lib(dir, with(send, {"--dry-run"}));
    ASSERT_EQ(dry.status, 0) << dry.err;
    for (const std::string& line : said) EXPECT_TRUE(has(dry.err, line)) << dry.err;
    // IA8 is played only by a section that is off.
    EXPECT_FALSE(has(dry.err, "IA8 is")) << dry.err;
    EXPECT_TRUE(has(dry.out, "nothing sent (dry run)")) << dry.out;
    EXPECT_EQ(k1->memory(), before);

    const Child real = corvane_lib(dir, with(send, {"--no-backup"}));
    ASSERT_EQ(real.status, 0) << real.err;
    for (const std::string& line : said) EXPECT_TRUE(has(real.err, line)) << real.err;
    // ... and the send goes on.
    EXPECT_TRUE(has(real.out, "[8/8] IA8")) << real.out;
    EXPECT_NE(k1->memory(), before);

    // Nothing answers on the port: the dry run says the multis could not be checked.
    int master = -1, slave = -1;
    char name[256] = "";
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    const Child blind = corvane_lib(
        dir, {"send", dir / "lib.K1", "--group", "new", "--dry-run", "--port", name});
    ::close(master), ::close(slave);
    EXPECT_EQ(blind.status, 0) << blind.err;
    EXPECT_TRUE(has(blind.err, "multis could not be checked: no K1 answers on MIDI channel 1"))
        << blind.err;
    EXPECT_TRUE(has(blind.out, "nothing sent (dry run)")) << blind.out;
}
