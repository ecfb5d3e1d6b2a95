#!/usr/bin/env bash
# Runs a Windows test executable under Wine, in a Wine prefix of its own.
#
#   wine-run.sh PREFIX DLLS PROGRAM.exe ARG...   run the program
#   wine-run.sh PREFIX DLLS --start              make the prefix and start its Wine server
#   wine-run.sh PREFIX DLLS --stop               end the prefix's Wine server and delete the prefix
#
# DLLS is the directory of Wine's 32-bit Windows DLLs for a 32-bit program
# (WINEDLLPATH; see scripts/setup.sh), or "none"; a DLLS that does not hold them
# counts as none. A prefix that 32-bit programs are to run in must be made with
# them: its 32-bit system folder is filled from there.
#
# CMake uses it as the emulator of a Windows build (CMAKE_CROSSCOMPILING_EMULATOR,
# with PREFIX and DLLS as its first arguments), so that test discovery and every
# test run there. The tests make no window, so no display is used.
#
# One Wine server serves the whole test run: it is started persistent (it does
# not end when its last client has gone) before the prefix is made, by the first
# run and by the tests' setup fixture, and ended only by --stop, the cleanup
# fixture. (A server that ends a few seconds after its last client, as Wine's
# do by default, can be ending just as the next test connects, which then fails
# with "wine client error: recvmsg: Connection reset by peer".)
set -euo pipefail
prefix=$(realpath -m "$1") dlls=$2
shift 2
# Wine resolves a relative WINEDLLPATH against its own directory, not ours.
[[ $dlls == none || ! -f $dlls/i386-windows/kernel32.dll ]] && dlls=none || dlls=$(realpath "$dlls")
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEPREFIX=$prefix WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
if [[ $dlls != none ]]; then export WINEDLLPATH=$dlls; fi

if [[ ${1-} == --stop ]]; then
    if [[ -d $prefix ]]; then
        "$wineserver" -k >/dev/null 2>&1 || true
        timeout 60 "$wineserver" -w >/dev/null 2>&1 || true
        rm -rf "$prefix"
    fi
    rm -f "$prefix.lock"
    exit 0
fi

# Tests may start in parallel: one at a time makes sure that the server runs
# (a second server for the prefix finds the first and ends with status 2) and
# the first one makes the prefix; the others wait.
mkdir -p "$prefix"
(
    flock 9
    status=0
    # The server stays after this script: it must not hold the lock or the
    # caller's output open.
    "$wineserver" -p </dev/null >/dev/null 2>&1 9>&- || status=$?
    if ((status != 0 && status != 2)); then
        echo "wine-run.sh: wineserver -p failed with $status" >&2
        exit 1
    fi
    if [[ ! -f $prefix/.made ]]; then
        "$wine" wineboot --init </dev/null >/dev/null 2>&1 9>&-
        touch "$prefix/.made"
    fi
) 9>"$prefix.lock"

if [[ ${1-} == --start ]]; then exit 0; fi
if [[ $dlls == none ]]; then exec "$wine" "$@"; fi

# A 32-bit program is started through Wine's start.exe, which now and then
# (about one start in a few hundred here, at random) fails before the
# program runs at all: with "Application could not be started ...
# ShellExecuteEx failed: Internal error.", or with no word. Such a run, a
# failure that shows no sign of the program (the tests' programs all begin
# with "Running main()"), is made once more; any other outcome, a failure of
# the program's own included, stands.
output=$(mktemp)
trap 'rm -f "$output"' EXIT
status=0
"$wine" "$@" >"$output" 2>&1 || status=$?
if ((status != 0)) && ! grep -q '^Running main()' "$output" &&
    { [[ ! -s $output ]] || grep -q '^ShellExecuteEx failed' "$output"; }; then
    echo "wine-run.sh: Wine did not start the 32-bit program (status $status:" \
        "$(grep -m1 '^ShellExecuteEx failed' "$output" || echo "no output")); starting it again" >&2
    status=0
    "$wine" "$@" >"$output" 2>&1 || status=$?
fi
cat "$output"
exit "$status"
