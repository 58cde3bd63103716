#!/usr/bin/env bash
# Cross-builds the Windows program (i686, the one shipped) and its x86_64 twin with the
# tests, and runs those under Wine. Expects the Linux build in build/ (scripts/test.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
host=${VESK_BUILD_DIR:-$here/build}
win32=$here/build-windows-i686
win64=$here/build-windows-x86_64
wine=/usr/lib/wine/wine64
work=$(mktemp -d /tmp/vesk-windows.XXXXXX)
trap 'WINEPREFIX=$work/prefix /usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT

"$here/scripts/build-windows.sh"

# a Japanese locale of the tests' own, for the code page 932 run
mkdir -p "$work/locale"
localedef -i ja_JP -f UTF-8 "$work/locale/ja_JP.UTF-8"

cmake -S "$here" -B "$win64" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-x86_64.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_CROSSCOMPILING_EMULATOR="$wine" \
      -DVESK_JA_LOCPATH="$work/locale" -DVESK_HOST_TESTS_DIR="$host/tests" \
      -DVESK_PRIVATE_PREFIX="$work/prefix-private" -DVESK_I686_EXE="$win32/VeskClientTest.exe" >/dev/null
cmake --build "$win64" -j "$(nproc)"

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX=$work/prefix
"$wine" wineboot --init >/dev/null 2>&1
/usr/lib/wine/wineserver -w
for n in 1 2; do cp -a "$WINEPREFIX" "$work/prefix-private-$n"; done

cd "$win64"
# Wine's own processes run under the loopback guard too
export LD_PRELOAD=$host/tests/libloopback_guard.so
xvfb-run -a -s "-screen 0 1024x768x24" ctest --output-on-failure -j "$(nproc)" --timeout 300
