// The port driver: reset, UART mode, writing bytes and collecting the K1's reply, with the
// MPU-401's attempt counts and its 0.1 s wait budget. Keeps no state between calls except the
// port's wire clock. Throws midi::PortFailure (midi/port_failure.hpp) when the interface does
// not acknowledge or cannot take bytes, and through the signal exit when an exit signal comes
// while it waits. Every call is bounded in time and in memory, whatever the port sends; time the
// program spends stopped (Ctrl+Z, SIGSTOP) is not counted against any of its waits.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "midi/k1_sysex.hpp"
#include "midi/port.hpp"

namespace midi {

using namespace std::chrono_literals;

// Every command and every reply collection may wait 0.1 s in all: long enough for a K1 to answer
// a dump, short enough that an absent interface is given up on quickly.
constexpr MpuPort::Clock::duration mpu_wait_budget = 100ms;
// How long the MIDI wire takes to carry one byte.
constexpr MpuPort::Clock::duration midi_byte_time = k1::byte_time;
// An interface that will not take a byte for this long is dead (the MPU-401 itself sets no limit).
constexpr MpuPort::Clock::duration mpu_write_limit = 1s;
// No command or reply collection lasts longer than this after the wire is free, however many
// bytes come. On a MIDI cable bytes come with gaps, and waiting in the gaps uses the budget up;
// only a port faster than any cable (a pty, a device that is no MIDI port) could keep a
// collection going without them.
constexpr MpuPort::Clock::duration mpu_call_limit = 2 * mpu_wait_budget;
// More bytes than a cable carries in mpu_call_limit: a flush, or a reply, ends there. The K1's
// answer is 7 bytes.
constexpr std::size_t mpu_input_limit = 1024;

constexpr std::uint8_t mpu_cmd_reset = 0xFF;
constexpr std::uint8_t mpu_cmd_uart = 0x3F;
constexpr std::uint8_t mpu_ack = 0xFE;
// The MPU-401 sends this instead of an acknowledgement in some states; it ends a command at once.
constexpr std::uint8_t mpu_cmd_end = 0xE0;

constexpr int mpu_reset_attempts = 4;
constexpr int mpu_uart_attempts = 3;

// The time the program spent stopped: while it is stopped nothing is read, so a wait that a stop
// fell into has not waited for the K1 at all. Each wait asks after each look at the port; a
// continue since the last look means that all the time since then was stopped time, which the
// wait then adds to its deadline (so a deadline passed while stopped gets one more look at what
// has come meanwhile). Without a continue the answer is zero, and the deadline stands.
class StoppedTime {
  public:
    explicit StoppedTime(MpuPort& p);
    MpuPort::Clock::duration since_last_look();

  private:
    MpuPort& port_;
    MpuPort::Clock::time_point looked_;
    unsigned continues_;
};

void mpu_flush_input(MpuPort& p);
bool mpu_command(MpuPort& p, std::uint8_t command);
void mpu_reset(MpuPort& p);
void mpu_enter_uart(MpuPort& p);
void mpu_write(MpuPort& p, std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> mpu_read_reply(MpuPort& p);

} // namespace midi
