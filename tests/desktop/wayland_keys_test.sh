#!/usr/bin/env bash
# The window on a Wayland compositor (sway, headless), natively through Qt's Wayland platform:
# the same key cases as on X (key-cases.sh) with keys from wtype, the box's caption and text,
# its modality, a screenshot from grim and the exit code on close. Then the platform chosen
# where X and Wayland are both offered: the window must come up on X.
# usage: wayland_keys_test.sh PROGRAM VESK OUTPUT_DIR
set -euo pipefail
program=$1 vesk=$2 out=$3
here=$(dirname "$0")
# shellcheck source=x-session.sh
source "$here/x-session.sh"
# shellcheck source=wayland-session.sh
source "$here/wayland-session.sh"
# shellcheck source=key-cases.sh
source "$here/key-cases.sh"
guard=${LD_PRELOAD:-}
start_sway "$out"

got=$x_work/got
"$vesk" listen --bind 127.0.0.1 --port 0 >"$got" 2>"$x_work/listen.err" &
x_pids+=($!)
wait_for 10 grep -q 'listening on' "$x_work/listen.err" || fail "the listener did not start"
port=$(sed -n 's/.*listening on 127.0.0.1://p' "$x_work/listen.err")

title='Vesk Push Mail (Client Test)'
# Qt's Wayland platform leaves its objects, the clipboard's last text among them, to the end of
# the process, which a sanitizer build's leak check would take for the program's: there the
# check is left to the X runs
leaks=()
[[ -z ${ASAN_OPTIONS:-} ]] || leaks=(ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0")
"${as_user[@]}" LD_PRELOAD="$guard" "${leaks[@]}" QT_QPA_PLATFORM=wayland "$program" \
    >"$w_runtime/program.out" 2>"$w_runtime/program.err" &
app=$!
x_pids+=($app)
wait_for 20 sway_has "$title" || fail "no window titled \"$title\": $(cat "$w_runtime/program.err")"
# the desktop entry's name as the application's id, by which a taskbar finds its icon
sway_tree | grep -qF '"app_id": "VeskClientTest"' || fail "the window's app_id is not VeskClientTest"

# Each call of wtype brings a keymap of its own, and the keys that come before the compositor and
# the window have taken it in may be lost: F24, which nothing here takes, goes first, and the
# keys after it wait a moment, as a typist's would.
keys() {
    local args=(-k F24 -s 100 -d 10) chord parts i
    for chord; do
        IFS=+ read -ra parts <<<"$chord"
        for ((i = 0; i < ${#parts[@]} - 1; i++)); do args+=(-M "${parts[i]}"); done
        args+=(-k "${parts[-1]}")
        for ((i = ${#parts[@]} - 2; i >= 0; i--)); do args+=(-m "${parts[i]}"); done
    done
    "${as_user[@]}" wtype "${args[@]}"
}
typed() { "${as_user[@]}" wtype -k F24 -s 100 -d 10 "$1"; }
wait_box() { wait_for 10 sway_has VeskClientTest; }
wait_no_box() { wait_for 10 sway_lacks VeskClientTest; }
clipboard() { "${as_user[@]}" wl-paste -n; }
# the first frame, on the 1024x768 output
"${as_user[@]}" grim "$w_runtime/window.png"
cp "$w_runtime/window.png" "$out/wayland-window.png"
read -r -a dims < <(od -An -tu1 -j16 -N8 "$out/wayland-window.png")
(((dims[2] << 8 | dims[3]) == 1024 && (dims[6] << 8 | dims[7]) == 768)) || fail "the screenshot is not 1024x768"

play_key_cases "$port"
play_error_box "$port"

# With a box up, the window itself takes no key: Enter given to it, where the send button has
# the focus, sends nothing. Qt hands a blocked window's keys to its box, so that Enter may close
# the box too; whichever it did, the box's close button ends it.
keys alt+p
typed "0"
keys Tab Tab Return
wait_box || fail "no box came up for port 0"
"${as_user[@]}" grim "$w_runtime/box.png" && cp "$w_runtime/box.png" "$out/wayland-error-box.png"
"${as_user[@]}" swaymsg "[title=\"^Vesk Push Mail \\(Client Test\\)$\"] focus" >/dev/null
wait_for 10 sway_focused "$title" || fail "sway gave the window behind the box no keyboard"
keys Return
check_datagrams "Enter given to the window behind the box"
"${as_user[@]}" swaymsg '[title="^VeskClientTest$"] kill' >/dev/null 2>&1 || true
wait_no_box || fail "the box stayed after its close button"
check_datagrams "the box's close button"

# closing the window ends the program with 0
"${as_user[@]}" swaymsg '[app_id="VeskClientTest"] kill' >/dev/null
wait_for 10 sh -c "! kill -0 $app 2>/dev/null" || fail "closing the window did not end the program"
wait "$app" && code=0 || code=$?
[[ $code == 0 ]] || fail "exit code $code on close: $(cat "$w_runtime/program.err")"

# X and Wayland both offered, in a Wayland session, and no platform asked for: X it is
start_x
"${as_user[@]}" LD_PRELOAD="$guard" DISPLAY="$DISPLAY" XDG_SESSION_TYPE=wayland "$program" \
    >"$w_runtime/program.out" 2>"$w_runtime/program.err" &
app=$!
x_pids+=($app)
wait_window "^Vesk Push Mail \\(Client Test\\)$" >/dev/null
sway_lacks "$title" || fail "with X offered beside Wayland the window came up on Wayland"
kill "$app"
wait "$app" && code=0 || code=$?
[[ $code == 0 ]] || fail "exit code $code on SIGTERM: $(cat "$w_runtime/program.err")"
echo "window keys on Wayland (sway), and X first where both are offered: passed"
