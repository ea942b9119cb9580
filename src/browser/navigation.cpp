// The browser's key loop and everything that moves the highlight through the list.
#include <string>

#include "browser/browser.hpp"
#include "browser/internal.hpp"
#include "library/library.hpp"
#include "midi/send.hpp"
#include "platform/keys.hpp"
#include "shell/world.hpp"

namespace browser {

using namespace detail;

namespace {

void on_timer_tick(shell::World& w) {
    // A failure text was written blinking; the same text now stands steady.
    hint_colours(w);
    platform::locate(w.screen, status_row, status_col);
    platform::print(w.screen, fit(w.br.send_status, status_width));
}

void on_enter(shell::World& w) {
    if (library_is_empty(w)) return;
    midi::send_patch(w);
}

void on_tab(shell::World& w) {
    find_text(w);
}
void on_left(shell::World& w) {
    move_group(w, -1);
}
void on_right(shell::World& w) {
    move_group(w, +1);
}
void on_up(shell::World& w) {
    move_group(w, -w.br.geo.groups_per_row);
}
void on_down(shell::World& w) {
    move_group(w, +w.br.geo.groups_per_row);
}
void on_home(shell::World& w) {
    w.br.current_group = 1;
    select_group(w);
}
void on_end(shell::World& w) {
    w.br.current_group = w.lib.group_count;
    select_group(w);
}
void on_slot_up(shell::World& w) {
    if (w.br.dest_slot < 127) {
        ++w.br.dest_slot;
        show_dest_slot(w);
    }
}
void on_slot_down(shell::World& w) {
    if (w.br.dest_slot > 0) {
        --w.br.dest_slot;
        show_dest_slot(w);
    }
}
void on_order_left(shell::World& w) {
    change_order(w, -1);
}
void on_order_right(shell::World& w) {
    change_order(w, +1);
}

struct KeyAction {
    const std::string& key;
    void (*action)(shell::World&);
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
    {platform::key_pgup, patch_up},
    {platform::key_pgdn, patch_down},
    {platform::key_pad_plus, on_slot_up},
    {platform::key_pad_minus, on_slot_down},
    {platform::key_ctrl_left, on_order_left},
    {platform::key_ctrl_right, on_order_right},
    {platform::key_ctrl_up, on_slot_up},
    {platform::key_ctrl_down, on_slot_down},
};

} // namespace

void handle_key(shell::World& w, const std::string& key) {
    for (const KeyAction& k : key_table) {
        if (k.key == key) {
            k.action(w);
            return;
        }
    }
}

void run_key_loop(shell::World& w) {
    Browser& br = w.br;
    int row = search_row, col = search_col;
    for (;;) {
        platform::locate(w.screen, search_row, search_col);
        if (br.last_key == platform::key_esc) {
            w.shell.screen_state = 1;
            return;
        }
        edit_line(w, br.last_key, br.search_text, row, col, search_width, w.scheme.bar_fg,
                  w.scheme.bar_bg, br.field_touched);
        handle_key(w, br.last_key);
    }
}

void move_group(shell::World& w, int offset) {
    const int g = w.br.current_group + offset;
    if (g < 1 || g > w.lib.group_count) return;
    w.br.current_group = g;
    select_group(w);
}

void select_group(shell::World& w) {
    Browser& br = w.br;
    if (library_is_empty(w)) {
        br.current_patch = 0;
        br.current_group = 0;
        br.patches_above = 0;
        br.top_group = 0;
        br.current_row = br.geo.first_list_row;
        br.current_row_text.clear();
    } else {
        br.current_patch = group_start(w, br.current_group);
        br.patches_above = br.current_patch - 1;
        br.top_group = br.current_group;
        br.current_row = br.geo.first_list_row;
    }
    redraw_window(w);
}

void redraw_window(shell::World& w) {
    Browser& br = w.br;
    draw_group_heading(w, br.top_group, br.geo.title_row);
    draw_list(w, br.geo.first_list_row, br.patches_above + 1, br.top_group);
    mark_group(w);
    show_current(w);
}

void show_current(shell::World& w) {
    Browser& br = w.br;
    br.status_timer_on = false;
    std::string status(status_width, ' ');
    if (!library_is_empty(w)) {
        br.current_row_text = library::patch_row_text(w.lib, w.res.wave_names, br.current_patch);
        platform::put_row(w.screen, br.current_row_text, br.current_row, highlight_attr(w));
        const auto record = static_cast<std::size_t>(record_at(w, br.current_patch));
        if (record < w.lib.sent_slot.size() && w.lib.sent_slot[record] != 0)
            status = "Sent to " + library::slot_text(w.lib.sent_slot[record] - 1);
    }
    hint_colours(w);
    platform::locate(w.screen, status_row, status_col);
    platform::print(w.screen, status);
}

void patch_up(shell::World& w) {
    Browser& br = w.br;
    if (library_is_empty(w) || br.current_patch <= 1) return;
    platform::put_row(w.screen, br.current_row_text, br.current_row, normal_attr(w));
    if (br.current_row == br.geo.first_list_row) {
        scroll_list_down(w);
    } else {
        --br.current_row;
        if (br.current_patch - 1 < group_start(w, br.current_group)) {
            // The previous patch closes the previous group, whose heading stands between.
            --br.current_group;
            mark_group(w);
            --br.current_row;
        }
    }
    --br.current_patch;
    show_current(w);
}

void scroll_list_down(shell::World& w) {
    Browser& br = w.br;
    const int count = br.current_patch - 1 < group_start(w, br.current_group) ? 2 : 1;
    scroll_window(w, Direction::down, count);
    --br.patches_above;
    if (count == 2) {
        draw_group_heading(w, br.current_group, br.geo.first_list_row + 1);
        --br.current_group;
        --br.top_group;
        draw_group_heading(w, br.top_group, br.geo.title_row);
        mark_group(w);
    }
}

void patch_down(shell::World& w) {
    Browser& br = w.br;
    if (library_is_empty(w) || br.current_patch >= w.lib.patch_count) return;
    platform::put_row(w.screen, br.current_row_text, br.current_row, normal_attr(w));
    const bool next_group = group_start(w, br.current_group + 1) == br.current_patch + 1;
    const int step = next_group ? 2 : 1;
    if (br.current_row + step > br.geo.last_list_row)
        scroll_list_up(w, br.current_row + step - br.geo.last_list_row);
    ++br.current_patch;
    ++br.current_row;
    if (group_start(w, br.current_group + 1) == br.current_patch) {
        ++br.current_group;
        mark_group(w);
        ++br.current_row;
    }
    show_current(w);
}

void scroll_list_up(shell::World& w, int count) {
    Browser& br = w.br;
    int removed = 0;
    while (removed < count) {
        ++br.patches_above;
        ++removed;
        // The first list row must show a patch: a heading left on top goes with the patch
        // line above it.
        if (br.top_group < w.lib.group_count &&
            group_start(w, br.top_group + 1) == br.patches_above + 1) {
            ++br.top_group;
            ++removed;
        }
    }
    br.current_row -= removed;
    scroll_window(w, Direction::up, removed);
    draw_list(w, br.current_row + 1, br.current_patch + 1, br.current_group);
    draw_group_heading(w, br.top_group, br.geo.title_row);
}

void change_order(shell::World& w, int step) {
    Browser& br = w.br;
    library::Library& lib = w.lib;
    lib.order_column += step;
    if (lib.order_column < 0) lib.order_column = 6;
    if (lib.order_column > 6) lib.order_column = 0;
    draw_order_marks(w);
    if (library_is_empty(w)) return;

    for (int g = 1; g <= lib.group_count; ++g)
        lib.group_needs_sort[static_cast<std::size_t>(g)] = true;
    const int record = record_at(w, br.current_patch);
    library::sort_group(lib, br.current_group);
    const int end = group_start(w, br.current_group + 1);
    for (int p = group_start(w, br.current_group); p < end; ++p) {
        if (record_at(w, p) == record) {
            br.current_patch = p;
            break;
        }
    }

    // Keep the current patch on its row by walking the list lines upward to the first list row.
    int row = br.current_row, position = br.current_patch, group = br.current_group;
    bool kept = true;
    while (row > br.geo.first_list_row) {
        --row;
        --position;
        if (position < 1) {
            kept = false;
            break;
        }
        if (position < group_start(w, group)) {
            --row;
            --group;
        }
    }
    // A heading would fall on the first list row, or too few lines precede the patch: the
    // patch goes to the first list row instead, with its group in the title bar.
    if (row < br.geo.first_list_row) kept = false;
    if (kept) {
        br.patches_above = position - 1;
        br.top_group = group;
    } else {
        br.current_row = br.geo.first_list_row;
        br.patches_above = br.current_patch - 1;
        br.top_group = br.current_group;
    }
    redraw_window(w);
}

} // namespace browser
