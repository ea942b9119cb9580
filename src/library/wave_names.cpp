/*
 * Builds one string of 256 names, 17 characters each, and cuts single names out of it by wave
 * number. Numbered names are computed from a short list of ranges, and the rest come from a plain
 * list used up in order as the wave number climbs. The two lists must fit together exactly: a wave
 * added to a range has to leave the plain list, or the names after it shift.
 */
#include "library/wave_names.hpp"

#include <cstdio>
#include <string_view>

#include "library/library_format.hpp"

namespace library {

namespace {

// A run of numbered waves: "Sin" with width 2 gives "Sin  1".."Sin 12", width 0 gives "Square 1".
struct Run {
    // Both ends are inclusive, so 14 to 32 is 19 waves.
    int first_wave;
    int last_wave;
    const char* word;
    int first_number;
    int number_width;
};

// The ranges must not overlap: the lookup does not stop at its first match, so a later entry would
// win.
constexpr Run runs[] = {
    {1, 12, "Sin", 1, 2},
    {14, 32, "Saw", 1, 2},
    {33, 37, "Square", 1, 0},
    {243, 250, "Omnibus Loop", 1, 0},
};

// Waves outside the runs, in wave-number order. The K1 repeats many names across its ROM.
constexpr std::string_view single_names[] = {
    /* 13 */ "Sin 16",
    /* 38 */ "Inverse-Saw", "Triangle", "Random", "French Horn", "String", "String", "String Pad",
    "Piano 1", "El. Grand", "E. Piano 1", "E. Piano 2", "E. Piano 3", "Clavi", "Vibe", "A. Guitar",
    "F. Guitar", "F. Guitar", "Ac Bass", "Ac Bass", "Digi Bass 1", "Pick Bass", "Digi Bass 2",
    "Round Bass", "Fretless", "Fretless", "Flute", "Pan Flute", "Hamonica", "Glocken", "Tine",
    "Harp", "Marimba", "E. Tom", "Log Drum", "Jazz Organ 1", "Mello Pad", "Synth Solo", "Synth 2",
    "French Horn", "French Horn", "Brass", "Brass", "Brass", "Brass", "Trumpet", "Trumpet",
    "Violin", "String", "Piano 1", "Piano 2", "Piano 3", "Piano 2", "Piano 3", "Piano 4", "Piano 4",
    "El. Grand", "E. Piano 1", "E. Piano 2", "E. Piano 2", "Clavi", "Harpsichord", "Vibe",
    "Ac Guitar", "F. Guitar", "Strat", "Strat", "Ac Bass", "Pull Bass", "Pull Bass", "Round Bass",
    "Slap Bass", "Slap Bass", "Slap Bass", "Fretless", "Fretless", "Synth Bass", "Synth Bass",
    "Harmonica", "Clarinet", "Clarinet", "Oboe", "Oboe", "Shakuhachi", "Oriental Bell",
    "Oriental Bell", "Bell", "Koto", "Sitar", "E. Tom", "Log Drum", "Log Drum", "Steel Drum",
    "Steel Drum", "Voice 1", "Voice 2", "Accordian", "Accordian", "Jazz Organ 2", "Rock Organ 1",
    "Draw Bar 1", "Draw Bar 2", "Pipe Organ 1", "Pipe Organ 2", "Rock Organ 2", "Synth Solo",
    "Synth Solo", "Synth 2", "Synth 2", "Synth 3", "Brass", "Brass", "Orchestra", "Piano 1",
    "Piano 4", "E. Piano 1", "E. Piano 1", "E. Piano 2", "E. Piano 3", "Clavi", "Harpsichord",
    "Harpsichord", "Vibe", "Digi Bass 1", "Digi Bass 2", "Digi Bass 2", "Pick Bass", "Glocken",
    "Glocken", "Tine", "Tine", "Tine", "Tube Bell", "Tube Bell", "Tube Bell", "Xylophone",
    "Xylophone", "Harp", "Koto", "Sitar", "Sitar", "Kalimba", "Kalimba", "Kalimba", "Log Drum",
    "Steel Drum", "Pipe Organ 3", "Pipe Organ 3", "Synth 1", "Synth 2", "Synth 3", "Synth 3",
    "Synth 4", "Synth 4", "Clavi", "Digi Bass 1", "Digi Bass 2", "Pick Bass", "Pick Bass",
    "Round Bass", "Round Bass", "Harmonica", "Harmonica", "Harp", "Koto", "Sitar", "Marimba",
    "Synth 1",
    /* 205: the drum and attack/loop waves */
    "Bass Drum", "Ac Snare", "Tight Snare", "E. Snare", "Rim", "Ac Tom", "H. Hat", "Crash", "Ride",
    "Strat Guitar", "Fuzz Mute", "A. Guitar", "F. Guitar", "Guitar Harmo", "Pull Bass",
    "Bass Harmo", "Bowed String", "String Attack", "String Sus", "Pizzcato", "Piano", "El. Grand",
    "Piano Noise", "Trumpet", "Shakuhachi Attack", "Shakuhachi Sus", "Pan Flute Attack",
    "Pan Flute Sus", "Voice", "White Noise", "String Loop", "Shakuhachi Loop", "Pan Flute Loop",
    "Voice Loop", "White Noise Loop", "Ac Snare Loop", "F. Guitar Loop", "Pull Bass Loop",
    /* 251 */ "Ac Snare Rev", "Ac Tom Rev", "F. Guitar Rev", "H. Hat Alt", "Crash Alt",
    "Piano Noise Alt"};

// The subtracted figures are the lengths of the runs, written by hand, so they must change with
// them: 256 - 44 leaves 212. Only the count is checked; two names in each other's place would
// still compile.
static_assert(std::size(single_names) == wave_count - 12 - 19 - 5 - 8);

std::string run_name(const Run& r, int wave) {
    char buf[wave_name_width + 1];
    // The star takes its field width from number_width. Wave 20 gives 1 + 20 - 14 = 7, printed as
    // "Saw  7".
    std::snprintf(buf, sizeof buf, "%s %*d", r.word, r.number_width,
                  r.first_number + wave - r.first_wave);
    return buf;
}

std::string padded(std::string_view text, std::size_t width) {
    // Longer text is cut here and shorter text filled with blanks below, because lookups by offset
    // need every entry to be exactly `width` long. "Shakuhachi Attack" fills all 17 and gets no
    // blank.
    std::string s(text.substr(0, width));
    s.resize(width, ' ');
    return s;
}

} // namespace

std::string wave_names_table() {
    std::string table;
    table.reserve(wave_count * wave_name_width);
    std::size_t next_single = 0;
    for (int wave = 1; wave <= wave_count; ++wave) {
        const Run* run = nullptr;
        for (const auto& r : runs)
            if (wave >= r.first_wave && wave <= r.last_wave) run = &r;
        // Only the chosen side of the conditional is evaluated, so next_single moves on just for
        // waves outside the runs: wave 13 takes entry 0, wave 38 entry 1.
        table += padded(run ? run_name(*run, wave) : std::string(single_names[next_single++]),
                        wave_name_width);
    }
    return table;
}

std::string wave_name(int wave) {
    static const std::string table = wave_names_table();
    if (wave < 1 || wave > wave_count) return {};
    // Wave 13 starts at 12 * 17 = 204.
    return right_trim(std::string_view(table).substr(
        static_cast<std::size_t>(wave - 1) * wave_name_width, wave_name_width));
}

} // namespace library
