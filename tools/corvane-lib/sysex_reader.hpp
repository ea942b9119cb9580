// Reads a file as a stream of MIDI System Exclusive messages and takes the K1 single patches
// out of it; multis are counted. Everything else is skipped with a warning; a message that is cut short or fails
// its checksum is an error, because a library built from it would send damaged patches.
#pragma once

#include <string>
#include <vector>

#include "patch_ranges.hpp"

namespace corvlib {

struct FoundPatch {
    PatchRecord data;
    long offset; // where its message starts in the file
    int number;  // 1.. in file order
    int slot;    // 0..127, the K1 slot its dump names; -1 when it names no K1 memory
};

struct Diagnostic {
    long offset;
    std::string text;
    std::string kind = {}; // what all of its sort share, e.g. "truncated SysEx messages"
};

// Diagnostics of one kind past the first few are only counted: a file of nothing but F0 bytes
// would otherwise give one line (and one string in memory) for every byte.
constexpr int diagnostics_per_kind = 5;

struct Unshown {
    std::string kind;
    long count;
    bool error;
};

struct ReadResult {
    std::vector<FoundPatch> patches;
    std::vector<Diagnostic> warnings;
    std::vector<Diagnostic> errors; // empty when the file can be used
    std::vector<Unshown> unshown;   // kinds of which more were found than kept above
    long multis = 0;                // multis in one-multi and block dumps, which are not taken
};

ReadResult read_sysex_stream(const std::vector<std::uint8_t>& bytes);

} // namespace corvlib
