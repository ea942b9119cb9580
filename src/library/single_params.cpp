/*
 * Turns the 87 data bytes of a single into a flat list of Param entries, driven by two constant
 * tables that tell where each field sits and how it is shown. decode_single works out once what is
 * heard, then walks the common table and, for each source, the source table, passing each row
 * through field_param; the name, mute, wave, coarse tune and spare bits have their own steps in
 * between. The entries come out in ParamId order, and the comparison of two lists depends on that.
 * Small helpers cut the wave name table and look up an entry, and nothing is kept between calls.
 */
#include "library/single_params.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>

#include "platform/glyphs.hpp"

namespace library {

namespace {

using namespace single;

// How a field's stored value is shown.
enum class Show {
    plain,     // the number itself
    centred,   // stored 0..100 around 50, shown -50..+50
    choice,    // one of the texts; a value past them is shown as its number
    one_based, // stored from 0, shown from 1 (curves 1..8)
    on_off,
};

// Indexed by the raw value, so an on_off field must have a mask of a single bit.
constexpr std::string_view off_on[] = {"off", "on"};
// The field has two bits, so a raw 3 has no text here and is shown as "3", out of range.
constexpr std::string_view poly_modes[] = {"poly 1", "poly 2", "solo"};
constexpr std::string_view source_modes[] = {"2", "4"};
// The AM pairs as the K1 names them: the first source modulated by the second, or the reverse.
constexpr std::string_view am_s1_s2_modes[] = {"off", "S2>S1", "S1>S2"};
constexpr std::string_view am_s3_s4_modes[] = {"off", "S4>S3", "S3>S4"};
constexpr std::string_view vibrato_shapes[] = {"triangle", "sawtooth", "square", "random"};
constexpr std::string_view wheel_assigns[] = {"vibrato depth", "vibrato speed"};

// The name and range are views that field_param copies into a Param, so they must point at storage
// that outlives the lists made from them, as literals do.
struct Field {
    ParamId id;
    std::string_view name;
    int at;            // the byte; for a source field S1's, the others following it
    std::uint8_t mask; // the field's bits within the byte
    Show show;
    // Not read for the other kinds: choice goes by the number of its texts, centred by 0..100, and
    // a single on_off bit cannot be out of range.
    int high = 0; // plain and one_based: the highest value the K1 has (the lowest is 0)
    std::span<const std::string_view> choices{};
    std::string_view range{};
};

constexpr std::uint8_t all_bits = 0xFF;

// The common part in list order; the name and the spare bits are made apart.
constexpr Field common_fields[] = {
    {ParamId::volume, "volume", volume_at, all_bits, Show::plain, 99, {}, "0..99"},
    {ParamId::poly_mode, "poly mode", modes_at, 0x03, Show::choice, 0, poly_modes,
     "poly 1, poly 2, solo"},
    {ParamId::source_mode, "sources", modes_at, 0x04, Show::choice, 0, source_modes, "2, 4"},
    {ParamId::am_s1_s2, "AM S1/S2", modes_at, 0x18, Show::choice, 0, am_s1_s2_modes,
     "off, S2>S1, S1>S2"},
    {ParamId::am_s3_s4, "AM S3/S4", modes_at, 0x60, Show::choice, 0, am_s3_s4_modes,
     "off, S4>S3, S3>S4"},
    {ParamId::vibrato_shape, "vibrato shape", shapes_at, 0x03, Show::choice, 0, vibrato_shapes,
     "triangle, sawtooth, square, random"},
    {ParamId::vibrato_speed,
     "vibrato speed",
     vibrato_speed_at,
     all_bits,
     Show::plain,
     100,
     {},
     "0..100"},
    {ParamId::vibrato_depth, "vibrato depth", vibrato_depth_at, all_bits, Show::centred},
    {ParamId::pressure_vibrato, "pressure>vibrato", pressure_vibrato_at, all_bits, Show::centred},
    {ParamId::wheel_assign, "wheel assign", shapes_at, 0x20, Show::choice, 0, wheel_assigns,
     "vibrato depth, vibrato speed"},
    {ParamId::pressure_freq, "pressure>freq", pressure_freq_at, all_bits, Show::centred},
    {ParamId::bend_range, "bend range", bend_range_at, all_bits, Show::plain, 12, {}, "0..12"},
    {ParamId::ks_curve, "key-scaling curve", shapes_at, 0x1C, Show::one_based, 7, {}, "1..8"},
    {ParamId::autobend_depth, "auto-bend depth", autobend_depth_at, all_bits, Show::centred},
    {ParamId::autobend_time,
     "auto-bend time",
     autobend_time_at,
     all_bits,
     Show::plain,
     100,
     {},
     "0..100"},
    {ParamId::autobend_velocity_depth, "velocity>auto-bend depth", autobend_velocity_depth_at,
     all_bits, Show::centred},
    {ParamId::autobend_ks_time, "key scaling>auto-bend time", autobend_ks_time_at, all_bits,
     Show::centred},
};

// A source's fields in list order, S1's byte given; the mute, wave, coarse tune and spare bits
// are made apart.
constexpr Field source_fields[] = {
    {ParamId::key_track, "key track", switches_at, 0x02, Show::on_off},
    {ParamId::fine_tune, "fine tune", fine_at, all_bits, Show::centred},
    {ParamId::vibrato_switch, "vibrato/auto-bend", switches_at, 0x04, Show::on_off},
    {ParamId::pressure_freq_switch, "pressure>freq switch", switches_at, 0x08, Show::on_off},
    {ParamId::ks_freq, "key scaling>freq", ks_freq_at, all_bits, Show::centred},
    {ParamId::velocity_curve, "velocity curve", switches_at, 0x70, Show::one_based, 7, {}, "1..8"},
    {ParamId::level, "level", level_at, all_bits, Show::plain, 100, {}, "0..100"},
    {ParamId::delay, "delay", delay_at, all_bits, Show::plain, 100, {}, "0..100"},
    {ParamId::attack, "attack", attack_at, all_bits, Show::plain, 100, {}, "0..100"},
    {ParamId::decay, "decay", decay_at, all_bits, Show::plain, 100, {}, "0..100"},
    {ParamId::sustain, "sustain", sustain_at, all_bits, Show::plain, 100, {}, "0..100"},
    {ParamId::release, "release", release_at, all_bits, Show::plain, 100, {}, "0..100"},
    {ParamId::velocity_level, "velocity>level", velocity_level_at, all_bits, Show::centred},
    {ParamId::pressure_level, "pressure>level", pressure_level_at, all_bits, Show::centred},
    {ParamId::ks_level, "key scaling>level", ks_level_at, all_bits, Show::centred},
    {ParamId::velocity_time, "velocity>time", velocity_time_at, all_bits, Show::centred},
    {ParamId::ks_time, "key scaling>time", ks_time_at, all_bits, Show::centred},
};

// Centred values: 50 is the K1's zero, 0 and 100 its ends.
constexpr int centre = 50;
// Set by field_param for centred fields, which is why their rows give no range.
constexpr std::string_view centred_range = "-50..+50";
// Coarse tune: 84 is no transposition, 60 and 108 two octaves down and up.
constexpr int coarse_none = 84, coarse_low = 60, coarse_high = 108;

// Zero comes out as "0", without a sign; a negative number brings its own minus.
std::string signed_text(int v) {
    return v > 0 ? "+" + std::to_string(v) : std::to_string(v);
}

// MIDI key 60 is C4, middle C: keys 0..127 run from C-1 to G9.
std::string key_text(int key) {
    static constexpr std::string_view notes[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                                 "F#", "G",  "G#", "A",  "A#", "B"};
    // The key must not be negative, or the remainder would index before the table; a data byte
    // never is. Key 61 gives 61 % 12 = 1, "C#", and 61 / 12 - 1 = 4, so "C#4".
    return std::string(notes[key % 12]) + std::to_string(key / 12 - 1);
}

std::string hex_byte(int v) {
    // Two digits and the closing null fit, because the value is masked to one byte.
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(v & 0xFF));
    return buf;
}

// The byte and mask come as arguments rather than from f, because a source field lies s bytes past
// its table position and the mute uses a different bit for each source. A value out of range is
// still shown, only flagged.
Param field_param(const Field& f, Data d, int source, int at, std::uint8_t mask, bool sounds) {
    // The mask's lowest set bit gives the shift, so a mask must be one unbroken run of bits. With
    // a modes byte of 0x44 the source mode is 0x04 >> 2 = 1, shown "4", and AM S3/S4 is 0x40 >> 5
    // = 2, shown "S3>S4".
    const int raw = (byte_at(d, at) & mask) >> std::countr_zero(mask);
    Param p{.id = f.id,
            .source = source,
            .name = f.name,
            .raw = raw,
            .range = f.range,
            .sounds = sounds};
    switch (f.show) {
    case Show::plain:
        p.shown = std::to_string(raw);
        p.in_range = raw <= f.high;
        break;
    case Show::centred:
        p.shown = signed_text(raw - centre);
        p.range = centred_range;
        // A stored 100 shows "+50" and passes; 101 shows "+51" and is flagged.
        p.in_range = raw <= 2 * centre;
        break;
    case Show::choice:
        // Tested before the lookup, since raw can run past the texts: a two-bit field reaches 3
        // while the AM lists hold three entries, 0..2.
        p.in_range = static_cast<std::size_t>(raw) < f.choices.size();
        p.shown = p.in_range ? std::string(f.choices[static_cast<std::size_t>(raw)])
                             : std::to_string(raw);
        break;
    case Show::one_based:
        // raw stays as stored while the text is one higher: raw 7 is curve "8".
        p.shown = std::to_string(raw + 1);
        p.in_range = raw <= f.high;
        break;
    case Show::on_off:
        p.shown = off_on[raw];
        p.range = "off, on";
        break;
    }
    return p;
}

// Picks the flag of the Hearing that decides for a common parameter. The auto-bend fields go with
// vibrato because one switch per source governs both. A new common field falls to the default and
// counts as sounding as soon as some source plays, unless it gets a case here.
bool common_sounds(ParamId id, const Hearing& h) {
    switch (id) {
    case ParamId::am_s1_s2:
        return h.am_s1_s2;
    case ParamId::am_s3_s4:
        return h.am_s3_s4;
    case ParamId::vibrato_shape:
    case ParamId::vibrato_speed:
    case ParamId::vibrato_depth:
    case ParamId::pressure_vibrato:
    case ParamId::wheel_assign:
    case ParamId::autobend_depth:
    case ParamId::autobend_time:
    case ParamId::autobend_velocity_depth:
    case ParamId::autobend_ks_time:
        return h.vibrato;
    case ParamId::pressure_freq:
        return h.pressure_freq;
    default:
        return h.any;
    }
}

// raw stays 0 and sounds stays false for the name, so two names are told apart by their shown text
// alone. The range check looks at all ten stored bytes, not at the trimmed text.
Param name_param(Data d) {
    std::string bytes(reinterpret_cast<const char*>(d.data()) + name_at, name_length);
    Param p{
        .id = ParamId::name, .name = "name", .shown = platform::cp437_to_utf8(right_trim(bytes))};
    // The K1 shows ASCII characters only.
    p.in_range = std::all_of(bytes.begin(), bytes.end(), [](char c) {
        const auto b = static_cast<std::uint8_t>(c);
        // A zero byte fails this and 0x7F passes.
        return b >= 0x20 && b < 0x80;
    });
    return p;
}

// Spare bits: each byte that holds some, as "byte 11: 80" (the bits set, in hex); raw packs
// them a byte apart in the order given. Nothing when every one is clear.
void add_spare(std::vector<Param>& out, ParamId id, int source, Data d,
               std::initializer_list<std::pair<int, std::uint8_t>> spare) {
    int raw = 0;
    std::string shown;
    for (const auto& [at, mask] : spare) {
        const int bits = byte_at(d, at) & mask;
        // Shifted even when this byte has no spare bit set, so that each byte keeps its place:
        // 0x80, 0x40 and 0x00 pack to 0x804000 and show as "byte 11: 80, byte 17: 40".
        raw = (raw << 8) | bits;
        if (bits == 0) continue;
        if (!shown.empty()) shown += ", ";
        shown += "byte " + std::to_string(at) + ": " + hex_byte(bits);
    }
    if (raw == 0) return;
    out.push_back(Param{.id = id,
                        .source = source,
                        .name = "spare bits",
                        .raw = raw,
                        .shown = shown,
                        .range = "0",
                        .sounds = false,
                        .in_range = false});
}

} // namespace

