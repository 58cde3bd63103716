#!/usr/bin/env bash
# Builds and runs the benchmarks that bench/benchmarks.txt lists, in its order, under the
# loopback guard like the tests; those a build lacks (no Qt, no X) are left out.
set -euo pipefail
# shellcheck source=prelude.sh
source "$(dirname "$0")/prelude.sh"
build=${VESK_BUILD_DIR:-$here/build}
"$here/scripts/build.sh"
own_work bench
export LD_PRELOAD=$build/tests/libloopback_guard.so
missed=()
while IFS='|' read -r -u 3 name arguments _; do
  name=${name//[[:space:]]/}
  [[ -n $name && $name != \#* ]] || continue
  [[ -x "$build/bench/$name" ]] || continue
  read -r -a words <<<"${arguments//BUILD/$build}"
  # one that misses its target is named at the end; the others still run
  "$build/bench/$name" ${words[@]+"${words[@]}"} || missed+=("$name")
done 3<"$here/bench/benchmarks.txt"
if ((${#missed[@]})); then
  echo "bench: a target was missed by: ${missed[*]}" >&2
  exit 1
fi
