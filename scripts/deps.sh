#!/usr/bin/env bash
# Installs the Debian packages Corvane needs to build and test, if any are missing.
set -euo pipefail
# strace lets the suite check that corvane never opens a file for writing; groff renders the
# manual pages for their test; dpkg-dev gives the Debian package (cpack) its dependencies.
packages=(g++ cmake ninja-build pkg-config libncurses-dev libasound2-dev libgtest-dev libvterm-dev
          strace groff-base dpkg-dev)
if [ "${1:-}" = "--all" ]; then
  # Benchmarks, fuzzing, static analysis, the clang build, and the Debian package with its check.
  packages+=(libbenchmark-dev clang libclang-rt-14-dev clang-tidy lintian)
fi
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
