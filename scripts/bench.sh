#!/usr/bin/env bash
# Builds and runs the benchmarks, under the loopback guard like the tests.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${VESK_BUILD_DIR:-$here/build}
"$here/scripts/build.sh"
export LD_PRELOAD=$build/tests/libloopback_guard.so
for b in digest_bench send_bench startup_bench soak; do
  [[ -x "$build/bench/$b" ]] && "$build/bench/$b" "$@"
done
