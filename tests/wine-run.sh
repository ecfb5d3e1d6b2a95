#!/usr/bin/env bash
# Runs a Windows test executable under Wine, in a Wine prefix of its own.
#
#   wine-run.sh PREFIX PROGRAM.exe ARG...   run the program (the prefix is made on first use)
#   wine-run.sh PREFIX --stop               end the prefix's Wine processes and delete it
#
# CMake uses it as the emulator of a Windows build (CMAKE_CROSSCOMPILING_EMULATOR,
# with the prefix as its first argument), so that test discovery and every test
# run there. The tests make no window, so no display is used.
set -euo pipefail
prefix=$1
shift
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEPREFIX=$prefix WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY

if [[ ${1-} == --stop ]]; then
    if [[ -d $prefix ]]; then
        "$wineserver" -k >/dev/null 2>&1 || true
        "$wineserver" -w >/dev/null 2>&1 || true
        rm -rf "$prefix"
    fi
    rm -f "$prefix.lock"
    exit 0
fi

# Tests may start in parallel: one of them makes the prefix, the others wait.
mkdir -p "$(dirname "$prefix")"
(
    flock 9
    if [[ ! -f $prefix/.made ]]; then
        "$wine" wineboot --init >/dev/null 2>&1
        touch "$prefix/.made"
    fi
) 9>"$prefix.lock"

exec "$wine" "$@"
