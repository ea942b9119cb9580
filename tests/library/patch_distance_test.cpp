// The distance between patches: its invariants over every field that does not sound, what it
// must count, the nearest and the groups it gives, and whether a patch changed a little still
// finds its original on the demo library and the real dumps.
#include <gtest/gtest.h>

#include "library/single_params.hpp"
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>

#include "library/patch_distance.hpp"
#include "library/single_params.hpp"
#include "single_test_data.hpp"

namespace {

using library::patch_distance;
using library::sound_profile;
using namespace single_test;

// Builds both profiles on each call, which suits single pairs; the tests that compare many patches
// keep the profiles instead. The result is an integer in tenths, so a distance of 10 is shown as
// 1.0.
int distance(const Single& a, const Single& b) {
    return patch_distance(sound_profile(a), sound_profile(b));
}

// Writes one field and leaves the rest of its byte alone. The value is shifted up to the mask's
// lowest set bit, then cut to the mask, so bits that do not fit are dropped: with mask 0x04, value
// 1 stores 0x04, while value 2 becomes 0x08 and stores 0.
void set_field(Single& d, const FieldAt& f, int s, int value) {
    const std::uint8_t mask = mask_of(f, s);
    auto& byte = d[static_cast<std::size_t>(byte_of(f, s))];
    byte = static_cast<std::uint8_t>((byte & ~mask) | ((value << std::countr_zero(mask)) & mask));
}

// Patches to measure from: the demo library, the real dumps, and plain patches of each mode.
std::vector<Single> reference_patches() {
    // The demo patches come first, then whatever dumps are there, then the two plain patches, so
    // the list still holds both modes when the dumps are absent.
    std::vector<Single> all = demo_records();
    for (const Single& d : real_singles()) all.push_back(d);
    Single two = plain_single();
    // Bit 2 of byte 11 set means four sources; clearing it gives 2-source mode, in which S3 and S4
    // do not play.
    two[11] &= ~0x04;
    all.push_back(plain_single());
    all.push_back(two);
    return all;
}

// Every change that touches nothing that sounds leaves the patch at distance 0 from itself and
// at the same distance from every other patch.
TEST(PatchDistance, WhatDoesNotSoundChangesNothing) {
    // Whether a field is silent depends on the rest of the patch, so each row pairs a patch with
    // the test that picks the fields silent in that very patch.
    struct Base {
        const char* what;
        Single d;
        std::function<bool(const FieldAt&, int s)> silent; // the fields that do not sound
    };
    Single two = plain_single();
    two[11] &= ~0x04;
    Single s2_muted = plain_single();
    // Byte 22 holds one mute bit per source with S1 lowest, so 0x02 mutes S2 alone.
    s2_muted[22] = 0x02;
    Single no_vibrato = plain_single();
    // Bit 2 of bytes 35 to 38 is each source's vibrato switch. All four must be off, because a
    // single playing source that takes vibrato makes the common vibrato settings sound.
    for (int s = 0; s < 4; ++s) no_vibrato[35 + s] &= ~0x04;
    auto is = [](ParamId id) { return [id](const FieldAt& f, int) { return f.id == id; }; };
    // Autobend is in this list because it reaches a source through the same switch as vibrato.
    auto vibrato = [](const FieldAt& f, int) {
        return f.id == ParamId::vibrato_shape || f.id == ParamId::vibrato_speed ||
               f.id == ParamId::vibrato_depth || f.id == ParamId::pressure_vibrato ||
               f.id == ParamId::wheel_assign || f.id == ParamId::autobend_depth ||
               f.id == ParamId::autobend_time || f.id == ParamId::autobend_velocity_depth ||
               f.id == ParamId::autobend_ks_time;
    };
    // The muted S2 row leaves out the mute field itself: changing it would let S2 play again,
    // which does sound.
    const Base bases[] = {
        {"the name", plain_single(), is(ParamId::name)},
        {"spare bits", plain_single(),
         [](const FieldAt& f, int) {
             return f.id == ParamId::common_spare || f.id == ParamId::source_spare;
         }},
        {"S3 and S4 of a 2-source patch", two,
         [](const FieldAt& f, int s) { return f.per_source && s >= 2; }},
        {"AM S3/S4 of a 2-source patch", two, is(ParamId::am_s3_s4)},
        {"a muted S2", s2_muted,
         [](const FieldAt& f, int s) { return f.per_source && s == 1 && f.id != ParamId::mute; }},
        {"vibrato, taken by no source", no_vibrato, vibrato},
        {"pressure>freq, switched on for no source", plain_single(), is(ParamId::pressure_freq)},
    };
    const std::vector<Single> others = reference_patches();
    for (const Base& b : bases) {
        SCOPED_TRACE(b.what);
        const auto base = sound_profile(b.d);
        // A common field is visited once with s = 0, a per-source field once for each of the four
        // sources.
        for (const FieldAt& f : layout())
            for (int s = 0; s < (f.per_source ? 4 : 1); ++s) {
                if (!b.silent(f, s)) continue;
                // The largest number the field's bits can hold: mask 0x70 gives 7, a whole byte
                // gives 255. Values the K1 itself does not have are therefore tried too.
                const int top = mask_of(f, s) >> std::countr_zero(mask_of(f, s));
                // In a one-bit field top is 1 and top / 2 is 0, so the list only repeats 0 and 1,
                // which does no harm.
                for (int v : {0, 1, top / 2, top}) {
                    Single changed = b.d;
                    set_field(changed, f, s, v);
                    const auto p = sound_profile(changed);
                    ASSERT_EQ(patch_distance(base, p), 0) << "byte " << byte_of(f, s) << " = " << v;
                    // Distance 0 from the base is not enough: a profile could match its base and
                    // still stand differently to a third patch. Comparing with every reference
                    // patch catches a silent field that leaks into the profile.
                    for (const Single& o : others)
                        ASSERT_EQ(patch_distance(sound_profile(o), p),
                                  patch_distance(sound_profile(o), base))
                            << "byte " << byte_of(f, s) << " = " << v;
                }
            }
    }
}

TEST(PatchDistance, ZeroToItselfAndTheSameBothWays) {
    const std::vector<Single> all = reference_patches();
    // The two plain patches alone would satisfy the loops below, so this demands at least nine
    // patches from the demo library and the dumps.
    ASSERT_GT(all.size(), 10u);
    for (const Single& a : all) {
        EXPECT_EQ(distance(a, a), 0);
        // Runs over ordered pairs, the pair of a patch with itself included, so no order of
        // arguments is left out.
        for (const Single& b : all) EXPECT_EQ(distance(a, b), distance(b, a));
    }
}

TEST(PatchDistance, WhatSoundsCounts) {
    // Both functions change their own copy of the same plain patch; zero says whether the two
    // results must be at distance 0.
    struct Case {
        const char* what;
        void (*a)(Single&);
        void (*b)(Single&);
        bool zero;
    };
    // Two ways of silencing S3 and S4, muting them with 0x0C or leaving 4-source mode, must come
    // out equal. A source at level 0 is still told apart from a muted one, as the last row
    // requires.
    const Case cases[] = {
        {"a source muted in one patch only", [](Single&) {}, [](Single& d) { d[22] = 0x02; },
         false},
        {"S3 and S4 playing in one patch only", [](Single&) {}, [](Single& d) { d[11] &= ~0x04; },
         false},
        {"S3 and S4 muted, or not used in 2-source mode", [](Single& d) { d[22] = 0x0C; },
         [](Single& d) { d[11] &= ~0x04; }, true},
        {"S1 and S2 swapped", [](Single&) {},
         [](Single& d) {
             // Bytes 23 to 86 form sixteen groups of four, one byte per source in each. Swapping
             // the first two of every group exchanges S1 and S2 whole, and the distance must not
             // depend on which slot a source sits in.
             for (int at = 23; at < 87; at += 4) std::swap(d[at], d[at + 1]);
         },
         true},
        {"S2's level one step up", [](Single&) {}, [](Single& d) { ++d[40]; }, false},
        {"S2's mute with S2 at level 0", [](Single& d) { d[40] = 0; },
         [](Single& d) {
             // Both sides put S2 at level 0, so the mute bit is the only difference left.
             d[40] = 0;
             d[22] = 0x02;
         },
         false},
    };
    for (const Case& c : cases) {
        Single a = plain_single(), b = a;
        c.a(a);
        c.b(b);
        // Compares two truth values, not the distance with a number, and prints the distance
        // itself when they disagree.
        EXPECT_EQ(distance(a, b) == 0, c.zero) << c.what << ": " << distance(a, b);
    }
    // One step of a source's level is the unit, 1.0.
    Single a = plain_single(), b = a;
    // Byte 40 is S2's level.
    ++b[40];
    EXPECT_EQ(library::distance_text(distance(a, b)), "1.0");
    EXPECT_EQ(library::distance_text(125), "12.5");
}

TEST(PatchDistance, DistanceAsTyped) {
    // The text is whole digits with at most one decimal digit, and the result is in tenths: 12.5
    // gives 12 * 10 + 5 = 125. 10000 is the last value taken, 10000.1 is already refused, and a
    // number too long for an int must be refused as well, not wrapped. Signs, blanks, exponents, a
    // comma or a missing digit on either side of the point give no value.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"12.5", 125},
        {"12", 120},
        {"0", 0},
        {"0.5", 5},
        {"007.0", 70},
        {"10000", 100000},
        {"10000.1", std::nullopt},
        {"99999999999", std::nullopt},
        {"", std::nullopt},
        {".5", std::nullopt},
        {"1.", std::nullopt},
        {"1.25", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"1e3", std::nullopt},
        {" 1", std::nullopt},
        {"1,5", std::nullopt},
    };
    for (const auto& [text, tenths] : cases)
        EXPECT_EQ(library::parse_distance(text), tenths) << text;
}

