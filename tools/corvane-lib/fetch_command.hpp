// `fetch`: asks a K1 for its single patches, bank by bank, and makes a library of what it sends.
// Talks to the K1 through the same conversation as the browser (midi/bank_fetch.hpp).
#pragma once

#include <ostream>

#include "command_parts.hpp"

namespace corvlib {

int fetch_command(const Parsed& p, std::ostream& err);

} // namespace corvlib
