#include "library/patch_distance.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <limits>
#include <numeric>

#include "library/patch_kind.hpp"

namespace library {

namespace {

using namespace single;

// Every weight is in tenths of the distance per step of the K1's value, or for a choice per
// mismatch. The unit is one step of a source's level (10); docs/patch-distance.md says why
// each weighs what it does.
struct CommonWeight {
    int at;            // the byte
    std::uint8_t mask; // the field's bits
    int weight;
    bool choice; // a mismatch weighs `weight`, whatever the two values
};

constexpr std::uint8_t all_bits = 0xFF;

constexpr CommonWeight common_weights[SoundProfile::common_count] = {
    {volume_at, all_bits, 2, false},
    {modes_at, 0x03, 100, true}, // poly mode
    {modes_at, 0x18, 300, true}, // AM S1/S2
    {modes_at, 0x60, 300, true}, // AM S3/S4
    {shapes_at, 0x03, 50, true}, // vibrato shape
    {vibrato_speed_at, all_bits, 2, false},
    {vibrato_depth_at, all_bits, 4, false},
    {pressure_vibrato_at, all_bits, 2, false},
    {shapes_at, 0x20, 20, true}, // wheel assign
    {pressure_freq_at, all_bits, 2, false},
    {bend_range_at, all_bits, 10, false},
    {shapes_at, 0x1C, 50, true}, // key-scaling curve
    {autobend_depth_at, all_bits, 4, false},
    {autobend_time_at, all_bits, 2, false},
    {autobend_velocity_depth_at, all_bits, 2, false},
    {autobend_ks_time_at, all_bits, 1, false},
};

// Which of the common fields sound, in the order above.
std::array<bool, SoundProfile::common_count> common_hearing(const Hearing& h) {
    const bool v = h.vibrato;
    return {h.any, h.any,           h.am_s1_s2, h.am_s3_s4, v, v, v, v,
            v,     h.pressure_freq, h.any,      h.any,      v, v, v, v};
}

// Source weights.
constexpr int wave_family_cost = 400; // another wave of the same instrument or shape
constexpr int wave_cost = 800;        // a wave of another family
constexpr int pitch_cap = 1200;       // an octave or more, or fixed key against key track
constexpr int level_w = 10, delay_w = 5, attack_w = 8, decay_w = 6, sustain_w = 8, release_w = 5;
constexpr int velocity_curve_cost = 60, vibrato_switch_cost = 80, pressure_switch_cost = 40;
constexpr int ks_freq_w = 4, velocity_level_w = 4, pressure_level_w = 3, ks_level_w = 4;
constexpr int velocity_time_w = 3, ks_time_w = 3;
// A source that plays in one patch and has no partner in the other: more than taking its level
// to 0, since a partner would share at least its pitch and envelope.
constexpr int unmatched_cost = 300;

int step_cost(int x, int y, int weight) {
    return std::abs(x - y) * weight;
}

int pair_cost(const SourceSound& x, const SourceSound& y) {
    int c = x.wave == y.wave ? 0 : x.family == y.family ? wave_family_cost : wave_cost;
    c += x.key_track != y.key_track ? pitch_cap : std::min(std::abs(x.pitch - y.pitch), pitch_cap);
    c += step_cost(x.level, y.level, level_w) + step_cost(x.delay, y.delay, delay_w) +
         step_cost(x.attack, y.attack, attack_w) + step_cost(x.decay, y.decay, decay_w) +
         step_cost(x.sustain, y.sustain, sustain_w) + step_cost(x.release, y.release, release_w);
    if (x.velocity_curve != y.velocity_curve) c += velocity_curve_cost;
    if (x.vibrato != y.vibrato) c += vibrato_switch_cost;
    if (x.pressure_freq != y.pressure_freq) c += pressure_switch_cost;
    c += step_cost(x.ks_freq, y.ks_freq, ks_freq_w) +
         step_cost(x.velocity_level, y.velocity_level, velocity_level_w) +
         step_cost(x.pressure_level, y.pressure_level, pressure_level_w) +
         step_cost(x.ks_level, y.ks_level, ks_level_w) +
         step_cost(x.velocity_time, y.velocity_time, velocity_time_w) +
         step_cost(x.ks_time, y.ks_time, ks_time_w);
    return c;
}

int alone_cost(const SourceSound& x) {
    return unmatched_cost + x.level * level_w;
}

int common_distance(const SoundProfile& a, const SoundProfile& b) {
    int d = 0;
    for (std::size_t i = 0; i < SoundProfile::common_count; ++i) {
        // A common parameter that sounds in one patch only is carried by what makes it sound
        // there (a source that plays, a switch that is on), which the sources' part counts.
        if (!a.common_sounds[i] || !b.common_sounds[i]) continue;
        const CommonWeight& w = common_weights[i];
        if (w.choice)
            d += a.common[i] != b.common[i] ? w.weight : 0;
        else
            d += step_cost(a.common[i], b.common[i], w.weight);
    }
    return d;
}

// The 24 orders of four places: the sources of one patch against those of the other, the
// places past a patch's playing sources standing for "no partner".
constexpr auto permutations = [] {
    std::array<std::array<std::uint8_t, 4>, 24> all{};
    std::array<std::uint8_t, 4> p = {0, 1, 2, 3};
    std::size_t n = 0;
    do all[n++] = p;
    while (std::next_permutation(p.begin(), p.end()));
    return all;
}();

// Sources are paired so that the sum is least: two patches that play the same sources in
// another order sound the same.
int sources_distance(const SoundProfile& a, const SoundProfile& b) {
    int cost[4][4] = {};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const bool x = i < a.playing, y = j < b.playing;
            cost[i][j] = x && y ? pair_cost(a.sources[static_cast<std::size_t>(i)],
                                            b.sources[static_cast<std::size_t>(j)])
                         : x    ? alone_cost(a.sources[static_cast<std::size_t>(i)])
                         : y    ? alone_cost(b.sources[static_cast<std::size_t>(j)])
                                : 0;
        }
    int best = std::numeric_limits<int>::max();
    for (const auto& p : permutations) {
        const int c = cost[0][p[0]] + cost[1][p[1]] + cost[2][p[2]] + cost[3][p[3]];
        best = std::min(best, c);
    }
    return best;
}

SourceSound source_sound(Data d, int s) {
    SourceSound x;
    x.wave = wave_value(d, s);
    x.family = wave_family(x.wave + 1);
    x.key_track = key_track(d, s);
    // Coarse 84 is no transposition; a fixed key counts from key 0. Fine tune is a cent a step
    // either way.
    const int coarse = byte_at(d, coarse_at + s), fine = byte_at(d, fine_at + s) - 50;
    x.pitch = (x.key_track ? coarse - 84 : coarse) * 100 + fine;
    x.level = byte_at(d, level_at + s);
    x.delay = byte_at(d, delay_at + s);
    x.attack = byte_at(d, attack_at + s);
    x.decay = byte_at(d, decay_at + s);
    x.sustain = byte_at(d, sustain_at + s);
    x.release = byte_at(d, release_at + s);
    x.velocity_curve = (byte_at(d, switches_at + s) >> 4) & 7;
    x.vibrato = vibrato_switch(d, s);
    x.pressure_freq = pressure_freq_switch(d, s);
    x.ks_freq = byte_at(d, ks_freq_at + s);
    x.velocity_level = byte_at(d, velocity_level_at + s);
    x.pressure_level = byte_at(d, pressure_level_at + s);
    x.ks_level = byte_at(d, ks_level_at + s);
    x.velocity_time = byte_at(d, velocity_time_at + s);
    x.ks_time = byte_at(d, ks_time_at + s);
    return x;
}

struct Sets {
    std::vector<std::size_t> parent;
    std::size_t find(std::size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    }
    void join(std::size_t i, std::size_t j) {
        i = find(i), j = find(j);
        if (i != j) parent[std::max(i, j)] = std::min(i, j);
    }
};

} // namespace

