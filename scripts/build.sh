#!/usr/bin/env bash
# Configures and builds the project in build/ (or $VESK_BUILD_DIR). Arguments are CMake options;
# after "--", the targets to build (all when none).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${VESK_BUILD_DIR:-$here/build}
options=() targets=()
while (($#)); do
  if [[ $1 == -- ]]; then shift; targets=("$@"); break; fi
  options+=("$1")
  shift
done
cmake -S "$here" --preset release -B "$build" "${options[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" ${targets[@]:+--target "${targets[@]}"}
