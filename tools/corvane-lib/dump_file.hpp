// A file of K1 dumps as `restore` and `multis` read it: every block dump (of singles or of
// multis) and every one-single and one-multi dump, from a SysEx file or from the SysEx events of
// a Standard MIDI File, with where each lies and what it writes into. Other messages are skipped
// with a warning; a dump that is cut short or fails a checksum is an error, because putting it
// into a K1 would store damaged patches. Pure functions on bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "midi/k1_messages.hpp"
#include "sysex_reader.hpp"

namespace corvlib {

struct FileDump {
    midi::k1::DumpTarget target;
    std::vector<std::uint8_t> message; // F0 ... F7 as in the file, real-time bytes taken out
    long offset;                       // where it starts in the file
};

struct DumpFile {
    std::vector<FileDump> dumps;      // whole and sound, in file order
    std::vector<Diagnostic> warnings; // messages skipped
    std::vector<Diagnostic> errors;   // empty when the file can be used
    // Of each kind only the first diagnostics_per_kind are kept: a file of nothing but faults
    // must not become as many lines.
    std::vector<Unshown> unshown;
};

// Reads `bytes`; `refusal` says why when they are neither a SysEx nor a MIDI file.
DumpFile read_dump_file(const std::vector<std::uint8_t>& bytes, std::string& refusal);

// "3 blocks, 2 single dumps and 1 multi dump", from what the file holds.
std::string dump_count_text(const std::vector<FileDump>& dumps);

} // namespace corvlib
