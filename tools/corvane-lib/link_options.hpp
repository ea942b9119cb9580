// Where the K1 is: --port, --channel and --baud of the commands that talk to it (and --gap of
// those that send), read into the one midi::Link; and the one report of a port that stopped the
// work.
#pragma once

#include <ostream>
#include <string>

#include "command_parts.hpp"
#include "midi/answers.hpp"
#include "midi/link.hpp"
#include "platform/exits.hpp"

namespace corvlib {

// Reads --port, --channel, --baud and --gap into `link`, those of them that are given. False when one is
// unusable, the usage error then written to `err`.
bool read_link(const Parsed& p, midi::Link& link, std::ostream& err);

// Why the port stopped the work, for a message that goes on with what was done: the port's
// failure with its reason, or "interrupted" for an exit signal.
std::string port_trouble(const std::string& reason);
std::string port_trouble(const platform::ProgramExit& e);

// What to try when the K1 finds a dump damaged, or a read-back differs from what was sent: an
// interface that loses bytes of SysEx written at full speed.
inline constexpr const char* gap_advice =
    "if the MIDI interface loses bytes of SysEx sent at full speed, --gap 1000 paces them";

// Why the dump into `name` ("IA5", "INT I") stopped a send or a restore, from the K1's answer:
// not written with the K1's reason, or not confirmed with what to check.
std::string stop_reason(const std::string& name, const midi::Answer& a, int channel);

} // namespace corvlib
