// The browser screen and the program's only key reader. Draws into the screen grid, reads keys
// through the console, and sends the highlighted patch through the MIDI link on Enter.
// Owns the window state (browser/state.hpp); changes the library only through sort_group, by
// setting group_needs_sort marks and by setting the sent marks; never touches the terminal
// directly and knows nothing of the program shell that calls it.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "browser/state.hpp"
#include "library/library.hpp"
#include "midi/state.hpp"
#include "platform/colours.hpp"
#include "platform/console.hpp"
#include "platform/screen.hpp"

namespace browser {

struct Audition;

// What the browser works on: its own state (br), and what it borrows from those who call it and
// keep it alive while the browser runs. The wave names hold 256 names of 17 characters; the
// channel is fixed for the visit.
struct Context {
    platform::Screen& screen;
    platform::Console* console;
    const platform::Scheme& scheme;
    library::Library& lib;
    std::string_view wave_names;
    std::string_view file_name;
    int midi_channel;
    midi::Link& midi;
    Browser& br;
    Audition& audition; // browser/audition.hpp
};

// One-line text entry at (row, col); returns with last_key set to the key that ended the entry.
// last_key "" starts a new field at the cursor; otherwise editing resumes. With the status timer
// on, a wait of its period without a key ends the entry with timer_tick. Ctrl+C ends the program.
// Of the function keys, those in bound_function_keys end the entry; the others are ignored.
void edit_line(platform::Screen& s, platform::Console& console, bool status_timer_on,
               std::string& last_key, std::string& text, int& row, int& col, int max_len, int fg,
               int bg, bool& field_touched,
               std::span<const std::string> bound_function_keys = {});

// Builds the browser screen and runs its key loop until Esc.
void build_browser_screen(const Context& c);

// The two halves of build_browser_screen: the screen as first shown (group 1 selected, search
// field and last_key empty), and the key loop that runs it until Esc.
void draw_browser_screen(const Context& c);
void run_key_loop(const Context& c);
// What the key loop does with one key returned by edit_line (Esc excepted).
void handle_key(const Context& c, const std::string& key);

// Enter: sends the highlighted patch to the destination slot, showing "Sending...." while the
// K1 is asked and its answer after; a written patch takes the slot's sent mark.
void send_current(const Context& c);

// Drawing operations of the browser screen.
enum class Direction { up, down };
void scroll_window(const Context& c, Direction direction, int count);
void draw_list(const Context& c, int row, int position, int group);
void draw_group_heading(const Context& c, int g, int row);
void mark_group(const Context& c);
void show_dest_slot(const Context& c);
void draw_order_marks(const Context& c);

// Navigation over the window state.
void move_group(const Context& c, int offset);
void select_group(const Context& c);
void redraw_window(const Context& c);
void show_current(const Context& c);
void patch_up(const Context& c);
void patch_down(const Context& c);
void scroll_list_down(const Context& c);
void scroll_list_up(const Context& c, int count);
void change_order(const Context& c, int step);

// The name search behind Tab.
std::string case_fold(std::string_view text);
void find_text(const Context& c);

// True when the library has no patch to show (M = 0 or N = 0): every operation then leaves the
// window empty and touches no library array.
bool library_is_empty(const Context& c);

} // namespace browser
