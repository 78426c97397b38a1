#!/usr/bin/env python3
"""The compiler itself refuses an include against the direction of the folders: each file is
compiled with its own target's flags (compile_commands.json) in place of its own text, and a
header of a folder above it must not be found, while one of its own folder or below must.

usage: include_view_test.py <build-dir>
"""
import json
import pathlib
import shlex
import subprocess
import sys
import tempfile

build = pathlib.Path(sys.argv[1])
commands = {pathlib.Path(e["file"]).resolve(): e for e in
            json.loads((build / "compile_commands.json").read_text())}
root = pathlib.Path(__file__).resolve().parent.parent.parent

CASES = [
    # (a file of the folder, whose flags are used; a header; must be found)
    ("search/Sorting.cpp", "fileops/Deletion.h", False),
    ("search/Sorting.cpp", "widgets/ListColumns.h", False),
    ("search/Sorting.cpp", "platform/Platform.h", True),
    ("platform/HostFiles.cpp", "search/FileTable.h", False),
    ("platform/HostFiles.cpp", "platform/Platform.h", True),
    ("fileops/Archive.cpp", "app/core/Settings.h", False),
    ("fileops/Archive.cpp", "reports/Analysis.h", False),
    ("fileops/Archive.cpp", "search/FileTable.h", True),
    ("reports/Analysis.cpp", "fileops/Deletion.h", False),
    ("accessories/CalculatorEngine.cpp", "search/FileTable.h", False),
    ("app/core/Settings.cpp", "app/ui/MainWindow.h", False),
    ("app/core/Settings.cpp", "widgets/ListColumns.h", False),
]

failures = 0
for source, header, found in CASES:
    entry = commands.get((root / source).resolve())
    if entry is None:
        failures += 1
        print(f"FAIL {source}: not in {build}/compile_commands.json")
        continue
    args = shlex.split(entry["command"]) if "command" in entry else entry["arguments"]
    # Keep the compiler and its flags; drop the output, the dependency file and the source.
    kept, skip = [], False
    for arg in args:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-MF", "-MT", "-c"):
            skip = arg != "-c"
            continue
        if arg in ("-MD", "-MMD") or pathlib.Path(arg).name == pathlib.Path(source).name:
            continue
        kept.append(arg)
    with tempfile.NamedTemporaryFile("w", suffix=".cpp") as planted:
        planted.write(f"#include <{header}>\n")
        planted.flush()
        run = subprocess.run(kept + ["-fsyntax-only", planted.name], cwd=entry["directory"],
                             capture_output=True, text=True)
    missing = "No such file or directory" in run.stderr
    ok = run.returncode == 0 if found else (run.returncode != 0 and missing)
    if not ok:
        failures += 1
        print(f"FAIL {source} <{header}>: exit {run.returncode}, {run.stderr.strip()[:300]!r}")

print(f"{len(CASES) - failures} passed, {failures} failed")
sys.exit(1 if failures else 0)
