#include "midi/mpu.hpp"

#include <algorithm>
#include <thread>

#include "midi/port_failure.hpp"
#include "platform/exit_signal.hpp"

namespace midi {

namespace {

// One budget per call, shared by all the bytes the call collects. It runs only while the driver
// waits for a byte, and not before the bytes already written have left on the wire: the K1
// cannot answer a dump it has not yet received. Bytes that keep coming without a gap do not use
// it up, so the call also ends at mpu_call_limit after the wire is free.
// A wait that a stop fell into is not charged: the call's limit moves on by the stopped time, and
// the wait is made again for what is left of the budget.
class WaitBudget {
  public:
    explicit WaitBudget(MpuPort& p)
        : port_(p), limit_(std::max(p.now(), p.wire_free) + mpu_call_limit), stopped_(p) {}

    // False when the budget or the call's time ran out before a byte arrived.
    bool wait_for_byte() {
        for (;;) {
            platform::end_on_exit_signal();
            limit_ += stopped_.since_last_look();
            const auto now = port_.now();
            if (now >= limit_) return false;
            const auto start = std::max(now, port_.wire_free);
            const bool got = port_.wait_input_until(std::min(start + remaining_, limit_));
            if (const auto stopped = stopped_.since_last_look(); stopped > zero) {
                limit_ += stopped;
                if (got) return true;
                continue;
            }
            const auto spent = port_.now() - start;
            if (spent > zero) remaining_ = std::max(remaining_ - spent, zero);
            return got;
        }
    }

  private:
    static constexpr MpuPort::Clock::duration zero = MpuPort::Clock::duration::zero();
    MpuPort& port_;
    MpuPort::Clock::duration remaining_ = mpu_wait_budget;
    MpuPort::Clock::time_point limit_;
    StoppedTime stopped_;
};

} // namespace

StoppedTime::StoppedTime(MpuPort& p)
    : port_(p), looked_(p.now()), continues_(platform::continue_count()) {}

MpuPort::Clock::duration StoppedTime::since_last_look() {
    const auto now = port_.now();
    const unsigned continues = platform::continue_count();
    const auto stopped = continues != continues_ ? now - looked_ : MpuPort::Clock::duration::zero();
    looked_ = now;
    continues_ = continues;
    return stopped;
}

void mpu_flush_input(MpuPort& p) {
    // Against a port that never stops sending, what is waiting now is never all read: the flush
    // takes what a cable could have brought and leaves the rest to the next look.
    for (std::size_t n = 0; n < mpu_input_limit && p.input_ready(); ++n) p.read_data();
    platform::end_on_exit_signal();
}

bool mpu_command(MpuPort& p, std::uint8_t command) {
    WaitBudget budget(p);
    mpu_flush_input(p);
    p.write_command(command);
    std::uint8_t last = 0x00;
    // A healthy interface is heard out until it falls silent: a byte after the acknowledgement
    // means it is not in the state the command asked for.
    while (budget.wait_for_byte()) {
        last = p.read_data();
        if (last == mpu_cmd_end) break;
    }
    return last == mpu_ack;
}

void mpu_reset(MpuPort& p) {
    int attempts = mpu_reset_attempts;
    while (attempts > 0 && !mpu_command(p, mpu_cmd_reset)) --attempts;
    if (attempts == 0) port_failure(p.failure_reason());
}

void mpu_enter_uart(MpuPort& p) {
    mpu_reset(p);
    int attempts = mpu_uart_attempts;
    while (attempts > 0 && !mpu_command(p, mpu_cmd_uart)) {
        mpu_reset(p);
        --attempts;
    }
    if (attempts == 0) port_failure(p.failure_reason());
}

void mpu_write(MpuPort& p, std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) {
        // Whatever arrives while we write is not an answer to what we are writing.
        mpu_flush_input(p);
        // A second without progress is a dead interface, unless the program was stopped in it.
        StoppedTime stopped(p);
        bool ready = p.wait_output_until(p.now() + mpu_write_limit);
        while (!ready && stopped.since_last_look() > MpuPort::Clock::duration::zero())
            ready = p.wait_output_until(p.now() + mpu_write_limit);
        if (!ready) port_failure(p.failure_reason());
        // A paced port: the byte waits out the gap since the one before.
        if (p.byte_gap > MpuPort::Clock::duration::zero()) {
            const auto due = p.last_write + p.byte_gap;
            while (p.now() < due) {
                platform::end_on_exit_signal();
                std::this_thread::sleep_for(due - p.now());
            }
            p.last_write = p.now();
        }
        p.write_data(b);
        p.wire_free = std::max(p.now(), p.wire_free) + midi_byte_time;
    }
    mpu_flush_input(p);
}

std::vector<std::uint8_t> mpu_read_reply(MpuPort& p) {
    WaitBudget budget(p);
    std::vector<std::uint8_t> reply;
    std::uint8_t last = 0x00;
    while (last != k1::sysex_end && reply.size() < mpu_input_limit) {
        if (!budget.wait_for_byte()) break;
        const std::uint8_t b = p.read_data();
        // While the last byte written is still on the wire, the K1 has not had all of it: what
        // comes now is another device's, or an answer to something earlier.
        if (p.now() < p.wire_free) continue;
        last = b;
        reply.push_back(b);
    }
    return reply;
}

} // namespace midi
