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
         "label",  # the help topic's text, which takes the focus to be read and scrolled
         "link"}  # a jump in it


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


CONTROLS = {"push button", "check box", "radio button", "text", "combo box", "list", "list item"}


def extents(node):
    try:
        e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return e.x, e.y, e.width, e.height
    except NotImplementedError:
        return None


def inside(inner, outer):
    return (inner[0] >= outer[0] and inner[1] >= outer[1] and inner[0] + inner[2] <= outer[0] + outer[2]
            and inner[1] + inner[3] <= outer[1] + outer[3])


def walk(win, title):
    """Lists every accessible of a window with its role, name, states and extents, and holds it to
    what a reader expects: every control named, a drop-down list named by its label and not by its
    item, nothing showing outside its window, one focus. Returns the accessibles that have the focus."""
    frame = extents(win)
    focused = []

    def visit(node, depth, parent_showing):
        state = node.getState()
        role = node.getRoleName()
        box = extents(node)
        states = [pyatspi.stateToString(s) for s in state.getStates()]
        print(f"   {'  ' * depth}{role} {node.name!r} {box} {' '.join(sorted(states))}")
        showing = state.contains(pyatspi.STATE_SHOWING)
        if state.contains(pyatspi.STATE_FOCUSED):
            focused.append(f"{role} {node.name!r}")
        if role in CONTROLS and showing and not node.name and not label_of(node):
            faults.append(f'"{title}": a {role} without a name at {box}')
        if role in ("combo box", "list") and showing and (not node.name or node.name != (label_of(node) or node.name)):
            faults.append(f'"{title}": the {role} {node.name!r} is not named by its label {label_of(node)!r}')
        if showing and (not parent_showing or box is None or frame is None or not inside(box, frame)):
            faults.append(f'"{title}": {role} {node.name!r} says it shows at {box}, outside its window {frame}')
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is not None:
                visit(child, depth + 1, showing)

    print(f'== walk of "{title}"')
    visit(win, 0, True)
    if len(focused) > 1:
        faults.append(f'"{title}": {len(focused)} accessibles have the focus: {focused}')
    return focused


def named(node, role, name):
    """The first accessible below `node` of that role and name."""
    if node.getRoleName() == role and node.name == name:
        return node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        found = named(child, role, name) if child is not None else None
        if found is not None:
            return found
    return None


def act(node, action):
    """Does the accessible's action of that name, as a screen reader does."""
    actions = node.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    if action not in names:
        faults.append(f"{node.getRoleName()} {node.name!r}: no action {action!r} among {names}")
        return
    actions.doAction(names.index(action))


def enabled(node):
    return node.getState().contains(pyatspi.STATE_ENABLED)


def drive(app):
    """Every way a reader changes a control reaches the program as a click does: a check box's
    group follows it, and an item chosen in a drop-down list is the list's choice."""
    win = window(app, "Lumari")
    active = named(win, "check box", "Active")
    tolerance = named(win, "text", "Tolorence level:")
    if active is None or tolerance is None:
        faults.append("the check box Active or the field Tolerance is not found")
        return
    for step in range(2):
        act(active, "Toggle")
        checked = wait_for("Active to change", lambda: active.getState().contains(pyatspi.STATE_CHECKED) == (step == 0)
                           or None)
        if checked and wait_for("Tolerance to follow Active",
                                lambda: enabled(tolerance) == (step == 0) or None) is None:
            faults.append(f"after a Toggle of Active, Tolerance is {'enabled' if enabled(tolerance) else 'grey'}")
    scene = named(win, "text", "Input File...")
    if scene is None:
        faults.append("the field Input File is not found")
    else:
        # As a paste: the first line, never a text that another key could hide in.
        scene.queryEditableText().setTextContents("reader.pov\nSYMTABSIZE=1")
        if wait_for("the field to take the text", lambda: scene.queryText().getText(0, -1) == "reader.pov"
                    or None) is None:
            faults.append(f"the reader's text became {scene.queryText().getText(0, -1)!r}, not 'reader.pov'")
    size = named(win, "combo box", "Image size")
    width = named(win, "text", "Width=")
    if size is None or width is None:
        faults.append("the list Image Size or the field Width is not found")
        return
    for item_name, grey in (("Custom", False), ("640x480", True)):
        item = named(size, "list item", item_name)
        if item is None:
            faults.append(f"Image Size has no item {item_name!r}")
            continue
        act(item, "Press")
        if wait_for(f"Image Size to show {item_name}", lambda: item.getState().contains(pyatspi.STATE_SELECTED)
                    or None) and wait_for(f"Width to follow {item_name}", lambda: enabled(width) != grey or None) is None:
            faults.append(f"after choosing {item_name!r}, Width is {'enabled' if enabled(width) else 'grey'}")


