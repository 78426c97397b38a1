#!/usr/bin/env bash
# Builds Corvane (release) and starts it. The program keeps its settings file and its two logs
# in its own directory: build/bin.
set -euo pipefail
# Qt would only abort without a display to show the window on.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Corvane needs a graphical session: start it from a desktop, or without one as xvfb-run -a scripts/run.sh" >&2
  exit 1
fi
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_BENCHMARKS=OFF >/dev/null
cmake --build build --target corvane winhelp
exec build/bin/corvane "$@"
