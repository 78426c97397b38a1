#!/usr/bin/python3
"""The real program under Xvfb, driven through the accessibility bus as a screen reader does:
one copy starts with its window titled "Corvane 3.40", a second copy is refused with a message
and ends while the first runs on, and closing the first leaves its settings and logs behind.

Usage: rig.sh /usr/bin/python3 startup_e2e.py BIN_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import Atspi

Atspi.set_timeout(5000, 15000)


def wait_for(fn, timeout=15.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            r = fn()
        except Exception:
            r = None
        if r:
            return r
        time.sleep(0.05)
    raise TimeoutError(getattr(fn, "__name__", "condition"))


def walk(acc):
    yield acc
    for c in acc:
        if c is not None:
            yield from walk(c)


def find(root, role, name=None):
    return next((a for a in walk(root) if a.getRoleName() == role and name in (None, a.name)), None)


def press(acc):
    ai = acc.queryAction()
    ai.doAction(next(i for i in range(ai.nActions) if ai.getName(i) == "Press"))


def app_of(proc):
    desk = pyatspi.Registry.getDesktop(0)
    return wait_for(lambda: next(a for a in desk if a and a.get_process_id() == proc.pid and a.childCount))


def fail(msg):
    print("FAIL:", msg)
    sys.exit(1)


def main():
    bin_dir = sys.argv[1]
    work = tempfile.mkdtemp(prefix="corvane-e2e-")
    prog = os.path.join(work, "prog")
    os.mkdir(prog)
    for name in ("corvane", "winhelp", "corvan.hlp"):
        src = os.path.join(bin_dir, name)
        if os.path.exists(src):
            shutil.copy2(src, prog)
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
               HOME=work, WINEPREFIX=os.path.join(work, "no-prefix"))
    env.pop("QT_QPA_PLATFORM", None)
    exe = os.path.join(prog, "corvane")
    first = subprocess.Popen([exe], cwd=work, env=env)
    try:
        app = app_of(first)
        frame = wait_for(lambda: next(w for w in app if w and w.getRoleName() == "frame"))
        if frame.name != "Corvane 3.40":
            fail("main window titled %r" % frame.name)
        print("first copy: window", repr(frame.name))

        second = subprocess.Popen([exe], cwd=work, env=env)
        app2 = app_of(second)
        box = wait_for(lambda: next(w for w in app2 if w and w.getRoleName() == "alert"))
        texts = [l.name for l in walk(box) if l.getRoleName() == "label" and l.name]
        if "You may only run one copy of Corvane 3.40" not in texts or box.name != "Corvane 3.40":
            fail("second copy showed %r %r" % (box.name, texts))
        print("second copy:", repr(box.name), texts)
        press(find(box, "push button", "OK"))
        if second.wait(10) is None:
            fail("second copy did not end")
        if first.poll() is not None:
            fail("first copy ended with the second")
        print("second copy ended; first still running")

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
        print("1 passed, 0 failed")
    finally:
        for p in (first,):
            if p.poll() is None:
                p.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
