// A terminal that goes away under the program (the window closed, the line hung up) ends it
// through its normal exit path, with the hang-up's exit status: never a hang, a busy loop or a
// crash. Runs the real binary on a pseudo-terminal of its own and closes the master side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "e2e_support.hpp"

using namespace e2e;

namespace {

using Clock = std::chrono::steady_clock;

struct Child {
    pid_t pid = -1;
    int master = -1;
    int sync = -1; // read end of the program's --sync-fd pipe
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    // A program still running when a check fails is not left behind.
    ~Child() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) close(master);
        if (sync >= 0) close(sync);
    }
};

void start(Child& c, const fs::path& cwd, bool controlling_terminal) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    int slave = -1;
    if (openpty(&c.master, &slave, nullptr, nullptr, &ws) != 0) return;
    int sync[2];
    if (pipe(sync) != 0) return;
    c.pid = fork();
    if (c.pid == 0) {
        setsid();
        // Without a controlling terminal no SIGHUP comes: the program learns of the hang-up
        // from its next read instead.
        if (controlling_terminal) ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        dup2(sync[1], 3);
        for (int fd = 4; fd < 256; ++fd) close(fd);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        setenv("TERM", "xterm-256color", 1);
        execl(CORVANE_BINARY, CORVANE_BINARY, "--sync-fd", "3", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(slave);
    close(sync[1]);
    c.sync = sync[0];
}

// Reads the sync pipe (draining the terminal meanwhile, so the program never blocks writing to
// it) until `marker` arrives; with marker 0, until the pipe ends. False on timeout.
bool wait_sync(const Child& c, char marker, Clock::duration timeout = std::chrono::seconds(10)) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        pollfd fds[2] = {{c.sync, POLLIN, 0}, {c.master, POLLIN, 0}};
        const int n = c.master >= 0 ? 2 : 1;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (poll(fds, n, static_cast<int>(left.count()) + 1) < 0) return false;
        char buf[4096];
        if (n == 2 && (fds[1].revents & POLLIN)) (void)!read(c.master, buf, sizeof buf);
        if (fds[0].revents) {
            const ssize_t got = read(c.sync, buf, sizeof buf);
            if (got <= 0) return marker == 0;
            if (marker != 0 &&
                std::string(buf, static_cast<std::size_t>(got)).find(marker) != std::string::npos)
                return true;
        }
    }
    return false;
}

TEST(ClosedTerminal, EndsAsAHangUpWhereverTheProgramWaits) {
    if (auto why = corvane_unavailable()) GTEST_SKIP() << *why;
    ScratchDir dir;
    dir.write("Public.K1", session_library().file_bytes());
    struct Case {
        const char* where;
        bool controlling_terminal;
        bool in_browser;
    };
    const Case cases[] = {
        {"at the channel prompt, SIGHUP delivered", true, false},
        {"in the browser, SIGHUP delivered", true, true},
        {"at the channel prompt, no controlling terminal", false, false},
        {"in the browser, no controlling terminal", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        Child ch;
        start(ch, dir.path(), c.controlling_terminal);
        ASSERT_GT(ch.pid, 0);
        ASSERT_TRUE(wait_sync(ch, 'W')) << "no first screen";
        if (c.in_browser) {
            ASSERT_EQ(write(ch.master, "1", 1), 1);
            ASSERT_TRUE(wait_sync(ch, 'W'));
            ASSERT_EQ(write(ch.master, "\r", 1), 1);
            ASSERT_TRUE(wait_sync(ch, 'W')) << "no browser screen";
        }
        close(ch.master);
        ch.master = -1;
        const bool ended = wait_sync(ch, 0);
        if (!ended) kill(ch.pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(ch.pid, &status, 0), ch.pid);
        ch.pid = -1;
        ASSERT_TRUE(ended) << "the program did not end after its terminal closed";
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 128 + SIGHUP);
    }
}

} // namespace
