// `send`: puts one group of a library into consecutive K1 slots, one single dump at a time, after
// keeping what those slots held in a backup file, and reads them back when asked to. Sends through
// the same conversation as the browser (midi/send.hpp), without its program changes.
#pragma once

#include <ostream>
#include <string>

#include "command_parts.hpp"

namespace corvlib {

// A slot by its K1 name, IA1 ... eD8; -1 for any other text.
int slot_number(const std::string& text);

int send_command(const Parsed& p, std::ostream& out, std::ostream& err);

} // namespace corvlib
