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
constexpr int velocity_curve_cost = 60, vibrato_switch_cost = 80, pressure_switch_cost = 40;
// Per step of the fields in SourceSound::steps.
constexpr std::array<int, step_fields> step_weights = {
    10, 5, 8, 6, 8, 5, // level, delay, attack, decay, sustain, release
    4,  4, 3, 4, 3, 3, // key scaling>freq, velocity>level, pressure>level, key scaling>level,
                       // velocity>time, key scaling>time
};
constexpr int level_w = step_weights[0];
// A source that plays in one patch and has no partner in the other: more than taking its level
// to 0, since a partner would share at least its pitch and envelope.
constexpr int unmatched_cost = 300;
// The source fields as read from a record, in the order of step_weights.
constexpr int step_at[step_fields] = {
    level_at,   delay_at,          attack_at,         decay_at,    sustain_at,       release_at,
    ks_freq_at, velocity_level_at, pressure_level_at, ks_level_at, velocity_time_at, ks_time_at};

int step_cost(int x, int y, int weight) {
    return std::abs(x - y) * weight;
}

int pair_cost(const SourceSound& x, const SourceSound& y) {
    int c = x.wave == y.wave ? 0 : x.family == y.family ? wave_family_cost : wave_cost;
    c += x.key_track != y.key_track ? pitch_cap : std::min(std::abs(x.pitch - y.pitch), pitch_cap);
    if (x.velocity_curve != y.velocity_curve) c += velocity_curve_cost;
    if (x.vibrato != y.vibrato) c += vibrato_switch_cost;
    if (x.pressure_freq != y.pressure_freq) c += pressure_switch_cost;
    for (std::size_t f = 0; f < step_fields; ++f)
        c += step_cost(x.steps[f], y.steps[f], step_weights[f]);
    return c;
}

int alone_cost(const SourceSound& x) {
    return unmatched_cost + x.steps[0] * level_w;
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

// The orders of c sources (c = 0..4), for pairing them with another patch's.
struct Orders {
    std::array<std::array<std::uint8_t, 4>, 24> order{};
    int count = 0;
};
constexpr auto orders_of = [] {
    std::array<Orders, 5> all{};
    for (std::size_t c = 0; c <= 4; ++c) {
        std::array<std::uint8_t, 4> p = {0, 1, 2, 3};
        do all[c].order[static_cast<std::size_t>(all[c].count++)] = p;
        while (std::next_permutation(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(c)));
    }
    return all;
}();

// Sources are paired, as many as both patches have, so that the sum is least: two patches
// that play the same sources in another order sound the same. The sources the patch with more
// has over the other's play alone.
int sources_distance(const SoundProfile& a, const SoundProfile& b) {
    const SoundProfile& x = a.playing <= b.playing ? a : b;
    const SoundProfile& y = a.playing <= b.playing ? b : a;
    const std::size_t rows = static_cast<std::size_t>(x.playing);
    const std::size_t cols = static_cast<std::size_t>(y.playing);
    std::array<std::array<int, 4>, 4> cost{};
    for (std::size_t j = 0; j < cols; ++j) {
        for (std::size_t i = 0; i < rows; ++i) cost[i][j] = pair_cost(x.sources[i], y.sources[j]);
        for (std::size_t i = rows; i < 4; ++i) cost[i][j] = alone_cost(y.sources[j]);
    }
    const Orders& orders = orders_of[cols];
    int best = std::numeric_limits<int>::max();
    for (int k = 0; k < orders.count; ++k) {
        const auto& p = orders.order[static_cast<std::size_t>(k)];
        int c = 0;
        for (std::size_t i = 0; i < cols; ++i) c += cost[i][p[i]];
        best = std::min(best, c);
    }
    return best;
}

// No pairing of the sources costs less. Each source left without a partner (as many as one
// patch has more) costs unmatched_cost and its level, and a pair at least its level difference,
// so the levels cannot be brought together for less than their sums differ. With as many
// sources on both sides every source has a partner, and no pairing brings a field's values
// together for less than pairing them in ascending order does.
int sources_floor(const SoundProfile& a, const SoundProfile& b) {
    if (a.playing != b.playing)
        return std::abs(a.playing - b.playing) * unmatched_cost +
               std::abs(a.level_sum - b.level_sum) * level_w;
    int floor = 0;
    for (std::size_t f = 0; f < step_fields; ++f)
        for (std::size_t i = 0; i < static_cast<std::size_t>(a.playing); ++i)
            floor += step_cost(a.sorted_steps[f][i], b.sorted_steps[f][i], step_weights[f]);
    return floor;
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
    x.velocity_curve = (byte_at(d, switches_at + s) >> 4) & 7;
    x.vibrato = vibrato_switch(d, s);
    x.pressure_freq = pressure_freq_switch(d, s);
    for (std::size_t f = 0; f < step_fields; ++f) x.steps[f] = byte_at(d, step_at[f] + s);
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
    const auto n = static_cast<std::size_t>(p.playing);
    for (std::size_t f = 0; f < step_fields; ++f) {
        for (std::size_t i = 0; i < n; ++i) p.sorted_steps[f][i] = p.sources[i].steps[f];
        std::sort(p.sorted_steps[f].begin(),
                  p.sorted_steps[f].begin() + static_cast<std::ptrdiff_t>(n));
    }
    for (std::size_t i = 0; i < n; ++i) p.level_sum += p.sources[i].steps[0];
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
    const int common = common_distance(a, b);
    if (common + sources_floor(a, b) > limit) return common + sources_floor(a, b);
    return common + sources_distance(a, b);
}

std::string distance_text(int tenths) {
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::optional<int> parse_distance(std::string_view text) {
    int tenths = 0;
    std::size_t i = 0, digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        tenths = tenths * 10 + (text[i] - '0');
        if (tenths > max_distance_text) return std::nullopt;
    }
    tenths *= 10;
    if (i < text.size() && text[i] == '.') {
        if (i + 2 != text.size() || text[i + 1] < '0' || text[i + 1] > '9') return std::nullopt;
        tenths += text[i + 1] - '0';
        i += 2;
    }
    if (digits == 0 || i != text.size() || tenths > max_distance_text) return std::nullopt;
    return tenths;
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
    // Taken in order of their level sums, a patch need only be measured against those after it
    // whose sum lies within reach (see sources_floor); the rest are farther.
    std::vector<std::size_t> by_levels(all.size());
    std::iota(by_levels.begin(), by_levels.end(), std::size_t{0});
    std::stable_sort(by_levels.begin(), by_levels.end(), [&](std::size_t x, std::size_t y) {
        return all[x].level_sum < all[y].level_sum;
    });
    for (std::size_t k = 0; k < by_levels.size(); ++k) {
        const SoundProfile& a = all[by_levels[k]];
        for (std::size_t m = k + 1; m < by_levels.size(); ++m) {
            const SoundProfile& b = all[by_levels[m]];
            if (static_cast<long>(b.level_sum - a.level_sum) * level_w > max_distance) break;
            if (sets.find(by_levels[k]) != sets.find(by_levels[m]) &&
                patch_distance_within(a, b, max_distance) <= max_distance)
                sets.join(by_levels[k], by_levels[m]);
        }
    }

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
