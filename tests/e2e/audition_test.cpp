// Auditions and put-backs in the real program against the simulated K1: what the K1 holds after
// each way out, the rescue file when a put-back fails, --keep and F8, the test note as k1sim
// heard it, a library changed in place, and the F1 page.
#include <algorithm>
#include <cctype>
#include <csignal>
#include <sys/stat.h>

#include "corvane_test.hpp"
#include "k1_memory.hpp"

using namespace e2e;
using testing_support::PtyHarness;
using testing_support::PtyOptions;
using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string kp_plus = "\x1bOk", kp_minus = "\x1bOm";
constexpr int id8 = 63;
constexpr int auditions = 20;

// The single dump of `data` (87 bytes) to `slot` on `channel`, as the K1 takes it.
Bytes dump_of(const std::string& data, int slot, int channel) {
    Bytes b = {
        0xF0, 0x40, static_cast<std::uint8_t>(channel - 1), 0x20,
        0x00, 0x03, static_cast<std::uint8_t>(slot / 64),   static_cast<std::uint8_t>(slot % 64)};
    unsigned sum = 0xA5;
    for (char c : data) {
        b.push_back(static_cast<std::uint8_t>(c));
        sum += static_cast<std::uint8_t>(c);
    }
    b.push_back(static_cast<std::uint8_t>(sum & 0x7F));
    b.push_back(0xF7);
    return b;
}

// corvane-rescue-iD8-YYYYMMDD-HHMMSS.syx. By hand: std::regex trips GCC 12's uninitialised-use
// warning under the sanitizers.
bool is_rescue_name(const std::string& name) {
    const std::string head = "corvane-rescue-iD8-", tail = ".syx";
    if (!name.starts_with(head) || !name.ends_with(tail)) return false;
    const std::string stamp = name.substr(head.size(), name.size() - head.size() - tail.size());
    const auto digits = std::count_if(stamp.begin(), stamp.end(),
                                      [](unsigned char ch) { return std::isdigit(ch) != 0; });
    return stamp.size() == 15 && stamp[8] == '-' && digits == 14;
}

std::string text_of(const std::array<std::uint8_t, 87>& data) {
    return std::string(data.begin(), data.end());
}

bool ends_with(const Bytes& b, const Bytes& tail) {
    return b.size() >= tail.size() && std::equal(tail.begin(), tail.end(), b.end() - tail.size());
}

// The rescue files in `dir`.
std::vector<fs::path> rescue_files(const fs::path& dir) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().filename().string().rfind("corvane-rescue-", 0) == 0)
            found.push_back(e.path());
    return found;
}

// The lines as one text without any blank or line end: a long message wraps on the terminal,
// and the lines read back are right-trimmed.
std::string squashed(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines)
        for (char c : l)
            if (c != ' ') all += c;
    return all;
}
std::string squashed(const std::string& text) {
    return squashed(std::vector<std::string>{text});
}

// The ways out of the program a test can take: a key, a signal, the terminal closing.
enum class Way { esc, ctrl_c, sigterm, sighup, terminal_closes };
struct WayOut {
    Way way;
    const char* name;
};
const WayOut ways_out[] = {{Way::esc, "Esc"},
                           {Way::ctrl_c, "Ctrl+C"},
                           {Way::sigterm, "SIGTERM"},
                           {Way::sighup, "SIGHUP"},
                           {Way::terminal_closes, "the terminal closing"}};

class Audition : public CorvaneTest {
  protected:
    void SetUp() override {
        CorvaneTest::SetUp();
        if (IsSkipped()) return;
        if (!k1sim_available()) GTEST_SKIP() << "k1sim is not built";
    }

