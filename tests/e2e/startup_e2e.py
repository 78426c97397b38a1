#!/usr/bin/python3
"""The real program under Xvfb, driven through the accessibility bus as a screen reader does:
one copy starts with its window titled "Corvane 3.40" in the folder named on its command line, a
second copy hands its folder to the first, which shows it, and ends at once without a window of
its own, and closing the first leaves its settings and logs behind.

Usage: rig.sh /usr/bin/python3 startup_e2e.py BIN_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

from atspi_driver import (app_of, copy_program, find, press, program_environment, wait_for,
                          wait_until, walk)


def fail(msg):
    print("FAIL:", msg)
    sys.exit(1)


def main():
    bin_dir = sys.argv[1]
    work = tempfile.mkdtemp(prefix="corvane-e2e-")
    prog = copy_program(bin_dir, work)
    env = program_environment(work)
    exe = os.path.join(prog, "corvane")
    for sub in ("first/one", "second/two"):
        os.makedirs(os.path.join(work, sub))
    # A host path relative to where each copy is started.
    first = subprocess.Popen([exe, "first/one"], cwd=work, env=env)
    try:
        app = app_of(first)
        frame = wait_until(lambda: next(w for w in app if w and w.getRoleName() == "frame"))
        if frame.name != "Corvane 3.40":
            fail("main window titled %r" % frame.name)
        print("first copy: window", repr(frame.name))
        dirs = find(frame, "list", "Directory")
        # Without a Wine prefix the one drive is the whole disk; the bus tells what it maps to.
        drive = find(frame, "combo box", None, "c: [/]")
        if drive is None:
            boxes = [(c.name, c.description) for c in walk(frame) if c.getRoleName() == "combo box"]
            fail("no drive list described as 'c: [/]': %r" % boxes)
        if drive.description != "c: [/]":
            fail("drive list described as %r" % drive.description)
        print("drive list: description", repr(drive.description))

        def shows(dos_tail):
            names = [c.name for c in walk(dirs) if c.getRoleName() in ("list item", "table cell")]
            return any(n.endswith(dos_tail) for n in names) and names

        if not wait_for(lambda: shows("\\FIRST\\ONE")):
            fail("first copy's directory list shows %r" % shows(""))
        print("first copy: directory list in FIRST\\ONE")

        second = subprocess.Popen([exe, os.path.join(work, "second", "two")], cwd="/", env=env)
        if second.wait(15) != 0:
            fail("second copy ended with %r" % second.returncode)
        if first.poll() is not None:
            fail("first copy ended with the second")
        if not wait_for(lambda: shows("\\SECOND\\TWO")):
            fail("the folder of the second copy was not shown: %r" % shows(""))
        alerts = [w for w in app if w and w.getRoleName() == "alert"]
        if alerts:
            fail("a message came with the hand-over: %r" % [a.name for a in alerts])
        print("second copy ended at once (0); first copy shows SECOND\\TWO, no message")

        exit_item = find(frame, "menu item", "Exit")
        press(exit_item)
        first.wait(15)
        for name in ("corvan.fil", "archive.lst", "deleted.lst"):
            if not os.path.exists(os.path.join(prog, name)):
                fail(name + " missing after close")
        lines = open(os.path.join(prog, "corvan.fil"), "rb").read().split(b"\r\n")
        if lines[0] != b".main" or len(lines) != 22:
            fail("corvan.fil holds %r" % lines)
        print("closed: corvan.fil (.main and 20 entries), archive.lst, deleted.lst present")

        # A copy that holds the single-instance lock but does not answer (here the start-up
        # probe, which has no window): a new start shows the one-copy message and ends.
        probe = subprocess.Popen([os.path.join(bin_dir, "startup_probe"), "--program", exe],
                                 cwd=work, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 text=True)
        try:
            if probe.stdout.readline().strip() != "started":
                fail("the probe did not start")
            third = subprocess.Popen([exe], cwd=work, env=env)
            app3 = app_of(third)
            box = wait_until(lambda: next(w for w in app3 if w and w.getRoleName() == "alert"))
            texts = [l.name for l in walk(box) if l.getRoleName() == "label" and l.name]
            if "You may only run one copy of Corvane 3.40" not in texts:
                fail("a copy beside a silent one showed %r" % texts)
            press(find(box, "push button", "OK"))
            if third.wait(10) is None:
                fail("the copy beside a silent one did not end")
            print("beside a copy that does not answer:", texts, "and the new start ended")
        finally:
            probe.stdin.close()
            probe.wait(10)
        print("1 passed, 0 failed")
    finally:
        for p in (first,):
            if p.poll() is None:
                p.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
