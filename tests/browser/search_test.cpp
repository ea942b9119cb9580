// The name search: case folding, what is and is not visited, wrapping, and where the match ends
// up on the screen.
#include <gtest/gtest.h>

#include "browser/browser.hpp"
#include "browser_world.hpp"
#include "platform/keys.hpp"
#include "window_check.hpp"

namespace {

using namespace browser_test;
namespace pk = platform;

TEST(CaseFold, LettersAndTheSevenAccentedPairs) {
    const std::string lower = "abcdefghijklmnopqrstuvwxyz\x84\x94\x81\x82\xA4\x86\x87";
    const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ\x8E\x99\x9A\x90\xA5\x8F\x80";
    EXPECT_EQ(browser::case_fold(lower), upper);
    EXPECT_EQ(browser::case_fold(upper), upper);
    // Neighbours of the ranges and other bytes stay as they are.
    const std::string others = std::string("`{@[09 ~\x7F\x83\x85\x88\xA0\xE1\xFF") + '\0';
    EXPECT_EQ(browser::case_fold(others), others);
}

// Keys: four patches; Pads: twenty; Lead: five whose sustain falls as their number rises.
std::vector<Group> search_groups() {
    Group keys{"Keys", {}};
    keys.patches.push_back({"PIANO 1", 50, 50, 128, 0, 0, "warm"});
    keys.patches.push_back({"Organ", 50, 50, 128, 0, 0, "ORGAN piano"});
    keys.patches.push_back({"\x8Erger", 50, 50, 128, 0, 0, ""});
    keys.patches.push_back({"Pia", 50, 50, 128, 0, 0, ""});
    Group pads{"Pads", {}};
    for (int i = 1; i <= 20; ++i)
        pads.patches.push_back({"Pad " + std::to_string(i), 50, 50, 128, 0, 0, ""});
    Group lead{"Lead", {}};
    for (int i = 1; i <= 5; ++i)
        lead.patches.push_back({"Lead " + std::to_string(i), 50, 100 - 10 * i, 128, 0, 0, ""});
    return {keys, pads, lead};
}

std::string current_name(shell::World& w) {
    return w.br.current_row_text.substr(0, 10);
}

TEST(FindText, WhatMatchesAndWhereTheHighlightGoes) {
    struct Case {
        const char* what;
        std::vector<std::string> before; // keys that set the scene
        std::string search;
        std::string found; // name of the highlighted patch after Tab
        int beeps;
        bool window_moved;
    };
    const std::string down = pk::key_pgdn;
    const Case cases[] = {
        {"only the highlighted patch matches, and a comment never does",
         {},
         "piano",
         "PIANO 1   ",
         1,
         false},
        {"lower-case a umlaut finds the capital", {}, "\x84r", "\x8Erger     ", 0, false},
        {"trailing blank needs a blank after the letters", {}, "pia ", "Pia       ", 0, false},
        {"wraps past the last patch", {down, down, down}, "piano", "PIANO 1   ", 0, false},
        {"a match out of view goes to the first row", {}, "d 20", "Pad 20    ", 0, true},
        {"no match anywhere", {down}, "zzz", "Organ     ", 1, false},
        {"an empty search does nothing", {down}, "", "Organ     ", 0, false},
        {"a match above the window", {pk::key_end}, "organ", "Organ     ", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestWorld t = make_world(search_groups());
        shell::World& w = *t;
        browser::draw_browser_screen(cx(w));
        for (const auto& k : c.before) browser::handle_key(cx(w), k);
        const int above = w.br.patches_above;
        w.br.search_text = c.search;
        browser::handle_key(cx(w), pk::key_tab);
        EXPECT_EQ(current_name(w), c.found);
        EXPECT_EQ(t.console->beeps, c.beeps);
        if (c.window_moved) {
            EXPECT_EQ(w.br.current_row, w.br.geo.first_list_row);
            EXPECT_EQ(w.br.patches_above, w.br.current_patch - 1);
        } else {
            EXPECT_EQ(w.br.patches_above, above);
        }
        EXPECT_EQ(window_fault(w), "");
        EXPECT_EQ(w.br.search_text, c.search);
    }
}

TEST(FindText, RepeatedTabVisitsEachMatchInTurn) {
    TestWorld t = make_world(search_groups());
    shell::World& w = *t;
    browser::draw_browser_screen(cx(w));
    w.br.search_text = "1";
    std::vector<std::string> seen;
    for (int i = 0; i < 7; ++i) {
        browser::handle_key(cx(w), pk::key_tab);
        seen.push_back(library::right_trim(current_name(w)));
    }
    const std::vector<std::string> expected = {"Pad 1",  "Pad 10", "Pad 11", "Pad 12",
                                               "Pad 13", "Pad 14", "Pad 15"};
    EXPECT_EQ(seen, expected);
    for (int i = 0; i < 6; ++i) browser::handle_key(cx(w), pk::key_tab);
    EXPECT_EQ(library::right_trim(current_name(w)), "PIANO 1"); // after Pad 19 and Lead 1
    EXPECT_EQ(t.console->beeps, 0);
}

TEST(FindText, MatchInAGroupNotShownSinceTheOrderChanged) {
    TestWorld t = make_world(search_groups());
    shell::World& w = *t;
    browser::draw_browser_screen(cx(w));
    browser::handle_key(cx(w), pk::key_ctrl_right); // by sustain: Lead runs backwards now
    ASSERT_NE(w.lib.group_needs_sort[3], 0);
    w.br.search_text = "lead 2";
    browser::handle_key(cx(w), pk::key_tab);
    EXPECT_EQ(w.lib.group_needs_sort[3], 0);
    EXPECT_EQ(current_name(w), "Lead 2    ");
    EXPECT_EQ(w.br.current_patch, w.lib.group_start[3] + 3); // Lead 5, 4, 3, then Lead 2
    EXPECT_EQ(w.br.current_group, 3);
    EXPECT_EQ(window_fault(w), "");
}

} // namespace
