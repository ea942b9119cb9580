// Sending a group to the simulated K1 over its pty: the slots end up holding exactly the group,
// the backup holds exactly what they held before and puts it back, each K1 answer is reported
// and stops the send, and a failed backup sends nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "corvane-lib/fixtures.hpp"
#include "k1sim/k1sim_process.hpp"
#include "library_file.hpp"
#include "support/pty_harness.hpp"
#include "text.hpp"

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

// What the K1 holds before the send: 128 different singles, internal 0-63, then the card.
std::vector<library::PatchRecord> old_patches() {
    std::vector<library::PatchRecord> ps;
    for (int n = 0; n < 128; ++n)
        ps.push_back(patch("Old " + std::to_string(n),
                           {Src{.wave = 1 + n * 7 % 256, .attack = n % 60, .decay = n * 37 % 101},
                            Src{.wave = 1 + n * 11 % 256, .level = n % 2 ? 90 : 0}}));
    return ps;
}

// The patches of the group to send, all different from every old one.
std::vector<library::PatchRecord> new_patches(int n) {
    std::vector<library::PatchRecord> ps;
    for (int i = 0; i < n; ++i)
        ps.push_back(patch("New " + std::to_string(i),
                           {Src{.wave = 1 + i * 5 % 256, .attack = 61 + i % 40, .sustain = i % 90},
                            Src{.wave = 2 + i, .level = 70}}));
    return ps;
}

