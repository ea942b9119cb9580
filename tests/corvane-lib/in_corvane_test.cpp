// A library built by the tool, opened by the real program in a terminal.
#include <gtest/gtest.h>

#include <algorithm>

#include "fixtures.hpp"
#include "support/pty_harness.hpp"

using namespace fixtures;

TEST(InCorvane, LibraryOfMoreThan1213PatchesOpensAndSorts) {
    ScratchDir dir;
    Bytes syx;
    for (int i = 0; i < 45; ++i) {
        std::vector<corvlib::Single> ps;
        for (int k = 0; k < 32; ++k) {
            int n = i * 32 + k;
            ps.push_back(
                patch("P" + std::to_string(n),
                      {Src{.wave = 1 + n % 256, .decay = n * 37 % 101, .sustain = n * 53 % 101},
                       Src{.level = 0}}));
        }
        auto b = corvlib::block_single_dump(ps.data(), 0, 1);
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
