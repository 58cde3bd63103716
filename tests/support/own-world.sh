# Sourced by the scripts that run tests and benchmarks, and by the tests' desktop sessions:
# a home, config, cache, data, state and runtime folder of the run's own, and no session bus
# or display of the user's, so that nothing a test starts reads the user's settings or writes
# into them (a desktop's settings store, a window manager's log, a tool's notes in ~/.parallel,
# the fonts' caches).
# shellcheck shell=bash

# own_world DIR: the folders are made under DIR, which the caller removes when it ends
own_world() {
    local home=$1/home
    mkdir -p "$home/.config" "$home/.cache" "$home/.local/share" "$home/.local/state" "$1/runtime"
    chmod 700 "$home" "$1/runtime"
    export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache \
        XDG_DATA_HOME=$home/.local/share XDG_STATE_HOME=$home/.local/state XDG_RUNTIME_DIR=$1/runtime
    # the system's fonts, with the caches a run makes kept in its own cache folder: fontconfig
    # writes to the first cache folder it may write to, which for root is the system's own
    cat >"$1/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <cachedir>$home/.cache/fontconfig</cachedir>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
</fontconfig>
CONF
    export FONTCONFIG_FILE=$1/fonts.conf
    unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY XAUTHORITY
}
