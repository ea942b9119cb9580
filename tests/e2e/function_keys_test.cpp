// Function keys on screens that give them no meaning, in the real program: the screen, the
// terminal output, the bell and the K1 see nothing of them.
#include "corvane_test.hpp"

using namespace e2e;
using testing_support::PtyHarness;
using testing_support::TermCell;

namespace {

// Everything a user can see of the terminal.
struct Picture {
    std::vector<TermCell> cells;
    std::pair<int, int> cursor;
    bool cursor_visible;
    int bells;
    bool operator==(const Picture&) const = default;
};

Picture picture(const PtyHarness& h) {
    Picture p{{}, h.cursor(), h.cursor_visible(), h.bells()};
    for (int r = 1; r <= h.rows(); ++r)
        for (int c = 1; c <= h.cols(); ++c) p.cells.push_back(h.cell(r, c));
    return p;
}

// What a terminal sends besides the emulator's own F1-F12 (xterm's): the VT220 and rxvt F1-F4,
// the Linux console's F1-F5, and modified F-keys. Each ends in a plain F-key, whose key wait
// tells that the program has taken in the whole burst.
const char* const other_forms[] = {
    "\x1b[11~",
    "\x1b[12~",
    "\x1b[13~",
    "\x1b[14~",
    "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
    "\x1b[1;2P\x1bO5Q\x1b[15;2~\x1b[24;5~\x1b[11^\x1b[23$\x1b[19~",
};

class FunctionKeys : public CorvaneTest {
  protected:
    void SetUp() override {
        CorvaneTest::SetUp();
        if (IsSkipped()) return;
        if (!k1sim_available()) GTEST_SKIP() << "k1sim is not built";
    }

    // Presses every function key in every form and checks that the terminal did not change and
    // was sent nothing at all.
    static void expect_no_effect(PtyHarness& h) {
        const Picture before = picture(h);
        auto check = [&](const std::string& what) {
            EXPECT_EQ(h.bytes_written(), 0u) << what << "\n" << h.dump();
            EXPECT_TRUE(picture(h) == before) << what << "\n" << h.dump();
        };
        for (int n = 1; n <= 12; ++n) {
            const std::string name = "F" + std::to_string(n);
            h.mark();
            h.key(name);
            h.wait_ready();
            check(name);
        }
        for (const char* bytes : other_forms) {
            h.mark();
            h.type(bytes);
            h.wait_ready();
            check(testing_support::cp437_to_utf8(bytes));
        }
    }
    fs::path log() const { return dir.path() / "k1.log"; }
};

} // namespace

TEST_F(FunctionKeys, ChangeNothingOnTheTitleScreenOrInTheBrowser) {
    K1Sim k1(log(), {"--channel", "2"});
    PtyHarness h(corvane(dir.path(), {"--port", k1.port()}));
    h.wait_ready();
    expect_no_effect(h);
    // The channel field was left untouched: the 2 typed replaces its 1.
    h.type("2");
    h.wait_ready();
    EXPECT_TRUE(shows(h, 5, 62, "2 ", default_scheme.highlight_fg, default_scheme.highlight_bg))
        << h.dump();
    h.key("Enter");
    h.wait_ready();

    // In the browser, with text in the search field and the cursor after it.
    h.type("Br");
    h.wait_ready();
    expect_no_effect(h);
    h.key("PgDn");
    h.wait_ready();
    h.key("Enter");
    h.wait_ready();
    // The first bytes the K1 ever gets are the send of the patch under the highlight.
    const auto want = expected_send(Library::patch_data(2), 0, 2);
    EXPECT_EQ(k1.received(want.size()), want);
    EXPECT_TRUE(shows(h, 25, 70, "Sent to IA1", 7, 0)) << h.dump();
}
