# shellcheck shell=bash
# shellcheck disable=SC2154
# Sourced by windows-check.sh (uses its wine, work, zdir, run and result).
#
# Runs the 64-bit program under Wine's emulation of each system family (the
# Version value under HKCU\Software\Wine), so that the version record the
# system hands out chooses the free-space call, and reads from Wine's relay
# trace the calls the program itself makes, in order, for each query.

exe64=build/windows-x64/roomgauge.exe
image_size=$((16#$(x86_64-w64-mingw32-objdump -p "$exe64" | awk '$1 == "SizeOfImage" { print $2 }')))

wine_reg() { timeout 60 "$wine" reg "$@" /f >/dev/null 2>&1 || result bad "wine reg $*"; }

# Only these calls are traced; each query's whole story is told by them.
relay_calls=(KERNEL32.SetErrorMode KERNEL32.GetVersionExA KERNEL32.LoadLibraryA KERNEL32.GetProcAddress
    KERNEL32.GetDiskFreeSpaceExA KERNEL32.GetDiskFreeSpaceA KERNEL32.FreeLibrary KERNEL32.GetLastError
    user32.MessageBoxA)
wine_reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /d "$(IFS=';' && echo "${relay_calls[*]}")"

# Splits a relay argument list (hex values, and pointers followed by their
# quoted text) into the array relay_args: a text where there is one, else the
# value.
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

# Prints, one a line, the traced calls that the program's own code made (on
# the thread that loaded it, with their return address in its image: other
# Wine processes of the run log to the same trace, and their images may lie at
# the same address), from its first SetErrorMode on, with the module handle
# and the error mode put in words so that runs compare.
call_log() {
    local line base=-1 end=-1 thread='' name='' args='' started='' module='' mode=''
    local re_loaded='^([0-9a-f]+):.*Loaded L".*roomgauge\.exe" at ([0-9A-Fa-f]+)'
    local re_call='^([0-9a-f]+):Call (KERNEL32|user32)\.([A-Za-z]+)\((.*)\) ret=([0-9a-f]+)$'
    local re_ret='^([0-9a-f]+):Ret  (KERNEL32|user32)\.([A-Za-z]+)\(\) retval=([0-9a-f]+) ret=([0-9a-f]+)$'
    while IFS= read -r line; do
        if [[ $line =~ $re_loaded ]]; then
            thread=${BASH_REMATCH[1]}
            base=$((16#${BASH_REMATCH[2]}))
            end=$((base + image_size))
        elif [[ $line =~ $re_call && ${BASH_REMATCH[1]} == "$thread" ]]; then
            local from=$((16#${BASH_REMATCH[5]}))
            ((from >= base && from < end)) || continue
            name=${BASH_REMATCH[3]} args=${BASH_REMATCH[4]}
        elif [[ -n $name && $line =~ $re_ret && ${BASH_REMATCH[1]} == "$thread" &&
            ${BASH_REMATCH[3]} == "$name" ]] &&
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
    done
}

# The calls of one query: the newer call, reached through the library, or the
# older one.
query_ex() {
    printf '%s\n' GetVersionExA 'LoadLibraryA("KERNEL32.DLL") ok' \
        'GetProcAddress(that module, "GetDiskFreeSpaceExA") ok' \
        "GetDiskFreeSpaceExA(\"$1\") $2" 'FreeLibrary(that module)'
}
query_old() { printf '%s\n' GetVersionExA "GetDiskFreeSpaceA(\"$1\") $2"; }

missing="$zdir\\missing"
for version in win95 win98 nt40 winxp win10; do
    wine_reg add 'HKCU\Software\Wine' /v Version /d "$version"
    trace="$work/relay-$version.txt"
    status=0
    WINEDEBUG=+relay,+ver,+loaddll timeout 120 "$wine" "$exe64" 0 'c:\' 0 "$missing" >"$trace" 2>&1 ||
        status=$?

    # The system Wine plays: "got 4.0 platform 1 build 40003b6". (For Windows
    # 8.1 and later, GetVersionExA tells a program without a manifest that says
    # otherwise 6.2, build 9200: the NT family still.)
    record=$(sed -n 's/.*version_init got \([0-9.]*\) platform \([0-9]*\) build \([0-9a-f]*\).*/\1 \2 \3/p' "$trace" |
        head -n 1)
    read -r numbers platform build <<<"$record"
    build_low=$((16#${build:-0} & 0xffff))
    echo "$version: Wine plays version $numbers, platform $platform, build low word $build_low"
    case $version in
        win95) [[ $platform == 1 ]] && ((build_low <= 1000)) && family='old' || family='wrong' ;;
        win98) [[ $platform == 1 ]] && ((build_low > 1000)) && family='ex' || family='wrong' ;;
        *) [[ $platform == 2 ]] && family='ex' || family='wrong' ;;
    esac
    [[ $family != wrong ]] && result ok || result bad "$version: unexpected version record '$record'"

    [[ $family == old ]] && query=query_old || query=query_ex
    expected=$(
        printf '%s\n' 'SetErrorMode(0x00000000)' 'SetErrorMode(previous | 0x8001)'
        $query 'c:\' ok
        $query "$missing" failed
        printf '%s\n' 'GetLastError() = 2' \
            'MessageBoxA("KOVA error message", "Error with DDriveFree RC = 2", 0x00000010)'
    )
    actual=$(call_log <"$trace")
    if [[ $actual == "$expected" && $status == 99 ]]; then
        result ok
        echo "$version: calls for a passing and a failing query, as expected, status $status:"
        echo "$actual" | sed 's/^/    /'
    else
        result bad "$version: calls or status ($status, expected 99) differ; expected, then seen:"
        echo "$expected" | sed 's/^/    want: /'
        echo "$actual" | sed 's/^/    seen: /'
        grep -E '(Call|Ret)  ?(KERNEL32|user32)\.|version_init|roomgauge\.exe" at' "$trace" |
            sed 's/^/    trace: /' | head -n 60
    fi
done

# Two directories under one letter: each is a query of its own, with its own
# loading, lookup and release of the library, or the older call twice.
merged="$zdir\\data"
for version in win95 win98 win10; do
    wine_reg add 'HKCU\Software\Wine' /v Version /d "$version"
    trace="$work/relay-merged-$version.txt"
    status=0
    WINEDEBUG=+relay,+loaddll timeout 120 "$wine" "$exe64" 1 'z:\' 1 "$merged" >"$trace" 2>&1 || status=$?
    [[ $version == win95 ]] && query=query_old || query=query_ex
    expected=$(
        printf '%s\n' 'SetErrorMode(0x00000000)' 'SetErrorMode(previous | 0x8001)'
        $query 'z:\' ok
        $query "$merged" ok
    )
    actual=$(call_log <"$trace")
    if [[ $actual == "$expected" && $status == 0 ]]; then
        result ok
        echo "$version: calls for two directories under one letter, as expected, status $status:"
        echo "$actual" | sed 's/^/    /'
    else
        result bad "$version: calls or status ($status, expected 0) for two directories under one letter differ:"
        echo "$expected" | sed 's/^/    want: /'
        echo "$actual" | sed 's/^/    seen: /'
    fi
done

# The older call's answer is kept just under 2 GiB by Wine when it plays
# Windows 95, so 2147 megabytes pass and 2148 fail on a disk with more room;
# the newer call sees the whole disk.
free_bytes=$(df -B1 --output=avail "$WINEPREFIX" | tail -n 1)
if ((free_bytes > 3000000000)); then
    wine_reg add 'HKCU\Software\Wine' /v Version /d win95
    run 0 2147 'c:\'
    run 250 2148 'c:\'
    wine_reg add 'HKCU\Software\Wine' /v Version /d win10
    run 0 2148 'c:\'
else
    echo "skipped the 2 GiB limit of the older call: only $free_bytes bytes free"
fi
wine_reg delete 'HKCU\Software\Wine' /v Version
wine_reg delete 'HKCU\Software\Wine\Debug' /v RelayInclude
