# shellcheck shell=bash
# shellcheck disable=SC2154
# Sourced by windows-check.sh (uses its wine, wineserver, work, zdir, result
# and xvfb_pid).
#
# The boxes on a virtual display, met as a user meets them: a Windows test
# program (tests/windows/boxprobe.c) starts roomgauge.exe, waits for its box,
# reads its caption, text, icon and button, checks that the run waits for the
# user, presses OK and checks the exit status.

probe="$work/boxprobe.exe"
x86_64-w64-mingw32-gcc -std=c99 -O2 -Wall -Wextra -Werror -o "$probe" tests/windows/boxprobe.c \
    -luser32 -lgdi32

# The runs so far had no display; Wine's desktop process starts anew with one.
"$wineserver" -k >/dev/null 2>&1 || true
"$wineserver" -w >/dev/null 2>&1 || true
start_display
echo "boxes on display $DISPLAY"

exe_win="z:${root//\//\\}\\build\\windows-x64\\roomgauge.exe"
# As the box shows it, with \n for a line feed and \\ for one backslash.
usage_text='roomgauge usage error.\n\nroomgauge.exe syntax:\n\n'
usage_text+='    roomgauge  freeSpace1  [targetDir1 = c:\\]  [freeSpace2  targetDir2]\n\n'
usage_text+='       Where:\n\n          freeSpace1 : Free space to check for in Megabytes.\n\n'
usage_text+='          targetDir1 : Target directory to check for freeSpace1.\n\n'
usage_text+='          freeSpace2 : Free space to check for in Megabytes.\n\n'
usage_text+='          targetDir2 : Target directory to check for freeSpace2.'

# box NAME STATUS CAPTION TEXT COMMANDLINE
box() {
    local name=$1 report="$work/box-$1.txt"
    shift
    if timeout 120 "$wine" "$probe" "$@" >"$report" 2>&1; then
        result ok
        echo "box $name:"
    else
        result bad "box $name, seen:"
    fi
    sed 's/^/    /' "$report"
}
box usage 99 "KOVA free space check" "$usage_text" "\"$exe_win\""
box absolute-path 99 "KOVA error message" "Usage Error: Target directory must be an absolute pathname" \
    "\"$exe_win\" 5 d:data"
box failed-query 2 "KOVA error message" "Error with DDriveFree RC = 2" "\"$exe_win\" 0 $zdir\\missing"

"$wineserver" -k >/dev/null 2>&1 || true
kill "$xvfb_pid" 2>/dev/null || true
xvfb_pid=
unset DISPLAY
