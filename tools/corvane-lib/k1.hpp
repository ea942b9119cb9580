// K1 single-patch data and the SysEx messages that carry it: checksums, dump builders and the
// value range of every parameter byte. Pure functions; no files, no state.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "midi/k1_sysex.hpp"

namespace corvlib {

using midi::k1::block_dump_size;
using midi::k1::block_patches;
using midi::k1::channel_byte;
using midi::k1::fn_block_dump;
using midi::k1::fn_one_dump;
using midi::k1::k1_group;
using midi::k1::k1_machine;
using midi::k1::kawai_id;
using midi::k1::multi_dump_size;
using midi::k1::multi_size;
using midi::k1::single_dump_size;
using midi::k1::single_size;
using midi::k1::sysex_end;
using midi::k1::sysex_start;

using Single = std::array<std::uint8_t, single_size>;

inline std::uint8_t k1_checksum(const std::uint8_t* data, std::size_t n) {
    return midi::k1::checksum(data, n);
}

// One single dump of `patch` into slot 0..127 (64..127 are the card), channel 1..16.
std::vector<std::uint8_t> one_single_dump(const Single& patch, int slot, int channel);
// All 32 singles of one half-bank: slot_base is 0, 32, 64 or 96.
std::vector<std::uint8_t> block_single_dump(const Single* patches, int slot_base, int channel);

// One parameter byte outside its K1 range.
struct RangeProblem {
    int offset;        // 0..86 within the record
    std::string field; // e.g. "volume", "S2 envelope attack"
    int value;
    std::string allowed; // e.g. "0-99"
};
std::vector<RangeProblem> k1_range_problems(const Single& patch);

// Source s (0..3) helpers, the per-source fields being interleaved S1..S4.
inline bool four_sources(const Single& p) {
    return (p[11] & 0x04) != 0;
}
inline bool source_muted(const Single& p, int s) {
    return (p[22] >> s) & 1;
}
inline bool key_track(const Single& p, int s) {
    return (p[35 + s] & 0x02) != 0;
}
// K1 wave number 1..256.
inline int wave_number(const Single& p, int s) {
    return (((p[35 + s] & 1) << 7) | p[31 + s]) + 1;
}
inline int fine_tune(const Single& p, int s) {
    return p[23 + s];
}
inline int coarse_or_key(const Single& p, int s) {
    return p[27 + s];
}
inline int env_level(const Single& p, int s) {
    return p[39 + s];
}
inline int env_delay(const Single& p, int s) {
    return p[43 + s];
}
inline int env_attack(const Single& p, int s) {
    return p[47 + s];
}
inline int env_decay(const Single& p, int s) {
    return p[51 + s];
}
inline int env_sustain(const Single& p, int s) {
    return p[55 + s];
}
inline int env_release(const Single& p, int s) {
    return p[59 + s];
}

} // namespace corvlib
