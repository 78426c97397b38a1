#!/bin/bash
# rig.sh CMD [ARGS...]: runs CMD under a fresh Xvfb display and a private D-Bus session, so the
# accessibility bus is started on first use and ends with CMD. Everything started here is ended.
set -eu
RT=$(mktemp -d "${TMPDIR:-/tmp}/corvane-rig.XXXXXX"); chmod 700 "$RT"
export XDG_RUNTIME_DIR=$RT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$RT/display" 2>"$RT/xvfb.log" &
XPID=$!
trap 'kill $XPID 2>/dev/null; wait $XPID 2>/dev/null; rm -rf "$RT"' EXIT
for _ in $(seq 400); do [ -s "$RT/display" ] && break; sleep 0.025; done
export DISPLAY=:$(cat "$RT/display")
dbus-run-session -- "$@" 2> >(grep -v -e 'Failed to set fd limit' -e 'SpiRegistry daemon' >&2)
