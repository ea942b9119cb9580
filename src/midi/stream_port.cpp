#include "midi/stream_port.hpp"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "midi/mpu.hpp"
#include "platform/exit_signal.hpp"

namespace midi {

namespace {

// One read of the device: what the driver takes before it looks again. A port that never stops
// sending thus never holds more than this here.
constexpr std::size_t read_chunk = 256;
// What may be left over from before a command (between two sends the port is open but nobody
// reads it): discarded, as far as a full device buffer goes.
constexpr std::size_t stale_limit = 64 * 1024;

} // namespace

int StreamPort::poll_until(pollfd* fds, std::size_t n, Clock::time_point deadline) {
    std::vector<pollfd> all(fds, fds + n);
    const int wake = platform::exit_signal_fd();
    if (wake >= 0) all.push_back({wake, POLLIN, 0});
    for (;;) {
        platform::end_on_exit_signal();
        auto left = deadline - Clock::now();
        if (left < Clock::duration::zero()) left = Clock::duration::zero();
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        int r = ::ppoll(all.data(), all.size(), &ts, nullptr);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return r;
        if (all.size() > n && all.back().revents) {
            platform::end_on_exit_signal();
            // Woken for something else (a resize): that is the key reader's, and its pipe is
            // left for it; this wait goes on without it.
            all.pop_back();
            --r;
            if (r == 0 && Clock::now() < deadline) continue;
        }
        for (std::size_t i = 0; i < n; ++i) fds[i].revents = all[i].revents;
        return r;
    }
}

void StreamPort::lost() {
    if (open_) device_close();
    open_ = false;
    ack_pending_ = false;
    input_.clear();
}

void StreamPort::pump(std::size_t limit) {
    std::uint8_t buf[read_chunk];
    for (std::size_t got = 0; open_ && got < limit;) {
        long n = device_read(buf, std::min(sizeof buf, limit - got));
        if (n < 0) {
            lost();
            return;
        }
        if (n == 0) return;
        got += static_cast<std::size_t>(n);
        if (!answering_command_) input_.insert(input_.end(), buf, buf + n);
    }
}

std::string StreamPort::reason_for_stall() const {
    return device_name() + ": the MIDI port took no byte for a second";
}

bool StreamPort::input_ready() {
    if (ack_pending_) return true;
    if (input_.empty()) pump(read_chunk);
    return !answering_command_ && !input_.empty();
}

std::uint8_t StreamPort::read_data() {
    if (ack_pending_) {
        ack_pending_ = false;
        return mpu_ack;
    }
    if (input_.empty()) return 0x00;
    std::uint8_t b = input_.front();
    input_.pop_front();
    return b;
}

bool StreamPort::open() {
    if (!open_) open_ = device_open();
    return open_;
}

void StreamPort::write_command(std::uint8_t) {
    answering_command_ = true;
    ack_pending_ = false;
    input_.clear();
    // A device that went away since the last send is noticed here and opened afresh.
    pump(stale_limit);
    ack_pending_ = open();
}

bool StreamPort::wait_output_until(Clock::time_point deadline) {
    if (!open_) return false;
    switch (device_wait(true, deadline)) {
    case Ready::yes:
        return true;
    case Ready::timed_out:
        fail(reason_for_stall());
        return false;
    case Ready::failed:
        lost();
        return false;
    }
    return false;
}

void StreamPort::write_data(std::uint8_t byte) {
    if (!open_) return;
    answering_command_ = false;
    long n = device_write(&byte, 1);
    if (n == 0) {
        switch (device_wait(true, now() + mpu_write_limit)) {
        case Ready::yes:
            n = device_write(&byte, 1);
            if (n == 0) fail(reason_for_stall());
            break;
        case Ready::timed_out:
            fail(reason_for_stall());
            break;
        case Ready::failed:
            n = -1;
            break;
        }
    }
    // The byte is lost with the device; the driver's next wait for output sees the port closed.
    if (n <= 0) lost();
}

bool StreamPort::wait_input_until(Clock::time_point deadline) {
    for (;;) {
        if (input_ready()) return true;
        if (!open_ || answering_command_) return false;
        switch (device_wait(false, deadline)) {
        case Ready::yes:
            break;
        case Ready::timed_out:
            return false;
        case Ready::failed:
            lost();
            return false;
        }
    }
}

} // namespace midi
