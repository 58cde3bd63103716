#!/usr/bin/env bash
# Installs the packages into a fresh Debian 12 root with apt, as on a user's machine, and tries
# there what they installed: first vesk alone, which must bring nothing but libpcap (and the
# D-Bus library it links), nothing of Qt or X, and a
# datagram on loopback; then the window's package, its version, the window under Xvfb and the
# desktop entry's Exec and Icon; then both over the single vesk-client-test 1.0.0 package that
# came before the split, with a stand-in of it made here (its name, version and file list).
# Needs root. The fresh root (debootstrap minbase) and the packages apt fetched are kept in
# $VESK_ROOT_CACHE between runs; without them they are made anew. Only apt reaches the
# archive; the tries run in a network namespace of their own.
# With a third package, vesk from a build without Qt, that one is tried alone first, and removed.
#   clean-root-test.sh VESK_DEB WINDOW_DEB [VESK_DEB_WITHOUT_QT]
set -euo pipefail
cli_deb=$(realpath "$1") window_deb=$(realpath "$2")
alone_deb=$(realpath "${3:-$1}")
here=$(cd "$(dirname "$0")" && pwd)
cache=${VESK_ROOT_CACHE:-/var/cache/vesk-clean-root}
mirror=${VESK_DEBIAN_MIRROR:-http://deb.debian.org/debian}
work=$(mktemp -d /tmp/vesk-root.XXXXXX)
root=$work/root
cleanup() {
  for m in "$root/var/cache/apt/archives" "$root/proc" "$root/dev"; do
    mountpoint -q "$m" 2>/dev/null && umount -l "$m"
  done
  # never remove a tree that still has the machine's /dev or a cache mounted in it
  if grep -q " $root/" /proc/mounts; then
    echo "clean-root: $root still has mounts; left in place" >&2
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

mkdir -p "$cache/archives"
if [[ ! -s $cache/bookworm-minbase.tar ]]; then
  echo "clean-root: making a fresh Debian 12 root (debootstrap minbase); kept in $cache"
  if ! debootstrap --variant=minbase bookworm "$work/base" "$mirror" >"$work/debootstrap.log" 2>&1; then
    tail -20 "$work/debootstrap.log"
    exit 1
  fi
  rm -rf "$work/base/var/cache/apt/archives/"*.deb
  tar -C "$work/base" -cf "$cache/bookworm-minbase.tar.part" .
  mv "$cache/bookworm-minbase.tar.part" "$cache/bookworm-minbase.tar"
  rm -rf "$work/base"
fi
mkdir "$root"
tar -C "$root" -xf "$cache/bookworm-minbase.tar"
mount --bind /dev "$root/dev"
mount -t proc proc "$root/proc"
mount --bind "$cache/archives" "$root/var/cache/apt/archives"
cp /etc/resolv.conf "$root/etc/resolv.conf"
echo "deb $mirror bookworm main" >"$root/etc/apt/sources.list"
mkdir "$root/tmp/alone"
cp "$cli_deb" "$window_deb" "$here/in-root.sh" "$root/tmp/"
cp "$alone_deb" "$root/tmp/alone/"
cli=/tmp/$(basename "$cli_deb") window=/tmp/$(basename "$window_deb")
alone=/tmp/alone/$(basename "$alone_deb")

# the root is a machine of its own: nothing of this one's environment goes in
root_env=(env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8)
in_root() { chroot "$root" "${root_env[@]}" DEBIAN_FRONTEND=noninteractive "$@"; }
in_root apt-get update -qq >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; exit 1; }
apt_install() {
  in_root apt-get install -y -qq --no-install-recommends "$@" >>"$work/apt.log" 2>&1 ||
    { tail -30 "$work/apt.log"; exit 1; }
}
try() { unshare -n sh -c 'ip link set lo up && exec "$@"' sh chroot "$root" "${root_env[@]}" /bin/bash /tmp/in-root.sh "$1"; }

installed() { in_root dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" {print $2}' | LC_ALL=C sort; }
installed >"$work/before"
# what vesk may bring: libpcap, for vesk judge's captures, and the D-Bus library it links
needed=(libpcap0.8 libdbus-1-3)
alone_once() {
  apt_install "$1"
  came=$(installed | LC_ALL=C comm -13 "$work/before" - | grep -vx vesk || true)
  for package in "${needed[@]}"; do
    grep -qx "$package" <<<"$came" || { echo "clean-root: FAIL: vesk did not bring $package" >&2; exit 1; }
  done
  came=$(grep -vxF "$(printf '%s\n' "${needed[@]}")" <<<"$came" || true)
  [[ -z $came ]] || { echo "clean-root: FAIL: vesk brought $(echo $came)" >&2; exit 1; }
  ! installed | grep -q qt6 || { echo "clean-root: FAIL: a Qt library is installed" >&2; exit 1; }
  echo "clean-root: vesk came with ${needed[*]} alone, and no Qt library"
  try cli
}
if [[ $alone_deb != "$cli_deb" ]]; then
  echo "clean-root: apt installs $(basename "$alone") alone, from a build without Qt"
  alone_once "$alone"
  in_root apt-get purge -y -qq vesk >>"$work/apt.log" 2>&1 || { tail -30 "$work/apt.log"; exit 1; }
fi
echo "clean-root: apt installs $(basename "$cli") alone"
alone_once "$cli"

# the window's package, and Xvfb and xwininfo for the try of the window; nothing else
echo "clean-root: apt installs $(basename "$window") and what it depends on"
apt_install "$window" xvfb x11-utils
try window

# the single package of 1.0.0: the same files, /usr/bin/vesk among them, under one name
standin=$work/standin
mkdir -p "$standin/DEBIAN"
dpkg-deb -x "$cli_deb" "$standin"
dpkg-deb -x "$window_deb" "$standin"
rm -rf "$standin/usr/share/doc/vesk" "$standin/usr/share/metainfo"
depends=$(dpkg-deb -f "$window_deb" Depends | sed 's/^vesk ([^)]*), //')
printf '%s\n' "Package: vesk-client-test" "Version: 1.0.0" "Architecture: amd64" \
  "Maintainer: stand-in <stand-in@vesk.invalid>" "Depends: $depends" \
  "Description: the single package of 1.0.0, stood in for" >"$standin/DEBIAN/control"
dpkg-deb --root-owner-group -b "$standin" "$root/tmp/vesk-client-test_1.0.0_amd64.deb" >/dev/null
in_root dpkg --purge vesk-client-test vesk >>"$work/apt.log" 2>&1
apt_install /tmp/vesk-client-test_1.0.0_amd64.deb
echo "clean-root: apt installs both packages over the single vesk-client-test 1.0.0"
apt_install "$cli" "$window"
try upgraded
