// State of the browser screen: its geometry, the window over the list, the destination slot, the
// search field and its line entry, the status timer and the last send's outcome. Owned by the
// browser; a line entry of its own (LineEntry) is also every other field's that edit_line runs.
#pragma once

#include <array>
#include <string>

namespace browser {

// The fixed layout of the browser screen, rows and columns counted from 1.
namespace layout {
constexpr int header_row = 1, hint_row = 2, title_row = 3, first_list_row = 4;
// The group box ends on the row above the status bar and grows upward by one row of names per
// groups_per_row groups; the list window ends on the row above the box's top border.
constexpr int last_box_row = 24;
// A group's cell: a blank, then its 6-character name. 11 cells fill the box's 78 inner columns.
constexpr int group_cell_width = 7;
constexpr int groups_per_row = 11;
constexpr int box_inner_width = 78;
// The first cell's name starts past the box's left border and the cell's blank.
constexpr int first_group_col = 3;
// The title bar's separators: before the name, around the Att, Sus and Tun columns, the two
// wave columns and the comment, and at the right edge. The ordered column's two are doubled.
constexpr std::array<int, 8> order_separator_cols{1, 11, 15, 19, 23, 45, 67, 80};
} // namespace layout

struct Geometry {
    int title_row = layout::title_row;
    int first_list_row = layout::first_list_row;
    int groups_per_row = layout::groups_per_row;
    int group_rows = 0;
    int last_list_row = layout::last_box_row - 1;
    int group_box_row = layout::last_box_row;
    std::array<int, 8> order_separator_cols = layout::order_separator_cols;
};

// One field being edited by edit_line: the key that ended the last entry ("" starts a new field),
// whether the user has typed into the field yet, and where the field stands.
struct LineEntry {
    std::string last_key;
    bool field_touched = false;
    int row = 0, col = 0;
};

// The group-box cell drawn highlighted.
struct MarkedGroup {
    int row = 0;
    int col = 0;
    std::string text;
};

struct Browser {
    Geometry geo;
    MarkedGroup marked_group;
    // Window state.
    int current_patch = 1;
    int current_group = 1;
    int current_row = 4;
    int patches_above = 0;
    int top_group = 1;
    std::string current_row_text;
    int dest_slot = 0;
    std::string search_text;
    LineEntry entry; // of the search field
    // The status timer: when on, a key wait of 2 s without a key ends with timer_tick.
    bool status_timer_on = false;
    // Outcome of the last send, 11 characters once set.
    std::string send_status;
    // The record F3 marked for the parameter page to compare against; 0 for none.
    int marked_record = 0;
};

} // namespace browser
