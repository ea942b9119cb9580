// Sending one patch to the K1 and the port listing of --list-ports.
// Reads the window state and the library; writes the status field, send_status, the status timer
// and the sent marks. Talks to the port only through the port driver.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace shell {
struct World;
}

namespace midi {

// Sends the highlighted patch to dest_slot and shows the K1's answer in the status field.
// May end the program with the MIDI-interface failure exit.
void send_patch(shell::World& w);
void send_program_change(shell::World& w, int program, int channel);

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
