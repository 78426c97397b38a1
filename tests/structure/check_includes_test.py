#!/usr/bin/env python3
"""The include check names every upward include and passes a tree that has none."""
import pathlib
import subprocess
import sys
import tempfile

checker = pathlib.Path(sys.argv[1])

CASES = [
    # (file, its include, must be refused)
    ("search/FileTable.cpp", "fileops/Deletion.h", True),
    ("platform/Platform.h", "search/FileTable.h", True),
    ("widgets/ListColumns.cpp", "reports/ui/AnalysisWindow.h", True),
    ("fileops/ui/CopyDestDialog.cpp", "reports/ui/PrinterService.h", True),
    ("reports/Analysis.cpp", "widgets/ListColumns.h", True),
    ("app/core/Settings.cpp", "app/ui/MainWindow.h", True),
    ("accessories/ui/Calculator.cpp", "app/ui/MainWindow.h", True),
    ("fileops/Archive.cpp", "platform/testing/ScriptedPrompt.h", True),
    ("fileops/ui/CopyDestDialog.cpp", "widgets/DriveDirLists.h", False),
    ("fileops/ui/CopyDestDialog.cpp", "search/FileTable.h", False),
    ("app/ui/MainWindow.cpp", "reports/ui/PrinterService.h", False),
    ("fileops/tests/ArchiveTest.cpp", "platform/testing/ScriptedPrompt.h", False),
    ("reports/tests/AnalysisWindowTest.cpp", "reports/ui/AnalysisWindow.h", False),
]

failures = 0
for source, include, refused in CASES:
    with tempfile.TemporaryDirectory() as root:
        path = pathlib.Path(root, source)
        path.parent.mkdir(parents=True)
        path.write_text(f'#include <vector>\n#include "{include}"\n')
        run = subprocess.run([sys.executable, str(checker), root], capture_output=True, text=True)
        named = f"{source}:2" in run.stderr and include in run.stderr
        ok = (run.returncode == 1 and named) if refused else (run.returncode == 0 and not run.stderr)
        if not ok:
            failures += 1
            print(f"FAIL {source} -> {include}: exit {run.returncode}, {run.stderr.strip()!r}")

# The project's own tree holds no upward include.
run = subprocess.run([sys.executable, str(checker)], capture_output=True, text=True)
if run.returncode != 0:
    failures += 1
    print("FAIL the source tree:", run.stderr.strip())

print(f"{len(CASES) + 1 - failures} passed, {failures} failed")
sys.exit(1 if failures else 0)
