// The key loop's own actions: group moves, the slot keys, the status timer, the sent mark of
// the highlighted patch, leaving with Esc and coming back, and the empty library.
#include <gtest/gtest.h>

#include "browser/browser.hpp"
#include "browser_world.hpp"
#include "library/library.hpp"
#include "platform/keys.hpp"
#include "screen_picture.hpp"
#include "shell/title.hpp"
#include "window_check.hpp"

namespace {

using namespace browser_test;
namespace pk = platform;

std::string status_field(const pk::Screen& s) {
    return row_of(s, 25).substr(69);
}
std::string status_attrs(const pk::Screen& s) {
    return attr_picture_row(s, 25).substr(69);
}

TEST(KeyLoop, GroupKeysMoveOnlyWithinTheGroups) {
    struct Case {
        int from;
        std::string key;
        int to;
    };
    // Twelve groups: two rows in the group box, the second holding group 12 alone.
    const Case cases[] = {
        {5, pk::key_up, 5},      {2, pk::key_down, 2},   {1, pk::key_down, 12},
        {12, pk::key_up, 1},     {1, pk::key_left, 1},   {12, pk::key_right, 12},
        {11, pk::key_right, 12}, {12, pk::key_left, 11}, {7, pk::key_home, 1},
        {7, pk::key_end, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        TestWorld t = make_world(sized_groups(std::vector<int>(12, 3)));
        shell::World& w = *t;
        browser::draw_browser_screen(cx(w));
        w.br.current_group = c.from;
        browser::select_group(cx(w));
        browser::handle_key(cx(w), pk::key_pgdn); // off the group's first patch
        browser::handle_key(cx(w), c.key);
        EXPECT_EQ(w.br.current_group, c.to);
        // A move, or Home/End even onto the same group, shows the group from its first patch.
        const bool redrawn = c.from != c.to || c.key == pk::key_home || c.key == pk::key_end;
        EXPECT_EQ(w.br.current_patch, w.lib.group_start[c.to] + (redrawn ? 0 : 1));
        EXPECT_EQ(window_fault(w), "");
    }
}

TEST(KeyLoop, SlotKeysStepTheDestinationWithinItsRange) {
    struct Case {
        int from;
        std::string key;
        int to;
        const char* shown;
    };
    const Case cases[] = {
        {0, pk::key_pad_plus, 1, "IA2"},
        {0, pk::key_pad_minus, 0, "IA1"},
        {127, pk::key_pad_plus, 127, "eD8"},
        {127, pk::key_pad_minus, 126, "eD7"},
        {63, pk::key_ctrl_up, 64, "EA1"},
        {64, pk::key_ctrl_down, 63, "iD8"},
        {0, "+", 0, "IA1"}, // the main keyboard's plus is text for the search field
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        TestWorld t = make_world(piano_and_bass());
        browser::draw_browser_screen(cx(*t));
        t->br.dest_slot = c.from;
        browser::show_dest_slot(cx(*t));
        browser::handle_key(cx(*t), c.key);
        EXPECT_EQ(t->br.dest_slot, c.to);
        EXPECT_EQ(row_of(t->screen, 1).substr(10, 3), c.shown);
        EXPECT_EQ(attr_picture_row(t->screen, 1).substr(10, 3), "HHH");
    }
}

TEST(KeyLoop, TimerTickPrintsTheFailureSteadyUntilTheHighlightMoves) {
    TestWorld t = make_world(piano_and_bass());
    shell::World& w = *t;
    browser::draw_browser_screen(cx(w));
    // What a failed send leaves: the text blinking and the timer on.
    w.br.send_status = "No Response";
    w.br.status_timer_on = true;
    pk::set_colours(w.screen, w.scheme.highlight_fg + 16, 0);
    pk::locate(w.screen, 25, 70);
    pk::print(w.screen, w.br.send_status);
    t.console->push(""); // two seconds without a key
    t.console->push(""); // and again: the timer stays on
    t.console->push(pk::key_pgdn);
    t.console->push(pk::key_esc);
    w.br.entry.last_key = pk::key_enter;
    browser::run_key_loop(cx(w));
    EXPECT_EQ(t.console->timed_waits, 3);
    EXPECT_FALSE(w.br.status_timer_on);
    EXPECT_EQ(status_field(w.screen), std::string(11, ' '));
    EXPECT_EQ(w.br.current_patch, 2);

    // The steady text itself.
    w.br.status_timer_on = true;
    browser::handle_key(cx(w), pk::timer_tick);
    EXPECT_EQ(status_field(w.screen), "No Response");
    EXPECT_EQ(status_attrs(w.screen), std::string(11, 'i'));
    EXPECT_EQ(w.br.current_patch, 2);
}

TEST(KeyLoop, SentMarkFollowsItsPatchThroughAReorder) {
    TestWorld t = make_world(piano_and_bass());
    shell::World& w = *t;
    w.lib.sent_slot[2] = 6; // E.Piano 2, written to IA6
    browser::draw_browser_screen(cx(w));
    EXPECT_EQ(status_field(w.screen), std::string(11, ' '));
    browser::handle_key(cx(w), pk::key_pgdn);
    EXPECT_EQ(status_field(w.screen), "Sent to IA6");
    EXPECT_EQ(status_attrs(w.screen), std::string(11, 'i'));
    // By sustain E.Piano 2 comes first; the highlight stays on it, and so does its mark.
    browser::handle_key(cx(w), pk::key_ctrl_right);
    EXPECT_EQ(w.br.current_patch, 1);
    EXPECT_EQ(status_field(w.screen), "Sent to IA6");
    browser::handle_key(cx(w), pk::key_pgdn);
    EXPECT_EQ(status_field(w.screen), std::string(11, ' '));
}

TEST(KeyLoop, OrderColumnWrapsBothWays) {
    TestWorld t = make_world(piano_and_bass());
    shell::World& w = *t;
    browser::draw_browser_screen(cx(w));
    w.lib.order_column = 0;
    browser::handle_key(cx(w), pk::key_ctrl_left);
    EXPECT_EQ(w.lib.order_column, 6);
    // Separators 6 and 7 (columns 67 and 80) are double, the rest single.
    std::string marks;
    for (int col : {1, 11, 15, 19, 23, 45, 67, 80})
        marks += static_cast<char>(w.screen.cells[2][col - 1].ch);
    EXPECT_EQ(marks, "\xB3\xB3\xB3\xB3\xB3\xB3\xBA\xBA");
    browser::handle_key(cx(w), pk::key_ctrl_right);
    EXPECT_EQ(w.lib.order_column, 0);
    EXPECT_EQ(window_fault(w), "");
}

TEST(KeyLoop, OrderChangeKeepsTheHighlightedRowOrPutsThePatchOnTheFirstRow) {
    // Alpha holds two patches; in Beta, B1 moves one place down by sustain and B2 to the top.
    auto patch = [](const char* name, int sus) {
        Patch p;
        p.name = name;
        p.sus = sus;
        return p;
    };
    const Group alpha{"Alpha", {patch("Alpha 1", 50), patch("Alpha 2", 50)}};
    const Group beta{"Beta", {patch("B1", 50), patch("B2", 10), patch("B3", 90)}};
    struct Case {
        const char* what;
        std::vector<std::string> keys; // the last one changes the order
        const char* highlighted;
        int current_patch, current_row, patches_above, top_group;
    };
    const Case cases[] = {
        {"by name B1 stays put, and so does its row",
         {pk::key_end, pk::key_pgup, pk::key_pgdn, pk::key_ctrl_left},
         "B1",
         3,
         6,
         1,
         1},
        {"by sustain the row would put Beta's heading on the first row",
         {pk::key_end, pk::key_pgup, pk::key_pgdn, pk::key_ctrl_right},
         "B1",
         4,
         4,
         3,
         2},
        {"by sustain B2 rises above the start of the window",
         {pk::key_pgdn, pk::key_pgdn, pk::key_pgdn, pk::key_ctrl_right},
         "B2",
         3,
         4,
         2,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestWorld t = make_world({alpha, beta});
        shell::World& w = *t;
        browser::draw_browser_screen(cx(w));
        for (const auto& k : c.keys) browser::handle_key(cx(w), k);
        EXPECT_EQ(library::right_trim(w.br.current_row_text.substr(0, 10)), c.highlighted);
        EXPECT_EQ(w.br.current_patch, c.current_patch);
        EXPECT_EQ(w.br.current_row, c.current_row);
        EXPECT_EQ(w.br.patches_above, c.patches_above);
        EXPECT_EQ(w.br.top_group, c.top_group);
        EXPECT_EQ(window_fault(w), "");
    }
}

TEST(KeyLoop, EscLeavesAndTheNextVisitStartsFreshButKeepsTheOrder) {
    TestWorld t = make_world(piano_and_bass());
    shell::World& w = *t;
    t.console->push(pk::key_end);
    t.console->push(pk::key_pad_plus);
    t.console->push(pk::key_ctrl_right);
    t.console->push_text("bass");
    t.console->push(pk::key_esc);
    shell::visit_browser(w);
    EXPECT_EQ(w.shell.screen_state, shell::ScreenState::title);
    EXPECT_EQ(w.lib.order_column, 2);
    EXPECT_TRUE(w.lib.group_needs_sort[1]); // Piano was never shown in the new order

    // Back from the title screen, which clears the screen first.
    pk::set_colours(w.screen, w.scheme.normal_fg, w.scheme.normal_bg);
    pk::clear(w.screen);
    w.shell.screen_state = shell::ScreenState::browser;
    t.console->push("x");
    t.console->push(pk::key_esc);
    browser::build_browser_screen(cx(w));
    EXPECT_EQ(w.br.dest_slot, 0);
    EXPECT_EQ(w.br.current_group, 1);
    EXPECT_EQ(w.br.search_text, "x"); // a new field: "bass" was not kept
    EXPECT_EQ(w.lib.order_column, 2);
    EXPECT_EQ(w.lib.group_needs_sort[1], 0);
    EXPECT_EQ(row_of(w.screen, 4).substr(0, 10), "E.Piano 2 "); // Piano now by sustain
    EXPECT_EQ(window_fault(w), "");
}

TEST(KeyLoop, ReturningShowsAnEmptySearchField) {
    TestWorld t = make_world(piano_and_bass());
    shell::World& w = *t;
    t.console->push_text("bass");
    t.console->push(pk::key_esc);
    browser::build_browser_screen(cx(w));
    EXPECT_EQ(row_of(w.screen, 25).substr(22, 10), "bass      ");
    // Rebuilt over the old screen: the field must not show the old text.
    browser::draw_browser_screen(cx(w));
    EXPECT_EQ(row_of(w.screen, 25).substr(22, 10), std::string(10, ' '));
    EXPECT_EQ(w.br.search_text, "");
    EXPECT_EQ(w.br.entry.last_key, "");
}

TEST(KeyLoop, EmptyLibraryOffersNothingToMoveTo) {
    TestWorld t = make_world({});
    shell::World& w = *t;
    for (const std::string& k :
         {pk::key_pgdn, pk::key_pgup, pk::key_left, pk::key_right, pk::key_up, pk::key_down,
          pk::key_home, pk::key_end, pk::key_enter, pk::key_tab, pk::key_ctrl_right,
          pk::key_ctrl_left, pk::key_pad_plus})
        t.console->push(k);
    t.console->push_text("a");
    t.console->push(pk::key_tab);
    t.console->push(pk::key_esc);
    shell::visit_browser(w);
    EXPECT_EQ(w.shell.screen_state, shell::ScreenState::title);
    EXPECT_EQ(t.console->beeps, 2); // each Tab
    EXPECT_EQ(w.br.dest_slot, 1);
    EXPECT_EQ(w.lib.order_column, 1);
    EXPECT_EQ(w.br.geo.last_list_row, 23);
    EXPECT_EQ(row_of(w.screen, 3).substr(1, 6), std::string(6, ' '));
    for (int row = 4; row <= 23; ++row) {
        EXPECT_EQ(row_of(w.screen, row), std::string(80, ' ')) << row;
        EXPECT_EQ(attr_picture_row(w.screen, row), std::string(80, '.')) << row;
    }
    EXPECT_EQ(text_picture_row(w.screen, 24),
              "┌──────────────────────────────────────────────────────────────────────────────┐");
    EXPECT_EQ(status_field(w.screen), std::string(11, ' '));
}

} // namespace
