// The corvane-lib command: one table of its commands (command_table.cpp), each row a name, its
// usage, its options and the handler that runs it, one file a handler. The table reads the
// arguments, prints --help from itself, and turns every way a command ends into its exit status.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "command_parts.hpp"

namespace corvlib {

// args excludes the program name. Reports on `out` and `err` and returns the exit status.
int run_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The whole help, as --help prints it.
std::string usage_text();

// The handlers, one file each (NAME_command.cpp); run only through run_command, which has checked
// their options and the number of their arguments.
int build_command(const Invocation& call);
int list_command(const Invocation& call);
int check_command(const Invocation& call);
int export_command(const Invocation& call);
int fetch_command(const Invocation& call);
int dupes_command(const Invocation& call);
int send_command(const Invocation& call);
int detect_command(const Invocation& call);
int show_command(const Invocation& call);
int diff_command(const Invocation& call);
int similar_command(const Invocation& call);
int backup_command(const Invocation& call);
int restore_command(const Invocation& call);
int multis_command(const Invocation& call);
int doctor_command(const Invocation& call);

} // namespace corvlib