Bytes blocks_of(const std::vector<library::PatchRecord>& ps, int first_bank, int banks) {
    Bytes out;
    for (int k = first_bank; k < first_bank + banks; ++k) {
        Bytes b = fixtures::block_dump(&ps[k * 32], k * 32, 1);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

std::string library_group(const corvlib::LibraryView& v) {
    return corvlib::right_trim(v.group_names[1]);
}

const Bytes dump_head = {0xF0, 0x40, 0x00, 0x20, 0x00, 0x03};

class SendGroup : public ::testing::Test {
  protected:
    void start_k1(std::vector<std::string> args = {}, bool card = true) {
        write_file(dir / "memory.syx", blocks_of(before, 0, 4));
        if (card) args.push_back("--card");
        args.insert(args.end(), {"--load", dir / "memory.syx", "--log", dir / "k1.log",
                                 "--dump-memory", dir / "memory.bin"});
        k1 = std::make_unique<k1sim_test::Sim>(args);
        ASSERT_TRUE(k1->ok()) << k1->process().all_of_stderr();
    }
    // A library of one group "new" holding `ps` in record order, built from single dumps.
    void make_library(const std::vector<library::PatchRecord>& ps,
                      const std::string& name = "new") {
        Bytes syx;
        for (std::size_t i = 0; i < ps.size(); ++i) {
            Bytes d = midi::k1::single_dump(ps[i], static_cast<int>(i % 64), 1);
            syx.insert(syx.end(), d.begin(), d.end());
        }
        write_file(dir / (name + ".syx"), syx);
        fixtures::Run r = run({"build", dir / "lib.K1", "--force", dir / (name + ".syx")});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    fixtures::Run send(std::vector<std::string> extra) {
        std::vector<std::string> args = {"send", dir / "lib.K1", "--group",
                                         "new",  "--port",       k1->path()};
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args);
    }
    // Ends k1sim and gives its memory, slot by slot.
    std::vector<library::PatchRecord> memory_after() {
        EXPECT_EQ(k1->finish(), 0);
        return k1_memory(dir.path() / "memory.bin");
    }
    // Every byte k1sim received, from its log (read after finish).
    Bytes received() const { return k1_received(dir.path() / "k1.log"); }
    int dumps_received() const { return occurrences(received(), dump_head); }
    // The slots first..first+n-1 hold `sent`; every other slot what it held before. Without a
    // card, only the internal slots count.
    void expect_memory(const std::vector<library::PatchRecord>& mem, int first,
                       const std::vector<library::PatchRecord>& sent, int slots = 128) {
        for (int s = 0; s < slots; ++s) {
            const bool target = s >= first && s < first + static_cast<int>(sent.size());
            EXPECT_EQ(mem[s], target ? sent[s - first] : before[s]) << "slot " << s;
        }
    }

    ScratchDir dir;
    std::vector<library::PatchRecord> before = old_patches();
    std::unique_ptr<k1sim_test::Sim> k1;
};

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

TEST_F(SendGroup, WholeBankAfterItsBackupAndVerified) {
    start_k1();
    const auto group = new_patches(32);
    make_library(group);
    fixtures::Run r = send({"--backup", dir / "backup.syx", "--verify"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.out, "[ 1/32] IA1  New 0       written\n")) << r.out;
    EXPECT_TRUE(has(r.out, "[32/32] ID8  New 31      written\n")) << r.out;
    EXPECT_TRUE(has(r.err, "INT I kept in " + dir / "backup.syx")) << r.err;
    EXPECT_TRUE(has(r.err, "verified: IA1-ID8 hold what was sent")) << r.err;
    EXPECT_TRUE(has(r.err, "32 patches written to IA1-ID8")) << r.err;
    expect_memory(memory_after(), 0, group);
    // The backup is the bank as the K1 held it, and nothing more.
    EXPECT_EQ(read_file(dir.path() / "backup.syx"), blocks_of(before, 0, 1));
    EXPECT_EQ(dumps_received(), 32);
}

// Ten patches from ID5 run into the next bank: both banks are kept, and the backup, built into
// a library and sent back, restores the K1 as it was.
TEST_F(SendGroup, PartialAcrossTwoBanksThenRestoredFromTheBackup) {
    start_k1();
    const auto group = new_patches(10);
    make_library(group);
    fixtures::Run r = send({"--to", "ID5", "--backup", dir / "backup.syx"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.out, "[ 5/10] iA1  New 4       written")) << r.out;
    EXPECT_TRUE(has(r.err, "INT I and INT i kept in")) << r.err;
    EXPECT_TRUE(has(r.err, "--to IA1 to put them back")) << r.err;
    EXPECT_TRUE(has(r.err, "10 patches written to ID5-iA6")) << r.err;
    EXPECT_EQ(read_file(dir.path() / "backup.syx"), blocks_of(before, 0, 2));

    fixtures::Run b = run({"build", dir / "old.K1", dir / "backup.syx"});
    ASSERT_EQ(b.status, 0) << b.err;
    std::string why;
    auto old = corvlib::read_library(read_file(dir.path() / "old.K1"), why);
    ASSERT_TRUE(old) << why;
    ASSERT_EQ(old->group_count, 1);
    // The recipe printed with the backup names the group as the built library calls it.
    EXPECT_TRUE(has(r.err, "send its group \"" + library_group(*old) + "\" --to IA1")) << r.err;
    fixtures::Run back = run({"send", dir / "old.K1", "--group", library_group(*old), "--port",
                              k1->path(), "--no-backup", "--verify"});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_TRUE(has(back.err, "64 patches written to IA1-iD8")) << back.err;
    expect_memory(memory_after(), 0, {});
}

// A K1 that acknowledges a write it did not keep is caught only by reading the bank back.
// An interface that holds 64 bytes loses the rest of a dump written at full speed: its answer
// never comes. Paced by --gap, every byte gets through.
TEST_F(SendGroup, GapPacesTheBytesForAnInterfaceThatLosesThem) {
    start_k1({"--drop-after", "64"});
    const auto group = new_patches(3);
    make_library(group);
    fixtures::Run fast = send({"--no-backup"});
    EXPECT_EQ(fast.status, 1) << fast.err;
    EXPECT_TRUE(has(fast.err, "IA1 not confirmed: no response")) << fast.err;
    fixtures::Run paced = send({"--no-backup", "--gap", "400"});
    ASSERT_EQ(paced.status, 0) << paced.err;
    EXPECT_TRUE(has(paced.out, "[3/3] IA3  New 2       written")) << paced.out;
    expect_memory(memory_after(), 0, group);
    EXPECT_EQ(send({"--gap", "1000001"}).status, 2);
    EXPECT_EQ(send({"--gap", "-5"}).status, 2);
}

TEST_F(SendGroup, VerifyNamesTheSlotThatKeptItsOldPatch) {
    start_k1({"--ignore-writes-to", "37"});
    make_library(new_patches(8));
    fixtures::Run r = send({"--to", "iA3", "--no-backup", "--verify"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(has(r.out, "[4/8] iA6  New 3       written")) << r.out;
    EXPECT_TRUE(has(r.err, "verify: iA6 does not hold what was sent to it")) << r.err;
    EXPECT_TRUE(has(r.err, "verify: 1 slot of 8 differs")) << r.err;
    EXPECT_TRUE(has(r.err, "--gap 1000 paces them")) << r.err;
    EXPECT_FALSE(has(r.err, "verify: iA5")) << r.err;
}

// A read-back that does not come is no verdict on the slots: the check could not be made, and
// the message names the bank it could not read.
TEST_F(SendGroup, VerifyThatCannotReadBackSaysSo) {
    // The first block request, for the multis, is answered; the read-back's are not.
    start_k1({"--drop-block", "2", "--drop-block", "3", "--drop-block", "4"});
    const auto group = new_patches(32);
    make_library(group);
    fixtures::Run r = send({"--no-backup", "--verify"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(has(r.out, "[32/32] ID8  New 31      written\n")) << r.out;
    EXPECT_TRUE(has(r.err, "verify: INT I never came from the K1 (asked 3 times)")) << r.err;
    EXPECT_TRUE(has(r.err, "32 patches written to IA1-ID8, but not verified: INT I could not be "
                           "read back, so the check could not be made"))
        << r.err;
    EXPECT_FALSE(has(r.err, "does not hold")) << r.err;
    expect_memory(memory_after(), 0, group);
}

// Each answer of the K1 is named, the send stops there, and the slots are told apart.
TEST_F(SendGroup, EachRefusalStopsTheSend) {
    struct Case {
        const char* name;
        std::vector<std::string> k1_args;
        bool card;
        const char* to;
        const char* line; // the progress line of the refused patch
        std::vector<const char*> message;
        int dumps; // one-single dumps the K1 received
    };
    const Case cases[] = {
        {"protect",
         {"--protect"},
         true,
         "IA1",
         "[1/4] IA1  New 0       protect on",
         {"IA1 not written: the K1 answered protect on (turn the K1's memory protect off)",
          "written: none; not written: IA1-IA4"},
         1},
        {"write error",
         {"--write-error"},
         true,
         "IB1",
         "[1/4] IB1  New 0       write error",
         {"IB1 not written: the K1 answered write error", "not written: IB1-IB4"},
         1},
        // Two internal slots, then the card the K1 does not have.
        {"no card",
         {},
         false,
         "iD7",
         "[3/4] EA1  New 2       no card",
         {"EA1 not written: the K1 answered no card (insert a memory card",
          "written: iD7-iD8; not written: EA1-EA2"},
         3},
        {"no response",
         {"--silent"},
         true,
         "IA1",
         "[1/4] IA1  New 0       no response",
         {"IA1 not confirmed: no response; check that the K1's MIDI OUT is connected back",
          "MIDI channel 1", "SysEx receive",
          "written: none; not confirmed: IA1; not written: IA2-IA4"},
         1},
        // An answer on another channel is not this K1's confirmation, nor its refusal: the K1
        // may well hold the patch.
        {"bad reply",
         {"--reply-channel", "2"},
         true,
         "IA1",
         "[1/4] IA1  New 0       bad reply",
         {"IA1 not confirmed: bad reply (something other than the K1's answer came back)",
          "written: none; not confirmed: IA1; not written: IA2-IA4"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_k1(c.k1_args, c.card);
        make_library(new_patches(4));
        fixtures::Run r = send({"--to", c.to, "--no-backup"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(has(r.out, std::string(c.line) + "\n")) << r.out;
        for (const char* part : c.message) EXPECT_TRUE(has(r.err, part)) << r.err;
        k1->finish();
        EXPECT_EQ(dumps_received(), c.dumps);
        k1.reset();
    }
}

TEST_F(SendGroup, FailedBackupSendsNothing) {
    write_file(dir / "taken.syx", {1, 2, 3});
    struct Case {
        const char* name;
        std::vector<std::string> k1_args;
        bool card;
        const char* to;
        std::string backup;
        std::vector<const char*> message;
    };
    const Case cases[] = {
        {"bank never comes",
         {"--drop-block", "1", "--drop-block", "2", "--drop-block", "3"},
         true,
         "IA1",
         dir / "b.syx",
         {"backup failed: INT I never came from the K1 (asked 3 times)"}},
        // The second bank is on the card the K1 does not have.
        {"no card",
         {},
         false,
         "iD8",
         dir / "b.syx",
         {"backup failed: the K1 has no memory card, so CARD E cannot be read"}},
        {"cannot be written",
         {},
         true,
         "IA1",
         dir / "no-such-dir/b.syx",
         {"backup failed: cannot create a file in"}},
        {"file exists",
         {},
         true,
         "IA1",
         dir / "taken.syx",
         {"taken.syx exists; a backup never replaces a file"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_k1(c.k1_args, c.card);
        make_library(new_patches(3));
        fixtures::Run r = send({"--to", c.to, "--backup", c.backup});
        EXPECT_EQ(r.status, 1) << r.err;
        for (const char* part : c.message) EXPECT_TRUE(has(r.err, part)) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        expect_memory(memory_after(), 0, {}, c.card ? 128 : 64);
        EXPECT_EQ(dumps_received(), 0);
        EXPECT_FALSE(fs::exists(dir.path() / "b.syx"));
        k1.reset();
    }
    EXPECT_EQ(read_file(dir.path() / "taken.syx"), (Bytes{1, 2, 3}));
}

// The group goes in record order, the order its patches came in, whatever its list order.
TEST_F(SendGroup, RecordOrderNotListOrder) {
    const auto group = new_patches(5);
    make_library(group);
    // Reverse the list: the patch index follows the 5 records of 87 bytes.
    Bytes lib = read_file(dir.path() / "lib.K1");
    for (int i = 0; i < 5; ++i) lib[5 * 87 + 2 * i] = static_cast<std::uint8_t>(5 - i);
    write_file(dir / "lib.K1", lib);
    std::string why;
    auto view = corvlib::read_library(lib, why);
    ASSERT_TRUE(view) << why;
    ASSERT_EQ(view->patch_index[1], 5);

    fixtures::Run dry = run({"send", dir / "lib.K1", "--group", "new", "--to", "ID7", "--dry-run",
                             "--backup", dir / "b.syx", "--port", dir / "no-such-port"});
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(dry.out, "ID7  record 1  New 0\n"
                       "ID8  record 2  New 1\n"
                       "iA1  record 3  New 2\n"
                       "iA2  record 4  New 3\n"
                       "iA3  record 5  New 4\n"
                       "5 patches for ID7-iA3; backup of INT I and INT i to " +
                           dir / "b.syx" + "; nothing sent (dry run)\n")
        << dry.out;

    start_k1();
    fixtures::Run r = send({"--to", "ID7", "--no-backup"});
    ASSERT_EQ(r.status, 0) << r.err;
    expect_memory(memory_after(), 30, group);
}

TEST_F(SendGroup, RefusedBeforeAnythingIsSent) {
    make_library(new_patches(33));
    const std::string no_port = dir / "no-such-port";
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const std::string lib = dir / "lib.K1";
    const Case cases[] = {
        {{"send", lib}, 2, "send needs --group NAME"},
        {{"send", "--group", "new"}, 2, "send needs one library"},
        {{"send", lib, "--group", "new", "--to", "IA9"}, 2, "--to is a K1 slot from IA1 to eD8"},
        {{"send", lib, "--group", "new", "--to", "ia1"}, 2, "--to is a K1 slot"},
        {{"send", lib, "--group", "new", "--channel", "17"}, 2, "--channel is a number"},
        {{"send", lib, "--group", "new", "--no-backup", "--backup", "b.syx"},
         2,
         "exclude each other"},
        {{"send", lib, "--group", "other"}, 1, "no group named \"other\""},
        {{"send", dir / "missing.K1", "--group", "new"}, 1, "missing.K1"},
        // 33 patches from eA1: only the 32 slots to eD8 are left, even for a dry run.
        {{"send", lib, "--group", "new", "--to", "eA1", "--dry-run"},
         1,
         "has 33 patches, but eA1 to eD8 are only 32 slots; nothing sent"},
        // The port is the port's fault, and nothing else was done.
        {{"send", lib, "--group", "new", "--no-backup"}, 1, "no-such-port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--port", no_port});
        fixtures::Run r = run(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(has(r.err, c.message)) << r.err;
    }
    // Exactly as many patches as slots left is not refused.
    fixtures::Run r =
        run({"send", lib, "--group", "new", "--to", "ED8", "--dry-run", "--no-backup"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.out, "eD8  record 33  New 32\n33 patches for ED8-eD8; no backup")) << r.out;
}

// On a terminal, with no --backup: a dated backup in the current folder, named in the output.
TEST_F(SendGroup, DefaultBackupNameIsDatedAndPrinted) {
    start_k1();
    make_library(new_patches(2));
    testing_support::PtyOptions options;
    options.argv = {CORVANE_LIB_BINARY, "send", "lib.K1", "--group", "new", "--port", k1->path()};
    options.cwd = dir.path().string();
    options.sync_flag = false;
    testing_support::PtyHarness term(options);
    EXPECT_EQ(term.wait_exit(), 0) << term.output();
    std::vector<std::string> backups;
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().filename().string().starts_with("k1-backup-"))
            backups.push_back(e.path().filename().string());
    ASSERT_EQ(backups.size(), 1u);
    // k1-backup-YYYY-MM-DD-HHMMSS.syx (std::regex trips GCC's uninitialised-use warning under
    // the sanitizers, so the shape is checked by hand: 'd' stands for a digit).
    const std::string shape = "k1-backup-dddd-dd-dd-dddddd.syx";
    const auto fits = [&](const std::string& name) {
        if (name.size() != shape.size()) return false;
        for (std::size_t i = 0; i < shape.size(); ++i)
            if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(name[i]))
                                : name[i] != shape[i])
                return false;
        return true;
    };
    EXPECT_TRUE(fits(backups[0])) << backups[0];
    EXPECT_TRUE(has(term.output(), "INT I kept in " + backups[0])) << term.output();
    EXPECT_TRUE(has(term.output(), "[2/2] IA2  New 1       written")) << term.output();
    EXPECT_EQ(read_file(dir.path() / backups[0]), blocks_of(before, 0, 1));
}

TEST_F(SendGroup, DetectFindsTheK1sChannel) {
    start_k1({"--channel", "7", "--stray", "F8 90 3C 40 F0 7E 00 06 01 F7"});
    fixtures::Run r = run({"detect", "--port", k1->path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "K1 found on MIDI channel 7\n");
    k1->finish();
    // Asked channel by channel, and no further than the one that answered.
    const Bytes all = received();
    for (int ch = 1; ch <= 16; ++ch) {
        const Bytes request = {0xF0, 0x40, static_cast<std::uint8_t>(ch - 1), 0x60, 0xF7};
        EXPECT_EQ(std::search(all.begin(), all.end(), request.begin(), request.end()) != all.end(),
                  ch <= 7)
            << "channel " << ch;
    }
    k1.reset();

    start_k1({"--silent"});
    fixtures::Run none = run({"detect", "--port", k1->path()});
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(has(none.err, "no K1 answered the machine ID request on channels 1-16"))
        << none.err;
    EXPECT_TRUE(has(none.err, "MIDI OUT is connected back")) << none.err;
    EXPECT_TRUE(has(none.err, "SysEx receive is on")) << none.err;
}
