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

from atspi_driver import app_of, copy_program, find, press, program_environment, wait_until, walk


def fail(msg):
    print("FAIL:", msg)
    sys.exit(1)


def main():
    bin_dir = sys.argv[1]
    work = tempfile.mkdtemp(prefix="corvane-e2e-")
    prog = copy_program(bin_dir, work)
    env = program_environment(work)
    exe = os.path.join(prog, "corvane")
    first = subprocess.Popen([exe], cwd=work, env=env)
    try:
        app = app_of(first)
        frame = wait_until(lambda: next(w for w in app if w and w.getRoleName() == "frame"))
        if frame.name != "Corvane 3.40":
            fail("main window titled %r" % frame.name)
        print("first copy: window", repr(frame.name))

        second = subprocess.Popen([exe], cwd=work, env=env)
        app2 = app_of(second)
        box = wait_until(lambda: next(w for w in app2 if w and w.getRoleName() == "alert"))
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
