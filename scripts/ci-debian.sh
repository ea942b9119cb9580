#!/usr/bin/env bash
# The README's commands on a fresh Debian release: builds a minimal root of RELEASE with
# debootstrap (plus git, as a newcomer's machine has), from the package source this machine is
# configured with, copies this checkout into it beside ../shared, and there runs
# scripts/run-tests and then `cpack -G DEB`. The package is copied out to OUT.
#   scripts/ci-debian.sh RELEASE      (a Debian code name, e.g. trixie)
# Needs root (or sudo), mount and debootstrap (installed when missing).
# Environment: MIRROR (default: the first Debian source of /etc/apt), OUT (default
# build-ci-RELEASE), KEEP_ROOT=1 keeps the root (its path is printed) for a look afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."

release="${1:?usage: scripts/ci-debian.sh RELEASE (a Debian code name, e.g. trixie)}"
case "$release" in
  *[!a-z0-9-]* | "") echo "ci-debian.sh: \"$release\" is not a release code name" >&2; exit 2 ;;
esac
checkout="$(pwd)"
shared="$(cd .. && pwd)/shared"
out="${OUT:-$checkout/build-ci-$release}"

if [ "$(id -u)" -ne 0 ]; then
  exec sudo --preserve-env=MIRROR,OUT,KEEP_ROOT "$0" "$@"
fi

# The URI of the machine's own Debian source: deb822 files first, then the one-line form.
mirror_of_machine() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'tolower($1) == "uris:" && $2 !~ /security/ { print $2; exit }' "$f"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '$1 == "deb" { u = ($2 ~ /^\[/) ? $3 : $2; if (u !~ /security/) { print u; exit } }' "$f"
  done
}
mirror="${MIRROR:-$(mirror_of_machine | head -n 1)}"
if [ -z "$mirror" ]; then
  echo "ci-debian.sh: no Debian package source in /etc/apt; give one as MIRROR=URI" >&2
  exit 1
fi

if ! command -v debootstrap >/dev/null; then
  echo "Installing: debootstrap"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null
fi

root="$(mktemp -d "${TMPDIR:-/var/tmp}/corvane-$release.XXXXXX")"
chmod 755 "$root" # apt inside drops to its own user to download
mounted=()
cleanup() {
  local status=$? m i pid found
  # Every process still running inside the root (a build or a program under test would hold the
  # mounts), in rounds until none is left: a build may start another while its siblings end.
  for _ in $(seq 100); do
    found=0
    for pid in /proc/[0-9]*; do
      if [ "$(readlink "$pid/root" 2>/dev/null)" = "$root" ]; then
        kill -KILL "${pid#/proc/}" 2>/dev/null || true
        found=1
      fi
    done
    [ "$found" -eq 0 ] && break
    sleep 0.1
  done
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    m="${mounted[$i]}"
    umount "$m" 2>/dev/null || umount -l "$m" || true
  done
  # Nothing of the machine may be under the root when it is removed.
  if findmnt -rno TARGET | awk -v r="$root/" 'index($0, r) == 1 { found = 1 } END { exit !found }'; then
    echo "ci-debian.sh: $root still has mounts; left in place" >&2
  elif [ "${KEEP_ROOT:-}" = 1 ]; then
    echo "ci-debian.sh: the root is kept in $root"
  else
    rm -rf --one-file-system "$root"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

start=$SECONDS
echo "ci-debian: $release root from $mirror in $root"
if ! debootstrap --variant=minbase --include=git "$release" "$root" "$mirror" \
    >"$root.debootstrap.log" 2>&1; then
  tail -n 20 "$root.debootstrap.log" >&2
  rm -f "$root.debootstrap.log"
  echo "ci-debian.sh: debootstrap of $release failed" >&2
  exit 1
fi
rm -f "$root.debootstrap.log"
echo "ci-debian: root made in $((SECONDS - start)) s"

bind() { # bind SOURCE TARGET [ro]
  mkdir -p "$2"
  mount --bind "$1" "$2"
  mounted+=("$2")
  if [ "${3:-}" = ro ]; then mount -o remount,bind,ro "$2"; fi
}
mount -t proc proc "$root/proc"
mounted+=("$root/proc")
mount -t sysfs sysfs "$root/sys"
mounted+=("$root/sys")
bind /dev "$root/dev"
bind /dev/pts "$root/dev/pts" # the end-to-end tests run the programs on pseudo-terminals
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

# The checkout as it stands, committed or not, without build folders; ../shared read-only.
mkdir -p "$root/src/corvane"
git ls-files -z --cached --others --exclude-standard |
  tar -C "$checkout" --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -C "$root/src/corvane" -xf -
if [ -d "$shared" ]; then bind "$shared" "$root/src/shared" ro; fi

# In the background, so that a signal to this script ends the run at once (the trap then ends
# every process inside the root) instead of after it.
steps='cd /src/corvane && scripts/run-tests && cd build && cpack -G DEB >/dev/null && ls corvane_*.deb'
chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin /bin/bash -c "$steps" &
wait "$!"

mkdir -p "$out"
cp "$root"/src/corvane/build/corvane_*.deb "$out/"
echo "ci-debian: $release passed in $((SECONDS - start)) s; package in $out"
