// The K1 single decoder: the real dumps against values read off by hand, every field of the
// layout in turn, what sounds, values outside the K1's range, and the show and diff texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <set>
#include <string>

#include "library/patch_kind.hpp"
#include "library/single_params.hpp"
#include "single_test_data.hpp"

namespace {

using library::ComparisonSummary;
using library::Param;
using library::ParamId;
using library::ShowFormat;
using namespace single_test;

// Source 0 stands for the common part, 1 to 4 for S1 to S4. The reason in why is printed when a
// check fails.
struct Expect {
    ParamId id;
    int source;
    std::string name;
    std::string shown;
    bool sounds;
    const char* why;
};

// Decodes once and looks up each expected parameter. A missing one ends this helper at once,
// leaving later rows unchecked; a wrong value only records a failure and goes on. Every row must
// also be in range, so values outside it need a test of their own.
void check_expectations(const Single& d, const std::vector<Expect>& expected) {
    const auto params = decode(d);
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.why);
        const Param* p = library::find_param(params, e.id, e.source);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->name, e.name);
        EXPECT_EQ(p->shown, e.shown);
        EXPECT_EQ(p->sounds, e.sounds);
        EXPECT_TRUE(p->in_range);
    }
}

TEST(SingleParams, FactoryRimSnareReadsAsByHand) {
    const auto d = read_single_dump(testdata("KawaiK1.iD8.RimSnare.syx"));
    // The dumps are optional, so a missing file skips the test instead of failing it.
    if (!d) GTEST_SKIP() << "the real K1 dumps are not at " << CORVANE_TESTDATA_DIR;
    check_expectations(
        *d,
        {
            {ParamId::name, 0, "name", "Rim+Snare", false,
             "bytes 0-9 are 52 69 6D 2B 53 6E 61 72 65 20; the trailing blank is cut"},
            {ParamId::volume, 0, "volume", "99", true, "byte 10 is 0x63"},
            {ParamId::source_mode, 0, "sources", "2", true, "byte 11 is 0: bit 2 clear"},
            {ParamId::poly_mode, 0, "poly mode", "poly 1", true, "byte 11 bits 0-1 are 0"},
            {ParamId::ks_curve, 0, "key-scaling curve", "5", true,
             "byte 17 is 0x10: bits 2-4 hold 4, shown from 1"},
            {ParamId::vibrato_speed, 0, "vibrato speed", "59", true, "byte 16 is 0x3B"},
            {ParamId::wave, 1, "wave", "209 Rim", true,
             "byte 31 is 0x50 and bit 0 of byte 35 (0x2D) is set: 128 + 80 = 208, shown + 1"},
            {ParamId::wave, 2, "wave", "207 Tight Snare", true, "0x4E with bit 0 of 0x29: 206"},
            {ParamId::key_track, 1, "key track", "off", true, "bit 1 of 0x2D is clear"},
            {ParamId::coarse_or_key, 1, "fixed key", "C7", true,
             "key track off, so byte 27 (96 = 8 octaves of 12) is the key played; 60 is C4"},
            {ParamId::velocity_curve, 1, "velocity curve", "3", true,
             "bits 4-6 of 0x2D are 010, shown from 1"},
            {ParamId::level, 1, "level", "84", true, "byte 39"},
            {ParamId::level, 2, "level", "100", true, "byte 40"},
            {ParamId::ks_level, 1, "key scaling>level", "-50", true,
             "byte 71 is 0, 50 below the centre"},
            {ParamId::ks_level, 2, "key scaling>level", "+50", true, "byte 72 is 100"},
            {ParamId::coarse_or_key, 4, "coarse tune", "-24", false,
             "bit 1 of byte 38 (0x0E) is set, so byte 30 (60) is coarse: 60 - 84; "
             "S4 is silent in 2-source mode"},
            {ParamId::fine_tune, 4, "fine tune", "+1", false, "byte 26 is 51"},
            {ParamId::wave, 4, "wave", "122 Oriental Bell", false, "0x79 with bit 0 of 0x0E clear"},
        });
    const auto params = decode(*d);
    // A spare parameter exists only when one of its bits is set, so a null result here says that
    // this patch has none.
    EXPECT_EQ(library::find_param(params, ParamId::common_spare, 0), nullptr);
    EXPECT_EQ(library::kind_name(library::patch_kind(*d)), "drum") << "a rim and a snare play";
}

