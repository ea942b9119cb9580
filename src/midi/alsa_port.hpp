// The `alsa-raw` back end: an ALSA rawmidi port through libasound (loaded on first use, see
// alsa_library.hpp), opened without blocking in both directions. Ports are found as `amidi -l`
// finds them; none are found when libasound cannot be loaded.
#pragma once

#include <string>
#include <vector>

#include "midi/stream_port.hpp"

struct _snd_rawmidi;

namespace midi {

struct AlsaLibrary;

struct RawmidiPort {
    std::string device; // "hw:1,0,0"
    std::string name;
    bool input = false;
    bool output = false;
};

std::vector<RawmidiPort> rawmidi_ports();

// The ALSA device for a --port text: the first port with output when it is empty; else a port
// whose name is exactly the text, or whose device is, or whose name contains it ignoring case;
// else the text itself, taken as an ALSA device name ("hw:1,0,0", "virtual"), with found false.
struct RawmidiChoice {
    std::string device;
    bool found = false;
};
RawmidiChoice choose_rawmidi_device(const std::string& port_name, const std::vector<RawmidiPort>& ports);

class AlsaPort : public StreamPort {
  public:
    explicit AlsaPort(std::string port_name) : spec_(std::move(port_name)) {}
    ~AlsaPort() override;

  protected:
    bool device_open() override;
    void device_close() override;
    long device_read(std::uint8_t* buf, std::size_t n) override;
    long device_write(const std::uint8_t* buf, std::size_t n) override;
    Ready device_wait(bool for_output, Clock::time_point deadline) override;
    std::string device_name() const override { return device_.empty() ? spec_ : device_; }

  private:
    std::string spec_;
    std::string device_;
    const AlsaLibrary* alsa_ = nullptr; // set by the first open
    _snd_rawmidi* in_ = nullptr;
    _snd_rawmidi* out_ = nullptr;
};

} // namespace midi
