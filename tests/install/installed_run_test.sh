#!/bin/bash
# installed_run_test.sh BUILD_DIR: installs into a temporary prefix, makes it read-only, and runs
# installed_e2e.py under rig.sh as an ordinary user with an empty home of its own: as the user
# running the test, or, for root (who may write everywhere), as nobody. Exits 77 (skipped) where
# root cannot become another user.
set -u
build=$1
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d /tmp/corvane-installed.XXXXXX)
trap 'chmod -R u+w "$tmp" 2>/dev/null; rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
prefix=$tmp/usr
if ! cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log"; echo "FAIL: cmake --install"; exit 1
fi
# The scripts are copied where the other user may read them.
cp "$here/installed_e2e.py" "$here/../e2e/rig.sh" "$here/../e2e/xvfb.sh" "$here/../e2e/atspi_driver.py" \
  "$tmp/"
chmod 755 "$tmp/installed_e2e.py" "$tmp/rig.sh"
chmod 644 "$tmp/atspi_driver.py" "$tmp/xvfb.sh"
chmod -R a-w "$prefix"
mkdir "$tmp/home"

as_user=()
if [ "$(id -u)" -eq 0 ]; then
  if ! command -v setpriv >/dev/null || ! id -u nobody >/dev/null 2>&1; then
    echo "SKIP: no setpriv or no user nobody to run as"; exit 77
  fi
  group=$(id -gn nobody)
  as_user=(setpriv --reuid=nobody --regid="$group" --clear-groups --)
  if ! "${as_user[@]}" true 2>/dev/null; then
    echo "SKIP: root cannot become nobody here"; exit 77
  fi
  chown nobody:"$group" "$tmp/home"
fi
chmod 700 "$tmp/home"

cd "$tmp/home"
"${as_user[@]}" env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u TMPDIR \
  HOME="$tmp/home" PATH="$prefix/bin:/usr/bin:/bin" \
  "$tmp/rig.sh" /usr/bin/python3 "$tmp/installed_e2e.py" "$prefix"
status=$?
cd /
exit $status
