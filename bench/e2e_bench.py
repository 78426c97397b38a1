#!/usr/bin/python3
"""The end-to-end benchmark: the real program, started as a user starts it, against find.

Each run starts BUILD_DIR/bin/corvane afresh (a copy in a temporary home, its current directory
the directory to search, WINEPREFIX naming the case's prefix or none), ticks "DLLs" through the
accessibility bus, presses Search with the pointer (xdotool, at the button's place as the bus
gives it) and times press -> the Search button enabled again, which the window does as the last
step of a search, once the list is filled and laid out (the bus's state-changed event). Then
`find DIR -iname '*.dll' -printf '%h %f %s %T@\\n'` runs on the same directory, its output read
through a pipe. Runs of the two alternate; each case reports medians and the spread of N runs.

Run it through bench/e2e-bench.sh, which provides the display, the window manager and the bus:

  bench/e2e-bench.sh BUILD_DIR [--runs 5] [--timeout 60] [--cases NAME,...]
                     [--conditions plain,cores2,fd1024] [--trees-tool PATH] [--out FILE]
                     [--syscalls CASE]

Trees are made by corvane_bench_trees (default BUILD_DIR/bin/corvane_bench_trees) and kept in
$CORVANE_BENCH_DIR (default /tmp/corvane-bench-trees).
"""
import argparse
import json
import os
import resource
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

import pyatspi  # noqa: E402
from gi.repository import Atspi, GLib  # noqa: E402

from atspi_driver import (ProgramEnded, copy_program, do, find, program_environment,  # noqa
                          wait_until)

BASE = os.environ.get("CORVANE_BENCH_DIR") or "/tmp/corvane-bench-trees"
SYNTHETIC = os.path.join(BASE, "nested", "l1", "l2", "l3", "l4", "synthetic")
DISK = os.path.join(BASE, "disk")


def up(path, levels):
    for _ in range(levels):
        path = os.path.dirname(path)
    return path


# name: (tree, what the Wine prefix's c: is (None: no prefix, C: is /), where the search starts)
CASES = {
    "200k-root": ("synthetic", SYNTHETIC, SYNTHETIC),
    "200k-one-below": ("synthetic", up(SYNTHETIC, 1), SYNTHETIC),
    "200k-five-below": ("synthetic", up(SYNTHETIC, 5), SYNTHETIC),
    "200k-no-prefix": ("synthetic", None, SYNTHETIC),
    "disk-root": ("disk", DISK, DISK),
    "disk-500k-dir": ("disk", DISK, os.path.join(DISK, "BIG")),
    "disk-chain": ("disk", DISK, os.path.join(DISK, "CHAIN")),
}

CONDITIONS = {
    "plain": ([], None),
    "cores2": (["taskset", "-c", "0,1"], None),
    "fd1024": ([], 1024),
}


def describe(case):
    _, c_drive, start = CASES[case]
    if c_drive is None:
        depth = len([p for p in start.split("/") if p])
        return "C: is /, start %d levels below" % depth
    rel = os.path.relpath(start, c_drive)
    depth = 0 if rel == "." else len(rel.split("/"))
    return "prefix, start %s" % ("at c:" if depth == 0 else "%d below c:" % depth)


def limiter(fds):
    def apply():
        if fds is not None:
            hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
            resource.setrlimit(resource.RLIMIT_NOFILE, (fds, hard))
    return apply


def make_prefix(name, c_drive):
    prefix = os.path.join(BASE, "prefixes", name)
    dosdevices = os.path.join(prefix, "dosdevices")
    os.makedirs(dosdevices, exist_ok=True)
    link = os.path.join(dosdevices, "c:")
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(c_drive, link)
    return prefix


def run_find(directory, condition, timeout):
    prefix, fds = CONDITIONS[condition]
    argv = prefix + ["find", directory, "-iname", "*.dll", "-printf", "%h %f %s %T@\n"]
    start = time.monotonic()
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, preexec_fn=limiter(fds))
    lines = 0
    deadline = start + timeout
    # Read through the pipe as a user's program would; a find that never ends is ended.
    timer = threading.Timer(timeout, proc.kill)
    timer.start()
    try:
        while True:
            chunk = proc.stdout.read1(1 << 16)
            if not chunk:
                break
            lines += chunk.count(b"\n")
    finally:
        timer.cancel()
    proc.wait()
    ms = (time.monotonic() - start) * 1000
    if time.monotonic() > deadline:
        return {"ms": None, "lines": lines, "timeout": True}
    return {"ms": ms, "lines": lines, "status": proc.returncode}