TEST(SingleParams, InitPatchReadsAsByHand) {
    const auto d = read_single_dump(testdata("KawaiK1.init.syx"));
    if (!d) GTEST_SKIP() << "the real K1 dumps are not at " << CORVANE_TESTDATA_DIR;
    check_expectations(
        *d, {
                {ParamId::name, 0, "name", "Init Patch", false, "bytes 0-9, ten letters"},
                {ParamId::volume, 0, "volume", "50", true, "byte 10"},
                {ParamId::poly_mode, 0, "poly mode", "poly 2", true, "byte 11 is 1"},
                {ParamId::bend_range, 0, "bend range", "2", true, "byte 15"},
                {ParamId::wheel_assign, 0, "wheel assign", "vibrato speed", false,
                 "byte 17 is 0x20: bit 5; no source takes vibrato (bit 2 of bytes 35-38 clear)"},
                {ParamId::vibrato_depth, 0, "vibrato depth", "0", false, "byte 13 is 50"},
                {ParamId::wave, 1, "wave", "1 Sin  1", true, "bytes 31 and 35 bit 0 are 0"},
                {ParamId::coarse_or_key, 1, "coarse tune", "0", true,
                 "byte 35 is 2: key track on, and byte 27 is 84, no transposition"},
                {ParamId::attack, 1, "attack", "20", true, "byte 47"},
                {ParamId::sustain, 1, "sustain", "100", true, "byte 55"},
                {ParamId::level, 2, "level", "0", true, "byte 40: S2 plays, at level 0"},
                {ParamId::velocity_level, 1, "velocity>level", "0", true, "byte 63 is 50"},
                {ParamId::mute, 3, "mute", "off", false, "S3 is not used in 2-source mode"},
            });
    EXPECT_EQ(library::patch_kind(*d), library::Kind::none) << "a sine names no instrument";
}

TEST(SingleParams, LayoutTableCoversEveryBitOnce) {
    // Collects the bits claimed so far in each of the 87 bytes.
    std::array<int, 87> bits{};
    for (const FieldAt& f : layout())
        for (int s = 0; s < (f.per_source ? 4 : 1); ++s) {
            const int at = byte_of(f, s);
            // Checked before the bits are added, so a bit claimed by two fields is caught at the
            // second one.
            EXPECT_EQ(bits[static_cast<std::size_t>(at)] & mask_of(f, s), 0) << "byte " << at;
            bits[static_cast<std::size_t>(at)] |= mask_of(f, s);
        }
    // Every bit must belong to some field, the spare ones included. Several tests walk this table
    // to reach every field, and a gap in it would leave bits that none of them touches.
    for (int at = 0; at < 87; ++at) EXPECT_EQ(bits[static_cast<std::size_t>(at)], 0xFF) << at;
}

