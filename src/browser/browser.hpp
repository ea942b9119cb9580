// The browser screen and the program's only key reader. Draws into the screen grid, reads keys
// through the console, and hands Enter to the send operation.
// Owns the window state (browser/state.hpp); changes the library only through sort_group and by
// setting group_needs_sort marks; never touches the terminal directly.
#pragma once

#include <string>
#include <string_view>

namespace shell {
struct World;
}

namespace browser {

// One-line text entry at (row, col); returns with last_key set to the key that ended the entry.
// last_key "" starts a new field at the cursor; otherwise editing resumes. Ctrl+C ends the program.
void edit_line(shell::World& w, std::string& last_key, std::string& text, int& row, int& col,
               int max_len, int fg, int bg, int& field_touched);

// Builds the browser screen and runs its key loop until Esc, which sets screen_state to 1.
void build_browser_screen(shell::World& w);

// The two halves of build_browser_screen: the screen as first shown (group 1 selected, search
// field and last_key empty), and the key loop that runs it until Esc.
void draw_browser_screen(shell::World& w);
void run_key_loop(shell::World& w);
// What the key loop does with one key returned by edit_line (Esc excepted).
void handle_key(shell::World& w, const std::string& key);

// Drawing operations of the browser screen.
enum class Direction { up, down };
void scroll_window(shell::World& w, Direction direction, int count);
void draw_list(shell::World& w, int row, int position, int group);
void draw_group_heading(shell::World& w, int g, int row);
void mark_group(shell::World& w);
void show_dest_slot(shell::World& w);
void draw_order_marks(shell::World& w);

// Navigation over the window state.
void move_group(shell::World& w, int offset);
void select_group(shell::World& w);
void redraw_window(shell::World& w);
void show_current(shell::World& w);
void patch_up(shell::World& w);
void patch_down(shell::World& w);
void scroll_list_down(shell::World& w);
void scroll_list_up(shell::World& w, int count);
void change_order(shell::World& w, int step);

// The name search behind Tab.
std::string case_fold(std::string_view text);
void find_text(shell::World& w);

// True when the library has no patch to show (M = 0 or N = 0): every operation then leaves the
// window empty and touches no library array.
bool library_is_empty(const shell::World& w);

} // namespace browser
