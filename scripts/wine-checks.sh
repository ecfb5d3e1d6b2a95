# shellcheck shell=bash
# Sourced by the scripts that run the Windows program under Wine
# (windows-check.sh, screenshots.sh, test.sh): the pieces of the Windows check
# as functions. Every function takes what it works on as parameters; the
# state kept here is this library's own and is named below.
#
# An architecture (ARCH) is x86 (the 32-bit program, run in Wine's WoW64 mode
# with Wine's 32-bit Windows DLLs, see wine_use_i386_dlls) or x64.
#
# Library state:
#   wine_exe, wineserver_exe   Wine's loader and server
#   check_passed, check_failed the counts of check_result
#   wine_i386_dlls             the directory given to wine_use_i386_dlls
#   display_pid                the Xvfb of display_start
# and, exported for Wine: WINEPREFIX, WINEDEBUG, DISPLAY.

# shellcheck source=scripts/skip-or-fail.sh
. "$(dirname "${BASH_SOURCE[0]}")/skip-or-fail.sh"

wine_exe=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver_exe=$(command -v wineserver || echo /usr/lib/wine/wineserver)
check_passed=0 check_failed=0
wine_i386_dlls=''
display_pid=''

# message_text NAME [CODE]: a caption or text of the program's boxes from
# their golden copy, tests/messages/NAME.txt, with CODE for {code}.
message_text() {
    local text
    text=$(<"$(dirname "${BASH_SOURCE[0]}")/../tests/messages/$1.txt")
    echo "${text/"{code}"/${2:-}}"
}

# check_runs KIND ZDIR TINY COMMAND...: for each run of the table of check
# runs (tests/windows/check-runs.txt, which the emulator's tests read too)
# with {work} as ZDIR and {tiny} as TINY, COMMAND... STATUS ARG...; KIND plain
# takes the runs that name no {tiny}, mount those that do.
check_runs() {
    local kind=$1 zdir=$2 tiny=$3 line
    shift 3
    local -a fields
    while IFS= read -r -u 3 line; do
        [[ -z $line || $line == '#'* ]] && continue
        if [[ $line == *'{tiny}'* ]]; then [[ $kind == mount ]]; else [[ $kind == plain ]]; fi || continue
        line=${line//'{work}'/"$zdir"}
        line=${line//'{tiny}'/"$tiny"}
        IFS=$'\t' read -r -a fields <<<"$line"
        "$@" "${fields[0]}" "${fields[@]:2}"
    done 3<"$(dirname "${BASH_SOURCE[0]}")/../tests/windows/check-runs.txt"
}

# check_result ok | check_result bad WHAT: counts a check; a bad one is printed.
check_result() {
    if [[ $1 == ok ]]; then
        check_passed=$((check_passed + 1))
    else
        check_failed=$((check_failed + 1))
        echo "FAILED: $2"
    fi
}

# check_that WHAT COMMAND... / check_not WHAT COMMAND...: a check that passes
# when COMMAND succeeds (fails); WHAT says what is wrong otherwise. COMMAND
# reads the caller's standard input.
check_that() {
    local what=$1
    shift
    if "$@"; then check_result ok; else check_result bad "$what"; fi
}
check_not() {
    local what=$1
    shift
    if "$@"; then check_result bad "$what"; else check_result ok; fi
}

# indented PREFIX TEXT: prints each line of TEXT after PREFIX.
indented() {
    local line
    while IFS= read -r line; do printf '%s%s\n' "$1" "$line"; done <<<"$2"
}

# check_summary NAME: prints the counts; returns 1 when a check failed.
check_summary() {
    echo "$1: $check_passed passed, $check_failed failed"
    ((check_failed == 0))
}

# mingw_triplet ARCH: the compiler prefix of an architecture.
mingw_triplet() {
    case $1 in
        x86) echo i686-w64-mingw32 ;;
        x64) echo x86_64-w64-mingw32 ;;
        *) echo "mingw_triplet: no architecture $1" >&2 && return 1 ;;
    esac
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

