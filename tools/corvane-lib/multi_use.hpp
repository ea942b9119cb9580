// Which multis play which singles: what `send` tells before it overwrites slots that multis of
// the same memory play. Pure: the multis come as the block dumps the K1 sent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "midi/k1_messages.hpp"

namespace corvlib {

// For each slot of `slots` (0..127, in their order) that a section of a multi plays, a line
// naming the multis that do, in their order: "IA7 is played by 2 multis: IA-1 "Init" and IB-3
// "Strings"". Consecutive slots that the same multis play share a line ("IA1-IA8 are each played
// by ..."). A section that is off plays nothing. `blocks` are sound block dumps of multis,
// `banks` which block each is.
std::vector<std::string> played_by(const std::vector<std::vector<std::uint8_t>>& blocks,
                                   const std::vector<midi::k1::Bank>& banks,
                                   const std::vector<int>& slots);

} // namespace corvlib
