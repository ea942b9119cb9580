// Fetching from the simulated K1 over its pty: what arrives is what the K1 holds, byte for byte;
// a K1 that drops, damages or cuts a block is asked again and then reported, and nothing is
// written unless every bank came whole.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <set>

#include "corvane-lib/fixtures.hpp"
#include "k1sim/k1sim_process.hpp"
#include "library/library.hpp"
#include "library/load_failure.hpp"
#include "library_file.hpp"
#include "midi/flood_port.hpp"
#include "platform/exits.hpp"
#include "support/pty_harness.hpp"

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

// 128 different singles, slot by slot: internal 0-63, then the card.
std::vector<library::PatchRecord> memory_patches() {
    std::vector<library::PatchRecord> ps;
    for (int n = 0; n < 128; ++n)
        ps.push_back(patch("Slot " + std::to_string(n),
                           {Src{.wave = 1 + n * 7 % 256,
                                .attack = n % 60,
                                .decay = n * 37 % 101,
                                .sustain = n * 53 % 101,
                                .coarse = 72 + n % 25},
                            Src{.wave = 1 + n * 11 % 256, .level = n % 2 ? 90 : 0}}));
    return ps;
}

// The slot a fetched record names in its comment ("from IA1"), or -1.
int origin_slot(const corvlib::Entry& e) {
    for (int s = 0; s < 128; ++s)
        if (e.comment == corvlib::fit("from " + library::slot_text(s), 12)) return s;
    return -1;
}

Bytes memory_syx(const std::vector<library::PatchRecord>& ps) {
    Bytes out;
    for (int base = 0; base < 128; base += 32) {
        Bytes b = fixtures::block_dump(&ps[base], base, 1);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

std::string date_now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

class Fetch : public ::testing::Test {
  protected:
    // A K1 on a pty whose memory (card included) holds memory_patches().
    void start_k1(std::vector<std::string> args = {}) {
        write_file(dir / "memory.syx", memory_syx(patches));
        args.insert(args.end(), {"--card", "--load", dir / "memory.syx", "--log", dir / "k1.log",
                                 "--dump-memory", dir / "memory.bin"});
        k1 = std::make_unique<k1sim_test::Sim>(args);
        ASSERT_TRUE(k1->ok()) << k1->process().all_of_stderr();
    }
    // Without the card: the same memory, but the K1 answers "no card" for memory 1.
    void start_k1_without_card(std::vector<std::string> args = {}) {
        write_file(dir / "memory.syx", memory_syx(patches));
        args.insert(args.end(), {"--load", dir / "memory.syx", "--log", dir / "k1.log"});
        k1 = std::make_unique<k1sim_test::Sim>(args);
        ASSERT_TRUE(k1->ok()) << k1->process().all_of_stderr();
    }
    fixtures::Run fetch(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"fetch", dir / "out.K1", "--port", k1->path()};
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args);
    }
    // Every byte k1sim received, from its log.
    Bytes received() const { return k1_received(dir.path() / "k1.log"); }
    int block_requests(int channel = 1) const {
        const Bytes head = {0xF0, 0x40, static_cast<std::uint8_t>(channel - 1), 0x01, 0x00, 0x03};
        return occurrences(received(), head);
    }
    std::optional<corvlib::LibraryView> library(const std::string& name, std::string& why) const {
        return corvlib::read_library(read_file(dir.path() / name), why);
    }

    ScratchDir dir;
    std::vector<library::PatchRecord> patches = memory_patches();
    std::unique_ptr<k1sim_test::Sim> k1;
};

} // namespace

