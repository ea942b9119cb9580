// The program entry: start-up in its fixed order, the state loop, and the one place where every
// way out of the program is caught and turned into its message and exit status.
#pragma once

#include "shell/command_line.hpp"

namespace shell {

struct World;

// Runs the program on w (whose console is set) with the parsed command line; returns the exit
// status once the terminal has been given back and the exit's message printed.
int run_program(World& w, const CommandLine& c);

} // namespace shell
