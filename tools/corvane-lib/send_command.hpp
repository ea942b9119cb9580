// `send`: puts one group of a library into consecutive K1 slots, one single dump at a time, after
// keeping what those slots held in a backup file. Talks to the K1 through the same MIDI back ends
// and port driver as the browser.
#pragma once

#include <ostream>
#include <string>

#include "command_parts.hpp"

namespace corvlib {

// Where the K1 is: the options `fetch`, `send` and `detect` share.
struct Link {
    std::string port; // as --port gives it; empty: the first rawmidi port
    int channel = 1;  // 1-16
    int baud = midi::k1::midi_baud; // of a serial tty
};

// Reads --port, --channel and --baud into `link`. False when one is unusable, the message then
// written to `err`.
bool read_link(const Parsed& p, Link& link, std::ostream& err);

// A slot by its K1 name, IA1 ... eD8; -1 for any other text.
int slot_number(const std::string& text);

int send_command(const Parsed& p, std::ostream& out, std::ostream& err);

} // namespace corvlib
