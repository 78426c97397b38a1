#!/usr/bin/python3
"""The real program under Xvfb, read and worked through the accessibility bus as a screen reader
does: the status line is read as the hint the pointer brings up, the calculator's display as the
number it shows, and toggling "Define Template" (its Toggle action) starts template mode.

Usage: rig.sh /usr/bin/python3 accessibility_e2e.py BIN_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

import pyatspi
from gi.repository import Atspi

from atspi_driver import copy_program, do, find, program_environment, wait_for

failures = []


def has(acc, state):
    return acc.getState().contains(state)


def check(what, ok, seen):
    print(("ok   " if ok else "FAIL ") + what + ": " + repr(seen))
    if not ok:
        failures.append(what)


def point_at(acc):
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    Atspi.generate_mouse_event(e.x + e.width // 2, e.y + e.height // 2, "abs")


def main():
    bin_dir = sys.argv[1]
    work = tempfile.mkdtemp(prefix="corvane-a11y-")
    prog = copy_program(bin_dir, work)
    env = program_environment(work)
    proc = subprocess.Popen([os.path.join(prog, "corvane")], cwd=work, env=env)
    try:
        desk = pyatspi.Registry.getDesktop(0)
        app = wait_for(lambda: next(a for a in desk if a and a.get_process_id() == proc.pid
                                    and a.childCount))
        if app is None:
            print("FAIL: the program never appeared on the accessibility bus")
            sys.exit(1)
        frame = wait_for(lambda: next(w for w in app if w and w.getRoleName() == "frame"))

        # The hint the pointer brings up is what the status line is read as.
        # Found by its description, or by a fixed name where it has one instead of its text.
        status = find(frame, "label", description="Status line") or find(frame, "label", "Status")
        for button, hint in (("Search", "Begin the next search"), ("Quit", "Quit Corvane")):
            point_at(find(frame, "push button", button))
            seen = wait_for(lambda: status.name == hint and status.name, timeout=5)
            check("status line over " + button, seen == hint, status.name)

        # Toggling the template box, as a screen reader does, is the same as clicking it.
        dlls = find(frame, "check box", "DLLs")
        template_box = find(frame, "check box", "Define Template")
        do(dlls, "Toggle")
        wait_for(lambda: has(dlls, pyatspi.STATE_CHECKED))
        do(template_box, "Toggle")
        wait_for(lambda: has(template_box, pyatspi.STATE_CHECKED))
        template = wait_for(lambda: (lambda t: t if t and has(t, pyatspi.STATE_SHOWING) else None)(
            find(frame, "text", "Template")), timeout=5)
        check("template box shown after the toggle", template is not None, template)
        wait_for(lambda: not has(dlls, pyatspi.STATE_ENABLED), timeout=5)
        check("DLLs unchecked and disabled",
              not has(dlls, pyatspi.STATE_CHECKED) and not has(dlls, pyatspi.STATE_ENABLED),
              dlls.getState().getStates())

        # The calculator's display is read as its number.
        do(find(frame, "menu item", "Calculator"), "Press")
        calc = wait_for(lambda: next(w for w in app if w and w.getRoleName() == "frame"
                                     and w.name == "Calculator"))
        check("calculator open", calc is not None, calc)
        display = find(calc, "label", description="Display") or find(calc, "label", "Display")
        check("display read at the start", display.name == "0.", display.name)
        for key in ("5", "sq"):
            do(find(calc, "push button", key), "Press")
        seen = wait_for(lambda: display.name == " 25" and display.name, timeout=5)
        check("display read after 5 sq", seen == " 25", display.name)

        do(find(frame, "menu item", "Exit"), "Press")
        proc.wait(15)
        print("%d passed, %d failed" % (1 if not failures else 0, 1 if failures else 0))
        sys.exit(1 if failures else 0)
    finally:
        if proc.poll() is None:
            proc.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
