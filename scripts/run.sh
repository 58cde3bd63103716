#!/usr/bin/env bash
# Installs what building and running the window needs, builds the window, vesk and what an
# install takes beside them (cmake --install build works after it), and starts the window.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${VESK_BUILD_DIR:-$here/build}
"$here/scripts/install-deps.sh" run
"$here/scripts/build.sh" -DVESK_BUILD_TESTS=OFF -DVESK_BUILD_BENCH=OFF
if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  echo "VeskClientTest needs a display and none is set (DISPLAY, WAYLAND_DISPLAY); the command line is ready instead: $build/src/cli/vesk --help" >&2
  exit 1
fi
exec "$build/VeskClientTest"
