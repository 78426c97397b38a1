#!/usr/bin/env bash
# Runs clang-tidy, with the project's .clang-tidy, on the core folders (everything that draws no
# window), and fails on any warning.
#   scripts/tidy.sh [build-dir]    a configured build whose compile_commands.json is used
#                                  (default build-test/, configured here when missing)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-test}
if [ ! -f "$build/compile_commands.json" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
# The Qt sources made by moc and the generated headers must exist before tidy reads the files.
cmake --build "$build" --target corvane_platform corvane_search corvane_fileops corvane_reports \
  corvane_accessories corvane_appcore >/dev/null
mapfile -t files < <(git ls-files -- 'platform/*.cpp' 'search/*.cpp' 'fileops/*.cpp' \
  'reports/*.cpp' 'accessories/*.cpp' 'app/core/*.cpp' |
  grep -Ev '/(tests|testing|ui|helpviewer)/')
log=$(mktemp)
trap 'rm -f "$log"' EXIT
printf '%s\n' "${files[@]}" |
  xargs -P"$(nproc)" -n1 clang-tidy -p "$build" --quiet >"$log" 2>/dev/null || true
warnings=$(grep -cE '(warning|error):' "$log" || true)
if [ "$warnings" -ne 0 ]; then
  grep -E -A3 '(warning|error):' "$log"
  echo "tidy: $warnings warning(s) in ${#files[@]} files"
  exit 1
fi
echo "tidy: ${#files[@]} files, no warning"
