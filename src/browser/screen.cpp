// The browser screen's layout and its drawing operations.
#include <string>

#include "browser/browser.hpp"
#include "browser/internal.hpp"
#include "browser/list_window.hpp"
#include "library/library.hpp"
#include "platform/keys.hpp"
#include "shell/world.hpp"

namespace browser {

using namespace detail;

namespace {

const std::string blank_row(platform::screen_cols, ' ');

// The header's file field holds 13 characters; a longer name shows its base name, which is what
// tells libraries apart, cut to the field.
std::string file_field(const std::string& file_name) {
    // A name of up to 13 characters stays whole, folders included: "banks/mine.k1" just fits,
    // while "sounds/Public.K1" with 16 is shown as "Public.K1".
    if (static_cast<int>(file_name.size()) <= file_field_width)
        return fit(file_name, file_field_width);
    std::size_t slash = file_name.find_last_of('/');
    std::string base = slash == std::string::npos ? file_name : file_name.substr(slash + 1);
    return fit(base, file_field_width);
}

// The pieces add up to 80 columns: 32 of text, 18 blanks, a bar, 5 + 13 for the file, a bar, 8 + 2
// for the channel. The IA1 is fixed text; the current slot is drawn by show_dest_slot, which
// draw_browser_screen calls afterwards.
void draw_header(shell::World& w) {
    platform::Screen& s = w.screen;
    bar_colours(w);
    platform::locate(s, 1, 1);
    std::string row = "K1 Patch# IA1 (n.pad +,- select)";
    row += std::string(18, ' ');
    row += platform::box_bar;
    row += "File:";
    row += file_field(w.shell.file_name);
    row += platform::box_bar;
    row += "MIDI Ch.";
    row += fit(std::to_string(w.shell.midi_channel), 2);
    platform::print(s, row);
}

void draw_hint_line(shell::World& w) {
    hint_colours(w);
    platform::locate(w.screen, 2, 1);
    std::string row(5, ' ');
    row += "\x1B\x12\x1A";
    row += "Home,End select group; ";
    row += "PgUp,PgDn select patch; Ctrl:";
    row += "\x1B\x1A";
    row += " select order";
    row += std::string(5, ' ');
    platform::print(w.screen, row);
}

// The bars must fall on the columns in order_separator_cols, since draw_order_marks prints over
// those cells: blanks fill columns 2 to 10, Att 12 to 14, and the last bar lands on 80. The first
// nine blanks leave room for the group name that draw_group_heading prints at column 2.
void draw_title_bar(shell::World& w) {
    bar_colours(w);
    platform::locate(w.screen, w.br.geo.title_row, 1);
    // Separators are placed by draw_order_marks; these bytes only hold their cells.
    const char b = platform::box_bar;
    std::string row;
    row += b;
    row += std::string(9, ' ');
    row += b;
    row += "Att";
    row += b;
    row += "Sus";
    row += b;
    row += "Tun";
    row += b;
    row += std::string(4, ' ') + "Primary Wave" + std::string(5, ' ');
    row += b;
    row += std::string(4, ' ') + "Secondary Wave" + std::string(3, ' ');
    row += b;
    row += std::string(2, ' ') + "Comment" + std::string(3, ' ');
    row += b;
    platform::print(w.screen, row);
    draw_order_marks(w);
}

void set_geometry(shell::World& w) {
    Geometry& g = w.br.geo;
    g.title_row = 3;
    g.first_list_row = 4;
    // Cells start at column 3 and are 7 apart, so the eleventh begins at 73 and its six characters
    // end at 78, inside the frame.
    g.groups_per_row = 74 / 7 + 1;
    int n = std::max(w.lib.group_count, 0);
    // Rounds up: 12 groups take (12 + 10) / 11 = 2 rows, so the list ends at row 21, the box's top
    // edge is row 22 and the names fill 23 and 24. With no groups the list runs to row 23.
    g.group_rows = (n + g.groups_per_row - 1) / g.groups_per_row;
    g.last_list_row = 23 - g.group_rows;
    g.group_box_row = 24 - g.group_rows;
    g.order_separator_cols = {1, 11, 15, 19, 23, 45, 67, 80};
}

void draw_group_box(shell::World& w) {
    platform::Screen& s = w.screen;
    const int top = w.br.geo.group_box_row;
    normal_colours(w);
    platform::locate(s, top, 1);
    platform::print(s, "\xDA" + std::string(78, '\xC4') + "\xBF");
    if (w.lib.group_count <= 0) return;
    platform::locate(s, top + 1, 1);
    platform::print(s, std::string(1, platform::box_bar));
    for (int g = 1; g <= w.lib.group_count; ++g) {
        // A cell needs a blank and six characters. After eleven names the column is 79, so a blank
        // and the right-hand bar finish the row, and printing runs on into the next one.
        // mark_group finds the same places by arithmetic, so the two must change together.
        if (80 - s.col < 7) {
            platform::print(s, std::string(static_cast<std::size_t>(80 - s.col), ' '));
            platform::print(s, std::string(1, platform::box_bar));
            platform::print(s, std::string(1, platform::box_bar) + " ");
        } else {
            platform::print(s, " ");
        }
        platform::print(s, group_name(w, g));
    }
    platform::print(s, std::string(static_cast<std::size_t>(80 - s.col), ' '));
    platform::print(s, std::string(1, platform::box_bar));
}

void draw_status_bar(shell::World& w) {
    platform::Screen& s = w.screen;
    bar_colours(w);
    platform::locate(s, status_row, 1);
    std::string bar = "Enter text; TAB finds:";
    bar += fit(w.br.search_text, search_width);
    bar += platform::box_bar;
    bar += std::string(8, ' ') + "Esc Quits" + std::string(6, ' ');
    bar += platform::box_bar;
    bar += "ENTER Sends";
    platform::print(s, bar);
    hint_colours(w);
    // Blanks the status field, so that an earlier send's outcome is not left on the screen.
    platform::print(s, std::string(1 + status_width, ' '));
}

} // namespace

void draw_order_marks(shell::World& w) {
    platform::Screen& s = w.screen;
    const auto& cols = w.br.geo.order_separator_cols;
    const int k = w.lib.order_column;
    bar_colours(w);
    for (int i = 0; i < static_cast<int>(cols.size()); ++i) {
        platform::locate(s, w.br.geo.title_row, cols[static_cast<std::size_t>(i)]);
        // Bars k and k + 1 enclose column k: with order_column 1 the bars at columns 11 and 15,
        // around Att, are doubled. Printing the others single clears the previous marks.
        bool marked = i == k || i == k + 1;
        platform::print(s, std::string(1, marked ? platform::box_double_bar : platform::box_bar));
    }
}

void show_dest_slot(shell::World& w) {
    highlight_colours(w);
    platform::locate(w.screen, slot_row, slot_col);
    platform::print(w.screen, library::slot_text(w.br.dest_slot));
}

void scroll_window(shell::World& w, Direction direction, int count) {
    // Every caller overwrites the uncovered rows at once, so their fill is never seen.
    platform::scroll_rows(w.screen, w.br.geo.first_list_row, w.br.geo.last_list_row,
                          direction == Direction::up, count, 0x17);
}

void draw_group_heading(shell::World& w, int g, int row) {
    if (g < 1 || g > w.lib.group_count) return;
    // Sorted before the rows beneath are drawn, because draw_list fetches their text by position
    // and would otherwise show the old order.
    if (w.lib.group_needs_sort[static_cast<std::size_t>(g)] != 0) library::sort_group(w.lib, g);
    if (row == w.br.geo.title_row) {
        bar_colours(w);
        platform::locate(w.screen, row, 2);
        platform::print(w.screen, group_name(w, g));
    } else {
        // The trimmed name is shorter than the row, so the old contents are blanked first.
        platform::put_row(w.screen, blank_row, row, normal_attr(w));
        platform::put_row(w.screen, library::right_trim(group_name(w, g)) + ":", row,
                          heading_attr(w));
    }
}

void draw_list(shell::World& w, int row, int position, int group) {
    const int last = w.br.geo.last_list_row;
    if (!library_is_empty(w)) {
        for (const ListLine& line : list_lines(w.lib, row, last, position, group)) {
            if (line.position == 0)
                draw_group_heading(w, line.group, line.row);
            else
                platform::put_row(w.screen,
                                  library::patch_row_text(w.lib, w.res.wave_names, line.position),
                                  line.row, normal_attr(w));
            // Keeps row just below the last line drawn, so that the final loop blanks what
            // remains; for an empty library that is the whole range.
            row = line.row + 1;
        }
    }
    for (; row <= last; ++row) platform::put_row(w.screen, blank_row, row, normal_attr(w));
}

void mark_group(shell::World& w) {
    MarkedGroup& mg = w.br.marked_group;
    platform::Screen& s = w.screen;
    // Puts the previous cell back in normal colours from its saved place and text; row 0 means
    // that none is marked.
    if (mg.row > 0 && !mg.text.empty()) {
        normal_colours(w);
        platform::locate(s, mg.row, mg.col);
        platform::print(s, mg.text);
    }
    const int g = w.br.current_group;
    if (g >= 1 && g <= w.lib.group_count) {
        const int per_row = w.br.geo.groups_per_row;
        // Group 11 is in the first row at column 73; group 12 gives (12 + 10) / 11 = 2 and 3 + 7 *
        // (11 % 11) = 3, the start of the second.
        mg.row = w.br.geo.group_box_row + (g + per_row - 1) / per_row;
        mg.col = 3 + 7 * ((g - 1) % per_row);
        mg.text = group_name(w, g);
        highlight_colours(w);
        platform::locate(s, mg.row, mg.col);
        platform::print(s, mg.text);
    } else {
        mg = MarkedGroup{};
    }
    normal_colours(w);
}

bool library_is_empty(const shell::World& w) {
    return w.lib.patch_count <= 0 || w.lib.group_count <= 0;
}

void draw_browser_screen(shell::World& w) {
    Browser& br = w.br;
    // The cursor shows only while the key loop waits in the search field.
    w.screen.cursor_visible = false;
    draw_header(w);
    br.dest_slot = 0;
    show_dest_slot(w);
    draw_hint_line(w);
    // Must come before the title bar, the group box and the list, which take their rows from it.
    set_geometry(w);
    draw_title_bar(w);
    draw_group_box(w);
    // The box has just been redrawn in normal colours, so the old mark no longer applies; group
    // 1's cell is stored in its place.
    br.marked_group = MarkedGroup{};
    if (w.lib.group_count >= 1) {
        br.marked_group.row = br.geo.group_box_row + 1;
        br.marked_group.col = 3;
        br.marked_group.text = group_name(w, 1);
    }
    // The search field starts empty on every visit, and is drawn so.
    br.search_text.clear();
    draw_status_bar(w);
    br.current_group = 1;
    select_group(w);
    br.last_key.clear();
}

void build_browser_screen(shell::World& w) {
    draw_browser_screen(w);
    run_key_loop(w);
}

} // namespace browser
