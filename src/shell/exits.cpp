/*
 * Releases the console, then turns the kind of exit into message lines, a beep and a status,
 * closes the library file and releases the console again. With a null console the lines and beeps
 * are dropped, while the drawing on the grid, the closing of the file and the status still happen.
 * Only a normal exit and a signal replace the failure status set at the start.
 */
#include "shell/exits.hpp"

#include <charconv>

#include "shell/world.hpp"

namespace shell {

namespace {

using Kind = platform::ProgramExit::Kind;

// The saved colours stand on the grid as the shell's; the terminal itself gets its own screen
// and colours back when the console releases it.
void clear_in_saved_colours(World& w) {
    // The mask keeps the background in 0 to 7, so a saved 9 becomes 1.
    platform::set_colours(w.screen, w.shell.saved_fg, w.shell.saved_bg & 7);
    platform::clear(w.screen);
}

void print_first_row(World& w, std::string_view text) {
    platform::set_colours(w.screen, w.shell.saved_fg, w.shell.saved_bg & 7);
    platform::locate(w.screen, 1, 1);
    platform::print(w.screen, text);
    platform::new_line(w.screen);
}

// A detail of "15" gives 143; text that does not start with a number, or a number outside 1 to 64,
// gives the plain failure status.
int signal_status(const std::string& detail) {
    int n = 0;
    auto [end, ec] = std::from_chars(detail.data(), detail.data() + detail.size(), n);
    if (ec != std::errc{} || n <= 0 || n > 64) return platform::exit_failure;
    return 128 + n;
}

} // namespace

int end_program(World& w, const platform::ProgramExit& e) {
    platform::Console* con = w.console;
    auto say = [&](std::string_view line) {
        if (con) con->message_line(line);
    };
    auto beep = [&] {
        if (con) con->beep();
    };
    // message_line is meant for the normal screen, so the screen has to be given back before the
    // first say.
    if (con) con->release_screen();

    int status = platform::exit_failure;
    switch (e.kind) {
    case Kind::normal:
        clear_in_saved_colours(w);
        status = platform::exit_ok;
        break;
    case Kind::missing_file:
        say(e.detail + " -- missing file.");
        beep();
        break;
    case Kind::missing_program_file:
        say(e.detail + " -- missing file.");
        beep();
        say(e.detail + " cannot be renamed, and requires Dos Append or equivalent to run");
        say(" from another directory.");
        break;
    case Kind::invalid_library:
        say(e.detail);
        beep();
        break;
    case Kind::mpu_failure:
        platform::clear(w.screen);
        print_first_row(w, "MPU-401 Failure");
        say("MPU-401 Failure");
        if (!e.detail.empty()) say(e.detail);
        beep();
        break;
    case Kind::general_error:
        clear_in_saved_colours(w);
        print_first_row(w, "Program error or capacity limit encountered");
        say("Program error or capacity limit encountered");
        if (!e.detail.empty()) say(e.detail);
        beep();
        break;
    case Kind::signal:
        status = signal_status(e.detail);
        break;
    }

    w.lib.file.close();
    // Releasing again waits out the beep just queued, so it is heard before the shell returns.
    if (con) con->release_screen();
    return status;
}

} // namespace shell
