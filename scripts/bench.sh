#!/usr/bin/env bash
# Builds the benchmarks and prints every figure, each beside its yardstick from the same run:
# the micro-benchmarks of the library and browser operations, then the real program measured
# over a pty (with k1sim as the K1), then corvane-lib send of 64 patches beside the least
# sender. The machine's load average is printed before each part, as the figures depend on it.
#   scripts/bench.sh [RUNS]     (the start-up figures start each program 10 x RUNS times, default 10)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-bench
cmake -S . -B "$build" -G Ninja -DCORVANE_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target micro_bench pty_bench send_bench backup_bench >/dev/null

load() { echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 minutes; $(nproc) processors)"; }

echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(uname -sr), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo
load
printf '%-60s %10s  %s\n' "measure" "value" "unit"
printf '%-60s %10s  %s\n' "-------" "-----" "----"
# Google Benchmark's CSV: a header naming the columns, then one row a benchmark. The paired
# ones carry the yardstick's time (reference_us) and the median ratio of the rounds (ratio).
"$build/bench/micro/micro_bench" --benchmark_min_time=0.2 --benchmark_format=csv 2>/dev/null |
  awk -F, '
    NR == 1 { for (i = 1; i <= NF; ++i) { gsub(/"/, "", $i); col[$i] = i }; next }
    {
      name = $1; gsub(/"/, "", name); sub(/^BM_/, "", name); sub(/\/manual_time$/, "", name)
      n = split(name, p, "/")
      us = $col["real_time"]; ref = $col["reference_us"]; ratio = $col["ratio"]
      if (p[1] == "sort_one_group") {
        key = p[2] SUBSEP p[4] SUBSEP p[3]; ours[key] = us; theirs[key] = ref; x[key] = ratio
        sizes[p[2]] = 1; next
      }
      patches = p[2] == 1213 ? "1,213" : "32,767"
      if (p[1] == "load_library") {
        row("load_library, " patches " patches", us, "us")
        row("  reading the same file whole", ref, "us"); row("  the first as a ratio to the second", ratio, "x")
      } else if (p[1] == "find_text_miss") {
        row("Tab finding nothing, " patches " names", us, "us")
        row("  a folding copy of each name and find", ref, "us")
        row("  the first as a ratio to the second (goal 1.0)", ratio, "x")
      } else if (p[1] == "sort_group") {
        row("sort_group, largest group of the " patches "-patch library", us, "us")
        row("  std::stable_sort of the same keys", ref, "us"); row("  the first as a ratio to the second", ratio, "x")
      } else if (p[1] == "patch_row_text") {
        row("patch_row_text, one row of " patches " patches", us, "us")
      }
    }
    function row(what, v, unit) { printf "%-60s %10.*f  %s\n", what, unit == "x" ? 3 : 2, v, unit }
    END {
      split("name Att Sus Tun primary secondary comment", column, " ")
      split("random,few keys,all equal,in order,reversed", dist, ",")
      for (size = 1213; size <= 32767; size += 32767 - 1213) {
        if (!(size in sizes)) continue
        printf "\nOrdering one group of %s patches by each column from list order: sort_group as a ratio\n", size == 1213 ? "1,213" : "32,767"
        printf "to std::stable_sort of the same keys (goal 0.8), then both times in us\n"
        printf "%-12s", "column"; for (d = 1; d <= 5; ++d) printf "%18s", dist[d]; printf "\n"
        for (c = 0; c < 7; ++c) {
          printf "%-12s", c " " column[c + 1]
          for (d = 0; d < 5; ++d) printf "%18.3f", x[size, c, d]
          printf "\n"
        }
        for (c = 0; c < 7; ++c) {
          printf "%-12s", c " " column[c + 1]
          for (d = 0; d < 5; ++d) printf "%18s", sprintf("%.1f / %.1f", ours[size, c, d], theirs[size, c, d])
          printf "\n"
        }
      }
    }'
echo
load
"$build/bench/pty_bench" "${1:-10}"
echo
load
"$build/bench/send_bench" 5
echo
load
"$build/bench/backup_bench" 5
