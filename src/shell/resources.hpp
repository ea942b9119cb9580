// Loading the resource block (wave names, help text) from the end of the program's own file.
// Reads the file only; sets w.res and leaves w.shell.file_name naming the program file.
#pragma once

#include <string>

namespace shell {

struct World;

// The running executable, so the block is found from any directory and under any name.
inline const std::string own_program_file = "/proc/self/exe";

// The ELF section that holds a second copy of the block, for a program that has been stripped.
inline constexpr char resource_section[] = ".corvane.resources";

// Reads w.shell.program_file (the running executable when empty). A file that cannot be opened
// ends the program with the missing program file report; a file without a sound block at its end
// ends it in the general error trap, naming the file.
void load_resources(World& w);

} // namespace shell
