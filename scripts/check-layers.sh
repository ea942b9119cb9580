#!/usr/bin/env bash
# Fails when a subsystem's file includes a header of a subsystem above it. The subsystems, bottom
# to top: platform library midi browser shell. A file in src/<layer>/ may include with quotes
# only "<layer>/..." or "<lower>/..."; a path climbing out with "../" counts as running up too.
# corvane-lib (tools/corvane-lib) stands beside the shell on platform, library and midi, and
# includes its own headers by bare name.
#   scripts/check-layers.sh [SOURCE_ROOT]     (default: this checkout)
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
layers=(platform library midi browser shell)
status=0
# check DIR NAME ALLOWED [OWN]: every quoted include in DIR names a header of the ALLOWED
# subsystems (a|b|c), or, with OWN given, one of DIR's own by bare name.
check() {
  local dir="$1" name="$2" allowed="$3" own="${4:-}" own_pattern="" hit
  [ -d "$dir" ] || return 0
  [ -n "$own" ] && own_pattern="|[A-Za-z0-9_]+"
  while IFS= read -r hit; do
    echo "check-layers: $hit -- $name may include only ${allowed//|/, }${own:+ and its own headers}" >&2
    status=1
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$dir" \
             --include='*.cpp' --include='*.hpp' --include='*.h' |
           grep -vE "#[[:space:]]*include[[:space:]]*\"(($allowed)/[A-Za-z0-9_/]*[A-Za-z0-9_]$own_pattern)\.(hpp|h)\"" || true)
}
for i in "${!layers[@]}"; do
  check "$root/src/${layers[$i]}" "${layers[$i]}" "$(IFS='|'; echo "${layers[*]:0:$((i + 1))}")"
done
check "$root/tools/corvane-lib" corvane-lib "platform|library|midi" own
if [ "$status" -eq 0 ]; then echo "check-layers: every include runs downward"; fi
exit "$status"
