// The browser screen's layout and its drawing operations.
#include <string>

#include "browser/browser.hpp"
#include "browser/internal.hpp"
#include "browser/list_window.hpp"
#include "library/library.hpp"
#include "platform/keys.hpp"

namespace browser {

using namespace detail;

namespace {

// Full-width blanks that wipe a list row before shorter text goes on it, and clear the rows below
// the list's end.
const std::string blank_row(platform::screen_cols, ' ');

// The header's file field holds 13 characters; a longer name shows its base name, which is what
// tells libraries apart, cut to the field.
std::string file_field(std::string_view file_name) {
    // A name of up to 13 characters is shown whole, path included. The longer
    // lib/factory-bank.syx, 20 characters, loses its directory and is then cut to "factory-bank.".
    if (static_cast<int>(file_name.size()) <= file_field_width)
        return fit(std::string(file_name), file_field_width);
    const std::size_t slash = file_name.find_last_of('/');
    const std::string_view base =
        slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
    return fit(std::string(base), file_field_width);
}

// The 80 columns are composed as one string, so each piece's width fixes the place of the next:
// the first text and its blanks take 50 columns, the bar stands in 51 and the file name starts in
// 57, which is file_field_col. "IA1" only holds the cells at slot_col, where show_dest_slot writes
// over it.
void draw_header(const Context& c) {
    platform::Screen& s = c.screen;
    bar_colours(c);
    platform::locate(s, layout::header_row, 1);
    std::string row = "K1 Patch# IA1 (n.pad +,- select)";
    row += std::string(18, ' ');
    row += platform::box_bar;
    row += "File:";
    row += file_field(c.file_name);
    row += platform::box_bar;
    row += "MIDI Ch.";
    // Two cells whatever the channel, so a one-digit channel gets a blank and the row still ends
    // in column 80.
    row += fit(std::to_string(c.link.channel), 2);
    platform::print(s, row);
}

void draw_hint_line(const View& c) {
    hint_colours(c);
    platform::locate(c.screen, layout::hint_row, 1);
    std::string row(5, ' ');
    row += "\x1B\x12\x1A";
    row += "Home,End select group; ";
    row += "PgUp,PgDn select patch; Ctrl:";
    row += "\x1B\x1A";
    row += " select order";
    row += std::string(5, ' ');
    platform::print(c.screen, row);
}

// The texts between the separators must keep their widths, since the bars have to fall in columns
// 1, 11, 15, 19, 23, 45, 67 and 80, the ones draw_order_marks writes to.
void draw_title_bar(const View& c) {
    bar_colours(c);
    platform::locate(c.screen, c.br.geo.title_row, 1);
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
    platform::print(c.screen, row);
    draw_order_marks(c);
}

void set_geometry(const View& c) {
    Geometry& g = c.br.geo;
    g.title_row = layout::title_row;
    g.first_list_row = layout::first_list_row;
    g.groups_per_row = layout::groups_per_row;
    int n = std::max(c.lib.group_count, 0);
    // Rounds up: 12 groups give (12 + 11 - 1) / 11 = 2 rows of names, so the box's top border is
    // on row 22 and the list ends on row 21. With no groups the border is on row 24 and the list
    // ends on row 23.
    g.group_rows = (n + g.groups_per_row - 1) / g.groups_per_row;
    g.group_box_row = layout::last_box_row - g.group_rows;
    g.last_list_row = g.group_box_row - 1;
    g.order_separator_cols = layout::order_separator_cols;
}

void draw_group_box(const View& c) {
    platform::Screen& s = c.screen;
    const int top = c.br.geo.group_box_row;
    normal_colours(c);
    platform::locate(s, top, 1);
    platform::print(s, "\xDA" + std::string(layout::box_inner_width, '\xC4') + "\xBF");
    if (c.lib.group_count <= 0) return;
    platform::locate(s, top + 1, 1);
    platform::print(s, std::string(1, platform::box_bar));
    for (int g = 1; g <= c.lib.group_count; ++g) {
        // After ten cells the cursor is in column 72 and 8 columns remain, so the eleventh still
        // fits. After eleven it is in column 79, and 1 is less than 7: a blank and a bar close the
        // row, and the next bar relies on printing to carry on in column 1 of the row below.
        if (platform::screen_cols - s.col < layout::group_cell_width) {
            platform::print(
                s, std::string(static_cast<std::size_t>(platform::screen_cols - s.col), ' '));
            platform::print(s, std::string(1, platform::box_bar));
            platform::print(s, std::string(1, platform::box_bar) + " ");
        } else {
            platform::print(s, " ");
        }
        platform::print(s, group_name(c, g));
    }
    // Closes the last row at column 80 however few names it holds; after a full row of eleven this
    // is a single blank.
    platform::print(s, std::string(static_cast<std::size_t>(platform::screen_cols - s.col), ' '));
    platform::print(s, std::string(1, platform::box_bar));
}

void draw_status_bar(const View& c) {
    platform::Screen& s = c.screen;
    bar_colours(c);
    platform::locate(s, status_row, 1);
    std::string bar = "Enter text; TAB finds:";
    bar += fit(c.br.search_text, search_width);
    bar += platform::box_bar;
    bar += std::string(8, ' ') + "Esc Quits" + std::string(6, ' ');
    bar += platform::box_bar;
    bar += "ENTER Sends";
    platform::print(s, bar);
    // The status field is only blanked, column 69 as a gap and then its 11 cells from column 70;
    // the outcome of an earlier send is not drawn again here.
    hint_colours(c);
    platform::print(s, std::string(1 + status_width, ' '));
}

} // namespace

void draw_order_marks(const View& c) {
    platform::Screen& s = c.screen;
    const auto& cols = c.br.geo.order_separator_cols;
    const int k = c.lib.order_column;
    bar_colours(c);
    for (int i = 0; i < static_cast<int>(cols.size()); ++i) {
        platform::locate(s, c.br.geo.title_row, cols[static_cast<std::size_t>(i)]);
        // Separators k and k + 1 enclose the ordered column: order_column 4 doubles those in
        // columns 23 and 45, around the primary wave. Every separator is written again, so the
        // former pair turns single.
        bool marked = i == k || i == k + 1;
        platform::print(s, std::string(1, marked ? platform::box_double_bar : platform::box_bar));
    }
}

void show_dest_slot(const View& c) {
    highlight_colours(c);
    platform::locate(c.screen, slot_row, slot_col);
    platform::print(c.screen, library::slot_text(c.br.dest_slot));
}

void scroll_window(const View& c, Direction direction, int count) {
    // Every caller overwrites the uncovered rows at once, so their fill is never seen.
    platform::scroll_rows(c.screen, c.br.geo.first_list_row, c.br.geo.last_list_row,
                          direction == Direction::up, count, 0x17);
}

void draw_group_heading(const View& c, int g, int row) {
    if (g < 1 || g > c.lib.group_count) return;
    // Sorting is put off until a group's heading is drawn, and comes before the drawing so that
    // the rows draw_list puts under the heading are read in the new order.
    if (c.lib.group_needs_sort[static_cast<std::size_t>(g)] != 0) library::sort_group(c.lib, g);
    if (row == c.br.geo.title_row) {
        bar_colours(c);
        platform::locate(c.screen, row, group_title_col);
        platform::print(c.screen, group_name(c, g));
    } else {
        // The heading is shorter than the row, so what stood there is wiped first.
        platform::put_row(c.screen, blank_row, row, normal_attr(c));
        platform::put_row(c.screen, library::right_trim(group_name(c, g)) + ":", row,
                          heading_attr(c));
    }
}

void draw_list(const View& c, int row, int position, int group) {
    const int last = c.br.geo.last_list_row;
    if (!library_is_empty(c)) {
        for (const ListLine& line : list_lines(c.lib, row, last, position, group)) {
            if (line.position == 0)
                draw_group_heading(c, line.group, line.row);
            else
                platform::put_row(c.screen,
                                  library::patch_row_text(c.lib, c.wave_names, line.position),
                                  line.row, normal_attr(c));
            // Keeps row at the first one not yet drawn, so the loop below blanks just the
            // remainder; with an empty library that is everything from the starting row.
            row = line.row + 1;
        }
    }
    for (; row <= last; ++row) platform::put_row(c.screen, blank_row, row, normal_attr(c));
}

void mark_group(const View& c) {
    MarkedGroup& mg = c.br.marked_group;
    platform::Screen& s = c.screen;
    // The former cell is redrawn from what was saved when it was marked, so current_group may
    // already have changed. Row 0 means that no cell is marked.
    if (mg.row > 0 && !mg.text.empty()) {
        normal_colours(c);
        platform::locate(s, mg.row, mg.col);
        platform::print(s, mg.text);
    }
    const int g = c.br.current_group;
    if (g >= 1 && g <= c.lib.group_count) {
        const int per_row = c.br.geo.groups_per_row;
        // Must agree with the cells draw_group_box lays out. Group 11 gives row 1 of the names and
        // column 3 + 7 * 10 = 73; group 12 gives (12 + 10) / 11 = 2 and column 3 + 7 * 0 = 3.
        mg.row = c.br.geo.group_box_row + (g + per_row - 1) / per_row;
        mg.col = layout::first_group_col + layout::group_cell_width * ((g - 1) % per_row);
        mg.text = group_name(c, g);
        highlight_colours(c);
        platform::locate(s, mg.row, mg.col);
        platform::print(s, mg.text);
    } else {
        mg = MarkedGroup{};
    }
    normal_colours(c);
}

bool library_is_empty(const View& c) {
    return c.lib.patch_count <= 0 || c.lib.group_count <= 0;
}

void draw_browser_screen(const Context& c) {
    Browser& br = c.br;
    // The cursor shows only while the key loop waits in the search field.
    c.screen.cursor_visible = false;
    draw_header(c);
    br.dest_slot = 0;
    show_dest_slot(c);
    draw_hint_line(c);
    // The title bar, the group box and the list read br.geo, so the geometry has to be set before
    // them.
    set_geometry(c);
    draw_title_bar(c);
    draw_group_box(c);
    // The box has just been drawn without a highlight. A cell kept from an earlier visit would
    // make mark_group print its old text at its old place, so the mark starts over at group 1's
    // cell.
    br.marked_group = MarkedGroup{};
    if (c.lib.group_count >= 1) {
        br.marked_group.row = br.geo.group_box_row + 1;
        br.marked_group.col = 3;
        br.marked_group.text = group_name(c, 1);
    }
    // The search field starts empty on every visit, and is drawn so.
    br.search_text.clear();
    draw_status_bar(c);
    br.current_group = 1;
    select_group(c);
    // Without this, the key that ended the last visit would make edit_line resume the old field.
    br.entry.last_key.clear();
}

void build_browser_screen(const Context& c) {
    draw_browser_screen(c);
    run_key_loop(c);
}

} // namespace browser
