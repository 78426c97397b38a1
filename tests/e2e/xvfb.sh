# Sourced by the rigs: start_xvfb RUNTIME_DIR GEOMETRY starts Xvfb on a free display, waits until
# a client can connect to it, and exports DISPLAY and XVFB_PID. A server that reports a display
# nobody can reach (one that died at start, a name another server's socket answers) is ended and
# another started, up to three times; its log is shown each time so a failure can be told apart.
start_xvfb() {
  local rt=$1 geometry=$2 attempt
  for attempt in 1 2 3; do
    : >"$rt/display"
    # -noreset: by default the server resets when its last client leaves (the check below), and a
    # client connecting meanwhile is turned away.
    Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp -noreset 3>"$rt/display" 2>"$rt/xvfb.log" &
    XVFB_PID=$!
    for _ in $(seq 400); do
      [ -s "$rt/display" ] && break
      kill -0 "$XVFB_PID" 2>/dev/null || break
      sleep 0.025
    done
    if [ -s "$rt/display" ]; then
      export DISPLAY=:$(cat "$rt/display")
      for _ in $(seq 100); do
        xdpyinfo >/dev/null 2>&1 && return 0
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.05
      done
    fi
    echo "rig: Xvfb attempt $attempt gave no reachable display (${DISPLAY:-none}); its log:" >&2
    sed 's/^/  /' "$rt/xvfb.log" >&2
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
  done
  echo "FAIL: no display server could be started" >&2
  return 1
}
