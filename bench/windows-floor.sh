#!/usr/bin/env bash
# Builds the size floor of the Windows program (bench/windows-floor.c) for one
# architecture: no run-time library, the program's resources, linked and
# stripped as roomgauge.exe is. The program's build directory gives the
# configured resource script (configure its preset first).
# Usage: bench/windows-floor.sh x86|x64 BUILD_DIR OUTPUT.exe
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
arch=$1 build=$2 out=$3
case $arch in
    x86) triplet=i686-w64-mingw32 entry=_FloorEntry
         header=("-Wl,--major-os-version=4" "-Wl,--minor-os-version=0"
             "-Wl,--major-subsystem-version=4" "-Wl,--minor-subsystem-version=0") ;;
    x64) triplet=x86_64-w64-mingw32 entry=FloorEntry header=() ;;
    *) echo "usage: $0 x86|x64 BUILD_DIR OUTPUT.exe" >&2; exit 2 ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$triplet-windres" -O coff -i "$build/roomgauge.rc" -o "$work/resources.o"
"$triplet-gcc" -std=c99 -Os -Wall -Wextra -Werror -fno-asynchronous-unwind-tables -ffunction-sections \
    -fdata-sections -mwindows -nostdlib -nostartfiles -Wl,--entry,"$entry" -Wl,--gc-sections \
    -Wl,--no-insert-timestamp -s "${header[@]}" -o "$out" "$here/windows-floor.c" "$work/resources.o" \
    -lkernel32 -luser32 -lgcc