// Each field of each source changed in its lowest bit and in its highest: exactly that parameter
// changes, of that source. Key track also re-shows the byte after it, which reads by it.
TEST(SingleParams, EachFieldChangesItsOneParameter) {
    const Single base = plain_single();
    const auto before = decode(base);
    for (const FieldAt& f : layout())
        for (int s = 0; s < (f.per_source ? 4 : 1); ++s) {
            const std::uint8_t mask = mask_of(f, s);
            // Picks out the two end bits: mask 0x70 gives 0x10 and 0x40. In a one-bit field both
            // are the same bit, which is then tried twice.
            const int low = mask & -mask, high = 1 << (7 - std::countl_zero(mask));
            for (int bit : {low, high}) {
                Single changed = base;
                // Flipping always changes the value, whatever the plain patch holds, and leaves
                // the neighbouring fields as they are.
                changed[static_cast<std::size_t>(byte_of(f, s))] ^= static_cast<std::uint8_t>(bit);
                const auto after = decode(changed);
                const auto c = library::compare_params(before, after);
                SCOPED_TRACE("byte " + std::to_string(byte_of(f, s)) + " bit " +
                             std::to_string(bit));
                // Setting a spare bit makes its parameter appear on one side only, and this too
                // has to be reported as a change.
                std::set<std::pair<ParamId, int>> expected = {{f.id, f.per_source ? s + 1 : 0}};
                // The byte itself stays the same, but switching key track turns it from a coarse
                // tune into a fixed key or back.
                if (f.id == ParamId::key_track) expected.insert({ParamId::coarse_or_key, s + 1});
                std::set<std::pair<ParamId, int>> seen;
                for (const auto& ch : c.changes) seen.insert({ch.id, ch.source});
                EXPECT_EQ(seen, expected);
                // The set would hide a parameter reported twice, so the number of changes is
                // checked as well.
                EXPECT_EQ(c.changes.size(), expected.size());
            }
        }
}

// Which parameters sound, for each reason one may not.
TEST(SingleParams, WhatSounds) {
    // Each row makes one change to a fresh plain patch and asks about one parameter of the result.
    struct Case {
        const char* what;
        void (*change)(Single&);
        ParamId id;
        int source;
        bool sounds;
    };
    // A source's mute sounds even when it is on, since turning it off would be heard, but not when
    // the mode leaves the source out. AM S3/S4 needs only one of its two sources to play. Vibrato
    // and pressure>freq each need a playing source with the matching switch on.
    const Case cases[] = {
        {"S3 in 4-source mode", [](Single&) {}, ParamId::level, 3, true},
        {"S3 in 2-source mode", [](Single& d) { d[11] &= ~0x04; }, ParamId::level, 3, false},
        {"S4's mute in 2-source mode", [](Single& d) { d[11] &= ~0x04; }, ParamId::mute, 4, false},
        {"S2 muted", [](Single& d) { d[22] |= 0x02; }, ParamId::wave, 2, false},
        {"a muted S2's mute", [](Single& d) { d[22] |= 0x02; }, ParamId::mute, 2, true},
        {"AM S3/S4 in 2-source mode", [](Single& d) { d[11] &= ~0x04; }, ParamId::am_s3_s4, 0,
         false},
        {"AM S3/S4 with S3 and S4 muted", [](Single& d) { d[22] |= 0x0C; }, ParamId::am_s3_s4, 0,
         false},
        {"AM S3/S4 with S4 muted", [](Single& d) { d[22] |= 0x08; }, ParamId::am_s3_s4, 0, true},
        {"vibrato with no source taking it",
         [](Single& d) {
             for (int s = 0; s < 4; ++s) d[35 + s] &= ~0x04;
         },
         ParamId::vibrato_depth, 0, false},
        {"vibrato taken by a muted source only",
         [](Single& d) {
             // Leaves S1 as the only possible taker and then mutes it, so a switch on a silent
             // source must not count.
             for (int s = 1; s < 4; ++s) d[35 + s] &= ~0x04;
             d[22] |= 0x01;
         },
         ParamId::autobend_time, 0, false},
        {"pressure>freq with no switch on", [](Single&) {}, ParamId::pressure_freq, 0, false},
        {"pressure>freq with S2's switch on", [](Single& d) { d[36] |= 0x08; },
         ParamId::pressure_freq, 0, true},
        {"volume with every source muted", [](Single& d) { d[22] |= 0x0F; }, ParamId::volume, 0,
         false},
        {"the name", [](Single&) {}, ParamId::name, 0, false},
        {"spare bits", [](Single& d) { d[17] |= 0x40; }, ParamId::common_spare, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Single d = plain_single();
        c.change(d);
        const auto params = decode(d);
        const Param* p = library::find_param(params, c.id, c.source);
        // The spare bits row sets a bit first, because without one there would be no parameter to
        // find.
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->sounds, c.sounds);
    }
}

