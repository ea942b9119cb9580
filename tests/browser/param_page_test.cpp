// The parameter page: both pages of a patch read off the grid, what the marked patch's
// differences and what does not sound look like, and F2 and F3 in the key loop over a library
// file: the page from the record on disk, its keys, the browser as it was after it, the mark,
// and "Lib Changed" for a file written since it was loaded.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "browser/browser.hpp"
#include "browser/param_page.hpp"
#include "browser_world.hpp"
#include "library/library.hpp"
#include "library/single_params.hpp"
#include "platform/keys.hpp"
#include "screen_picture.hpp"
#include "shell/world.hpp"
#include "support/fixture.hpp"
#include "support/script_console.hpp"

namespace {

using namespace browser_test;
namespace pk = platform;
using Single = std::array<std::uint8_t, 87>;

// A 4-source patch with S3 muted, S2 playing a fixed key, a volume the K1 does not have and a
// spare bit set in S1's wave byte. Every value is written out where it is set.
Single strings_patch(const std::string& name = "Strings 1") {
    Single d{};
    for (std::size_t i = 0; i < 10; ++i)
        d[i] = static_cast<std::uint8_t>(i < name.size() ? name[i] : ' ');
    d[10] = 120;                        // volume: past 99
    d[11] = 0x05;                       // poly 2, 4 sources, AM off
    d[12] = 50, d[13] = 60, d[14] = 50; // pressure>freq 0, vibrato depth +10, pressure>vibrato 0
    d[15] = 2, d[16] = 30;              // bend range 2, vibrato speed 30
    d[17] = 0x04;                       // triangle, key-scaling curve 2, wheel: vibrato depth
    d[18] = 50, d[19] = 20, d[20] = 50, d[21] = 50;
    d[22] = 0x04; // S3 muted
    for (int s = 0; s < 4; ++s) {
        d[23 + s] = 50;                                           // fine tune 0
        d[27 + s] = static_cast<std::uint8_t>(84 + 12 * (s % 2)); // coarse 0 or +12
        d[31 + s] = static_cast<std::uint8_t>(10 + 20 * s);       // waves 11, 31, 51, 71
        d[35 + s] = 0x16; // key track, vibrato on, velocity curve 2
        d[39 + s] = static_cast<std::uint8_t>(90 - 10 * s); // level 90, 80, 70, 60
        d[43 + s] = 0, d[47 + s] = 10, d[51 + s] = 50, d[55 + s] = 60, d[59 + s] = 40;
        for (int at = 63; at < 87; at += 4) d[at + s] = 50; // the centred ones at 0
    }
    d[36] = 0x14;  // S2: key track off ...
    d[28] = 60;    // ... so its byte 28 is the key it plays: C4
    d[31] |= 0x80; // S1: the spare bit of the wave byte
    return d;
}

const std::string& waves_table() {
    static const std::string table = test_wave_names();
    return table;
}

std::vector<library::Param> decode(const Single& d) {
    static const auto names = library::wave_names_from_table(waves_table(), 17);
    return library::decode_single(d, names);
}

std::vector<std::string> text_rows(const pk::Screen& s) {
    std::vector<std::string> rows;
    for (int r = 1; r <= pk::screen_rows; ++r) rows.push_back(text_picture_row(s, r));
    return rows;
}

// Columns of one row with the given attribute letter (screen_picture.hpp), as a 1-based list.
std::vector<int> cols_with(const pk::Screen& s, int row, char role) {
    std::vector<int> cols;
    const std::string attrs = attr_picture_row(s, row);
    for (int c = 1; c <= pk::screen_cols; ++c)
        if (attrs[static_cast<std::size_t>(c - 1)] == role) cols.push_back(c);
    return cols;
}
std::vector<int> span(int from, int to) {
    std::vector<int> v;
    for (int c = from; c <= to; ++c) v.push_back(c);
    return v;
}

TEST(ParamPage, BothPagesOfAPatch) {
    const auto params = decode(strings_patch());
    const browser::ParamPage page{.params = params, .name = "Strings 1", .kind = "strings"};
    ASSERT_EQ(browser::param_page_count(page), 2);
    pk::Screen s;
    browser::draw_param_page(s, pk::Scheme{}, page, 0);
    // The common part down its left column first; S3's values in brackets, since it is muted,
    // and pressure>freq too, since no source takes it; the volume marked as outside the range.
    const std::vector<std::string> first = {
        " Parameters of Strings 1 (strings)                                  page 1 of 2 ",
        " F3 marks a patch: the pages of other patches then compare with it.             ",
        "name                         Strings 1  pressure>vibrato                     0  ",
        "volume                            120!  wheel assign             vibrato depth  ",
        "poly mode                       poly 2  pressure>freq                      (0)  ",
        "sources                              4  bend range                           2  ",
        "AM S1/S2                           off  key-scaling curve                    2  ",
        "AM S3/S4                           off  auto-bend depth                      0  ",
        "vibrato shape                 triangle  auto-bend time                      20  ",
        "vibrato speed                       30  velocity>auto-bend depth             0  ",
        "vibrato depth                      +10  key scaling>auto-bend time           0  ",
        "                                                                                ",
        "                                 S1             S2       S3 muted             S4",
        "mute                            off            off             on            off",
        "wave                             11             31           (51)             71",
        "                            Wave 11        Wave 31      (Wave 51)        Wave 71",
        "key track                        on            off           (on)             on",
        "coarse/fixed key                  0             C4            (0)            +12",
        "fine tune                         0              0            (0)              0",
        "vibrato/auto-bend                on             on           (on)             on",
        "pressure>freq switch            off            off          (off)            off",
        "key scaling>freq                  0              0            (0)              0",
        "velocity curve                    2              2            (2)              2",
        "                                                                                ",
        " PgDn page 2 │ ( ) does not sound │ ! outside the K1's range │ other keys return",
    };
    EXPECT_EQ(text_rows(s), first);
    EXPECT_EQ(attr_picture_row(s, 1), std::string(80, 'b'));
    EXPECT_EQ(attr_picture_row(s, 25), std::string(80, 'i'));
    std::vector<int> headings = {34, 35, 49, 50};
    for (int c : span(58, 65)) headings.push_back(c);
    headings.insert(headings.end(), {79, 80});
    EXPECT_EQ(cols_with(s, 13, 'h'), headings);
    for (int r = 2; r <= 24; ++r)
        if (r != 13) {
            EXPECT_EQ(attr_picture_row(s, r), std::string(80, '.')) << "row " << r;
        }
    EXPECT_FALSE(s.cursor_visible);

    browser::draw_param_page(s, pk::Scheme{}, page, 1);
    std::vector<std::string> second = {
        " Parameters of Strings 1 (strings)                                  page 2 of 2 ",
        " F3 marks a patch: the pages of other patches then compare with it.             ",
        "                                 S1             S2       S3 muted             S4",
        "level                            90             80           (70)             60",
        "delay                             0              0            (0)              0",
        "attack                           10             10           (10)             10",
        "decay                            50             50           (50)             50",
        "sustain                          60             60           (60)             60",
        "release                          40             40           (40)             40",
        "velocity>level                    0              0            (0)              0",
        "pressure>level                    0              0            (0)              0",
        "key scaling>level                 0              0            (0)              0",
        "velocity>time                     0              0            (0)              0",
        "key scaling>time                  0              0            (0)              0",
        "spare bits                   31:80!                                             ",
    };
    second.resize(24, std::string(80, ' '));
    second.push_back(
        " PgUp page 1 │ ( ) does not sound │ ! outside the K1's range │ other keys return");
    EXPECT_EQ(text_rows(s), second);
}

TEST(ParamPage, WhatDiffersFromTheMarkedPatchIsHighlighted) {
    // The marked patch differs in its name, S1's attack (which sounds) and S3's level (muted).
    Single marked = strings_patch("Strings 2");
    marked[47] = 30;
    marked[41] = 20;
    const auto a = decode(marked), b = decode(strings_patch());
    const library::Comparison cmp = library::compare_params(a, b);
    const browser::ParamPage page{.params = b,
                                  .name = "Strings 1",
                                  .kind = "strings",
                                  .against = &cmp,
                                  .marked_name = "Strings 2"};
    pk::Screen s;
    browser::draw_param_page(s, pk::Scheme{}, page, 0);
    EXPECT_EQ(text_picture_row(s, 2),
              " Compared with Strings 2: 1 parameter that sounds differs                       ");
    EXPECT_EQ(cols_with(s, 2, 'H'), span(27, 57)) << "the summary";
    EXPECT_EQ(cols_with(s, 3, 'H'), span(1, 38)) << "the name, label and value";
    for (int r = 4; r <= 24; ++r) EXPECT_EQ(cols_with(s, r, 'H'), std::vector<int>{}) << r;

    browser::draw_param_page(s, pk::Scheme{}, page, 1);
    // A source row's label, and the cell of each source that differs.
    std::vector<int> attack = span(1, 6), level = span(1, 5);
    for (int c : span(34, 35)) attack.push_back(c);
    for (int c : span(62, 65)) level.push_back(c);
    EXPECT_EQ(cols_with(s, 4, 'H'), level) << text_picture_row(s, 4);
    EXPECT_EQ(cols_with(s, 6, 'H'), attack) << text_picture_row(s, 6);
    for (int r = 3; r <= 24; ++r)
        if (r != 4 && r != 6) {
            EXPECT_EQ(cols_with(s, r, 'H'), std::vector<int>{}) << r;
        }
}

TEST(ParamPage, SourcesThatDoNotPlayAndValuesTooLongForACell) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> bytes; // (offset, value) over the patch
        int page, row;
        std::string text;
    };
    const Case cases[] = {
        {"2-source mode: S3 and S4 unused, their mute too",
         {{11, 0x01}},
         0,
         13,
         "                                 S1             S2      S3 unused      S4 unused"},
        {"",
         {{11, 0x01}},
         0,
         14,
         "mute                            off            off           (on)          (off)"},
        {"a level past 100 that does not sound",
         {{11, 0x01}, {42, 127}},
         1,
         4,
         "level                            90             80           (70)         (127!)"},
        {"a long wave name cut to the cell, in brackets when it does not sound",
         {{33, 0x7F}, {37, 0x17}, {34, 0x7F}, {38, 0x17}},
         0,
         16,
         "                            Wave 11        Wave 31 (Long Long Wa) Long Long Wave"},
        {"every source muted: the common part sounds no more",
         {{22, 0x0F}},
         0,
         4,
         "volume                          (120!)  wheel assign           (vibrato depth)  "},
    };
    // Wave 256 gets a name of the full 17 characters.
    std::string table = waves_table();
    table.replace(255 * 17, 17, "Long Long Wave 17");
    const auto names = library::wave_names_from_table(table, 17);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Single d = strings_patch();
        for (const auto& [at, v] : c.bytes)
            d[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(v);
        const auto params = library::decode_single(d, names);
        const browser::ParamPage page{.params = params, .name = "Strings 1"};
        pk::Screen s;
        browser::draw_param_page(s, pk::Scheme{}, page, c.page);
        EXPECT_EQ(text_picture_row(s, c.row), c.text);
    }
}

