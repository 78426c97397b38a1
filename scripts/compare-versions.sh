#!/bin/sh
# compare-versions.sh [--all] <directory> [version_dump]
# Reads the file version of every .dll/.exe under <directory> (any case; with --all every file)
# with Corvane's reader (the version_dump tool) and with pefile, and prints each disagreement and
# the counts. The exit status is 1 when they disagree on any file.
# Builds version_dump in build/ when it is missing; pefile (python3-pefile, for /usr/bin/python3)
# comes with scripts/setup.sh.
set -eu

all=no
if [ "${1:-}" = --all ]; then
    all=yes
    shift
fi
dir=${1:?usage: compare-versions.sh [--all] <directory> [version_dump]}
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"  # pefile and the build tools
if [ -n "${2:-}" ]; then
    dump=$2
    [ -x "$dump" ] || { echo "version_dump not found: $dump" >&2; exit 2; }
else
    # Corvane's reader as a small tool, built in the program's build tree when it is missing.
    dump=$top/build/bin/version_dump
    if [ ! -x "$dump" ]; then
        echo "Building version_dump in $top/build ..." >&2
        [ -f "$top/build/CMakeCache.txt" ] ||
            cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
                -DCORVANE_BENCHMARKS=OFF >/dev/null
        cmake --build "$top/build" --target version_dump >/dev/null ||
            { echo "could not build version_dump: cmake --build $top/build --target version_dump" >&2; exit 2; }
    fi
fi
/usr/bin/python3 -c 'import pefile' 2>/dev/null || {
    echo "pefile is missing: sudo apt-get install python3-pefile" >&2
    exit 2
}

list=$(mktemp)
ours=$(mktemp)
theirs=$(mktemp)
trap 'rm -f "$list" "$ours" "$theirs"' EXIT

if [ "$all" = yes ]; then
    find "$dir" -type f | LC_ALL=C sort >"$list"
else
    find "$dir" -type f \( -iname '*.dll' -o -iname '*.exe' \) | LC_ALL=C sort >"$list"
fi

while IFS= read -r file; do
    printf '%s\t%s\n' "$file" "$("$dump" "$file")"
done <"$list" >"$ours"

# pefile's view: the first VS_FIXEDFILEINFO it parses, or "none" when it finds none or fails.
/usr/bin/python3 - "$list" >"$theirs" <<'PY'
import sys, warnings
import pefile
warnings.simplefilter("ignore")
for path in open(sys.argv[1], encoding="utf-8", errors="surrogateescape").read().splitlines():
    result = "none"
    try:
        pe = pefile.PE(path, fast_load=True)
        pe.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
        infos = getattr(pe, "VS_FIXEDFILEINFO", None)
        if infos:
            result = "0x%08x 0x%08x" % (infos[0].FileVersionMS, infos[0].FileVersionLS)
    except Exception:
        pass
    print("%s\t%s" % (path, result))
PY

awk -F '\t' '
    NR == FNR { theirs[$1] = $2; next }
    {
        total++
        if ($2 == theirs[$1]) {
            agree++
            if ($2 == "none") agreeNone++; else agreeVersion++
        } else {
            print "MISMATCH " $1 ": corvane " $2 ", pefile " theirs[$1]
            mismatch++
        }
    }
    END {
        printf "%d files compared, %d agree (%d with a version, %d without), %d mismatches\n",
               total, agree, agreeVersion, agreeNone, mismatch
        exit mismatch > 0
    }' "$theirs" "$ours"
