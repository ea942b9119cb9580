// A K1 single as its parameters: every field of the 87 data bytes with its name, its value as the
// K1 shows it, whether it sounds and whether it lies in the K1's range; the comparison of two
// such lists; and the show and diff texts (text, tsv, json) built from them. Pure: no files, no
// state; the wave names come from the caller. Uses only platform (the CP437 glyphs of a name).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "library/single_layout.hpp"

namespace library {

// One kind of parameter. A list holds the common kinds once (source 0) and the source kinds once
// per source (1..4), in this order: the common part, then S1's parameters, S2's, S3's, S4's.
enum class ParamId : std::uint8_t {
    // The common part.
    name,
    volume,
    poly_mode,
    source_mode,
    am_s1_s2,
    am_s3_s4,
    vibrato_shape,
    vibrato_speed,
    vibrato_depth,
    pressure_vibrato,
    wheel_assign,
    pressure_freq,
    bend_range,
    ks_curve,
    autobend_depth,
    autobend_time,
    autobend_velocity_depth,
    autobend_ks_time,
    common_spare, // only when bits the K1 leaves unused are set
    // Each source.
    mute,
    wave,
    key_track,
    coarse_or_key, // "coarse tune" with key track on, "fixed key" with it off
    fine_tune,
    vibrato_switch,
    pressure_freq_switch,
    ks_freq,
    velocity_curve,
    level,
    delay,
    attack,
    decay,
    sustain,
    release,
    velocity_level,
    pressure_level,
    ks_level,
    velocity_time,
    ks_time,
    source_spare, // only when bits the K1 leaves unused are set
};

// One parameter of one patch.
struct Param {
    ParamId id = ParamId::name;
    int source = 0;           // 0 the common part, 1..4 the source
    std::string_view name{};  // "volume", "wave"; "coarse tune" or "fixed key" by key track
    int raw = 0;              // the field as stored (the name: 0; spare bits: the bits, packed)
    std::string shown{};      // the value as the K1 shows it: "+5", "209 Rim", "poly 2", "C4"
    std::string_view range{}; // the K1's range in the same terms: "0..99", "-50..+50"
    bool sounds = false;      // by the rule in single_layout.hpp (single::Hearing)
    bool in_range = true;     // false for a value the K1 does not have, and for spare bits
};

// Index w names wave w + 1, without trailing blanks. Names missing from a shorter list are
// shown as the number alone.
using WaveNames = std::span<const std::string_view>;

// The names of a table of fixed-width blank-padded entries (the resource block's form: 256 of
// 17 characters), as views into `table` with trailing blanks cut.
std::vector<std::string_view> wave_names_from_table(std::string_view table, std::size_t width);

// Every parameter of the single, in list order. The name is shown as UTF-8 through the CP437
// glyphs (no byte of it can reach a terminal as a control); every other text is ASCII. A value
// outside the K1's range is shown in the parameter's own terms (a level of 127 as "127", a
// centred 127 as "+77") with in_range false; spare bits are listed only when not zero.
std::vector<Param> decode_single(single::Data data, WaveNames wave_names);

// The parameter of that kind and source, or nullptr (spare bits that are not listed).
const Param* find_param(std::span<const Param> params, ParamId id, int source);

// "volume" for the common part, "S2 wave" for a source.
std::string param_label(const Param& p);
// "common", "S1" .. "S4".
std::string part_name(int source);

// How a parameter list is written out. text: a heading per part ("S3 -- does not sound:
// 2-source mode") and a line per parameter, its value and, when it is not in the K1's range,
// "(outside RANGE)"; tsv: a header line and one line per parameter (part, parameter, value,
// raw, range, sounds, in_range); json: one object with the name, the kind and the parameters.
enum class ShowFormat { text, tsv, json };

// The whole `show` output of one patch. `kind` is the patch's kind name, empty when there is
// none (see patch_kind.hpp); text and tsv end with a line end, json with "}\n".
std::string format_params(std::span<const Param> params, std::string_view kind, ShowFormat format);

// Two patches compared parameter by parameter. A parameter differs when its raw value or its
// shown text does (a key-track change also re-shows that source's coarse tune as a fixed key).
struct ParamChange {
    ParamId id = ParamId::name;
    int source = 0;
    const Param* a = nullptr; // into the lists compared; nullptr for spare bits on one side only
    const Param* b = nullptr;
    bool sounds = false; // the parameter sounds in either patch
};

struct Comparison {
    std::vector<ParamChange> changes; // in list order
    bool name_differs = false;
    bool sounding_differs = false; // some change sounds
    bool silent_differs = false;   // some change, the name aside, sounds in neither patch
};
// What a comparison comes to, for its last line.
enum class ComparisonSummary {
    identical,   // "the patches are the same"
    only_name,   // "only the name differs"
    only_silent, // "only parameters that do not sound differ" (the name may differ too)
    sounding,    // "N parameters that sound differ"
};

// The lists stay owned by the caller and must outlive the comparison.
Comparison compare_params(std::span<const Param> a, std::span<const Param> b);
ComparisonSummary summarize(const Comparison& c);
// The summary as `diff` ends with it (no line end): "only the name differs".
std::string summary_text(const Comparison& c);

// The `diff` output: a line per change ("S2 wave: 207 Tight Snare | 1 Sin 1", marked "(does
// not sound)" when it sounds in neither patch), then the summary line. label_a and label_b name
// the two patches in the heading and are written as given.
std::string format_comparison(const Comparison& c, std::string_view label_a,
                              std::string_view label_b);

} // namespace library
