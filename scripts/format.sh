#!/usr/bin/env bash
# Lays out every C++ file of the tree as .clang-format says.
#   scripts/format.sh          formats the files in place
#   scripts/format.sh --check  changes nothing; fails, naming each file that differs
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
  clang-format --dry-run --Werror "${files[@]}"
  echo "format: ${#files[@]} files as .clang-format says"
else
  clang-format -i "${files[@]}"
fi
