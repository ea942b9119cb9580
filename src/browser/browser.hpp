// The browser screen and the program's only key reader. Draws into the screen grid, reads keys
// through the console, and hands Enter to the send operation.
#pragma once

#include <string>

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

} // namespace browser
