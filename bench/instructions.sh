#!/usr/bin/env bash
# Counts the instructions of `roomgauge 1 /` (valgrind's callgrind, so the
# figure repeats exactly) for the glibc build (the release preset, static) and
# the shipped x86-64 program (static against musl, the linux-musl-x64 preset),
# beside those of the floor: a C program making one statvfs call, built here in
# the same run, static against musl as the shipped program is (and, for
# comparison, against glibc). Prints each program's size and its exit status
# under an address-space limit of 256 KiB (ulimit -v 256).
# Goals of the shipped program: at most 32 KiB, at most 6,000 instructions and
# 6 times the musl floor, and an answer (0) under ulimit -v 256. "stepped" is
# the count of the path this machine's kernel makes the program take, where
# that is not valgrind's (see stepped below).
# A benchmark, not a test: it reports and always exits 0 when it ran.
# Usage: bench/instructions.sh [path/to/glibc/roomgauge path/to/musl/roomgauge]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
glibc=${1:-}
musl=${2:-}
if [[ -z $glibc || -z $musl ]]; then
    # CMake finds its presets in the current directory only.
    for preset in release linux-musl-x64; do
        (cd "$root" && cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" >/dev/null)
    done
    glibc=$root/build/release/roomgauge
    musl=$root/build/linux-musl-x64/roomgauge
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
musl-gcc -Os -static -s -o "$work/floor-musl" "$here/floor.c"
cc -O2 -static -s -o "$work/floor-glibc" "$here/floor.c"

count() {
    valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$@" >/dev/null 2>"$work/cg.log" || true
    sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' "$work/cg.log"
}
# stepped PROGRAM ARG...: the instructions counted one by one under gdb, on
# this machine's kernel as it answers. valgrind answers a system call it does
# not know with ENOSYS (Debian 12's 3.19 knows no statmount), so its figure is
# that of the program's path for an older kernel; this one is the path taken
# here. "-" without gdb.
stepped() {
    if ! command -v gdb >/dev/null; then
        echo -
        return
    fi
    gdb -q -batch -x "$here/stepcount.py" --args "$@" 2>/dev/null | sed -n 's/^instructions \([0-9]*\)$/\1/p'
}
# limited PROGRAM ARG...: the exit status under an address-space limit of
# 256 KiB.
limited() {
    local status=0
    (ulimit -v 256 && exec "$@") >/dev/null 2>&1 || status=$?
    echo "$status"
}

floor=$(count "$work/floor-musl")
printf '%-34s %12s %8s %8s %8s %16s\n' "run" "instructions" "x floor" "stepped" "bytes" "ulimit -v 256"
row() {
    local what=$1 n
    shift
    n=$(count "$@")
    printf '%-34s %12d %8.2f %8s %8d %16s\n' "$what" "$n" "$(awk "BEGIN{print $n/$floor}")" \
        "$(stepped "$@")" "$(stat -c %s "$1")" "status $(limited "$@")"
}
row "floor: one statvfs, musl static" "$work/floor-musl"
row "floor: one statvfs, glibc static" "$work/floor-glibc"
row "roomgauge 1 /, musl static" "$musl" 1 /
row "roomgauge 1 / 1 /tmp, musl static" "$musl" 1 / 1 /tmp
row "roomgauge 1 /, glibc static" "$glibc" 1 /
row "roomgauge 1 / 1 /tmp, glibc static" "$glibc" 1 / 1 /tmp
