// A MIDI port that never stops sending: a pty whose other end a child process fills with one
// byte as fast as the kernel takes it (a stuck clock source, a device gone mad). The child is
// killed with the object. For tests of the real programs, which open `path()` as their port.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace testing_support {

class FloodPort {
  public:
    explicit FloodPort(std::uint8_t byte) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        ::fcntl(master_, F_SETFD, FD_CLOEXEC);
        path_ = ::ptsname(master_);
        // Held open here, raw, so that the port keeps its modes and never reads as hung up.
        slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        if (slave_ < 0 || ::tcgetattr(slave_, &t) != 0) return;
        ::cfmakeraw(&t);
        ::tcsetattr(slave_, TCSANOW, &t);
        pid_ = ::fork();
        if (pid_ == 0) {
            unsigned char buf[4096];
            for (auto& b : buf) b = byte;
            for (;;)
                if (::write(master_, buf, sizeof buf) < 0) ::_exit(0);
        }
    }
    ~FloodPort() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }
    FloodPort(const FloodPort&) = delete;
    FloodPort& operator=(const FloodPort&) = delete;

    bool ok() const { return pid_ > 0; }
    const std::string& path() const { return path_; }

  private:
    int master_ = -1, slave_ = -1;
    pid_t pid_ = -1;
    std::string path_;
};

// Resident memory of a process in KiB, from /proc; -1 when it is gone.
inline long resident_kib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (in >> key) {
        if (key == "VmRSS:") {
            long kib = -1;
            in >> kib;
            return kib;
        }
        std::getline(in, key);
    }
    return -1;
}

} // namespace testing_support
