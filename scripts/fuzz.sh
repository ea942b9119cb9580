#!/usr/bin/env bash
# Builds the libFuzzer targets in fuzz/ with clang and runs each on its seed corpus for a bounded
# time, all at once. Fails when a target crashes, leaks or trips a sanitizer; the input that did
# it is left in the run's folder (printed below). Added to fuzz/corpus/<target>/, it becomes a
# regression test: tests/quality/corpus_replay_test.cpp replays every corpus input in the suite.
#   scripts/fuzz.sh [SECONDS]        (default 60 per target)
# Environment: FUZZ_BUILD (default build-fuzz), FUZZ_TARGETS (default all), FUZZ_JOBS.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
build="${FUZZ_BUILD:-build-fuzz}"
targets=(${FUZZ_TARGETS:-fuzz_load_library fuzz_key_decoder fuzz_reply_code fuzz_command_line fuzz_sysex_reader})

# clang and its libFuzzer runtime, whose package carries clang's version on each release.
if ! command -v clang++ >/dev/null ||
   ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, long) { return 0; }' |
     clang++ -x c++ -fsanitize=fuzzer -o /dev/null - 2>/dev/null; then
  rt="$(scripts/deps.sh --print-clang-rt 2>/dev/null || echo "clang's compiler-rt package")"
  echo "fuzz.sh: clang++ with libFuzzer is not installed (apt-get install -y clang $rt," \
       "or scripts/deps.sh --all)" >&2
  exit 1
fi
CC=clang CXX=clang++ cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "${FUZZ_JOBS:-$(nproc)}" --target "${targets[@]}"

run="$(mktemp -d "${TMPDIR:-/tmp}/corvane-fuzz-run.XXXXXX")"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
pids=()
for t in "${targets[@]}"; do
  # New inputs go to a scratch corpus first, so the seeds in the repository stay as committed.
  mkdir -p "$run/$t/corpus" "$run/$t/crash"
  "$build/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$run/$t/crash/" "$run/$t/corpus" "fuzz/corpus/$t" >"$run/$t/log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  if wait "${pids[$i]}"; then
    execs=$(grep -m1 '^stat::number_of_executed_units' "$run/$t/log" | awk '{print $2}')
    cov=$(grep -o 'cov: [0-9]*' "$run/$t/log" | tail -1)
    echo "fuzz: $t ok (${execs:-?} runs, ${cov:-cov: ?})"
  else
    failed=1
    echo "fuzz: $t FAILED; log $run/$t/log, input in $run/$t/crash/" >&2
    grep -m5 -E 'ERROR|SUMMARY|runtime error' "$run/$t/log" >&2 || true
  fi
done
[ "$failed" -eq 0 ] && rm -rf "$run"
exit "$failed"
