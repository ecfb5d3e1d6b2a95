#!/usr/bin/env bash
# Counts the instructions of one roomgauge run (valgrind's callgrind, so the
# figure repeats exactly) beside those of a minimal static C program making
# one statvfs call, built here in the same run. Goal: at most 1.5 times the
# floor. A benchmark, not a test: it reports and always exits 0 when it ran.
# Usage: bench/instructions.sh [path/to/roomgauge]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
prog=${1:-}
if [[ -z $prog ]]; then
    # CMake finds its presets in the current directory only.
    (cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release >/dev/null)
    prog=$root/build/release/roomgauge
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -static -o "$work/floor" "$here/floor.c"

count() {
    valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$@" >/dev/null 2>"$work/cg.log" || true
    sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' "$work/cg.log"
}

floor=$(count "$work/floor")
one=$(count "$prog" 500 'c:\')
two=$(count "$prog" 500 'c:\' 500 'd:\tmp')
printf '%-40s %12s %8s\n' "run" "instructions" "x floor"
printf '%-40s %12d %8s\n' "floor: static C, one statvfs" "$floor" "1.00"
printf '%-40s %12d %8.2f\n' "roomgauge 500 c:\\" "$one" "$(awk "BEGIN{print $one/$floor}")"
printf '%-40s %12d %8.2f\n' "roomgauge 500 c:\\ 500 d:\\tmp" "$two" "$(awk "BEGIN{print $two/$floor}")"
size=$(stat -c %s "$prog")
printf 'binary size: %d bytes (%s)\n' "$size" "$(file -b "$prog" | cut -d, -f1-4)"