def keys(title, *sequence):
    """Presses keys in the window once it has the focus; the caller waits for what they do."""
    subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", f"^{title}$", "windowfocus", "--sync"],
                   check=True, timeout=20, capture_output=True)
    for key in sequence:
        subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True, timeout=20)


def descendants(node, depth=0):
    if node is None or depth > 10:
        return
    yield node
    for i in range(node.childCount):
        yield from descendants(node.getChildAtIndex(i), depth + 1)


def help_jumps(app):
    """Help's jumps are links a reader can reach with Tab and follow; a definition that one of them
    pops up closes at the next key or click, and the main window takes clicks again."""
    helpwin = window(app, "Lumari Help")
    topic = next((n for n in descendants(helpwin) if n.name == "Topic"), None)
    if topic is None:
        faults.append("Help: no topic text")
        return
    links = [n for n in descendants(topic) if n.getRoleName() == "link"]
    names = [link.name for link in links]
    print(f"   {len(links)} links: {names[:3]}...")
    if len(links) < 17 or names[0] != "Files and paths":
        faults.append(f"Help's contents: {len(links)} links {names[:3]}")

    def focused_link():
        return next((n.name for n in descendants(topic) if n.getRoleName() == "link"
                     and n.getState().contains(pyatspi.STATE_FOCUSED)), None)
    def focus():
        return next(((n.getRoleName(), n.name) for n in reversed(list(descendants(helpwin)))
                     if n.getState().contains(pyatspi.STATE_FOCUSED)), None)
    for _ in range(6):  # Contents, Search, History, the topic, its first jump
        before = focus()
        keys("Lumari Help", "Tab")
        wait_for("the focus moving on with Tab", lambda: True if focus() != before else None)
        if focused_link():
            break
    if focused_link() != "Files and paths":
        faults.append(f"Tab into Help's topic focuses the link {focused_link()!r}, not 'Files and paths'")

    title = "The command line, /C and POVRAY.DEF"
    target = next((link for link in links if link.name == title), None)
    if target is not None:
        target.queryAction().doAction(0)
        wait_for("the jump's topic", lambda: True if topic.queryText().getText(0, len(title)) == title else None)

    # A pop-up is no child of the application for the reader: it is found as a window on the display.
    def shown_windows():
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "lumari"],
                               capture_output=True, text=True, timeout=20)
        return set(found.stdout.split())
    others = shown_windows()

    def popup():
        return next(iter(shown_windows() - others), None)
    for way in ("Escape", "a click on the topic"):
        if focused_link() != "POV.PIF":
            keys("Lumari Help", "Tab")
            wait_for("the POV.PIF jump focused", lambda: True if focused_link() == "POV.PIF" else None)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "Return"], check=True, timeout=20)
        if wait_for("the definition of POV.PIF", popup) is None:
            continue
        if way == "Escape":
            subprocess.run(["xdotool", "key", "--clearmodifiers", "Escape"], check=True, timeout=20)
        else:
            x, y = topic.queryComponent().getPosition(pyatspi.DESKTOP_COORDS)
            subprocess.run(["xdotool", "mousemove", str(x + 300), str(y + 300), "click", "1"], check=True, timeout=20)
        wait_for(f"the definition closing at {way}", lambda: None if popup() else True)

    main = window(app, "Lumari")
    box = next((n for n in descendants(main) if n.getRoleName() == "check box" and n.name == "Active"), None)
    if box is not None:
        before = box.getState().contains(pyatspi.STATE_CHECKED)
        x, y, w, h = box.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        # Help may lie over it: with no window manager both windows stand at the corner.
        subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Lumari$", "windowraise"],
                       check=True, timeout=20)
        subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "1"], check=True, timeout=20)
        wait_for("the main window taking a click after the definition",
                 lambda: True if box.getState().contains(pyatspi.STATE_CHECKED) != before else None)


