#include "shell/program_end.hpp"

#include <charconv>
#include <string>
#include <vector>

#include "browser/audition.hpp"
#include "platform/exit_signal.hpp"
#include "shell/world.hpp"

namespace shell {

namespace {

using Kind = platform::ProgramExit::Kind;

// The saved colours stand on the grid as the shell's; the terminal itself gets its own screen
// and colours back when the console releases it.
void clear_in_saved_colours(World& w) {
    platform::set_colours(w.screen, w.shell.saved_fg, w.shell.saved_bg & 7);
    platform::clear(w.screen);
}

void print_first_row(World& w, std::string_view text) {
    platform::set_colours(w.screen, w.shell.saved_fg, w.shell.saved_bg & 7);
    platform::locate(w.screen, 1, 1);
    platform::print(w.screen, text);
    platform::new_line(w.screen);
}

int signal_status(const std::string& detail) {
    int n = 0;
    auto [end, ec] = std::from_chars(detail.data(), detail.data() + detail.size(), n);
    if (ec != std::errc{} || n <= 0 || n > 64) return platform::exit_failure;
    return 128 + n;
}

// Each way out, told on the shell's screen; returns the exit status.
struct Report {
    World& w;
    platform::Console* con;

    void say(std::string_view line) const {
        if (con) con->message_line(line);
    }
    void beep() const {
        if (con) con->beep();
    }

    int operator()(const platform::ProgramExit& e) const {
        switch (e.kind) {
        case Kind::normal:
            clear_in_saved_colours(w);
            return platform::exit_ok;
        case Kind::general_error:
            clear_in_saved_colours(w);
            print_first_row(w, "Program error or capacity limit encountered");
            say("Program error or capacity limit encountered");
            if (!e.detail.empty()) say(e.detail);
            beep();
            return platform::exit_failure;
        case Kind::signal:
            return signal_status(e.detail);
        case Kind::refused:
            // Not a failure of the program: the reason alone, the way a command-line tool says it.
            say("corvane: " + e.detail);
            return platform::exit_failure;
        }
        return platform::exit_failure;
    }
    int operator()(const library::LoadFailure& e) const {
        switch (e.kind) {
        case library::LoadFailure::Kind::missing_file:
            say(e.detail + " -- missing file.");
            break;
        case library::LoadFailure::Kind::invalid_library:
            say(e.detail);
            break;
        }
        beep();
        return platform::exit_failure;
    }
    int operator()(const midi::PortFailure& e) const {
        platform::clear(w.screen);
        print_first_row(w, "MPU-401 Failure");
        say("MPU-401 Failure");
        if (!e.reason.empty()) say(e.reason);
        beep();
        return platform::exit_failure;
    }
    int operator()(const PortRefused& e) const {
        // The reason names the device; named as given, it is not said twice.
        std::string_view why = e.reason;
        if (why.starts_with(e.port + ": ")) why.remove_prefix(e.port.size() + 2);
        say("corvane: --port " + e.port + ": " + std::string(why) +
            "; 'corvane --list-ports' lists the ports found");
        return platform::exit_failure;
    }
    int operator()(const ProgramFileMissing& e) const {
        say(e.name + " -- missing file.");
        beep();
        say(e.name + " cannot be renamed, and requires Dos Append or equivalent to run");
        say(" from another directory.");
        return platform::exit_failure;
    }
};

} // namespace

int end_program(World& w, const Exit& e) {
    platform::Console* con = w.console;
    // The K1 first, while the signals are still caught and held back, so that a second one
    // cannot cut it short; what it has to say comes after the exit's own message.
    std::vector<std::string> k1_lines;
    {
        const platform::ExitSignalHold hold;
        k1_lines = browser::leave_k1_as_found(w.audition, w.midi);
    }
    if (con) con->release_screen();

    const int status = std::visit(Report{w, con}, e);
    if (con)
        for (const std::string& line : k1_lines) con->message_line(line);

    w.lib.file.close();
    // Releasing again waits out the beep just queued, so it is heard before the shell returns.
    if (con) con->release_screen();
    return status;
}

} // namespace shell
