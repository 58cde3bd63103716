#!/usr/bin/env bash
# Installs the Debian packages one part of the work needs; safe to run again.
#   run      building and running the window and vesk
#   cli      building vesk alone, without Qt
#   windows  cross-building the Windows program
#   test     everything the test command needs (the two above included)
# --print lists a part's packages instead.
set -euo pipefail

run=(
  g++ cmake ninja-build pkg-config python3
  qt6-base-dev libxcb1-dev libcli11-dev libpcap-dev
  fonts-ipafont-gothic qt6-translations-l10n
)
cli=(g++ cmake ninja-build pkg-config libcli11-dev libpcap-dev)
windows=(g++-mingw-w64-i686 g++-mingw-w64-x86-64-posix)
test=(
  "${run[@]}" "${windows[@]}"
  libgtest-dev libgmock-dev libbenchmark-dev libssl-dev libxcb-damage0-dev
  xvfb xauth fonts-dejavu-core openbox xdotool xclip x11-utils x11-xkb-utils
  sway wtype grim wl-clipboard qt6-wayland at-spi2-core python3-pyatspi dbus-x11
  iproute2 util-linux locales parallel jq nftables openssh-client dropbear-bin chromium tcpdump libxml2-utils
  vde-switch vde-wirefilter
  wine64 wine32:i386
  clang libclang-rt-14-dev clang-format
  dpkg-dev lintian desktop-file-utils appstream debootstrap
)

print=false
if [[ "${1:-}" == "--print" ]]; then print=true; shift; fi
case "${1:-test}" in
  run) want=("${run[@]}") ;;
  cli) want=("${cli[@]}") ;;
  windows) want=("${windows[@]}") ;;
  test) want=("${test[@]}") ;;
  *) echo "install-deps: no part \"$1\"; the parts are run, cli, windows and test" >&2; exit 2 ;;
esac
if $print; then printf '%s\n' "${want[@]}"; exit 0; fi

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