SoundProfile sound_profile(Data d) {
    SoundProfile p;
    const Hearing h = hearing(d);
    for (int s = 0; s < source_count; ++s)
        if (plays(h, s)) p.sources[static_cast<std::size_t>(p.playing++)] = source_sound(d, s);
    p.common_sounds = common_hearing(h);
    for (std::size_t i = 0; i < SoundProfile::common_count; ++i) {
        const CommonWeight& w = common_weights[i];
        p.common[i] = (byte_at(d, w.at) & w.mask) >> std::countr_zero(w.mask);
    }
    return p;
}

int patch_distance(const SoundProfile& a, const SoundProfile& b) {
    return common_distance(a, b) + sources_distance(a, b);
}

int patch_distance_within(const SoundProfile& a, const SoundProfile& b, int limit) {
    // Each source without a partner costs at least unmatched_cost.
    const int common = common_distance(a, b);
    const int at_least = common + std::abs(a.playing - b.playing) * unmatched_cost;
    if (at_least > limit) return at_least;
    return common + sources_distance(a, b);
}

std::string distance_text(int tenths) {
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::vector<Neighbour> nearest_patches(const SoundProfile& target,
                                       std::span<const SoundProfile> all, std::size_t count,
                                       std::size_t skip) {
    std::vector<Neighbour> found;
    found.reserve(all.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        if (i != skip) found.push_back({i, patch_distance(target, all[i])});
    auto nearer = [](const Neighbour& x, const Neighbour& y) {
        return x.distance != y.distance ? x.distance < y.distance : x.index < y.index;
    };
    if (count < found.size()) {
        std::partial_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(count),
                          found.end(), nearer);
        found.resize(count);
    } else {
        std::sort(found.begin(), found.end(), nearer);
    }
    return found;
}

std::vector<std::vector<std::size_t>> near_groups(std::span<const SoundProfile> all,
                                                  int max_distance) {
    Sets sets{std::vector<std::size_t>(all.size())};
    std::iota(sets.parent.begin(), sets.parent.end(), std::size_t{0});
    for (std::size_t i = 0; i < all.size(); ++i)
        for (std::size_t j = i + 1; j < all.size(); ++j)
            if (sets.find(i) != sets.find(j) &&
                patch_distance_within(all[i], all[j], max_distance) <= max_distance)
                sets.join(i, j);

    // Each set's root is its smallest index, so walking the indices in order meets the groups
    // in the order of their first member.
    std::vector<std::vector<std::size_t>> groups;
    std::vector<std::size_t> group_of(all.size(), all.size());
    std::vector<std::size_t> size(all.size(), 0);
    for (std::size_t i = 0; i < all.size(); ++i) ++size[sets.find(i)];
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::size_t root = sets.find(i);
        if (size[root] < 2) continue;
        if (group_of[root] == all.size()) {
            group_of[root] = groups.size();
            groups.emplace_back();
        }
        groups[group_of[root]].push_back(i);
    }
    return groups;
}

} // namespace library
