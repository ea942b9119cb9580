// The K1's 256 source-wave names: the one table of them. mkres writes it into corvane's resource
// block, from which the browser reads the names (never from here), and the library tool prints
// them. Owns no state.
#pragma once

#include <string>

namespace library {

constexpr int wave_name_width = 17;
constexpr int wave_count = 256;

// 256 x 17 characters, entry w naming K1 wave w + 1, blank padded.
std::string wave_names_table();
// The name of K1 wave 1..256, without its padding; empty for any other number.
std::string wave_name(int wave);

} // namespace library