// Plain patches with one to four sources playing and random source values: many pairs that
// are near, with every count of sources against every other.
std::vector<library::SoundProfile> random_profiles(unsigned seed, int n) {
    // The standard fixes the output of mt19937 for a seed, and the code below takes plain
    // remainders of it, so a seed gives the same patches on every platform.
    std::mt19937 rng(seed);
    std::vector<library::SoundProfile> out;
    for (int i = 0; i < n; ++i) {
        Single d = plain_single();
        // A number from 0 to 15 reaches every combination of the four mute bits; 15 mutes all
        // four.
        d[22] = static_cast<std::uint8_t>(rng() % 16);
        // Puts values from 40 to 60 into three bytes of the source area, 23 to 86. The same byte
        // may be drawn twice, so fewer than three may change. Bytes 35 to 38 hold packed switches,
        // so a write there can also flip key track or vibrato.
        for (int k = 0; k < 3; ++k) d[23 + rng() % 64] = static_cast<std::uint8_t>(40 + rng() % 21);
        out.push_back(sound_profile(d));
    }
    return out;
}

TEST(PatchDistance, WithinStopsOnlyPastTheLimit) {
    // Real patches mostly lie far apart or match closely, so random near ones are added to bring
    // many distances around the limits.
    std::vector<library::SoundProfile> all;
    for (const Single& d : reference_patches()) all.push_back(sound_profile(d));
    for (const auto& p : random_profiles(5, 150)) all.push_back(p);
    for (const auto& pa : all)
        for (const auto& pb : all) {
            const int d = patch_distance(pa, pb);
            // The limits d - 1 and d are the tightest that must fail and succeed. For equal
            // profiles d - 1 is -1, so a negative limit has to work too.
            for (int limit : {0, d - 1, d, d + 1, 5000}) {
                const int w = library::patch_distance_within(pa, pb, limit);
                // Within the limit the result must be the exact distance. Past it, any number
                // above the limit will do, as the measuring may stop early; callers must not read
                // that number as a distance.
                if (d <= limit)
                    ASSERT_EQ(w, d);
                else
                    ASSERT_GT(w, limit);
            }
        }
}

