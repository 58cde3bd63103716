#!/usr/bin/env bash
# Builds every Linux test with AddressSanitizer and UndefinedBehaviorSanitizer and runs them;
# any report fails the run.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build-sanitizers
cmake -S "$here" --preset sanitizers -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)"
work=$(mktemp -d /tmp/vesk-sanitizers.XXXXXX)
trap 'rm -rf "$work"' EXIT
# shellcheck source=../tests/support/own-world.sh
source "$here/tests/support/own-world.sh"
own_world "$work"
# the loopback guard is preloaded ahead of the sanitizer runtime, which is fine for it
export ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$here/tests/sanitizers/lsan.supp:print_suppressions=0
export LD_PRELOAD=$build/tests/libloopback_guard.so
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
