#include "shell/resource_text.hpp"

namespace shell {

std::string wave_names_table() { return std::string(wave_count * wave_name_width, ' '); }
std::string help_text_table() { return std::string(help_lines * 80, ' '); }
std::string resource_block() { return wave_names_table() + help_text_table(); }

} // namespace shell
