// Sending patches from the real program to the simulated K1: the bytes on the wire, the K1's
// answers in the status field, and the sent marks.
#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>
#include <sstream>

#include "corvane_test.hpp"
#include "midi/flood_port.hpp"

using namespace e2e;
using testing_support::PtyHarness;
using testing_support::PtyOptions;
using namespace std::chrono_literals;

namespace {

const std::string kp_plus = "\x1bOk";

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The program's own pid: corvane_then_stty runs it under the shell that reports stty afterwards.
pid_t child_of(pid_t shell) {
    std::ifstream in("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) +
                     "/children");
    pid_t p = -1;
    in >> p;
    return p;
}

// The terminal is given back: normal screen, cursor shown, the line discipline cooked again (the
// shell's `stty -a` report is the first thing on the screen).
::testing::AssertionResult terminal_restored(const PtyHarness& h) {
    if (h.alt_screen()) return ::testing::AssertionFailure() << "alternate screen still on";
    if (!h.cursor_visible()) return ::testing::AssertionFailure() << "cursor still hidden";
    auto lines = h.normal_screen_lines();
    if (lines.empty() || lines[0].rfind("speed", 0) != 0)
        return ::testing::AssertionFailure() << "no stty report first:\n" << h.dump();
    std::string all;
    for (const auto& l : lines) all += " " + l + " ";
    for (const char* on : {" icanon", " echo", " isig"})
        if (all.find(on) == std::string::npos)
            return ::testing::AssertionFailure() << on << " is off after exit:\n" << h.dump();
    return ::testing::AssertionSuccess();
}

// The descriptors of process `pid` open on `path`, by number.
std::vector<std::string> descriptors_on(pid_t pid, const std::string& path) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
        if (fs::read_symlink(e.path(), ec) == path) found.push_back(e.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

class Midi : public CorvaneTest {
  protected:
    void SetUp() override {
        CorvaneTest::SetUp();
        if (IsSkipped()) return;
        if (!k1sim_available()) GTEST_SKIP() << "k1sim is not built";
    }

    // Corvane on the simulated K1, in the browser on `channel`, with the slot stepped to `slot`.
    std::unique_ptr<PtyHarness> start(K1Sim& k1, int channel = 1, int slot = 0) {
        auto h = std::make_unique<PtyHarness>(corvane(dir.path(), {"--port", k1.port()}));
        h->wait_ready();
        enter_browser(*h, std::to_string(channel));
        if (slot > 0) {
            h->type(repeat(kp_plus, slot));
            h->wait_ready();
        }
        return h;
    }
    static void press(PtyHarness& h, const char* key) {
        h.key(key);
        h.wait_ready();
    }
    // A failure blinks in the highlight colour on black; a success is steady. A blank shows
    // nothing but its background, blinking or not, and terminals differ in what they keep of
    // the other attributes on blanks that end a line; so a blank is checked as it looks.
    static ::testing::AssertionResult status_is(const PtyHarness& h, const std::string& text,
                                                bool failed) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const int col = 70 + static_cast<int>(i);
            if (text[i] != ' ') {
                auto r = shows(h, 25, col, text.substr(i, 1), failed ? 15 : 7, 0, failed);
                if (!r) return r << "\n  wanted: " << text;
                continue;
            }
            auto cell = h.cell(25, col);
            if (cell.ch != U' ' || cell.bg != 0)
                return ::testing::AssertionFailure()
                       << "row 25 col " << col << ": wanted a blank on black\n  wanted: " << text
                       << "\n  row:    " << h.row_text(25);
        }
        return ::testing::AssertionSuccess();
    }
    fs::path log() const { return dir.path() / "k1.log"; }
};

} // namespace

