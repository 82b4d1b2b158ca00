#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads Lumari's windows over the accessibility bus, as a screen reader does: every control that
takes the focus must have a name and the role of what it is. Opens each dialog with its keys.
Prints what it read; exits 1 on a fault."""
import subprocess
import sys
import time

import pyatspi

faults = []


def wait_for(what, find, seconds=20):
    end = time.time() + seconds
    while time.time() < end:
        found = find()
        if found is not None:
            return found
        time.sleep(0.1)
    faults.append(f"{what}: not found within {seconds} s")
    return None


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "Lumari":
            return app
    return None


def window(app, title):
    for i in range(app.childCount):
        child = app.getChildAtIndex(i)
        if child is not None and child.name == title and child.getState().contains(pyatspi.STATE_SHOWING):
            return child
    return None


def focusable(node):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is None:
            continue
        state = child.getState()
        if state.contains(pyatspi.STATE_FOCUSABLE) and state.contains(pyatspi.STATE_SHOWING):
            yield child
        yield from focusable(child)


def label_of(node):
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            for i in range(relation.getNTargets()):
                target = relation.getTarget(i)
                if target.name:
                    return target.name
    return ""


ROLES = {"push button", "check box", "radio button", "text", "combo box", "list", "list item",
         "menu item", "menu", "page tab", "toggle button", "scroll bar", "table", "tree", "tree table",
         "label"}  # the help topic's text, which takes the focus to be read and scrolled


def read(app, title, expect=None):
    """Reads one window; `expect` maps a role to how many focusable controls of it it holds."""
    win = wait_for(f'the window "{title}"', lambda: window(app, title))
    if win is None:
        return
    counts = {}
    print(f'== "{title}" ({win.getRoleName()})')
    for control in focusable(win):
        role = control.getRoleName()
        label = label_of(control)
        counts[role] = counts.get(role, 0) + 1
        print(f"   {role}: {control.name!r}" + (f" labelled by {label!r}" if label else ""))
        if role not in ROLES:
            faults.append(f'"{title}": a focusable {role} {control.name!r}')
        if not control.name and not label:
            faults.append(f'"{title}": a {role} without a name')
        if role in ("push button", "check box", "radio button") and "&" in control.name:
            faults.append(f'"{title}": an "&" in the name {control.name!r}')
    for role, count in (expect or {}).items():
        if counts.get(role, 0) != count:
            faults.append(f'"{title}": {counts.get(role, 0)} of role {role}, not {count}')
    return win


def keys(title, *sequence):
    """Presses keys in the window once it has the focus; the caller waits for what they do."""
    subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", f"^{title}$", "windowfocus", "--sync"],
                   check=True, timeout=20, capture_output=True)
    for key in sequence:
        subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True, timeout=20)


def gone(app, title):
    wait_for(f'the window "{title}" closing', lambda: None if window(app, title) else True)


def main():
    app = wait_for("Lumari on the accessibility bus", application)
    if app is None:
        return finish()
    read(app, "Lumari", {"text": 16, "combo box": 4, "radio button": 2, "check box": 10, "push button": 6})

    keys("Lumari", "alt+a")
    about = read(app, "Tessaly presents...", {"push button": 2})
    if about is not None:
        # Centred by its frame on the 1024 x 768 screen: with no window manager to frame it,
        # the window stands where the frame's corner goes.
        x, y = about.queryComponent().getPosition(pyatspi.DESKTOP_COORDS)
        print(f"   at {x},{y}")
        if (x, y) != (319, 238):
            faults.append(f"the About box's corner is at {x},{y}, not 319,238")
    keys("Tessaly presents...", "Escape")
    gone(app, "Tessaly presents...")

    keys("Lumari", "alt+r")  # run with /C: the command line is shown first
    box = wait_for("the command line's message box", lambda: next(
        (w for w in (app.getChildAtIndex(i) for i in range(app.childCount))
         if w is not None and w.name.startswith("LUMARI POV-Ray Command Line")), None))
    if box is not None:
        read(app, box.name, {"push button": 2})
        keys(box.name, "Escape")
        gone(app, box.name)

    for key, title in (("alt+i", "Select an Input File"), ("alt+o", "Select an Output File")):
        keys("Lumari", key)
        read(app, title, {"text": 1, "list": 2, "combo box": 2, "push button": 2})
        keys(title, "Escape")
        gone(app, title)

    keys("Lumari", "alt+h")
    read(app, "Lumari Help", {"push button": 4})
    keys("Lumari Help", "alt+s")
    read(app, "Search", {"text": 1, "list": 2, "push button": 3})
    keys("Search", "Escape")
    gone(app, "Search")
    keys("Lumari Help", "alt+t")
    read(app, "Lumari Help History", {"list": 1})
    keys("Lumari Help History", "Escape")
    gone(app, "Lumari Help History")
    keys("Lumari Help", "Escape")
    gone(app, "Lumari Help")
    return finish()


def finish():
    for fault in faults:
        print("FAULT:", fault)
    print(f"{len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
