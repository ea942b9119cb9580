// The tables of the resource block: the K1's 256 source-wave names and the title screen's help
// text. The build writes them into the block appended to `corvane`; the program reads them back
// from there, never from these tables.
#pragma once

#include <string>

namespace shell {

constexpr int wave_name_width = 17;
constexpr int wave_count = 256;
constexpr int help_lines = 18;

// 256 x 17 characters, entry w naming K1 wave w + 1, blank padded.
std::string wave_names_table();
// 18 lines of exactly 80 characters, no line ends.
std::string help_text_table();
// The whole block as appended: wave names, then help text (the 4-byte position follows it).
std::string resource_block();

} // namespace shell