TEST_F(Midi, BytesOnTheWire) {
    struct Case {
        int channel, slot;
        const char* name;
    };
    const Case cases[] = {{1, 0, "IA1"}, {1, 63, "iD8"}, {16, 64, "EA1"}, {16, 127, "eD8"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(log());
        K1Sim k1(log(), {"--channel", std::to_string(c.channel), "--card"});
        auto h = start(k1, c.channel, c.slot);
        ASSERT_TRUE(shows(*h, 1, 11, c.name, 15, 1)) << h->dump();
        press(*h, "Enter");
        auto want = expected_send(Library::patch_data(1), c.slot, c.channel);
        EXPECT_EQ(k1.received(want.size()), want);
        EXPECT_TRUE(status_is(*h, std::string("Sent to ") + c.name, false)) << h->dump();
    }
}

TEST_F(Midi, RealK1PatchGoesOutAsTheK1DumpedIt) {
    // A factory patch dumped by a K1 from its slot iD-8: sent back to iD-8 on channel 1, the
    // dump must be the K1's own, checksum included.
    const fs::path syx = fs::path(CORVANE_TESTDATA_DIR) / "KawaiK1.iD8.RimSnare.syx";
    std::ifstream in(syx, std::ios::binary);
    if (!in) GTEST_SKIP() << syx << " is not there (real K1 data, kept outside the repository)";
    std::string dump((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(dump.size(), 97u);
    lib.groups[0].patches[0].data = dump.substr(8, 87);
    dir.write("Public.K1", lib.file_bytes());

    K1Sim k1(log());
    auto h = start(k1, 1, 63);
    press(*h, "Enter");
    std::vector<std::uint8_t> want = {0xC0, 0x00};
    want.insert(want.end(), dump.begin(), dump.end());
    want.push_back(0xC0);
    want.push_back(63);
    EXPECT_EQ(k1.received(want.size()), want);
    EXPECT_TRUE(status_is(*h, "Sent to iD8", false)) << h->dump();
}

TEST_F(Midi, EachAnswerHasItsStatus) {
    struct Case {
        std::vector<std::string> k1_args;
        int slot;
        const char* text;
        bool failed;
    };
    const Case cases[] = {
        {{}, 0, "Sent to IA1", false},
        {{"--write-error"}, 0, "Write Error", true},
        {{"--protect"}, 0, "Protect On ", true},
        {{}, 64, "No Card    ", true}, // no card inserted
        {{"--silent"}, 0, "No Response", true},
        {{"--stray", "90 3C 40"}, 0, "Sent to IA1", false}, // another device's bytes first
        {{"--reply-channel", "2"}, 0, "Bad Reply  ", true}, // not this channel's answer
        {{"--cut", "3"}, 0, "Bad Reply  ", true},           // cut off before its code
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + std::string(c.k1_args.empty() ? "" : " with " + c.k1_args[0]));
        K1Sim k1(log(), c.k1_args);
        auto h = start(k1, 1, c.slot);
        press(*h, "Enter");
        EXPECT_TRUE(status_is(*h, c.text, c.failed)) << h->dump();
        if (c.failed) {
            // Two seconds later the status timer prints the same text again, steady.
            ASSERT_TRUE(h->try_wait_ready(10s)) << "no key wait after the status timer";
            EXPECT_TRUE(status_is(*h, c.text, false)) << h->dump();
        }
    }
}

TEST_F(Midi, SuccessStaysVisibleInTheWhiteScheme) {
    // The white scheme's normal text is black: on black it would vanish, so it stands on the
    // bar colour instead.
    K1Sim k1(log());
    PtyHarness h(corvane(dir.path(), {"--port", k1.port(), "/w"}));
    h.wait_ready();
    enter_browser(h);
    press(h, "Enter");
    EXPECT_TRUE(shows(h, 25, 70, "Sent to IA1", white_scheme.normal_fg, white_scheme.bar_fg))
        << h.dump();
}

TEST_F(Midi, MarksFollowTheirPatch) {
    K1Sim k1(log());
    auto h = start(k1);
    auto blank = std::string(11, ' ');

    press(*h, "Enter"); // Alpha to IA1
    EXPECT_TRUE(status_is(*h, "Sent to IA1", false));
    press(*h, "PgDn");
    EXPECT_TRUE(status_is(*h, blank, false));
    press(*h, "Enter"); // Bravo to IA1 as well: the slot now holds Bravo only
    EXPECT_TRUE(status_is(*h, "Sent to IA1", false));
    press(*h, "PgUp");
    EXPECT_TRUE(status_is(*h, blank, false)) << "Alpha lost its mark";
    press(*h, "PgDn");
    EXPECT_TRUE(status_is(*h, "Sent to IA1", false));

    // Sustain order puts Bravo second of Charlie, Bravo, Alpha; the mark stays with it.
    press(*h, "Ctrl+Right");
    EXPECT_TRUE(status_is(*h, "Sent to IA1", false));
    press(*h, "Home");
    EXPECT_TRUE(status_is(*h, blank, false)); // Charlie
    press(*h, "PgDn");
    EXPECT_TRUE(shows(*h, 5, 1, "Bravo     ", 15, 1)) << h->dump();
    EXPECT_TRUE(status_is(*h, "Sent to IA1", false));

    // A failed send (no card for EA1) leaves every mark alone, the sent patch's included.
    h->type(repeat(kp_plus, 64));
    h->wait_ready();
    press(*h, "Enter");
    EXPECT_TRUE(status_is(*h, "No Card    ", true));
    press(*h, "PgDn");
    EXPECT_TRUE(status_is(*h, blank, false));
    press(*h, "PgUp");
    EXPECT_TRUE(status_is(*h, "Sent to IA1", false));
}

// An explicit port is opened before the title screen is shown, and the sends use that same
// opening: the descriptor on the port's path is there at the title screen and is still the one
// after a send.
TEST_F(Midi, ExplicitPortIsOpenFromTheTitleScreenOn) {
    K1Sim k1(log());
    PtyHarness h(corvane(dir.path(), {"--port", k1.port()}));
    h.wait_ready();
    const std::vector<std::string> at_title = descriptors_on(h.pid(), k1.port());
    EXPECT_EQ(at_title.size(), 1u);
    enter_browser(h);
    press(h, "Enter");
    ASSERT_TRUE(status_is(h, "Sent to IA1", false)) << h.dump();
    EXPECT_EQ(descriptors_on(h.pid(), k1.port()), at_title);
}

// A port that goes away after start-up (the interface unplugged, here the simulated K1 ended)
// ends the program at the next send, as the port driver's failure.
TEST_F(Midi, PortThatGoesAwayEndsTheProgramAtTheSend) {
    auto k1 = std::make_unique<K1Sim>(log());
    const std::string port = k1->port();
    PtyOptions o = corvane(dir.path(), {"--port", port});
    o.timeout = 30s;
    PtyHarness h(o);
    h.wait_ready();
    enter_browser(h);
    k1.reset();
    h.key("Enter");
    EXPECT_EQ(h.wait_exit(), 1);
    auto lines = h.normal_screen_lines();
    ASSERT_GE(lines.size(), 2u) << h.dump();
    EXPECT_EQ(lines[0], "MPU-401 Failure");
    EXPECT_EQ(lines[1].rfind(port + ": ", 0), 0u) << h.dump();
    EXPECT_GE(h.bells(), 1);
}

// Another device's bytes on the line while the dump is still on the wire: k1sim sends them as
// soon as it reads the first bytes of the send, and they are back long before the dump's 32 ms
// have passed. None of it is the K1's answer.
TEST_F(Midi, TrafficWhileTheDumpIsOnTheWireIsNoAnswer) {
    struct Case {
        const char* what;
        std::vector<std::string> k1_args;
        const char* traffic; // as k1sim logs it
        bool on_the_wire;
        const char* text;
        bool failed;
    };
    const Case cases[] = {
        {"another device's SysEx", {"--unsolicited", "F0 7E 7F 06 01 F7"}, "F0 7E 7F 06 01 F7",
         true, "Sent to IA1", false},
        {"a K1-looking answer", {"--unsolicited", "F0 40 00 43 00 03 F7"},
         "F0 40 00 43 00 03 F7", true, "Sent to IA1", false},
        {"notes", {"--unsolicited", "90 3C 40 3E 40"}, "90 3C 40 3E 40", true, "Sent to IA1",
         false},
        {"a silent K1 and a note", {"--silent", "--unsolicited", "90 3C 40"}, "90 3C 40", true,
         "No Response", true},
        // Just after the dump has left: the note is read as part of the reply and still is none.
        {"a silent K1 and a note after the dump",
         {"--silent", "--unsolicited", "90 3C 40", "--unsolicited-after", "40"}, "90 3C 40", false,
         "No Response", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(log());
        K1Sim k1(log(), c.k1_args);
        auto h = start(k1);
        press(*h, "Enter");
        EXPECT_TRUE(status_is(*h, c.text, c.failed)) << h->dump();
        if (!c.failed) {
            // The patch carries the mark.
            press(*h, "PgDn");
            press(*h, "PgUp");
            EXPECT_TRUE(status_is(*h, c.text, false)) << h->dump();
        }
        // The traffic went out while the dump was still coming in (k1sim logs each byte as it
        // has fully arrived), or after it, as the case says.
        const std::string text = read_text(log());
        const auto traffic = text.find(std::string("# answer ") + c.traffic);
        const auto dump_end = text.find(" F7\n");
        ASSERT_NE(traffic, std::string::npos) << text;
        ASSERT_NE(dump_end, std::string::npos) << text;
        EXPECT_EQ(traffic < dump_end, c.on_the_wire) << text;
    }
}

// A port that sends clock bytes without end, as fast as the kernel carries them.
TEST_F(Midi, FloodingPortEndsEachSendInItsBudgetAndLetsTheProgramEnd) {
    struct Case {
        const char* what;
        const char* keys; // typed in one go: Enter, then what follows during the send
        int sig;          // sent right after the keys; 0 for none
        int status;
    };
    const Case cases[] = {
        {"SIGTERM during a send", "\r", SIGTERM, 128 + SIGTERM},
        {"SIGHUP during a send", "\r", SIGHUP, 128 + SIGHUP},
        // Ctrl+C is a key in raw mode: read once the send has ended, within its budget.
        {"Ctrl+C typed during a send", "\r\x03", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::FloodPort flood(0xF8);
        ASSERT_TRUE(flood.ok());
        PtyOptions o = corvane_then_stty(dir.path(), {"--port", flood.path()});
        o.timeout = 30s;
        PtyHarness h(o);
        h.wait_ready();
        enter_browser(h);
        const pid_t p = child_of(h.pid());
        ASSERT_GT(p, 0);
        // Three sends against the flood: each ends (a reply of clock bytes is none), and the
        // program does not grow.
        for (int i = 0; i < 3; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            press(h, "Enter");
            EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s) << "a send hung on the flood";
            EXPECT_TRUE(status_is(h, "No Response", true)) << h.dump();
            const long kib = testing_support::resident_kib(p);
            EXPECT_GT(kib, 0);
            EXPECT_LT(kib, 64 * 1024) << "grew to " << kib << " KiB";
        }
        h.type(c.keys);
        if (c.sig) {
            ASSERT_EQ(::kill(p, c.sig), 0);
        }
        EXPECT_EQ(h.wait_exit(), c.status);
        EXPECT_TRUE(terminal_restored(h));
    }
}

TEST_F(Midi, SendingIsVisibleInTheWhiteScheme) {
    // A silent K1 keeps the send going for the wire time and the budget, about 0.13 s: long
    // enough to catch "Sending...." on the screen, most times at the first try.
    K1Sim k1(log(), {"--silent"});
    PtyHarness h(corvane(dir.path(), {"--port", k1.port(), "/w"}));
    h.wait_ready();
    enter_browser(h);
    bool seen = false;
    for (int attempt = 0; attempt < 10 && !seen; ++attempt) {
        h.key("Enter");
        while (!h.try_wait_ready(2ms)) {
            if (h.row_text(25).find("Sending....") == std::string::npos) continue;
            seen = true;
            EXPECT_TRUE(shows(h, 25, 70, "Sending....", white_scheme.highlight_fg, 0, true))
                << h.dump();
            EXPECT_NE(h.cell(25, 70).fg, h.cell(25, 70).bg);
        }
        EXPECT_TRUE(shows(h, 25, 70, "No Response", white_scheme.highlight_fg, 0, true))
            << h.dump();
        // Once the status timer has made it steady, the next send starts afresh.
        h.try_wait_ready(5s);
    }
    EXPECT_TRUE(seen) << "\"Sending....\" never caught on the screen";
}

