#!/usr/bin/env bash
# Builds every Linux test with AddressSanitizer and UndefinedBehaviorSanitizer and runs them;
# any report fails the run.
set -euo pipefail
# shellcheck source=prelude.sh
source "$(dirname "$0")/prelude.sh"
build=$here/build-sanitizers
build_preset sanitizers "$build"
own_work sanitizers
# the loopback guard is preloaded ahead of the sanitizer runtime, which is fine for it
export ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$here/tests/sanitizers/lsan.supp:print_suppressions=0
export LD_PRELOAD=$build/tests/libloopback_guard.so
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