    std::unique_ptr<WatchedK1> k1(std::vector<std::string> args = {}) {
        args.insert(args.begin(), {"--scramble", "7"});
        auto k = std::make_unique<WatchedK1>(dir.path(), args);
        if (k->port().empty()) ADD_FAILURE() << "k1sim printed no port";
        return k;
    }
    std::unique_ptr<PtyHarness> start(WatchedK1& k, std::vector<std::string> args = {},
                                      int channel = 1) {
        args.insert(args.begin(), {"--port", k.port()});
        PtyOptions o = corvane(dir.path(), args);
        o.timeout = 30s;
        auto h = std::make_unique<PtyHarness>(o);
        h->wait_ready();
        enter_browser(*h, std::to_string(channel));
        return h;
    }
    static void press(PtyHarness& h, const std::string& key) {
        h.key(key);
        h.wait_ready();
    }
    static void type(PtyHarness& h, const std::string& bytes) {
        h.type(bytes);
        h.wait_ready();
    }
    static ::testing::AssertionResult status_is(const PtyHarness& h, const std::string& text,
                                                bool failed) {
        return failed ? shows(h, 25, 70, text, 15, 0, true) : shows(h, 25, 70, text, 7, 0);
    }
    // Auditions the patches of list positions 1..n, moving down after each; the first n records
    // in this library. Returns the last one auditioned.
    static void audition_down(PtyHarness& h, int n) {
        for (int i = 0; i < n; ++i) {
            if (i > 0) press(h, "PgDn");
            press(h, "F5");
        }
    }
    // Ends the program on the harness's terminal by `way` (Esc at the title screen after Esc in
    // the browser) and returns the exit status.
    static int leave(PtyHarness& h, Way way) {
        switch (way) {
        case Way::esc:
            press(h, "Esc");
            h.key("Esc");
            break;
        case Way::ctrl_c:
            h.key("Ctrl+C");
            break;
        case Way::sigterm:
            h.kill(SIGTERM);
            break;
        case Way::sighup:
            h.kill(SIGHUP);
            break;
        case Way::terminal_closes:
            ADD_FAILURE() << "the harness's terminal cannot be closed";
            break;
        }
        return h.wait_exit();
    }
    static int expected_status(Way way) {
        return way == Way::sigterm ? 128 + SIGTERM : way == Way::sighup ? 128 + SIGHUP : 0;
    }
};

// Keys of the program's own terminal (xterm's).
const std::string f5 = "\x1b[15~", f6 = "\x1b[17~", pgdn = "\x1b[6~";

} // namespace

TEST_F(Audition, ManyAuditionsThenAnyWayOutLeaveTheK1AsItWas) {
    for (const WayOut& w : ways_out) {
        SCOPED_TRACE(w.name);
        fs::remove(dir.path() / "k1.log");
        auto sim = k1();
        const std::string before = sim->memory();
        ASSERT_EQ(before.size(), 128u * 87) << "no memory dump from k1sim";
        const Bytes put_back = dump_of(WatchedK1::slot_of(before, id8), id8, 1);

        if (w.way == Way::terminal_closes) {
            OwnTerminal t(dir.path(), {"--port", sim->port()});
            ASSERT_TRUE(t.started());
            ASSERT_TRUE(t.type("1") && t.type("\r"));
            for (int i = 0; i < auditions; ++i) ASSERT_TRUE((i == 0 || t.type(pgdn)) && t.type(f5));
            EXPECT_EQ(WatchedK1::slot_of(sim->memory(), id8),
                      text_of(Library::patch_data(auditions)));
            t.close_terminal();
            EXPECT_EQ(t.wait_exit(), 128 + SIGHUP);
        } else {
            auto h = start(*sim);
            audition_down(*h, auditions);
            EXPECT_TRUE(status_is(*h, "Sent to iD8", false)) << h->dump();
            // The K1 plays what it was sent, and the patch carries no mark for it.
            EXPECT_EQ(WatchedK1::slot_of(sim->memory(), id8),
                      text_of(Library::patch_data(auditions)));
            press(*h, "PgUp");
            press(*h, "PgDn");
            EXPECT_TRUE(status_is(*h, std::string(11, ' '), false)) << h->dump();
            if (w.way == Way::esc) {
                // Esc gives the slot back at once; the next visit keeps it afresh.
                press(*h, "Esc");
                EXPECT_EQ(sim->memory(), before);
                EXPECT_TRUE(ends_with(sim->received(), put_back));
                enter_browser(*h);
                press(*h, "F5");
                EXPECT_EQ(sim->requests(), 2);
                press(*h, "Esc");
                h->key("Esc");
                EXPECT_EQ(h->wait_exit(), 0);
            } else {
                EXPECT_EQ(leave(*h, w.way), expected_status(w.way));
                EXPECT_TRUE(h->normal_screen_lines().empty()) << h->dump();
            }
        }
        // Byte for byte, every slot; the put-back was the dump alone, its patch fetched once.
        EXPECT_EQ(sim->memory(), before);
        EXPECT_TRUE(ends_with(sim->received(), put_back));
        if (w.way != Way::esc) {
            EXPECT_EQ(sim->requests(), 1);
            EXPECT_EQ(sim->dumps(), auditions + 1);
        }
        EXPECT_TRUE(rescue_files(dir.path()).empty());
    }
}