// The groups are those that joining every pair within reach gives.
TEST(PatchDistance, NearGroupsAsEveryPairGives) {
    const auto all = random_profiles(6, 300);
    // Limits are in tenths: 0, 5.0, 15.0 and 40.0.
    for (int limit : {0, 50, 150, 400}) {
        // A plain union-find to check against: each patch starts as its own root, and each pair
        // within reach joins two trees.
        std::vector<std::size_t> root(all.size());
        for (std::size_t i = 0; i < all.size(); ++i) root[i] = i;
        // Climbs to the tree's root. A parent is never a higher index than its child, so the climb
        // ends.
        auto find = [&](std::size_t i) {
            while (root[i] != i) i = root[i];
            return i;
        };
        for (std::size_t i = 0; i < all.size(); ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (patch_distance(all[i], all[j]) <= limit) {
                    const std::size_t x = find(i), y = find(j);
                    // The smaller root becomes the parent, so a group's root is its lowest index:
                    // joining roots 7 and 3 sets root[7] to 3. When both are already the same
                    // root, this writes back what was there.
                    root[std::max(x, y)] = std::min(x, y);
                }
        std::vector<std::vector<std::size_t>> expected(all.size());
        // Filling in index order sorts the members, and storing under the lowest index sorts the
        // groups by first member. The comparison below therefore checks the order near_groups
        // gives as well as its contents.
        for (std::size_t i = 0; i < all.size(); ++i) expected[find(i)].push_back(i);
        // A patch with no neighbour is not a group; erase_if keeps the order of the rest.
        std::erase_if(expected, [](const auto& g) { return g.size() < 2; });
        EXPECT_EQ(library::near_groups(all, limit), expected) << limit;
        // Guards against a set so sparse that both sides would agree on almost nothing.
        if (limit == 150) {
            EXPECT_GT(expected.size(), 3u) << "the set should hold some groups";
        }
    }
}

// Patches a level step apart in a chain: A, A+1, A+2, far away B, B+1; and C alone.
std::vector<library::SoundProfile> chain() {
    // Bytes 39 and 40 are the levels of S1 and S2, and one step of either is a distance of 10.
    std::vector<Single> d(6, plain_single());
    d[1][39] += 1;
    d[2][39] += 2; // 2.0 from A, 1.0 from A+1
    // B gets another S1 wave and a low S2 level, which puts it out of reach of the A patches at a
    // limit of 10.
    d[3][31] = 100, d[3][40] = 20;
    // B must be finished before it is copied, so this line has to follow the one above.
    d[4] = d[3], d[4][40] += 1;
    // C differs from A only in being a 2-source patch.
    d[5][11] &= ~0x04;
    // In list order: B, A+2, C, A, B+1, A+1.
    const int order[] = {3, 2, 5, 0, 4, 1};
    std::vector<library::SoundProfile> out;
    for (int i : order) out.push_back(sound_profile(d[static_cast<std::size_t>(i)]));
    return out;
}

TEST(PatchDistance, NearGroupsLinkChains) {
    const auto all = chain();
    using Groups = std::vector<std::vector<std::size_t>>;
    EXPECT_EQ(library::near_groups(all, 10), (Groups{{0, 4}, {1, 3, 5}}))
        << "A+2 joins A through A+1, though 2.0 from A";
    // One tenth below a level step nothing links, not even direct neighbours.
    EXPECT_EQ(library::near_groups(all, 9), Groups{});
    EXPECT_EQ(library::near_groups({}, 10), Groups{});
    // A limit above every distance here joins all six, C included.
    const auto everything = library::near_groups(all, 1000000);
    EXPECT_EQ(everything, (Groups{{0, 1, 2, 3, 4, 5}}));
}

TEST(PatchDistance, NearestInOrder) {
    const auto all = chain();
    // Asks for three patches and leaves out index 3, which is A itself.
    const auto n = library::nearest_patches(all[3], all, 3, 3); // from A
    ASSERT_EQ(n.size(), 3u);
    EXPECT_EQ(n[0].index, 5u); // A+1
    EXPECT_EQ(n[0].distance, 10);
    EXPECT_EQ(n[1].index, 1u); // A+2
    EXPECT_EQ(n[1].distance, 20);
    // An index past the end leaves nobody out, and asking for 99 from a list of six gives just the
    // six.
    EXPECT_EQ(library::nearest_patches(all[3], all, 99, all.size()).size(), all.size());
    EXPECT_EQ(library::nearest_patches(all[3], all, 99, all.size())[0].index, 3u) << "itself";
    // Equal distances keep list order.
    const std::vector<library::SoundProfile> same(3, all[0]);
    // Three equal profiles with index 1 left out: 0 and 2 must come back in that order.
    const auto tied = library::nearest_patches(all[0], same, 3, 1);
    ASSERT_EQ(tied.size(), 2u);
    EXPECT_EQ(tied[0].index, 0u);
    EXPECT_EQ(tied[1].index, 2u);
}

// A value for field f of source s that the K1 has, other than `now`. Small: within 10 steps, or
// the next choice; else anywhere in the range.
int other_value(const Single& d, const FieldAt& f, int s, int now, bool small, std::mt19937& rng) {
    int low = 0, high = 100;
    const std::uint8_t mask = mask_of(f, s);
    // A field that fills only part of its byte ranges over all its bits; a whole byte starts from
    // 0 to 100. The special cases below override this, so they must come after it.
    if (mask != 0xFF) high = mask >> std::countr_zero(mask);
    // These are two-bit fields with three choices, so the fourth value, 3, is kept out.
    if (f.id == ParamId::poly_mode || f.id == ParamId::am_s1_s2 || f.id == ParamId::am_s3_s4)
        high = 2;
    if (f.id == ParamId::volume) high = 99;
    if (f.id == ParamId::bend_range) high = 12;
    if (f.id == ParamId::coarse_or_key) {
        // Bit 1 of the source's byte 35 is key track. With it on, the byte is a transposition
        // around 84, so 60 to 108 means -24 to +24; with it off, it is a key from 0 to 127.
        const bool track = (d[static_cast<std::size_t>(35 + s)] & 0x02) != 0;
        low = track ? 60 : 0, high = track ? 108 : 127;
    }
    if (f.id == ParamId::wave) high = 255;
    // Only whole-byte values are narrowed, and after their full range is known, so the window is
    // clipped at its ends: a level of 95 gives 85 to 100. Switches and modes keep all their
    // choices.
    if (small && mask == 0xFF && f.id != ParamId::wave) {
        low = std::max(low, now - 10);
        high = std::min(high, now + 10);
    }
    // Waves are numbers of sounds, so a small change is the neighbouring number; at 0 or 255 only
    // one neighbour exists.
    if (small && f.id == ParamId::wave) low = std::max(0, now - 1), high = std::min(255, now + 1);
    // Draws again whenever the draw repeats `now`, so a one-bit field always flips. How
    // uniform_int_distribution maps the generator is left to each standard library, so the values
    // drawn may differ between platforms.
    for (;;) {
        const int v = std::uniform_int_distribution<int>(low, high)(rng);
        if (v != now) return v;
    }
}

struct Rate {
    int found = 0, tried = 0;
    std::vector<std::string> misses;
};

// Each patch changed in one to three parameters that sound, several times over: is its original
// the nearest of the set (none nearer)?
Rate originals_found(const std::vector<Single>& set, bool small, bool mutes, unsigned seed) {
    std::vector<library::SoundProfile> profiles;
    for (const Single& d : set) profiles.push_back(sound_profile(d));
    std::mt19937 rng(seed);
    Rate r;
    for (std::size_t i = 0; i < set.size(); ++i)
        for (int round = 0; round < 30; ++round) {
            // Each round starts from the untouched original, so changes never pile up over rounds.
            Single changed = set[i];
            // Cycles through one, two and three changes, ten rounds of each per patch.
            const int count = 1 + round % 3;
            for (int k = 0; k < count; ++k) {
                // The list is built anew before every single change, since the change before may
                // have switched vibrato or key track and with that altered what sounds.
                std::vector<std::pair<const FieldAt*, int>> sounding;
                const auto params = decode(changed);
                for (const FieldAt& f : layout())
                    for (int s = 0; s < (f.per_source ? 4 : 1); ++s) {
                        // Parameters count sources from 1 and use 0 for the common part, while the
                        // layout counts them from 0. A spare field with no bit set has no
                        // parameter, hence the null test.
                        const auto* p = library::find_param(params, f.id, f.per_source ? s + 1 : 0);
                        // The wave's high bit is changed with its low bits.
                        const bool structural =
                            f.id == ParamId::mute || f.id == ParamId::source_mode;
                        if (p != nullptr && p->sounds && !(f.id == ParamId::wave && f.at == 35) &&
                            (mutes || !structural))
                            sounding.push_back({&f, s});
                    }
                // Every sounding field of every source is equally likely. At least one must sound,
                // since size() - 1 would wrap on an empty list.
                const auto [f, s] = sounding[std::uniform_int_distribution<std::size_t>(
                    0, sounding.size() - 1)(rng)];
                if (f->id == ParamId::wave) {
                    // Joins the eight-bit wave from its two bytes: bit 0 of byte 35 + s is worth
                    // 128, the low seven bits lie in byte 31 + s.
                    const int now = ((changed[35 + s] & 1) << 7) | (changed[31 + s] & 0x7F);
                    const int v = other_value(changed, *f, s, now, small, rng);
                    changed[31 + s] =
                        static_cast<std::uint8_t>((changed[31 + s] & 0x80) | (v & 0x7F));
                    // Both bytes are written even for a step of one, because going from 127 to 128
                    // clears all the low bits and sets the high one. The source's other switches
                    // in this byte stay.
                    changed[35 + s] = static_cast<std::uint8_t>((changed[35 + s] & ~1) | (v >> 7));
                } else {
                    const std::uint8_t mask = mask_of(*f, s);
                    const int now = (changed[byte_of(*f, s)] & mask) >> std::countr_zero(mask);
                    set_field(changed, *f, s, other_value(changed, *f, s, now, small, rng));
                }
            }
            const auto p = sound_profile(changed);
            const int to_original = patch_distance(p, profiles[i]);
            bool nearest = true;
            // Only a strictly nearer patch is a miss, so a duplicate of the original elsewhere in
            // the set does not count against it. The search stops at the first nearer one.
            for (std::size_t j = 0; j < set.size() && nearest; ++j)
                if (j != i && patch_distance(p, profiles[j]) < to_original) nearest = false;
            // The first few misses, for the report: what changed, and what came nearer.
            if (!nearest && r.misses.size() < 3) {
                const auto before = decode(set[i]), after = decode(changed);
                std::string what = library::find_param(before, ParamId::name, 0)->shown + ":";
                for (const auto& ch : library::compare_params(before, after).changes)
                    what += " " + library::param_label(*ch.a) + " " + ch.a->shown + " -> " +
                            ch.b->shown + ";";
                r.misses.push_back(what + " " + library::distance_text(to_original) +
                                   " from it, another nearer");
            }
            r.found += nearest;
            ++r.tried;
        }
    return r;
}

void report(const std::string& what, const Rate& r) {
    // Multiplying by 100.0 first makes the division a floating one; 3 of 4 prints 75.0%.
    std::printf("%s: %d of %d (%.1f%%) find their original\n", what.c_str(), r.found, r.tried,
                100.0 * r.found / r.tried);
    for (const std::string& m : r.misses) std::printf("  %s\n", m.c_str());
    ::testing::Test::RecordProperty(what.c_str(),
                                    std::to_string(r.found) + "/" + std::to_string(r.tried));
}

// Small changes (a value within 10 steps, the next wave or choice) must all find their
// original; changes anywhere in the range nearly all. Muting a source or going from 4 sources to
// 2 takes away what the original is known by (a patch with every source muted is as near to any
// silent patch), so those are only reported.
TEST(PatchDistance, ChangedPatchesFindTheirOriginals) {
    std::vector<std::pair<std::string, std::vector<Single>>> sets = {
        {"demo library", demo_records()}};
    // With no patches, 0 found of 0 tried would pass every check below.
    ASSERT_FALSE(sets[0].second.empty());
    const auto real = real_singles();
    if (real.empty()) {
        std::printf("the real K1 dumps are not at %s: only the demo library is tried\n",
                    CORVANE_TESTDATA_DIR);
    } else {
        // The pair, with its copy of the demo patches, is built before push_back can move the
        // vector's storage, so reading sets[0] here is sound. The dumps are then added to that
        // copy, leaving the first set as it was.
        sets.push_back({"demo library and real singles", sets[0].second});
        sets[1].second.insert(sets[1].second.end(), real.begin(), real.end());
    }
    // Each run takes the next seed, so the runs draw different changes that still repeat from one
    // execution to the next.
    unsigned seed = 1;
    for (const auto& [what, patches] : sets) {
        const Rate small = originals_found(patches, true, false, seed++);
        report(what + ", small changes", small);
        EXPECT_EQ(small.found, small.tried) << what;
        const Rate any = originals_found(patches, false, false, seed++);
        report(what + ", any changes", any);
        // Asks for at least 95% in whole numbers: of 1000 tried, 950 must be found.
        EXPECT_GE(any.found * 20, any.tried * 19) << what;
        report(what + ", small changes with mutes and mode",
               originals_found(patches, true, true, seed++));
        report(what + ", any changes with mutes and mode",
               originals_found(patches, false, true, seed++));
    }
}

} // namespace
