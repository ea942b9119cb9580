// The name search: case folding, what is and is not visited, wrapping, where the match ends up
// on the screen, and the table search checked against the pair walk it replaced.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "browser/browser.hpp"
#include "browser_world.hpp"
#include "platform/keys.hpp"
#include "window_check.hpp"

namespace {

using namespace browser_test;
namespace pk = platform;

// The search as it was before the fold table: a to z, then a walk over the seven accented pairs
// for every other byte, on a copy of each name; std::string::find on the copies.
std::string pair_walk_fold(std::string_view text) {
    static constexpr unsigned char pairs[][2] = {{0x84, 0x8E}, {0x94, 0x99}, {0x81, 0x9A},
                                                 {0x82, 0x90}, {0xA4, 0xA5}, {0x86, 0x8F},
                                                 {0x87, 0x80}};
    std::string out(text);
    for (char& c : out) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 'a' && b <= 'z') c = static_cast<char>(b - 'a' + 'A');
        for (const auto& pair : pairs)
            if (b == pair[0]) c = static_cast<char>(pair[1]);
    }
    return out;
}

// Where that search took Tab from list position `current` over `names` (list order, padded to
// 10): the first match after it, round to the one before it; 0 when none matches.
int pair_walk_next(const std::vector<std::string>& names, int current, const std::string& text) {
    const int m = static_cast<int>(names.size());
    const std::string pattern = pair_walk_fold(text);
    for (int i = 1; i < m; ++i) {
        const int p = (current - 1 + i) % m + 1;
        if (pair_walk_fold(names[static_cast<std::size_t>(p - 1)]).find(pattern) !=
            std::string::npos)
            return p;
    }
    return 0;
}

TEST(CaseFold, LettersAndTheSevenAccentedPairs) {
    const std::string lower = "abcdefghijklmnopqrstuvwxyz\x84\x94\x81\x82\xA4\x86\x87";
    const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ\x8E\x99\x9A\x90\xA5\x8F\x80";
    EXPECT_EQ(browser::case_fold(lower), upper);
    EXPECT_EQ(browser::case_fold(upper), upper);
    // Neighbours of the ranges and other bytes stay as they are.
    const std::string others = std::string("`{@[09 ~\x7F\x83\x85\x88\xA0\xE1\xFF") + '\0';
    EXPECT_EQ(browser::case_fold(others), others);
    // Every byte folds as the pair walk folds it.
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(browser::case_fold(one), pair_walk_fold(one)) << "byte " << b;
    }
}

TEST(FindText, FoldTableFindsWhatThePairWalkFoundInTheSameOrder) {
    // Names padded to 10 by the library: a short name ends in blanks. Octal escapes where a
    // letter follows that a hex escape would take in.
    const std::vector<std::string> names = {
        "Strings",    "\x84rger",   "\x8ERGER", "\201ber",      "\232BER 2", "Se\xA4or",
        "SE\xA5OR",   "\207ello",   "\200ELLO", "\x83\xE1\xFF", "Pia",       "Piano",
        "StartsHere", "xxxxxxxEND", "\x8F\x86", "\x90t\x82",    "\x99\x94",  "\xE1 only"};
    Group one{"All", {}};
    std::vector<std::string> padded;
    for (const auto& n : names) {
        one.patches.push_back({n, 50, 50, 128, 0, 0, ""});
        padded.push_back(n + std::string(10 - n.size(), ' '));
    }
    const int m = static_cast<int>(names.size());
    const char* const searches[] = {
        // Letters that fold, both ways round.
        "\x84r", "\x8Er", "BER", "\232b", "se\xA5", "\207ELLO", "\x80", "\x86", "\x8F\x86",
        "\x90T\x82", "\x94", "a",
        // Bytes at and above 0x80 with no capital of their own fold to nothing else.
        "\x83", "\xFF", "\xE1",
        // Blanks at the end of a name: "pia " is not in "Piano".
        "pia ", "pia", "a ", " ",
        // At the very start and the very end of a full-width name, and the whole of it.
        "start", "end", "xxxxxxxend", "startshere", "startsheres",
        // Nothing.
        "zzz"};
    for (const char* text : searches)
        for (const int start : {1, m}) {
            SCOPED_TRACE(std::string("search \"") + text + "\" from position " +
                         std::to_string(start));
            TestWorld t = make_world({one});
            shell::World& w = *t;
            browser::draw_browser_screen(cx(w));
            for (int p = 1; p < start; ++p) browser::handle_key(cx(w), pk::key_pgdn);
            ASSERT_EQ(w.br.current_patch, start);
            w.br.search_text = text;
            int expected_patch = start, expected_beeps = 0;
            for (int tab = 0; tab < 4; ++tab) {
                browser::handle_key(cx(w), pk::key_tab);
                const int next = pair_walk_next(padded, expected_patch, text);
                if (next == 0)
                    ++expected_beeps;
                else
                    expected_patch = next;
                EXPECT_EQ(w.br.current_patch, expected_patch) << "tab " << tab + 1;
                EXPECT_EQ(t.console->beeps, expected_beeps) << "tab " << tab + 1;
            }
        }
    // A match only in the highlighted patch is no match: the last name holds the only
    // E1 byte after a blank.
    TestWorld t = make_world({one});
    shell::World& w = *t;
    browser::draw_browser_screen(cx(w));
    for (int p = 1; p < m; ++p) browser::handle_key(cx(w), pk::key_pgdn);
    w.br.search_text = "\xE1 ";
    browser::handle_key(cx(w), pk::key_tab);
    EXPECT_EQ(w.br.current_patch, m);
    EXPECT_EQ(t.console->beeps, 1);
    EXPECT_EQ(pair_walk_next(padded, m, "\xE1 "), 0);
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
