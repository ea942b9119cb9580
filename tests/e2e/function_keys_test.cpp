// Function keys where they have no meaning, in the real program: every one on the title screen,
// and in the browser all but F1, F2, F3, F5, F6 and F8. The screen, the terminal output, the bell
// and the K1 see nothing of them.
#include <algorithm>
#include <vector>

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
// the Linux console's F1-F5, and modified F-keys, each with the plain F-keys it holds. Each ends
// in a plain F-key, whose key wait tells that the program has taken in the whole burst.
struct Form {
    const char* bytes;
    std::vector<int> plain; // the F-keys it holds unmodified
};
const Form other_forms[] = {
    {"\x1b[11~", {1}},
    {"\x1b[12~", {2}},
    {"\x1b[13~", {3}},
    {"\x1b[14~", {4}},
    {"\x1b[[A\x1b[[D\x1b[[E", {1, 4, 5}},
    {"\x1b[[B", {2}},
    {"\x1b[[C", {3}},
    {"\x1b[1;2P\x1bO5Q\x1b[15;2~\x1b[24;5~\x1b[11^\x1b[23$\x1b[19~", {8}},
};

class FunctionKeys : public CorvaneTest {
  protected:
    void SetUp() override {
        CorvaneTest::SetUp();
        if (IsSkipped()) return;
        if (!k1sim_available()) GTEST_SKIP() << "k1sim is not built";
    }

    // Presses every function key in every form, but those the screen uses (F-numbers), and
    // checks that the terminal did not change and was sent nothing at all.
    static void expect_no_effect(PtyHarness& h, const std::vector<int>& in_use = {}) {
        auto used = [&](int n) {
            return std::find(in_use.begin(), in_use.end(), n) != in_use.end();
        };
        const Picture before = picture(h);
        auto check = [&](const std::string& what) {
            EXPECT_EQ(h.bytes_written(), 0u) << what << "\n" << h.dump();
            EXPECT_TRUE(picture(h) == before) << what << "\n" << h.dump();
        };
        for (int n = 1; n <= 12; ++n) {
            if (used(n)) continue;
            const std::string name = "F" + std::to_string(n);
            h.mark();
            h.key(name);
            h.wait_ready();
            check(name);
        }
        for (const Form& f : other_forms) {
            if (std::any_of(f.plain.begin(), f.plain.end(), used)) continue;
            h.mark();
            h.type(f.bytes);
            h.wait_ready();
            check(testing_support::cp437_to_utf8(f.bytes));
        }
    }
    fs::path log() const { return dir.path() / "k1.log"; }
};

} // namespace

TEST_F(FunctionKeys, UnboundOnesChangeNothingOnTheTitleScreenOrInTheBrowser) {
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

    // In the browser, with text in the search field and the cursor after it. F2 and F3 are the
    // parameter page's (parameter_page_test.cpp); F1, F5, F6 and F8 are the help page's and the
    // audition's (audition_test.cpp).
    h.type("Br");
    h.wait_ready();
    expect_no_effect(h, {1, 2, 3, 5, 6, 8});
    h.key("PgDn");
    h.wait_ready();
    h.key("Enter");
    h.wait_ready();
    // The first bytes the K1 ever gets are the send of the patch under the highlight.
    const auto want = expected_send(Library::patch_data(2), 0, 2);
    EXPECT_EQ(k1.received(want.size()), want);
    EXPECT_TRUE(shows(h, 25, 70, "Sent to IA1", 7, 0)) << h.dump();
}
