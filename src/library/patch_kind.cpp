#include "library/patch_kind.hpp"

#include <algorithm>
#include <array>
#include <iterator>

namespace library {

namespace {

using namespace single;

// The instrument (or basic shape) each wave was made from, as the K1's wave list names it: the
// waves of one name, whatever their number ("Piano 1" to "Piano 4", "Piano", the "Piano" PCM
// one-shot), and a name's attack, sustain, loop and reverse forms share a family.
enum Family : std::uint8_t {
    outside, // not a wave number
    sine,
    saw,
    square,
    inverse_saw,
    triangle,
    random,
    french_horn,
    string,
    piano,
    electric_grand,
    electric_piano,
    clavi,
    vibe,
    acoustic_guitar,
    folk_guitar,
    acoustic_bass,
    digi_bass,
    pick_bass,
    round_bass,
    fretless,
    flute,
    pan_flute,
    harmonica,
    glocken,
    tine,
    harp,
    marimba,
    tom,
    log_drum,
    organ,
    synth,
    brass,
    trumpet,
    violin,
    harpsichord,
    strat,
    pull_bass,
    slap_bass,
    synth_bass,
    clarinet,
    oboe,
    shakuhachi,
    bell,
    koto,
    sitar,
    steel_drum,
    voice,
    accordion,
    pipe_organ,
    orchestra,
    xylophone,
    kalimba,
    kick,
    snare,
    rim,
    hi_hat,
    cymbal,
    fuzz_mute,
    guitar_harmonic,
    bass_harmonic,
    pizzicato,
    piano_noise,
    noise,
    omnibus,
};

// Wave w (1..256) is of family wave_families[w - 1].
constexpr Family wave_families[] = {
    /*   1 */ sine,
    sine,
    sine,
    sine,
    sine,
    sine,
    /*   7 */ sine,
    sine,
    sine,
    sine,
    sine,
    sine,
    /*  13 */ sine,
    saw,
    saw,
    saw,
    saw,
    saw,
    /*  19 */ saw,
    saw,
    saw,
    saw,
    saw,
    saw,
    /*  25 */ saw,
    saw,
    saw,
    saw,
    saw,
    saw,
    /*  31 */ saw,
    saw,
    square,
    square,
    square,
    square,
    /*  37 */ square,
    inverse_saw,
    triangle,
    random,
    french_horn,
    string,
    /*  43 */ string,
    string,
    piano,
    electric_grand,
    electric_piano,
    electric_piano,
    /*  49 */ electric_piano,
    clavi,
    vibe,
    acoustic_guitar,
    folk_guitar,
    folk_guitar,
    /*  55 */ acoustic_bass,
    acoustic_bass,
    digi_bass,
    pick_bass,
    digi_bass,
    round_bass,
    /*  61 */ fretless,
    fretless,
    flute,
    pan_flute,
    harmonica,
    glocken,
    /*  67 */ tine,
    harp,
    marimba,
    tom,
    log_drum,
    organ,
    /*  73 */ synth,
    synth,
    synth,
    french_horn,
    french_horn,
    brass,
    /*  79 */ brass,
    brass,
    brass,
    trumpet,
    trumpet,
    violin,
    /*  85 */ string,
    piano,
    piano,
    piano,
    piano,
    piano,
    /*  91 */ piano,
    piano,
    electric_grand,
    electric_piano,
    electric_piano,
    electric_piano,
    /*  97 */ clavi,
    harpsichord,
    vibe,
    acoustic_guitar,
    folk_guitar,
    strat,
    /* 103 */ strat,
    acoustic_bass,
    pull_bass,
    pull_bass,
    round_bass,
    slap_bass,
    /* 109 */ slap_bass,
    slap_bass,
    fretless,
    fretless,
    synth_bass,
    synth_bass,
    /* 115 */ harmonica,
    clarinet,
    clarinet,
    oboe,
    oboe,
    shakuhachi,
    /* 121 */ bell,
    bell,
    bell,
    koto,
    sitar,
    tom,
    /* 127 */ log_drum,
    log_drum,
    steel_drum,
    steel_drum,
    voice,
    voice,
    /* 133 */ accordion,
    accordion,
    organ,
    organ,
    organ,
    organ,
    /* 139 */ pipe_organ,
    pipe_organ,
    organ,
    synth,
    synth,
    synth,
    /* 145 */ synth,
    synth,
    brass,
    brass,
    orchestra,
    piano,
    /* 151 */ piano,
    electric_piano,
    electric_piano,
    electric_piano,
    electric_piano,
    clavi,
    /* 157 */ harpsichord,
    harpsichord,
    vibe,
    digi_bass,
    digi_bass,
    digi_bass,
    /* 163 */ pick_bass,
    glocken,
    glocken,
    tine,
    tine,
    tine,
    /* 169 */ bell,
    bell,
    bell,
    xylophone,
    xylophone,
    harp,
    /* 175 */ koto,
    sitar,
    sitar,
    kalimba,
    kalimba,
    kalimba,
    /* 181 */ log_drum,
    steel_drum,
    pipe_organ,
    pipe_organ,
    synth,
    synth,
    /* 187 */ synth,
    synth,
    synth,
    synth,
    clavi,
    digi_bass,
    /* 193 */ digi_bass,
    pick_bass,
    pick_bass,
    round_bass,
    round_bass,
    harmonica,
    /* 199 */ harmonica,
    harp,
    koto,
    sitar,
    marimba,
    synth,
    /* 205 */ kick,
    snare,
    snare,
    snare,
    rim,
    tom,
    /* 211 */ hi_hat,
    cymbal,
    cymbal,
    strat,
    fuzz_mute,
    acoustic_guitar,
    /* 217 */ folk_guitar,
    guitar_harmonic,
    pull_bass,
    bass_harmonic,
    string,
    string,
    /* 223 */ string,
    pizzicato,
    piano,
    electric_grand,
    piano_noise,
    trumpet,
    /* 229 */ shakuhachi,
    shakuhachi,
    pan_flute,
    pan_flute,
    voice,
    noise,
    /* 235 */ string,
    shakuhachi,
    pan_flute,
    voice,
    noise,
    snare,
    /* 241 */ folk_guitar,
    pull_bass,
    omnibus,
    omnibus,
    omnibus,
    omnibus,
    /* 247 */ omnibus,
    omnibus,
    omnibus,
    omnibus,
    snare,
    tom,
    /* 253 */ folk_guitar,
    hi_hat,
    cymbal,
    piano_noise,
};
static_assert(std::size(wave_families) == 256);

// Tine and the basic shapes name no instrument: the K1's own patches use a tine for electric
// pianos and for bells alike.
constexpr Kind family_kind[] = {
    Kind::none,           // outside
    Kind::none,           // sine
    Kind::none,           // saw
    Kind::none,           // square
    Kind::none,           // inverse_saw
    Kind::none,           // triangle
    Kind::none,           // random
    Kind::brass,          // french_horn
    Kind::strings,        // string
    Kind::piano,          // piano
    Kind::piano,          // electric_grand
    Kind::electric_piano, // electric_piano
    Kind::clavi,          // clavi
    Kind::mallet,         // vibe
    Kind::guitar,         // acoustic_guitar
    Kind::guitar,         // folk_guitar
    Kind::bass,           // acoustic_bass
    Kind::bass,           // digi_bass
    Kind::bass,           // pick_bass
    Kind::bass,           // round_bass
    Kind::bass,           // fretless
    Kind::woodwind,       // flute
    Kind::woodwind,       // pan_flute
    Kind::reed,           // harmonica
    Kind::bell,           // glocken
    Kind::none,           // tine
    Kind::plucked,        // harp
    Kind::mallet,         // marimba
    Kind::drum,           // tom
    Kind::mallet,         // log_drum
    Kind::organ,          // organ
    Kind::synth,          // synth
    Kind::brass,          // brass
    Kind::brass,          // trumpet
    Kind::strings,        // violin
    Kind::clavi,          // harpsichord
    Kind::guitar,         // strat
    Kind::bass,           // pull_bass
    Kind::bass,           // slap_bass
    Kind::bass,           // synth_bass
    Kind::woodwind,       // clarinet
    Kind::woodwind,       // oboe
    Kind::woodwind,       // shakuhachi
    Kind::bell,           // bell
    Kind::plucked,        // koto
    Kind::plucked,        // sitar
    Kind::mallet,         // steel_drum
    Kind::voice,          // voice
    Kind::reed,           // accordion
    Kind::organ,          // pipe_organ
    Kind::none,           // orchestra
    Kind::mallet,         // xylophone
    Kind::mallet,         // kalimba
    Kind::drum,           // kick
    Kind::drum,           // snare
    Kind::drum,           // rim
    Kind::drum,           // hi_hat
    Kind::drum,           // cymbal
    Kind::guitar,         // fuzz_mute
    Kind::guitar,         // guitar_harmonic
    Kind::bass,           // bass_harmonic
    Kind::strings,        // pizzicato
    Kind::piano,          // piano_noise
    Kind::none,           // noise
    Kind::none,           // omnibus
};
static_assert(std::size(family_kind) == omnibus + 1);

constexpr std::string_view kind_names[] = {
    "",     "piano",  "e.piano", "clavi",  "organ", "strings", "brass", "woodwind", "reed",
    "bass", "guitar", "plucked", "mallet", "bell",  "drum",    "voice", "synth",
};
static_assert(std::size(kind_names) == static_cast<std::size_t>(Kind::synth) + 1);

} // namespace

std::string_view kind_name(Kind k) {
    return kind_names[static_cast<std::size_t>(k)];
}

int wave_family(int wave) {
    if (wave < 1 || wave > 256) return outside;
    return wave_families[wave - 1];
}

Kind wave_kind(int wave) {
    return family_kind[wave_family(wave)];
}

Kind patch_kind(Data d) {
    // What a source puts into a short note, as the measures weigh it: its level, less what its
    // delay takes (a delay of 100 misses a short note). A damaged byte above 100 counts as 100.
    std::array<long, std::size(kind_names)> carried{};
    long total = 0;
    for (int s = 0; s < source_count; ++s) {
        if (source_state(d, s) != SourceState::sounds) continue;
        const long presence = std::min(byte_at(d, level_at + s), 100) *
                              (100 - std::min(byte_at(d, delay_at + s), 100));
        total += presence;
        carried[static_cast<std::size_t>(wave_kind(wave_value(d, s) + 1))] += presence;
    }
    if (total == 0) return Kind::none;
    std::size_t best = 0;
    bool tie = false;
    for (std::size_t k = 1; k < carried.size(); ++k) {
        if (best == 0 || carried[k] > carried[best])
            best = k, tie = false;
        else if (carried[k] == carried[best])
            tie = true;
    }
    if (tie || 2 * carried[best] < total) return Kind::none;
    return static_cast<Kind>(best);
}

} // namespace library
