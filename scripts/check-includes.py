#!/usr/bin/env python3
"""Fails, naming the file and the include, when a header is included against the direction of
the folders: platform/ at the bottom, search/ on it, fileops/, reports/ and accessories/ on
those, widgets/ (the window kit) beside them, each folder's ui/ on widgets/ and its own core,
app/ at the top. Test code may also use the test doubles. Both spellings of an include count
("..." and <...>): every target has a view of the source tree on its include path. The core
folders (platform/, search/, the cores of fileops/, reports/, accessories/ and app/) may not
include a header of Qt Widgets or Qt PrintSupport in any spelling: only the windows draw.

usage: check-includes.py [source-root]     (default: the checkout this script lives in)
"""
import pathlib
import re
import subprocess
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

INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
# The areas that draw nothing, and the Qt modules that only drawing code needs.
NO_WINDOWS = CORES | {"app/core"}
WINDOW_MODULES = ("QtWidgets", "QtPrintSupport")


def qt_headers_dir() -> pathlib.Path | None:
    """Where Qt 6's module headers are, to tell which bare class headers (<QWidget>) are whose."""
    for tool in ("qtpaths6", "qmake6"):
        try:
            out = subprocess.run([tool, "-query", "QT_INSTALL_HEADERS"], capture_output=True,
                                 text=True, check=True).stdout.strip()
        except (OSError, subprocess.CalledProcessError):
            continue
        if out and pathlib.Path(out, "QtCore").is_dir():
            return pathlib.Path(out)
    for candidate in sorted(pathlib.Path("/usr/include").glob("*/qt6")) + [
            pathlib.Path("/usr/include/qt6")]:
        if (candidate / "QtCore").is_dir():
            return candidate
    return None


def window_headers() -> dict:
    """Header name (as included bare: QWidget, qwidget.h) -> the window module it belongs to."""
    found = {}
    root = qt_headers_dir()
    if root is None:
        print("check-includes: Qt 6 headers not found; only <QtWidgets/...> spellings are "
              "checked", file=sys.stderr)
        return found
    for module in WINDOW_MODULES:
        for header in (root / module).glob("*"):
            if header.is_file():
                found[header.name] = module
    return found


def window_module_of(target: str, bare: dict) -> str | None:
    """The window module an include names (<QtWidgets/QWidget>, <QWidget>, <QtWidgets>)."""
    first = target.split("/", 1)[0]
    if first in WINDOW_MODULES:
        return first
    if "/" not in target:
        return bare.get(target)
    return None


# The top folders of the tree whose headers are the project's own.
PROJECT_FOLDERS = CORES | {"widgets", "app", "tests", "bench"}


def spelled_as(target: str, quoted: bool) -> str:
    return f'"{target}"' if quoted else f"<{target}>"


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
    bare = window_headers()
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
            spelled = m.group(1) or m.group(2)
            quoted = m.group(1) is not None
            if area in NO_WINDOWS and not is_test:
                module = window_module_of(spelled, bare)
                if module:
                    faults.append(f"{rel}:{number}: includes {spelled_as(spelled, quoted)} "
                                  f"({module}), but {area} draws no windows")
                    continue
            target = pathlib.PurePosixPath(spelled)
            if not quoted and target.parts[0] not in PROJECT_FOLDERS:
                continue  # a system or library header
            if len(target.parts) < 2:
                continue  # a header beside the file itself
            target_area = area_of(target)
            if target_area not in ok:
                faults.append(f"{rel}:{number}: includes {spelled_as(spelled, quoted)} "
                              f"({target_area}), which {area} may not use")
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"{len(faults)} include(s) against the direction of the folders", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