// A console that keeps each screen it was asked to show a key over.
class SnapshotConsole : public testing_support::ScriptConsole {
  public:
    std::string read_key(pk::Screen& s, std::optional<pk::Clock::time_point> deadline) override {
        shown.push_back(s);
        return ScriptConsole::read_key(s, deadline);
    }
    std::vector<pk::Screen> shown;
};

// A world on a library file of three patches of one group, loaded as the program loads it.
struct FileWorld {
    testing_support::TempDir dir;
    std::string path;
    SnapshotConsole console;
    shell::World w;

    FileWorld() {
        testing_support::Fixture f{.title = "Params"};
        f.groups.push_back({.name = "Str"});
        for (const char* name : {"Strings 1", "Strings 2", "Strings 3"}) {
            const Single d = strings_patch(name);
            f.groups[0].patches.push_back(
                {.name = name, .att = 10, .data = std::string(d.begin(), d.end())});
        }
        // Strings 2 has a slower attack on S1, Strings 3 only another name.
        f.groups[0].patches[1].data->at(47) = 30;
        path = dir.write("Params.K1", f);
        library::load_library(w.lib, path);
        if (!library::read_list(w.lib)) throw std::runtime_error("columns unreadable");
        w.res.wave_names = waves_table();
        w.console = &console;
        browser::draw_browser_screen(cx(w));
    }
    browser::Context c() { return cx(w); }
};

