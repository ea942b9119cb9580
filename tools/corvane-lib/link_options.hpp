// Where the K1 is: --port, --channel and --baud of the commands that talk to it, read into the
// one midi::Link; and the one report of a port that stopped the work.
#pragma once

#include <ostream>
#include <string>

#include "command_parts.hpp"
#include "midi/link.hpp"
#include "platform/exits.hpp"

namespace corvlib {

// Reads --port, --channel and --baud into `link`, those of them that are given. False when one is
// unusable, the usage error then written to `err`.
bool read_link(const Parsed& p, midi::Link& link, std::ostream& err);

// Why the port stopped the work, for a message that goes on with what was done: the port's
// failure with its reason, or "interrupted" for an exit signal.
std::string port_trouble(const std::string& reason);
std::string port_trouble(const platform::ProgramExit& e);

} // namespace corvlib
