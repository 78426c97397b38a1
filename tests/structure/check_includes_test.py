#!/usr/bin/env python3
"""The include check names every upward include, in either spelling, and every window header in
a core folder, and passes a tree that has none."""
import pathlib
import subprocess
import sys
import tempfile

checker = pathlib.Path(sys.argv[1])

CASES = [
    # (file, its include as written, must be refused)
    ("search/FileTable.cpp", '"fileops/Deletion.h"', True),
    ("platform/Platform.h", '"search/FileTable.h"', True),
    ("widgets/ListColumns.cpp", '"reports/ui/AnalysisWindow.h"', True),
    ("fileops/ui/CopyDestDialog.cpp", '"reports/ui/PrinterService.h"', True),
    ("reports/Analysis.cpp", '"widgets/ListColumns.h"', True),
    ("app/core/Settings.cpp", '"app/ui/MainWindow.h"', True),
    ("accessories/ui/Calculator.cpp", '"app/ui/MainWindow.h"', True),
    ("fileops/Archive.cpp", '"platform/testing/ScriptedPrompt.h"', True),
    ("fileops/ui/CopyDestDialog.cpp", '"widgets/DriveDirLists.h"', False),
    ("fileops/ui/CopyDestDialog.cpp", '"search/FileTable.h"', False),
    ("app/ui/MainWindow.cpp", '"reports/ui/PrinterService.h"', False),
    ("fileops/tests/ArchiveTest.cpp", '"platform/testing/ScriptedPrompt.h"', False),
    ("reports/tests/AnalysisWindowTest.cpp", '"reports/ui/AnalysisWindow.h"', False),
    # The same rules for the spelling with angle brackets.
    ("search/Sorting.cpp", "<fileops/Deletion.h>", True),
    ("platform/HostFiles.cpp", "<app/core/Settings.h>", True),
    ("fileops/ui/CopyDestDialog.cpp", "<widgets/DriveDirLists.h>", False),
    # Window headers in a core folder, however they are spelled; the windows may use them.
    ("search/Sorting.cpp", "<QtWidgets/QWidget>", True),
    ("search/Sorting.cpp", "<QWidget>", True),
    ("platform/HostFiles.cpp", "<QtWidgets>", True),
    ("reports/Report.cpp", "<QPrinter>", True),
    ("fileops/Archive.cpp", "<QtPrintSupport/QPrinter>", True),
    ("app/core/Settings.cpp", '"QtWidgets/qwidget.h"', True),
    ("accessories/CalculatorEngine.cpp", "<QMessageBox>", True),
    ("search/Sorting.cpp", "<QString>", False),
    ("platform/HostFiles.cpp", "<sys/stat.h>", False),
    ("reports/ui/PrinterService.cpp", "<QPrinter>", False),
    ("widgets/ListColumns.cpp", "<QtWidgets/QWidget>", False),
    ("search/tests/SortingTest.cpp", "<QWidget>", False),
]

failures = 0
for source, include, refused in CASES:
    with tempfile.TemporaryDirectory() as root:
        path = pathlib.Path(root, source)
        path.parent.mkdir(parents=True)
        path.write_text(f"#include <vector>\n#include {include}\n")
        run = subprocess.run([sys.executable, str(checker), root], capture_output=True, text=True)
        named = f"{source}:2" in run.stderr and include.strip('"<>') in run.stderr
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
