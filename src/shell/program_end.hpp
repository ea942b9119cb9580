// The end of the program: what each way out leaves on the shell's screen, and its exit status.
// The one place that turns the platform's exits, the library's refusals and the MIDI port's
// failure into messages and statuses. Called once, at the top of the program, for every way out
// and every unexpected failure.
#pragma once

#include <string>
#include <variant>

#include "library/load_failure.hpp"
#include "midi/port_failure.hpp"
#include "platform/exits.hpp"

namespace shell {

struct World;

// The program file that carries the resource block cannot be opened; name: its shown name.
struct ProgramFileMissing {
    std::string name;
};

// An explicit --port that cannot be opened, refused at start-up before the screen is taken.
struct PortRefused {
    std::string port;   // as given
    std::string reason; // the port's own, naming the device
};

// Every way out the shell reports.
using Exit = std::variant<platform::ProgramExit, library::LoadFailure, midi::PortFailure,
                          ProgramFileMissing, PortRefused>;

// Gives the terminal back first, then prints the exit's message lines on the shell's own screen
// through the console, sounds the beep where the exit has one, closes the library file, and
// returns the exit status: 0 normal, 1 for a failure, 128 + N after signal N.
int end_program(World& w, const Exit& e);

// The exit of any failure nobody expected.
inline const platform::ProgramExit unexpected_failure{platform::ProgramExit::Kind::general_error,
                                                      {}};

} // namespace shell
