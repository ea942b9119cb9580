#!/usr/bin/env bash
# Fails when a subsystem's file includes a header of a subsystem above it. The subsystems, bottom
# to top: platform library midi browser shell. A file in src/<layer>/ may include with quotes
# only "<layer>/..." or "<lower>/..."; a path climbing out with "../" counts as running up too.
# corvane-lib (tools/corvane-lib) stands beside the shell on platform, library and midi.
#   scripts/check-layers.sh [SOURCE_ROOT]     (default: this checkout)
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
layers=(platform library midi browser shell)
status=0
for i in "${!layers[@]}"; do
  layer="${layers[$i]}"
  dir="$root/src/$layer"
  [ -d "$dir" ] || continue
  allowed="$(IFS='|'; echo "${layers[*]:0:$((i + 1))}")"
  while IFS= read -r hit; do
    echo "check-layers: $hit -- $layer may include only ${allowed//|/, }" >&2
    status=1
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$dir" \
             --include='*.cpp' --include='*.hpp' --include='*.h' |
           grep -vE "#[[:space:]]*include[[:space:]]*\"($allowed)/[A-Za-z0-9_/]*[A-Za-z0-9_]\.(hpp|h)\"" || true)
done
# Programs beside the shell, each on the subsystems it names; their own headers come by bare name.
tools=("corvane-lib:platform|library|midi")
for entry in "${tools[@]}"; do
  tool="${entry%%:*}"
  allowed="${entry#*:}"
  dir="$root/tools/$tool"
  [ -d "$dir" ] || continue
  while IFS= read -r hit; do
    echo "check-layers: $hit -- $tool may include only ${allowed//|/, } and its own headers" >&2
    status=1
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$dir" \
             --include='*.cpp' --include='*.hpp' --include='*.h' |
           grep -vE "#[[:space:]]*include[[:space:]]*\"(($allowed)/[A-Za-z0-9_/]*[A-Za-z0-9_]|[A-Za-z0-9_]+)\.(hpp|h)\"" || true)
done
if [ "$status" -eq 0 ]; then echo "check-layers: every include runs downward"; fi
exit "$status"
