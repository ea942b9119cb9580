// Random key sequences on random libraries: after every key the window must be what the list
// lines say it is, and redrawing it from the window state must change nothing.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "browser/browser.hpp"
#include "browser_world.hpp"
#include "library/library.hpp"
#include "platform/keys.hpp"
#include "window_check.hpp"

namespace {

using namespace browser_test;

// Repeats act as weights: PgDn fills four of the twenty places and PgUp three, so a long run tends
// to drift down the list. Enter and Esc are not drawn.
const std::string* const random_keys[] = {
    &platform::key_pgdn,      &platform::key_pgdn,      &platform::key_pgdn,
    &platform::key_pgdn,      &platform::key_pgup,      &platform::key_pgup,
    &platform::key_pgup,      &platform::key_left,      &platform::key_right,
    &platform::key_up,        &platform::key_down,      &platform::key_home,
    &platform::key_end,       &platform::key_ctrl_left, &platform::key_ctrl_right,
    &platform::key_tab,       &platform::key_tab,       &platform::key_pad_plus,
    &platform::key_pad_minus, &platform::timer_tick,
};

// Serves only the key history in failure messages. The keypad keys and the timer tick all print as
// "other", so the seed is needed to replay a run exactly.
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

// The generator is passed by reference and run_model goes on drawing keys from it, so one more or
// one fewer draw here changes the whole run of a given seed.
std::vector<Group> random_groups(std::mt19937& rng, int n_groups, int max_size) {
    std::uniform_int_distribution<int> byte(0, 255), small(0, 3), letter(0, 3);
    std::vector<Group> groups;
    for (int g = 1; g <= n_groups; ++g) {
        int kind = small(rng);
        // One group in four has a single patch, one in four has two, and the rest have 3 to
        // max_size, which must therefore be at least 3.
        int size = kind == 0   ? 1
                   : kind == 1 ? 2
                               : std::uniform_int_distribution<int>(3, max_size)(rng);
        Group group{"Gr" + std::to_string(g), {}};
        for (int i = 0; i < size; ++i) {
            Patch p;
            // Three letters from a to d allow only 64 names, so large libraries are bound to
            // repeat some.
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

// A failed ASSERT leaves only this function, so the calling test still goes on to its next seed.
void run_model(unsigned seed, int n_groups, int max_size, int n_keys) {
    std::mt19937 rng(seed);
    TestWorld t = make_world(random_groups(rng, n_groups, max_size));
    shell::World& w = *t;
    browser::draw_browser_screen(cx(w));
    std::string history;
    std::string fault = window_fault(w);
    // Checking the first drawing separately keeps a fault in it from being blamed on the first
    // key.
    ASSERT_EQ(fault, "") << "seed " << seed << " at the start";
    std::uniform_int_distribution<std::size_t> pick(0, std::size(random_keys) - 1);
    std::uniform_int_distribution<int> letter(0, 3), len(1, 2);
    for (int k = 0; k < n_keys; ++k) {
        const std::string& key = *random_keys[pick(rng)];
        // Keys go straight to handle_key, with no text entry running, so the search text has to be
        // set by hand before Tab. It is cleared first to keep it at one or two letters.
        if (key == platform::key_tab) {
            w.br.search_text.clear();
            for (int i = len(rng); i > 0; --i)
                w.br.search_text += static_cast<char>('A' + letter(rng));
        }
        // Recorded before the key is handled, so the last name in a failure message is the key
        // that caused it.
        history += key_name(key);
        history += ' ';
        browser::handle_key(cx(w), key);
        fault = window_fault(w);
        // The redraw is compared only when the window is already right, so the first fault found
        // is the one reported.
        if (fault.empty()) fault = redraw_fault(w);
        ASSERT_EQ(fault, "") << "seed " << seed << " after keys: " << history;
    }
}

// The remainder gives 1 to 4 groups: seed 4 makes one group, seed 7 makes four.
TEST(NavigationModel, FewSmallGroups) {
    for (unsigned seed = 1; seed <= 40; ++seed)
        run_model(seed, 1 + static_cast<int>(seed % 4), 6, 300);
}

// Seeds 100 to 119 give 3 to 7 groups of up to 45 patches, so a single group can fill the window
// and scroll within it.
TEST(NavigationModel, GroupsLongerThanTheWindow) {
    for (unsigned seed = 100; seed < 120; ++seed)
        run_model(seed, 3 + static_cast<int>(seed % 5), 45, 600);
}

// Seed 200 gives 150 + 10 = 160 groups. With so few list rows, headings and window edges meet
// after almost every move.
TEST(NavigationModel, ManyGroupsAndAShortWindow) {
    // 150 to 187 groups leave a list window of 3 to 6 rows.
    for (unsigned seed = 200; seed < 212; ++seed)
        run_model(seed, 150 + static_cast<int>(seed % 38), 5, 600);
}

} // namespace
