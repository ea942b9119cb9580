// The browser's key loop and everything that moves the highlight through the list.
#include <optional>
#include <string>
#include <vector>

#include "browser/audition.hpp"
#include "browser/browser.hpp"
#include "browser/help_page.hpp"
#include "browser/internal.hpp"
#include "browser/list_window.hpp"
#include "browser/param_page.hpp"
#include "library/library.hpp"
#include "platform/keys.hpp"

namespace browser {

using namespace detail;

namespace {

// Reached through the key table, since edit_line reports an expired wait as a key. The timer is
// left on, so a further tick prints the same text again.
void on_timer_tick(const Context& c) {
    // A failure text was written blinking; the same text now stands steady.
    hint_colours(c);
    platform::locate(c.screen, status_row, status_col);
    platform::print(c.screen, fit(c.br.send_status, status_width));
}

void on_enter(const Context& c) {
    if (library_is_empty(c)) return;
    send_current(c, c.link, c.console, c.audition);
}

void on_tab(const Context& c) {
    find_text(c);
}
void on_left(const Context& c) {
    move_group(c, -1);
}
void on_right(const Context& c) {
    move_group(c, +1);
}
void on_up(const Context& c) {
    move_group(c, -c.br.geo.groups_per_row);
}
void on_down(const Context& c) {
    move_group(c, +c.br.geo.groups_per_row);
}
// The group is set without a look at the library, because select_group puts it back to 0 when the
// list is empty.
void on_home(const Context& c) {
    c.br.current_group = 1;
    select_group(c);
}
void on_end(const Context& c) {
    c.br.current_group = c.lib.group_count;
    select_group(c);
}
void on_slot_up(const Context& c) {
    // Slots run from 0 to 127 and stop at either end, unlike the order column, which wraps.
    if (c.br.dest_slot < 127) {
        ++c.br.dest_slot;
        show_dest_slot(c);
    }
}
void on_slot_down(const Context& c) {
    if (c.br.dest_slot > 0) {
        --c.br.dest_slot;
        show_dest_slot(c);
    }
}
void on_order_left(const Context& c) {
    change_order(c, -1);
}
void on_order_right(const Context& c) {
    change_order(c, +1);
}
void on_pgup(const Context& c) {
    patch_up(c);
}
void on_pgdn(const Context& c) {
    patch_down(c);
}
void on_help(const Context& c) {
    show_help(c, *c.console, c.audition);
}
void on_audition(const Context& c) {
    audition_current(c, c.link, c.console, c.audition);
}
void on_test_note(const Context& c) {
    start_test_note(c.audition.note, c.link);
}
void on_put_back(const Context& c) {
    put_back_last(c, c.link, c.console, c.audition);
}

// The key is held by reference, so the string it names must live as long as the table.
struct KeyAction {
    const std::string& key;
    void (*action)(const Context&);
};

// Tried in this order; the first match acts. Ctrl+Up and Ctrl+Down step the slot on terminals
// that send the keypad's plus and minus as the main keyboard's characters.
const KeyAction key_table[] = {
    {platform::timer_tick, on_timer_tick},
    {platform::key_enter, on_enter},
    {platform::key_tab, on_tab},
    {platform::key_left, on_left},
    {platform::key_right, on_right},
    {platform::key_up, on_up},
    {platform::key_down, on_down},
    {platform::key_home, on_home},
    {platform::key_end, on_end},
    {platform::key_pgup, on_pgup},
    {platform::key_pgdn, on_pgdn},
    {platform::key_pad_plus, on_slot_up},
    {platform::key_pad_minus, on_slot_down},
    {platform::key_ctrl_left, on_order_left},
    {platform::key_ctrl_right, on_order_right},
    {platform::key_ctrl_up, on_slot_up},
    {platform::key_ctrl_down, on_slot_down},
    {platform::key_f2, show_params},
    {platform::key_f3, [](const Context& c) { mark_patch(c); }},
    {platform::key_f1, on_help},
    {platform::key_f5, on_audition},
    {platform::key_f6, on_test_note},
    {platform::key_f8, on_put_back},
};

// The function keys of the table end the line entry; it ignores every other one.
const std::vector<std::string>& bound_function_keys() {
    // Built at the first call and then kept: edit_line receives the list as a span, which needs
    // storage that outlives the call here.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> out;
        for (const KeyAction& k : key_table)
            if (platform::is_function_key(k.key)) out.push_back(k.key);
        return out;
    }();
    return keys;
}

} // namespace

