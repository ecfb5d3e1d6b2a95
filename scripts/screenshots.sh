#!/usr/bin/env bash
# Redoes the pictures of the boxes in docs/: the 64-bit program under Wine on
# a virtual display (Xvfb), one picture of the usage box and one of an error
# box with a system error code. Needs wine64, xvfb, x11-utils (xwininfo) and
# imagemagick (import, convert).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# shellcheck source=scripts/wine-session.sh
. "$root/scripts/wine-session.sh"

cmake --preset windows-x64 >/dev/null
cmake --build --preset windows-x64

wine_session_start
display_start 1024x768x24
# Without a window manager, Wine draws the title bar itself.
wine_run x64 reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1

# shoot PNG CAPTION ARG...: runs the program, waits (bounded) for its box,
# takes its picture once two pictures in a row are the same, then ends it.
shoot() {
    local png=$1 caption=$2 window='' tick
    shift 2
    wine_run x64 build/windows-x64/roomgauge.exe "$@" >/dev/null 2>&1 &
    local run_pid=$!
    tick=0
    while [[ -z $window ]] && ((tick++ < 300)); do
        window=$(xwininfo -root -tree 2>/dev/null | grep -F "\"$caption\":" | awk '{ print $1; exit }') ||
            true
        [[ -n $window ]] || sleep 0.1
    done
    [[ -n $window ]] || { echo "no box captioned $caption" >&2; return 1; }
    local shot="$WINEPREFIX/shot.png" last="$WINEPREFIX/last.png"
    for ((tick = 0; tick < 100; tick++)); do
        import -display "$DISPLAY" -window "$window" "$shot"
        if [[ -f $last ]] && compare -metric AE "$shot" "$last" /dev/null 2>/dev/null; then break; fi
        mv "$shot" "$last"
        sleep 0.1
    done
    convert "$shot" -strip "$png"
    "$wineserver_exe" -k >/dev/null 2>&1 || true
    wait "$run_pid" || true
    echo "$png: $(identify -format '%wx%h' "$png")"
}

mkdir -p docs
shoot docs/usage-box.png "$(message_text usage-caption)"
# A missing last directory: Wine reports ERROR_FILE_NOT_FOUND (2).
shoot docs/error-box.png "$(message_text error-caption)" 0 "$(wine_path "$WINEPREFIX")\\missing"
