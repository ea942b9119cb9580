// The corvane-lib command: build, list, check, export and fetch, each a plain operation over its
// arguments that reports on `out`/`err` and returns the exit status.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace corvlib {

constexpr int status_ok = 0, status_failure = 1, status_usage = 2;

// args excludes the program name.
int run_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

std::string usage_text();

} // namespace corvlib
