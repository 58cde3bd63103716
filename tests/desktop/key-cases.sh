# Sourced by the desktop tests: the key cases that every display server's driver plays on the
# window, with the datagrams each must bring to the loopback listener. A driver defines
#   keys KEY...       presses each key or chord (Tab, Return, space, alt+shift+m, ctrl+c)
#   typed TEXT        types the text
#   wait_box          waits for the error box, captioned "VeskClientTest"
#   wait_no_box       waits until it is gone
#   clipboard         prints the clipboard's text
# and sets $got, the file the listener writes. It may define box_is_modal, asked while the box is
# up. fail and wait_for come from the session file.
# shellcheck shell=bash

sent=()  # the mail addresses the window has sent so far, in order

received() { sed -E 's/^([0-9.]+):[0-9]+ /\1 /' "$got"; }

# every datagram so far, and nothing else, is the digest of what the window was to send
check_datagrams() {
    local expected="" mail
    for mail in "${sent[@]}"; do
        expected+="127.0.0.1 32 text $(printf %s "$mail" | md5sum | cut -c1-32)"$'\n'
    done
    wait_for 10 sh -c "[ \$(wc -l <'$got') -ge ${#sent[@]} ]" || true
    [[ "$(received)" == "${expected%$'\n'}" ]] || fail "after $1, the datagrams received:
$(received)
expected:
$expected"
}

# From the first show: the host field has the focus, its text selected. $1: the listener's port.
play_key_cases() {
    local port=$1
    # Tab to the port; Alt with a letter or a minus never types, nor do typed letters there
    keys Tab
    typed "${port:0:2}"
    keys alt+x alt+shift+x alt+minus
    typed "ab-"
    typed "${port:2}"
    # Tab to the mail field; Alt+S is no send key and Enter in a field sends nothing
    keys Tab
    typed "me@example.com"
    keys alt+s Return
    check_datagrams "Enter in a field"
    # Tab to the button; Alt with the arrows moves nothing there, and Enter sends
    keys Tab alt+Right alt+Down alt+Left alt+Up Return
    sent+=(me@example.com)
    check_datagrams "Tab and Enter on the button"
    # Alt+Shift+M from the button selects the mail text, so typing replaces it; Space sends
    keys alt+shift+m
    typed "you@example.com"
    keys Tab space
    sent+=(you@example.com)
    check_datagrams "Alt+Shift+M and Space on the button"
    # Alt+H, Alt+P and Alt+M each select their field's text
    keys alt+h
    typed "127.0.0.1"
    keys alt+p
    typed "$port"
    keys alt+m
    typed "al@example.com"
    keys Tab Return
    sent+=(al@example.com)
    check_datagrams "Alt+H, Alt+P and Alt+M"
    # on the button the letter alone does it; Shift+Tab from the host goes back to the button
    keys m
    typed "mo@example.com"
    keys alt+h shift+Tab Return
    sent+=(mo@example.com)
    check_datagrams "M on the button and Shift+Tab from the host"
}

# A failed send's box: its caption and text, Enter dismisses it, and the next send works.
# $1: the listener's port.
play_error_box() {
    local port=$1 text
    keys alt+p
    typed "0"
    keys alt+m
    typed "bx@example.com"
    keys Tab Return
    wait_box || fail "no box came up for port 0"
    keys ctrl+c
    text=$(clipboard)
    [[ $text == *VeskClientTest*"Socket Error # 10057"*"Socket is not connected."* ]] ||
        fail "the box's text, as Ctrl+C copied it: $text"
    if declare -F box_is_modal >/dev/null; then box_is_modal; fi
    keys Return
    wait_no_box || fail "the box stayed after Enter"
    check_datagrams "the box"
    keys alt+p
    typed "$port"
    keys Tab Tab Return
    sent+=(bx@example.com)
    check_datagrams "the send after the box"
}