// A key without an entry does nothing. Esc is one of these: run_key_loop looks for it itself.
void handle_key(const Context& c, const std::string& key) {
    for (const KeyAction& k : key_table) {
        if (k.key == key) {
            k.action(c);
            return;
        }
    }
}

void run_key_loop(const Context& browser_keys) {
    // Keys are read through the test note's timer, so that a note ends on time meanwhile.
    NoteTimedKeys keys(*browser_keys.console, browser_keys.audition.note, browser_keys.link);
    // Only the copy gets the timed key reader, which is a local of this function; the browser
    // state behind br is still the caller's own.
    Context c = browser_keys;
    c.console = &keys;
    Browser& br = c.br;
    br.entry.row = search_row;
    br.entry.col = search_col;
    for (;;) {
        // Actions such as the timer tick leave the cursor elsewhere, and edit_line takes its field
        // position from the cursor when last_key is empty.
        platform::locate(c.screen, search_row, search_col);
        // Esc ends edit_line, passes through handle_key without effect and is acted on here at the
        // next turn. An entry that already holds Esc leaves before any key is read.
        if (br.entry.last_key == platform::key_esc) {
            br.marked_record = 0; // a mark lasts one visit
            leave_browser(c.audition, c.link, c.console);
            return;
        }
        edit_line(c.screen, *c.console, br.status_timer_on, br.entry, br.search_text, search_width,
                  c.scheme.bar_fg, c.scheme.bar_bg, bound_function_keys());
        handle_key(c, br.entry.last_key);
    }
}

// A move past either end is dropped, not shortened: with 10 groups in rows of 4, Down from group 8
// asks for 12 and nothing changes.
void move_group(const View& c, int offset) {
    const int g = c.br.current_group + offset;
    if (g < 1 || g > c.lib.group_count) return;
    c.br.current_group = g;
    select_group(c);
}

// Expects current_group to be set already, and puts that group's first patch on the first list
// row.
void select_group(const View& c) {
    Browser& br = c.br;
    if (library_is_empty(c)) {
        br.current_patch = 0;
        br.current_group = 0;
        br.patches_above = 0;
        br.top_group = 0;
        br.current_row = br.geo.first_list_row;
        br.current_row_text.clear();
    } else {
        br.current_patch = group_start(c, br.current_group);
        // The window's first position is kept as the number of patches before it: a group starting
        // at patch 9 gives 8, and redraw_window draws from 8 + 1.
        br.patches_above = br.current_patch - 1;
        br.top_group = br.current_group;
        br.current_row = br.geo.first_list_row;
    }
    redraw_window(c);
}

// Only draws, so the position, group and row fields must agree beforehand. show_current comes
// after draw_list because it paints the highlight over a row the list has just drawn.
void redraw_window(const View& c) {
    Browser& br = c.br;
    draw_group_heading(c, br.top_group, br.geo.title_row);
    draw_list(c, br.geo.first_list_row, br.patches_above + 1, br.top_group);
    mark_group(c);
    show_current(c);
}

void show_current(const View& c) {
    Browser& br = c.br;
    // The status field is about to be overwritten, so a tick must not bring the old failure text
    // back.
    br.status_timer_on = false;
    std::string status(status_width, ' ');
    if (!library_is_empty(c)) {
        // The text is kept so that patch_up and patch_down can repaint this row in normal colours
        // when the highlight leaves it.
        br.current_row_text = library::patch_row_text(c.lib, c.wave_names, br.current_patch);
        platform::put_row(c.screen, br.current_row_text, br.current_row, highlight_attr(c));
        const auto record = static_cast<std::size_t>(record_at(c, br.current_patch));
        // The stored value is the slot plus one, with 0 for not sent: a stored 1 gives
        // slot_text(0). A record past the end of the vector counts as not sent, and the field is
        // blanked.
        if (record < c.lib.sent_slot.size() && c.lib.sent_slot[record] != 0)
            status = "Sent to " + library::slot_text(c.lib.sent_slot[record] - 1);
    }
    hint_colours(c);
    platform::locate(c.screen, status_row, status_col);
    platform::print(c.screen, status);
}

void patch_up(const View& c) {
    Browser& br = c.br;
    if (library_is_empty(c) || br.current_patch <= 1) return;
    // The highlight is taken off before any scrolling, while current_row still tells where it
    // stands.
    platform::put_row(c.screen, br.current_row_text, br.current_row, normal_attr(c));
    if (br.current_row == br.geo.first_list_row) {
        scroll_list_down(c);
    } else {
        --br.current_row;
        if (br.current_patch - 1 < group_start(c, br.current_group)) {
            // The previous patch closes the previous group, whose heading stands between.
            --br.current_group;
            mark_group(c);
            --br.current_row;
        }
    }
    // Lowered only after both branches, which compare the old number with the group's start.
    --br.current_patch;
    show_current(c);
}