TEST_F(Fetch, WholeMemoryArrivesAsTheK1HoldsIt) {
    start_k1();
    const std::string before = date_now();
    fixtures::Run r = fetch({"--card", "--syx", dir / "raw.syx"});
    const std::string after = date_now();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("128 patches in 4 groups"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("2825"), std::string::npos) << "progress shown off a terminal: " << r.err;
    ASSERT_EQ(k1->finish(), 0);
    // With --syx the multis are asked for too, and kept.
    EXPECT_EQ(block_requests(), 6);

    // The raw dumps are the K1's answers byte for byte, in the order of a backup: here, the
    // blocks it was loaded from, and after each memory's singles its 32 multis.
    const Bytes raw = read_file(dir.path() / "raw.syx"), sent = read_file(dir.path() / "memory.syx");
    ASSERT_EQ(raw.size(), 4u * 2825 + 2u * 2441);
    auto piece = [](const Bytes& b, std::size_t at, std::size_t n) {
        return Bytes(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
    };
    EXPECT_EQ(piece(raw, 0, 5650), piece(sent, 0, 5650));
    EXPECT_EQ(piece(raw, 8091, 5650), piece(sent, 5650, 5650));
    EXPECT_EQ(midi::k1::block_problem(piece(raw, 5650, 2441), midi::k1::multi_banks[0], 1), "");
    EXPECT_EQ(midi::k1::block_problem(piece(raw, 13741, 2441), midi::k1::multi_banks[1], 1), "");

    std::string why;
    auto lib = library("out.K1", why);
    ASSERT_TRUE(lib) << why;
    EXPECT_EQ(lib->group_names,
              (std::vector<std::string>{"", "INT I ", "INT i ", "CARD E", "CARD e"}));
    const std::string title = library::right_trim(lib->title);
    EXPECT_TRUE(title == "K1 memory and card fetched " + before ||
                title == "K1 memory and card fetched " + after)
        << title;

    // Every slot of the K1's memory once, in its bank's group, in ascending attack, with the
    // slot it came from as its comment; each record as `build` makes it from the same dumps.
    const Bytes memory = read_file(dir.path() / "memory.bin");
    ASSERT_EQ(memory.size(), 128u * 87u);
    ASSERT_EQ(run({"build", dir / "built.K1", dir / "memory.syx"}).status, 0);
    auto built = library("built.K1", why);
    ASSERT_TRUE(built) << why;
    std::map<int, const corvlib::Entry*> built_from;
    for (int r = 1; r <= built->patch_count; ++r)
        built_from[origin_slot(built->records[r])] = &built->records[r];
    ASSERT_EQ(lib->patch_count, 128);
    std::set<int> slots;
    for (int g = 1; g <= 4; ++g) {
        std::vector<int> atts;
        for (int pos = lib->group_start[g]; pos < lib->group_start[g + 1]; ++pos) {
            SCOPED_TRACE("position " + std::to_string(pos));
            const corvlib::Entry& got = lib->records[lib->patch_index[pos]];
            const int slot = origin_slot(got);
            ASSERT_EQ(slot / 32, g - 1) << got.comment;
            EXPECT_TRUE(slots.insert(slot).second) << got.comment;
            EXPECT_TRUE(std::equal(got.data.begin(), got.data.end(), memory.begin() + slot * 87));
            ASSERT_TRUE(built_from.count(slot)) << got.comment;
            const corvlib::Entry& want = *built_from[slot];
            EXPECT_EQ(got.name, want.name);
            EXPECT_EQ(std::tie(got.att, got.sus, got.tun, got.primary, got.secondary),
                      std::tie(want.att, want.sus, want.tun, want.primary, want.secondary));
            atts.push_back(got.att);
        }
        EXPECT_TRUE(std::is_sorted(atts.begin(), atts.end())) << "group " << g;
    }
    EXPECT_EQ(slots.size(), 128u);

    // And the program's own loader takes it.
    library::Library loaded;
    std::string name = dir / "out.K1";
    try {
        library::load_library(loaded, name);
    } catch (const library::LoadFailure& e) {
        FAIL() << "load_library refused the fetched library: " << e.detail;
    } catch (const platform::ProgramExit& e) {
        FAIL() << "load_library refused the fetched library: " << e.detail;
    }
    EXPECT_EQ(loaded.patch_count, 128);
    EXPECT_EQ(loaded.group_count, 4);
}

// How the fetch fares against one kind of K1 behaviour.
struct Behaviour {
    const char* name;
    std::vector<std::string> k1_args;
    std::vector<std::string> fetch_args;
    bool card_inserted;
    int requests;                     // block requests the K1 should have seen
    std::vector<const char*> message; // parts of the message on failure; empty: success
};

void PrintTo(const Behaviour& b, std::ostream* os) {
    *os << b.name;
}

class FetchAgainst : public Fetch, public ::testing::WithParamInterface<Behaviour> {};

TEST_P(FetchAgainst, RetriesThenSucceedsOrReports) {
    const Behaviour& b = GetParam();
    if (b.card_inserted)
        start_k1(b.k1_args);
    else
        start_k1_without_card(b.k1_args);
    fixtures::Run r = fetch(b.fetch_args);
    if (b.message.empty()) {
        ASSERT_EQ(r.status, 0) << r.err;
        std::string why;
        auto lib = library("out.K1", why);
        ASSERT_TRUE(lib) << why;
        ASSERT_EQ(lib->patch_count, 64);
        // Nothing damaged slipped in: every record is the patch of the slot it names.
        std::set<int> slots;
        for (int r = 1; r <= 64; ++r) {
            const int slot = origin_slot(lib->records[r]);
            ASSERT_TRUE(slot >= 0 && slot < 64) << lib->records[r].comment;
            slots.insert(slot);
            EXPECT_EQ(lib->records[r].data, patches[slot]) << "slot " << slot;
        }
        EXPECT_EQ(slots.size(), 64u);
    } else {
        EXPECT_EQ(r.status, 1);
        for (const char* part : b.message) EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir.path() / "out.K1")) << "a partial library was written";
    }
    k1->finish();
    int channel = 1;
    for (std::size_t i = 0; i + 1 < b.fetch_args.size(); ++i)
        if (b.fetch_args[i] == "--channel") channel = std::stoi(b.fetch_args[i + 1]);
    EXPECT_EQ(block_requests(channel), b.requests);
}

