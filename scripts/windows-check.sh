#!/usr/bin/env bash
# Cross-compiles the 32-bit and the 64-bit Windows program with mingw-w64,
# checks what they import, their size and that builds at other paths give
# the same bytes, and runs the 64-bit one under Wine: command lines whose
# answer shows in the exit status; the calls each system family makes,
# read from Wine's relay trace; and the message boxes on a virtual display,
# read and dismissed by a Windows test program. (32-bit programs cannot run on
# this machine.) Needs g++-mingw-w64-i686, g++-mingw-w64-x86-64, wine64 and
# xvfb.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

for arch in x86 x64; do
    cmake --preset "windows-$arch" >/dev/null
    cmake --build --preset "windows-$arch"
done

passed=0 failed=0
result() {
    if [[ $1 == ok ]]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $2"; fi
}

# A GUI-subsystem program that reaches GetDiskFreeSpaceExA only at run time and
# imports from KERNEL32 and USER32 alone, only functions that the first
# Windows 95 release and NT 4 both have (this list says so, not what Wine
# happens to offer). The 32-bit program declares Windows 4.0 in its header.
allowed_imports=(KERNEL32.dll:ExitProcess KERNEL32.dll:GetCommandLineA KERNEL32.dll:GetVersionExA
    KERNEL32.dll:LoadLibraryA KERNEL32.dll:GetProcAddress KERNEL32.dll:FreeLibrary
    KERNEL32.dll:GetDiskFreeSpaceA KERNEL32.dll:GetLastError KERNEL32.dll:SetErrorMode
    KERNEL32.dll:IsDBCSLeadByte KERNEL32.dll:GetProcessHeap KERNEL32.dll:HeapAlloc
    KERNEL32.dll:HeapReAlloc KERNEL32.dll:HeapFree USER32.dll:MessageBoxA)
# Prints DLL:function for each import of objdump -p's listing.
import_list() {
    awk '/DLL Name:/ { dll = $3; next }
        dll != "" && NF == 3 && $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ { print dll ":" $3; next }
        dll != "" && NF == 0 { dll = "" }'
}
for exe in build/windows-x86/roomgauge.exe build/windows-x64/roomgauge.exe; do
    headers=$(x86_64-w64-mingw32-objdump -p "$exe")
    grep -q 'Subsystem.*(Windows GUI)' <<<"$headers" && result ok || result bad "$exe is not a GUI program"
    grep -qw GetDiskFreeSpaceExA <<<"$headers" && result bad "$exe imports GetDiskFreeSpaceExA" || result ok
    grep -qw GetDiskFreeSpaceA <<<"$headers" && result ok || result bad "$exe does not import GetDiskFreeSpaceA"
    dlls=$(sed -n 's/.*DLL Name: //p' <<<"$headers" | tr '[:upper:]' '[:lower:]' | sort | tr '\n' ' ')
    [[ $dlls == "kernel32.dll user32.dll " ]] && result ok || result bad "$exe needs: $dlls"
    imports=$(import_list <<<"$headers")
    [[ -n $imports ]] && result ok || result bad "$exe: no import read"
    for import in $imports; do
        [[ " ${allowed_imports[*]} " == *" $import "* ]] && result ok || result bad "$exe imports $import"
    done
    echo "$exe: $(stat -c %s "$exe") bytes, imports: $(tr '\n' ' ' <<<"$imports")"
done
x86_headers=$(x86_64-w64-mingw32-objdump -p build/windows-x86/roomgauge.exe)
for field in MajorOSystemVersion:4 MinorOSystemVersion:0 MajorSubsystemVersion:4 MinorSubsystemVersion:0; do
    value=$(awk -v name="${field%:*}" '$1 == name { print $2 }' <<<"$x86_headers")
    [[ $value == "${field#*:}" ]] && result ok || result bad "windows-x86: ${field%:*} is '$value', not ${field#*:}"
done
echo "windows-x86: operating system $(awk '$1 == "MajorOSystemVersion" { print $2 }' <<<"$x86_headers").$(
    awk '$1 == "MinorOSystemVersion" { print $2 }' <<<"$x86_headers"), subsystem $(
    awk '$1 == "MajorSubsystemVersion" { print $2 }' <<<"$x86_headers").$(
    awk '$1 == "MinorSubsystemVersion" { print $2 }' <<<"$x86_headers")"

