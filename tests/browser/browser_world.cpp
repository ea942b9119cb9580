/*
 * Builds libraries and worlds in memory for the browser tests. A list of groups, from
 * piano_and_bass or sized_groups, goes through make_library, which lays it out as numbered records
 * and column data. make_world puts the result into a World with a scripted console and made-up
 * wave names, and clears the screen so that a test can draw at once.
 */
#include "browser_world.hpp"

#include <cstdio>

namespace browser_test {

namespace {
std::string fit(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}
} // namespace

library::Library make_library(const std::vector<Group>& groups) {
    library::Library lib;
    std::vector<const Patch*> all;
    // Groups and records count from 1, so entry 0 of these lists is a filler. Groups of 2 and 20
    // patches give a group_start of 0, 1, 3, 23; the closing entry gives the last group an end as
    // well.
    lib.group_names.push_back("");
    lib.group_start.push_back(0);
    lib.group_needs_sort.push_back(0);
    for (const Group& g : groups) {
        lib.group_names.push_back(fit(g.name, 6));
        lib.group_start.push_back(static_cast<std::int16_t>(all.size() + 1));
        lib.group_needs_sort.push_back(0);
        for (const Patch& p : g.patches) all.push_back(&p);
    }
    const int m = static_cast<int>(all.size());
    lib.group_start.push_back(static_cast<std::int16_t>(m + 1));
    lib.patch_count = m;
    lib.group_count = static_cast<int>(groups.size());
    lib.patch_index.push_back(0);
    for (int i = 1; i <= m; ++i) lib.patch_index.push_back(static_cast<std::int16_t>(i));
    std::string cols[7];
    for (const Patch* p : all) {
        cols[0] += fit(p->name, 10);
        cols[1] += static_cast<char>(p->att);
        cols[2] += static_cast<char>(p->sus);
        cols[3] += static_cast<char>(p->tun);
        cols[4] += static_cast<char>(p->prim);
        cols[5] += static_cast<char>(p->sec);
        cols[6] += fit(p->comment, 12);
    }
    // Columns are stored one after another, not patch by patch: for 22 patches the offsets are 0,
    // 220, 242, 264, 286, 308 and 330, with the total, 594, in entry 7.
    std::int32_t off = 0;
    for (int c = 0; c < 7; ++c) {
        lib.column_offset[static_cast<std::size_t>(c)] = off;
        lib.column_block += cols[c];
        off += static_cast<std::int32_t>(cols[c].size());
    }
    lib.column_offset[7] = off;
    lib.sent_slot.assign(static_cast<std::size_t>(m + 1), 0);
    lib.order_column = 1;
    return lib;
}

std::string test_wave_names() {
    std::string names;
    for (int w = 1; w <= 256; ++w) names += fit("Wave " + std::to_string(w), 17);
    return names;
}

TestWorld make_world(const std::vector<Group>& groups) {
    TestWorld t;
    t.console = std::make_unique<testing_support::ScriptConsole>();
    t.w = std::make_unique<shell::World>();
    shell::World& w = *t.w;
    // Borrowed: the TestWorld keeps the console alive, and moving it leaves the address unchanged.
    w.console = t.console.get();
    w.lib = make_library(groups);
    w.res.wave_names = test_wave_names();
    w.shell.file_name = "Test.K1";
    w.midi.channel = 1;
    // The default is title, which is also what visit_browser leaves behind; starting from browser
    // lets a test see that it was set.
    w.shell.screen_state = shell::ScreenState::browser;
    // The state loop clears the screen to normal colours before the browser is built.
    platform::set_colours(w.screen, w.scheme.normal_fg, w.scheme.normal_bg);
    platform::clear(w.screen);
    return t;
}

std::vector<Group> sized_groups(const std::vector<int>& sizes) {
    std::vector<Group> groups;
    int g = 0;
    for (int n : sizes) {
        ++g;
        Group group{"G" + std::to_string(g), {}};
        for (int i = 1; i <= n; ++i) {
            Patch p;
            p.name = "P" + std::to_string(g) + "-" + std::to_string(i);
            group.patches.push_back(p);
        }
        groups.push_back(group);
    }
    return groups;
}

std::string row_of(const platform::Screen& s, int row) {
    char buf[platform::screen_cols + 1];
    return std::string(platform::row_text(s, row, buf));
}

} // namespace browser_test

namespace browser_test {
// 22 patches and the Bass heading make 23 lines for the 19 list rows, so the list has to scroll.
std::vector<Group> piano_and_bass() {
    Group piano{"Piano ", {}};
    piano.patches.push_back({"Grand Pno", 120, 90, 128, 10, 20, "bright"});
    piano.patches.push_back({"E.Piano 2", 35, 10, 116, 54, 54, "soft"});
    Group bass{"Bass  ", {}};
    for (int i = 1; i <= 20; ++i)
        bass.patches.push_back({"Bass " + std::to_string(i), 60, 40, 104, 100, 100, ""});
    return {piano, bass};
}
} // namespace browser_test
