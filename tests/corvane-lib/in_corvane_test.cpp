// A library built by the tool, opened by the real program in a terminal.
#include <gtest/gtest.h>

#include <algorithm>

#include "fixtures.hpp"
#include "library/library.hpp"
#include "support/pty_harness.hpp"

using namespace fixtures;

TEST(InCorvane, LibraryOfMoreThan1213PatchesOpensAndSorts) {
    ScratchDir dir;
    Bytes syx;
    for (int i = 0; i < 45; ++i) {
        std::vector<library::PatchRecord> ps;
        for (int k = 0; k < 32; ++k) {
            int n = i * 32 + k;
            ps.push_back(
                patch("P" + std::to_string(n),
                      {Src{.wave = 1 + n % 256, .decay = n * 37 % 101, .sustain = n * 53 % 101},
                       Src{.level = 0}}));
        }
        auto b = fixtures::block_dump(ps.data(), 0, 1);
        syx.insert(syx.end(), b.begin(), b.end());
    }
    write_file(dir / "many.syx", syx);
    auto r = run({"build", dir / "many.K1", dir / "many.syx"});
    ASSERT_EQ(r.status, 0) << r.err;

    testing_support::PtyOptions options;
    options.argv = {CORVANE_BINARY, "many.K1"};
    options.cwd = dir.path().string();
    testing_support::PtyHarness term(options);
    term.wait_ready();
    EXPECT_NE(term.screen_text().find("1440"), std::string::npos) << term.dump();
    term.type("1\r");
    term.wait_ready();
    term.key("Ctrl+Right"); // order by sustain
    term.wait_ready();
    // The patch highlighted on entry may now stand anywhere in the group; show it from its start.
    term.key("Home");
    term.wait_ready();
    std::vector<int> sus;
    for (int row = 1; row <= 25; ++row) {
        std::string t = term.row_text(row);
        if (t.size() >= 18 && t[0] == 'P' && isdigit(static_cast<unsigned char>(t[1])))
            sus.push_back(std::stoi(t.substr(14, 4)));
    }
    ASSERT_GE(sus.size(), 5u) << term.dump();
    EXPECT_TRUE(std::is_sorted(sus.begin(), sus.end())) << term.dump();
    term.key("Esc");
    term.wait_ready();
    term.key("Esc");
    EXPECT_EQ(term.wait_exit(), 0);
}

// The browser opens marking "Att" without sorting anything: a built library's first screen must
// already stand in that order, and each patch's comment tells the slot it came from.
TEST(InCorvane, FirstScreenAgreesWithItsAttackMark) {
    ScratchDir dir;
    Bytes syx;
    for (int k = 0; k < 12; ++k) {
        auto m = midi::k1::single_dump(
            patch("A" + std::to_string(k), {Src{.attack = k * 47 % 101}, Src{.level = 0}}), k, 1);
        syx.insert(syx.end(), m.begin(), m.end());
    }
    write_file(dir / "soft.syx", syx);
    auto r = run({"build", dir / "soft.K1", dir / "soft.syx"});
    ASSERT_EQ(r.status, 0) << r.err;

    testing_support::PtyOptions options;
    options.argv = {CORVANE_BINARY, "soft.K1"};
    options.cwd = dir.path().string();
    testing_support::PtyHarness term(options);
    term.wait_ready();
    term.type("1\r");
    term.wait_ready();
    EXPECT_NE(term.row_text(3).find("\u2551Att\u2551"), std::string::npos) << term.dump();
    std::vector<int> att;
    for (int row = 4; row < 4 + 12; ++row) {
        const std::string t = term.row_text(row);
        ASSERT_EQ(t.rfind("A", 0), 0u) << term.dump();
        att.push_back(std::stoi(t.substr(10, 4)));
        const int k = std::stoi(t.substr(1, 2));
        EXPECT_EQ(t.substr(67, 12), "from " + library::slot_text(k) + "    ") << t;
    }
    EXPECT_TRUE(std::is_sorted(att.begin(), att.end())) << term.dump();
    EXPECT_NE(att.front(), att.back());
    term.key("Esc");
    term.wait_ready();
    term.key("Esc");
    EXPECT_EQ(term.wait_exit(), 0);
}
