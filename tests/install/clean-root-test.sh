#!/usr/bin/env bash
# Installs the package into a fresh Debian 12 root with apt, as on a user's machine, and tries
# there what it installed: the version, a datagram on loopback, the window under Xvfb, and the
# desktop entry's Exec and Icon. Needs root. The fresh root (debootstrap minbase) and the
# packages apt fetched are kept in $VESK_ROOT_CACHE between runs; without them they are made
# anew. Only apt reaches the archive; the tries run in a network namespace of their own.
set -euo pipefail
deb=$(realpath "$1")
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
cp "$deb" "$here/in-root.sh" "$root/tmp/"

echo "clean-root: apt installs $(basename "$deb") and what it depends on"
export DEBIAN_FRONTEND=noninteractive
chroot "$root" apt-get update -qq >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; exit 1; }
# the package, and Xvfb and xwininfo for the try of the window; nothing else
if ! chroot "$root" apt-get install -y -qq --no-install-recommends "/tmp/$(basename "$deb")" xvfb x11-utils \
    >>"$work/apt.log" 2>&1; then
  tail -30 "$work/apt.log"
  exit 1
fi

unshare -n sh -c 'ip link set lo up && exec chroot "$0" /bin/bash /tmp/in-root.sh' "$root"
