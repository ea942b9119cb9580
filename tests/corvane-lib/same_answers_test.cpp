// The browser's Enter and `corvane-lib send` against one table of K1 behaviours: for the same
// answer of the simulated K1 both programs come to the same outcome, the browser's status text
// and corvane-lib's words being the two columns of one row of the answer table.
#include <gtest/gtest.h>

#include "corvane-lib/fixtures.hpp"
#include "e2e/corvane_test.hpp"
#include "library/library.hpp"
#include "midi/answers.hpp"

using namespace e2e;
using namespace std::chrono_literals;

namespace {

// One row of the table; both programs run against a simulator started with the same k1_args, so
// only the program differs.
struct Behaviour {
    const char* what;
    std::vector<std::string> k1_args;
    // Counted from 0: 0-63 are internal and 64 is the first card slot, the one that draws "no
    // card".
    int slot;
    int code; // the answer both programs must read
};

class SameAnswers : public CorvaneTest {
  protected:
    void SetUp() override {
        CorvaneTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked for
        // here.
        if (IsSkipped()) return;
        if (!k1sim_available()) GTEST_SKIP() << "k1sim is not built";
    }
};

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

} // namespace

TEST_F(SameAnswers, BrowserAndLibraryToolReadEachAnswerAlike) {
    // Stray traffic ahead of a good answer must still end in 0x40. A late answer counts as none,
    // so it shares 0x44 with the silent K1.
    const Behaviour behaviours[] = {
        {"a K1 that takes the patch", {}, 0, 0x40},
        {"write error", {"--write-error"}, 0, 0x41},
        {"protect on", {"--protect"}, 0, 0x42},
        {"no card", {}, 64, 0x43},
        {"a silent K1", {"--silent"}, 0, 0x44},
        {"notes before the answer", {"--stray", "90 3C 40 80 3C 00"}, 0, 0x40},
        {"another device's SysEx before the answer", {"--stray", "F0 41 10 42 12 F7"}, 0, 0x40},
        {"real-time bytes and SysEx of another device",
         {"--stray", "F8 F0 7E 00 06 01 F7 FE"},
         0,
         0x40},
        {"an answer on another channel", {"--reply-channel", "2"}, 0, midi::code_bad_reply},
        {"an answer cut before its code", {"--cut", "3"}, 0, midi::code_bad_reply},
        {"a late answer, within the wait", {"--think", "50"}, 0, 0x40},
        {"an answer later than the wait", {"--think", "400"}, 0, 0x44},
    };
    const fs::path log = dir.path() / "k1.log";
    for (const Behaviour& b : behaviours) {
        SCOPED_TRACE(b.what);
        const midi::Answer& answer = midi::answer_for(b.code);
        {
            // Each program gets a fresh simulator; the block ends this one before the next starts
            // on the same log.
            K1Sim k1(log, b.k1_args);
            testing_support::PtyHarness h(corvane(dir.path(), {"--port", k1.port()}));
            h.wait_ready();
            enter_browser(h);
            if (b.slot > 0) {
                // One key sequence per slot: the card row sends 64 of them to get from slot 0 to
                // 64.
                h.type(repeat("\x1bOk", b.slot));
                h.wait_ready();
            }
            h.key("Enter");
            h.wait_ready();
            const std::string status = midi::status_text(answer, b.slot);
            std::string shown;
            // All 11 cells are compared, blanks included, so the status text must match at its
            // full width.
            for (int col = 70; col <= 80; ++col)
                shown += testing_support::utf8_of(h.cell(25, col).ch);
            EXPECT_EQ(shown, status) << h.dump();
        }
        {
            K1Sim k1(log, b.k1_args);
            // With a backup, the card row would fail on reading the bank and never reach the
            // write's answer.
            const fixtures::Child c = fixtures::run_binary(
                CORVANE_LIB_BINARY,
                {"send", (dir.path() / "Public.K1").string(), "--group", "Lead", "--to",
                 library::slot_text(b.slot), "--no-backup", "--port", k1.port()},
                "/dev/null", dir.path().string());
            // Only the first patch's line counts, as a good send prints more. Slot 0 with 0x40
            // gives "[1/3] IA1  Alpha       written".
            EXPECT_EQ(c.out.substr(0, c.out.find('\n')),
                      "[1/3] " + library::slot_text(b.slot) + "  Alpha       " + answer.words)
                << c.out << c.err;
            EXPECT_EQ(c.status, b.code == 0x40 ? 0 : 1) << c.err;
        }
    }
}
