// Function keys where they have no meaning, in the real program: every one on the title screen,
// and in the browser all but F1, F5, F6 and F8. The screen, the terminal output, the bell and the
// K1 see nothing of them.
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
// The same for the browser, without the forms of the keys it binds: F2-F4 in VT220 and rxvt form,
// F2-F4 of the Linux console, and the modified F-keys (the bound ones among them too), ended by F9.
const char* const browser_other_forms[] = {
    "\x1b[12~",
    "\x1b[13~",
    "\x1b[14~",
    "\x1b[[B\x1b[[C\x1b[[D",
    "\x1b[1;2P\x1bO5Q\x1b[15;2~\x1b[19;5~\x1b[24;5~\x1b[11^\x1b[23$\x1b[20~",
};

class FunctionKeys : public CorvaneTest {
  protected:
    void SetUp() override {
        CorvaneTest::SetUp();
        if (IsSkipped()) return;
        if (!k1sim_available()) GTEST_SKIP() << "k1sim is not built";
    }

    // Presses the function keys `numbers` and the `forms` and checks that the terminal did not
    // change and was sent nothing at all.
    static void expect_no_effect(PtyHarness& h, const std::vector<int>& numbers,
                                 const std::vector<const char*>& forms) {
        const Picture before = picture(h);
        auto check = [&](const std::string& what) {
            EXPECT_EQ(h.bytes_written(), 0u) << what << "\n" << h.dump();
            EXPECT_TRUE(picture(h) == before) << what << "\n" << h.dump();
        };
        for (int n : numbers) {
            const std::string name = "F" + std::to_string(n);
            h.mark();
            h.key(name);
            h.wait_ready();
            check(name);
        }
        for (const char* bytes : forms) {
            h.mark();
            h.type(bytes);
            h.wait_ready();
            check(testing_support::cp437_to_utf8(bytes));
        }
    }
    fs::path log() const { return dir.path() / "k1.log"; }
};

} // namespace

TEST_F(FunctionKeys, UnboundOnesChangeNothingOnTheTitleScreenOrInTheBrowser) {
    K1Sim k1(log(), {"--channel", "2"});
    PtyHarness h(corvane(dir.path(), {"--port", k1.port()}));
    h.wait_ready();
    expect_no_effect(h, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
                     {std::begin(other_forms), std::end(other_forms)});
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
    expect_no_effect(h, {2, 3, 4, 7, 9, 10, 11, 12},
                     {std::begin(browser_other_forms), std::end(browser_other_forms)});
    h.key("PgDn");
    h.wait_ready();
    h.key("Enter");
    h.wait_ready();
    // The first bytes the K1 ever gets are the send of the patch under the highlight.
    const auto want = expected_send(Library::patch_data(2), 0, 2);
    EXPECT_EQ(k1.received(want.size()), want);
    EXPECT_TRUE(shows(h, 25, 70, "Sent to IA1", 7, 0)) << h.dump();
}
