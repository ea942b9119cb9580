// Each measure rule on a patch built to show it; expected values worked out from the rules in
// docs/measures.md by hand.
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "measures.hpp"
#include "sysex_reader.hpp"

using namespace fixtures;
using corvlib::derive_measures;

namespace {

// Clears bit 2 of byte 11 and leaves the other bits of that byte as they are. The record is taken
// by value, so the patch handed in keeps its own mode.
library::PatchRecord two_source_mode(library::PatchRecord p) {
    p[11] &= static_cast<std::uint8_t>(~0x04);
    return p;
}

// The rows fill this by position, and the five numbers have one type: two of them swapped would
// still compile and would test the wrong rule. The order is attack, sustain, tuning, then the two
// waves.
struct MeasureCase {
    const char* what;
    library::PatchRecord patch;
    int att, sus, tun, primary, secondary;
};

} // namespace

// The attack numbers can be followed by hand. An attack byte of 60 leaves 100 - 60 = 40, and 100
// leaves 0. A fall after an instant attack adds to that: to sustain 0 it adds 50 with decay 0,
// giving 150, and 25 with decay 50, giving 125.
TEST(Measures, RulesOnConstructedPatches) {
    // Level 0 keeps a source from counting. A row that pairs it with one sounding source therefore
    // shows that source's rules alone, and the same wave is expected as both primary and
    // secondary.
    const Src silent{.level = 0};
    const MeasureCase cases[] = {
        {"instant attack, full sustain", patch("a", {Src{.wave = 10}, silent}), 100, 100, 0, 10,
         10},
        {"slow attack is softer", patch("a", {Src{.wave = 10, .attack = 60}, silent}), 40, 100, 0,
         10, 10},
        {"fast fall to silence is a spike",
         patch("a", {Src{.wave = 10, .decay = 0, .sustain = 0}, silent}), 150, 0, 0, 10, 10},
        {"slower fall, smaller spike, longer sustain",
         patch("a", {Src{.wave = 10, .decay = 50, .sustain = 0}, silent}), 125, 50, 0, 10, 10},
        {"a slow attack gives no spike",
         patch("a", {Src{.wave = 10, .attack = 100, .sustain = 0}, silent}), 0, 0, 0, 10, 10},
        {"2-source mode ignores S3 and S4",
         two_source_mode(patch("a", {Src{.wave = 2, .level = 30}, Src{.wave = 3, .level = 20},
                                     Src{.wave = 4, .attack = 100}, Src{.wave = 5}})),
         100, 100, 0, 2, 3},
        {"4-source mode: S3 dominates",
         patch("a", {Src{.wave = 2, .level = 40}, Src{.wave = 3, .level = 30},
                     Src{.wave = 4, .level = 90}, Src{.wave = 5, .level = 20}}),
         100, 100, 0, 4, 2},
        {"a muted source does not count",
         patch("a", {Src{.wave = 7, .muted = true}, Src{.wave = 8, .level = 50, .attack = 50}}), 50,
         100, 0, 8, 8},
        {"equal presence goes to the lower source",
         patch("a", {Src{.wave = 20, .level = 60}, Src{.wave = 21, .level = 60}}), 100, 100, 0, 20,
         21},
        {"secondary passes over the primary's wave",
         patch("a", {Src{.wave = 30}, Src{.wave = 30, .level = 90}, Src{.wave = 31, .level = 50},
                     silent}),
         100, 100, 0, 30, 31},
        {"delay takes a source out of a short note; a louder late source swells",
         patch("a", {Src{.wave = 11, .delay = 80}, Src{.wave = 12, .level = 50}}), 100, 200, 0, 12,
         11},
        {"a later source that is quieter is no swell",
         patch("a", {Src{.wave = 1, .level = 80}, Src{.wave = 2, .level = 60, .delay = 40}}), 100,
         100, 0, 1, 2},
        {"a louder source less than 10 later is no swell",
         patch("a", {Src{.wave = 1, .level = 50}, Src{.wave = 2, .delay = 9}}), 100, 100, 0, 2, 1},
        {"swell measured above the early peak",
         patch("a", {Src{.wave = 1, .level = 50},
                     Src{.wave = 2, .delay = 30, .sustain = 80, .coarse = 96}}),
         106, 160, 12, 2, 1},
        {"tuning follows the dominant source",
         patch("a", {Src{.wave = 1, .level = 50, .coarse = 96}, Src{.wave = 2, .coarse = 72}}), 100,
         100, -12, 2, 1},
        {"nothing sounds",
         patch("a", {Src{.wave = 5, .muted = true}, Src{.wave = 6, .muted = true}}), 0, 0, 0, 5, 5},
        // Bytes above 100 come only from damaged dumps; they count as 100.
        {"an attack byte above 100",
         patch("a", {Src{.wave = 10, .level = 127, .attack = 127}, silent}), 0, 100, 0, 10, 10},
        {"a delay byte above 100",
         patch("a", {Src{.wave = 10}, Src{.wave = 11, .delay = 127, .attack = 50}}), 100, 100, 0,
         10, 10},
        {"only silent sources", patch("a", {Src{.wave = 5, .level = 0}, silent}), 0, 0, 0, 5, 5},
    };
    for (const MeasureCase& c : cases) {
        // The rows share the checks below, so the trace is what tells which row failed. The checks
        // do not stop the loop, and one run reports every wrong row.
        SCOPED_TRACE(c.what);
        auto m = derive_measures(c.patch);
        EXPECT_EQ(m.attack, c.att);
        EXPECT_EQ(m.sustain, c.sus);
        EXPECT_EQ(m.tuning, c.tun);
        EXPECT_EQ(m.primary, c.primary);
        EXPECT_EQ(m.secondary, c.secondary);
    }
}

