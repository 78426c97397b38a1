#!/bin/bash
# The window benchmark over trees of 10,000, 200,000 and 1,000,000 files (depth up to 10) and
# over chains of 10, 500 and 2,000 directories (10,000 files): time and peak memory of each.
#   bench/scaling.sh BUILD-DIR [RUNS]
set -eu
bench="$1/bin/corvane_window_bench"
runs="${2:-3}"
for tree in dirs=500,files=10000,depth=10 \
            dirs=10000,files=200000,depth=10 \
            dirs=50000,files=1000000,depth=10 \
            dirs=10,files=10000,chain \
            dirs=500,files=10000,chain \
            dirs=2000,files=10000,chain; do
  "$bench" --runs "$runs" --tree "$tree" 2>&1 | grep -v -e '^platform' -e XDG_RUNTIME | sed -n '2,$p'
done
