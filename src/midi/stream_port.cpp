#include "midi/stream_port.hpp"

#include "midi/mpu.hpp"

namespace midi {

void StreamPort::lost() {
    if (open_) device_close();
    open_ = false;
    ack_pending_ = false;
    input_.clear();
}

void StreamPort::pump() {
    std::uint8_t buf[256];
    while (open_) {
        long n = device_read(buf, sizeof buf);
        if (n < 0) {
            lost();
            return;
        }
        if (n == 0) return;
        if (!answering_command_) input_.insert(input_.end(), buf, buf + n);
    }
}

std::string StreamPort::reason_for_stall() const {
    return device_name() + ": the MIDI port took no byte for a second";
}

bool StreamPort::input_ready() {
    if (ack_pending_) return true;
    if (input_.empty()) pump();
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

void StreamPort::write_command(std::uint8_t) {
    answering_command_ = true;
    ack_pending_ = false;
    input_.clear();
    // A device that went away since the last send is noticed here and opened afresh.
    pump();
    if (!open_) open_ = device_open();
    ack_pending_ = open_;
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
