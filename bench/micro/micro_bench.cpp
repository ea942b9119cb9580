// The operations a key press can cost most in, timed on a library of typical size (1,213
// patches in 40 groups) and on the largest a file can hold (32,767 patches in 187 groups).
// Libraries come from the seeded random fixture, so every run measures the same bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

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

} // namespace

BENCHMARK_MAIN();
