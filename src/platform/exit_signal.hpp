// The exit signals (SIGTERM, SIGHUP, SIGINT, SIGQUIT) as waits outside the key reader see them.
// The console catches them while it holds the terminal and the key reader ends the program on
// them; a wait elsewhere (the MIDI port's) asks here, so that it ends the program just as soon,
// through the same exit path. Without the console's handlers nothing is ever pending.
#pragma once

#include <string>

#include "platform/exits.hpp"

namespace platform {

// The number of the exit signal that has come, or 0.
int pending_exit_signal();
// Becomes readable when an exit signal comes, so that a poll() can wake for it; other wake-ups
// make it readable too, so pending_exit_signal() decides. -1 while no handler is installed.
int exit_signal_fd();

// Ends the program when an exit signal has come.
inline void end_on_exit_signal() {
    if (int sig = pending_exit_signal())
        throw ProgramExit{ProgramExit::Kind::signal, std::to_string(sig)};
}

} // namespace platform
