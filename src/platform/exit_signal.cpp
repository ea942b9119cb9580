#include "platform/exit_signal.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// Signal handlers can reach nothing but globals: one record for the process.
volatile std::sig_atomic_t exit_signal = 0;
volatile std::sig_atomic_t continues = 0;
int wake_pipe[2] = {-1, -1};

extern "C" void on_tool_exit_signal(int sig) {
    note_exit_signal(sig);
}

extern "C" void on_tool_continue(int) {
    note_continue();
}

} // namespace

int pending_exit_signal() {
    return exit_signal;
}

int exit_signal_fd() {
    return wake_pipe[0];
}

unsigned continue_count() {
    return static_cast<unsigned>(continues);
}

// The write end is non-blocking: a full pipe already holds a wake-up.
void wake_waits() {
    const int saved = errno;
    if (wake_pipe[1] >= 0) {
        ssize_t r = ::write(wake_pipe[1], "x", 1);
        (void)r;
    }
    errno = saved;
}

void note_exit_signal(int sig) {
    if (exit_signal == 0) exit_signal = sig;
    wake_waits();
}

void note_continue() {
    continues = continues + 1;
    wake_waits();
}

void prepare_exit_signals() {
    if (wake_pipe[0] < 0 && ::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        wake_pipe[0] = wake_pipe[1] = -1;
    exit_signal = 0;
}

ExitSignalHold::ExitSignalHold() {
    sigset_t all;
    sigfillset(&all);
    // A fault is no request to end: blocked, it would end the program without a word.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP})
        sigdelset(&all, sig);
    ::pthread_sigmask(SIG_BLOCK, &all, &before_);
    exit_signal = 0;
}

ExitSignalHold::~ExitSignalHold() {
    ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

ExitSignalCatch::ExitSignalCatch() {
    prepare_exit_signals();
    auto install = [this](int sig, void (*handler)(int), bool unless_ignored) {
        struct sigaction sa {};
        sigemptyset(&sa.sa_mask);
        sa.sa_handler = handler;
        sa.sa_flags = SA_RESTART;
        struct sigaction old {};
        if (::sigaction(sig, &sa, &old) != 0) return;
        if (unless_ignored && old.sa_handler == SIG_IGN) {
            ::sigaction(sig, &old, nullptr);
            return;
        }
        saved_.push_back({sig, old});
    };
    // A closed pipe ends the tool like the others, through its summary.
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) install(sig, on_tool_exit_signal, true);
    install(SIGCONT, on_tool_continue, false);
}

ExitSignalCatch::~ExitSignalCatch() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
        ::sigaction(it->sig, &it->action, nullptr);
}

} // namespace platform
