// The exit signals (SIGTERM, SIGHUP, SIGINT, SIGQUIT, and for a tool a closed pipe) and the
// continue after a stop, as waits outside the key reader see them. Owns the one record of them a
// signal handler can reach. The console catches them while it holds the terminal and the key
// reader ends the program on them; a tool without a console catches them with ExitSignalCatch. A
// wait elsewhere (the MIDI port's) asks here, so that it ends the program just as soon, through
// the same exit path. Without a handler installed nothing is ever pending.
#pragma once

#include <csignal>
#include <string>
#include <vector>

#include "platform/exits.hpp"

namespace platform {

// The number of the exit signal that has come, or 0.
int pending_exit_signal();
// Becomes readable when an exit signal comes, so that a poll() can wake for it; other wake-ups
// (a continue, and the console's own: a resize, a stop) make it readable too, so
// pending_exit_signal() decides. -1 while no handler is installed.
int exit_signal_fd();
// How many times the program has been continued after a stop (it wraps around): a wait that sees
// it change knows that it was stopped meanwhile.
unsigned continue_count();

// Ends the program when an exit signal has come.
inline void end_on_exit_signal() {
    if (int sig = pending_exit_signal())
        throw ProgramExit{ProgramExit::Kind::signal, std::to_string(sig)};
}

// For signal handlers: async-signal-safe. The first exit signal noted is the one that counts.
void note_exit_signal(int sig);
void note_continue();
// Makes exit_signal_fd() readable.
void wake_waits();
// Before handlers are installed: opens the wake-up pipe (once; a failure leaves the waits to
// EINTR) and forgets any exit signal noted before.
void prepare_exit_signals();

// While it lives, no signal but a fault can interrupt the program: for what the program must
// still do on its way out (a K1 patch to put back), which a second signal, or the hang-up that
// follows a closed terminal's end of file, must not cut short. The exit signal already noted is
// forgotten, so that the waits do not end at once; signals that come meanwhile are delivered,
// to the handlers then installed, when it ends.
class ExitSignalHold {
  public:
    ExitSignalHold();
    ~ExitSignalHold();
    ExitSignalHold(const ExitSignalHold&) = delete;
    ExitSignalHold& operator=(const ExitSignalHold&) = delete;

  private:
    sigset_t before_;
};

// A tool's handlers, while it lives: SIGTERM, SIGINT, SIGHUP and SIGPIPE are noted as exit
// signals (a write to a closed pipe then fails with EPIPE instead of killing the tool), and
// SIGCONT is counted. A signal the tool was started with ignored stays ignored (nohup). The
// handlers restart interrupted calls; waits end through exit_signal_fd(). The actions before it
// are put back at its end.
class ExitSignalCatch {
  public:
    ExitSignalCatch();
    ~ExitSignalCatch();
    ExitSignalCatch(const ExitSignalCatch&) = delete;
    ExitSignalCatch& operator=(const ExitSignalCatch&) = delete;

  private:
    struct Saved {
        int sig;
        struct sigaction action;
    };
    std::vector<Saved> saved_;
};

} // namespace platform
