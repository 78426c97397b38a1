#!/bin/bash
# e2e-bench.sh BUILD_DIR [OPTIONS]: the end-to-end benchmark. The real program of BUILD_DIR/bin
# is started as a user starts it, on a fresh Xvfb display managed by openbox with a private D-Bus
# session (the accessibility bus finds its Search button and tells when the list is filled), and
# a real pointer press (xdotool) on Search is timed to the filled list, interleaved with find on
# the same directory. Options: see bench/e2e_bench.py --help. Run on demand, never by CTest.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
RT=$(mktemp -d "${TMPDIR:-/tmp}/corvane-bench-rig.XXXXXX"); chmod 700 "$RT"
export XDG_RUNTIME_DIR=$RT
XVFB_PID=
OPID=
end_rig() {
  [ -n "$OPID" ] && kill "$OPID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$RT"
}
trap end_rig EXIT
. "$HERE/../tests/e2e/xvfb.sh"
start_xvfb "$RT" 1024x768x24
HOME=$RT openbox --sm-disable >"$RT/openbox.log" 2>&1 &
OPID=$!
for _ in $(seq 400); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.025
done
export QT_QPA_PLATFORM=xcb
dbus-run-session -- /usr/bin/python3 "$HERE/e2e_bench.py" "$@" \
  2> >(grep --line-buffered -v -e 'Failed to set fd limit' -e 'SpiRegistry daemon' >&2)
