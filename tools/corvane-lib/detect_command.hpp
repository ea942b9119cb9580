// `detect`: finds the MIDI channel a K1 listens on by asking for its machine ID on every channel.
#pragma once

#include <ostream>

#include "command_parts.hpp"

namespace corvlib {

int detect_command(const Parsed& p, std::ostream& out, std::ostream& err);

} // namespace corvlib
