# Sourced by the Wayland desktop test, after x-session.sh: sway on its headless backend, drawn
# in memory, run as an unprivileged user because sway refuses root, with a runtime folder of
# its own under the build tree that is its home too. as_user runs a command as that user on
# that display; the system's Wayland tools run without the loopback guard, which only the
# programs under test need. Everything started is ended on exit.
# shellcheck shell=bash

w_uid=65534
as_user=()

# sway on a 1024x768 headless output; sets as_user, w_runtime and WAYLAND_DISPLAY
start_sway() {
    local tool socket
    for tool in sway swaymsg wtype grim wl-paste setpriv; do
        command -v "$tool" >/dev/null || fail "$tool is not installed"
    done
    w_runtime=$(mktemp -d "$1/wayland-runtime.XXXXXX")
    x_cleanup+=("$w_runtime")
    printf 'output HEADLESS-1 resolution 1024x768\n' >"$w_runtime/config"
    sed "s|<cachedir>.*</cachedir>|<cachedir>$w_runtime/fontconfig</cachedir>|" "$FONTCONFIG_FILE" \
        >"$w_runtime/fonts.conf"
    chown -R "$w_uid:$w_uid" "$w_runtime"
    chmod 700 "$w_runtime"
    as_user=(setpriv --reuid="$w_uid" --regid="$w_uid" --clear-groups
             env -u LD_PRELOAD -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME
             FONTCONFIG_FILE="$w_runtime/fonts.conf"
             HOME="$w_runtime" XDG_RUNTIME_DIR="$w_runtime")
    "${as_user[@]}" WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
        sway -c "$w_runtime/config" >"$w_runtime/sway.log" 2>&1 &
    x_pids+=($!)
    sway_socket() { compgen -G "$w_runtime/wayland-[0-9]" >/dev/null && compgen -G "$w_runtime/sway-ipc.*" >/dev/null; }
    wait_for 20 sway_socket || fail "sway did not start: $(cat "$w_runtime/sway.log")"
    socket=$(compgen -G "$w_runtime/wayland-[0-9]" | head -n 1)
    export WAYLAND_DISPLAY=${socket##*/}
    as_user+=(WAYLAND_DISPLAY="$WAYLAND_DISPLAY" SWAYSOCK="$(compgen -G "$w_runtime/sway-ipc.*" | head -n 1)")
    wait_for 20 "${as_user[@]}" swaymsg -t get_version >/dev/null 2>&1 || fail "sway does not answer: $(cat "$w_runtime/sway.log")"
}

# sway's tree of windows, as JSON
sway_tree() { "${as_user[@]}" swaymsg -t get_tree; }
sway_has() { sway_tree | grep -qF "\"name\": \"$1\""; }
sway_lacks() { ! sway_has "$1"; }
# whether the window that has the keyboard is the one titled $1
sway_focused() {
    sway_tree | /usr/bin/python3 -c '
import json, sys
def focused(node):
    if node.get("focused"):
        return node.get("name")
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        found = focused(child)
        if found is not None:
            return found
sys.exit(focused(json.load(sys.stdin)) != sys.argv[1])' "$1"
}
