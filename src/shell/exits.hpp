// The end of the program: what each way out leaves on the shell's screen, and its exit status.
// Called once, at the top of the program, for every ProgramExit and every unexpected failure.
#pragma once

#include "platform/exits.hpp"

namespace shell {

struct World;

// Gives the terminal back first, then prints the exit's message lines on the shell's own screen
// through the console, sounds the beep where the exit has one, closes the library file, and
// returns the exit status: 0 normal, 1 for a failure, 128 + N after signal N.
int end_program(World& w, const platform::ProgramExit& e);

// The exit of any failure nobody expected.
inline const platform::ProgramExit unexpected_failure{platform::ProgramExit::Kind::general_error,
                                                      {}};

} // namespace shell
