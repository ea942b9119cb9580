// For the tests of auditions and put-backs: a simulated K1 whose whole memory can be read while
// it runs, and a terminal of the test's own that can be closed under the program.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "e2e_support.hpp"
#include "k1sim/k1sim_process.hpp"

namespace e2e {

inline std::string file_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Polls `holds` until it is true or ten seconds have passed; returns its last answer.
inline bool eventually(const std::function<bool()>& holds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        if (holds()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        ::poll(nullptr, 0, 5);
    }
}

// k1sim, logging into `dir`, its memory readable at any time (--dump-memory on SIGUSR1).
class WatchedK1 {
  public:
    WatchedK1(const fs::path& dir, std::vector<std::string> args)
        : log_(dir / "k1.log"), memory_(dir / "k1.memory"), process_(with_files(args)) {
        port_ = process_.first_line();
    }
    const std::string& port() const { return port_; }
    // The 128 singles, 87 bytes each, internal then card; empty when k1sim does not answer.
    std::string memory() {
        return process_.dump_now(memory_.string()) ? file_text(memory_) : std::string();
    }
    static std::string slot_of(const std::string& memory, int slot) {
        return memory.substr(static_cast<std::size_t>(slot) * 87, 87);
    }
    std::string log() const { return file_text(log_); }
    std::vector<k1sim_test::LogEvent> events() const { return k1sim_test::log_events(log()); }
    // How many one-patch requests (F0 40 0n 00 00 03 ...) and single dumps (F0 40 0n 20 00 03
    // ...) k1sim has received.
    int requests() const { return count(0x00); }
    int dumps() const { return count(0x20); }
    k1sim_test::Bytes received() const { return k1sim_test::log_received(log()); }
    // The port goes away, as when the interface is unplugged.
    void end() { process_.signal_and_wait(SIGTERM); }

  private:
    int count(std::uint8_t function) const {
        const k1sim_test::Bytes b = received();
        int n = 0;
        for (std::size_t i = 0; i + 6 <= b.size(); ++i)
            n += b[i] == 0xF0 && b[i + 1] == 0x40 && b[i + 3] == function && b[i + 4] == 0x00 &&
                 b[i + 5] == 0x03;
        return n;
    }
    std::vector<std::string> with_files(std::vector<std::string> args) const {
        args.insert(args.begin(),
                    {"--stdin-eof", "--log", log_.string(), "--dump-memory", memory_.string()});
        return args;
    }
    fs::path log_, memory_;
    k1sim_test::Process process_;
    std::string port_;
};

// The real program on a pseudo-terminal of the test's own, its controlling terminal, with no
// emulator: keys go in as bytes, each answered by the program's next wait for a key, and the
// terminal can be closed under it.
class OwnTerminal {
  public:
    OwnTerminal(const fs::path& cwd, const std::vector<std::string>& args) {
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        int slave = -1;
        int sync[2];
        if (::openpty(&master_, &slave, nullptr, nullptr, &ws) != 0 || ::pipe(sync) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            ::ioctl(slave, TIOCSCTTY, 0);
            for (int fd : {0, 1, 2}) ::dup2(slave, fd);
            ::dup2(sync[1], 3);
            for (int fd = 4; fd < 256; ++fd) ::close(fd);
            if (::chdir(cwd.c_str()) != 0) ::_exit(126);
            ::setenv("TERM", "xterm-256color", 1);
            std::vector<std::string> all = {CORVANE_BINARY, "--sync-fd", "3"};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (auto& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(CORVANE_BINARY, argv.data());
            ::_exit(127);
        }
        ::close(slave);
        ::close(sync[1]);
        sync_ = sync[0];
    }
    ~OwnTerminal() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        close_terminal();
        if (sync_ >= 0) ::close(sync_);
    }
    OwnTerminal(const OwnTerminal&) = delete;
    OwnTerminal& operator=(const OwnTerminal&) = delete;

    // The first wait for a key (the title screen).
    bool started() { return wait_for_key_wait(); }
    // Types `bytes` and waits until the program waits for the next key.
    bool type(const std::string& bytes) {
        if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            return false;
        return wait_for_key_wait();
    }
    void close_terminal() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    // The exit status, or -1 when the program did not end within ten seconds.
    int wait_exit() {
        for (int i = 0; i < 1000; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            drain();
            ::poll(nullptr, 0, 10);
        }
        return -1;
    }

  private:
    // Reads the terminal (so the program never blocks writing to it) until a W on the sync pipe.
    bool wait_for_key_wait() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd fds[2] = {{sync_, POLLIN, 0}, {master_, POLLIN, 0}};
            if (::poll(fds, 2, 100) < 0) return false;
            if (fds[1].revents & POLLIN) drain();
            if (fds[0].revents & POLLIN) {
                char c = 0;
                if (::read(sync_, &c, 1) != 1) return false;
                if (c == 'W') return true;
            }
        }
        return false;
    }
    void drain() {
        char buf[4096];
        while (master_ >= 0) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0 || ::read(master_, buf, sizeof buf) <= 0) return;
        }
    }
    pid_t pid_ = -1;
    int master_ = -1;
    int sync_ = -1;
};

} // namespace e2e
