#!/usr/bin/env bash
# Runs corvane on the demo library. When the simulated K1 is built, it is started on a
# pseudo-terminal with a memory card inserted and corvane is pointed at it, so that Enter gets a
# real answer in every slot, the card's E and e slots too.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
shift || true
cd "$(dirname "$0")/../demo"
if [ -x "$build/tools/k1sim/k1sim" ]; then
  log=$(mktemp -d)
  "$build/tools/k1sim/k1sim" --card --print-path >"$log/path" 2>"$log/err" &
  sim=$!
  trap 'kill $sim 2>/dev/null || true; rm -rf "$log"' EXIT
  for _ in $(seq 50); do [ -s "$log/path" ] && break; sleep 0.1; done
  port=$(head -n 1 "$log/path")
  "$build/corvane" --port "$port" "$@"
else
  exec "$build/corvane"
fi
