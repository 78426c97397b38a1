#!/bin/bash
# wm-rig.sh CMD [ARGS...]: runs CMD on a fresh Xvfb display (800 x 600) managed by openbox, so
# windows get a real frame (title bar and border) and their placement can be checked.
set -eu
RT=$(mktemp -d "${TMPDIR:-/tmp}/corvane-wm.XXXXXX"); chmod 700 "$RT"
export XDG_RUNTIME_DIR=$RT HOME=$RT
XVFB_PID=
OPID=
trap '[ -n "$OPID" ] && kill $OPID 2>/dev/null; [ -n "$XVFB_PID" ] && kill $XVFB_PID 2>/dev/null; wait 2>/dev/null; rm -rf "$RT"' EXIT
. "$(dirname "$0")/xvfb.sh"
start_xvfb "$RT" 800x600x24
openbox --sm-disable >"$RT/openbox.log" 2>&1 &
OPID=$!
# The window manager is ready once it has named itself on the root window.
for _ in $(seq 400); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.025
done
export QT_QPA_PLATFORM=xcb
"$@"
