#!/usr/bin/env bash
# Builds Corvane (release) and starts it. The program keeps its settings file and its two logs
# in its own directory: build/bin.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_BENCHMARKS=OFF >/dev/null
cmake --build build --target corvane winhelp
exec build/bin/corvane "$@"
