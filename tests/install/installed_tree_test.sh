#!/bin/bash
# installed_tree_test.sh BUILD_DIR: cmake --install into a temporary prefix puts the program, the
# help viewer and the manual where Linux programs live, with a desktop entry, icons and AppStream
# metadata that validate, and binaries that do not lean on the build tree.
set -u
build=$1
id=org.corvane.Corvane
tmp=$(mktemp -d "${TMPDIR:-/tmp}/corvane-tree.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/usr
if ! cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log"; echo "FAIL: cmake --install"; exit 1
fi

failed=0
check() {  # check WHAT COMMAND...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failed=$((failed + 1)); fi
}

check "bin/corvane is a program" test -x "$prefix/bin/corvane" -a -f "$prefix/bin/corvane"
check "bin/winhelp is a program" test -x "$prefix/bin/winhelp" -a -f "$prefix/bin/winhelp"
check "share/corvane/corvan.hlp is the manual" cmp -s "$prefix/share/corvane/corvan.hlp" \
  "$(dirname "$0")/../../accessories/help/corvan.hlp"
check "the SVG icon" test -s "$prefix/share/icons/hicolor/scalable/apps/$id.svg"
for size in 16 24 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
  check "the ${size}x${size} icon" grep -q "PNG image data, $size x $size," <(file -b "$png")
done
for exe in corvane winhelp; do
  check "$exe names no build directory in its run path" \
    bash -c "! readelf -d '$prefix/bin/$exe' | grep -E 'R(UN)?PATH' | grep -qF '$build'"
done

desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
check "the desktop entry starts an installed program" \
  test -x "$prefix/bin/$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")"
check "the desktop entry's icon is installed" \
  test -f "$prefix/share/icons/hicolor/scalable/apps/$(sed -n 's/^Icon=//p' "$desktop").svg"
check "the metadata launches the desktop entry" \
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo"
if command -v desktop-file-validate >/dev/null; then
  check "desktop-file-validate $id.desktop" desktop-file-validate "$desktop"
else
  echo "FAIL: desktop-file-validate missing (scripts/setup.sh installs desktop-file-utils)"; failed=$((failed + 1))
fi
if command -v appstreamcli >/dev/null; then
  check "appstreamcli validate $id.metainfo.xml" appstreamcli validate --no-net --strict "$metainfo"
else
  echo "FAIL: appstreamcli missing (scripts/setup.sh installs appstream)"; failed=$((failed + 1))
fi

[ "$failed" -eq 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $((failed > 0))
