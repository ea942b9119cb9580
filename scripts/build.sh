#!/usr/bin/env bash
# Installs the Debian packages the build needs (scripts/deps.sh), then configures Corvane (the
# first time, or again when CMAKE_EXTRA is given) and builds it: everything, or only the targets
# named (scripts/build.sh corvane-demo). Needs nothing but bash and apt.
# Environment: BUILD (the build folder, default build), JOBS (default: every processor),
# CMAKE_EXTRA (more cmake arguments, e.g. -DCMAKE_BUILD_TYPE=Release), CC and CXX, and
# CORVANE_TESTDATA_DIR (the folder of real K1 dumps some tests read).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
build="${BUILD:-build}"
if [ ! -f "$build/build.ninja" ] || [ -n "${CMAKE_EXTRA:-}${CORVANE_TESTDATA_DIR:-}" ]; then
  # shellcheck disable=SC2086 # CMAKE_EXTRA is a list of arguments
  cmake -S . -B "$build" -G Ninja ${CMAKE_EXTRA:-}
fi
cmake --build "$build" -j "${JOBS:-$(nproc)}" ${1:+--target "$@"}
