#!/usr/bin/env bash
# Builds Corvane with every test and runs them all.
#   scripts/test.sh             the normal build, in build-test/
#   scripts/test.sh --sanitize  AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan/
#   scripts/test.sh --release   the optimised build the benchmarks use, in build-release/
# Warnings are errors when CI=true or CORVANE_WERROR=ON.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

dir=build-test
opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-asan
  opts=(-DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON -DCORVANE_BENCHMARKS=OFF)
elif [ "${1:-}" = "--release" ]; then
  dir=build-release
  opts=(-DCMAKE_BUILD_TYPE=Release)
elif [ -n "${1:-}" ]; then
  echo "usage: scripts/test.sh [--sanitize | --release]" >&2
  exit 2
fi
werror=OFF
if [ "${CI:-}" = "true" ] || [ "${CORVANE_WERROR:-}" = "ON" ]; then werror=ON; fi

cmake -S . -B "$dir" -G Ninja "${opts[@]}" -DCORVANE_WERROR="$werror" >/dev/null
cmake --build "$dir"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)"
