"""Driving Corvane's windows through the accessibility bus as a screen reader does: finding
controls by role and name, working their actions, waiting for what the program shows. Shared by
the end-to-end tests (rig.sh starts Xvfb, the session bus and the accessibility bus for them)."""
import os
import shutil
import time

import pyatspi
from gi.repository import Atspi

Atspi.set_timeout(5000, 15000)


class ProgramEnded(Exception):
    """What is waited for cannot come any more: the program it would come from has ended."""


def wait_for(fn, timeout=15.0):
    """The first true value fn gives within the timeout, else None; errors count as not yet,
    except ProgramEnded."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            r = fn()
        except ProgramEnded:
            raise
        except Exception:
            r = None
        if r:
            return r
        time.sleep(0.05)
    return None


def wait_until(fn, timeout=15.0):
    """As wait_for, but a timeout is an error."""
    r = wait_for(fn, timeout)
    if not r:
        raise TimeoutError(getattr(fn, "__name__", "condition"))
    return r


def walk(acc):
    yield acc
    for c in acc:
        if c is not None:
            yield from walk(c)


def find(root, role, name=None, description=None):
    return next((a for a in walk(root) if a.getRoleName() == role and name in (None, a.name)
                 and description in (None, a.description)), None)


def do(acc, action):
    ai = acc.queryAction()
    ai.doAction(next(i for i in range(ai.nActions) if ai.getName(i) == action))


def press(acc):
    do(acc, "Press")


def app_of(proc):
    """The accessible application of a process, once it shows a window; a process that ends
    first is an error at once, with its exit status."""
    desk = pyatspi.Registry.getDesktop(0)

    def shown():
        if proc.poll() is not None:
            raise ProgramEnded("the program ended with status %d before showing a window"
                               % proc.returncode)
        return next(a for a in desk if a and a.get_process_id() == proc.pid and a.childCount)

    return wait_until(shown)


def copy_program(bin_dir, work):
    """A copy of the built program, its viewer and its manual in WORK/prog, so that its settings
    and logs are written there; returns the directory."""
    prog = os.path.join(work, "prog")
    os.mkdir(prog)
    for name in ("corvane", "winhelp", "corvan.hlp"):
        src = os.path.join(bin_dir, name)
        if os.path.exists(src):
            shutil.copy2(src, prog)
    return prog


def program_environment(work):
    """The environment of a program under test: accessible, on the rig's display, with a home of
    its own and no Wine prefix."""
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
               HOME=work, WINEPREFIX=os.path.join(work, "no-prefix"))
    env.pop("QT_QPA_PLATFORM", None)
    return env
