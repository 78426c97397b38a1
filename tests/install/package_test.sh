#!/bin/bash
# package_test.sh CPACK BUILD_DIR: cpack -G DEB builds corvane_VERSION_ARCH.deb holding the
# program, the viewer, the manual, the desktop entry, the icon and the metadata under /usr, and
# depending on the package of every Qt library the program and the viewer link.
set -u
cpack=$1
build=$2
id=org.corvane.Corvane
tmp=$(mktemp -d "${TMPDIR:-/tmp}/corvane-deb.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log"; echo "FAIL: cpack -G DEB"; exit 1
fi
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
arch=$(dpkg --print-architecture)
deb=$tmp/corvane_${version}_${arch}.deb

failed=0
check() {  # check WHAT COMMAND...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failed=$((failed + 1)); fi
}
check "$(basename "$deb") built" test -s "$deb"
dpkg -c "$deb" >"$tmp/contents" 2>&1
for f in bin/corvane bin/winhelp share/corvane/corvan.hlp share/applications/$id.desktop \
         share/icons/hicolor/scalable/apps/$id.svg share/icons/hicolor/48x48/apps/$id.png \
         share/metainfo/$id.metainfo.xml; do
  check "dpkg -c lists /usr/$f" grep -q " \./usr/$f\$" "$tmp/contents"
done
check "no other program in /usr/bin" \
  test "$(grep -oE ' \./usr/bin/[^/]+$' "$tmp/contents" | sort | tr -d '\n')" = " ./usr/bin/corvane ./usr/bin/winhelp"
check "Package: corvane, Version: $version" \
  test "$(dpkg-deb -f "$deb" Package Version | tr '\n' ' ')" = "Package: corvane Version: $version "
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for exe in corvane winhelp; do
  for lib in $(readelf -d "$build/bin/$exe" | sed -n 's/.*Shared library: \[libQt6\([A-Za-z]*\)\.so\.6\]/\1/p'); do
    pkg=libqt6$(echo "$lib" | tr 'A-Z' 'a-z')6
    check "$exe links Qt6$lib: depends on $pkg" grep -qE "(^|, )$pkg( |,|$)" <<<"$depends"
  done
done
check "depends on the C++ runtime" grep -qE "(^|, )libstdc\+\+6( |,|$)" <<<"$depends"

[ "$failed" -eq 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $((failed > 0))
