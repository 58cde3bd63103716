#!/usr/bin/env bash
# Makes the two Debian packages from the build in build/ (or $VESK_BUILD_DIR): vesk, the command
# line alone, and vesk-client-test, the window (only vesk from a build without the window); has
# lintian check each (an error or a warning fails) and writes their SHA256SUMS beside them.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${VESK_BUILD_DIR:-$here/build}
rm -f "$build"/vesk_*.deb "$build"/vesk-client-test_*.deb "$build"/SHA256SUMS
(cd "$build" && cpack -G DEB >/dev/null)
cd "$build"
# lintian leaves its scratch files in the temporary folder: one of the run's own
work=$(mktemp -d /tmp/vesk-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work
debs=(vesk_*.deb)
[[ -x VeskClientTest ]] && debs+=(vesk-client-test_*.deb)
for deb in "${debs[@]}"; do
  [[ -f $deb ]] || { echo "package: cpack made no $deb" >&2; exit 1; }
  # lintian says it would rather not run as root; its verdict is the same
  lintian --fail-on error,warning "$deb" 2> >(grep -v 'running with root privileges' >&2)
done
sha256sum "${debs[@]}" >SHA256SUMS
echo "packages: ${debs[*]} in $build, lintian clean, with their SHA256SUMS"
