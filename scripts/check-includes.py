#!/usr/bin/env python3
"""Fails, naming the file and the include, when a header is included against the direction of
the folders: platform/ at the bottom, search/ on it, fileops/, reports/ and accessories/ on
those, widgets/ (the window kit) beside them, each folder's ui/ on widgets/ and its own core,
app/ at the top. Test code may also use the test doubles.

usage: check-includes.py [source-root]     (default: the checkout this script lives in)
"""
import pathlib
import re
import sys

CORES = {"platform", "search", "fileops", "reports", "accessories"}
# What each core folder may include besides itself.
BELOW = {
    "platform": set(),
    "search": {"platform"},
    "fileops": {"platform", "search"},
    "reports": {"platform", "search"},
    "accessories": {"platform", "search"},
    "widgets": {"platform", "search"},
}
TEST_DOUBLES = {"platform/testing", "tests/support"}
SKIPPED = {".git", "build", "docs"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def area_of(rel: pathlib.PurePosixPath) -> str:
    """The area a file or an included path belongs to: 'search', 'fileops/ui', 'app', ..."""
    parts = rel.parts
    top = parts[0]
    if top == "app" and len(parts) > 2 and parts[1] == "core":
        return "app/core"
    if top in ("app", "bench", "tests"):
        return "/".join(parts[:2]) if top == "tests" and len(parts) > 2 else top
    if top == "platform" and len(parts) > 2 and parts[1] == "testing":
        return "platform/testing"
    if top in CORES and len(parts) > 2 and parts[1] in ("ui", "helpviewer"):
        return top + "/ui"
    return top


def allowed(area: str, is_test: bool) -> set:
    """The areas a file of this area may include."""
    if area == "app":
        ok = {"app", "app/core", "widgets"} | CORES | {c + "/ui" for c in CORES}
    elif area == "app/core":
        ok = {"app/core"} | CORES
    elif area == "bench":
        ok = CORES | {"bench"}
    elif area.endswith("/ui"):
        core = area[: -len("/ui")]
        ok = {area, core, "widgets"} | BELOW[core]
    elif area in BELOW:
        ok = {area} | BELOW[area]
    elif area == "tests/support":
        ok = {"tests/support", "platform", "platform/testing"}
    elif area == "tests/e2e":
        ok = set()
    elif area == "platform/testing":
        ok = {"platform", "platform/testing"}
    else:
        ok = set()
    if is_test or area == "bench":
        ok |= TEST_DOUBLES
    return ok


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    faults = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".h", ".hpp", ".cpp", ".cc") or not path.is_file():
            continue
        rel = pathlib.PurePosixPath(path.relative_to(root).as_posix())
        if rel.parts[0] in SKIPPED or rel.parts[0].startswith("build"):
            continue
        is_test = "tests" in rel.parts[1:] or rel.parts[0] == "tests"
        # A folder's tests sit with the folder: fileops/tests may use fileops/ui.
        area = area_of(rel)
        if is_test and rel.parts[0] in CORES | {"widgets"}:
            area = rel.parts[0] + "/ui" if rel.parts[0] in CORES else "widgets"
        ok = allowed(area, is_test)
        if is_test and area == "widgets":
            ok |= {"widgets"}
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target = pathlib.PurePosixPath(m.group(1))
            if len(target.parts) < 2:
                continue  # a header beside the file itself
            target_area = area_of(target)
            if target_area not in ok:
                faults.append(f"{rel}:{number}: includes \"{target}\" ({target_area}), "
                              f"which {area} may not use")
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"{len(faults)} include(s) against the direction of the folders", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
