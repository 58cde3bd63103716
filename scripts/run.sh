#!/usr/bin/env bash
# Installs what is missing, builds, and starts the window.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh"
if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  echo "VeskClientTest needs a display and none is set (DISPLAY, WAYLAND_DISPLAY); the command line is ready instead: ${VESK_BUILD_DIR:-$here/build}/src/cli/vesk --help" >&2
  exit 1
fi
exec "${VESK_BUILD_DIR:-$here/build}/VeskClientTest"
