// A MIDI port that is only a byte stream (ALSA rawmidi, a tty, a pty) made to look like an
// MPU-401: it has no reset or UART command, so it answers each command itself, with 0xFE when
// the device is open or can be opened, and with nothing when it cannot, so that the driver's
// retries run and end in the failure exit with the reason kept here.
// Opens the device when told to or at the first command, and keeps it open; reads the device
// from then on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "midi/port.hpp"

struct pollfd;

namespace midi {

class StreamPort : public MpuPort {
  public:
    bool input_ready() override;
    std::uint8_t read_data() override;
    void write_command(std::uint8_t command) override;
    bool wait_output_until(Clock::time_point deadline) override;
    void write_data(std::uint8_t byte) override;
    bool wait_input_until(Clock::time_point deadline) override;
    Clock::time_point now() override { return Clock::now(); }
    std::string failure_reason() const override { return reason_; }

    bool is_open() const { return open_; }
    // Opens the device now, unless it is open already; false, with failure_reason() saying
    // why, when it cannot be. The next command is then acknowledged as usual.
    bool open();

  protected:
    enum class Ready { yes, timed_out, failed };

    // poll() on the device's descriptors until one is ready or the deadline passes, waking for
    // an exit signal too, which ends the program. The result and errno are poll()'s; the exit
    // signal's descriptor is never among the ones counted.
    static int poll_until(pollfd* fds, std::size_t n, Clock::time_point deadline);

    // The device underneath, never blocking. On failure each calls fail() with the reason.
    virtual bool device_open() = 0;
    virtual void device_close() = 0;
    // Bytes read (> 0), 0 when nothing has arrived, < 0 when the device failed.
    virtual long device_read(std::uint8_t* buf, std::size_t n) = 0;
    // Bytes written (> 0), 0 when the device cannot take one now, < 0 when it failed.
    virtual long device_write(const std::uint8_t* buf, std::size_t n) = 0;
    virtual Ready device_wait(bool for_output, Clock::time_point deadline) = 0;
    // The name the user gave, for messages.
    virtual std::string device_name() const = 0;

    void fail(std::string reason) { reason_ = std::move(reason); }
    // Closes the device after a failure: the next command tries to open it again.
    void lost();

  private:
    // Reads what has arrived, up to `limit` bytes; while a command is being answered it is stale.
    void pump(std::size_t limit);
    std::string reason_for_stall() const;

    bool open_ = false;
    // Between a command and the next data byte the emulated interface is answering that
    // command: nothing but its acknowledgement can come, so waits end at once.
    bool answering_command_ = true;
    bool ack_pending_ = false;
    std::deque<std::uint8_t> input_;
    std::string reason_ = "the MIDI port was never opened";
};

} // namespace midi
