// Kinds from waves: the wave table against the K1's own wave names, and a patch's kind from what
// its playing sources carry.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "library/patch_kind.hpp"
#include "single_test_data.hpp"

namespace {

using library::Kind;
using namespace single_test;

// The kind a wave's name says, first match wins; every one of the 256 names matches a row.
Kind kind_by_name(std::string_view name) {
    // The order matters, because a word may lie inside a longer one: "Bass Drum" must come before
    // "Bass", "E. Piano" before "Piano" and "Harpsichord" before "Harp". A new row belongs above
    // any row whose word it contains. Words are matched with case and exactly as spelt.
    static const std::pair<std::string_view, Kind> rows[] = {
        {"Bass Drum", Kind::drum},    {"Snare", Kind::drum},
        {"Tom", Kind::drum},          {"Rim", Kind::drum},
        {"H. Hat", Kind::drum},       {"Crash", Kind::drum},
        {"Ride", Kind::drum},         {"Log Drum", Kind::mallet},
        {"Steel Drum", Kind::mallet}, {"E. Piano", Kind::electric_piano},
        {"Piano", Kind::piano},       {"El. Grand", Kind::piano},
        {"Clavi", Kind::clavi},       {"Harpsichord", Kind::clavi},
        {"Organ", Kind::organ},       {"Draw Bar", Kind::organ},
        {"String", Kind::strings},    {"Violin", Kind::strings},
        {"Pizzcato", Kind::strings},  {"Horn", Kind::brass},
        {"Brass", Kind::brass},       {"Trumpet", Kind::brass},
        {"Flute", Kind::woodwind},    {"Clarinet", Kind::woodwind},
        {"Oboe", Kind::woodwind},     {"Shakuhachi", Kind::woodwind},
        {"monica", Kind::reed},       {"Accordian", Kind::reed},
        {"Bass", Kind::bass},         {"Fretless", Kind::bass},
        {"Guitar", Kind::guitar},     {"Strat", Kind::guitar},
        {"Fuzz Mute", Kind::guitar},  {"Harp", Kind::plucked},
        {"Koto", Kind::plucked},      {"Sitar", Kind::plucked},
        {"Vibe", Kind::mallet},       {"Marimba", Kind::mallet},
        {"Xylophone", Kind::mallet},  {"Kalimba", Kind::mallet},
        {"Bell", Kind::bell},         {"Glocken", Kind::bell},
        {"Voice", Kind::voice},       {"Synth", Kind::synth},
        {"Mello Pad", Kind::synth},   {"Sin", Kind::none},
        {"Saw", Kind::none},          {"Square", Kind::none},
        {"Triangle", Kind::none},     {"Random", Kind::none},
        {"Noise", Kind::none},        {"Omnibus", Kind::none},
        {"Orchestra", Kind::none},    {"Tine", Kind::none},
    };
    // The word may stand anywhere in the name, so "Tight Snare" is found by "Snare".
    for (const auto& [word, kind] : rows)
        if (name.find(word) != std::string_view::npos) return kind;
    // Records a failure without stopping, so one run lists every name that lacks a row.
    ADD_FAILURE() << "no row for " << name;
    return Kind::none;
}

TEST(PatchKind, EveryWaveHasTheKindItsNameSays) {
    const auto& names = wave_names();
    // Must be fatal, as the loop indexes the list up to 255.
    ASSERT_EQ(names.size(), 256u);
    for (int w = 1; w <= 256; ++w) {
        // Waves are numbered from 1, the list from 0.
        const std::string_view name = names[static_cast<std::size_t>(w - 1)];
        EXPECT_EQ(library::wave_kind(w), kind_by_name(name)) << w << " " << name;
    }
    // Numbers just outside 1 to 256 have no kind, and asking for them must not read outside the
    // table.
    EXPECT_EQ(library::wave_kind(0), Kind::none);
    EXPECT_EQ(library::wave_kind(257), Kind::none);
}

// Waves of one instrument share a family, waves of two do not.
TEST(PatchKind, WaveFamilies) {
    EXPECT_EQ(library::wave_family(45), library::wave_family(225)) << "Piano 1, the Piano PCM";
    EXPECT_EQ(library::wave_family(222), library::wave_family(235)) << "String Attack, Loop";
    EXPECT_EQ(library::wave_family(1), library::wave_family(13)) << "Sin 1, Sin 16";
    EXPECT_NE(library::wave_family(45), library::wave_family(46)) << "Piano 1, El. Grand";
    EXPECT_NE(library::wave_family(14), library::wave_family(33)) << "Saw 1, Square 1";
    EXPECT_NE(library::wave_family(206), library::wave_family(209)) << "Ac Snare, Rim";
    // Wave 0 does not exist and must not fall in with the sines that start at wave 1.
    EXPECT_NE(library::wave_family(0), library::wave_family(1));
}

// Four sources at levels 90, 80, 70, 60 (presence 9000, 8000, 7000, 6000 of 30000 with no
// delay), given waves.
Single with_waves(std::array<int, 4> waves) {
    Single d = plain_single();
    for (int s = 0; s < 4; ++s) {
        // The patch stores the number less one, split over two bytes. Wave 225 is stored as 224:
        // 96 in the low seven bits and 1 in the high bit.
        const int v = waves[static_cast<std::size_t>(s)] - 1;
        d[31 + s] = static_cast<std::uint8_t>(v & 0x7F);
        // The source's byte 35 also carries its switches and velocity curve, so only bit 0 is
        // replaced.
        d[35 + s] = static_cast<std::uint8_t>((d[35 + s] & ~1) | (v >> 7));
    }
    return d;
}

TEST(PatchKind, FromWhatThePlayingSourcesCarry) {
    struct Case {
        const char* what;
        Single d;
        Kind kind;
    };
    Single s3_s4_only = with_waves({1, 2, 45, 86});
    // The two pianos sit on S3 and S4, so leaving 4-source mode silences both and only sines
    // remain.
    s3_s4_only[11] &= ~0x04;
    Single muted_piano = with_waves({45, 86, 1, 2});
    // Bits 0 and 1 mute S1 and S2, the two that carry the pianos.
    muted_piano[22] = 0x03;
    // The patch with piano just under half, its S1 (a sine) delayed out of a short note: then
    // 8000 + 6000 of 21000 is piano.
    Single late_sine = with_waves({1, 45, 2, 86});
    // Byte 43 is S1's delay. At 100 its 9000 drops out of the total as well, so the same 14000 of
    // piano goes from 47% of 30000 to 67% of 21000.
    late_sine[43] = 100;
    Single late_all = with_waves({45, 1, 2, 86});
    // With all four delays at 100 no source has any presence left, and the answer must be no kind
    // rather than a share of zero.
    late_all[43] = late_all[44] = late_all[45] = late_all[46] = 100;
    Single silent = with_waves({45, 45, 45, 45});
    silent[22] = 0x0F;
    // A kind needs more than half of everything that plays. Drums pass with 17000 of 30000;
    // strings and bass at 15000 each do not, so exactly half is too little. Sines name no kind but
    // still count in the total, which is why 9000 of bass, the largest share in its row, gives
    // none.
    const Case cases[] = {
        {"all piano", with_waves({45, 86, 225, 46}), Kind::piano},
        {"drums over sines: 9000 + 8000 of 30000", with_waves({209, 207, 1, 2}), Kind::drum},
        {"piano just under half: 8000 + 6000", with_waves({1, 45, 2, 86}), Kind::none},
        {"strings against bass, 15000 each", with_waves({42, 55, 104, 84}), Kind::none},
        {"bass most but under half", with_waves({55, 42, 1, 2}), Kind::none},
        {"sines only", with_waves({1, 14, 33, 39}), Kind::none},
        {"pianos on S3 and S4 of a 2-source patch", s3_s4_only, Kind::none},
        {"pianos muted", muted_piano, Kind::none},
        {"a sine delayed out of the short note", late_sine, Kind::piano},
        {"everything delayed", late_all, Kind::none},
        {"nothing plays", silent, Kind::none},
    };
    for (const Case& c : cases) EXPECT_EQ(library::patch_kind(c.d), c.kind) << c.what;
    // Only the absence of a kind has empty text here, which lets a caller show it as a blank.
    EXPECT_EQ(library::kind_name(Kind::electric_piano), "e.piano");
    EXPECT_EQ(library::kind_name(Kind::none), "");
}

} // namespace
