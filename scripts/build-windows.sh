#!/usr/bin/env bash
# Installs the mingw-w64 compilers and cross-builds the 32-bit Windows program:
# build-windows-i686/VeskClientTest.exe, one statically linked PE32 GUI program with its icon
# and manifest, and the download, build-windows-i686/VeskClientTest-VERSION-win32.zip, which
# holds it with the README and the licence.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=$here/build-windows-i686
"$here/scripts/install-deps.sh" windows
cmake -S "$here" --preset i686 -B "$out" -DVESK_BUILD_TESTS=OFF >/dev/null
cmake --build "$out" -j "$(nproc)"
