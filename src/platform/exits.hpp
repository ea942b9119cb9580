// The platform's ways out: the normal exit, an exit signal or a closed terminal, and the general
// error. Each is thrown as a ProgramExit and caught once, at the top of the shell, which
// restores the terminal first and then leaves the message on the shell's screen. The library's
// and the MIDI port's failures are their own (library/load_failure.hpp, midi/port_failure.hpp).
// Any other exception reaching the top is the general error trap.
#pragma once

#include <string>

namespace platform {

struct ProgramExit {
    enum class Kind {
        normal,        // Esc at the channel prompt, Ctrl+C in a text field
        general_error, // any unexpected failure; detail: what failed, or nothing
        signal,        // SIGTERM, SIGHUP, SIGINT, SIGQUIT or a closed terminal; detail: the number
        refused,       // the program cannot run here (no terminal to draw on); detail: why
    };
    Kind kind;
    std::string detail;
};

[[noreturn]] inline void normal_exit() {
    throw ProgramExit{ProgramExit::Kind::normal, {}};
}
[[noreturn]] inline void general_error() {
    throw ProgramExit{ProgramExit::Kind::general_error, {}};
}

// Exit statuses of the command.
constexpr int exit_ok = 0;
constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

} // namespace platform