bool same_cells(const pk::Screen& a, const pk::Screen& b) {
    return a.cells == b.cells;
}

TEST(ParamKeys, F2ShowsThePagesAndAnyOtherKeyLeavesTheBrowserAsItWas) {
    FileWorld t;
    const pk::Screen before = t.w.screen;
    const std::string other_keys[] = {pk::key_down, pk::key_enter, std::string("x"),
                                      pk::key_f2,   pk::key_esc,   pk::key_pad_plus};
    for (const std::string& key : other_keys) {
        SCOPED_TRACE(testing::PrintToString(key));
        t.console.shown.clear();
        // PgUp on the first page and PgDn on the last stay where they are.
        for (const std::string& k : {pk::key_pgup, pk::key_pgdn, pk::key_pgdn, pk::key_pgup, key})
            t.console.push(k);
        browser::handle_key(t.c(), pk::key_f2);
        ASSERT_TRUE(t.console.script_done());
        ASSERT_EQ(t.console.shown.size(), 5u);
        const int pages[] = {1, 1, 2, 2, 1};
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_EQ(text_picture_row(t.console.shown[i], 1),
                      " Parameters of Strings 1                                            page " +
                          std::to_string(pages[i]) + " of 2 ")
                << i;
        EXPECT_TRUE(same_cells(t.w.screen, before));
        EXPECT_EQ(t.w.br.current_patch, 1) << "the key was not acted on";
        EXPECT_EQ(t.w.br.dest_slot, 0);
        EXPECT_EQ(t.w.br.marked_record, 0);
    }
    EXPECT_EQ(t.console.beeps, 0);
}