// Coarse 84 is the zero point and each step is a semitone: 96 gives 96 - 84 = 12. A fixed key
// counts from key 60 instead, so key 127 gives 67. Fine moves the result by one only at its ends
// here: 100 gives 1 and 0 gives -1, while 70 and 30 still give 0.
TEST(Measures, Tuning) {
    struct {
        // The offset of one lets key 0 be written as -1, since a plain 0 has no sign to mark it as
        // fixed. Likewise -73 is key 72, which is 12 above key 60.
        int coarse, fine, tun; // coarse < 0: fixed key -coarse - 1
    } cases[] = {
        {84, 50, 0},   {96, 50, 12},  {72, 50, -12}, {108, 50, 24}, {60, 50, -24},
        {84, 100, 1},  {84, 0, -1},   {84, 70, 0},   {84, 30, 0},   {60, 20, -24},
        {-73, 50, 12}, {-1, 50, -60}, {-128, 0, 67}, {-61, 99, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("coarse " + std::to_string(c.coarse) + " fine " + std::to_string(c.fine));
        // The silent second source leaves the first one dominant, and tuning is taken from the
        // dominant source.
        auto p = patch("t", {Src{.coarse = c.coarse, .fine = c.fine}, Src{.level = 0}});
        EXPECT_EQ(derive_measures(p).tuning, c.tun);
        // The stored byte is the tuning moved up by 128. The extremes of this table, -60 and 67,
        // become 68 and 195, so negative tunings fit an unsigned byte.
        EXPECT_EQ(corvlib::tuning_byte(c.tun), c.tun + 128);
    }
}

// Runs the reader and the measures together on a real dump, and skips where the test data is
// absent. An instant attack alone gives 100, so a value above 100 shows that a spike was found.
TEST(Measures, FactoryRimSnareIsPlausible) {
    if (!have_testdata()) GTEST_SKIP() << "the real K1 dumps are not at " << CORVANE_TESTDATA_DIR;
    auto r = corvlib::read_sysex_stream(read_file(testdata("KawaiK1.iD8.RimSnare.syx")));
    // Stops the test here if the count is wrong, because the next line reads the first patch
    // without a check.
    ASSERT_EQ(r.patches.size(), 1u);
    auto m = derive_measures(r.patches[0].data);
    // Two drum waves struck at once that die away fast: a spike, and little sustain.
    EXPECT_GT(m.attack, 100);
    EXPECT_LT(m.sustain, 50);
    EXPECT_EQ(m.primary, 207);   // TIGHT SNARE, the louder source
    EXPECT_EQ(m.secondary, 209); // RIM
    EXPECT_EQ(m.tuning, 24);     // its fixed key 84, two octaves above middle C
}