// The views point into the table, which must outlive them. An entry of blanks stays in the list as
// an empty name, so that the index still equals the stored wave value.
std::vector<std::string_view> wave_names_from_table(std::string_view table, std::size_t width) {
    std::vector<std::string_view> names;
    // With a width of 0 the loop below would never advance.
    if (width == 0) return names;
    for (std::size_t at = 0; at < table.size(); at += width) {
        // substr stops at the table's end, so a last entry cut short just gives a shorter name.
        std::string_view name = table.substr(at, width);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        names.push_back(name);
    }
    return names;
}

// The wave names are needed only during the call, as their characters are copied into the shown
// text.
std::vector<Param> decode_single(Data d, WaveNames wave_names) {
    const Hearing h = hearing(d);
    std::vector<Param> out;
    // The most a list can hold: the two extra common entries are the name and the spare bits, the
    // four per source are the mute, the wave, the coarse tune or key, and the spare bits.
    out.reserve(std::size(common_fields) + 2 + source_count * (std::size(source_fields) + 4));

    out.push_back(name_param(d));
    for (const Field& f : common_fields)
        out.push_back(field_param(f, d, 0, f.at, f.mask, common_sounds(f.id, h)));
    add_spare(out, ParamId::common_spare, 0, d,
              {{modes_at, modes_spare}, {shapes_at, shapes_spare}, {mutes_at, mutes_spare}});

    for (int s = 0; s < source_count; ++s) {
        const int source = s + 1;
        const bool sounds = plays(h, s);
        // A source's mute matters whenever the mode uses the source, muted or not.
        const bool used = h.source[static_cast<std::size_t>(s)] != SourceState::unused;
        // The mask here is a filler: the call below passes the source's own bit, 0x04 for S3, and
        // field_param shifts it down to 0 or 1.
        static constexpr Field mute{ParamId::mute, "mute", mutes_at, 0x01, Show::on_off};
        out.push_back(
            field_param(mute, d, source, mutes_at, static_cast<std::uint8_t>(1 << s), used));

        // raw keeps the stored 0..255 and the text adds one: a stored 208 shows "209", followed by
        // the name when the list has one that is not empty.
        const int wave = wave_value(d, s);
        Param w{.id = ParamId::wave,
                .source = source,
                .name = "wave",
                .raw = wave,
                .shown = std::to_string(wave + 1),
                .range = "1..256",
                .sounds = sounds};
        if (static_cast<std::size_t>(wave) < wave_names.size() &&
            !wave_names[static_cast<std::size_t>(wave)].empty())
            (w.shown += ' ') += wave_names[static_cast<std::size_t>(wave)];
        out.push_back(std::move(w));

        for (const Field& f : source_fields) {
            // f.at is S1's byte, so the level of S3 (s = 2) is read from 39 + 2 = 41, with the
            // same mask for each source.
            out.push_back(field_param(f, d, source, f.at + s, f.mask, sounds));
            // The next entry is made inside this loop, straight after key track, because ParamId
            // puts it there. Moved elsewhere, it would break the order by which compare_params
            // pairs two lists.
            if (f.id != ParamId::key_track) continue;
            // The byte after key track reads by it: a coarse tune, or the one key played.
            const int v = byte_at(d, coarse_at + s);
            Param c{.id = ParamId::coarse_or_key, .source = source, .raw = v, .sounds = sounds};
            // One stored byte has two readings: 89 is "+5" as a coarse tune and "F6" as a fixed
            // key.
            if (key_track(d, s)) {
                c.name = "coarse tune";
                c.shown = signed_text(v - coarse_none);
                c.range = "-24..+24";
                c.in_range = v >= coarse_low && v <= coarse_high;
            } else {
                c.name = "fixed key";
                c.in_range = v <= 127;
                // 128..255 are no MIDI keys, so they are shown as plain numbers instead of a note
                // name.
                c.shown = c.in_range ? key_text(v) : std::to_string(v);
                c.range = "C-1..G9";
            }
            out.push_back(std::move(c));
        }
        add_spare(out, ParamId::source_spare, source, d,
                  {{wave_low_at + s, wave_low_spare}, {switches_at + s, switches_spare}});
    }
    return out;
}

// A linear search for the first match. The pointer leads into the caller's list and is good only
// as long as that list is.
const Param* find_param(std::span<const Param> params, ParamId id, int source) {
    for (const Param& p : params)
        if (p.id == id && p.source == source) return &p;
    return nullptr;
}

std::string part_name(int source) {
    return source == 0 ? "common" : "S" + std::to_string(source);
}

// A source's label carries its part, since the same names recur for each source; a common name
// stands alone.
std::string param_label(const Param& p) {
    return p.source == 0 ? std::string(p.name) : part_name(p.source) + " " + std::string(p.name);
}

} // namespace library
