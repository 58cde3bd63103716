#!/bin/bash
# Runs inside the fresh root, in a network namespace with loopback alone: tries what the
# packages installed as a user would.
#   in-root.sh cli       vesk alone: its version, a datagram on loopback
#   in-root.sh window    the window's package: the desktop entry, the window under Xvfb
#   in-root.sh upgraded  both, over the single package of 1.0.0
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

version_is() {
  local version
  version=$(dpkg-query -W -f='${Version}' "$1")
  [[ $(vesk --version) == "vesk $version" ]] || fail "vesk --version says \"$(vesk --version)\", not vesk $version of $1"
  echo "clean-root: vesk --version is $1's, $version"
}

datagram_arrives() {
  vesk listen --port 0 --count 1 >got 2>listen.err &
  local listener=$! port
  wait_for 10 grep -q 'listening on' listen.err || fail "the listener did not start: $(cat listen.err)"
  port=$(sed -n 's/.*listening on 127.0.0.1://p' listen.err)
  vesk send --port "$port" you@example.com || fail "vesk send failed"
  wait "$listener" || fail "the listener ended with $?"
  grep -qx "127.0.0.1:[0-9]* 32 text 4fca794da0cf08804f99048d3c8b39c1" got || fail "the listener got: $(cat got)"
  echo "clean-root: vesk send put the 32 bytes of the digest on a loopback listener"
}

window_shows() {
  local entry=/usr/share/applications/VeskClientTest.desktop exec_line icon program
  exec_line=$(sed -n 's/^Exec=//p' "$entry")
  icon=$(sed -n 's/^Icon=//p' "$entry")
  program=$(command -v "${exec_line%% *}") || fail "the desktop entry's Exec ($exec_line) is not on the PATH"
  for size in 16 32 48 64 128 256; do
    [[ -s /usr/share/icons/hicolor/${size}x$size/apps/$icon.png ]] || fail "no $size-pixel icon named $icon"
  done
  [[ -s /usr/share/metainfo/invalid.vesk.ClientTest.metainfo.xml ]] || fail "no AppStream metadata"
  echo "clean-root: the desktop entry's Exec is $program and its Icon $icon is in hicolor"

  Xvfb :5 -nolisten tcp -screen 0 1280x1024x24 >xvfb.log 2>&1 &
  local xvfb=$! window
  wait_for 10 test -S /tmp/.X11-unix/X5 || fail "Xvfb did not start: $(cat xvfb.log)"
  DISPLAY=:5 "$program" >window.log 2>&1 &
  window=$!
  shown() { DISPLAY=:5 xwininfo -root -tree 2>/dev/null | grep -q '"Vesk Push Mail (Client Test)"'; }
  wait_for 20 shown || fail "no window came up: $(cat window.log)"
  kill "$window"
  wait "$window" 2>/dev/null || true
  kill "$xvfb"
  wait "$xvfb" 2>/dev/null || true
  echo "clean-root: VeskClientTest showed its window under Xvfb"
}

case $1 in
  cli)
    version_is vesk
    datagram_arrives
    ;;
  window)
    version_is vesk-client-test
    window_shows
    ;;
  upgraded)
    [[ $(dpkg-query -W -f='${Version}' vesk-client-test) == 1.1.0 ]] || fail "vesk-client-test was not upgraded"
    owner=$(dpkg-query -S /usr/bin/vesk)
    [[ $owner == "vesk: /usr/bin/vesk" ]] || fail "/usr/bin/vesk belongs to: $owner"
    audit=$(dpkg --audit)
    [[ -z $audit ]] || fail "dpkg --audit: $audit"
    echo "clean-root: both packages replaced the single 1.0.0 one; /usr/bin/vesk is vesk's"
    version_is vesk
    datagram_arrives
    ;;
  *) fail "no try named $1" ;;
esac
