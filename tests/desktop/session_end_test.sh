#!/usr/bin/env bash
# The session's end on X: SIGTERM and SIGHUP, with the window idle and with an error box open,
# each end the program through its exit path with code 0 and nothing on standard error.
# usage: session_end_test.sh PROGRAM
set -euo pipefail
program=$1
# shellcheck source=x-session.sh
source "$(dirname "$0")/x-session.sh"
start_x

for signal in TERM HUP; do
    for box in no yes; do
        QT_QPA_PLATFORM=xcb "$program" >"$x_work/program.out" 2>"$x_work/program.err" &
        app=$!
        x_pids+=($app)
        win=$(wait_window '^Vesk Push Mail \(Client Test\)$')
        if [[ $box == yes ]]; then
            # port 0 fails the send: the box's own loop is running when the signal comes
            xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
            xdotool key --delay 30 Tab && xdotool type --delay 30 0
            xdotool key --delay 30 alt+m && xdotool type --delay 30 you@example.com
            xdotool key --delay 30 Tab Return
            wait_window '^VeskClientTest$' >/dev/null
        fi
        kill -"$signal" "$app"
        wait "$app" && code=0 || code=$?
        unset 'x_pids[-1]'  # ended and waited for: its number may be another's by the end
        [[ $code == 0 ]] || fail "SIG$signal (box open: $box) ended the program with $code"
        [[ ! -s $x_work/program.err ]] || fail "SIG$signal (box open: $box): $(cat "$x_work/program.err")"
        wait_no_window '^Vesk Push Mail \(Client Test\)$' || fail "the window stayed after SIG$signal"
    done
done
echo "the session's end on X (SIGTERM, SIGHUP, with and without the box): passed"