// An exit signal that comes while an audition is on its way: whatever it cut short, the slot is
// given back its own patch.
TEST_F(Audition, SignalDuringAnAuditionStillPutsBack) {
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        fs::remove(dir.path() / "k1.log");
        auto sim = k1({"--think", "20"});
        const std::string before = sim->memory();
        auto h = start(*sim);
        press(*h, "F5");
        press(*h, "PgDn");
        h->key("F5");
        ::poll(nullptr, 0, 15);
        h->kill(sig);
        EXPECT_EQ(h->wait_exit(), 128 + sig);
        EXPECT_EQ(sim->memory(), before);
        EXPECT_TRUE(rescue_files(dir.path()).empty());
    }
}

TEST_F(Audition, EnterToTheScratchSlotKeepsWhatItWrote) {
    auto sim = k1();
    const std::string before = sim->memory();
    auto h = start(*sim, {"--scratch", "IA1", "--keep"});
    press(*h, "F5"); // Alpha to IA1
    press(*h, "PgDn");
    press(*h, "Enter"); // Bravo to IA1: the auditions' claim ends
    EXPECT_TRUE(status_is(*h, "Sent to IA1", false)) << h->dump();
    // The audition's fetch serves --keep too.
    EXPECT_EQ(sim->requests(), 1);
    press(*h, "Esc");
    EXPECT_EQ(sim->dumps(), 2) << "something was put back";
    EXPECT_EQ(WatchedK1::slot_of(sim->memory(), 0), text_of(Library::patch_data(2)));
    // What F8 gives back is what IA1 held before the audition.
    enter_browser(*h);
    press(*h, "F8");
    EXPECT_TRUE(status_is(*h, "Back in IA1", false)) << h->dump();
    EXPECT_EQ(sim->memory(), before);
}

TEST_F(Audition, ScratchSlotThatCannotBeFetchedIsNotWritten) {
    auto sim = k1({"--no-return"});
    const std::string before = sim->memory();
    auto h = start(*sim);
    press(*h, "F5");
    EXPECT_TRUE(status_is(*h, "Cannot Keep", true)) << h->dump();
    EXPECT_EQ(sim->dumps(), 0);
    EXPECT_EQ(sim->memory(), before);
    h->key("Ctrl+C");
    EXPECT_EQ(h->wait_exit(), 0);
    EXPECT_TRUE(h->normal_screen_lines().empty()) << h->dump();
}

