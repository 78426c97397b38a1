#!/usr/bin/env bash
# scripts/run.sh without a display: one line saying what the program needs, and no build started.
# usage: run_without_display_test.sh SOURCE_DIR
set -u
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM bash "$1/scripts/run.sh" 2>&1)
rc=$?
lines=$(printf '%s\n' "$out" | wc -l)
if [ "$rc" -ne 0 ] && [ "$lines" -eq 1 ] && [[ "$out" == *"graphical session"* ]] &&
   [[ "$out" == *"xvfb-run"* ]]; then
  echo "run.sh says: $out"
  echo "1 passed, 0 failed"
else
  echo "run.sh exited $rc with $lines lines: $out"
  echo "0 passed, 1 failed"
  exit 1
fi