# wine_server_start [COMMAND...]: starts the prefix's Wine server persistent
# (run by COMMAND, as nsenter ..., when given), so that it stays between runs:
# a server that ends a few seconds after its last client can be ending just as
# the next run connects, which then fails at random ("wine client error:
# recvmsg: Connection reset by peer", status 1). A server already running for
# the prefix makes the new one end with 2.
wine_server_start() {
    local status=0
    "$@" "$wineserver_exe" -p </dev/null >/dev/null 2>&1 || status=$?
    ((status == 0 || status == 2))
}

# wine_server_stop [COMMAND...]: ends the prefix's Wine processes and server
# (reached through COMMAND, when given) and waits, bounded, for them.
wine_server_stop() {
    timeout 60 "$@" "$wineserver_exe" -k >/dev/null 2>&1 || true
    timeout 60 "$@" "$wineserver_exe" -w >/dev/null 2>&1 || true
}

# wine_server_restart: ends the prefix's Wine processes and starts its server
# anew, so that the next run starts Wine anew (with the display of that
# moment).
wine_server_restart() {
    wine_server_stop
    wine_server_start
}

# wine_use_i386_dlls DIR: the 32-bit runs take Wine's 32-bit Windows DLLs from
# DIR (WINEDLLPATH; the usr/lib/i386-linux-gnu/wine of Debian's libwine:i386,
# unpacked by scripts/test.sh). Returns 1 when DIR does not hold them.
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

# wine_reg ARG...: wine reg ARG... /f, counted as a check when it fails.
wine_reg() { wine_run x64 reg "$@" /f >/dev/null 2>&1 || check_result bad "wine reg $*"; }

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

# wine_program_runs ARCH EXE: whether the program runs under Wine here at all,
# told by an answer that only a run can give: 250 for more space than any
# disk has. (A 32-bit program that cannot start under wine64 ends with 0 or 1.)
wine_program_runs() {
    local status=0
    wine_run "$1" "$2" 18446744073709 'c:\' >/dev/null 2>&1 || status=$?
    ((status == 250))
}

# check_status ARCH EXE WANT ARG...: one run without a display (a box returns
# at once) and its exit status.
check_status() {
    local arch=$1 exe=$2 want=$3 status=0
    shift 3
    wine_run "$arch" "$exe" "$@" >/dev/null 2>&1 || status=$?
    if [[ $status == "$want" ]]; then
        check_result ok
    else
        check_result bad "$arch: roomgauge.exe $* gave $status, expected $want"
    fi
}

