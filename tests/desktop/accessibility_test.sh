#!/usr/bin/env bash
# A screen reader's view of the window on X: a session bus with the accessibility bus on it,
# as a desktop with a screen reader running has them, and the window read through AT-SPI.
# usage: accessibility_test.sh PROGRAM
set -euo pipefail
program=$1
here=$(dirname "$0")
# shellcheck source=x-session.sh
source "$here/x-session.sh"
start_x
command -v dbus-launch >/dev/null || fail "dbus-launch is not installed"
[[ -x /usr/libexec/at-spi-bus-launcher ]] || fail "at-spi2-core is not installed"
eval "$(dbus-launch --sh-syntax)"
x_pids+=("$DBUS_SESSION_BUS_PID")
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$x_work/at-spi.log" 2>&1 &
x_pids+=($!)
bus_up() { dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1; }
wait_for 20 bus_up || fail "the accessibility bus did not start: $(cat "$x_work/at-spi.log")"
# what a screen reader sets when it starts, kept by the bus launcher in the session's own
# settings; the program reads it when it starts, so it must have taken first
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:ScreenReaderEnabled variant:boolean:true >/dev/null ||
    fail "the accessibility bus refused to turn the screen reader on"
reader_on() {
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Get \
        string:org.a11y.Status string:ScreenReaderEnabled 2>/dev/null | grep -q 'boolean true'
}
wait_for 20 reader_on || fail "the accessibility bus does not say the screen reader is on after it was set"

QT_QPA_PLATFORM=xcb "$program" >"$x_work/program.out" 2>"$x_work/program.err" &
app=$!
x_pids+=($app)
win=$(wait_window '^Vesk Push Mail \(Client Test\)$')
xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
/usr/bin/python3 "$here/accessibility.py" || fail "$(cat "$x_work/program.err")"
