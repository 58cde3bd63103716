#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
# shellcheck source=prelude.sh
source "$(dirname "$0")/prelude.sh"
build=${VESK_BUILD_DIR:-$here/build}
"$here/scripts/install-deps.sh" test
# a home, config, cache and runtime folder of the run's own; the user's are never read or written
own_work test
# a warning stops the build: each one names a fault or hides the next one
"$here/scripts/build.sh" -DVESK_BUILD_TESTS=ON -DVESK_BUILD_BENCH=ON -DVESK_WARNINGS_AS_ERRORS=ON
# the layout of the code is what .clang-format says
find "$here/src" "$here/tests" "$here/bench" "$here/fuzz" -name '*.cpp' -o -name '*.h' |
  xargs clang-format --dry-run -Werror
# and no function of the program is longer than a screen
python3 "$here/scripts/function-lengths.py" "$here/src"
# every test process runs under the loopback guard: nothing it does may leave the machine
export LD_PRELOAD=$build/tests/libloopback_guard.so
(cd "$build" && ctest --output-on-failure -j "$(nproc)" --timeout 300)
unset LD_PRELOAD
# the two Debian packages, checked by lintian, then installed by apt into a fresh Debian root
"$here/scripts/package.sh"
# and the command line's package from a build without Qt, as a server user makes it
VESK_BUILD_DIR=$here/build-cli "$here/scripts/build.sh" -DVESK_BUILD_QT=OFF \
  -DVESK_BUILD_TESTS=OFF -DVESK_BUILD_BENCH=OFF -DVESK_WARNINGS_AS_ERRORS=ON
VESK_BUILD_DIR=$here/build-cli "$here/scripts/package.sh"
"$here/tests/install/clean-root-test.sh" "$build"/vesk_*.deb "$build"/vesk-client-test_*.deb \
  "$here"/build-cli/vesk_*.deb
# the Windows program and its download, cross-built, with its tests under Wine
"$here/scripts/test-windows.sh"
# every Linux test again, built with AddressSanitizer and UndefinedBehaviorSanitizer
"$here/scripts/test-sanitizers.sh"
# a bounded fuzzing run of each fuzz target, after replaying the inputs kept from earlier finds
"$here/scripts/fuzz.sh"
