#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; safe to run again.
set -euo pipefail

want=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libssl-dev libcli11-dev libxcb-damage0-dev
  qt6-base-dev
  xvfb xauth fonts-ipafont-gothic fonts-dejavu-core qt6-translations-l10n
  openbox xdotool x11-utils x11-xkb-utils
  iproute2 util-linux
  g++-mingw-w64-i686 g++-mingw-w64-x86-64-posix wine64 wine32:i386 locales
  clang libclang-rt-14-dev clang-format
)
if [[ "${1:-}" == "--print" ]]; then printf '%s\n' "${want[@]}"; exit 0; fi

sudo=()
[[ $(id -u) == 0 ]] || sudo=(sudo)

# 32-bit Wine, for the shipped 32-bit program, comes from the i386 side of the archive
if [[ " ${want[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo[@]}" dpkg --add-architecture i386
fi

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
