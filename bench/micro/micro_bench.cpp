// The operations a key press can cost most in, timed on a library of typical size (1,213
// patches in 40 groups) and on the largest a file can hold (32,767 patches in 187 groups).
// Libraries come from the seeded random fixture, so every run measures the same bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "browser/browser.hpp"
#include "library/library.hpp"
#include "shell/world.hpp"
#include "support/fixture.hpp"
#include "support/script_console.hpp"

namespace {

using testing_support::Fixture;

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

void load(library::Library& lib, int patches) {
    std::string name = library_file(patches);
    library::load_library(lib, name);
}

int largest_group(const library::Library& lib) {
    int best = 1;
    for (int g = 1; g <= lib.group_count; ++g)
        if (lib.group_start[g + 1] - lib.group_start[g] >
            lib.group_start[best + 1] - lib.group_start[best])
            best = g;
    return best;
}

void BM_load_library(benchmark::State& state) {
    const int m = static_cast<int>(state.range(0));
    library_file(m);
    for (auto _ : state) {
        library::Library lib;
        load(lib, m);
        benchmark::DoNotOptimize(lib.patch_count);
    }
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

// The largest group ordered again after each order change: every run starts from the order the
// column before left, the way Ctrl+Right steps through the columns.
void BM_sort_group(benchmark::State& state) {
    library::Library lib;
    load(lib, static_cast<int>(state.range(0)));
    const int g = largest_group(lib);
    const int size = lib.group_start[g + 1] - lib.group_start[g];
    for (auto _ : state) {
        lib.order_column = (lib.order_column + 1) % 7;
        library::sort_group(lib, g);
        benchmark::ClobberMemory();
    }
    state.counters["group_size"] = size;
    state.SetItemsProcessed(state.iterations() * size);
}

// One group holding every patch a library may have, so that an order change (Ctrl+Right) sorts
// all 32,767 at once; keys spread as in the pty benchmark's library of the same shape.
library::Library& one_big_group() {
    static library::Library lib = [] {
        Fixture f;
        f.title = "32,767 patches in one group";
        f.groups.push_back({"All", {}});
        unsigned seed = 12345;
        for (int i = 0; i < library::max_patches; ++i) {
            seed = seed * 1103515245u + 12345u;
            char name[16];
            std::snprintf(name, sizeof name, "N%05u", (seed >> 8) % 100000);
            const int k = static_cast<int>(seed >> 16);
            f.groups[0].patches.push_back({.name = name,
                                           .att = k % 256,
                                           .sus = (k / 3) % 256,
                                           .tun_byte = 100 + k % 56,
                                           .prim = k % 256 + 1,
                                           .sec = (k / 7) % 256 + 1,
                                           .comment = "bench"});
        }
        library::Library l;
        testing_support::load_fixture(l, f);
        return l;
    }();
    return lib;
}

// The order the column before `c` leaves, which is where Ctrl+Right onto `c` starts from.
std::vector<std::int16_t> order_before(library::Library& lib, int c) {
    lib.order_column = (c + 6) % 7;
    library::sort_group(lib, 1);
    return lib.patch_index;
}

// Ctrl+Right onto column `c` in the one-group library: the group ordered from the order the
// column before left.
void BM_sort_column(benchmark::State& state) {
    library::Library& lib = one_big_group();
    const int c = static_cast<int>(state.range(0));
    const std::vector<std::int16_t> start = order_before(lib, c);
    lib.order_column = c;
    for (auto _ : state) {
        lib.patch_index = start;
        library::sort_group(lib, 1);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * lib.patch_count);
}

// The yardstick for BM_sort_column: std::stable_sort of the same records from the same start,
// comparing the same stored key bytes.
void BM_stable_sort_column(benchmark::State& state) {
    library::Library& lib = one_big_group();
    const int c = static_cast<int>(state.range(0));
    const std::vector<std::int16_t> start = order_before(lib, c);
    const auto width = static_cast<std::size_t>(library::column_width[static_cast<std::size_t>(c)]);
    const char* keys = lib.column_block.data() + lib.column_offset[static_cast<std::size_t>(c)];
    std::vector<std::int16_t> index;
    for (auto _ : state) {
        index = start;
        std::stable_sort(index.begin() + 1, index.end(), [&](std::int16_t a, std::int16_t b) {
            return std::memcmp(keys + static_cast<std::size_t>(a - 1) * width,
                               keys + static_cast<std::size_t>(b - 1) * width, width) < 0;
        });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * lib.patch_count);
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
    for (auto _ : state) {
        browser::find_text(shell::browser_context(*w));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * w->lib.patch_count);
}

#define SIZES Arg(1213)->Arg(32767)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_load_library)->SIZES;
BENCHMARK(BM_patch_row_text)->SIZES;
BENCHMARK(BM_sort_group)->SIZES;
BENCHMARK(BM_find_text_miss)->SIZES;
BENCHMARK(BM_sort_column)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_stable_sort_column)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
