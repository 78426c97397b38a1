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
                     [--no-bridge] [--syscalls CASE]

--no-bridge runs the program with its accessibility bridge off (no session bus): the places of
DLLs and Search are read over the bus once, from a program started for that alone, and the end of
a search is the wait window leaving the window manager's list of clients (`xprop -spy`); the
list's rows are then not counted. --syscalls CASE makes one search of CASE with `strace -c`
attached to the main thread alone and prints its summary; --perf CASE:FILE records one search of
CASE with perf. Both run under the first of --conditions (plain when none is given).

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
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    ms = (time.monotonic() - start) * 1000
    if time.monotonic() > deadline:
        return {"ms": None, "lines": lines, "timeout": True}
    return {"ms": ms, "lines": lines, "status": proc.returncode,
            "cpu_ms": (usage.ru_utime + usage.ru_stime) * 1000}


def cpu_ms(pid):
    """The processor time of the program's main thread and of the whole program so far, in ms
    (the main thread's from its scheduler statistics, the program's from its status, which
    counts threads that have ended too)."""
    with open("/proc/%d/task/%d/schedstat" % (pid, pid)) as f:
        main = int(f.read().split()[0]) / 1e6
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return main, (int(fields[11]) + int(fields[12])) * 1000.0 / ticks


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


class ClientList:
    """How many windows the window manager manages (_NET_CLIENT_LIST on the root window), as
    `xprop -spy` reports each change, with the time it came: the wait window is one of them
    from the press until the search has ended."""

    def __init__(self):
        self.proc = subprocess.Popen(["xprop", "-root", "-spy", "_NET_CLIENT_LIST"],
                                     stdout=subprocess.PIPE, text=True, bufsize=1)
        self.changes = []
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for line in self.proc.stdout:
            self.changes.append((time.monotonic(), line.count("0x")))

    def wait(self, predicate, timeout):
        end = time.monotonic() + timeout
        while not predicate() and time.monotonic() < end:
            time.sleep(0.002)
        return predicate()


def xdotool(*argv):
    return subprocess.run(["xdotool"] + [str(a) for a in argv], check=True,
                          capture_output=True, text=True).stdout


def main_window(pid):
    """The program's main window and where it is: (id, x, y)."""
    wid = xdotool("search", "--onlyvisible", "--pid", pid, "--name", "^Corvane").split()[0]
    geometry = dict(line.split("=", 1) for line in xdotool(
        "getwindowgeometry", "--shell", wid).split())
    return wid, int(geometry["X"]), int(geometry["Y"])


