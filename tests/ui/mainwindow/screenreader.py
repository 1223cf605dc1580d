#!/usr/bin/env python3
"""Meets Skerrow as a blind user's screen reader does: over AT-SPI only.

Finds every control by its accessible role and name, starts a search, reads
the rows, and changes a Torvane device's settings with the keyboard alone
(keys synthesised through AT-SPI, as an on-screen keyboard or a scripted
screen reader sends them). Prints one line per step; exits non-zero on the
first step that fails. Run by tst_screenreader on a private D-Bus session and
X server inside the network lab.

    screenreader.py SERIAL NEW_ADDRESS NEW_MASK NEW_GATEWAY
"""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

KEY_TAB, KEY_RETURN, KEY_DELETE = 0xFF09, 0xFF0D, 0xFFFF
KEY_HOME, KEY_END, KEY_DOWN, KEY_F5 = 0xFF50, 0xFF57, 0xFF54, 0xFFC2
KEY_ESCAPE = 0xFF1B
# X11's modifier bit of the Control keys.
CONTROL_MASK = 1 << 2


def fail(message):
    print("FAIL " + message, flush=True)
    sys.exit(1)


def step(message):
    print(message, flush=True)


def walk(node, depth=0):
    if node is None or depth > 30:
        return
    yield node
    try:
        count = node.get_child_count()
    except Exception:
        return
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def wait_for(what, predicate, timeout=15.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = predicate()
        if result:
            return result
        time.sleep(0.1)
    fail("timed out waiting for " + what)


def application():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == "Skerrow":
            return app
    return None


def matches(node, roles, name):
    try:
        return node.get_role_name() in roles and node.get_name() == name
    except Exception:
        # The object went with its window while the tree was walked: it is
        # no longer there to be found.
        return False


def find(root, role, name, index=0):
    roles = role if isinstance(role, tuple) else (role,)
    found = [n for n in walk(root) if matches(n, roles, name)]
    return found[index] if len(found) > index else None


def has_state(node, state):
    # libatspi may answer from its cache; the program's state is what counts.
    node.clear_cache()
    return node.get_state_set().contains(state)


def gone(node):
    try:
        return not has_state(node, Atspi.StateType.SHOWING)
    except Exception:
        # The object went with its window.
        return True


def sensitive(node):
    return has_state(node, Atspi.StateType.SENSITIVE)


def focused(node):
    return has_state(node, Atspi.StateType.FOCUSED)


def key(keysym, times=1):
    for _ in range(times):
        Atspi.generate_keyboard_event(keysym, None, Atspi.KeySynthType.SYM)
        time.sleep(0.15)


def ctrl(keysym):
    # PRESS and RELEASE take a key code, not a key symbol: Control is held
    # as a modifier instead.
    Atspi.generate_keyboard_event(CONTROL_MASK, None, Atspi.KeySynthType.LOCKMODIFIERS)
    Atspi.generate_keyboard_event(keysym, None, Atspi.KeySynthType.SYM)
    Atspi.generate_keyboard_event(CONTROL_MASK, None, Atspi.KeySynthType.UNLOCKMODIFIERS)
    time.sleep(0.15)


def list_has_focus(window, tree):
    # Qt reports the list's focus on its current cell, not on the list.
    holders = [n for n in walk(window) if focused(n)]
    return bool(holders) and all(n.get_role_name() == "table cell" or n == tree for n in holders)


def tab_to(arrived, what, presses=16):
    """Moves the keyboard focus with Tab until ARRIVED() holds."""
    for _ in range(presses):
        if arrived():
            return
        key(KEY_TAB)
    if not arrived():
        fail("Tab never reaches " + what)


def type_text(text):
    for ch in text:
        Atspi.generate_keyboard_event(ord(ch), None, Atspi.KeySynthType.SYM)
        time.sleep(0.05)
    time.sleep(0.2)


def table_rows(table):
    rows = []
    for row in range(table.get_n_rows()):
        rows.append([table.get_accessible_at(row, col).get_name() for col in range(table.get_n_columns())])
    return rows


def main():
    serial, address, mask, gateway = sys.argv[1:5]
    app = wait_for("the program on the accessibility bus", application, 30)
    window = wait_for("the main window", lambda: find(app, "frame", "Skerrow ver. 1.0.0"))
    step("window " + window.get_name())

    controls = {}
    for role, name in [("push button", "Search"), ("push button", "Stop"),
                       ("push button", "Device network settings"), ("push button", "Search Ranges"),
                       (("tree", "tree table"), "Devices found"), ("progress bar", "Search progress")]:
        node = wait_for(name, lambda: find(window, role, name))
        description = node.get_description()
        if not description:
            fail("no description on " + name)
        controls[name] = node
        step("found %s \"%s\": %s" % (node.get_role_name(), name, description))
    tree = controls["Devices found"]
    headers = [tree.get_column_header(col).get_name() for col in range(tree.get_n_columns())]
    step("columns " + " | ".join(headers))

    # The first search runs from the start; the button comes back when it ends.
    search = controls["Search"]
    wait_for("the first search to end", lambda: sensitive(search), 30)
    # A new search, started by the key the window announces.
    tab_to(lambda: list_has_focus(window, tree), "the list")
    key(KEY_F5)
    wait_for("the search to start", lambda: not sensitive(search), 10)
    step("search started")
    wait_for("the search to end", lambda: sensitive(search), 30)
    step("search ended")

    # The search ranges' editor, by the key its button announces: a wrong
    # line's reason is read from the summary below the list, and OK stays
    # off until the line is mended.
    ctrl(ord("r"))
    ranges = wait_for("the search ranges dialog", lambda: find(app, "dialog", "Search Ranges"), 10)
    step("dialog " + ranges.get_name())
    editor = wait_for("the list of ranges", lambda: find(ranges, "text", "Search ranges"))
    wait_for("the list to take the keyboard", lambda: focused(editor), 10)
    type_text("rack 12")
    reasons = wait_for("the wrong line's reason", lambda: [
        n for n in walk(ranges) if n.get_role_name() == "label" and n.get_name().startswith("Line 1: ")], 10)
    step("read " + reasons[0].get_name())
    ok = find(ranges, "push button", "OK")
    ok or fail("no OK button")
    if sensitive(ok):
        fail("OK is on with a wrong line")
    key(KEY_ESCAPE)
    wait_for("the search ranges dialog to close", lambda: gone(ranges), 10)
    step("closed Search Ranges")

    rows = table_rows(tree)
    for row in rows:
        step("row " + " | ".join(row))
    target = [i for i, row in enumerate(rows) if row[2] == serial]
    if not target:
        fail("no row with serial number " + serial)

    # To the device's row and into its settings, by keyboard.
    tab_to(lambda: list_has_focus(window, tree), "the list")
    # The cursor keys move the selection along; End first, so that Home
    # moves (and selects) even when the first row is already current.
    key(KEY_END)
    key(KEY_HOME)
    key(KEY_DOWN, target[0])
    selected = tree.get_selected_rows()
    if list(selected) != [target[0]]:
        fail("selected rows %s, not %d" % (list(selected), target[0]))
    step("selected row %s" % " | ".join(rows[target[0]]))
    key(KEY_RETURN)
    dialog = wait_for("the settings dialog", lambda: find(app, "dialog", "Torvane connection settings"), 10)
    step("dialog " + dialog.get_name())
    # The device's serial number, shown but not editable, is read with its label.
    serial_field = find(dialog, "text", "Target device serial number")
    serial_field or fail("no field named \"Target device serial number\"")
    if serial_field.get_text(0, -1) != serial:
        fail("the serial number field reads %r, not %r" % (serial_field.get_text(0, -1), serial))
    step("read the serial number field: " + serial_field.get_text(0, -1))
    fixed = wait_for("the fixed address choice",
                     lambda: find(dialog, "radio button", "Use the following IP address"))
    automatic = find(dialog, "radio button", "Obtain an IP address automatically")
    automatic or fail("no automatic address choice")
    # Tab reaches the chosen one of two radio buttons; the arrow keys choose.
    tab_to(lambda: focused(fixed) or focused(automatic), "the address choice")
    if not focused(fixed):
        key(KEY_DOWN)
    wait_for("the fixed address to be chosen", lambda: has_state(fixed, Atspi.StateType.CHECKED), 5)
    step("chose " + fixed.get_name())

    for label, value, index in [("IP address", address, 0), ("Subnet mask", mask, 0), ("Default gateway", gateway, 0)]:
        parts = [find(dialog, "text", "%s, part %d of 4" % (label, n), index) for n in range(1, 5)]
        if not all(parts):
            fail("no four parts named \"%s, part N of 4\"" % label)
        # Each part's old text goes; then the address typed whole, the dots
        # moving on to the next part.
        for part in parts:
            tab_to(lambda: focused(part), part.get_name())
            ctrl(ord("a"))
            key(KEY_DELETE)
        tab_to(lambda: focused(parts[0]), parts[0].get_name())
        type_text(value)
        typed = ".".join(p.get_text(0, -1) for p in parts)
        if typed != value:
            fail("%s reads %s after typing %s" % (label, typed, value))
        step("typed %s %s" % (label, typed))

    key(KEY_RETURN)
    confirmation = lambda: find(app, "alert", "Settings applied")
    box = wait_for("the confirmation", confirmation, 15)
    texts = [n.get_name() for n in walk(box) if n.get_role_name() == "label" and n.get_name()]
    step("confirmation " + " / ".join(texts))
    # The device may confirm once per address the command left from: each
    # box is read and closed with Enter.
    time.sleep(1)
    for _ in range(4):
        boxes = [n for n in walk(app) if n.get_role_name() == "alert" and n.get_name() == "Settings applied"
                 and not gone(n)]
        if not boxes:
            break
        active = wait_for("a confirmation to take the keyboard",
                          lambda: [b for b in boxes if has_state(b, Atspi.StateType.ACTIVE)], 10)
        key(KEY_RETURN)
        wait_for("the confirmation to close", lambda: gone(active[0]), 10)
        step("closed a confirmation")
    else:
        fail("confirmations keep coming")
    step("DONE")


if __name__ == "__main__":
    main()
