#!/usr/bin/env bash
# Cross-compiles the 32-bit and the 64-bit Windows program with mingw-w64,
# checks what they import and carry, and runs each under Wine (the 32-bit one
# in Wine's WoW64 mode, with Wine's 32-bit Windows DLLs that scripts/test.sh
# unpacks into build/libwine-i386): command lines whose answer shows in the
# exit status; the calls each system family makes, read from Wine's relay
# trace; and the message boxes on a virtual display, read and dismissed by a
# Windows test program. Needs g++-mingw-w64-i686, g++-mingw-w64-x86-64, wine64
# and xvfb. The pieces are the functions of scripts/wine-checks.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# shellcheck source=scripts/wine-checks.sh
. "$root/scripts/wine-checks.sh"

for arch in x86 x64; do
    cmake --preset "windows-$arch" >/dev/null
    cmake --build --preset "windows-$arch"
done

# A GUI-subsystem program that reaches GetDiskFreeSpaceExA only at run time.
for exe in build/windows-x86/roomgauge.exe build/windows-x64/roomgauge.exe; do
    headers=$(x86_64-w64-mingw32-objdump -p "$exe")
    check_that "$exe is not a GUI program" grep -q 'Subsystem.*(Windows GUI)' <<<"$headers"
    check_not "$exe imports GetDiskFreeSpaceExA" grep -qw GetDiskFreeSpaceExA <<<"$headers"
    check_that "$exe does not import GetDiskFreeSpaceA" grep -qw GetDiskFreeSpaceA <<<"$headers"
    dlls=$(sed -n 's/.*DLL Name: //p' <<<"$headers" | tr '[:upper:]' '[:lower:]' | sort | tr '\n' ' ')
    check_that "$exe needs: $dlls" test "$dlls" == "kernel32.dll msvcrt.dll user32.dll "
    echo "$exe: $(stat -c %s "$exe") bytes, imports from: $dlls"
done

# What a Windows program carries, read back from each program by windres: the
# application manifest and the version record with the project's version; and
# a stripped size of at most 24 KiB.
version=$(sed -n 's/^project(roomgauge VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
for arch in x86 x64; do
    exe=build/windows-$arch/roomgauge.exe
    resources=$("$(mingw_triplet "$arch")-windres" -J coff -O rc -i "$exe" | sed 's/""/"/g')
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
        check_that "$exe resources lack: $want" grep -qF -- "$want" <<<"$resources"
    done
    size=$(stat -c %s "$exe")
    check_that "$exe is $size bytes, more than 24576" test "$size" -le 24576
    echo "windows-$arch: roomgauge.exe $size bytes (at most 24576)"
done

wine_session_start
work=$(mktemp -d -p "$WINEPREFIX")
mkdir "$work/data"
zdir=$(wine_path "$work")

# The architectures that run here. The 32-bit program needs Wine's 32-bit
# DLLs, and a run of it that never started ends with 0 (or 1): so it is first
# seen to give an answer that only a run can give, and every check after that
# reads statuses other than 0, a relay trace and boxes.
arches=(x64)
if ! wine_use_i386_dlls "$root/build/libwine-i386/usr/lib/i386-linux-gnu/wine"; then
    skip_or_fail "x86: Wine's 32-bit DLLs are not in build/libwine-i386 (scripts/test.sh unpacks them)" ||
        check_result bad "x86: the 32-bit program cannot be run"
elif ! wine_program_runs x86 build/windows-x86/roomgauge.exe; then
    skip_or_fail "x86: 32-bit Windows programs do not run under Wine on this machine (roomgauge.exe 18446744073709 c:\\ did not give 250; see README)" ||
        check_result bad "x86: the 32-bit program cannot be run"
else
    arches+=(x86)
fi
echo "windows: runs under Wine for: ${arches[*]}"

for arch in "${arches[@]}"; do
    exe=build/windows-$arch/roomgauge.exe
    # Without a display, Wine's message boxes return at once. The first run
    # is the one that shows that the program runs.
    check_status "$arch" "$exe" 250 18446744073709 'c:\'
    check_status "$arch" "$exe" 0 0 'c:\'
    check_status "$arch" "$exe" 0 0
    check_status "$arch" "$exe" 0 0 "$zdir\\data"
    check_status "$arch" "$exe" 0 0 "$zdir\\data" 0 'c:\'
    check_status "$arch" "$exe" 0 1 "$zdir" 1 'Z:\tmp'
    check_status "$arch" "$exe" 250 18446744073710 'c:\'
    check_status "$arch" "$exe" 250 ' -1'
    check_status "$arch" "$exe" 250 0 'c:\' 18446744073709 "$zdir"
    check_status "$arch" "$exe" 15 0 "$zdir\\missing\\x"
    check_status "$arch" "$exe" 15 0 'c:\' 0 "$zdir\\missing\\x"
    # Two directories under one letter are both queried, each for the sum: a
    # missing second directory is reported.
    check_status "$arch" "$exe" 15 5 'z:\' 5 "$zdir\\missing\\x"
    # Wine reports a missing last component as ERROR_FILE_NOT_FOUND (2): the
    # first query's code becomes the status, the second's makes it 99.
    check_status "$arch" "$exe" 2 0 "$zdir\\missing"
    check_status "$arch" "$exe" 99 0 'c:\' 0 "$zdir\\missing"
    check_status "$arch" "$exe" 99
    check_status "$arch" "$exe" 99 5 -x
    check_status "$arch" "$exe" 99 5 'a:\'
    check_status "$arch" "$exe" 99 5 'd:data'
    check_status "$arch" "$exe" 99 5 'c:\' 7

    check_folder_mount "$arch" "$exe" "$work" "$zdir"
    check_families "$arch" "$exe" "$work" "$zdir"
    check_two_directories_calls "$arch" "$exe" "$work" "$zdir"
    check_older_call_limit "$arch" "$exe"
done

# The boxes: the runs so far had no display; Wine's desktop process starts
# anew with one.
wine_server_restart
display_start 1024x768x24
echo "boxes on display $DISPLAY"
for arch in "${arches[@]}"; do
    probe="$work/boxprobe-$arch.exe"
    build_boxprobe "$arch" "$probe"
    check_boxes "$arch" "build/windows-$arch/roomgauge.exe" "$probe" "$zdir"
done
wine_server_restart
display_stop

check_summary windows
