// Sending patches from the real program to the simulated K1: the bytes on the wire, the K1's
// answers in the status field, and the sent marks.
#include <fstream>
#include <iterator>

#include "corvane_test.hpp"

using namespace e2e;
using testing_support::PtyHarness;
using testing_support::PtyOptions;
using namespace std::chrono_literals;

namespace {

const std::string kp_plus = "\x1bOk";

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
    static ::testing::AssertionResult status_is(const PtyHarness& h, const std::string& text,
                                                bool failed) {
        // A failure blinks in the highlight colour on black; a success is steady.
        return failed ? shows(h, 25, 70, text, 15, 0, true) : shows(h, 25, 70, text, 7, 0);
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

TEST_F(Midi, PortThatCannotBeOpenedEndsTheProgram) {
    const std::string port = (dir.path() / "no-such-port").string();
    PtyOptions o = corvane(dir.path(), {"--port", port});
    o.timeout = 30s;
    PtyHarness h(o);
    h.wait_ready();
    enter_browser(h);
    h.key("Enter");
    EXPECT_EQ(h.wait_exit(), 1);
    auto lines = h.normal_screen_lines();
    ASSERT_GE(lines.size(), 2u) << h.dump();
    EXPECT_EQ(lines[0], "MPU-401 Failure");
    EXPECT_NE(lines[1].find("no-such-port"), std::string::npos) << h.dump();
    EXPECT_GE(h.bells(), 1);
}
