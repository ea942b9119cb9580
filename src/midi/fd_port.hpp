// The `fd` back end: a MIDI port reached as a file path (a rawmidi device node, a serial tty, a
// pty). A tty is put into raw mode at the chosen baud rate, 31,250 unless told otherwise.
#pragma once

#include <string>

#include "midi/stream_port.hpp"

namespace midi {

class FdPort : public StreamPort {
  public:
    FdPort(std::string path, int baud) : path_(std::move(path)), baud_(baud) {}
    ~FdPort() override;

  protected:
    bool device_open() override;
    void device_close() override;
    long device_read(std::uint8_t* buf, std::size_t n) override;
    long device_write(const std::uint8_t* buf, std::size_t n) override;
    Ready device_wait(bool for_output, Clock::time_point deadline) override;
    std::string device_name() const override { return path_; }

  private:
    std::string path_;
    int baud_;
    int fd_ = -1;
};

} // namespace midi