// A put-back that fails at the end: the message, once the terminal is back, and the kept patch
// as a file, in the current folder, else in $HOME, else as bytes on the error stream.
TEST_F(Audition, FailedPutBackLeavesTheKeptPatchInARescueFile) {
    // How the program ends: Esc in the browser (whose put-back fails and beeps) and Esc at the
    // title screen, Ctrl+C, or Enter, which a lost port ends with "MPU-401 Failure".
    enum class End { esc, ctrl_c, mpu_failure };
    struct Case {
        const char* what;
        std::vector<std::string> k1_args;
        bool port_lost; // k1sim ends before the way out
        End end;
        bool cwd_gone;   // the current folder is removed under the program
        bool home;       // $HOME names a folder
        const char* why; // in the message
    };
    const std::vector<std::string> protect = {"--protect-after-writes", "5"};
    const Case cases[] = {
        {"refused by the K1", protect, false, End::esc, false, true, "protect on"},
        {"the port lost", {}, true, End::ctrl_c, false, true, "the MIDI interface failed"},
        {"the port lost at a send",
         {},
         true,
         End::mpu_failure,
         false,
         true,
         "the MIDI interface failed"},
        {"refused, no current folder", protect, false, End::ctrl_c, true, true, "protect on"},
        {"refused, nowhere to write", protect, false, End::ctrl_c, true, false, "protect on"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        const fs::path work = scratch.path() / "work", home = scratch.path() / "home";
        fs::create_directories(work);
        fs::create_directories(home);
        auto sim = std::make_unique<WatchedK1>(scratch.path(), [&] {
            std::vector<std::string> a = {"--scramble", "7"};
            a.insert(a.end(), c.k1_args.begin(), c.k1_args.end());
            return a;
        }());
        const std::string kept = WatchedK1::slot_of(sim->memory(), id8);
        PtyOptions o = corvane(work, {(dir.path() / "Public.K1").string(), "--port", sim->port()});
        o.timeout = 30s;
        if (c.home)
            o.env.push_back({"HOME", home.string()});
        else
            o.unset_env.push_back("HOME");
        PtyHarness h(o);
        h.wait_ready();
        enter_browser(h);
        audition_down(h, 5);
        EXPECT_TRUE(status_is(h, "Sent to iD8", false)) << h.dump();
        if (c.port_lost) sim->end();
        if (c.cwd_gone) fs::remove(work);
        if (c.end == End::esc) {
            const int bells = h.bells();
            press(h, "Esc");
            EXPECT_EQ(h.bells(), bells + 1) << "a failed put-back at Esc beeps";
            EXPECT_TRUE(rescue_files(work).empty());
            h.key("Esc");
        } else {
            h.key(c.end == End::ctrl_c ? "Ctrl+C" : "Enter");
        }
        EXPECT_EQ(h.wait_exit(), c.end == End::mpu_failure ? 1 : 0);
        const std::vector<std::string> lines = h.normal_screen_lines();
        ASSERT_FALSE(lines.empty()) << h.dump();
        // After the exit's own message.
        if (c.end == End::mpu_failure) {
            EXPECT_EQ(lines[0], "MPU-401 Failure");
        }
        const std::string said = squashed(lines);
        EXPECT_NE(said.find(squashed("corvane: iD8 could not be put back (" + std::string(c.why))),
                  std::string::npos)
            << h.dump();

        const Bytes want = dump_of(kept, id8, 1);
        std::vector<fs::path> files = rescue_files(c.cwd_gone ? home : work);
        if (!c.cwd_gone || c.home) {
            ASSERT_EQ(files.size(), 1u) << said;
            EXPECT_TRUE(is_rescue_name(files[0].filename().string())) << files[0];
            const std::string bytes = file_text(files[0]);
            EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), want);
            const std::string shown = c.cwd_gone ? files[0].string() : files[0].filename().string();
            EXPECT_NE(said.find(squashed("saved in " + shown + ", a dump for iD8 on channel 1")),
                      std::string::npos)
                << h.dump();
        } else {
            EXPECT_TRUE(files.empty());
            // The bytes themselves, so that the patch is still not lost.
            std::string hex;
            char b[4];
            for (std::uint8_t x : want) {
                std::snprintf(b, sizeof b, "%s%02X", hex.empty() ? "" : " ", x);
                hex += b;
            }
            EXPECT_NE(said.find(squashed("a dump for iD8 on channel 1: " + hex)), std::string::npos)
                << h.dump();
        }
    }
}

