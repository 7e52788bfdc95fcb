#!/usr/bin/python3
"""What a screen reader learns of Kestrova through the AT-SPI bus.

  reader.py names           every control on screen has a role and a name; prints those that do not
  reader.py focused         the role and name of the control that has the keyboard focus
  reader.py description N   the description of the first control on screen named N
  reader.py place R N       the middle of the first control on screen of role R named N (any
                            name for "*"), as screen coordinates "x y"
"""
import sys

import pyatspi

# Roles that a person acts on or reads; frames and fillers only group them.
CONTROLS = {
    "push button", "text", "entry", "list", "list item", "scroll bar", "label", "image",
    "check box", "combo box", "table cell", "page tab", "slider", "spin button",
}


def kestrova():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and "kestrova" in (app.name or "").lower():
            return app
    sys.exit("kestrova is not on the accessibility bus")


def showing(node):
    return [child for child in node if child is not None and child.getState().contains(pyatspi.STATE_SHOWING)]


def walk(node, path=""):
    yield node, path
    for child in showing(node):
        yield from walk(child, f"{path}/{child.getRoleName()}:{child.name}")


def main():
    command = sys.argv[1]
    nodes = list(walk(kestrova()))
    if command == "names":
        nameless = [path for node, path in nodes if node.getRoleName() in CONTROLS and not node.name.strip()]
        for path in nameless:
            print("no name:", path)
        checked = sum(1 for node, _ in nodes if node.getRoleName() in CONTROLS)
        print(f"{checked} controls checked, {len(nameless)} without a name")
        sys.exit(1 if nameless or checked == 0 else 0)
    if command == "focused":
        for node, _ in nodes:
            if node.getState().contains(pyatspi.STATE_FOCUSED):
                print(f"{node.getRoleName()}|{node.name}")
                return
        print("|")
    if command == "place":
        for node, _ in nodes:
            if node.getRoleName() == sys.argv[2] and sys.argv[3] in ("*", node.name):
                box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                print(box.x + box.width // 2, box.y + box.height // 2)
                return
        sys.exit(f"no {sys.argv[2]} named {sys.argv[3]} on screen")
    if command == "description":
        for node, _ in nodes:
            if node.name == sys.argv[2]:
                print(node.description)
                return


main()