class SearchWatch:
    """The Search button's enabled state as the bus reports it, with the time each report came."""

    def __init__(self):
        self.button = None
        self.events = []
        self.listener = Atspi.EventListener.new(self.on_event)
        self.listener.register("object:state-changed:enabled")

    def on_event(self, event):
        try:
            if self.button is not None and event.source == self.button:
                self.events.append((time.monotonic(), event.detail1))
        except Exception:
            pass

    def wait(self, predicate, timeout):
        ctx = GLib.MainContext.default()
        end = time.monotonic() + timeout
        woke = GLib.timeout_add(20, lambda: True)
        try:
            while not predicate() and time.monotonic() < end:
                ctx.iteration(True)
        finally:
            GLib.source_remove(woke)
        return predicate()


def shown_app(proc, timeout):
    """The program's accessible application once it shows its window (it lists the directory it
    starts in first, which takes its time in a large one)."""
    desk = pyatspi.Registry.getDesktop(0)

    def shown():
        if proc.poll() is not None:
            raise ProgramEnded("the program ended with status %d" % proc.returncode)
        return next(a for a in desk if a and a.get_process_id() == proc.pid and a.childCount)

    return wait_until(shown, timeout)


def one_search(args, case, condition, watch, strace_out=None):
    _, c_drive, start = CASES[case]
    prefix_cmd, fds = CONDITIONS[condition]
    work = tempfile.mkdtemp(prefix="corvane-bench-")
    prog = copy_program(os.path.join(args.build, "bin"), work)
    env = program_environment(work)
    env["WINEPREFIX"] = make_prefix(case, c_drive) if c_drive else os.path.join(work, "none")
    proc = subprocess.Popen(prefix_cmd + [os.path.join(prog, "corvane")], cwd=start, env=env,
                            preexec_fn=limiter(fds), stdout=subprocess.DEVNULL,
                            stderr=open(os.path.join(work, "stderr"), "w"))
    result = {"case": case, "condition": condition}
    tracer = None
    try:
        launched = time.monotonic()
        app = shown_app(proc, args.timeout)
        frame = wait_until(lambda: next(w for w in app if w and w.getRoleName() == "frame"))
        result["shown_ms"] = (time.monotonic() - launched) * 1000
        dlls = wait_until(lambda: find(frame, "check box", "DLLs"))
        if not dlls.getState().contains(pyatspi.STATE_CHECKED):
            do(dlls, "Toggle")
            wait_until(lambda: dlls.getState().contains(pyatspi.STATE_CHECKED))
        recurse = find(frame, "check box", "Search dirs")
        if not recurse.getState().contains(pyatspi.STATE_CHECKED):
            do(recurse, "Toggle")
            wait_until(lambda: recurse.getState().contains(pyatspi.STATE_CHECKED))
        button = find(frame, "push button", "Search")
        rows = find(frame, "list", "Result list")
        ext = wait_until(lambda: (lambda e: e if e.width > 0 else None)(
            button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)))
        x, y = ext.x + ext.width // 2, ext.y + ext.height // 2
        subprocess.run(["xdotool", "mousemove", str(x), str(y)], check=True)
        watch.button = button
        watch.events = []
        if strace_out:
            tracer = subprocess.Popen(["strace", "-c", "-o", strace_out, "-p", str(proc.pid)],
                                      stderr=subprocess.DEVNULL)
            time.sleep(1.0)  # attached
        watch.wait(lambda: False, 0.3)  # the hover's own events handled
        watch.events = []
        pressed = time.monotonic()
        subprocess.run(["xdotool", "click", "1"], check=True)
        began = watch.wait(lambda: any(v == 0 for _, v in watch.events), 10)
        if not began:
            result["error"] = "the press did not start a search"
            return result
        ended = watch.wait(lambda: watch.events and watch.events[-1][1] == 1, args.timeout)
        if not ended:
            result["timeout"] = True
            result["ms"] = None
            return result
        done = watch.events[-1][0]
        result["ms"] = (done - pressed) * 1000
        result["to_start_ms"] = (next(t for t, v in watch.events if v == 0) - pressed) * 1000
        if tracer is not None:
            tracer.send_signal(signal.SIGINT)
            tracer.wait(30)
            tracer = None
        result["rows"] = wait_until(lambda: rows.childCount + 1) - 1
        return result
    except Exception as e:  # noqa: BLE001 -- a failed run is reported, the benchmark goes on
        result["error"] = "%s: %s" % (type(e).__name__, e)
        return result
    finally:
        watch.button = None
        if tracer is not None:
            tracer.send_signal(signal.SIGINT)
            tracer.wait(30)
        if proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        shutil.rmtree(work, ignore_errors=True)


