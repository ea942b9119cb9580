// The command line: the port's own --options, anywhere until "--", and the command tail, made of
// every other argument, which names the library and may carry the colour option letter. The one
// argument after "--" is the library name as it stands. A pure function of the arguments;
// nothing here prints.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "midi/k1_sysex.hpp"

namespace shell {

struct CommandLine {
    // --options
    std::string port_spec;          // --port, empty for the first rawmidi port found
    int baud = midi::k1::midi_baud; // --baud
    int sync_fd = -1;               // --sync-fd, -1 for none
    bool list_ports = false;
    bool help = false;
    bool version = false;
    // --scratch, --keep, --note: the slot F5 auditions in (0..63), the slots Enter overwrites kept
    // for F8, and the test note's key (0..127), which every audition and send then plays.
    std::optional<int> scratch_slot;
    bool keep = false;
    std::optional<int> note;
    // Set when the arguments cannot be used: one line saying why (a pointer to --help follows it).
    std::string error;

    // The arguments that are not options, joined with single blanks, leading blanks removed; the
    // name after "--" last.
    std::string command_tail;
    // The colour option letter in upper case, 0 for none.
    char option_letter = 0;
    // The library named by the tail, or the name after "--" exactly; empty for the default.
    std::string file_name;
};

// `args` are the arguments after the program's name.
CommandLine parse_command_line(const std::vector<std::string>& args);

// Splits a command tail into the library name and the option letter. A "/" introduces the letter
// only when exactly one letter follows it and then the end or a blank, because a Linux path is
// full of "/": the first such "/" counts, the text before it right-trimmed is the name, and the
// rest of the tail is ignored. Without one the whole tail is the name.
void split_command_tail(const std::string& tail, std::string& file_name, char& option_letter);

// The usage lines printed by --help, made from the options table (its test hooks left out).
std::string usage_text();

// The second line of a usage error, after the line saying what was wrong.
inline constexpr const char* usage_pointer = "Try 'corvane --help'.";

// The line --version prints.
std::string version_text();

} // namespace shell
