#!/usr/bin/env bash
# Makes the Debian package from the build in build/ (or $VESK_BUILD_DIR) and has lintian check
# it: an error or a warning fails.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${VESK_BUILD_DIR:-$here/build}
rm -f "$build"/vesk-client-test_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/vesk-client-test_*.deb)
# lintian says it would rather not run as root; its verdict is the same
lintian --fail-on error,warning "$deb" 2> >(grep -v 'running with root privileges' >&2)
echo "package: $deb, lintian clean"