def ensure_trees(tool, cases):
    facts = {}
    for kind, path in (("synthetic", SYNTHETIC), ("disk", DISK)):
        if not any(CASES[c][0] == kind for c in cases):
            continue
        t = time.monotonic()
        out = subprocess.run([tool, kind, path], check=True, capture_output=True, text=True)
        facts[kind] = dict(line.split(" ", 1) for line in out.stdout.splitlines() if " " in line)
        print("# tree %s at %s (%.0f s): %s" % (kind, path, time.monotonic() - t,
                                                 ", ".join("%s %s" % kv
                                                           for kv in facts[kind].items())),
              flush=True)
    return facts


def spread(values):
    if not values:
        return "-"
    med = statistics.median(values)
    return "%s (%s–%s)" % (fmt(med), fmt(min(values)), fmt(max(values)))


def fmt(ms):
    return "{:,.0f} ms".format(ms) if ms < 10000 else "{:,.1f} s".format(ms / 1000)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--timeout", type=float, default=60.0, help="seconds a run may take")
    ap.add_argument("--cases", default=",".join(CASES))
    ap.add_argument("--conditions", default=",".join(CONDITIONS))
    ap.add_argument("--trees-tool")
    ap.add_argument("--out", help="every run as a line of JSON")
    ap.add_argument("--syscalls", metavar="CASE",
                    help="instead: one search of CASE with strace -c on the main thread")
    args = ap.parse_args()
    cases = args.cases.split(",")
    conditions = args.conditions.split(",")
    for c in cases:
        if c not in CASES:
            sys.exit("unknown case %s (known: %s)" % (c, ", ".join(CASES)))
    for c in conditions:
        if c not in CONDITIONS:
            sys.exit("unknown condition %s (known: %s)" % (c, ", ".join(CONDITIONS)))
    tool = args.trees_tool or os.path.join(args.build, "bin", "corvane_bench_trees")
    facts = ensure_trees(tool, [args.syscalls] if args.syscalls else cases)
    Atspi.set_timeout(5000, 15000)
    watch = SearchWatch()
    out = open(args.out, "a") if args.out else None

    if args.syscalls:
        trace = os.path.join(tempfile.mkdtemp(prefix="corvane-strace-"), "summary")
        r = one_search(args, args.syscalls, "plain", watch, strace_out=trace)
        print("# %s: %s" % (args.syscalls, json.dumps(r)))
        print(open(trace).read())
        return

    print("# %s, limit of descriptors %d, %d processors online; runs %d, timeout %.0f s"
          % (time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()),
             resource.getrlimit(resource.RLIMIT_NOFILE)[0], os.cpu_count(), args.runs,
             args.timeout), flush=True)
    print("| case | condition | start | DLLs (find) | listed | Corvane, press → list "
          "| find | ratio | window shown after |")
    print("|---|---|---|---|---|---|---|---|---|", flush=True)
    for condition in conditions:
        for case in cases:
            _, _, start = CASES[case]
            ours, theirs, rows, lines, notes, shown = [], [], set(), set(), [], []
            run_find(start, condition, args.timeout)  # the page cache warm for both
            gave_up = False
            for n in range(args.runs):
                if not gave_up:
                    r = one_search(args, case, condition, watch)
                    if out:
                        out.write(json.dumps(dict(r, run=n)) + "\n")
                        out.flush()
                    if "shown_ms" in r:
                        shown.append(r["shown_ms"])
                    if r.get("timeout"):
                        notes.append("not ended after %.0f s" % args.timeout)
                        gave_up = True
                    elif "error" in r:
                        notes.append(r["error"])
                        gave_up = True
                    else:
                        ours.append(r["ms"])
                        rows.add(r["rows"])
                f = run_find(start, condition, args.timeout)
                if out:
                    out.write(json.dumps(dict(f, case=case, condition=condition, run=n,
                                              program="find")) + "\n")
                    out.flush()
                if f.get("timeout"):
                    notes.append("find not ended after %.0f s" % args.timeout)
                else:
                    theirs.append(f["ms"])
                    lines.add(f["lines"])
            ratio = "-"
            if ours and theirs:
                ratio = "%.2f" % (statistics.median(ours) / statistics.median(theirs))
            listed = ",".join(str(v) for v in sorted(rows)) or "-"
            if rows and lines and rows != lines:
                notes.append("listed %s, find %s" % (listed, sorted(lines)))
            corvane = spread(ours) if ours else "-"
            if notes and not ours:
                corvane = "; ".join(sorted(set(notes)))
            elif notes:
                corvane += " (" + "; ".join(sorted(set(notes))) + ")"
            print("| %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
                case, condition, describe(case), ",".join(str(v) for v in sorted(lines)),
                listed, corvane, spread(theirs), ratio,
                fmt(statistics.median(shown)) if shown else "-"), flush=True)
    del facts


if __name__ == "__main__":
    main()
