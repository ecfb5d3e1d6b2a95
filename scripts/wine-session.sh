# shellcheck shell=bash
# Sourced by the scripts that run a Windows program under Wine outside CTest
# (screenshots.sh, test.sh): a Wine session of its own, a run, a virtual
# display. The checks of the Windows programs are CTest's (the windows
# preset). Every function takes what it works on as parameters; the state
# kept here is this library's own and is named below.
#
# An architecture (ARCH) is x86 (the 32-bit program, run in Wine's WoW64 mode
# with Wine's 32-bit Windows DLLs, see wine_use_i386_dlls) or x64.
#
# Library state:
#   wine_exe, wineserver_exe   Wine's loader and server
#   wine_i386_dlls             the directory given to wine_use_i386_dlls
#   display_pid                the Xvfb of display_start
# and, exported for Wine: WINEPREFIX, WINEDEBUG, DISPLAY.

wine_exe=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver_exe=$(command -v wineserver || echo /usr/lib/wine/wineserver)
wine_i386_dlls=''
display_pid=''

# message_text NAME [CODE]: a caption or text of the program's boxes from
# their golden copy, tests/messages/NAME.txt, with CODE for {code}.
message_text() {
    local text
    text=$(<"$(dirname "${BASH_SOURCE[0]}")/../tests/messages/$1.txt")
    echo "${text/"{code}"/${2:-}}"
}

# wine_session_start: a new temporary Wine prefix (WINEPREFIX) with a Wine
# server of its own, no display; at exit its Wine processes are ended, a
# display of display_start is killed and the prefix is removed.
wine_session_start() {
    export WINEDEBUG=-all WINEPREFIX
    WINEPREFIX=$(mktemp -d)
    unset DISPLAY
    trap wine_session_end EXIT
    wine_server_start
}

wine_session_end() {
    "$wineserver_exe" -k >/dev/null 2>&1 || true
    display_stop
    rm -rf "$WINEPREFIX"
}

# wine_server_start: starts the prefix's Wine server persistent, so that it
# stays between runs: a server that ends a few seconds after its last client
# can be ending just as the next run connects, which then fails at random
# ("wine client error: recvmsg: Connection reset by peer", status 1). A
# server already running for the prefix makes the new one end with 2.
wine_server_start() {
    local status=0
    "$wineserver_exe" -p </dev/null >/dev/null 2>&1 || status=$?
    ((status == 0 || status == 2))
}

# wine_use_i386_dlls DIR: the 32-bit runs take Wine's 32-bit Windows DLLs from
# DIR (WINEDLLPATH; the usr/lib/i386-linux-gnu/wine of Debian's libwine:i386,
# unpacked by scripts/setup.sh). Returns 1 when DIR does not hold them.
wine_use_i386_dlls() {
    [[ -f $1/i386-windows/kernel32.dll ]] || return 1
    wine_i386_dlls=$1
}

# wine_run ARCH PROGRAM ARG...: runs a Windows program under Wine, bounded to
# 120 seconds, and returns its exit status.
wine_run() {
    local arch=$1
    shift
    if [[ $arch == x86 ]]; then
        WINEDLLPATH=$wine_i386_dlls timeout 120 "$wine_exe" "$@"
    else
        timeout 120 "$wine_exe" "$@"
    fi
}

# wine_runs_32bit_code DIR: whether this machine runs 32-bit x86 code under
# Wine at all: a 32-bit Windows program that only ends with status 123
# (tests/windows/ia32probe.c, built into DIR) must end so. Some virtual
# machines refuse 32-bit code segments outright; there no 32-bit program can
# run, whatever it is. Needs wine_use_i386_dlls first.
wine_runs_32bit_code() {
    local dir=$1 root status=0
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    i686-w64-mingw32-gcc -Os -nostdlib -e _ProbeEntry -o "$dir/ia32probe.exe" \
        "$root/tests/windows/ia32probe.c" -lkernel32 || return 2
    wine_run x86 "$dir/ia32probe.exe" >/dev/null 2>&1 || status=$?
    ((status == 123))
}

# display_start SCREEN: starts Xvfb (a screen of SCREEN, as 1024x768x24) on a free display number of its own
# (picked at random, so that parallel runs do not meet) and waits, bounded,
# until the server reports that it accepts connections (it writes its number
# to the -displayfd descriptor when ready). Exports DISPLAY and sets
# display_pid. Returns 1 when no server came up.
display_start() {
    local screen=$1 fifo fd attempt tick ready=''
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    exec {fd}<>"$fifo"
    rm -f "$fifo"
    for ((attempt = 0; attempt < 8; attempt++)); do
        local number=$((77 + RANDOM % 900))
        [[ ! -e /tmp/.X$number-lock && ! -e /tmp/.X11-unix/X$number ]] || continue
        Xvfb ":$number" -displayfd "$fd" -screen 0 "$screen" -nolisten tcp >/dev/null 2>&1 &
        display_pid=$!
        # At most 30 seconds; a server that gives up (its number taken after
        # all) ends, and the next number is tried.
        for ((tick = 0; tick < 300; tick++)); do
            if read -r -t 0.1 -u "$fd" ready; then break 2; fi
            kill -0 "$display_pid" 2>/dev/null || break
        done
        kill "$display_pid" 2>/dev/null || true
        display_pid=
    done
    exec {fd}<&-
    [[ -n $ready ]] || { echo "no virtual display came up" >&2; return 1; }
    export DISPLAY=":$ready"
}

# display_stop: kills the display of display_start, if any.
display_stop() {
    [[ -z $display_pid ]] || kill "$display_pid" 2>/dev/null || true
    display_pid=
    unset DISPLAY
}

# wine_path PATH: the Windows name of a path of this machine (Wine's drive z:
# is the root of this machine).
wine_path() {
    local path
    path=$(realpath -m "$1")
    echo "z:${path//\//\\}"
}
