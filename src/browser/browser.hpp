// The browser screen and the program's only key reader. Draws into the screen grid, reads keys
// through the console, and sends the highlighted patch through the MIDI link on Enter.
// Owns the window state (browser/browser_state.hpp); changes the library only through sort_group,
// by setting group_needs_sort marks and by setting the sent marks; never touches the terminal
// directly and knows nothing of the program shell that calls it. Each operation is handed the
// parts it uses: the list and its drawing (View), and only the key loop, the first screen, the
// search, the send and the auditions what else a visit has (Context).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "browser/browser_state.hpp"
#include "library/library.hpp"
#include "midi/link.hpp"
#include "platform/colours.hpp"
#include "platform/console.hpp"
#include "platform/screen.hpp"

namespace browser {

// What auditions and --keep hold on the K1, which outlives a visit (browser/audition.hpp).
struct Audition;

// The list and its drawing: what moving through the list and drawing it work on. Its own state
// (br), and what it borrows from those who call it and keep it alive while the browser runs. The
// wave names hold 256 names of 17 characters.
struct View {
    platform::Screen& screen;
    const platform::Scheme& scheme;
    library::Library& lib;
    std::string_view wave_names;
    Browser& br;
};

// A visit of the browser: the view, the console keys come from and the screen is shown on, the
// MIDI link Enter sends through (on its channel, fixed for the visit), the library's name, and
// what the auditions and --keep hold on the K1.
struct Context : View {
    platform::Console* console;
    midi::Link& link;
    std::string_view file_name;
    Audition& audition;
};

// One-line text entry of `text`, at most max_len characters, in fg on bg; returns with
// entry.last_key set to the key that ended the entry. entry.last_key "" starts a new field at the
// cursor; otherwise editing resumes where the field stands. With the status timer on, a wait of
// its period without a key ends the entry with timer_tick. Ctrl+C ends the program. Of the
// function keys, those in bound_function_keys end the entry; the others are ignored.
void edit_line(platform::Screen& s, platform::Console& console, bool status_timer_on,
               LineEntry& entry, std::string& text, int max_len, int fg, int bg,
               std::span<const std::string> bound_function_keys = {});

// Builds the browser screen and runs its key loop until Esc.
void build_browser_screen(const Context& c);

// The two halves of build_browser_screen: the screen as first shown (its header naming the
// library and the link's channel; group 1 selected, the search field and its entry empty), and
// the key loop that runs it until Esc.
void draw_browser_screen(const Context& c);
void run_key_loop(const Context& c);
// What the key loop does with one key returned by edit_line (Esc excepted).
void handle_key(const Context& c, const std::string& key);

// Enter: sends the highlighted patch to the destination slot through `link`, showing
// "Sending...." on the console while the K1 is asked and its answer after; a written patch takes
// the slot's sent mark. What the auditions and --keep hold on the K1 is kept up to date with it
// (browser/audition.hpp); nothing goes out when the library file changed since it was loaded.
void send_current(const View& c, midi::Link& link, platform::Console* console, Audition& audition);

// Drawing operations of the browser screen.
enum class Direction { up, down };
void scroll_window(const View& c, Direction direction, int count);
void draw_list(const View& c, int row, int position, int group);
void draw_group_heading(const View& c, int g, int row);
void mark_group(const View& c);
void show_dest_slot(const View& c);
void draw_order_marks(const View& c);

// Navigation over the window state.
void move_group(const View& c, int offset);
void select_group(const View& c);
void redraw_window(const View& c);
void show_current(const View& c);
void patch_up(const View& c);
void patch_down(const View& c);
void scroll_list_down(const View& c);
void scroll_list_up(const View& c, int count);
void change_order(const View& c, int step);

// The name search behind Tab; it beeps through the console when nothing matches.
std::string case_fold(std::string_view text);
void find_text(const Context& c);

// True when the library has no patch to show (M = 0 or N = 0): every operation then leaves the
// window empty and touches no library array.
bool library_is_empty(const View& c);

} // namespace browser
