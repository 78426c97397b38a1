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
check "Maintainer is a name and an address" \
  grep -qE '^[^<>]+ <[^@<> ]+@[^@<> ]+>$' <<<"$(dpkg-deb -f "$deb" Maintainer)"
for f in share/doc/corvane/copyright share/doc/corvane/changelog.gz share/man/man1/corvane.1.gz \
         share/man/man1/winhelp.1.gz; do
  check "dpkg -c lists /usr/$f" grep -q " \./usr/$f\$" "$tmp/contents"
done
dpkg-deb -x "$deb" "$tmp/root"
check "the copyright file is machine-readable (DEP-5) and names the MIT (Expat) licence" \
  grep -qx 'License: Expat' "$tmp/root/usr/share/doc/corvane/copyright"
# Each page as man shows it, by name from the installed tree and by file.
for page in corvane winhelp; do
  shown=$(MANWIDTH=80 MANPATH=$tmp/root/usr/share/man man "$page" 2>&1)
  check "man $page shows its NAME line" grep -q "^ *$page - " <<<"$shown"
  check "man -l $page.1.gz gives no warnings" \
    test -z "$(MANWIDTH=80 man --warnings -l "$tmp/root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)"
done
if command -v lintian >/dev/null; then
  # Run as an ordinary user would: lintian refuses nothing as root, but says so on its own line.
  lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$tmp/lintian.log" 2>&1
  status=$?
  sed 's/^/  lintian: /' "$tmp/lintian.log"
  check "lintian finds no error and no warning" test "$status" -eq 0
else
  echo "FAIL: lintian missing (scripts/setup.sh installs it)"; failed=$((failed + 1))
fi

[ "$failed" -eq 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $((failed > 0))
