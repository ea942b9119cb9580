// How patches and K1 slots meet in the library tool: the comment a patch gets when nobody gave
// it one, and the slots an exported file overwrites. Pure functions.
#pragma once

#include <string>
#include <vector>

#include "library_file.hpp"

namespace corvlib {

// "from IA1": the slot the patch's dump was addressed to, as the browser names slots; blank
// when the dump named no K1 memory (slot -1).
std::string origin_comment(int slot);

// The slots that `count` patches exported from IA1 on are addressed to: "IA1", "IA1-iA8",
// "IA1-eD8" (past 128 patches they start again at IA1); empty for none.
std::string export_slots(std::size_t count);

} // namespace corvlib
