#!/bin/bash
# Runs inside the fresh root, in a network namespace with loopback alone: tries what the
# package installed as a user would.
set -euo pipefail
fail() { echo "clean-root: FAIL: $*" >&2; exit 1; }
# polls a condition for up to $1 seconds
wait_for() {
  local limit=$(($1 * 20)) i
  shift
  for ((i = 0; i < limit; i++)); do "$@" && return 0; sleep 0.05; done
  return 1
}
cd /tmp

version=$(dpkg-query -W -f='${Version}' vesk-client-test)
[[ $(vesk --version) == "vesk $version" ]] || fail "vesk --version says \"$(vesk --version)\", not vesk $version"
echo "clean-root: vesk --version is the package's, $version"

vesk listen --port 0 --count 1 >got 2>listen.err &
listener=$!
wait_for 10 grep -q 'listening on' listen.err || fail "the listener did not start: $(cat listen.err)"
port=$(sed -n 's/.*listening on 127.0.0.1://p' listen.err)
vesk send --port "$port" you@example.com || fail "vesk send failed"
wait "$listener" || fail "the listener ended with $?"
grep -qx "127.0.0.1:[0-9]* 32 text 4fca794da0cf08804f99048d3c8b39c1" got || fail "the listener got: $(cat got)"
echo "clean-root: vesk send put the 32 bytes of the digest on a loopback listener"

entry=/usr/share/applications/VeskClientTest.desktop
exec_line=$(sed -n 's/^Exec=//p' "$entry")
icon=$(sed -n 's/^Icon=//p' "$entry")
program=$(command -v "${exec_line%% *}") || fail "the desktop entry's Exec ($exec_line) is not on the PATH"
for size in 16 32 48 64 128 256; do
  [[ -s /usr/share/icons/hicolor/${size}x$size/apps/$icon.png ]] || fail "no $size-pixel icon named $icon"
done
echo "clean-root: the desktop entry's Exec is $program and its Icon $icon is in hicolor"

Xvfb :5 -nolisten tcp -screen 0 1280x1024x24 >xvfb.log 2>&1 &
xvfb=$!
wait_for 10 test -S /tmp/.X11-unix/X5 || fail "Xvfb did not start: $(cat xvfb.log)"
DISPLAY=:5 "$program" >window.log 2>&1 &
window=$!
shown() { DISPLAY=:5 xwininfo -root -tree 2>/dev/null | grep -q '"Vesk Push Mail (Client Test)"'; }
wait_for 20 shown || fail "no window came up: $(cat window.log)"
kill "$window"
wait "$window" 2>/dev/null || true
kill "$xvfb"
echo "clean-root: VeskClientTest showed its window under Xvfb"
