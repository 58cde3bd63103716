"""What a screen reader finds in the window, read through AT-SPI: each control's name and role,
the top level as a frame named by the window's caption, a focus event for each control that
Tab reaches, and the error box as an alert with its text. Keys come from xdotool; the program
runs on the X display and the session bus this script is given."""
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

TITLE = "Vesk Push Mail (Client Test)"
FIELDS = {"送信先ホスト(H) :": "127.0.0.1", "ポート(P) :": "44023", "受信メールアドレス(M) :": ""}
failures = []


def check(holds, what):
    if not holds:
        failures.append(what)


def keys(*names):
    subprocess.run(["xdotool", "key", "--delay", "30", *names], check=True)


def typed(text):
    subprocess.run(["xdotool", "type", "--delay", "30", text], check=True)


def poll(find, seconds=20):
    """find() until it gives something, for at most seconds, taking in what the bus says
    meanwhile (a new application, a new window)."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = find()
        if found:
            return found
        while context.pending():
            context.iteration(False)
        time.sleep(0.05)
    return None


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "VeskClientTest":
            return app
    return None


def descendants(node):
    for child in node:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def role(node):
    return node.getRoleName()


app = poll(application)
if app is None:
    sys.exit("accessibility: the program is not on the accessibility bus")
frames = [child for child in app if child is not None and child.name == TITLE]
check(len(frames) == 1, f"one top level named {TITLE!r}: {[c.name for c in app]}")
frame = frames[0] if frames else app[0]
check(role(frame) == "frame", f"the top level's role is {role(frame)!r}, not frame")

controls = {node.name: node for node in descendants(frame) if role(node) in ("text", "push button")}
for name, text in FIELDS.items():
    field = controls.get(name)
    check(field is not None and role(field) == "text", f"a text field named {name!r}: {sorted(controls)}")
    if field is not None:
        shown = field.queryText().getText(0, -1)
        check(shown == text, f"the field {name!r} holds {shown!r}, not {text!r}")
button = controls.get("送信")
check(button is not None and role(button) == "push button", f"a push button named 送信: {sorted(controls)}")

# Tab from the host: port, mail, button, host again, each announced as it takes the focus
focused = []


def on_focus(event):
    if event.detail1 == 1 and event.source is not None and event.source.name in controls:
        focused.append(event.source.name)


pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
loop = GLib.MainLoop()
tabs = 0


def step():
    """Presses the next Tab once the one before has been announced."""
    global tabs
    if len(focused) >= tabs:
        if tabs == 4:
            loop.quit()
            return False
        keys("Tab")
        tabs += 1
    return True


GLib.timeout_add(50, step)
GLib.timeout_add(20000, loop.quit)
loop.run()
pyatspi.Registry.deregisterEventListener(on_focus, "object:state-changed:focused")
order = ["ポート(P) :", "受信メールアドレス(M) :", "送信", "送信先ホスト(H) :"]
check(focused == order, f"focus events on Tab: {focused}, not {order}")

# port 0 fails the send: the box is an alert, captioned as the program, with the failure's text
keys("alt+m")
typed("you@example.com")
keys("alt+p")
typed("0")
keys("Tab", "Tab", "Return")


def alert():
    for child in application() or []:
        if child is not None and role(child) == "alert":
            return child
    return None


box = poll(alert)
check(box is not None, "no alert came up for the failed send: " +
      str([(role(c), c.name) for c in application() or [] if c is not None]))
if box is not None:
    check(box.name == "VeskClientTest", f"the alert is named {box.name!r}")
    texts = [box.description] + [node.name for node in descendants(box)]
    check(any("Socket Error # 10057" in t and "Socket is not connected." in t for t in texts),
          f"the alert's text: {texts}")
    keys("Return")

if failures:
    print("accessibility: FAILED:\n  " + "\n  ".join(failures), file=sys.stderr)
    sys.exit(1)
print("accessibility: names, roles, focus events and the alert as a screen reader reads them: passed")