// Called with the highlight on the first list row, which stays its row; the caller then shows the
// previous patch there. If group 3 starts at patch 20 and 20 is current, 19 belongs to group 2, so
// two lines are opened: one for patch 19 and one for the heading of group 3.
void scroll_list_down(const View& c) {
    Browser& br = c.br;
    const int count = br.current_patch - 1 < group_start(c, br.current_group) ? 2 : 1;
    scroll_window(c, Direction::down, count);
    // One less even when two lines were opened, since a heading is not a patch.
    --br.patches_above;
    if (count == 2) {
        // Drawn before current_group is lowered, because this heading names the group being left.
        // Until now it stood in the title bar.
        draw_group_heading(c, br.current_group, br.geo.first_list_row + 1);
        --br.current_group;
        --br.top_group;
        draw_group_heading(c, br.top_group, br.geo.title_row);
        mark_group(c);
    }
}

void patch_down(const View& c) {
    Browser& br = c.br;
    if (library_is_empty(c) || br.current_patch >= c.lib.patch_count) return;
    platform::put_row(c.screen, br.current_row_text, br.current_row, normal_attr(c));
    const bool next_group = group_start(c, br.current_group + 1) == br.current_patch + 1;
    const int step = next_group ? 2 : 1;
    // Scrolls just by what is lacking: with a last row of 24, a highlight on 23 and a step of 2,
    // the count is 1. This comes before the patch number moves on, as scroll_list_up draws from
    // the patch after the current one.
    if (br.current_row + step > br.geo.last_list_row)
        scroll_list_up(c, br.current_row + step - br.geo.last_list_row);
    ++br.current_patch;
    // Scrolling has already moved current_row up with its text, so the same steps down hold with
    // or without it.
    ++br.current_row;
    if (group_start(c, br.current_group + 1) == br.current_patch) {
        ++br.current_group;
        mark_group(c);
        ++br.current_row;
    }
    show_current(c);
}

void scroll_list_up(const View& c, int count) {
    Browser& br = c.br;
    // More lines may go than were asked for, so what follows uses the number removed and not
    // count.
    const Scrolled s = scroll_off(c.lib, {br.patches_above + 1, br.top_group}, count);
    br.patches_above = s.top.position - 1;
    br.top_group = s.top.group;
    const int removed = s.removed;
    br.current_row -= removed;
    scroll_window(c, Direction::up, removed);
    // Fills the lines below the current patch. If it stood on the last row, 24, and 2 lines went,
    // it is now on 22 and drawing starts at 23.
    draw_list(c, br.current_row + 1, br.current_patch + 1, br.current_group);
    draw_group_heading(c, br.top_group, br.geo.title_row);
}

void change_order(const View& c, int step) {
    Browser& br = c.br;
    library::Library& lib = c.lib;
    lib.order_column += step;
    // Columns 0 to 6 form a ring, so a step down from 0 gives 6 and a step up from 6 gives 0.
    if (lib.order_column < 0) lib.order_column = 6;
    if (lib.order_column > 6) lib.order_column = 0;
    draw_order_marks(c);
    // An empty library still changes its order column and marks; there is just nothing to sort.
    if (library_is_empty(c)) return;

    for (int g = 1; g <= lib.group_count; ++g)
        lib.group_needs_sort[static_cast<std::size_t>(g)] = true;
    // The record is noted before the sort, which may give it another list position. It is then
    // looked up again, so the highlight stays on the same patch.
    const int record = record_at(c, br.current_patch);
    library::sort_group(lib, br.current_group);
    br.current_patch = position_in_group(lib, br.current_group, record).value_or(br.current_patch);

    // The current patch keeps its row when it can; otherwise it goes to the first list row,
    // with its group in the title bar.
    const std::optional<WindowTop> top =
        window_top(lib, br.geo.first_list_row, br.current_row, br.current_patch, br.current_group);
    // With first list row 5 and the patch on row 8, a new position of 30 well inside its group
    // puts 27 on top. A new position of 2 has too few patches above it and takes the other branch.
    if (top) {
        br.patches_above = top->position - 1;
        br.top_group = top->group;
    } else {
        br.current_row = br.geo.first_list_row;
        br.patches_above = br.current_patch - 1;
        br.top_group = br.current_group;
    }
    redraw_window(c);
}

} // namespace browser
