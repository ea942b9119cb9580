// Sending one patch to the K1 and the port listing of --list-ports.
// Takes the link and plain values and returns what the K1 answered; never draws and never
// touches the library. Talks to the port only through the port driver.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "library/library.hpp"
#include "midi/state.hpp"

namespace midi {

using PatchRecord = std::span<const std::uint8_t, library::patch_record_size>;

// What became of one send.
struct SendOutcome {
    int code;           // the K1's reply code (see reply_code)
    std::string status; // the status text, 11 characters
    bool written;       // the K1 took the patch into the slot
};

// The outcome of a record that may not go on the wire at all, or nothing when it may.
std::optional<SendOutcome> refusal(PatchRecord data);

// Sends `data` to slot 0..127 of the K1 on `channel` (1..16): program changes around the dump,
// then the K1's answer. A refused record goes nowhere. Opens the link's port at the first send;
// may end the program with the port failure.
SendOutcome send_patch(Link& link, PatchRecord data, int slot, int channel);
void send_program_change(Link& link, int program, int channel);

// The K1's answer to a dump as its code: 0x40 written (only behind the K1's own header on this
// channel), 0x41..0x43 its refusals, 0x44 for an empty reply (or one of other devices' channel,
// system common and real-time messages only), -1 for a reply that carries no code the K1 sends.
// A pure function of the bytes.
int reply_code(const std::vector<std::uint8_t>& reply, int channel);

// The rawmidi ports found, for --list-ports: a heading line, then one line per port with its
// directions, device and name. Empty when there is none.
std::vector<std::string> port_listing();

// When port_listing() finds none: lines for the error stream saying what to check, from what
// `snd_dir` (the kernel's sound devices, /dev/snd) holds.
std::vector<std::string> no_port_advice(const std::string& snd_dir = "/dev/snd");

} // namespace midi
