// State of the browser screen: its geometry, the window over the list, the destination slot, the
// search field, the line entry state, the status timer and the last send's outcome. Owned by the
// browser.
#pragma once

#include <array>
#include <string>

namespace browser {

struct Geometry {
    int title_row = 3;
    int first_list_row = 4;
    int groups_per_row = 11;
    int group_rows = 0;
    int last_list_row = 23;
    int group_box_row = 24;
    std::array<int, 8> order_separator_cols{1, 11, 15, 19, 23, 45, 67, 80};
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
    // Line entry: the key that ended the last entry ("" starts a new field), and whether the
    // user has typed into the field yet.
    std::string last_key;
    bool field_touched = false;
    // The status timer: when on, a key wait of 2 s without a key ends with timer_tick.
    bool status_timer_on = false;
    // Outcome of the last send, 11 characters once set.
    std::string send_status;
};

} // namespace browser
