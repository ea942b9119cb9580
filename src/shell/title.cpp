/*
 * Runs the program as a loop over screen_state: state_loop clears the screen and hands control to
 * the stage the state names, and that stage sets the state for the next pass. The title stage
 * draws first and asks second, because the answer is typed where the prompt leaves the cursor. A
 * valid channel goes to w.midi and leads to the browser, which leads back to the title when left;
 * Esc at the prompt ends the loop.
 */
#include "shell/title.hpp"

#include <cstdlib>
#include <string>

#include "browser/browser.hpp"
#include "library/library.hpp"
#include "library/load_failure.hpp"
#include "platform/exits.hpp"
#include "platform/keys.hpp"
#include "shell/world.hpp"

namespace shell {

namespace {

constexpr std::string_view banner_title = "Cor Vane Library v1.0";
constexpr int banner_title_col = 30;
constexpr int file_col = 23;
constexpr int patches_col = 45;
constexpr int help_row = 7;
constexpr int program_line_row = 25;
constexpr int program_line_col = 20;
constexpr int prompt_row = 5;
constexpr int prompt_col = 15;
constexpr std::string_view prompt = "Enter MIDI Channel 1..16 for K1 or ESC to quit:";
constexpr int channel_field_len = 2;

#ifndef CORVANE_VERSION
#define CORVANE_VERSION "1.0"
#endif
const std::string program_line =
    "Corvane " CORVANE_VERSION " -- patch librarian for the Kawai K1 synthesizer";

// Moves the cursor to `col` writing blanks, on the next row when it has already passed it.
void tab_to(platform::Screen& s, int col) {
    // With "File: " at column 23, a name of up to 16 characters leaves the cursor no further than
    // 45; a longer one sends "Patches:" to the next row.
    if (s.col > col) platform::new_line(s);
    if (s.col < col) platform::print(s, std::string(static_cast<std::size_t>(col - s.col), ' '));
}

// A number printed at the cursor: its sign place (blank when not negative), digits, a blank.
std::string number_at_cursor(int n) {
    // Widened before negating, since the lowest int has no positive counterpart. 42 comes out as "
    // 42 " and -5 as "-5 ".
    std::string digits = std::to_string(n < 0 ? -static_cast<long long>(n) : n);
    return (n < 0 ? "-" : " ") + digits + " ";
}

} // namespace

double answer_value(std::string_view answer) {
    std::size_t i = 0;
    bool negative = false;
    if (i < answer.size() && (answer[i] == '+' || answer[i] == '-')) negative = answer[i++] == '-';
    std::string whole, fraction;
    bool point = false;
    for (; i < answer.size(); ++i) {
        const char c = answer[i];
        if (c >= '0' && c <= '9') {
            (point ? fraction : whole) += c;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (whole.empty() && fraction.empty()) return 0;
    // Rounded as written, in decimal: up past a half, and a half exactly to the even neighbour.
    const bool past_half =
        !fraction.empty() &&
        (fraction[0] > '5' ||
         (fraction[0] == '5' && fraction.find_first_not_of('0', 1) != std::string::npos));
    // Decided on the digits, since a double could lose a long tail: 2.5 gives 2, 3.5 gives 4 and
    // 2.501 gives 3.
    const bool half = !fraction.empty() && fraction[0] == '5' && !past_half;
    // An answer such as ".9" has no whole part; the 0 gives back() and the carry a digit to work
    // on, and the result is 1.
    if (whole.empty()) whole = "0";
    const bool odd = (whole.back() - '0') % 2 != 0;
    if (past_half || (half && odd)) {
        // Adds one from the right: 199.5 turns its nines to zeros and raises the 1, giving 200,
        // while 99.6 runs out of digits at d == 0 and gets a new leading 1, giving 100.
        std::size_t d = whole.size();
        while (d > 0 && whole[d - 1] == '9') whole[--d] = '0';
        if (d == 0)
            whole.insert(whole.begin(), '1');
        else
            ++whole[d - 1];
    }
    // A whole number in digits alone: strtod reads it the same in every locale, and gives the
    // nearest double (infinity past the largest).
    const double v = std::strtod(whole.c_str(), nullptr);
    return negative ? -v : v;
}

void draw_title_screen(World& w) {
    platform::Screen& s = w.screen;
    const platform::Scheme& c = w.scheme;

    platform::set_colours(s, c.highlight_fg, c.highlight_bg);
    platform::locate(s, 1, 1);
    std::string row1(banner_title_col - 1, ' ');
    row1 += banner_title;
    row1.resize(platform::screen_cols, ' ');
    platform::print(s, row1);

    platform::set_colours(s, c.normal_fg, c.normal_bg);
    tab_to(s, file_col);
    platform::print(s, "File: " + w.shell.file_name);
    tab_to(s, patches_col);
    platform::print(s, "Patches:" + number_at_cursor(w.lib.patch_count));
    platform::new_line(s);

    const std::string& title = w.lib.library_title;
    std::string row3;
    // The guard keeps the unsigned subtraction from wrapping when the title is wider than the
    // screen. A 21-character title gets 29 blanks on the left and 30 on the right.
    if (title.size() < platform::screen_cols)
        row3.assign((platform::screen_cols - title.size()) / 2, ' ');
    row3 += title;
    if (row3.size() < platform::screen_cols) row3.resize(platform::screen_cols, ' ');
    platform::print(s, row3);

    platform::locate(s, help_row, 1);
    platform::print(s, w.res.help_text);

    platform::locate(s, program_line_row, program_line_col);
    platform::print(s, program_line.substr(0, platform::screen_cols - program_line_col + 1));

    platform::set_colours(s, c.highlight_fg, c.highlight_bg);
    platform::locate(s, prompt_row, prompt_col);
    platform::print(s, prompt);
}

void ask_channel(World& w) {
    // Enter alone picks channel 1. Declared outside the loop, so a refused answer is what the next
    // edit starts from.
    std::string answer = "1";
    // The prompt's own entry: it borrows nothing of the browser's, its timer included.
    browser::LineEntry entry;
    while (entry.last_key != platform::key_esc) {
        browser::edit_line(w.screen, *w.console, false, entry, answer, channel_field_len,
                           w.scheme.highlight_fg, w.scheme.highlight_bg);
        if (entry.last_key != platform::key_enter) continue;
        double channel = answer_value(answer);
        // Compared as a double before the cast, because converting a value outside int's range,
        // infinity included, is undefined.
        if (channel >= midi::k1::first_channel && channel <= midi::k1::last_channel) {
            w.midi.channel = static_cast<int>(channel);
            w.shell.screen_state = ScreenState::browser;
            return;
        }
        w.console->beep();
    }
    w.shell.screen_state = ScreenState::quit;
}

void visit_browser(World& w) {
    if (!library::read_list(w.lib)) {
        // A library file changed under the running program gets a message to start again; a read
        // that failed for another reason is a general error.
        if (!library::changed_on_disk(w.lib)) platform::general_error();
        throw library::LoadFailure{library::LoadFailure::Kind::invalid_library,
                                   w.shell.file_name +
                                       " -- changed since Corvane opened it: start Corvane "
                                       "again"};
    }
    browser::build_browser_screen(browser_context(w));
    w.shell.screen_state = ScreenState::title;
}

void state_loop(World& w) {
    bool taken = false;
    while (w.shell.screen_state != ScreenState::quit) {
        platform::set_colours(w.screen, w.scheme.normal_fg, w.scheme.normal_bg);
        platform::clear(w.screen);
        // The loaders' messages belong on the shell's own screen, so the screen is taken only now.
        if (!taken) {
            w.console->take_screen();
            taken = true;
        }
        if (w.shell.screen_state == ScreenState::title) {
            draw_title_screen(w);
            ask_channel(w);
        } else if (w.shell.screen_state == ScreenState::browser) {
            visit_browser(w);
        } else {
            platform::general_error();
        }
    }
    // state_loop is declared [[noreturn]], so control must not come back from this call.
    platform::normal_exit();
}

} // namespace shell