TEST(ParamKeys, F3MarksThePatchLaterPagesCompareWith) {
    FileWorld t;
    auto page_rows = [&](const std::string& key_after) {
        t.console.shown.clear();
        t.console.push(key_after);
        browser::handle_key(t.c(), pk::key_f2);
        return t.console.shown.at(0);
    };
    auto status = [&] { return row_of(t.w.screen, 25).substr(69); };
    auto second_row = [&](const pk::Screen& s) {
        std::string row = text_picture_row(s, 2);
        return row.erase(row.find_last_not_of(' ') + 1);
    };

    browser::handle_key(t.c(), pk::key_f3);
    EXPECT_EQ(status(), "Marked     ");
    EXPECT_EQ(second_row(page_rows(pk::key_esc)),
              " Marked: the pages of other patches compare with it. F3 here clears the mark.");

    browser::handle_key(t.c(), pk::key_pgdn);
    EXPECT_EQ(second_row(page_rows(pk::key_esc)),
              " Compared with Strings 1: 1 parameter that sounds differs");
    browser::handle_key(t.c(), pk::key_pgdn);
    EXPECT_EQ(second_row(page_rows(pk::key_esc)),
              " Compared with Strings 1: only the name differs");

    // F3 on another patch moves the mark there; on the marked one it clears it.
    browser::handle_key(t.c(), pk::key_f3);
    EXPECT_EQ(t.w.br.marked_record, 3);
    browser::handle_key(t.c(), pk::key_f3);
    EXPECT_EQ(status(), "Mark Off   ");
    EXPECT_EQ(second_row(page_rows(pk::key_esc)),
              " F3 marks a patch: the pages of other patches then compare with it.");

    // Leaving the browser clears the mark.
    browser::handle_key(t.c(), pk::key_f3);
    t.console.push(pk::key_esc);
    browser::run_key_loop(t.c());
    EXPECT_EQ(t.w.br.marked_record, 0);
}

TEST(ParamKeys, AChangedLibraryShowsLibChangedInsteadOfThePage) {
    FileWorld t;
    // Another program rewrites the library in place, as an editor saving it would.
    {
        std::ofstream out(t.path, std::ios::binary | std::ios::app);
        out << 'x';
    }
    browser::handle_key(t.c(), pk::key_f2);
    EXPECT_TRUE(t.console.shown.empty()) << "no page, no key read";
    EXPECT_EQ(row_of(t.w.screen, 25).substr(69), "Lib Changed");
    EXPECT_EQ(t.w.screen.cells[24][69].attr, pk::make_attr(15 + 16, 0)) << "blinking";
    EXPECT_TRUE(t.w.br.status_timer_on);
}

} // namespace
