// Runs the simulated K1 as a real process for a test and talks to it over its pty. Its standard
// input is a pipe given with --stdin-eof, so a k1sim outlives no test, even one that crashes.
// Needs the compile definition K1SIM_BINARY (link the k1sim_path target).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace k1sim_test {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// Long enough for a loaded machine; a healthy exchange takes milliseconds.
inline constexpr std::chrono::seconds patience{10};

inline int remaining_ms(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Everything a descriptor yields until its end or the deadline.
inline std::string drain(int fd, Clock::time_point deadline) {
    std::string out;
    char buf[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, remaining_ms(deadline)) <= 0) return out;
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return out;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

// The lines of a --log, without their newlines.
inline std::vector<std::string> log_lines(const std::string& log) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < log.size();) {
        std::size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        out.push_back(log.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// One byte k1sim received, from a line "MICROSECONDS HEX" of its --log; notes ("# ...") and
// anything else are skipped.
struct LogByte {
    long long us;
    std::uint8_t byte;
};
inline std::vector<LogByte> log_bytes(const std::string& log) {
    std::vector<LogByte> out;
    for (const std::string& line : log_lines(log)) {
        if (line.empty() || line[0] == '#') continue;
        char* rest = nullptr;
        const long long us = std::strtoll(line.c_str(), &rest, 10);
        if (rest == line.c_str() || *rest != ' ') continue;
        out.push_back({us, static_cast<std::uint8_t>(std::strtoul(rest + 1, nullptr, 16))});
    }
    return out;
}
inline Bytes log_received(const std::string& log) {
    Bytes out;
    for (const LogByte& b : log_bytes(log)) out.push_back(b.byte);
    return out;
}

// A note on, note off or program change k1sim heard, from a line of its --log such as
// "# 1234560 note-on 60 velocity 100 channel 1" or "# 1234560 program 7 channel 1"; `us` is
// when its last byte arrived. A note on at velocity 0 is logged as a note off.
struct LogEvent {
    long long us;
    std::string what; // "note-on", "note-off" or "program"
    int number;       // the key or the program
    int velocity;     // -1 for a program change
    int channel;      // 1-16
};
inline std::vector<LogEvent> log_events(const std::string& log) {
    std::vector<LogEvent> out;
    for (const std::string& line : log_lines(log)) {
        LogEvent e{-1, "", -1, -1, -1};
        char what[16] = {};
        int used = 0;
        if (std::sscanf(line.c_str(), "# %lld %15s %d %n", &e.us, what, &e.number, &used) < 3)
            continue;
        e.what = what;
        const char* rest = line.c_str() + used;
        const bool ok = e.what == "program" ? std::sscanf(rest, "channel %d", &e.channel) == 1
                                            : (e.what == "note-on" || e.what == "note-off") &&
                                                  std::sscanf(rest, "velocity %d channel %d",
                                                              &e.velocity, &e.channel) == 2;
        if (ok) out.push_back(e);
    }
    return out;
}

class Process {
  public:
    explicit Process(std::vector<std::string> args) {
        // Close-on-exec, so that a k1sim started by another thread keeps none of them open.
        int in[2], out[2], err[2];
        if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC))
            std::abort();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
            std::vector<char*> argv;
            static char name[] = K1SIM_BINARY;
            argv.push_back(name);
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(K1SIM_BINARY, argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        stdin_ = in[1];
        stdout_ = out[0];
        stderr_ = err[0];
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : {stdin_, stdout_, stderr_})
            if (fd >= 0) ::close(fd);
    }

    // The first line of standard output, without its newline; empty if none comes.
    std::string first_line() {
        auto deadline = Clock::now() + patience;
        std::string line;
        char c;
        while (remaining_ms(deadline) > 0) {
            pollfd p{stdout_, POLLIN, 0};
            if (::poll(&p, 1, remaining_ms(deadline)) <= 0) break;
            if (::read(stdout_, &c, 1) != 1 || c == '\n') break;
            line += c;
        }
        return line;
    }
    std::string rest_of_stdout() { return drain(stdout_, Clock::now() + patience); }
    std::string all_of_stderr() { return drain(stderr_, Clock::now() + patience); }

    // Closes standard input (k1sim ends with --stdin-eof) and returns the exit status, or -1.
    int finish() {
        ::close(stdin_);
        stdin_ = -1;
        return wait();
    }
    // Has k1sim write its --dump-memory and --dump-syx files now (SIGUSR1) and waits until
    // `file`, one of them, is there again; when both are given, name the --dump-syx file, which
    // is written last. False if it does not come within the patience. Call it only once k1sim
    // has printed its path: before that, SIGUSR1 would end it.
    bool dump_now(const std::string& file) {
        ::unlink(file.c_str());
        ::kill(pid_, SIGUSR1);
        const auto deadline = Clock::now() + patience;
        while (::access(file.c_str(), F_OK) != 0) {
            if (Clock::now() > deadline) return false;
            ::poll(nullptr, 0, 2);
        }
        return true;
    }
    int signal_and_wait(int sig) {
        ::kill(pid_, sig);
        return wait();
    }
    int wait() {
        int status = 0;
        if (::waitpid(pid_, &status, 0) != pid_) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid_ = -1;
    int stdin_ = -1, stdout_ = -1, stderr_ = -1;
};

// A k1sim that is up and running, with its pty slave open as a MIDI port.
class Sim {
  public:
    explicit Sim(std::vector<std::string> args) : process_(with_eof(std::move(args))) {
        path_ = process_.first_line();
        if (!path_.empty()) port_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~Sim() { close_port(); }
    Sim(const Sim&) = delete;
    Sim& operator=(const Sim&) = delete;

    bool ok() const { return port_ >= 0; }
    const std::string& path() const { return path_; }
    Process& process() { return process_; }

    void send(const Bytes& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(port_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }
    // Exactly n bytes, or fewer if they do not come within the patience.
    Bytes receive(std::size_t n) {
        Bytes out;
        auto deadline = Clock::now() + patience;
        while (out.size() < n) {
            pollfd p{port_, POLLIN, 0};
            if (::poll(&p, 1, remaining_ms(deadline)) <= 0) break;
            std::uint8_t buf[4096];
            std::size_t want = std::min(n - out.size(), sizeof buf);
            ssize_t got = ::read(port_, buf, want);
            if (got <= 0) break;
            out.insert(out.end(), buf, buf + got);
        }
        return out;
    }
    // True when a byte is waiting on the port right now.
    bool pending() {
        pollfd p{port_, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }
    Bytes exchange(const Bytes& message, std::size_t answer_size) {
        send(message);
        return receive(answer_size);
    }
    void reopen() {
        close_port();
        port_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    int finish() {
        close_port();
        return process_.finish();
    }

  private:
    static std::vector<std::string> with_eof(std::vector<std::string> args) {
        args.push_back("--stdin-eof");
        return args;
    }
    void close_port() {
        if (port_ >= 0) ::close(port_);
        port_ = -1;
    }
    Process process_;
    std::string path_;
    int port_ = -1;
};

} // namespace k1sim_test
