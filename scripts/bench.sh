#!/usr/bin/env bash
# Builds the benchmarks and prints every figure as one table: the micro-benchmarks of the library
# and browser operations, then the real program measured over a pty (with k1sim as the K1), then
# corvane-lib send of 64 patches against their wire time.
#   scripts/bench.sh [RUNS]     (start-up runs for the pty figures, default 10)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-bench
cmake -S . -B "$build" -G Ninja -DCORVANE_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target micro_bench pty_bench send_bench >/dev/null

printf '%-60s %10s  %s\n' "measure" "value" "unit"
printf '%-60s %10s  %s\n' "-------" "-----" "----"
# Google Benchmark's console rows: NAME/ARG  TIME UNIT  CPU UNIT  ITERATIONS  COUNTERS...
"$build/bench/micro/micro_bench" --benchmark_min_time=0.2 --benchmark_color=false 2>/dev/null |
  awk '$1 ~ /^BM_/ { name = $1; sub(/^BM_/, "", name); split(name, p, "/");
        label = p[1] " on " p[2] " patches";
        if (p[1] == "sort_group") label = "sort_group, largest group of the " p[2] "-patch library";
        if (p[1] == "sort_column") label = "sort_group, one group of 32,767, column " p[2];
        if (p[1] == "stable_sort_column") label = "std::stable_sort, the same keys, column " p[2];
        printf "%-60s %10.2f  %s\n", label, $2, $3 }'
"$build/bench/pty_bench" "${1:-10}"
"$build/bench/send_bench" 5
