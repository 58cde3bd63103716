#!/usr/bin/env bash
# Cross-builds the shipped 32-bit Windows program with its tests and runs those under 32-bit
# Wine. A machine that cannot run 32-bit programs runs them on the x86_64 twin instead.
# Expects the Linux build in build/ (scripts/test.sh).
set -euo pipefail
# shellcheck source=prelude.sh
source "$(dirname "$0")/prelude.sh"
host=${VESK_BUILD_DIR:-$here/build}
win32=$here/build-windows-i686
work=$(mktemp -d /tmp/vesk-windows.XXXXXX)
# Each Wine prefix's server is ended, and the folder Wine keeps for it in /tmp (named for the
# prefix's device and inode, under a folder of Wine's own) removed with it.
end_wine() {
    local prefix id folder
    for prefix in "$work"/prefix*; do
        [[ -d $prefix ]] || continue
        WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null || true
        id=$(stat -c %D "$prefix")-$(printf %x "$(stat -c %i "$prefix")")
        for folder in /tmp/wine-*/server-"$id" /tmp/.wine-"$(id -u)"/server-"$id"; do
            [[ -d $folder ]] || continue
            rm -rf "$folder"
            rmdir "${folder%/*}" 2>/dev/null || true
        done
    done
    rm -rf "$work"
}
trap end_wine EXIT
own_world "$work"
mkdir -p "$work/tmp"
export TMPDIR=$work/tmp

"$here/scripts/build-windows.sh"

# 32-bit Wine runs only where the kernel runs 32-bit programs
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  arch=i686 wine=/usr/lib/wine/wine tree=$win32
else
  echo "test-windows: this machine cannot run 32-bit programs; the Windows tests run on the x86_64 twin of the shipped program"
  arch=x86_64 wine=/usr/lib/wine/wine64 tree=$here/build-windows-x86_64
fi

# the resource checks read the programs out of the download, as a user gets it, and the
# download's sum must hold
(cd "$win32" && sha256sum --quiet -c SHA256SUMS)
mkdir -p "$work/download"
(cd "$work/download" && cmake -E tar xf "$win32"/VeskClientTest-*-win32.zip)

# a Japanese locale of the tests' own, for the code page 932 run
mkdir -p "$work/locale"
localedef -i ja_JP -f UTF-8 "$work/locale/ja_JP.UTF-8"

build_preset "$arch" "$tree" -DVESK_BUILD_TESTS=ON -DVESK_WARNINGS_AS_ERRORS=ON \
      -DCMAKE_CROSSCOMPILING_EMULATOR="$wine" \
      -DVESK_JA_LOCPATH="$work/locale" -DVESK_HOST_TESTS_DIR="$host/tests" \
      -DVESK_PRIVATE_PREFIX="$work/prefix-private" -DVESK_I686_DOWNLOAD="$work/download"

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX=$work/prefix
"$wine" wineboot --init >/dev/null 2>&1
/usr/lib/wine/wineserver -w
for n in 1 2; do cp -a "$WINEPREFIX" "$work/prefix-private-$n"; done

echo "test-windows: the $arch build under Wine"
cd "$tree"
# Wine's own processes run under the loopback guard too
export LD_PRELOAD=$host/tests/libloopback_guard.so
xvfb-run -a -s "-screen 0 1024x768x24" ctest --output-on-failure -j "$(nproc)" --timeout 300
