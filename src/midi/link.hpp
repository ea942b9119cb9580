// State of the MIDI link: the port chosen on the command line and, once it is open (an explicit
// --port at start-up, else at the first send), the open port. Owned by the midi subsystem.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "midi/k1_sysex.hpp"

namespace midi {

class MpuPort;

struct Link {
    int channel = k1::first_channel; // the K1's MIDI channel, 1..16
    std::string port_spec;           // --port, empty for the first rawmidi port found
    int baud = k1::midi_baud;        // --baud, for a serial tty
    std::shared_ptr<MpuPort> port;   // made when first opened and kept
    // --gap: the least time between two bytes handed to the port. Some USB MIDI interfaces
    // drop or damage SysEx written at full speed; 0 writes as fast as the port takes bytes.
    std::chrono::microseconds gap{0};
};

} // namespace midi
