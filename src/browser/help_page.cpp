/*
 * Lays the key list and the options in force over the browser, then brings the browser back.
 * show_help copies the whole screen, has draw_help_page fill the live one, and waits on the
 * console for one key before it puts the copy back. The key lines come from a fixed table, the
 * option lines from the audition state, which is only read. The browser's window state is not
 * touched, so the list needs no redrawing.
 */
#include "browser/help_page.hpp"

#include "browser/audition.hpp"
#include "browser/internal.hpp"
#include "library/library.hpp"
#include "platform/exits.hpp"
#include "platform/keys.hpp"

namespace browser {

using namespace detail;

namespace {

// A key text may have up to 24 characters and still leave a blank before does_col; the longest
// now, "letters, Backspace, Del", has 23.
constexpr int keys_col = 3, does_col = 28, first_key_row = 3, options_col = 14;

// The options in force, a line each.
std::vector<std::string> options_lines(const Audition& a) {
    return {
        "scratch slot " + library::slot_text(a.scratch_slot) + " (--scratch SLOT)",
        std::string("keep ") + (a.keep ? "on" : "off") + " (--keep)",
        "test note " + std::to_string(a.note.key) + " (--note N), " +
            (a.note.with_every_send ? "on F6 and after every audition and send" : "on F6 only")};
}

} // namespace

const std::vector<HelpLine>& help_lines() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<HelpLine> lines = {
        {"Left, Right", "previous / next group"},
        {"Up, Down", "the group a row up / down in the group box"},
        {"Home, End", "first / last group"},
        {"PgUp, PgDn", "previous / next patch, scrolling the list"},
        {"Ctrl+Left, Ctrl+Right", "order every group by the previous / next column"},
        {"keypad +, keypad -", "next / previous destination slot (IA1 ... eD8)"},
        {"Ctrl+Up, Ctrl+Down", "the same, where the keypad cannot be told apart"},
        {"letters, Backspace, Del", "type the search text"},
        {"Tab", "find the next patch whose name holds the search text"},
        {"Enter", "send the highlighted patch to the destination slot"},
        {"F1", "this page"},
        {"F2", "the highlighted patch's parameters (PgDn, PgUp)"},
        {"F3", "mark the patch later F2 pages compare with"},
        {"F5", "audition in the scratch slot, put back on the way out"},
        {"F6", "play the test note"},
        {"F8", "put back the slot a send overwrote last (--keep)"},
        {"Esc", "back to the title screen"},
        {"Ctrl+C", "quit at once"},
    };
    return lines;
}

void draw_help_page(const View& c, const Audition& audition) {
    platform::Screen& s = c.screen;
    normal_colours(c);
    platform::clear(s);
    s.cursor_visible = false;
    bar_colours(c);
    platform::locate(s, 1, 1);
    platform::print(s, fit(" Corvane: the browser's keys", platform::screen_cols));
    int row = first_key_row;
    for (const HelpLine& line : help_lines()) {
        highlight_colours(c);
        platform::locate(s, row, keys_col);
        platform::print(s, line.keys);
        normal_colours(c);
        platform::locate(s, row, does_col);
        platform::print(s, line.does);
        ++row;
    }
    // The 18 key lines fill rows 3 to 20, row 21 stays blank and the three options take rows 22 to
    // 24. On a 25-row screen one more key line would put the last option under the closing bar.
    ++row;
    platform::locate(s, row, keys_col);
    platform::print(s, "In force:");
    for (const std::string& line : options_lines(audition)) {
        platform::locate(s, row++, options_col);
        platform::print(s, line);
    }
    bar_colours(c);
    platform::locate(s, platform::screen_rows, 1);
    platform::print(s, fit(" Any key returns to the browser", platform::screen_cols));
}

void show_help(const View& c, platform::Console& console, const Audition& audition) {
    // A copy, not a reference: the page is drawn into the very screen that c.screen refers to.
    const platform::Screen browser_screen = c.screen;
    draw_help_page(c, audition);
    // No deadline: the status timer has nothing to say over the page.
    const std::string key = console.read_key(c.screen, std::nullopt);
    if (key == platform::key_ctrl_c) platform::normal_exit();
    c.screen = browser_screen;
    // The copy brings back its old dirty marks too, which know nothing of the page now on the
    // terminal. Marking everything makes the next showing replace all of it.
    c.screen.dirty.fill(true);
}

} // namespace browser
