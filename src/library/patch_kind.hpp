// What a K1 single plays, told from its waves: the family of each of the 256 waves (the
// instrument a wave was made from, or its basic shape) and the kind of instrument a patch is,
// when its waves make that evident. The rules and where they fail: docs/patch-kinds.md.
// Pure: one table by wave number, no names, no state; uses nothing above platform.
#pragma once

#include <cstdint>
#include <string_view>

#include "library/single_layout.hpp"

namespace library {

enum class Kind : std::uint8_t {
    none, // no instrument: a basic shape, noise, a mixture, or nothing evident
    piano,
    electric_piano,
    clavi, // clavinet and harpsichord
    organ,
    strings,
    brass,
    woodwind,
    reed, // harmonica and accordion
    bass,
    guitar,
    plucked, // harp, koto, sitar
    mallet,  // vibraphone, marimba, xylophone, kalimba, log and steel drums
    bell,
    drum,
    voice,
    synth,
};

// The word `show` and `list --kind` print: "piano", "e.piano", "strings"; "" for none.
std::string_view kind_name(Kind k);

// The family of wave 1..256 as the K1 shows it: waves of one instrument (every "Piano" and
// "El. Grand") share one, and so do the waves of one basic shape (the sines, the saws). A number
// outside 1..256 has a family of its own (0).
int wave_family(int wave);
// The instrument kind of wave 1..256; none for basic shapes, noise and mixtures.
Kind wave_kind(int wave);

// The patch's kind: the kind whose waves carry at least half of what the playing sources put
// into a short note (level times what the delay leaves of it) and more than any other kind.
// none when no kind does, and when nothing plays.
Kind patch_kind(single::Data data);

} // namespace library
