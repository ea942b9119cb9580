#include "midi/fd_port.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "midi/tty_raw.hpp"

namespace midi {

namespace {

constexpr unsigned memory_devices_major = 1;

std::string with_errno(const std::string& name, int err) {
    return name + ": " + std::strerror(err);
}

// Only a device, a pipe or a socket can be a MIDI port. A mistyped path naming a file must not
// get MIDI bytes written into it. Linux's memory devices (major 1: /dev/null, /dev/zero,
// /dev/full, /dev/random, ...) are character devices too, but never MIDI ports: one swallows
// the dump, another answers it with an endless stream.
bool is_port_kind(const struct stat& st) {
    if (S_ISCHR(st.st_mode)) return major(st.st_rdev) != memory_devices_major;
    return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

} // namespace

FdPort::~FdPort() {
    device_close();
}

bool FdPort::device_open() {
    // Speed 0 would mean "hang up" to a tty.
    if (baud_ <= 0) {
        fail(path_ + ": " + std::to_string(baud_) + " is not a baud rate");
        return false;
    }
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) {
        fail(with_errno(path_, errno));
        return false;
    }
    if (!is_port_kind(st)) {
        fail(path_ + ": not a MIDI port");
        return false;
    }
    fd_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        fail(with_errno(path_, errno));
        return false;
    }
    // The path may have been replaced between the two looks.
    if (::fstat(fd_, &st) != 0 || !is_port_kind(st)) {
        fail(path_ + ": not a MIDI port");
        device_close();
        return false;
    }
    if (isatty(fd_)) {
        if (int err = tty_make_raw(fd_, baud_)) {
            fail(with_errno(path_, err) + " (setting " + std::to_string(baud_) + " baud)");
            device_close();
            return false;
        }
    }
    return true;
}

void FdPort::device_close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

long FdPort::device_read(std::uint8_t* buf, std::size_t n) {
    for (;;) {
        ssize_t got = ::read(fd_, buf, n);
        if (got > 0) return got;
        if (got == 0) {
            fail(path_ + ": the other end has closed");
            return -1;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        fail(with_errno(path_, errno));
        return -1;
    }
}

long FdPort::device_write(const std::uint8_t* buf, std::size_t n) {
    for (;;) {
        ssize_t put = ::write(fd_, buf, n);
        if (put >= 0) return put;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        fail(with_errno(path_, errno));
        return -1;
    }
}

StreamPort::Ready FdPort::device_wait(bool for_output, Clock::time_point deadline) {
    pollfd p{fd_, static_cast<short>(for_output ? POLLOUT : POLLIN), 0};
    const int r = poll_until(&p, 1, deadline);
    if (r < 0) {
        fail(with_errno(path_, errno));
        return Ready::failed;
    }
    if (r == 0) return Ready::timed_out;
    if (p.revents & POLLNVAL) {
        fail(path_ + ": not open");
        return Ready::failed;
    }
    // A hang-up with input still waiting is read first; the read then tells what happened.
    if (!for_output) return Ready::yes;
    if (p.revents & POLLOUT) return Ready::yes;
    fail(path_ + ": the other end has closed");
    return Ready::failed;
}

} // namespace midi
