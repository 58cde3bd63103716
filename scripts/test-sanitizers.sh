#!/usr/bin/env bash
# Builds every Linux test with AddressSanitizer and UndefinedBehaviorSanitizer and runs them;
# any report fails the run.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build-sanitizers
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_BUILD_BENCH=OFF \
      -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
      -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j "$(nproc)"
# the loopback guard is preloaded ahead of the sanitizer runtime, which is fine for it
export ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$here/tests/sanitizers/lsan.supp:print_suppressions=0
export LD_PRELOAD=$build/tests/libloopback_guard.so
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
