#!/usr/bin/env bash
# Checks that every include in src/ runs downward (scripts/check-layers.sh), then runs clang-tidy
# (checks in .clang-tidy) over every source file in src/ and tools/, using the compile commands of
# a normal build. Exits non-zero on any finding.
#   scripts/lint.sh [BUILD_DIR]     (default build; configured first when it has no
#                                    compile_commands.json)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/check-layers.sh
build="${1:-build}"
tidy="$(command -v run-clang-tidy || true)" # the release's own clang-tidy, whatever its version
if [ -z "$tidy" ]; then
  echo "lint.sh: clang-tidy is not installed (apt-get install -y clang-tidy)" >&2
  exit 1
fi
if [ ! -f "$build/compile_commands.json" ]; then
  cmake -S . -B "$build" -G Ninja >/dev/null
fi
# Generated sources must exist for the files that include them.
cmake --build "$build" -j "$(nproc)" >/dev/null
root="$(pwd)"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
# The compile commands are g++'s: clang does not know every warning option they name.
if "$tidy" -p "$build" -quiet -j "$(nproc)" -extra-arg=-Wno-unknown-warning-option \
    "^$root/(src|tools)/" >"$log" 2>&1; then
  echo "lint: clean"
else
  grep -E '(warning|error):' "$log" | grep -v 'warnings generated' | sort -u >&2 || cat "$log" >&2
  echo "lint: findings above" >&2
  exit 1
fi
