#!/usr/bin/python3
# Prints the names of the push buttons in the dialogs of one process, as a screen reader finds them
# through the accessibility bus. Usage: PanelButtons.py <pid>
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

DIALOG_ROLES = {Atspi.Role.DIALOG, Atspi.Role.FILE_CHOOSER}


def walk(node, inside_dialog, found, depth=0):
    if node is None or depth > 40:
        return
    role = node.get_role()
    inside_dialog = inside_dialog or role in DIALOG_ROLES
    if inside_dialog and role == Atspi.Role.PUSH_BUTTON:
        found.append(node.get_name())
    for i in range(node.get_child_count()):
        walk(node.get_child_at_index(i), inside_dialog, found, depth + 1)


def main():
    pid = int(sys.argv[1])
    desktop = Atspi.get_desktop(0)
    found = []
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            walk(app, False, found)
    print("\n".join(found))


main()
