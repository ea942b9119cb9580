// Standard MIDI Files as a source of K1 patches. K1 collections are often shared as .mid files
// whose tracks carry the dumps as SysEx events; this takes those messages out, in the order of
// the tracks, and hands them to the SysEx reader. Pure functions on bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sysex_reader.hpp"

namespace corvlib {

// True when the bytes begin with a MIDI file's header chunk, "MThd".
bool is_midi_file(const std::vector<std::uint8_t>& bytes);

// A run of stream bytes copied from consecutive file bytes.
struct StreamPiece {
    std::size_t stream_at;
    std::size_t file_at;
};

struct SmfSysex {
    // Every SysEx message of the file, each whole from F0 to F7, one after another, and the
    // bytes of escape events that stand outside any message.
    std::vector<std::uint8_t> stream;
    std::vector<StreamPiece> pieces; // ascending stream_at, the first at 0
    std::vector<Diagnostic> warnings;
    std::vector<Diagnostic> errors; // offsets in the file
    int tracks = 0;
};

// Reads chunks, track events, running status, meta events and both SysEx event forms: F0 (a
// message, or the first packet of one whose F7 comes in later packets) and F7 (the next packet
// of such a message, or else bytes sent as they stand). Never reads outside `bytes`.
SmfSysex read_smf(const std::vector<std::uint8_t>& bytes);

// Where stream byte `stream_offset` stands in the file.
long file_offset(const SmfSysex& s, long stream_offset);

// A build input of either kind, with every offset counted in the file. A file that is neither
// a SysEx file (its first byte F0) nor a MIDI file leaves `refusal` saying so.
ReadResult read_patch_input(const std::vector<std::uint8_t>& bytes, std::string& refusal);

} // namespace corvlib