def calibrate(args):
    """Where DLLs and Search are, from the main window's place: read once over the bus."""
    work = tempfile.mkdtemp(prefix="corvane-bench-")
    prog = copy_program(os.path.join(args.build, "bin"), work)
    env = program_environment(work)
    proc = subprocess.Popen([os.path.join(prog, "corvane")], cwd=work, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        app = shown_app(proc, args.timeout)
        frame = wait_until(lambda: next(w for w in app if w and w.getRoleName() == "frame"))
        places = {}
        for role, name in (("check box", "DLLs"), ("push button", "Search")):
            e = wait_until(lambda: find(frame, role, name)).queryComponent().getExtents(
                pyatspi.DESKTOP_COORDS)
            places[name] = (e.x + e.width // 2, e.y + e.height // 2)
        _, x, y = wait_until(lambda: main_window(proc.pid))
        return {k: (px - x, py - y) for k, (px, py) in places.items()}
    finally:
        end_program(proc, work)


def note_cpu(result, pid, before):
    """The processor time the program's main thread and all its threads used since before."""
    after = cpu_ms(pid)
    result["main_cpu_ms"] = after[0] - before[0]
    result["cpu_ms"] = after[1] - before[1]


def end_program(proc, work):
    """Ends the program of a run, if it still runs, and removes its temporary home."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    shutil.rmtree(work, ignore_errors=True)


def one_search_unbridged(args, case, condition, clients, places):
    """A run with the accessibility bridge off: the pointer ticks DLLs and presses Search at the
    places calibrate() read; the search has ended when the wait window is no longer managed."""
    _, c_drive, start = CASES[case]
    prefix_cmd, fds = CONDITIONS[condition]
    work = tempfile.mkdtemp(prefix="corvane-bench-")
    prog = copy_program(os.path.join(args.build, "bin"), work)
    env = program_environment(work)
    for name in ("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "QT_ACCESSIBILITY",
                 "DBUS_SESSION_BUS_ADDRESS"):
        env.pop(name, None)
    env["WINEPREFIX"] = make_prefix(case, c_drive) if c_drive else os.path.join(work, "none")
    proc = subprocess.Popen(prefix_cmd + [os.path.join(prog, "corvane")], cwd=start, env=env,
                            preexec_fn=limiter(fds), stdout=subprocess.DEVNULL,
                            stderr=open(os.path.join(work, "stderr"), "w"))
    result = {"case": case, "condition": condition, "bridge": False}
    try:
        launched = time.monotonic()
        _, x, y = wait_until(lambda: proc.poll() is None and main_window(proc.pid), args.timeout)
        result["shown_ms"] = (time.monotonic() - launched) * 1000
        time.sleep(0.5)  # placed and drawn
        _, x, y = main_window(proc.pid)
        dx, dy = places["DLLs"]
        xdotool("mousemove", x + dx, y + dy, "click", "1")
        dx, dy = places["Search"]
        xdotool("mousemove", x + dx, y + dy)
        time.sleep(0.3)
        before = len(clients.changes)
        managed = clients.changes[-1][1]
        cpu_before = cpu_ms(proc.pid)
        pressed = time.monotonic()
        xdotool("click", "1")
        since = lambda: clients.changes[before:]  # noqa: E731
        if not clients.wait(lambda: any(n > managed for _, n in since()), 10):
            result["error"] = "the press did not start a search"
            return result
        if not clients.wait(lambda: since()[-1][1] == managed, args.timeout):
            result["timeout"] = True
            result["ms"] = None
            return result
        result["ms"] = (since()[-1][0] - pressed) * 1000
        note_cpu(result, proc.pid, cpu_before)
        result["rows"] = None
        return result
    except Exception as e:  # noqa: BLE001 -- a failed run is reported, the benchmark goes on
        result["error"] = "%s: %s" % (type(e).__name__, e)
        return result
    finally:
        end_program(proc, work)


def one_search(args, case, condition, watch, strace_out=None, perf_out=None):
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
        elif perf_out:
            # A tracepoint is recorded at each of its events, a counter so many times a second.
            rate = ["-c", "1"] if ":" in args.perf_event else ["-F", str(args.perf_freq)]
            tracer = subprocess.Popen(["perf", "record"] + rate +
                                      ["-e", args.perf_event, "--call-graph", "dwarf,16384",
                                       "-o", perf_out, "-p", str(proc.pid)],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(1.0)  # attached
        watch.wait(lambda: False, 0.3)  # the hover's own events handled
        watch.events = []
        cpu_before = cpu_ms(proc.pid)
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
        note_cpu(result, proc.pid, cpu_before)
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
        end_program(proc, work)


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
    ap.add_argument("--no-bridge", action="store_true",
                    help="the program's accessibility bridge off in the timed runs (the places "
                    "read once over the bus, the end seen by the window manager; no row count)")
    ap.add_argument("--syscalls", metavar="CASE",
                    help="instead: one search of CASE with strace -c on the main thread")
    ap.add_argument("--perf", metavar="CASE:FILE",
                    help="instead: one search of CASE recorded by perf record (every thread, "
                    "with call graphs) into FILE")
    ap.add_argument("--perf-freq", type=int, default=400, help="samples a second for --perf")
    ap.add_argument("--perf-event", default="cpu-clock",
                    help="what --perf samples (sched:sched_switch: where threads wait)")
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
    profiled = args.perf.split(":", 1) if args.perf else None
    ensure_trees(tool, [args.syscalls] if args.syscalls else [profiled[0]] if profiled else cases)
    Atspi.set_timeout(5000, 15000)
    watch = SearchWatch()
    out = open(args.out, "a") if args.out else None

    if args.syscalls:
        trace = os.path.join(tempfile.mkdtemp(prefix="corvane-strace-"), "summary")
        r = one_search(args, args.syscalls, conditions[0], watch, strace_out=trace)
        print("# %s: %s" % (args.syscalls, json.dumps(r)))
        print(open(trace).read())
        return
    if profiled:
        r = one_search(args, profiled[0], conditions[0], watch,
                       perf_out=os.path.abspath(profiled[1]))
        print("# %s: %s; see perf report -i %s" % (profiled[0], json.dumps(r), profiled[1]))
        return

    clients = places = None
    if args.no_bridge:
        places = calibrate(args)
        clients = ClientList()
        wait_until(lambda: clients.changes)
        print("# accessibility bridge off in the timed runs; places %s" % places)

    print("# %s, limit of descriptors %d, %d processors online; runs %d, timeout %.0f s"
          % (time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()),
             resource.getrlimit(resource.RLIMIT_NOFILE)[0], os.cpu_count(), args.runs,
             args.timeout), flush=True)
    print("| case | condition | start | DLLs (find) | listed | Corvane, press → list "
          "| find | ratio | window shown after | Corvane CPU: main thread / all | find CPU |")
    print("|---|---|---|---|---|---|---|---|---|---|---|", flush=True)
    for condition in conditions:
        for case in cases:
            _, _, start = CASES[case]
            ours, theirs, rows, lines, notes, shown = [], [], set(), set(), [], []
            main_cpu, all_cpu, find_cpu = [], [], []
            run_find(start, condition, args.timeout)  # the page cache warm for both
            gave_up = False
            for n in range(args.runs):
                if not gave_up:
                    if args.no_bridge:
                        r = one_search_unbridged(args, case, condition, clients, places)
                    else:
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
                        main_cpu.append(r["main_cpu_ms"])
                        all_cpu.append(r["cpu_ms"])
                        if r["rows"] is not None:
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
                    find_cpu.append(f["cpu_ms"])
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
            cpu = "%s / %s" % (fmt(statistics.median(main_cpu)), fmt(statistics.median(all_cpu))) \
                if main_cpu else "-"
            print("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
                case, condition, describe(case), ",".join(str(v) for v in sorted(lines)),
                listed, corvane, spread(theirs), ratio,
                fmt(statistics.median(shown)) if shown else "-", cpu,
                fmt(statistics.median(find_cpu)) if find_cpu else "-"), flush=True)


if __name__ == "__main__":
    main()