# What a Windows program carries, read back from each program by windres: the
# application manifest and the version record with the project's version; and
# a stripped size of at most 12 KiB, shown beside the floor: a plain C program
# making the same calls with no run-time and the same resources
# (bench/windows-floor.c).
version=$(sed -n 's/^project(roomgauge VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
for arch in x86 x64; do
    exe=build/windows-$arch/roomgauge.exe
    windres=$([[ $arch == x86 ]] && echo i686 || echo x86_64)-w64-mingw32-windres
    resources=$("$windres" -J coff -O rc -i "$exe" | sed 's/""/"/g')
    for want in '1 24 /* RT_MANIFEST */' '<requestedExecutionLevel level="asInvoker" uiAccess="false"/>' \
        '<supportedOS Id="{e2011457-1546-43c5-a5fe-008deee3d3f0}"/>' \
        '<supportedOS Id="{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"/>' \
        '<supportedOS Id="{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"/>' \
        '<supportedOS Id="{1f676c76-80e1-4239-95bb-83d0f6d0da78}"/>' \
        '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>' \
        '<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>' \
        '<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2</dpiAwareness>' \
        'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' \
        '1 VERSIONINFO' "FILEVERSION ${version//./, }, 0" "PRODUCTVERSION ${version//./, }, 0" \
        'VALUE "ProductName", "roomgauge"' 'VALUE "FileDescription", "' \
        'VALUE "OriginalFilename", "roomgauge.exe"' 'VALUE "InternalName", "roomgauge"' \
        "VALUE \"FileVersion\", \"$version\"" "VALUE \"ProductVersion\", \"$version\""; do
        grep -qF -- "$want" <<<"$resources" && result ok || result bad "$exe resources lack: $want"
    done
    size=$(stat -c %s "$exe")
    ((size <= 12288)) && result ok || result bad "$exe is $size bytes, more than 12288"
    floor_exe=build/windows-$arch/windows-floor.exe
    bench/windows-floor.sh "$arch" "build/windows-$arch" "$floor_exe"
    floor=$(stat -c %s "$floor_exe")
    echo "windows-$arch: roomgauge.exe $size bytes (at most 12288), floor $floor bytes," \
        "$(awk "BEGIN { printf \"%.2f\", $size / $floor }") times the floor"
done

# The same bytes from every build: these sources, copied to two other paths
# of different lengths and built there one after the other, give the same
# programs as the build here.
copies=$(mktemp -d)
for copy in "$copies/one" "$copies/the-second-copy"; do
    mkdir "$copy"
    tar -C "$root" --exclude=./build --exclude=./.git --exclude=./.cache -cf - . | tar -C "$copy" -xf -
    for arch in x86 x64; do
        (cd "$copy" && cmake --preset "windows-$arch" >/dev/null && cmake --build --preset "windows-$arch" >/dev/null)
    done
done
for arch in x86 x64; do
    exe=build/windows-$arch/roomgauge.exe
    for copy in "$copies/one" "$copies/the-second-copy"; do
        cmp -s "$exe" "$copy/$exe" && result ok || result bad "windows-$arch: the build in $copy differs"
    done
    echo "windows-$arch: three builds at three paths, SHA-256 $(sha256sum "$exe" "$copies/one/$exe" \
        "$copies/the-second-copy/$exe" | cut -c1-64 | uniq | tr '\n' ' ')"
done
rm -rf "$copies"

. "$root/scripts/wine-session.sh"
start_wine_session
# A box blocks the run until someone dismisses it: the display is only given
# to the runs that read their boxes.
unset DISPLAY
work=$(mktemp -d -p "$WINEPREFIX")
mkdir "$work/data"
# Wine's drive z: is the root of this machine.
zdir="z:${work//\//\\}"

# Without a display, Wine's message boxes return at once.
# run EXPECTED_STATUS ARG...
run() {
    local want=$1 status
    shift
    status=0
    timeout 120 "$wine" build/windows-x64/roomgauge.exe "$@" >/dev/null 2>&1 || status=$?
    if [[ $status == "$want" ]]; then result ok; else result bad "roomgauge.exe $* gave $status, expected $want"; fi
}
run 0 0 'c:\'
run 0 0
run 0 0 "$zdir\\data"
run 0 0 "$zdir\\data" 0 'c:\'
run 0 1 "$zdir" 1 'Z:\tmp'
run 250 18446744073709 'c:\'
run 250 18446744073710 'c:\'
run 250 ' -1'
run 250 0 'c:\' 18446744073709 "$zdir"
run 15 0 "$zdir\\missing\\x"
run 15 0 'c:\' 0 "$zdir\\missing\\x"
# Two directories under one letter are both queried, each for the sum: a
# missing second directory is reported.
run 15 5 'z:\' 5 "$zdir\\missing\\x"
# Wine reports a missing last component as ERROR_FILE_NOT_FOUND (2): the
# first query's code becomes the status, the second's makes it 99.
run 2 0 "$zdir\\missing"
run 99 0 'c:\' 0 "$zdir\\missing"
run 99
run 99 5 -x
run 99 5 'a:\'
run 99 5 'd:data'
run 99 5 'c:\' 7

# A second directory under the same letter that is a mount point of a smaller
# volume (an NTFS folder mount): under Wine, whose z: is /, a 1 MiB tmpfs
# mounted under a directory of z:\. The mount lives in a private mount
# namespace, held by a process of its own (5 minutes at most); the Wine server,
# which opens the directories, must run there too, so the one running is ended
# first, and the namespace's own before the namespace is left.
mkdir "$work/tiny"
tiny="$zdir\\tiny"
if [[ $(id -u) == 0 ]] && unshare -m --propagation private true 2>/dev/null; then
    unshare -m --propagation private sleep 300 &
    holder=$!
    own_namespace=''
    for ((tick = 0; tick < 100; tick++)); do
        if [[ $(readlink "/proc/$holder/ns/mnt") != "$(readlink /proc/self/ns/mnt)" ]]; then
            own_namespace=1
            break
        fi
        sleep 0.1
    done
    in_holder=(nsenter -t "$holder" -m)
    timeout 60 "$wineserver" -k >/dev/null 2>&1 || true
    timeout 60 "$wineserver" -w >/dev/null 2>&1 || true
    if [[ -n $own_namespace ]] && "${in_holder[@]}" mount -t tmpfs -o size=1m roomgauge "$work/tiny"; then
        # run_mounted EXPECTED_STATUS ARG...: run, in the namespace (where
        # nsenter starts in /).
        run_mounted() {
            local want=$1 status=0
            shift
            timeout 120 "${in_holder[@]}" "$wine" "$root/build/windows-x64/roomgauge.exe" "$@" >/dev/null 2>&1 ||
                status=$?
            [[ $status == "$want" ]] && result ok || result bad "roomgauge.exe $* over a tmpfs gave $status, expected $want"
        }
        run_mounted 0 1 "$tiny"
        run_mounted 250 2 "$tiny"
        run_mounted 250 1 'z:\' 2 "$tiny"
        run_mounted 250 2 "$tiny" 1 'z:\'
        run_mounted 0 0 'z:\' 1 "$tiny"
    else
        result bad "no private mount namespace held, or no tmpfs mounted at $work/tiny"
    fi
    timeout 60 "${in_holder[@]}" "$wineserver" -k >/dev/null 2>&1 || true
    timeout 60 "${in_holder[@]}" "$wineserver" -w >/dev/null 2>&1 || true
    kill "$holder" 2>/dev/null || true
    wait "$holder" || true
elif [[ ${CI:-} == true ]]; then
    result bad "a tmpfs under z:\\ needs root and a private mount namespace under CI"
else
    echo "notice: not root or no private mount namespace: the folder-mount cases are skipped"
fi

. "$root/scripts/windows-check-families.sh"
. "$root/scripts/windows-check-boxes.sh"

echo "windows: $passed passed, $failed failed"
[[ $failed == 0 ]]