const std::string check_k1 = "MIDI OUT is connected back";

INSTANTIATE_TEST_SUITE_P(
    K1, FetchAgainst,
    ::testing::Values(
        Behaviour{"Channel16", {"--channel", "16"}, {"--channel", "16"}, true, 2, {}},
        // A serial interface's speed, as corvane takes it; a pty accepts any.
        Behaviour{"BaudGiven", {}, {"--baud", "38400"}, true, 2, {}},
        // Another device's SysEx and running notes before every answer are passed over.
        Behaviour{
            "OtherTrafficFirst", {"--stray", "F8 90 3C 40 F0 7E 00 06 01 F7 FE"}, {}, true, 2, {}},
        Behaviour{"DroppedOnce", {"--drop-block", "1"}, {}, true, 3, {}},
        // The internal memory needs no card: a "no card" answer there is another device's.
        Behaviour{"NoCardAnswerBeforeAnInternalBank",
                  {"--stray", "F0 40 00 43 00 03 F7"},
                  {},
                  true,
                  2,
                  {}},
        Behaviour{"DamagedOnce", {"--damage-block", "2"}, {}, true, 3, {}},
        Behaviour{
            "NeverAnswers",
            {"--drop-block", "1", "--drop-block", "2", "--drop-block", "3"},
            {},
            true,
            3,
            {"INT I never came", "asked 3 times", check_k1.c_str(), "channel 1", "SysEx receive"}},
        // The upper bank came whole, yet no half library is written.
        Behaviour{"LowerBankNeverComes",
                  {"--drop-block", "2", "--drop-block", "3", "--drop-block", "4"},
                  {},
                  true,
                  4,
                  {"INT i never came"}},
        Behaviour{
            "OtherChannel", {"--channel", "2"}, {}, true, 3, {"INT I never came", "channel 1"}},
        // Damaged or cut twice, a bank is asked for patch by patch: INT I twice, INT i (the
        // third answer damaged) twice too.
        Behaviour{"DamagedTwice",
                  {"--damage-block", "1", "--damage-block", "2", "--damage-block", "3"},
                  {},
                  true,
                  4,
                  {}},
        Behaviour{"AlwaysCut", {"--cut", "1000"}, {}, true, 4, {}},
        // ... and when even one patch does not come, that is said too.
        Behaviour{"CutEvenPatchByPatch",
                  {"--cut", "50"},
                  {},
                  true,
                  2,
                  {"INT I came cut short (asked 2 times)", "only 50 of 2825",
                   "asked for patch by patch, IA1 came cut short"}},
        // No card: reported at once, not asked for again.
        Behaviour{"NoCard", {}, {"--card"}, false, 3, {"no memory card", "CARD E"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A bank of odd patches (values a K1 would not hold) is fetched as it is, and said in a few lines
// and a count, as build says its inputs' faults, not in a line a value.
TEST_F(Fetch, OddPatchesGiveAFewLinesAndACount) {
    for (int s = 0; s < 32; ++s) {
        patches[static_cast<std::size_t>(s)][10] = 120; // volume, 0-99
        for (int k = 0; k < 4; ++k)
            patches[static_cast<std::size_t>(s)][39 + k] = 101 + k; // levels
    }
    start_k1();
    fixtures::Run r = fetch();
    ASSERT_EQ(r.status, 0) << r.err;
    int lines = 0;
    for (std::size_t at = 0; (at = r.err.find("warning: INT I", at)) != std::string::npos; ++at)
        ++lines;
    // Five values a patch, 32 patches: five lines shown, the other 155 counted.
    EXPECT_EQ(lines, 6) << r.err;
    EXPECT_NE(r.err.find("warning: INT I: patch IA1: byte 10 (volume) is 120, outside 0-99"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("warning: INT I: values outside the K1's ranges: 155 more not shown"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("INT i"), std::string::npos) << r.err;
}

TEST_F(Fetch, RefusedBeforeAskingTheK1) {
    write_file(dir / "old.K1", {1, 2, 3});
    const std::string no_port = dir / "no-such-port";
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {{"fetch"}, 2, "fetch needs one output file"},
        {{"fetch", dir / "a.K1", dir / "b.K1"}, 2, "fetch needs one output file"},
        {{"fetch", dir / "a.K1", "--channel", "0"}, 2, "--channel is a number from 1 to 16"},
        {{"fetch", dir / "a.K1", "--channel", "17"}, 2, "--channel is a number from 1 to 16"},
        {{"fetch", dir / "a.K1", "--baud", "0"}, 2, "--baud is a speed of at least 1"},
        {{"fetch", dir / "a.K1", "--baud", "fast"}, 2, "--baud is a speed of at least 1"},
        {{"fetch", dir / "a.K1", "--syx", dir / "a.K1"}, 2, "must be different files"},
        {{"fetch", dir / "old.K1", "--port", no_port}, 1, "old.K1 exists"},
        {{"fetch", dir / "a.K1", "--syx", dir / "old.K1", "--port", no_port}, 1, "old.K1 exists"},
        // A port that cannot be opened is the port's fault, and says why.
        {{"fetch", dir / "a.K1", "--port", no_port}, 1, "no-such-port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        fixtures::Run r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(read_file(dir.path() / "old.K1"), (Bytes{1, 2, 3}));
    EXPECT_FALSE(fs::exists(dir.path() / "a.K1"));
}

// What a K1 owner does next: opens the fetched library in corvane on the same port and sends a
// patch back to the slot its comment names.
TEST_F(Fetch, FetchedLibraryGoesBackToItsSlotFromCorvane) {
    start_k1();
    fixtures::Run r = fetch();
    ASSERT_EQ(r.status, 0) << r.err;

    testing_support::PtyOptions options;
    options.argv = {CORVANE_BINARY, "--port", k1->path(), "out.K1"};
    options.cwd = dir.path().string();
    testing_support::PtyHarness term(options);
    term.wait_ready();
    EXPECT_NE(term.screen_text().find("K1 memory fetched"), std::string::npos) << term.dump();
    term.type("1");
    term.wait_ready();
    term.key("Enter");
    term.wait_ready();
    // The first row of INT I is its softest attack; its name tells the slot it was fetched from.
    const std::string row = term.row_text(4);
    ASSERT_EQ(row.rfind("Slot ", 0), 0u) << term.dump();
    const int slot = std::stoi(row.substr(5));
    ASSERT_TRUE(slot >= 0 && slot < 32) << row;
    EXPECT_EQ(row.substr(67, 12), "from " + library::slot_text(slot) + "    ") << term.dump();
    for (int i = 0; i < slot; ++i) term.key("KP+");
    term.wait_ready();
    term.key("Enter");
    term.wait_ready();
    EXPECT_NE(term.row_text(25).find("Sent to " + library::slot_text(slot)), std::string::npos)
        << term.dump();
    term.key("Esc");
    term.wait_ready();
    term.key("Esc");
    EXPECT_EQ(term.wait_exit(), 0);

    ASSERT_EQ(k1->finish(), 0);
    const Bytes dump = midi::k1::single_dump(patches[slot], slot, 1);
    const Bytes all = received();
    EXPECT_NE(std::search(all.begin(), all.end(), dump.begin(), dump.end()), all.end())
        << "the patch sent back is not the one fetched";
}

TEST_F(Fetch, ProgressOnATerminal) {
    start_k1({"--drop-block", "2"});
    testing_support::PtyOptions options;
    options.argv = {CORVANE_LIB_BINARY, "fetch", "out.K1", "--port", k1->path()};
    options.cwd = dir.path().string();
    options.sync_flag = false;
    testing_support::PtyHarness term(options);
    EXPECT_EQ(term.wait_exit(), 0) << term.output();
    // One line a bank, each ending full; the bank asked for again says so.
    const std::string& out = term.output();
    EXPECT_NE(out.find("INT I  [################################] 2825/2825  "), std::string::npos)
        << out;
    EXPECT_NE(out.find("INT i  [################################] 2825/2825 (asked again)\r\n"),
              std::string::npos)
        << out;
    EXPECT_NE(term.screen_text().find("64 patches in 2 groups"), std::string::npos) << term.dump();
}

using fixtures::LibProcess;

// A port that sends without end: each request's wait ends at its deadline, memory stays small,
// and the fetch ends with its own message; SIGTERM ends it at any moment, writing nothing.
TEST_F(Fetch, FloodingPortEndsWithItsMessageAndSigtermEndsIt) {
    using namespace std::chrono;
    {
        testing_support::FloodPort flood(0xF8);
        ASSERT_TRUE(flood.ok());
        // Under AddressSanitizer freed blocks wait in a quarantine of up to 256 MB before they
        // are reused; that is the sanitizer's memory, not the fetch's, so it is kept small here.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string asan_options =
            std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "quarantine_size_mb=4";
        ::setenv("ASAN_OPTIONS", asan_options.c_str(), 1);
        LibProcess p({"fetch", dir / "out.K1", "--port", flood.path()});
        const auto t0 = steady_clock::now();
        long most = 0;
        int status = -1;
        // Three requests of 1.9 s and the settling between them: about 10 s.
        while ((status = p.wait_for(500ms)) == -1 && steady_clock::now() - t0 < 60s)
            most = std::max(most, testing_support::resident_kib(p.pid));
        ASSERT_NE(status, -1) << "fetch still running after a minute of the flood";
        const double took = duration<double>(steady_clock::now() - t0).count();
        std::printf("fetch against a flood ended after %.1f s, at most %ld KiB resident\n", took,
                    most);
        EXPECT_LT(most, 64 * 1024);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string err = p.err();
        EXPECT_NE(err.find("INT I never came from the K1 (asked 3 times)"), std::string::npos)
            << err;
        EXPECT_NE(err.find("nothing written"), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(dir.path() / "out.K1"));
    }
    {
        testing_support::FloodPort flood(0x00);
        ASSERT_TRUE(flood.ok());
        LibProcess p({"fetch", dir / "out.K1", "--port", flood.path()});
        EXPECT_EQ(p.wait_for(1s), -1) << p.err();
        ASSERT_EQ(::kill(p.pid, SIGTERM), 0);
        const int status = p.wait_for(5s);
        ASSERT_NE(status, -1) << "SIGTERM did not end the fetch";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
        const std::string err = p.err();
        EXPECT_NE(err.find("interrupted\ncorvane-lib: nothing written"), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(dir.path() / "out.K1"));
    }
}

// Not a test: run with --gtest_also_run_disabled_tests to see how close a fetch of both internal
// banks comes to the 2 x (9 + 2,825) byte times they need on the wire.
TEST_F(Fetch, DISABLED_FetchTimeAgainstTheWire) {
    start_k1();
    const double wire_s = 2 * (9 + 2825) * 320e-6;
    for (int i = 0; i < 3; ++i) {
        fs::remove(dir.path() / "out.K1");
        const auto t0 = std::chrono::steady_clock::now();
        fixtures::Run r = fetch();
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ASSERT_EQ(r.status, 0) << r.err;
        std::printf("fetch of two banks: %.3f s, %.4f x the %.3f s wire minimum\n", took,
                    took / wire_s, wire_s);
    }
}
