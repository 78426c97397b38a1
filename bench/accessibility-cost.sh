#!/bin/bash
# The window benchmark on a real X display (Xvfb) with the accessibility bridge off and on, the
# accessibility bus running as when a screen reader is in use.
#   bench/accessibility-cost.sh BUILD-DIR [TREE]      (TREE as corvane_window_bench --tree)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
bench="$(cd "$1" && pwd)/bin/corvane_window_bench"
tree="${2:-wine}"
exec "$here/tests/e2e/rig.sh" /bin/bash -c '
  /usr/bin/python3 -c "import pyatspi; pyatspi.Registry.getDesktop(0)" 2>/dev/null
  echo "bridge off (no session bus):"
  env -u DBUS_SESSION_BUS_ADDRESS -u QT_LINUX_ACCESSIBILITY_ALWAYS_ON QT_QPA_PLATFORM=xcb \
      "$0" --runs 5 --no-find --tree "$1" 2>&1 | grep -v -e XDG_RUNTIME -e "^dbus-daemon"
  echo "bridge on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1):"
  env QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb \
      "$0" --runs 5 --no-find --tree "$1" 2>&1 | grep -v -e XDG_RUNTIME -e "^dbus-daemon"
' "$bench" "$tree"
