#!/usr/bin/env bash
# Builds and runs the benchmarks, under the loopback guard like the tests.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${VESK_BUILD_DIR:-$here/build}
"$here/scripts/build.sh"
work=$(mktemp -d /tmp/vesk-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
# shellcheck source=../tests/support/own-world.sh
source "$here/tests/support/own-world.sh"
own_world "$work"
export LD_PRELOAD=$build/tests/libloopback_guard.so
for b in digest_bench send_bench startup_bench soak; do
  if [[ -x "$build/bench/$b" ]]; then "$build/bench/$b" "$@"; fi
done
# what a user waits for, from exec to the first paint, on an X server of its own
if [[ -x "$build/bench/startup_wait" ]]; then
  "$build/bench/startup_wait" "$build/VeskClientTest" "$build/bench/bare_window" "$build/bench/plain_window"
fi
# vesk's command line against the floors of its system calls, and what the listener takes in
for b in vesk_send_bench vesk_listen_bench listen_cost_bench vesk_load_bench; do
  if [[ -x "$build/bench/$b" ]]; then "$build/bench/$b"; fi
done
