// What the commands share inside the tool: parsed arguments and the diagnostics reporter.
// Each command is a plain function from its arguments to an exit status.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "library_file.hpp"

namespace corvlib {

struct Parsed {
    std::vector<std::string> positional;
    std::map<std::string, std::string> values; // option name -> value ("" for a flag)
};

struct Reporter {
    std::ostream& err;
    int errors = 0;
    void warn(const std::string& t) { err << "corvane-lib: warning: " << t << "\n"; }
    void error(const std::string& t) {
        err << "corvane-lib: " << t << "\n";
        ++errors;
    }
};

// A library entry for one patch as `build` makes it: its name, derived measures, no comment.
Entry entry_from(const Single& data);

int build_command(const Parsed& p, std::ostream& err);
int list_command(const Parsed& p, std::ostream& out, std::ostream& err);
int check_command(const Parsed& p, std::ostream& out, std::ostream& err);
int export_command(const Parsed& p, std::ostream& err);

} // namespace corvlib
