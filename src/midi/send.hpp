// Sending one patch to the K1 and the port listing of --list-ports.
// Reads the window state and the library; writes the status field, send_status, the status timer
// and the sent marks. Talks to the port only through the port driver.
#pragma once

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

// One line per MIDI port found, for --list-ports.
std::vector<std::string> port_listing();

} // namespace midi