# image_size EXE: the size of the program's image in memory, in bytes.
image_size() {
    local size
    size=$(x86_64-w64-mingw32-objdump -p "$1" | awk '$1 == "SizeOfImage" { print $2 }')
    echo $((16#$size))
}

# relay_calls: the calls the relay trace is made of; each query's whole story
# is told by them.
relay_calls=(KERNEL32.SetErrorMode KERNEL32.GetVersionExA KERNEL32.LoadLibraryA KERNEL32.GetProcAddress
    KERNEL32.GetDiskFreeSpaceExA KERNEL32.GetDiskFreeSpaceA KERNEL32.FreeLibrary KERNEL32.GetLastError
    user32.MessageBoxA)

# relay_trace_start / relay_trace_end: limit Wine's relay trace to
# relay_calls, and lift that limit.
relay_trace_start() {
    wine_reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /d "$(IFS=';' && echo "${relay_calls[*]}")"
}
relay_trace_end() { wine_reg delete 'HKCU\Software\Wine\Debug' /v RelayInclude; }

# wine_version_set VERSION | wine_version_set '': the system Wine plays (the
# Version value under HKCU\Software\Wine: win95, win98, nt40, winxp, win10);
# empty, Wine's default.
wine_version_set() {
    if [[ -n $1 ]]; then
        wine_reg add 'HKCU\Software\Wine' /v Version /d "$1"
    else
        wine_reg delete 'HKCU\Software\Wine' /v Version
    fi
}

# relay_run ARCH EXE TRACE ARG...: runs the program with the relay trace (and
# the version record Wine hands out, and the modules it loads) written to
# TRACE; returns the program's exit status.
relay_run() {
    local arch=$1 exe=$2 trace=$3
    shift 3
    WINEDEBUG=+relay,+ver,+loaddll wine_run "$arch" "$exe" "$@" >"$trace" 2>&1
}

# split_relay_args TEXT: splits a relay argument list (hex values, and
# pointers followed by their quoted text) into the array relay_args: a text
# where there is one, else the value.
split_relay_args() {
    local rest=$1 re='^([0-9a-fA-F]+)( "((\\.|[^"\\])*)")?(,|$)'
    relay_args=()
    while [[ -n $rest && $rest =~ $re ]]; do
        if [[ -n ${BASH_REMATCH[2]} ]]; then
            relay_args+=("\"${BASH_REMATCH[3]//\\\\/\\}\"")
        else
            relay_args+=("${BASH_REMATCH[1]}")
        fi
        rest=${rest:${#BASH_REMATCH[0]}}
    done
}

# relay_call_log EXE TRACE: prints, one a line, the traced calls that the
# program's own code made (made by the thread that loaded it, the program's
# only one, with a return address in the image of EXE: other processes of the
# trace, such as Wine's desktop, have their images at the same address), from
# its first SetErrorMode on, with the module handle and the error mode put in
# words so that runs and architectures compare.
relay_call_log() {
    local size line thread='' base=-1 end=-1 name='' args='' started='' module='' mode=''
    size=$(image_size "$1")
    local re_loaded='^([0-9a-f]+):trace:loaddll:.*Loaded L".*roomgauge\.exe" at ([0-9A-Fa-f]+)'
    local re_call='^([0-9a-f]+):Call (KERNEL32|user32)\.([A-Za-z]+)\((.*)\) ret=([0-9a-f]+)$'
    local re_ret='^([0-9a-f]+):Ret  (KERNEL32|user32)\.([A-Za-z]+)\(\) retval=([0-9a-f]+) ret=([0-9a-f]+)$'
    local -a relay_args
    while IFS= read -r line; do
        if [[ -z $thread && $line =~ $re_loaded ]]; then
            thread=${BASH_REMATCH[1]}
            base=$((16#${BASH_REMATCH[2]}))
            end=$((base + size))
            continue
        fi
        [[ -n $thread && $line == "$thread:"* ]] || continue
        if [[ $line =~ $re_call ]]; then
            local from=$((16#${BASH_REMATCH[5]}))
            ((from >= base && from < end)) || continue
            name=${BASH_REMATCH[3]} args=${BASH_REMATCH[4]}
        elif [[ -n $name && $line =~ $re_ret && ${BASH_REMATCH[3]} == "$name" ]] &&
            (((16#${BASH_REMATCH[5]}) >= base && (16#${BASH_REMATCH[5]}) < end)); then
            local value=$((16#${BASH_REMATCH[4]})) outcome
            ((value != 0)) && outcome=ok || outcome=failed
            split_relay_args "$args"
            if [[ $name == SetErrorMode ]]; then started=1; fi
            if [[ -z $started ]]; then
                name=
                continue
            fi
            case $name in
                SetErrorMode)
                    if [[ -n $mode ]] && (((16#${relay_args[0]}) == (mode | 0x8001))); then
                        echo "SetErrorMode(previous | 0x8001)"
                    else
                        echo "SetErrorMode(0x${relay_args[0]})"
                    fi
                    mode=$value
                    ;;
                LoadLibraryA)
                    module=$value
                    echo "LoadLibraryA(${relay_args[0]}) $outcome"
                    ;;
                GetProcAddress | FreeLibrary)
                    local handle=${relay_args[0]}
                    [[ -n $module ]] && (((16#$handle) == module)) && handle="that module"
                    echo "$name($handle${relay_args[1]:+, ${relay_args[1]}})${relay_args[1]:+ $outcome}"
                    ;;
                GetDiskFreeSpaceExA | GetDiskFreeSpaceA) echo "$name(${relay_args[0]}) $outcome" ;;
                GetLastError) echo "GetLastError() = $value" ;;
                MessageBoxA) echo "MessageBoxA(${relay_args[2]}, ${relay_args[1]}, 0x${relay_args[3]})" ;;
                *) echo "$name" ;;
            esac
            name=
        fi
    done <"$2"
}

# relay_query_ex DIR OUTCOME / relay_query_old DIR OUTCOME: the calls of one
# query, as relay_call_log prints them: the newer call, reached through the
# library, or the older one.
relay_query_ex() {
    printf '%s\n' GetVersionExA 'LoadLibraryA("KERNEL32.DLL") ok' \
        'GetProcAddress(that module, "GetDiskFreeSpaceExA") ok' \
        "GetDiskFreeSpaceExA(\"$1\") $2" 'FreeLibrary(that module)'
}
relay_query_old() { printf '%s\n' GetVersionExA "GetDiskFreeSpaceA(\"$1\") $2"; }

# check_relay ARCH EXE TRACE WANT_STATUS WANT_CALLS ARG...: one run with the
# relay trace; checks the exit status and the calls of relay_call_log, and
# prints them (or, on a difference, both lists and the trace's calls).
check_relay() {
    local arch=$1 exe=$2 trace=$3 want_status=$4 want_calls=$5 status=0 calls
    shift 5
    relay_run "$arch" "$exe" "$trace" "$@" || status=$?
    calls=$(relay_call_log "$exe" "$trace")
    if [[ $calls == "$want_calls" && $status == "$want_status" ]]; then
        check_result ok
        echo "$arch: roomgauge.exe $*: status $status, calls as expected:"
        indented '    ' "$calls"
    else
        check_result bad "$arch: roomgauge.exe $*: status $status (expected $want_status) or calls differ; expected, then seen:"
        indented '    want: ' "$want_calls"
        indented '    seen: ' "$calls"
        grep -E '(Call|Ret)  ?(KERNEL32|user32)\.|version_init|roomgauge\.exe" at' "$trace" |
            sed 's/^/    trace: /' | head -n 60 || true
    fi
}

# check_families ARCH EXE WORK ZDIR: runs the program under Wine's emulation
# of each system family, so that the version record the system hands out
# chooses the free-space call, and checks from the relay trace the calls of a
# passing and a failing query (WORK: a directory for the traces; ZDIR: the
# same directory as Windows sees it, where "missing" is missing).
check_families() {
    local arch=$1 exe=$2 work=$3 zdir=$4 version trace record numbers platform build family_ok query
    local missing="$zdir\\missing"
    relay_trace_start
    for version in win95 win98 nt40 winxp win10; do
        wine_version_set "$version"
        trace="$work/relay-$arch-$version.txt"
        # The system Wine plays, from the run itself: "got 4.0 platform 1
        # build 40003b6". (For Windows 8.1 and later, GetVersionExA tells a
        # program without a manifest that says otherwise 6.2, build 9200: the
        # NT family still.)
        local want
        want=$(
            # The family decides the calls; the record is read after the run.
            printf '%s\n' 'SetErrorMode(0x00000000)' 'SetErrorMode(previous | 0x8001)'
            [[ $version == win95 ]] && query=relay_query_old || query=relay_query_ex
            $query 'c:\' ok
            $query "$missing" failed
            printf '%s\n' 'GetLastError() = 2' \
                "MessageBoxA(\"$(message_text error-caption)\", \"$(message_text query-failed 2)\", 0x00000010)"
        )
        echo "$arch as $version:"
        check_relay "$arch" "$exe" "$trace" 99 "$want" 0 'c:\' 0 "$missing"
        record=$(sed -n 's/.*version_init got \([0-9.]*\) platform \([0-9]*\) build \([0-9a-f]*\).*/\1 \2 \3/p' \
            "$trace" | head -n 1)
        read -r numbers platform build <<<"$record"
        platform=${platform:-0}
        local build_low=$((16#${build:-0} & 0xffff))
        echo "$arch $version: Wine plays version $numbers, platform $platform, build low word $build_low"
        case $version in
            win95) family_ok=$((platform == 1 && build_low <= 1000)) ;;
            win98) family_ok=$((platform == 1 && build_low > 1000)) ;;
            *) family_ok=$((platform == 2)) ;;
        esac
        check_that "$arch $version: unexpected version record '$record'" test "$family_ok" == 1
    done
    wine_version_set ''
    relay_trace_end
}

# check_two_directories_calls ARCH EXE WORK ZDIR: two directories under one
# letter (ZDIR\data exists) are each a query of their own, with their own
# loading, lookup and release of the library, or the older call twice.
check_two_directories_calls() {
    local arch=$1 exe=$2 work=$3 zdir=$4 version query want
    local second="$zdir\\data"
    relay_trace_start
    for version in win95 win98 win10; do
        wine_version_set "$version"
        [[ $version == win95 ]] && query=relay_query_old || query=relay_query_ex
        want=$(
            printf '%s\n' 'SetErrorMode(0x00000000)' 'SetErrorMode(previous | 0x8001)'
            $query 'z:\' ok
            $query "$second" ok
        )
        echo "$arch as $version, two directories under one letter:"
        check_relay "$arch" "$exe" "$work/relay-$arch-two-$version.txt" 0 "$want" 1 'z:\' 1 "$second"
    done
    wine_version_set ''
    relay_trace_end
}

# check_folder_mount ARCH EXE WORK ZDIR: a second directory under the same
# letter that is a mount point of a smaller volume (an NTFS folder mount):
# under Wine, whose z: is /, a 1 MiB tmpfs mounted on WORK/tiny-ARCH (ZDIR is
# WORK as Windows sees it). The mount lives in a private mount namespace, held
# by a process of its own (5 minutes at most); the Wine server, which opens
# the directories, must run there too, so the one running is ended first, and
# the namespace's own before the namespace is left. Needs root and a private
# mount namespace: without, skip_or_fail.
check_folder_mount() {
    local arch=$1 exe=$2 work=$3 zdir=$4 holder own_namespace='' tick
    local mountpoint="$work/tiny-$arch" tiny="$zdir\\tiny-$arch"
    if [[ $(id -u) != 0 ]] || ! unshare -m --propagation private true 2>/dev/null; then
        skip_or_fail "$arch: the folder-mount cases need root and a private mount namespace" ||
            check_result bad "$arch: the folder-mount cases could not be run"
        return 0
    fi
    mkdir "$mountpoint"
    exe=$(realpath "$exe")
    unshare -m --propagation private sleep 300 &
    holder=$!
    for ((tick = 0; tick < 100; tick++)); do
        if [[ $(readlink "/proc/$holder/ns/mnt") != "$(readlink /proc/self/ns/mnt)" ]]; then
            own_namespace=1
            break
        fi
        sleep 0.1
    done
    wine_server_stop
    if [[ -n $own_namespace ]] && nsenter -t "$holder" -m mount -t tmpfs -o size=1m roomgauge "$mountpoint" &&
        wine_server_start nsenter -t "$holder" -m; then
        check_runs mount "$zdir" "$tiny" check_status_in "$holder" "$arch" "$exe"
    else
        check_result bad "$arch: no private mount namespace held, no tmpfs mounted at $mountpoint or no Wine server there"
    fi
    wine_server_stop nsenter -t "$holder" -m
    kill "$holder" 2>/dev/null || true
    wait "$holder" || true
    wine_server_start
}

# check_status_in HOLDER ARCH EXE WANT ARG...: check_status, run in the mount
# namespace of the process HOLDER (where the run starts in /: EXE is absolute).
check_status_in() {
    local holder=$1 arch=$2 exe=$3 want=$4 status=0
    shift 4
    local -a dll_path=()
    if [[ $arch == x86 ]]; then dll_path=("WINEDLLPATH=$wine_i386_dlls"); fi
    timeout 120 env "${dll_path[@]}" nsenter -t "$holder" -m "$wine_exe" "$exe" "$@" >/dev/null 2>&1 || status=$?
    if [[ $status == "$want" ]]; then
        check_result ok
    else
        check_result bad "$arch: roomgauge.exe $* in a mount namespace gave $status, expected $want"
    fi
}

# check_older_call_limit ARCH EXE: the older call's answer is kept just under
# 2 GiB by Wine when it plays Windows 95, so 2147 megabytes pass and 2148 fail
# on a disk with more room; the newer call sees the whole disk. Needs 3 GB
# free where the prefix is: with less, skip_or_fail.
check_older_call_limit() {
    local arch=$1 exe=$2 free_bytes
    free_bytes=$(df -B1 --output=avail "$WINEPREFIX" | tail -n 1)
    if ((free_bytes <= 3000000000)); then
        skip_or_fail "$arch: the 2 GiB limit of the older call needs 3 GB free, $free_bytes bytes are" ||
            check_result bad "$arch: the 2 GiB limit of the older call could not be checked"
        return 0
    fi
    wine_version_set win95
    check_status "$arch" "$exe" 0 2147 'c:\'
    check_status "$arch" "$exe" 250 2148 'c:\'
    wine_version_set win10
    check_status "$arch" "$exe" 0 2148 'c:\'
    wine_version_set ''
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

# build_boxprobe ARCH OUT: builds tests/windows/boxprobe.c (ROOT/tests/...)
# for ARCH into OUT.
build_boxprobe() {
    local arch=$1 out=$2 root
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    "$(mingw_triplet "$arch")-gcc" -std=c99 -O2 -Wall -Wextra -Werror -o "$out" "$root/tests/windows/boxprobe.c" \
        -luser32 -lgdi32
}

# check_box ARCH PROBE NAME STATUS CAPTION TEXT COMMANDLINE: the box of one
# run on the display, met as a user meets it: the probe (build_boxprobe, of
# the same ARCH) starts the program with COMMANDLINE, waits for its box, reads
# its caption, text (\n a line feed, \\ one backslash), icon and button,
# checks that the run waits for the user, presses OK and checks the status.
check_box() {
    local arch=$1 probe=$2 name=$3 report
    shift 3
    # To a file: Wine's own processes, which stay with the server, would hold
    # a pipe open.
    report=$(mktemp -p "$WINEPREFIX")
    if wine_run "$arch" "$probe" "$@" >"$report" 2>&1; then
        check_result ok
        echo "$arch box $name:"
    else
        check_result bad "$arch box $name, seen:"
    fi
    indented '    ' "$(<"$report")"
}

# check_boxes ARCH EXE PROBE ZDIR: the usage box, the absolute-path box and a
# failed query's box (ZDIR as Windows sees a directory without "missing").
# Needs a display (display_start) that Wine was started with.
check_boxes() {
    local arch=$1 exe=$2 probe=$3 zdir=$4 exe_win usage_text error_caption
    exe_win=$(wine_path "$exe")
    # As the box shows it, with \n for a line feed and \\ for one backslash.
    usage_text=$(message_text usage)
    usage_text=${usage_text//\\/\\\\}
    usage_text=${usage_text//$'\n'/\\n}
    error_caption=$(message_text error-caption)
    check_box "$arch" "$probe" usage 99 "$(message_text usage-caption)" "$usage_text" "\"$exe_win\""
    check_box "$arch" "$probe" absolute-path 99 "$error_caption" "$(message_text not-absolute)" \
        "\"$exe_win\" 5 d:data"
    check_box "$arch" "$probe" failed-query 2 "$error_caption" "$(message_text query-failed 2)" \
        "\"$exe_win\" 0 $zdir\\missing"
}

# wine_path PATH: the Windows name of a path of this machine (Wine's drive z:
# is the root of this machine).
wine_path() {
    local path
    path=$(realpath -m "$1")
    echo "z:${path//\//\\}"
}