TEST_F(Audition, KeepPutsBackWhatEnterOverwrote) {
    auto sim = k1();
    const std::string before = sim->memory();
    auto h = start(*sim, {"--keep"});
    press(*h, "Enter"); // Alpha to IA1
    press(*h, "PgDn");
    type(*h, kp_plus);
    press(*h, "Enter"); // Bravo to IA2
    press(*h, "PgDn");
    type(*h, kp_minus);
    press(*h, "Enter"); // Charlie to IA1
    EXPECT_TRUE(status_is(*h, "Sent to IA1", false)) << h->dump();
    // Each slot fetched once, before its first overwrite.
    EXPECT_EQ(sim->requests(), 2);

    press(*h, "F8"); // IA1, overwritten last
    EXPECT_TRUE(status_is(*h, "Back in IA1", false)) << h->dump();
    press(*h, "PgUp");
    press(*h, "PgDn");
    EXPECT_TRUE(status_is(*h, std::string(11, ' '), false)) << "Charlie kept its mark";
    EXPECT_EQ(WatchedK1::slot_of(sim->memory(), 0), WatchedK1::slot_of(before, 0));
    press(*h, "F8");
    EXPECT_TRUE(status_is(*h, "Back in IA2", false)) << h->dump();
    press(*h, "PgUp");
    EXPECT_TRUE(status_is(*h, std::string(11, ' '), false)) << "Bravo kept its mark";
    EXPECT_EQ(sim->memory(), before);
    // Nothing left to put back: a beep, and nothing sent.
    const int bells = h->bells();
    const int dumps = sim->dumps();
    press(*h, "F8");
    EXPECT_EQ(h->bells(), bells + 1);
    EXPECT_EQ(sim->dumps(), dumps);
    h->key("Ctrl+C");
    EXPECT_EQ(h->wait_exit(), 0);
    EXPECT_TRUE(h->normal_screen_lines().empty()) << h->dump();
}

TEST_F(Audition, KeepNamesTheSlotsLeftOverwrittenAndWritesNothingBack) {
    auto sim = k1();
    auto h = start(*sim, {"--keep"});
    for (const std::string& step : {kp_plus, kp_plus, kp_plus}) {
        press(*h, "Enter");
        press(*h, "PgDn");
        type(*h, step);
    }
    const std::string sent = sim->memory();
    const int dumps = sim->dumps();
    h->key("Ctrl+C");
    EXPECT_EQ(h->wait_exit(), 0);
    EXPECT_EQ(
        h->normal_screen_lines(),
        std::vector<std::string>{"corvane: 3 slots overwritten and not put back: IA1, IA2, IA3"})
        << h->dump();
    EXPECT_EQ(sim->memory(), sent);
    EXPECT_EQ(sim->dumps(), dumps);
}

TEST_F(Audition, KeepRefusesAnEnterWhoseSlotCannotBeFetched) {
    auto sim = k1({"--no-return"});
    const std::string before = sim->memory();
    auto h = start(*sim, {"--keep"});
    press(*h, "Enter");
    EXPECT_TRUE(status_is(*h, "Cannot Keep", true)) << h->dump();
    EXPECT_EQ(sim->dumps(), 0);
    EXPECT_EQ(sim->memory(), before);
}

TEST_F(Audition, F8WithoutKeepBeeps) {
    auto sim = k1();
    auto h = start(*sim);
    press(*h, "Enter");
    press(*h, "F8");
    EXPECT_EQ(h->bells(), 1);
    EXPECT_TRUE(status_is(*h, "Sent to IA1", false)) << h->dump();
    EXPECT_EQ(sim->dumps(), 1);
}

