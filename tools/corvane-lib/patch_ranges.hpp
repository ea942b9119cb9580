// The value range of every parameter byte of a K1 single, and the per-source fields the measures
// are made of. Pure functions of a record; no files, no state. The messages that carry a record
// are midi/k1_messages.hpp's.
#pragma once

#include <string>
#include <vector>

#include "library/library_format.hpp"
#include "midi/k1_sysex.hpp"

namespace corvlib {

using library::PatchRecord;
using midi::k1::single_size;

// One parameter byte outside its K1 range.
struct RangeProblem {
    int offset;        // 0..86 within the record
    std::string field; // e.g. "volume", "S2 envelope attack"
    int value;
    std::string allowed; // e.g. "0-99"
};
std::vector<RangeProblem> k1_range_problems(const PatchRecord& patch);

// Source s (0..3) helpers, the per-source fields being interleaved S1..S4.
inline bool four_sources(const PatchRecord& p) {
    return (p[11] & 0x04) != 0;
}
inline bool source_muted(const PatchRecord& p, int s) {
    return (p[22] >> s) & 1;
}
inline bool key_track(const PatchRecord& p, int s) {
    return (p[35 + s] & 0x02) != 0;
}
// K1 wave number 1..256.
inline int wave_number(const PatchRecord& p, int s) {
    return (((p[35 + s] & 1) << 7) | p[31 + s]) + 1;
}
inline int fine_tune(const PatchRecord& p, int s) {
    return p[23 + s];
}
inline int coarse_or_key(const PatchRecord& p, int s) {
    return p[27 + s];
}
inline int env_level(const PatchRecord& p, int s) {
    return p[39 + s];
}
inline int env_delay(const PatchRecord& p, int s) {
    return p[43 + s];
}
inline int env_attack(const PatchRecord& p, int s) {
    return p[47 + s];
}
inline int env_decay(const PatchRecord& p, int s) {
    return p[51 + s];
}
inline int env_sustain(const PatchRecord& p, int s) {
    return p[55 + s];
}
inline int env_release(const PatchRecord& p, int s) {
    return p[59 + s];
}

} // namespace corvlib