// Values the K1 does not have are shown in the parameter's own terms, marked, never changed.
TEST(SingleParams, ValuesOutsideTheRangeAreShownAsTheyAre) {
    // Each row puts one value into the byte at `at` and names the parameter that must show it.
    struct Case {
        int at;
        std::uint8_t value;
        ParamId id;
        int source;
        std::string shown;
    };
    // Offsets still apply outside the range: byte 27 at 59 shows 59 - 84 = -25, and byte 13 at 127
    // shows 127 - 50 = +77. A mode without a name for its value shows the bare number. In the rows
    // for byte 11, bit 2 stays set, so the patch keeps its four sources.
    const Case cases[] = {
        {10, 100, ParamId::volume, 0, "100"},
        {10, 255, ParamId::volume, 0, "255"},
        {13, 127, ParamId::vibrato_depth, 0, "+77"},
        {11, 0x07, ParamId::poly_mode, 0, "3"},
        {11, 0x1C, ParamId::am_s1_s2, 0, "3"},
        {15, 13, ParamId::bend_range, 0, "13"},
        {27, 59, ParamId::coarse_or_key, 1, "-25"},
        {28, 109, ParamId::coarse_or_key, 2, "+25"},
        {41, 101, ParamId::level, 3, "101"},
        {0, 0x01, ParamId::name, 0, "\u263AClean"}, // 0x01 drawn as its CP437 glyph
    };
    for (const Case& c : cases) {
        Single d = plain_single();
        // The name has to be in place before the single byte is written, since the row replaces
        // its first character.
        if (c.id == ParamId::name) std::copy_n("?Clean     ", 10, d.begin());
        d[static_cast<std::size_t>(c.at)] = c.value;
        const auto params = decode(d);
        const Param* p = library::find_param(params, c.id, c.source);
        ASSERT_NE(p, nullptr) << c.at;
        EXPECT_EQ(p->shown, c.shown) << c.at;
        EXPECT_FALSE(p->in_range) << c.at;
    }
    // A fixed key runs to 127; past it the number stands alone.
    Single d = plain_single();
    // With key track off, byte 27 is a key. 60 is C4, so 127 is 67 semitones higher, five octaves
    // and seven: G9.
    d[35] &= ~0x02;
    d[27] = 127;
    // The pointer leads into the decoded parameters, which here live only until the end of the
    // statement. To use it longer, keep the decoded list in a variable as below.
    EXPECT_EQ(library::find_param(decode(d), ParamId::coarse_or_key, 1)->shown, "G9");
    d[27] = 200;
    const auto params = decode(d);
    EXPECT_EQ(library::find_param(params, ParamId::coarse_or_key, 1)->shown, "200");
    EXPECT_FALSE(library::find_param(params, ParamId::coarse_or_key, 1)->in_range);
}

TEST(SingleParams, SpareBitsAreListedOnlyWhenSet) {
    Single d = plain_single();
    EXPECT_EQ(library::find_param(decode(d), ParamId::common_spare, 0), nullptr);
    // Sets bit 7 of byte 11, bits 4 and 5 of byte 22, and bit 7 of byte 37, which belongs to S3.
    d[11] |= 0x80;
    d[22] |= 0x30;
    d[37] |= 0x80;
    const auto params = decode(d);
    const Param* common = library::find_param(params, ParamId::common_spare, 0);
    ASSERT_NE(common, nullptr);
    // Spare bits of the common part share one parameter that lists each byte with its set bits in
    // hex, at their place in the byte and not shifted down.
    EXPECT_EQ(common->shown, "byte 11: 80, byte 22: 30");
    const Param* s3 = library::find_param(params, ParamId::source_spare, 3);
    ASSERT_NE(s3, nullptr);
    EXPECT_EQ(s3->shown, "byte 37: 80");
    // Each source has its own spare parameter, so the bit set in S3 must not make one appear for
    // S1.
    EXPECT_EQ(library::find_param(params, ParamId::source_spare, 1), nullptr);
    // The set bits do not leak into the fields beside them.
    EXPECT_EQ(library::find_param(params, ParamId::poly_mode, 0)->shown, "poly 1");
    EXPECT_EQ(library::find_param(params, ParamId::velocity_curve, 3)->shown, "2");
}

