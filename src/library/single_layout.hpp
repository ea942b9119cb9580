// Where each parameter of a K1 single lives in its 87 data bytes, and the one rule of which of
// them sound. The parameter list, the distance and the kinds all read a single through here.
// Pure: owns no state, reads only the bytes it is given; uses nothing above platform.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "library/library_format.hpp"

namespace library::single {

// The 87 data bytes of a single, as the K1 sends them (and a library record stores them).
using Data = std::span<const std::uint8_t, patch_record_size>;

constexpr int source_count = 4;

// The common part. Bytes 11 and 17 pack several fields; the bits named here are all there is,
// the rest are spare.
constexpr int name_at = 0, name_length = 10;
constexpr int volume_at = 10;
constexpr int modes_at =
    11; // bits 0-1 poly mode, bit 2 source mode (1 = 4), 3-4 AM S1/S2, 5-6 AM S3/S4
constexpr int pressure_freq_at = 12, vibrato_depth_at = 13, pressure_vibrato_at = 14;
constexpr int bend_range_at = 15, vibrato_speed_at = 16;
constexpr int shapes_at = 17; // bits 0-1 vibrato shape, 2-4 key-scaling curve, bit 5 wheel assign
constexpr int autobend_depth_at = 18, autobend_time_at = 19;
constexpr int autobend_velocity_depth_at = 20, autobend_ks_time_at = 21;
constexpr int mutes_at = 22; // bit s set: source s muted

// Per-source fields: four bytes each, S1 to S4, so source s (0..3) reads at + s.
constexpr int fine_at = 23;
constexpr int coarse_at = 27;   // coarse tune 60..108 (84 = none) with key track, else a fixed key
constexpr int wave_low_at = 31; // low 7 bits of the wave number
constexpr int switches_at = 35; // bit 0 wave bit 7, 1 key track, 2 vibrato/auto-bend,
                                // 3 pressure>freq, bits 4-6 velocity curve
constexpr int level_at = 39, delay_at = 43, attack_at = 47, decay_at = 51, sustain_at = 55;
constexpr int release_at = 59;
constexpr int velocity_level_at = 63, pressure_level_at = 67, ks_level_at = 71;
constexpr int velocity_time_at = 75, ks_time_at = 79, ks_freq_at = 83;

// The bits of the packed bytes that the K1 does not use.
constexpr std::uint8_t modes_spare = 0x80, shapes_spare = 0xC0, mutes_spare = 0xF0;
constexpr std::uint8_t wave_low_spare = 0x80, switches_spare = 0x80;

inline int byte_at(Data d, int at) {
    return d[static_cast<std::size_t>(at)];
}
inline bool four_sources(Data d) {
    return (byte_at(d, modes_at) & 0x04) != 0;
}
inline bool muted(Data d, int s) {
    return ((byte_at(d, mutes_at) >> s) & 1) != 0;
}
inline bool key_track(Data d, int s) {
    return (byte_at(d, switches_at + s) & 0x02) != 0;
}
inline bool vibrato_switch(Data d, int s) {
    return (byte_at(d, switches_at + s) & 0x04) != 0;
}
inline bool pressure_freq_switch(Data d, int s) {
    return (byte_at(d, switches_at + s) & 0x08) != 0;
}
// The stored wave value 0..255; the K1 shows it plus one.
inline int wave_value(Data d, int s) {
    return ((byte_at(d, switches_at + s) & 1) << 7) | (byte_at(d, wave_low_at + s) & 0x7F);
}

// Whether source s plays: sources 3 and 4 play only in 4-source mode, and a muted source not at
// all. The mode is told first: a muted S3 of a 2-source patch is unused, not muted.
enum class SourceState { sounds, muted, unused };
inline SourceState source_state(Data d, int s) {
    if (s >= 2 && !four_sources(d)) return SourceState::unused;
    return muted(d, s) ? SourceState::muted : SourceState::sounds;
}

// What is heard of a patch, from which every parameter's "sounds" follows:
// - a source's parameters sound when the source plays; its mute whenever the mode uses it;
// - the common part sounds only when some source plays; of it, vibrato and auto-bend only when
//   a playing source has its vibrato/auto-bend switch on, pressure>freq only when one has its
//   pressure>freq switch on, and each AM only when a source of its pair plays;
// - the name and spare bits never sound.
struct Hearing {
    std::array<SourceState, source_count> source{};
    bool any = false;           // some source plays
    bool vibrato = false;       // a playing source takes vibrato and auto-bend
    bool pressure_freq = false; // a playing source takes pressure>freq
    bool am_s1_s2 = false, am_s3_s4 = false;
};
inline Hearing hearing(Data d) {
    Hearing h;
    for (int s = 0; s < source_count; ++s) {
        h.source[static_cast<std::size_t>(s)] = source_state(d, s);
        if (h.source[static_cast<std::size_t>(s)] != SourceState::sounds) continue;
        h.any = true;
        h.vibrato = h.vibrato || vibrato_switch(d, s);
        h.pressure_freq = h.pressure_freq || pressure_freq_switch(d, s);
        (s < 2 ? h.am_s1_s2 : h.am_s3_s4) = true;
    }
    return h;
}
inline bool plays(const Hearing& h, int s) {
    return h.source[static_cast<std::size_t>(s)] == SourceState::sounds;
}

} // namespace library::single
