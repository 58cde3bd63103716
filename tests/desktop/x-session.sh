# Sourced by the desktop tests: an X server of their own with a window manager, and waits
# that poll instead of sleeping for a fixed time. Everything started is ended on exit.
# shellcheck shell=bash

x_pids=()
x_work=$(mktemp -d /tmp/vesk-x.XXXXXX)
x_cleanup=("$x_work")  # removed at the end
# the session's own home, settings and runtime folder, as a new user's desktop has them
# shellcheck source=../support/own-world.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/own-world.sh"
own_world "$x_work"
x_stop() {
    local p
    for p in "${x_pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${x_pids[@]}"; do wait "$p" 2>/dev/null || true; done
    rm -rf "${x_cleanup[@]}"
}
trap x_stop EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# poll CONDITION... until it holds, for at most $1 seconds
wait_for() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.05
    done
}

# Whether openbox has done its start: the screen claimed, the theme loaded, the work area set.
wm_ready() {
    local props
    props=$(xprop -root _NET_SUPPORTING_WM_CHECK _OB_THEME _NET_WORKAREA 2>/dev/null) || return 1
    [[ $props == *"_NET_SUPPORTING_WM_CHECK(WINDOW): window id"* &&
       $props == *"_OB_THEME(UTF8_STRING) = "* && $props == *"_NET_WORKAREA(CARDINAL) = "* ]]
}
# Xvfb on a free display, 1024x768, and openbox on it; sets DISPLAY
start_x() {
    command -v Xvfb >/dev/null || fail "Xvfb is not installed"
    command -v openbox >/dev/null || fail "openbox is not installed"
    command -v xdotool >/dev/null || fail "xdotool is not installed"
    # a server and window manager that do not come up are stopped and started once more
    local try xvfb wm
    for try in 1 2 3; do
        : >"$x_work/display"
        Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$x_work/display" >"$x_work/xvfb.log" 2>&1 &
        xvfb=$!
        x_pids+=($xvfb)
        if wait_for 20 test -s "$x_work/display"; then
            export DISPLAY=:$(head -n 1 "$x_work/display")
            if wait_for 20 sh -c 'xdpyinfo >/dev/null 2>&1'; then
                openbox >"$x_work/openbox.log" 2>&1 &
                wm=$!
                x_pids+=($wm)
                x_wm=$wm
                # openbox is up once it has claimed the screen and then loaded its theme and
                # laid out the desktop: a window mapped before that, while a fresh machine's
                # first run builds the font cache, has been left unframed for good
                wait_for 60 wm_ready && return 0
                kill "$wm" 2>/dev/null || true
            fi
        fi
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    done
    fail "Xvfb and openbox did not come up on ${DISPLAY:-no display}: $(cat "$x_work/xvfb.log" "$x_work/openbox.log" 2>/dev/null)"
}

# the id of the one visible window whose title matches the regular expression
find_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
window_exists() { [[ -n $(find_window "$1") ]]; }
# what the program under test ($app) is doing, for a failure that waited on it in vain
x_program_state() {
    [[ -n ${app:-} ]] || return 0
    if ! kill -0 "$app" 2>/dev/null; then
        echo "the program has ended"
        return 0
    fi
    local t
    echo "the program is running, its threads waiting in:"
    for t in /proc/"$app"/task/*; do
        echo "  $(cat "$t/comm" 2>/dev/null) $(cat "$t/stat" 2>/dev/null | awk '{print $3}') $(cat "$t/wchan" 2>/dev/null)"
    done
    echo "its open files: $(ls -l /proc/"$app"/fd 2>/dev/null | awk 'NR > 1 {print $NF}' | tr '\n' ' ')"
    if command -v gdb >/dev/null; then
        timeout 60 gdb -p "$app" -batch -ex 'thread apply all bt' 2>&1 | grep -E '^(#|Thread)' | head -n 80
    fi
    echo "the windows on the display:"
    xwininfo -root -tree 2>&1 | grep -E '^ +0x' | head -n 40
    # whether the program's windows were mapped, and whether the manager took them
    local w
    for w in $(xdotool search --pid "$app" 2>/dev/null | head -n 5); do
        echo "window $w: $(xwininfo -id "$w" 2>&1 | grep 'Map State') $(xprop -id "$w" WM_STATE _NET_WM_STATE 2>&1 | tr '\n' ' ')"
    done
    # a window the manager never framed: what the manager was doing meanwhile
    if [[ -n ${x_wm:-} ]] && kill -0 "$x_wm" 2>/dev/null; then
        echo "the window manager is running, waiting in: $(cat /proc/"$x_wm"/wchan 2>/dev/null)"
        if command -v gdb >/dev/null; then
            timeout 60 gdb -p "$x_wm" -batch -ex 'thread apply all bt' 2>&1 | grep -E '^(#|Thread)' | head -n 40
        fi
    fi
}
# A window is waited for up to a minute by default: in a fresh machine's first run the manager
# has left a program's first window unframed for longer than 20 s (the window made, the program
# waiting for events); a window that comes is seen at once.
wait_window() {
    wait_for "${2:-60}" window_exists "$1" ||
        fail "no window titled /$1/ appeared on $DISPLAY; the program said: $(cat "$x_work/program.err" 2>/dev/null); the window manager said: $(cat "$x_work/openbox.log" 2>/dev/null); $(x_program_state)"
    find_window "$1"
}
wait_no_window() { wait_for "${2:-20}" sh -c "! xdotool search --onlyvisible --name '$1' >/dev/null 2>&1"; }

# client rectangle on the screen: x y width height
client_rect() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                             /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print x, y, w, h}'
}
# the frame the window manager put round it: left right top bottom
frame_extents() { xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ','; }
