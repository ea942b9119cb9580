// How alike two K1 singles sound: a distance over the parameters that sound, the patches
// nearest to one, and the groups that chains of near patches form. What the distance weighs and
// why: docs/patch-distance.md. Pure: no files, no state; uses nothing above platform.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "library/single_layout.hpp"

namespace library {

// The fields of a source that weigh by how far apart they are, in the order of step_weights in
// patch_distance.cpp: level, delay, attack, decay, sustain, release, key scaling>freq,
// velocity>level, pressure>level, key scaling>level, velocity>time, key scaling>time.
constexpr std::size_t step_fields = 12;

// What the distance reads of one playing source.
struct SourceSound {
    int wave = 0;   // 0..255 as stored
    int family = 0; // wave_family of the wave
    bool key_track = true;
    int pitch = 0; // in cents: from no transposition with key track, else from key 0
    int velocity_curve = 0;
    bool vibrato = false, pressure_freq = false;
    std::array<int, step_fields> steps{}; // steps[0] is the level
};

// What the distance reads of a patch: its playing sources, in source order, and the common
// parameters, each with whether it sounds. Made once per patch, so that comparing many patches
// reads no bytes again.
struct SoundProfile {
    int playing = 0; // sources[0..playing) are the sources that play
    std::array<SourceSound, single::source_count> sources{};
    // Each step field of the playing sources in ascending order (the first `playing` entries),
    // and the sum of their levels: the distance's floor, which a search tests first.
    std::array<std::array<int, single::source_count>, step_fields> sorted_steps{};
    int level_sum = 0;
    // The common part, in the order of common_weights in patch_distance.cpp.
    static constexpr std::size_t common_count = 16;
    std::array<int, common_count> common{};
    std::array<bool, common_count> common_sounds{};
};

SoundProfile sound_profile(single::Data data);

// The distance in tenths: 10 is as far as one source's level moved by one step. 0 for a patch
// and itself or its renamed copy; the same both ways; parameters that do not sound (a muted
// source, S3 and S4 of a 2-source patch) never enter it.
int patch_distance(const SoundProfile& a, const SoundProfile& b);
// The same, but stops once the distance is known to exceed `limit`, and then returns some value
// above limit: for searches that only want what lies within it.
int patch_distance_within(const SoundProfile& a, const SoundProfile& b, int limit);

// A distance in tenths as shown: "12.5", "0.0".
std::string distance_text(int tenths);
// A distance as a user types it ("12.5", "12", "0.5"; at most one decimal) in tenths, or
// nothing for any other text, a negative one or one past max_distance_text.
std::optional<int> parse_distance(std::string_view text);
constexpr int max_distance_text = 100000; // tenths: past any two patches within the K1's ranges

struct Neighbour {
    std::size_t index = 0; // into the list searched
    int distance = 0;      // tenths
};

// The `count` patches of `all` nearest to `target`, nearest first, equal distances in list
// order. `skip` is left out (the target's own place in `all`, or all.size() for none).
std::vector<Neighbour> nearest_patches(const SoundProfile& target,
                                       std::span<const SoundProfile> all, std::size_t count,
                                       std::size_t skip);

// The patches linked by chains of distances of at most `max_distance` tenths (single linkage),
// as groups of indices into `all`: each group in ascending order, groups in the order of their
// first index, only groups of two or more.
std::vector<std::vector<std::size_t>> near_groups(std::span<const SoundProfile> all,
                                                  int max_distance);

} // namespace library
