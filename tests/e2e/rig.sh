#!/bin/bash
# rig.sh CMD [ARGS...]: runs CMD under a fresh Xvfb display and a private D-Bus session, so the
# accessibility bus is started on first use and ends with CMD. Everything started here is ended.
set -eu
RT=$(mktemp -d "${TMPDIR:-/tmp}/corvane-rig.XXXXXX"); chmod 700 "$RT"
export XDG_RUNTIME_DIR=$RT
XVFB_PID=
trap '[ -n "$XVFB_PID" ] && kill $XVFB_PID 2>/dev/null; wait 2>/dev/null; rm -rf "$RT"' EXIT
. "$(dirname "$0")/xvfb.sh"
start_xvfb "$RT" 1024x768x24
dbus-run-session -- "$@" 2> >(grep -v -e 'Failed to set fd limit' -e 'SpiRegistry daemon' >&2)