TEST_F(Audition, TestNoteSoundsForHalfASecondWhileKeysAreRead) {
    auto sim = k1({"--channel", "3"});
    auto h = start(*sim, {}, 3);
    press(*h, "F6");
    ASSERT_TRUE(eventually([&] { return !sim->events().empty(); }));
    // The next key is read and acted on while the note sounds.
    press(*h, "PgDn");
    EXPECT_TRUE(shows(*h, 5, 1, "Bravo     ", 15, 1)) << h->dump();
    std::vector<k1sim_test::LogEvent> e = sim->events();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].what, "note-on");
    EXPECT_EQ(e[0].number, 60);
    EXPECT_EQ(e[0].velocity, 100);
    EXPECT_EQ(e[0].channel, 3);
    ASSERT_TRUE(eventually([&] { return sim->events().size() >= 2; }));
    e = sim->events();
    EXPECT_EQ(e[1].what, "note-off");
    EXPECT_EQ(e[1].number, 60);
    EXPECT_EQ(e[1].channel, 3);
    // Half a second, give or take what a busy machine adds to either end.
    EXPECT_GE(e[1].us - e[0].us, 450'000);
}

TEST_F(Audition, WithNoteEverySendPlaysItAfterTheProgramChange) {
    auto sim = k1();
    auto h = start(*sim, {"--note", "64"});
    press(*h, "F5");
    ASSERT_TRUE(eventually([&] { return sim->events().size() >= 4; }));
    press(*h, "Enter");
    ASSERT_TRUE(eventually([&] { return sim->events().size() >= 8; })) << sim->log();
    const std::vector<k1sim_test::LogEvent> e = sim->events();
    // Each send: a program change away, one to the slot, then the note on and off.
    for (std::size_t at : {std::size_t{0}, std::size_t{4}}) {
        const int slot = at == 0 ? id8 : 0;
        SCOPED_TRACE(slot);
        EXPECT_EQ(e[at].what, "program");
        EXPECT_EQ(e[at + 1].what, "program");
        EXPECT_EQ(e[at + 1].number, slot);
        EXPECT_EQ(e[at + 2].what, "note-on");
        EXPECT_EQ(e[at + 2].number, 64);
        EXPECT_EQ(e[at + 3].what, "note-off");
        // The K1 is given its time to switch.
        EXPECT_GE(e[at + 2].us - e[at + 1].us, 150'000);
    }
}

TEST_F(Audition, EveryWayOutLetsTheTestNoteGo) {
    for (const WayOut& w : ways_out) {
        SCOPED_TRACE(w.name);
        fs::remove(dir.path() / "k1.log");
        auto sim = k1();
        auto sounding = [&] { return sim->events().size() == 1; };
        if (w.way == Way::terminal_closes) {
            OwnTerminal t(dir.path(), {"--port", sim->port()});
            ASSERT_TRUE(t.started() && t.type("1") && t.type("\r") && t.type(f6));
            ASSERT_TRUE(eventually(sounding));
            t.close_terminal();
            EXPECT_EQ(t.wait_exit(), 128 + SIGHUP);
        } else {
            auto h = start(*sim);
            press(*h, "F6");
            ASSERT_TRUE(eventually(sounding));
            if (w.way == Way::esc) {
                press(*h, "Esc");
                EXPECT_TRUE(eventually([&] { return sim->events().size() == 2; }))
                    << "no note-off on leaving the browser";
                h->key("Esc");
                EXPECT_EQ(h->wait_exit(), 0);
            } else {
                EXPECT_EQ(leave(*h, w.way), expected_status(w.way));
            }
        }
        // Nothing answers a note: k1sim may still be taking it in.
        ASSERT_TRUE(eventually([&] { return sim->events().size() == 2; })) << sim->log();
        const std::vector<k1sim_test::LogEvent> e = sim->events();
        EXPECT_EQ(e[0].what, "note-on");
        EXPECT_EQ(e[1].what, "note-off");
        EXPECT_EQ(e[1].number, 60);
    }
}

// The library file rewritten in place (same inode) while the program runs: the record Enter or
// F5 would read is no longer the patch on the screen, so nothing goes out.
TEST_F(Audition, LibraryChangedInPlaceSendsNothing) {
    Library other = session_library();
    other.groups[0].patches[0].data = std::string(87, '\x11');
    Library shorter;
    shorter.title = "Shorter";
    shorter.groups.push_back({"One", {{"Only"}}});
    struct Case {
        const char* what;
        std::string bytes;
        const char* key;
    };
    const Case cases[] = {
        {"the same size, other patches, Enter", other.file_bytes(), "Enter"},
        {"the same size, other patches, F5", other.file_bytes(), "F5"},
        {"a shorter library, Enter", shorter.file_bytes(), "Enter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir.write("Public.K1", lib.file_bytes());
        fs::remove(dir.path() / "k1.log");
        auto sim = k1();
        auto h = start(*sim);
        press(*h, c.key);
        EXPECT_TRUE(
            status_is(*h, std::string(c.key) == "F5" ? "Sent to iD8" : "Sent to IA1", false))
            << h->dump();
        const std::size_t heard = sim->received().size();
        struct stat was {
        }, now{};
        ASSERT_EQ(::stat(file.c_str(), &was), 0);
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << c.bytes;
        }
        ASSERT_EQ(::stat(file.c_str(), &now), 0);
        ASSERT_EQ(now.st_ino, was.st_ino);
        press(*h, c.key);
        EXPECT_TRUE(status_is(*h, "Lib Changed", true)) << h->dump();
        EXPECT_EQ(sim->received().size(), heard);
        ASSERT_TRUE(h->try_wait_ready(10s)) << "no key wait after the status timer";
        EXPECT_TRUE(status_is(*h, "Lib Changed", false)) << h->dump();
        h->key("Ctrl+C");
        EXPECT_EQ(h->wait_exit(), 0);
    }
}

TEST_F(Audition, HelpPageShowsTheKeysAndOptionsAndAnyKeyReturns) {
    auto sim = k1({"--silent"});
    auto h = start(*sim, {"--scratch", "iB3", "--keep", "--note", "64"});
    press(*h, "Enter"); // "No Response", blinking, with the status timer on
    const std::string browser_screen = h->screen_text();
    bool timer_checked = false;
    for (const char* f1 : {"\x1bOP", "\x1b[11~", "\x1b[[A"}) {
        SCOPED_TRACE(testing_support::cp437_to_utf8(f1));
        type(*h, f1);
        EXPECT_NE(h->row_text(1).find("Corvane: the browser's keys"), std::string::npos)
            << h->dump();
        const std::string page = h->screen_text();
        for (const char* shown :
             {"F5", "audition", "F6", "F8", "Ctrl+C", "scratch slot iB3", "keep on",
              "test note 64 (--note N), on F6 and after every audition and send"})
            EXPECT_NE(page.find(shown), std::string::npos) << shown << "\n" << h->dump();
        // The status timer does not draw over the page.
        if (!timer_checked) {
            EXPECT_FALSE(h->try_wait_ready(2500ms)) << h->dump();
        }
        timer_checked = true;
        // Enter returns, and sends nothing.
        const std::size_t heard = sim->received().size();
        press(*h, "Enter");
        EXPECT_EQ(h->screen_text(), browser_screen);
        EXPECT_EQ(sim->received().size(), heard);
    }
    // Ctrl+C on the page still quits.
    press(*h, "F1");
    h->key("Ctrl+C");
    EXPECT_EQ(h->wait_exit(), 0);
}
