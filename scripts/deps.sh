#!/usr/bin/env bash
# Installs the Debian packages Corvane needs to build and test, if any are missing.
#   scripts/deps.sh          what the README's commands need, the Debian package (cpack) included
#   scripts/deps.sh --all    also the benchmarks, fuzzing, static analysis, the clang build and
#                            the package check
#   scripts/deps.sh --print-clang-rt   the name of the release's compiler-rt package, nothing else
# Package names that carry a version (clang's runtime) are looked up in the release's own
# package lists, so the script picks the right ones on each Debian release.
set -euo pipefail

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
updated=0
apt_update() {
  if [ "$updated" -eq 0 ]; then
    $sudo apt-get update -qq
    updated=1
  fi
}

# clang's compiler-rt (the sanitizer and libFuzzer runtimes) comes in a package named after
# clang's major version: the one the release's default clang depends on. Sets clang_rt.
clang_major() {
  apt-cache depends clang 2>/dev/null | sed -n 's/^ *Depends: clang-\([0-9][0-9]*\)$/\1/p' | head -n 1
}
find_clang_rt() {
  local major
  major="$(clang_major)"
  if [ -z "$major" ]; then
    # No package lists yet (a fresh machine or container): fetch them and ask again.
    apt_update >&2
    major="$(clang_major)"
  fi
  if [ -z "$major" ]; then
    echo "deps.sh: this release has no clang package to find its compiler-rt by" >&2
    exit 1
  fi
  clang_rt="libclang-rt-$major-dev"
}

if [ "${1:-}" = "--print-clang-rt" ]; then
  find_clang_rt
  echo "$clang_rt"
  exit 0
fi

# strace lets the suite check that corvane never opens a file for writing; groff renders the
# manual pages for their test; dpkg-dev gives the Debian package (cpack) its dependencies and
# the release's hardening flags, and cpack needs `file` to tell the programs from the data.
packages=(g++ cmake ninja-build pkg-config libncurses-dev libasound2-dev libgtest-dev libvterm-dev
          strace groff-base dpkg-dev file)
if [ "${1:-}" = "--all" ]; then
  # Benchmarks, fuzzing, static analysis, the clang build, and the Debian package's check.
  find_clang_rt
  packages+=(libbenchmark-dev clang "$clang_rt" clang-tidy lintian)
elif [ -n "${1:-}" ]; then
  echo "deps.sh: unknown argument \"$1\" (--all or --print-clang-rt)" >&2
  exit 2
fi
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
apt_update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
