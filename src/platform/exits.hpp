// The program's ways out. Each exit is thrown as a ProgramExit and caught once, at the top of the
// shell, which restores the terminal first and then leaves the message on the shell's screen.
// Any other exception reaching the top is the general error trap.
#pragma once

#include <string>

namespace platform {

struct ProgramExit {
    enum class Kind {
        normal,               // Esc at the channel prompt, Ctrl+C in a text field
        missing_file,         // detail: the file name
        missing_program_file, // detail: the program file's name
        invalid_library,      // detail: the whole message line
        mpu_failure,          // detail: why the MIDI port failed
        general_error,        // any unexpected failure
        signal,               // SIGTERM, SIGHUP, SIGINT, SIGQUIT or a closed terminal; detail: the number
    };
    Kind kind;
    std::string detail;
};

[[noreturn]] inline void normal_exit() { throw ProgramExit{ProgramExit::Kind::normal, {}}; }
[[noreturn]] inline void mpu_failure_exit(std::string reason) {
    throw ProgramExit{ProgramExit::Kind::mpu_failure, std::move(reason)};
}
[[noreturn]] inline void general_error() { throw ProgramExit{ProgramExit::Kind::general_error, {}}; }

// Exit statuses of the command.
constexpr int exit_ok = 0;
constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

} // namespace platform
