// The one-line text entry: the channel field (2 characters, "1" at first) and the search field
// (10 characters, empty at first) driven by scripted keys.
#include <gtest/gtest.h>

#include "browser/browser.hpp"
#include "browser_world.hpp"
#include "platform/exits.hpp"
#include "platform/keys.hpp"

namespace {

using namespace browser_test;
namespace pk = platform;

// Records where the cursor stands, and whether it shows, at every wait for a key.
class WatchingConsole : public testing_support::ScriptConsole {
  public:
    std::string read_key(pk::Screen& s, std::optional<pk::Clock::time_point> deadline) override {
        seen.push_back({s.row, s.col, s.cursor_visible});
        if (deadline) deadlines.push_back(*deadline);
        return ScriptConsole::read_key(s, deadline);
    }
    struct Cursor {
        int row, col;
        bool visible;
    };
    std::vector<Cursor> seen;
    std::vector<pk::Clock::time_point> deadlines;
};

struct Field {
    shell::World w;
    WatchingConsole console;
    browser::LineEntry entry;
    int& row = entry.row;
    int& col = entry.col;
    bool& touched = entry.field_touched;
    std::string& last_key = entry.last_key;
    std::string text;
    int max_len;
    Field(std::string start, int max, int at_row, int at_col)
        : text(std::move(start)), max_len(max) {
        w.console = &console;
        pk::set_colours(w.screen, 7, 1);
        pk::clear(w.screen);
        pk::locate(w.screen, at_row, at_col);
    }
    void keys(const std::vector<std::string>& ks) {
        for (const auto& k : ks) console.push(k);
    }
    // The function keys the screen binds, which end the entry like any other non-editing key.
    std::vector<std::string> bound;
    void run() {
        browser::edit_line(w.screen, console, w.br.status_timer_on, entry, text, max_len, 15, 1,
                           bound);
    }
    std::string shown() const { return row_of(w.screen, row).substr(col - 1, max_len); }
};

std::string key(char c) {
    return std::string(1, c);
}

TEST(EditLine, EditingKeysOnTheChannelAndSearchFields) {
    struct Case {
        const char* what;
        std::string start;
        int max_len;
        std::vector<std::string> keys; // the last one ends the entry
        std::string text;
        int beeps;
        std::string shown;
    };
    const Case cases[] = {
        {"first digit replaces the 1", "1", 2, {"5", pk::key_enter}, "5", 0, "5 "},
        {"Backspace first, then 1 2",
         "1",
         2,
         {pk::key_backspace, "1", "2", pk::key_enter},
         "12",
         0,
         "12"},
        {"third digit beeps", "1", 2, {"1", "2", "3", pk::key_enter}, "12", 1, "12"},
        {"Backspace keeps the rest and marks the field touched",
         "12",
         2,
         {pk::key_backspace, "3", pk::key_enter},
         "13",
         0,
         "13"},
        {"Backspace on an empty field does nothing",
         "",
         10,
         {pk::key_backspace, pk::key_backspace, pk::key_enter},
         "",
         0,
         std::string(10, ' ')},
        {"Del empties the field at once", "1", 2, {pk::key_del, pk::key_enter}, "", 0, "  "},
        {"Del then typing appends to the empty text",
         "ab",
         10,
         {"c", pk::key_del, "x", "y", pk::key_enter},
         "xy",
         0,
         "xy        "},
        {"main-keyboard plus and minus are text",
         "",
         10,
         {"+", "-", pk::key_tab},
         "+-",
         0,
         "+-        "},
        {"eleventh character beeps",
         "",
         10,
         {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", pk::key_tab},
         "abcdefghij",
         2,
         "abcdefghij"},
        {"CP437 letters are printable",
         "",
         10,
         {"\x82", "\x84", pk::key_tab},
         "\x82\x84",
         0,
         "\x82\x84        "},
        {"a new field cuts the text to max_len", "12345", 2, {pk::key_enter}, "12", 0, "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Field f(c.start, c.max_len, 25, 23);
        f.keys(c.keys);
        f.run();
        EXPECT_EQ(f.text, c.text);
        EXPECT_EQ(f.last_key, c.keys.back());
        EXPECT_EQ(f.console.beeps, c.beeps);
        EXPECT_EQ(f.shown(), c.shown);
        EXPECT_TRUE(f.console.script_done());
    }
}

TEST(EditLine, NonEditingKeysEndTheEntryUnchanged) {
    const std::string enders[] = {
        pk::key_enter,     pk::key_esc,       pk::key_tab,        pk::key_left, pk::key_right,
        pk::key_up,        pk::key_down,      pk::key_pgup,       pk::key_pgdn, pk::key_home,
        pk::key_end,       pk::key_ctrl_left, pk::key_ctrl_right, pk::key_ins,  pk::key_pad_plus,
        pk::key_pad_minus, pk::key_ctrl_up,   pk::key_ctrl_down,  key('\x01'),  key('\x1F'),
        pk::key_f2,        pk::key_f3,
    };
    for (const std::string& k : enders) {
        Field f("", 10, 25, 23);
        f.bound = {pk::key_f2, pk::key_f3}; // as the browser binds them
        f.keys({"a", "b", k});
        f.run();
        EXPECT_EQ(f.last_key, k);
        EXPECT_EQ(f.text, "ab");
        EXPECT_EQ(f.shown(), "ab        ");
    }
}

TEST(EditLine, FunctionKeysAreAsIfNeverPressed) {
    // Keys the screen does not bind; F2 and F3, bound here, end the entry (as above).
    const std::string fkeys[] = {pk::key_f1, pk::key_f4,  pk::key_f5,  pk::key_f6, pk::key_f7,
                                 pk::key_f8, pk::key_f9, pk::key_f10, pk::key_f11, pk::key_f12};
    // The channel field keeps its 1 untouched, so the digit after them still replaces it.
    Field f("1", 2, 5, 62);
    f.bound = {pk::key_f2, pk::key_f3};
    for (const auto& k : fkeys) f.keys({k});
    f.keys({"5", pk::key_enter});
    f.run();
    EXPECT_EQ(f.last_key, pk::key_enter);
    EXPECT_EQ(f.text, "5");
    EXPECT_EQ(f.shown(), "5 ");
    EXPECT_EQ(f.console.beeps, 0);

    // Nor do they end the entry or put off the status timer's deadline.
    Field t("", 10, 25, 23);
    t.bound = {pk::key_f2, pk::key_f3};
    t.w.br.status_timer_on = true;
    t.keys({"a", pk::key_f5, pk::key_f8, "b", pk::key_f1, ""});
    t.run();
    EXPECT_EQ(t.last_key, pk::timer_tick);
    EXPECT_EQ(t.text, "ab");
    ASSERT_EQ(t.console.deadlines.size(), 6u);
    for (const auto& d : t.console.deadlines) EXPECT_EQ(d, t.console.deadlines[0]);
}

TEST(EditLine, ResumingKeepsTheFieldAndItsTouchedState) {
    // The channel prompt after an arrow key: the field is still untouched, so 5 replaces the 1.
    Field f("1", 2, 5, 62);
    f.keys({pk::key_up});
    f.run();
    EXPECT_FALSE(f.touched);
    pk::locate(f.w.screen, 1, 1); // resuming never reads the cursor
    f.keys({"5", pk::key_enter});
    f.run();
    EXPECT_EQ(f.text, "5");
    EXPECT_EQ(f.row, 5);
    EXPECT_EQ(f.col, 62);
    EXPECT_EQ(f.shown(), "5 ");

    // The search field after Tab: typing goes on after the text.
    Field s("", 10, 25, 23);
    s.keys({"a", "b", pk::key_tab});
    s.run();
    s.keys({"c", pk::key_tab});
    s.run();
    EXPECT_EQ(s.text, "abc");
    ASSERT_EQ(s.console.seen.size(), 5u);
    EXPECT_EQ(s.console.seen[3].col, 23 + 2); // the second call's first wait stands after "ab"
}

TEST(EditLine, CursorShowsOnlyWhileWaitingAndReturnsToTheFieldStart) {
    Field f("", 10, 25, 23);
    f.keys({"a", "b", pk::key_backspace, pk::key_enter});
    f.run();
    ASSERT_EQ(f.console.seen.size(), 4u);
    const int cols[] = {23, 24, 25, 24};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(f.console.seen[i].visible);
        EXPECT_EQ(f.console.seen[i].row, 25);
        EXPECT_EQ(f.console.seen[i].col, cols[i]) << i;
    }
    EXPECT_FALSE(f.w.screen.cursor_visible);
    EXPECT_EQ(f.w.screen.row, 25);
    EXPECT_EQ(f.w.screen.col, 23);
}

TEST(EditLine, CtrlCEndsTheProgram) {
    Field f("", 10, 25, 23);
    f.keys({"a", pk::key_ctrl_c, "b"});
    try {
        f.run();
        FAIL() << "Ctrl+C returned";
    } catch (const pk::ProgramExit& e) {
        EXPECT_EQ(e.kind, pk::ProgramExit::Kind::normal);
    }
}

TEST(EditLine, StatusTimerEndsAWaitOnlyWhenOn) {
    // On: the deadline is two seconds from the call, a typed key does not put it off, and its
    // passing returns timer_tick with the text as typed.
    Field on("", 10, 25, 23);
    on.w.br.status_timer_on = true;
    on.keys({"a", ""});
    const auto before = pk::Clock::now();
    on.run();
    const auto after = pk::Clock::now();
    EXPECT_EQ(on.last_key, pk::timer_tick);
    EXPECT_EQ(on.text, "a");
    EXPECT_EQ(on.console.timed_waits, 2);
    ASSERT_EQ(on.console.deadlines.size(), 2u);
    EXPECT_EQ(on.console.deadlines[0], on.console.deadlines[1]);
    EXPECT_GE(on.console.deadlines[0], before + std::chrono::seconds(2));
    EXPECT_LE(on.console.deadlines[0], after + std::chrono::seconds(2));

    // Off: every wait is without a deadline (a scripted timeout would fail the test).
    Field off("", 10, 25, 23);
    off.keys({"a", pk::key_enter});
    off.run();
    EXPECT_EQ(off.console.timed_waits, 0);
    EXPECT_EQ(off.last_key, pk::key_enter);
}

} // namespace
