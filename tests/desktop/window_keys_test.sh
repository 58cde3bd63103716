#!/usr/bin/env bash
# The window on a real X server with a window manager: the program as a process, keys from
# xdotool as X delivers them, and the datagrams counted on a loopback listener. The key cases
# are the ones the Wayland test plays too (key-cases.sh); what only X has is here.
# usage: window_keys_test.sh PROGRAM VESK [OUTPUT_DIR]
set -euo pipefail
program=$1 vesk=$2 out=${3:-.}
# shellcheck source=x-session.sh
source "$(dirname "$0")/x-session.sh"
# shellcheck source=key-cases.sh
source "$(dirname "$0")/key-cases.sh"
start_x

"$vesk" listen --bind 127.0.0.1 --port 0 >"$x_work/got" 2>"$x_work/listen.err" &
x_pids+=($!)
wait_for 10 grep -q 'listening on' "$x_work/listen.err" || fail "the listener did not start"
port=$(sed -n 's/.*listening on 127.0.0.1://p' "$x_work/listen.err")
got=$x_work/got

# Qt's own options, which the program must not take
QT_QPA_PLATFORM=xcb "$program" -qwindowtitle Renamed -qwindowgeometry 600x400+10+10 \
    >"$x_work/program.out" 2>"$x_work/program.err" &
app=$!
x_pids+=($app)
win=$(wait_window '^Vesk Push Mail \(Client Test\)$')
[[ -z $(find_window '^Renamed$') ]] || fail "-qwindowtitle renamed the window"

# placed by its outer size, frame and title bar included, in the middle of the work area
read -r _ _ work_w work_h _ < <(xprop -root _NET_WORKAREA | sed -n "s/.*= *//p" | tr -d ",")
centred() {
    local x y w h l r t b
    read -r x y w h < <(client_rect "$win")
    read -r l r t b < <(frame_extents "$win")
    [[ -n $b ]] || return 1
    outer="$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
    want="$(((work_w - w - l - r) / 2)) $(((work_h - h - t - b) / 2)) $((w + l + r)) $((h + t + b))"
    [[ $outer == "$want" ]]
}
wait_for 10 centred || { cat "$x_work/program.err" >&2; fail "outer rectangle $outer, not $want: not centred on the ${work_w}x$work_h work area"; }
read -r _ _ width height < <(client_rect "$win")
[[ "$width x $height" != "600 x 400" ]] || fail "-qwindowgeometry sized the window"

xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
# the desktop entry's name as the window's class, by which a taskbar finds its icon and groups it
[[ $(xprop -id "$win" WM_CLASS) == *'"VeskClientTest", "VeskClientTest"' ]] ||
    fail "the window's class is not the desktop entry's name: $(xprop -id "$win" WM_CLASS)"

keys() { xdotool key --delay 30 "$@"; }
typed() { xdotool type --delay 30 "$1"; }
wait_box() { box=$(wait_window '^VeskClientTest$'); }
wait_no_box() { wait_no_window '^VeskClientTest$'; }
clipboard() { xclip -o -selection clipboard; }
box_is_modal() {
    if command -v import >/dev/null; then import -display "$DISPLAY" -window root "$out/desktop-error-box.png"; fi
    # the box asks for close alone (openbox still offers minimise on every window it frames)
    local functions actions
    read -r _ functions _ < <(xprop -id "$box" _MOTIF_WM_HINTS | sed -n 's/.*= *//p' | tr -d ',')
    (((functions & 0x20) && !(functions & 0x19))) || fail "the box asks for more than close: functions $functions"
    actions=$(xprop -id "$box" _NET_WM_ALLOWED_ACTIONS)
    [[ $actions == *_NET_WM_ACTION_CLOSE* && $actions != *MAXIMIZE* ]] || fail "the box's actions: $actions"
    xprop -id "$box" _NET_WM_STATE | grep -q _NET_WM_STATE_MODAL || fail "the box is not modal"
    [[ $(xprop -id "$box" WM_TRANSIENT_FOR) == *"$(printf '0x%x' "$win")"* ]] || fail "the box is not the window's own"
}

play_key_cases "$port"

# AltGr is not Alt: on a German layout AltGr+Q types "@"
setxkbmap -display "$DISPLAY" de
keys alt+shift+m
typed "de"
keys ISO_Level3_Shift+q
typed "example.com"
keys Tab Return
setxkbmap -display "$DISPLAY" us
sent+=(de@example.com)
check_datagrams "AltGr on a German layout"

play_error_box "$port"

# Alt+F4 closes the window and the program exits with 0
xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
keys alt+F4
wait_for 10 sh -c "! kill -0 $app 2>/dev/null" || fail "Alt+F4 did not end the program"
wait "$app" && code=0 || code=$?
[[ $code == 0 ]] || fail "exit code $code: $(cat "$x_work/program.err")"
echo "window keys on X with a window manager: passed"
