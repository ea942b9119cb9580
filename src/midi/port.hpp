// The MIDI interface as the port driver sees it: the two registers of an MPU-401 (data, and
// status/command) plus the clock the driver times its waits with. The real MPU-401, the byte-stream
// back ends (ALSA rawmidi, a tty or pty) and the tests' simulated interface all implement it.
// Knows nothing of patches or the screen; the driver (midi/mpu.hpp) is its only user.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace midi {

class MpuPort {
  public:
    using Clock = std::chrono::steady_clock;

    virtual ~MpuPort() = default;

    // Status bit 7 clear: a received byte is waiting at the data port.
    virtual bool input_ready() = 0;
    // Takes the waiting byte off the data port (only called when input_ready()).
    virtual std::uint8_t read_data() = 0;
    // A byte written to the status port: 0xFF reset, 0x3F UART mode.
    virtual void write_command(std::uint8_t command) = 0;
    // Waits until status bit 6 is clear (the interface will take a byte); false when the
    // deadline passed first or the interface has failed.
    virtual bool wait_output_until(Clock::time_point deadline) = 0;
    // A byte written to the data port: in UART mode it goes out on MIDI OUT.
    virtual void write_data(std::uint8_t byte) = 0;
    // Waits until input_ready() or the deadline. True at once when a byte is already waiting,
    // even past the deadline. May give up before the deadline when the interface knows that
    // nothing can arrive in time (an emulated command state has nothing but its acknowledgement).
    virtual bool wait_input_until(Clock::time_point deadline) = 0;
    virtual Clock::time_point now() = 0;
    // Why the interface does not answer or take bytes, for the failure exit's message.
    virtual std::string failure_reason() const = 0;

    // The wire clock: when the last byte written will have left on MIDI OUT. write() hands bytes
    // to a buffer long before they are sent, so the driver keeps this itself and charges its
    // wait budget only from this moment on.
    Clock::time_point wire_free{};
    // The least time between two bytes written (the link's --gap), and when the last one was.
    Clock::duration byte_gap{};
    Clock::time_point last_write{};
};

} // namespace midi
