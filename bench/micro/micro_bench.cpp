// The operations a key press can cost most in, timed on a library of typical size (1,213
// patches in 40 groups) and on the largest a file can hold (32,767 patches in 187 groups), and
// the ordering of one group under every key distribution. Libraries come from seeded random
// fixtures, so every run measures the same bytes. Where a figure has a yardstick (the plain way
// to do the same work), the two are timed in turn, round by round, in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "browser/browser.hpp"
#include "library/library.hpp"
#include "shell/world.hpp"
#include "support/fixture.hpp"
#include "support/script_console.hpp"

namespace {

using testing_support::Fixture;

// Runs ours and its yardstick in turn, round after round (which goes first alternates), so that
// a change in the machine's speed during the run meets both alike. `prepare` runs untimed
// before each of them. The benchmark's time is ours; the counters are the yardstick's time
// (reference_us) and the median over the rounds of ours / yardstick (ratio).
void paired(benchmark::State& state, int reps, const std::function<void()>& prepare,
            const std::function<void()>& ours, const std::function<void()>& reference) {
    using Clock = std::chrono::steady_clock;
    const auto timed = [&](const std::function<void()>& f) {
        prepare();
        const auto t0 = Clock::now();
        for (int i = 0; i < reps; ++i) f();
        benchmark::ClobberMemory();
        return std::chrono::duration<double>(Clock::now() - t0).count() / reps;
    };
    std::vector<double> ratios;
    double reference_s = 0;
    bool ours_first = true;
    for (auto _ : state) {
        double a = 0, b = 0;
        if (ours_first) {
            a = timed(ours);
            b = timed(reference);
        } else {
            b = timed(reference);
            a = timed(ours);
        }
        ours_first = !ours_first;
        state.SetIterationTime(a);
        reference_s += b;
        ratios.push_back(a / b);
    }
    std::nth_element(ratios.begin(),
                     ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2), ratios.end());
    state.counters["reference_us"] =
        benchmark::Counter(reference_s * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
}

int groups_for(int patches) {
    return patches > 2000 ? library::max_groups : 40;
}

// One library file per size, written once and kept for the whole run.
const std::string& library_file(int patches) {
    static std::map<int, std::string> files;
    auto& f = files[patches];
    if (f.empty()) {
        testing_support::RandomFixtureOptions o;
        o.patches = patches;
        o.groups = groups_for(patches);
        o.distinct_keys = 64;
        f = testing_support::write_temp_library(testing_support::random_fixture(1, o));
    }
    return f;
}

std::string wave_names() {
    std::string names;
    for (int w = 1; w <= 256; ++w) {
        std::string n = "Wave " + std::to_string(w);
        n.resize(17, ' ');
        names += n;
    }
    return names;
}

// Loaded as the browser has it: the columns read as well.
void load(library::Library& lib, int patches) {
    std::string name = library_file(patches);
    library::load_library(lib, name);
    if (!library::read_list(lib)) throw std::runtime_error(name + ": columns unreadable");
}

int largest_group(const library::Library& lib) {
    int best = 1;
    for (int g = 1; g <= lib.group_count; ++g)
        if (lib.group_start[g + 1] - lib.group_start[g] >
            lib.group_start[best + 1] - lib.group_start[best])
            best = g;
    return best;
}

// load_library as a start-up does it (the columns are left for the browser) against reading the
// same file whole into memory.
void BM_load_library(benchmark::State& state) {
    const int m = static_cast<int>(state.range(0));
    const std::string file = library_file(m);
    library::Library lib;
    paired(
        state, 1, [] {},
        [&] {
            std::string name = file;
            library::load_library(lib, name);
            benchmark::DoNotOptimize(lib.patch_count);
        },
        [&] {
            std::ifstream in(file, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
            benchmark::DoNotOptimize(bytes.data());
        });
    state.SetItemsProcessed(state.iterations() * m);
}

// Every row of the list, one after another, as paging through the whole library draws them.
void BM_patch_row_text(benchmark::State& state) {
    library::Library lib;
    load(lib, static_cast<int>(state.range(0)));
    const std::string waves = wave_names();
    int position = 0;
    for (auto _ : state) {
        position = position % lib.patch_count + 1;
        benchmark::DoNotOptimize(library::patch_row_text(lib, waves, position));
    }
    state.SetItemsProcessed(state.iterations());
}

// std::stable_sort of list positions [lo, hi) of `index` by the stored bytes of column c: the
// yardstick of every ordering figure.
void stable_sort_by_column(const library::Library& lib, int c, std::int16_t* lo, std::int16_t* hi) {
    const auto width = static_cast<std::size_t>(library::column_width[static_cast<std::size_t>(c)]);
    const char* keys = lib.column_block.data() + lib.column_offset[static_cast<std::size_t>(c)];
    std::stable_sort(lo, hi, [&](std::int16_t a, std::int16_t b) {
        return std::memcmp(keys + static_cast<std::size_t>(a - 1) * width,
                           keys + static_cast<std::size_t>(b - 1) * width, width) < 0;
    });
}

// The largest group (178 patches of 1,213; 898 of 32,767) ordered again after each order change:
// every round starts from the order the column before left, the way Ctrl+Right steps through the
// columns; std::stable_sort of the same keys from the same start beside it.
void BM_sort_group(benchmark::State& state) {
    library::Library lib;
    load(lib, static_cast<int>(state.range(0)));
    const int g = largest_group(lib);
    const int lo = lib.group_start[g], hi = lib.group_start[g + 1];
    std::vector<std::int16_t> start, copy;
    paired(
        state, 1,
        [&] {
            // The order the previous round's column left, onto the next column.
            library::sort_group(lib, g);
            start = lib.patch_index;
            copy = start;
            lib.order_column = (lib.order_column + 1) % 7;
        },
        [&] {
            lib.patch_index = start;
            library::sort_group(lib, g);
        },
        [&] { stable_sort_by_column(lib, lib.order_column, copy.data() + lo, copy.data() + hi); });
}

// Key distributions for the ordering of one group, in list order: each patch its own random
// bytes; four keys only; one key for all; random keys already in order; and in reverse order.
enum Distribution { random_keys, few_keys, equal_keys, ordered_keys, reversed_keys };

// One group of `patches` patches whose every column's keys follow `d` along the list (record r
// at list position r), loaded through the library file as the program loads it.
library::Library& distributed_group(int patches, int d) {
    static std::map<std::pair<int, int>, library::Library> made;
    auto [at, fresh] = made.try_emplace({patches, d});
    if (!fresh) return at->second;
    std::mt19937 rng(static_cast<std::uint32_t>(7919 * patches + d));
    const auto random_key = [&](int width) {
        std::string k(static_cast<std::size_t>(width), ' ');
        for (char& b : k) b = static_cast<char>(rng() & 0xFF);
        return k;
    };
    // keys[c][i]: the key of column c at list position i + 1.
    std::array<std::vector<std::string>, 7> keys;
    for (std::size_t c = 0; c < 7; ++c) {
        const int width = library::column_width[c];
        std::vector<std::string> choice;
        if (d == few_keys)
            for (int k = 0; k < 4; ++k) choice.push_back(random_key(width));
        if (d == equal_keys) choice.push_back(random_key(width));
        for (int i = 0; i < patches; ++i)
            keys[c].push_back(choice.empty() ? random_key(width) : choice[rng() % choice.size()]);
        // std::string orders its bytes as unsigned, as the stored keys are compared.
        if (d == ordered_keys) std::sort(keys[c].begin(), keys[c].end());
        if (d == reversed_keys) std::sort(keys[c].rbegin(), keys[c].rend());
    }
    Fixture f;
    f.title = "one group";
    f.groups.push_back({"All", {}});
    const auto byte = [&](std::size_t c, int i) {
        return static_cast<unsigned char>(keys[c][static_cast<std::size_t>(i)][0]);
    };
    for (int i = 0; i < patches; ++i)
        f.groups[0].patches.push_back({.name = keys[0][static_cast<std::size_t>(i)],
                                       .att = byte(1, i),
                                       .sus = byte(2, i),
                                       .tun_byte = byte(3, i),
                                       .prim = byte(4, i) + 1,
                                       .sec = byte(5, i) + 1,
                                       .comment = keys[6][static_cast<std::size_t>(i)]});
    testing_support::load_fixture(at->second, f);
    return at->second;
}

// Ordering one group by column c from list order, for every distribution, against
// std::stable_sort of the same keys from the same start.
void BM_sort_one_group(benchmark::State& state) {
    const int patches = static_cast<int>(state.range(0));
    const int d = static_cast<int>(state.range(1));
    const int c = static_cast<int>(state.range(2));
    library::Library& lib = distributed_group(patches, d);
    // List order, record r at position r, as loaded: the library is shared by every run.
    std::vector<std::int16_t> start(lib.patch_index.size());
    for (std::size_t i = 0; i < start.size(); ++i) start[i] = static_cast<std::int16_t>(i);
    std::vector<std::int16_t> copy;
    lib.order_column = c;
    paired(
        state, 1,
        [&] {
            lib.patch_index = start;
            copy = start;
        },
        [&] { library::sort_group(lib, 1); },
        [&] { stable_sort_by_column(lib, c, copy.data() + 1, copy.data() + copy.size()); });
}

// The yardstick of the search: every name in Tab's order a folding copy and std::string::find.
int copy_fold_and_find(const library::Library& lib, int current, const std::string& text) {
    const std::string pattern = browser::case_fold(text);
    const auto hit = [&](int from, int to) {
        for (int p = from; p <= to; ++p) {
            const auto r = static_cast<std::size_t>(lib.patch_index[static_cast<std::size_t>(p)]);
            const std::string_view name(lib.column_block.data() + (r - 1) * library::name_width,
                                        library::name_width);
            if (browser::case_fold(name).find(pattern) != std::string::npos) return p;
        }
        return 0;
    };
    const int p = hit(current + 1, lib.patch_count);
    return p != 0 ? p : hit(1, current - 1);
}

// A search that matches nothing: the longest a search can take, every name compared once.
void BM_find_text_miss(benchmark::State& state) {
    testing_support::ScriptConsole console;
    auto w = std::make_unique<shell::World>();
    w->console = &console;
    w->res.wave_names = wave_names();
    load(w->lib, static_cast<int>(state.range(0)));
    browser::draw_browser_screen(shell::browser_context(*w));
    w->br.search_text = "#NOWHERE#";
    // Enough calls a round that the clock's own cost does not count.
    const int reps = std::max(1, 100000 / w->lib.patch_count);
    paired(
        state, reps, [] {}, [&] { browser::find_text(shell::browser_context(*w)); },
        [&] {
            benchmark::DoNotOptimize(
                copy_fold_and_find(w->lib, w->br.current_patch, w->br.search_text));
        });
    state.SetItemsProcessed(state.iterations() * w->lib.patch_count);
}

#define SIZES Arg(1213)->Arg(32767)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_load_library)->SIZES->UseManualTime();
BENCHMARK(BM_patch_row_text)->SIZES;
BENCHMARK(BM_sort_group)->SIZES->UseManualTime();
BENCHMARK(BM_find_text_miss)->SIZES->UseManualTime();
// A fixed number of rounds: with keys already in order the yardstick takes twenty times as long
// as the ordering, and a minimum time of ordering would make those runs long.
BENCHMARK(BM_sort_one_group)
    ->ArgsProduct({{1213, 32767},
                   benchmark::CreateDenseRange(0, 4, 1),
                   benchmark::CreateDenseRange(0, 6, 1)})
    ->Iterations(100)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();

} // namespace

BENCHMARK_MAIN();
