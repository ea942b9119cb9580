// What the commands share inside the tool: what a command is handed, the exit statuses, the
// diagnostics reporter and the library pieces more than one command reads with. Each command is
// a plain function from its invocation to an exit status (commands.hpp lists them).
#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "library_file.hpp"
#include "midi/link.hpp"
#include "platform/visible_text.hpp"

namespace corvlib {

// The exit statuses, all of them: a signal N that ended a command gives 128 + N
// (command_table.cpp).
constexpr int status_ok = 0, status_failure = 1, status_usage = 2;
constexpr int status_after_signal(int sig) {
    return 128 + sig;
}

struct Parsed {
    std::vector<std::string> positional;
    std::map<std::string, std::string> values; // option name -> value ("" for a flag)
    bool has(const std::string& option) const { return values.count(option) > 0; }
};

// What a command is run with: its arguments, where the K1 is (--port, --channel and --baud, read
// once for every command that has them), and the two streams.
struct Invocation {
    const Parsed& args;
    midi::Link link;
    std::ostream& out;
    std::ostream& err;
};

// Every message line of the tool goes out through here: a file name or a word typed by the user
// may hold control bytes, and they are shown spelled out, never sent to the terminal.
inline void say(std::ostream& err, const std::string& text) {
    err << "corvane-lib: " << platform::visible_text(text) << "\n";
}

// A usage error: one line saying what was wrong, then where the help is. Returns status_usage.
int usage_error(std::ostream& err, const std::string& why);

struct Reporter {
    explicit Reporter(std::ostream& to) : err(to) {}
    std::ostream& err;
    int errors = 0;
    // Warnings of one kind past the first few are counted, not shown: a file of a million
    // faults must not become a million lines.
    static constexpr int shown_per_kind = 5;
    std::map<std::string, long> counted; // kind -> warnings of it so far
    void warn(const std::string& t) { say(err, "warning: " + t); }
    void error(const std::string& t) {
        say(err, t);
        ++errors;
    }
    void warn_counted(const std::string& kind, const std::string& t) {
        if (++counted[kind] <= shown_per_kind) warn(t);
    }
    // One line for each kind of which more were counted than shown; the kind reads as a
    // heading ("bank.syx: values outside the K1's ranges").
    void report_unshown() {
        for (const auto& [kind, n] : counted)
            if (n > shown_per_kind)
                warn(kind + ": " + std::to_string(n - shown_per_kind) + " more not shown");
        counted.clear();
    }
};

struct ReadResult;
struct Diagnostic;
struct Unshown;
// Tells `rep` what reading the SysEx input `path` found (see input_report.cpp).
void report_reading(Reporter& rep, const std::string& path, const ReadResult& found);
// The diagnostics of reading `path`, each with its offset, and a line for each kind of which more
// were counted than kept.
void report_diagnostics(Reporter& rep, const std::string& path,
                        const std::vector<Diagnostic>& warnings,
                        const std::vector<Diagnostic>& errors, const std::vector<Unshown>& unshown);

// Reads the library at `path` (as read_input allows) and checks it as corvane does; on any
// refusal tells `rep` why and returns nothing.
std::optional<LibraryView> open_library(const std::string& path, Reporter& rep);

// The group of `lib` named `name` (UTF-8, trailing blanks not counted), 1..N; 0, with the message
// on `rep` naming the groups there are, when there is none.
int find_group(const LibraryView& lib, const std::string& name, const std::string& lib_path,
               Reporter& rep);

// --format tsv|csv of `list` and `dupes`: false, with the usage error on `err`, for anything else.
bool read_format(const Parsed& p, bool& csv, std::ostream& err);
// One line of fields, tab-separated or as CSV.
void write_row(std::ostream& out, const std::vector<std::string>& fields, bool csv);

// A library entry for one patch as `build` makes it: its name, derived measures, no comment.
Entry entry_from(const PatchRecord& data);

} // namespace corvlib
