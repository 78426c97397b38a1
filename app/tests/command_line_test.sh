#!/bin/bash
# command_line_test.sh CORVANE: the real program's --help and --version print and end with no
# display at all, and a command line it does not understand ends it with status 2 and a word why.
set -u
exe=$1
failed=0
check() {  # check WHAT COMMAND...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failed=$((failed + 1)); fi
}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/corvane-cli.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
run() {  # run OUT ERR ARGS...: no display, no platform plugin named; prints the exit status
  local out=$1 err=$2; shift 2
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$exe" "$@" >"$out" 2>"$err"
  echo $?
}

status=$(run "$tmp/out" "$tmp/err" --help)
check "--help ends with 0 (got $status)" test "$status" -eq 0
check "--help prints the usage" grep -q '^Usage: corvane \[DIR\]$' "$tmp/out"
check "--help names --version" grep -q -- '--version' "$tmp/out"
check "--help says nothing on stderr" test ! -s "$tmp/err"

status=$(run "$tmp/out" "$tmp/err" --version)
check "--version ends with 0 (got $status)" test "$status" -eq 0
check "--version prints Corvane 3.40" test "$(head -1 "$tmp/out")" = "Corvane 3.40"

for args in "--frobnicate" "one two" "-x"; do
  # shellcheck disable=SC2086
  status=$(run "$tmp/out" "$tmp/err" $args)
  check "'$args' ends with 2 (got $status)" test "$status" -eq 2
  check "'$args' says why and points to --help" grep -q -- "--help" "$tmp/err"
  check "'$args' prints nothing on stdout" test ! -s "$tmp/out"
done

[ "$failed" -eq 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $((failed > 0))
