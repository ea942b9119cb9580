// The five measures the browser shows for a patch, derived from its K1 parameters. The rules
// are written down in docs/measures.md; every number here is one of them.
#pragma once

#include "patch_ranges.hpp"

namespace corvlib {

struct Measures {
    int attack = 0;            // 0..150: over 100 when a hard attack falls away as a spike
    int sustain = 0;           // 0..100, or 101..255 for a real swell
    int tuning = 0;            // semitones from a piano, -128..127
    int primary = 1;           // K1 wave number 1..256
    int secondary = 1;         // equal to primary when no other wave matters
    int primary_source = 0;    // 0..3, -1 when nothing sounds
    int secondary_source = -1; // -1 when secondary == primary
};

Measures derive_measures(const PatchRecord& patch);

// The column bytes of a library: tuning + 128, waves - 1.
inline std::uint8_t tuning_byte(int tuning) {
    return static_cast<std::uint8_t>(tuning + 128);
}
inline std::uint8_t wave_byte(int wave) {
    return static_cast<std::uint8_t>(wave - 1);
}

} // namespace corvlib
