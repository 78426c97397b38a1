#!/usr/bin/env bash
# Builds Corvane with every test and runs them all.
#   scripts/test.sh             the normal build, in build-test/
#   scripts/test.sh --sanitize  AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan/
#   scripts/test.sh --release   the optimised build the benchmarks use, in build-release/
#   scripts/test.sh --tsan      ThreadSanitizer, in build-tsan/: the platform and search tests
#                               (the threads of the directory layer and the details step)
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
elif [ -n "${1:-}" ] && [ "$1" != "--tsan" ]; then
  echo "usage: scripts/test.sh [--sanitize | --release | --tsan]" >&2
  exit 2
fi
werror=OFF
if [ "${CI:-}" = "true" ] || [ "${CORVANE_WERROR:-}" = "ON" ]; then werror=ON; fi

if [ "${1:-}" = "--tsan" ]; then
  dir=build-tsan
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TSAN=ON \
    -DCORVANE_BENCHMARKS=OFF -DCORVANE_WERROR="$werror" >/dev/null
  tests=(platform_host_tests platform_version_tests search_file_table_test search_sorting_test
         search_details_test search_drivers_test search_live_disk_test)
  cmake --build "$dir" --target "${tests[@]}" corvane_instance_holder corvane_map_holder
  export QT_QPA_PLATFORM=offscreen
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  for t in "${tests[@]}"; do
    echo "== $t"
    "$dir/bin/$t" --gtest_brief=1
  done
  exit 0
fi

cmake -S . -B "$dir" -G Ninja "${opts[@]}" -DCORVANE_WERROR="$werror" >/dev/null
cmake --build "$dir"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)"
