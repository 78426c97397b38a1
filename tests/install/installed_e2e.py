#!/usr/bin/python3
"""The installed program, run by an ordinary user from a prefix nobody may write, under Xvfb and
driven through the accessibility bus: it starts, keeps its settings and logs in the user's data
directory (made private, with the installed manual linked in), opens the manual in the installed
viewer, found on PATH, and ends cleanly.

Usage: rig.sh /usr/bin/python3 installed_e2e.py PREFIX   (HOME: an empty directory of the user's)
"""
import os
import signal
import stat
import subprocess
import sys

import pyatspi

from atspi_driver import find, press, wait_until, walk  # copied beside this script by its runner

failures = []


def frame_of_app(pred):
    desk = pyatspi.Registry.getDesktop(0)
    for app in desk:
        if app is None or not pred(app):
            continue
        for w in app:
            if w is not None and w.getRoleName() == "frame":
                return app, w
    return None


def check(ok, what):
    print(("ok: " if ok else "FAIL: ") + what)
    if not ok:
        failures.append(what)


def dos_path(host):
    # No Wine prefix: the only drive is C:, the root of the file system.
    return "C:" + host.upper().replace("/", "\\")


def main():
    prefix = os.path.realpath(sys.argv[1])
    home = os.path.realpath(os.environ["HOME"])
    if os.geteuid() == 0:
        print("FAIL: runs as root, who may write everywhere")
        sys.exit(1)
    data = os.path.join(home, ".local", "share", "corvane")
    exe = os.path.join(prefix, "bin", "corvane")
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
               WINEPREFIX=os.path.join(home, "no-prefix"))
    for name in ("QT_QPA_PLATFORM", "XDG_DATA_HOME"):
        env.pop(name, None)
    check(not os.access(os.path.join(prefix, "bin"), os.W_OK), "the prefix is read-only to this user")

    program = subprocess.Popen([exe], cwd=home, env=env)
    viewer_pid = None
    try:
        app, frame = wait_until(lambda: frame_of_app(lambda a: a.get_process_id() == program.pid), timeout=30)
        check(frame.name == "Corvane 3.40", "main window titled %r" % frame.name)
        # The window's class (the application's name) ties it to the installed menu entry.
        entry = open(os.path.join(prefix, "share", "applications", "org.corvane.Corvane.desktop")).read()
        wm_class = next((l.split("=", 1)[1] for l in entry.splitlines() if l.startswith("StartupWMClass=")), None)
        check(app.name == wm_class, "application %r is the entry's StartupWMClass %r" % (app.name, wm_class))

        st = os.lstat(data) if os.path.lexists(data) else None
        check(st is not None and stat.S_ISDIR(st.st_mode) and stat.S_IMODE(st.st_mode) == 0o700,
              "data directory %s made, private (%s)" % (data, oct(stat.S_IMODE(st.st_mode)) if st else "-"))
        check(os.path.isfile(os.path.join(data, "corvan.fil")), "corvan.fil created in the data directory")
        manual_link = os.path.join(data, "corvan.hlp")
        installed_manual = os.path.join(prefix, "share", "corvane", "corvan.hlp")
        check(os.path.islink(manual_link) and os.readlink(manual_link) == installed_manual,
              "corvan.hlp links to the installed manual (%s)" %
              (os.readlink(manual_link) if os.path.islink(manual_link) else "no link"))

        press(find(frame, "menu item", "Index"))
        app, viewer = wait_until(lambda: frame_of_app(lambda a: a.get_process_id() not in (program.pid, os.getpid())
                                                    and any(w is not None and w.name == "Corvane 3.40 Help" for w in a)), timeout=30)
        viewer_pid = app.get_process_id()
        check(viewer.name == "Corvane 3.40 Help", "viewer shows the manual's title %r" % viewer.name)
        argv = open("/proc/%d/cmdline" % viewer_pid, "rb").read().split(b"\0")[:-1]
        viewer_exe = os.readlink("/proc/%d/exe" % viewer_pid)
        check(viewer_exe == os.path.join(prefix, "bin", "winhelp"), "viewer is the installed winhelp (%s)" % viewer_exe)
        # The directory as the DOS view names it; the manual's name as the launcher writes it.
        expected = dos_path(data) + "\\corvan.hlp"
        check(argv[1:] == [expected.encode()], "viewer given %r (want %r)" % (argv[1:], expected))
        text_acc = next((a for a in walk(viewer) if a.name == "Manual"), None)
        text = text_acc.queryText().getText(0, -1) if text_acc is not None else ""
        check("Files Corvane keeps" in text, "the manual's text is shown (%d characters)" % len(text))

        press(find(frame, "menu item", "Exit"))
        code = program.wait(20)
        check(code == 0, "program ended with exit code %r" % code)
        lines = open(os.path.join(data, "corvan.fil"), "rb").read().split(b"\r\n")
        check(lines[0] == b".main" and len(lines) == 22, "corvan.fil holds .main and 20 entries")
        for name in ("archive.lst", "deleted.lst"):
            check(os.path.isfile(os.path.join(data, name)), name + " in the data directory")
        written = [n for n in os.listdir(os.path.join(prefix, "bin")) if n not in ("corvane", "winhelp")]
        check(written == [], "nothing written beside the program (%r)" % written)
    except TimeoutError as e:
        failures.append("timed out waiting for " + str(e))
        print("FAIL: timed out waiting for", e)
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
        if viewer_pid is not None:
            try:
                os.kill(viewer_pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
    print("%d passed, %d failed" % (1 if not failures else 0, 1 if failures else 0))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
