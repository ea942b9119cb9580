// An in-process MPU-401 on a virtual clock: it answers commands as a script says, delivers
// MIDI input at chosen moments, and records every command and data byte with the time it was
// written. Waiting moves the clock straight to the next arrival or to the deadline, so a test
// of the 0.1 s budget runs in microseconds and never depends on the machine's speed.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "midi/mpu.hpp"
#include "midi/port.hpp"

namespace testing_support {

class FakeMpu : public midi::MpuPort {
  public:
    using duration = Clock::duration;

    struct Written {
        bool command; // false: a data byte
        std::uint8_t byte;
        Clock::time_point at;
    };

    // Bytes the interface sends after a command, each with its delay after the command.
    struct Answer {
        duration after;
        std::uint8_t byte;
    };

    FakeMpu() : t(Clock::time_point{} + std::chrono::hours(1)) {}

    // By default every command is acknowledged 50 µs after it was written.
    std::function<std::vector<Answer>(std::uint8_t command)> on_command = [](std::uint8_t) {
        return std::vector<Answer>{{std::chrono::microseconds(50), midi::mpu_ack}};
    };
    // Called for each data byte after it was recorded (a simulated K1 hooks in here).
    std::function<void(std::uint8_t)> on_data;

    // A byte arriving at MIDI IN `after` from now.
    void arrive(duration after, std::uint8_t byte) { schedule(t + after, byte); }
    void arrive(duration after, const std::vector<std::uint8_t>& bytes, duration spacing) {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            schedule(t + after + spacing * static_cast<int>(i), bytes[i]);
    }

    std::vector<std::uint8_t> commands() const { return bytes_of(true); }
    std::vector<std::uint8_t> data() const { return bytes_of(false); }
    std::size_t pending() const { return incoming_.size(); }

    bool input_ready() override {
        return flood || (!incoming_.empty() && incoming_.front().at <= t);
    }
    std::uint8_t read_data() override {
        if (flood) {
            ++flood_read;
            t += flood_spacing;
            return *flood;
        }
        std::uint8_t b = incoming_.front().byte;
        incoming_.pop_front();
        return b;
    }
    void write_command(std::uint8_t c) override {
        written.push_back({true, c, t});
        for (const Answer& a : on_command(c)) schedule(t + a.after, a.byte);
    }
    bool wait_output_until(Clock::time_point deadline) override {
        if (!output_dead) return true;
        t = std::max(t, deadline);
        return false;
    }
    void write_data(std::uint8_t b) override {
        written.push_back({false, b, t});
        if (on_data) on_data(b);
    }
    bool wait_input_until(Clock::time_point deadline) override {
        ++waits;
        if (input_ready()) return true;
        if (!incoming_.empty() && incoming_.front().at <= deadline) {
            t = incoming_.front().at;
            return true;
        }
        t = std::max(t, deadline);
        return false;
    }
    Clock::time_point now() override { return t; }
    std::string failure_reason() const override { return "no answer from the simulated MPU-401"; }

    Clock::time_point t;
    std::vector<Written> written;
    bool output_dead = false;
    int waits = 0;
    // A port that never stops sending: this byte is always waiting, and each read of it moves
    // the clock on by the spacing (zero: faster than anything can read).
    std::optional<std::uint8_t> flood;
    duration flood_spacing{};
    long flood_read = 0;

  private:
    struct Arrival {
        Clock::time_point at;
        std::uint8_t byte;
    };
    void schedule(Clock::time_point at, std::uint8_t b) {
        auto it = incoming_.begin();
        while (it != incoming_.end() && it->at <= at) ++it;
        incoming_.insert(it, {at, b});
    }
    std::vector<std::uint8_t> bytes_of(bool command) const {
        std::vector<std::uint8_t> out;
        for (const Written& w : written)
            if (w.command == command) out.push_back(w.byte);
        return out;
    }
    std::deque<Arrival> incoming_;
};

} // namespace testing_support
