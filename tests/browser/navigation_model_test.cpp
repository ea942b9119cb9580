// Random key sequences on random libraries: after every key the window must be what the list
// lines say it is, and redrawing it from the window state must change nothing.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "browser/browser.hpp"
#include "browser_world.hpp"
#include "library/library.hpp"
#include "platform/keys.hpp"

namespace {

using namespace browser_test;

struct Line {
    bool heading;
    int group;
    int position; // patch lines only
};

// The long virtual list: each group's heading line, then its patch lines.
std::vector<Line> list_lines(const shell::World& w) {
    std::vector<Line> lines;
    for (int g = 1; g <= w.lib.group_count; ++g) {
        lines.push_back({true, g, 0});
        for (int p = w.lib.group_start[g]; p < w.lib.group_start[g + 1]; ++p)
            lines.push_back({false, g, p});
    }
    return lines;
}

std::string attrs_of(const platform::Screen& s, int row) {
    std::string a;
    for (const auto& c : s.cells[row - 1]) a += static_cast<char>(c.attr);
    return a;
}

// Checks the invariants of the window after a key; returns a description of the first fault.
std::string check_window(shell::World& w) {
    const browser::Browser& br = w.br;
    const auto& lib = w.lib;
    const int first = br.geo.first_list_row, last = br.geo.last_list_row;
    const std::uint8_t normal = w.scheme.normal_attr;
    const std::uint8_t high = platform::make_attr(w.scheme.highlight_fg, w.scheme.highlight_bg);
    const std::uint8_t head = platform::make_attr(w.scheme.heading_fg, w.scheme.highlight_bg);
    std::ostringstream why;

    if (br.current_group < 1 || br.current_group > lib.group_count) return "current_group range";
    if (br.current_patch < lib.group_start[br.current_group] ||
        br.current_patch >= lib.group_start[br.current_group + 1])
        return "current_patch outside current_group";
    if (br.current_row < first || br.current_row > last) return "current_row outside window";
    if (br.patches_above < 0 || br.patches_above >= lib.patch_count) return "patches_above range";

    const std::vector<Line> lines = list_lines(w);
    std::size_t at = 0;
    while (lines[at].heading || lines[at].position != br.patches_above + 1) ++at;
    if (lines[at].group != br.top_group) return "top_group is not the first row's group";
    if (row_of(w.screen, 3).substr(1, 6) != lib.group_names[br.top_group])
        return "title bar does not name top_group";

    for (int row = first; row <= last; ++row, ++at) {
        std::string text(80, ' '), attrs(80, static_cast<char>(normal));
        if (at < lines.size()) {
            const Line& l = lines[at];
            if (lib.group_needs_sort[l.group] != 0) {
                why << "group " << l.group << " shown while marked for ordering";
                return why.str();
            }
            if (l.heading) {
                std::string h = library::right_trim(lib.group_names[l.group]) + ":";
                text.replace(0, h.size(), h);
                attrs.replace(0, h.size(), h.size(), static_cast<char>(head));
            } else {
                text = library::patch_row_text(lib, w.res.wave_names, l.position);
                if (l.position == br.current_patch) {
                    if (row != br.current_row) return "current patch not on current_row";
                    if (text != br.current_row_text) return "current_row_text is stale";
                    attrs.assign(80, static_cast<char>(high));
                }
            }
        }
        if (row_of(w.screen, row) != text || attrs_of(w.screen, row) != attrs) {
            why << "list row " << row << " shows '" << row_of(w.screen, row) << "' expected '"
                << text << "'";
            return why.str();
        }
    }

    // The group box highlights exactly the current group.
    for (int g = 1; g <= lib.group_count; ++g) {
        int row = br.geo.group_box_row + (g + 10) / 11, col = 3 + 7 * ((g - 1) % 11);
        bool lit = w.screen.cells[row - 1][col - 1].attr == high;
        if (lit != (g == br.current_group)) {
            why << "group box cell of group " << g << (lit ? " lit" : " not lit");
            return why.str();
        }
    }
    return {};
}

// Redrawing the window from its state must reproduce the screen and order exactly.
std::string check_redraw_is_identity(shell::World& w) {
    const platform::Screen before = w.screen;
    const browser::Browser br_before = w.br;
    const auto index_before = w.lib.patch_index;
    browser::redraw_window(w);
    std::string fault;
    for (int row = 1; row <= 25 && fault.empty(); ++row)
        if (w.screen.cells[row - 1] != before.cells[row - 1])
            fault = "redraw changes row " + std::to_string(row);
    if (fault.empty() && w.lib.patch_index != index_before) fault = "redraw re-orders a group";
    w.screen = before;
    w.br = br_before;
    return fault;
}

const std::string* const random_keys[] = {
    &platform::key_pgdn,      &platform::key_pgdn,      &platform::key_pgdn,
    &platform::key_pgdn,      &platform::key_pgup,      &platform::key_pgup,
    &platform::key_pgup,      &platform::key_left,      &platform::key_right,
    &platform::key_up,        &platform::key_down,      &platform::key_home,
    &platform::key_end,       &platform::key_ctrl_left, &platform::key_ctrl_right,
    &platform::key_tab,       &platform::key_tab,       &platform::key_pad_plus,
    &platform::key_pad_minus, &platform::timer_tick,
};

const char* key_name(const std::string& k) {
    if (k == platform::key_pgdn) return "PgDn";
    if (k == platform::key_pgup) return "PgUp";
    if (k == platform::key_left) return "Left";
    if (k == platform::key_right) return "Right";
    if (k == platform::key_up) return "Up";
    if (k == platform::key_down) return "Down";
    if (k == platform::key_home) return "Home";
    if (k == platform::key_end) return "End";
    if (k == platform::key_ctrl_left) return "C-Left";
    if (k == platform::key_ctrl_right) return "C-Right";
    if (k == platform::key_tab) return "Tab";
    return "other";
}

std::vector<Group> random_groups(std::mt19937& rng, int n_groups, int max_size) {
    std::uniform_int_distribution<int> byte(0, 255), small(0, 3), letter(0, 3);
    std::vector<Group> groups;
    for (int g = 1; g <= n_groups; ++g) {
        int kind = small(rng);
        int size = kind == 0   ? 1
                   : kind == 1 ? 2
                               : std::uniform_int_distribution<int>(3, max_size)(rng);
        Group group{"Gr" + std::to_string(g), {}};
        for (int i = 0; i < size; ++i) {
            Patch p;
            for (int c = 0; c < 3; ++c) p.name += static_cast<char>('a' + letter(rng));
            // Few distinct values, so that orderings have ties.
            p.att = small(rng) * 40;
            p.sus = byte(rng);
            p.tun = 126 + small(rng);
            p.prim = small(rng);
            p.sec = small(rng);
            p.comment = std::string(1, static_cast<char>('A' + letter(rng)));
            group.patches.push_back(p);
        }
        groups.push_back(group);
    }
    return groups;
}

void run_model(unsigned seed, int n_groups, int max_size, int n_keys) {
    std::mt19937 rng(seed);
    TestWorld t = make_world(random_groups(rng, n_groups, max_size));
    shell::World& w = *t;
    browser::draw_browser_screen(w);
    std::string history;
    std::string fault = check_window(w);
    ASSERT_EQ(fault, "") << "seed " << seed << " at the start";
    std::uniform_int_distribution<std::size_t> pick(0, std::size(random_keys) - 1);
    std::uniform_int_distribution<int> letter(0, 3), len(1, 2);
    for (int k = 0; k < n_keys; ++k) {
        const std::string& key = *random_keys[pick(rng)];
        if (key == platform::key_tab) {
            w.br.search_text.clear();
            for (int i = len(rng); i > 0; --i)
                w.br.search_text += static_cast<char>('A' + letter(rng));
        }
        history += key_name(key);
        history += ' ';
        browser::handle_key(w, key);
        fault = check_window(w);
        if (fault.empty()) fault = check_redraw_is_identity(w);
        ASSERT_EQ(fault, "") << "seed " << seed << " after keys: " << history;
    }
}

TEST(NavigationModel, FewSmallGroups) {
    for (unsigned seed = 1; seed <= 40; ++seed)
        run_model(seed, 1 + static_cast<int>(seed % 4), 6, 300);
}

TEST(NavigationModel, GroupsLongerThanTheWindow) {
    for (unsigned seed = 100; seed < 120; ++seed)
        run_model(seed, 3 + static_cast<int>(seed % 5), 45, 600);
}

TEST(NavigationModel, ManyGroupsAndAShortWindow) {
    // 150 to 187 groups leave a list window of 3 to 6 rows.
    for (unsigned seed = 200; seed < 212; ++seed)
        run_model(seed, 150 + static_cast<int>(seed % 38), 5, 600);
}

} // namespace