def gone(app, title):
    wait_for(f'the window "{title}" closing', lambda: None if window(app, title) else True)


def alert(win, title, kind):
    """A message box is an alert whose name and icon say its kind."""
    if win.getRoleName() != "alert" or not win.name.startswith(kind + ": "):
        faults.append(f'"{title}": a {win.getRoleName()} named {win.name!r}, not an alert named "{kind}: ..."')
    if named(win, "image", kind) is None:
        faults.append(f'"{title}": no icon named {kind!r}')


def reading_order(win, title):
    """The texts of a window in the order a reader reads them: as they are drawn, from the top."""
    tops = []
    for i in range(win.childCount):
        child = win.getChildAtIndex(i)
        box = extents(child) if child is not None else None
        if box is not None and child.getRoleName() == "label":
            tops.append((box[1], child.name))
    if tops != sorted(tops, key=lambda top: top[0]):
        faults.append(f'"{title}": its texts are read out of the order they are drawn: {tops}')


def has_role(node, role):
    return node.getRoleName() == role or any(
        has_role(c, role) for c in (node.getChildAtIndex(i) for i in range(node.childCount)) if c is not None)


def box_named(app, part):
    """The message box that shows, its name holding `part`: a window with an OK and no field."""
    return wait_for(f'a message box "{part}"', lambda: next(
        (w for w in (app.getChildAtIndex(i) for i in range(app.childCount))
         if w is not None and part in w.name and w.getState().contains(pyatspi.STATE_SHOWING)
         and named(w, "push button", "OK") is not None and not has_role(w, "text")), None))


def main():
    app = wait_for("Lumari on the accessibility bus", application)
    if app is None:
        return finish()
    main_window = read(app, "Lumari", {"text": 16, "combo box": 4, "radio button": 2, "check box": 10,
                                       "push button": 6})
    if main_window is not None:
        walk(main_window, "Lumari")
        drive(app)

    keys("Lumari", "alt+a")
    about = read(app, "Tessaly presents...", {"push button": 2})
    if about is not None:
        # Centred by its frame on the 1024 x 768 screen: with no window manager to frame it,
        # the window stands where the frame's corner goes.
        x, y = about.queryComponent().getPosition(pyatspi.DESKTOP_COORDS)
        print(f"   at {x},{y}")
        if (x, y) != (319, 238):
            faults.append(f"the About box's corner is at {x},{y}, not 319,238")
        walk(about, "Tessaly presents...")
        reading_order(about, "Tessaly presents...")
    keys("Tessaly presents...", "Escape")
    gone(app, "Tessaly presents...")

    keys("Lumari", "alt+r")  # run with /C: the command line is shown first
    box = box_named(app, "LUMARI POV-Ray Command Line")
    if box is not None:
        read(app, box.name, {"push button": 2})
        walk(box, box.name)
        alert(box, box.name, "Information")
        keys("LUMARI POV-Ray Command Line.*", "Escape")
        gone(app, box.name)

    for key, title in (("alt+i", "Select an Input File"), ("alt+o", "Select an Output File")):
        keys("Lumari", key)
        picker = read(app, title, {"text": 1, "list": 2, "combo box": 2, "push button": 2})
        if picker is not None:
            walk(picker, title)
        keys(title, "Escape")
        gone(app, title)

    # A message box over the Open dialog: the box's button has the focus, and nothing else.
    keys("Lumari", "alt+i")
    picker = read(app, "Select an Input File")
    keys("Select an Input File", "alt+d", "Down", "alt+n", "n", "o", "n", "e", "Return")
    box = box_named(app, "Select an Input File")
    if box is not None and picker is not None:
        focused = walk(box, box.name) + walk(picker, "Select an Input File")
        alert(box, box.name, "Exclamation")
        if focused != ["push button 'OK'"]:
            faults.append(f"with a message box over the Open dialog, the focus is on {focused}")
        subprocess.run(["xdotool", "key", "Return"], check=True, timeout=20)
        wait_for("the message box closing", lambda: None if box.getState().contains(pyatspi.STATE_SHOWING) else True)
    keys("Select an Input File", "Escape")
    gone(app, "Select an Input File")

    keys("Lumari", "alt+h")
    help_window = read(app, "Lumari Help", {"push button": 4})
    if help_window is not None:
        walk(help_window, "Lumari Help")
    help_jumps(app)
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
