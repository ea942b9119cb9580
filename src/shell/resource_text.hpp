// The tables of the resource block: the K1's 256 source-wave names (library/wave_names.hpp keeps
// them) and the title screen's help text. The build writes them into the block appended to
// `corvane`; the program reads them back from there, never from these tables.
#pragma once

#include <string>

#include "library/wave_names.hpp"

namespace shell {

using library::wave_count;
using library::wave_name_width;
using library::wave_names_table;
constexpr int help_lines = 18;

// 18 lines of exactly 80 characters, no line ends.
std::string help_text_table();
// The whole block as appended: wave names, then help text (the 4-byte position follows it).
std::string resource_block();

} // namespace shell