TEST(SingleParams, ShortWaveNameListShowsTheNumber) {
    const std::vector<std::string_view> few = {"One", "Two"};
    const auto params = library::decode_single(plain_single(), few);
    // Wave 11 lies past the two names given, so the number stands alone; the list must not be read
    // beyond its end.
    EXPECT_EQ(library::find_param(params, ParamId::wave, 1)->shown, "11");
    Single d = plain_single();
    // A stored 1 is wave 2, the last one that has a name.
    d[31] = 1;
    EXPECT_EQ(library::find_param(library::decode_single(d, few), ParamId::wave, 1)->shown,
              "2 Two");
}

TEST(SingleParams, ShowText) {
    Single d = plain_single();
    d[11] &= ~0x04; // 2 sources
    d[22] = 0x02;   // S2 muted
    d[10] = 120;    // past 99
    const std::string text = library::format_params(decode(d), "strings", ShowFormat::text);
    // Cuts the text just before the poly mode line, so the layout of the lines above is checked to
    // the character. The value past 99 is shown with the range it leaves.
    EXPECT_EQ(text.substr(0, text.find("\n  poly")),
              "common\n"
              "  name                        Plain\n"
              "  kind                        strings\n"
              "  volume                      120  (outside 0..99)");
    EXPECT_NE(text.find("\nS1\n  mute                        off\n"), std::string::npos);
    // A source that is wholly silent gives its reason once, in its heading. A single silent
    // parameter in a part that sounds is marked on its own line.
    EXPECT_NE(text.find("\nS2 -- does not sound: muted\n"), std::string::npos);
    EXPECT_NE(text.find("\nS3 -- does not sound: 2-source mode\n"), std::string::npos);
    EXPECT_NE(text.find("  pressure>freq               0  (does not sound)\n"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
}

TEST(SingleParams, ShowTsvAndJson) {
    Single d = plain_single();
    // Exactly ten bytes: quotes and a backslash that JSON must escape, then a trailing blank that
    // must be cut.
    std::copy_n("Say \"Hi\"\\ ", 10, d.begin());
    const auto params = decode(d);
    const std::string tsv = library::format_params(params, "", ShowFormat::tsv);
    // The inner find reaches the first line break and the outer one the second, so this is the
    // header and the first row. Quotes and the backslash stand unescaped in tsv.
    EXPECT_EQ(tsv.substr(0, tsv.find('\n', tsv.find('\n') + 1) + 1),
              "part\tparameter\tvalue\traw\trange\tsounds\tin_range\n"
              "common\tname\tSay \"Hi\"\\\t\t\tno\tyes\n");
    // The value shows wave 31 while raw keeps the stored 30.
    EXPECT_NE(tsv.find("\nS2\twave\t31 Saw 18\t30\t1..256\tyes\tyes\n"), std::string::npos);
    // One line for each parameter and one for the header; with an empty kind there is no line for
    // it.
    EXPECT_EQ(std::count(tsv.begin(), tsv.end(), '\n'), static_cast<long>(params.size()) + 1);

    const std::string json = library::format_params(params, "bass", ShowFormat::json);
    EXPECT_EQ(json.substr(0, json.find("\n  \"parameters\"")),
              "{\n  \"name\": \"Say \\\"Hi\\\"\\\\\",\n  \"kind\": \"bass\",");
    EXPECT_NE(json.find("{\"part\": \"S4\", \"source\": 4, \"parameter\": \"level\", \"value\": "
                        "\"60\", \"raw\": 60, \"range\": \"0..100\", \"sounds\": true, "
                        "\"in_range\": true}"),
              std::string::npos);
    // The list closes without a comma after its last entry, and the text ends in a line break.
    EXPECT_EQ(json.substr(json.size() - 8), "}\n  ]\n}\n");
    // An empty kind becomes null, at the same place in the text. The check above has shown that
    // the kind is present in json, so both searches cannot simply come up empty together.
    EXPECT_EQ(library::format_params(params, "", ShowFormat::json).find("\"kind\": null"),
              json.find("\"kind\": \"bass\""));
}

TEST(SingleParams, ComparisonSummaries) {
    // The change is applied to one of two equal patches; the summary and the last line of the text
    // must then agree with it.
    struct Case {
        const char* what;
        void (*change)(Single&);
        ComparisonSummary summary;
        std::string last_line;
    };
    // The gravest difference decides: one sounding parameter outweighs the rest, and a silent
    // parameter outweighs the name. The text still mentions the name when both it and silent
    // parameters differ.
    const Case cases[] = {
        {"nothing", [](Single&) {}, ComparisonSummary::identical, "the patches are the same"},
        {"renamed", [](Single& d) { d[0] = 'Q'; }, ComparisonSummary::only_name,
         "only the name differs"},
        {"a muted source's wave",
         [](Single& d) {
             d[22] = 0x02;
             d[32] ^= 1;
         },
         ComparisonSummary::only_silent, "only parameters that do not sound differ"},
        {"S4 of a 2-source patch, and the name",
         [](Single& d) {
             d[11] &= ~0x04;
             // Byte 42 is S4's level, silent once the mode is 2 sources.
             d[42] = 3;
             d[1] = 'X';
         },
         ComparisonSummary::only_silent, "only the name and parameters that do not sound differ"},
        {"spare bits", [](Single& d) { d[22] |= 0x80; }, ComparisonSummary::only_silent,
         "only parameters that do not sound differ"},
        {"S1's level", [](Single& d) { d[39] = 10; }, ComparisonSummary::sounding,
         "1 parameter that sounds differs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Single base = plain_single();
        // The 2-source cases compare against the base in 2-source mode.
        Single a = base, b = base;
        c.change(b);
        // Gives the other patch the same mode and mute, so those settings, which sound, are not
        // themselves a difference and only the silent change remains. This has to follow the
        // change, since it reads its result.
        if ((b[11] & 0x04) == 0) a[11] &= ~0x04;
        if (b[22] & 0x02) a[22] |= 0x02;
        const auto pa = decode(a), pb = decode(b);
        const auto cmp = library::compare_params(pa, pb);
        EXPECT_EQ(library::summarize(cmp), c.summary);
        const std::string text = library::format_comparison(cmp, "one", "two");
        EXPECT_EQ(text.substr(0, 14), "A: one\nB: two\n");
        // Searches back from before the final line break; starting at the end would find that
        // break and give an empty line.
        const std::string last = text.substr(text.rfind('\n', text.size() - 2) + 1);
        EXPECT_EQ(last, c.last_line + "\n");
    }
}

TEST(SingleParams, ComparisonLines) {
    Single a = plain_single(), b = a;
    // Wave 207 is stored as 206, that is 128 from the high bit and 0x4E, or 78, from the low ones.
    b[32] = 0x4E, b[36] |= 0x01; // S2 wave 207
    b[35] &= ~0x02;              // S1 key track off: byte 27 (84) is now key C6
    b[22] |= 0x80;               // a spare bit
    const auto pa = decode(a), pb = decode(b);
    const std::string text = library::format_comparison(library::compare_params(pa, pb), "a", "b");
    EXPECT_NE(text.find("\n  S1 key track                   on -> off\n"), std::string::npos);
    // Since the byte changes its meaning, both names appear in the label and each side is shown
    // under its own.
    EXPECT_NE(text.find("\n  S1 coarse tune/fixed key       coarse tune 0 -> fixed key C6\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n  S2 wave                        31 Saw 18 -> 207 Tight Snare\n"),
              std::string::npos);
    // A side without the parameter reads as none.
    EXPECT_NE(
        text.find("\n  spare bits                     none -> byte 22: 80  (does not sound)\n"),
        std::string::npos);
    // Three are counted: key track, the tune or key it governs, and the wave. The spare bits are
    // listed but do not count.
    EXPECT_NE(text.find("3 parameters that sound differ\n"), std::string::npos);
}

} // namespace
