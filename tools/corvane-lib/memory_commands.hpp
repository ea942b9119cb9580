// The commands about a K1's whole memory: `backup` keeps all its blocks in one file, `restore`
// puts a file of dumps back, `multis` lists the multis of a file, and `doctor` finds what is wrong
// with the link to a K1. Each is a plain function from its arguments to an exit status.
#pragma once

#include <ostream>

#include "command_parts.hpp"

namespace corvlib {

int backup_command(const Parsed& p, std::ostream& out, std::ostream& err);
int restore_command(const Parsed& p, std::ostream& out, std::ostream& err);
int multis_command(const Parsed& p, std::ostream& out, std::ostream& err);
int doctor_command(const Parsed& p, std::ostream& out, std::ostream& err);

} // namespace corvlib
