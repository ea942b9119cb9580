#include "measures.hpp"

#include <algorithm>
#include <cstdint>

namespace corvlib {

namespace {

using i64 = std::int64_t;

// Nearest integer of num / den for den > 0, halves away from zero; 0 when den is not.
i64 round_div(i64 num, i64 den) {
    if (den <= 0) return 0;
    return num >= 0 ? (2 * num + den) / (2 * den) : -((-2 * num + den) / (2 * den));
}
i64 ceil_div(i64 num, i64 den) {
    if (den <= 0) return 0;
    return (num + den - 1) / den;
} // num >= 0, den > 0

// The K1 delay, 0..100, postpones a source; by 100 it misses a short note altogether.
i64 short_note_weight(const PatchRecord& p, int s) {
    return i64{env_level(p, s)} * (100 - env_delay(p, s));
}

// How much of its peak a source keeps on a held note, 0..100: its sustain level, raised
// towards the peak by a slow decay (decay 100 never gets there).
i64 hold_percent_x100(const PatchRecord& p, int s) {
    i64 u = env_sustain(p, s), c = env_decay(p, s);
    return u * 100 + (100 - u) * c; // hold percentage times 100
}

// An early source and a later one are told apart by this much delay.
constexpr int later_start = 10;

// A damaged dump can hold up to 127 where the K1 allows 100; taken as it stands, such a byte
// would push a measure below 0 or past its range, so it counts as 100.
PatchRecord within_ranges(const PatchRecord& raw) {
    PatchRecord p = raw;
    for (int at : {23, 39, 43, 47, 51, 55})
        for (int s = 0; s < 4; ++s) p[at + s] = std::min<std::uint8_t>(p[at + s], 100);
    return p;
}

} // namespace

Measures derive_measures(const PatchRecord& raw) {
    const PatchRecord p = within_ranges(raw);
    Measures m;
    const int sources = four_sources(p) ? 4 : 2;
    int sounding[4];
    int count = 0;
    for (int s = 0; s < sources; ++s)
        if (!source_muted(p, s)) sounding[count++] = s;

    // Primary: the source most present in a short note; ties go to the lower source.
    int primary = -1;
    i64 best = 0;
    for (int k = 0; k < count; ++k) {
        i64 w = short_note_weight(p, sounding[k]);
        if (w > best) best = w, primary = sounding[k];
    }
    if (primary < 0) {
        // Nothing is heard in a short note: the measures stay 0 and both waves name the
        // first source that could sound.
        m.primary_source = -1;
        m.primary = m.secondary = wave_number(p, count > 0 ? sounding[0] : 0);
        return m;
    }
    m.primary_source = primary;
    m.primary = m.secondary = wave_number(p, primary);

    // Secondary: the next most present source with a different wave.
    best = 0;
    for (int k = 0; k < count; ++k) {
        int s = sounding[k];
        i64 w = short_note_weight(p, s);
        if (s != primary && wave_number(p, s) != m.primary && w > best)
            best = w, m.secondary_source = s;
    }
    if (m.secondary_source >= 0) m.secondary = wave_number(p, m.secondary_source);

    // Attack: hardness 100 - attack time, made up to half as much again by the drop from the
    // peak (deep and fast) that follows; weighted by presence in a short note.
    i64 num = 0, den = 0;
    for (int k = 0; k < count; ++k) {
        int s = sounding[k];
        i64 w = short_note_weight(p, s);
        i64 drop = i64{100 - env_sustain(p, s)} * (100 - env_decay(p, s)); // 0..10000
        num += w * (100 - env_attack(p, s)) * (20000 + drop);
        den += w * 20000;
    }
    m.attack = static_cast<int>(round_div(num, den));

    // Sustain: the held fraction of the sounding sources, weighted by level.
    num = den = 0;
    int first_delay = 101;
    for (int k = 0; k < count; ++k) {
        int s = sounding[k];
        if (env_level(p, s) == 0) continue;
        num += env_level(p, s) * hold_percent_x100(p, s);
        den += env_level(p, s) * 100;
        first_delay = std::min(first_delay, env_delay(p, s));
    }
    m.sustain = static_cast<int>(round_div(num, den));

    // A swell: a source starting clearly later that holds a level above the early peak.
    i64 peak = 0;
    for (int k = 0; k < count; ++k)
        if (env_delay(p, sounding[k]) < first_delay + later_start)
            peak = std::max<i64>(peak, env_level(p, sounding[k]));
    i64 swell = 0; // percent above the early peak, rounded up so any real swell shows
    for (int k = 0; k < count; ++k) {
        int s = sounding[k];
        if (env_delay(p, s) < first_delay + later_start) continue;
        i64 held_x10000 = env_level(p, s) * hold_percent_x100(p, s);
        if (held_x10000 > peak * 10000)
            swell = std::max(swell, ceil_div(held_x10000 - peak * 10000, peak * 100));
    }
    if (swell > 0) m.sustain = static_cast<int>(std::min<i64>(255, 100 + swell));

    // Tuning of the primary source: coarse offset from 84 plus fine tune (50 = none, 1 step a
    // cent) in semitones; a fixed key sounds its distance from middle C whatever is played.
    if (key_track(p, primary)) {
        i64 cents = i64{coarse_or_key(p, primary) - 84} * 100 + (fine_tune(p, primary) - 50);
        m.tuning = static_cast<int>(round_div(cents, 100));
    } else {
        m.tuning = coarse_or_key(p, primary) - 60;
    }
    m.tuning = std::clamp(m.tuning, -128, 127);
    return m;
}

} // namespace corvlib
