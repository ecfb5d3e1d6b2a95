#!/usr/bin/env bash
# Cross-compiles the 32-bit and the 64-bit Windows program with mingw-w64,
# checks what they import and carry, their size and that builds at other
# paths give the same bytes, and runs each under Wine (the 32-bit one
# in Wine's WoW64 mode, with Wine's 32-bit Windows DLLs that scripts/test.sh
# unpacks into build/libwine-i386): command lines whose answer shows in the
# exit status; the calls each system family makes, read from Wine's relay
# trace; and the message boxes on a virtual display, read and dismissed by a
# Windows test program. Before Wine, both programs run in a CPU emulator with
# a scripted Windows (tests/windows), on every machine. Needs
# g++-mingw-w64-i686, g++-mingw-w64-x86-64, wine64, xvfb and python3-unicorn.
# The pieces are the functions of scripts/wine-checks.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# shellcheck source=scripts/wine-checks.sh
. "$root/scripts/wine-checks.sh"

for arch in x86 x64; do
    cmake --preset "windows-$arch" >/dev/null
    cmake --build --preset "windows-$arch"
done

# A GUI-subsystem program that reaches GetDiskFreeSpaceExA only at run time and
# imports from KERNEL32 and USER32 alone, only functions that the first
# Windows 95 release and NT 4 both have (this list says so, not what Wine
# happens to offer). The 32-bit program declares Windows 4.0 in its header.
allowed_imports=(KERNEL32.dll:ExitProcess KERNEL32.dll:GetCommandLineA KERNEL32.dll:GetVersionExA
    KERNEL32.dll:LoadLibraryA KERNEL32.dll:GetProcAddress KERNEL32.dll:FreeLibrary
    KERNEL32.dll:GetDiskFreeSpaceA KERNEL32.dll:GetLastError KERNEL32.dll:SetErrorMode
    KERNEL32.dll:IsDBCSLeadByte KERNEL32.dll:GetProcessHeap KERNEL32.dll:HeapAlloc
    KERNEL32.dll:HeapFree USER32.dll:MessageBoxA)
# Prints DLL:function for each import of objdump -p's listing.
import_list() {
    awk '/DLL Name:/ { dll = $3; next }
        dll != "" && NF == 3 && $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ { print dll ":" $3; next }
        dll != "" && NF == 0 { dll = "" }'
}
is_allowed_import() { [[ " ${allowed_imports[*]} " == *" $1 "* ]]; }
for exe in build/windows-x86/roomgauge.exe build/windows-x64/roomgauge.exe; do
    headers=$(x86_64-w64-mingw32-objdump -p "$exe")
    check_that "$exe is not a GUI program" grep -q 'Subsystem.*(Windows GUI)' <<<"$headers"
    check_not "$exe imports GetDiskFreeSpaceExA" grep -qw GetDiskFreeSpaceExA <<<"$headers"
    check_that "$exe does not import GetDiskFreeSpaceA" grep -qw GetDiskFreeSpaceA <<<"$headers"
    dlls=$(sed -n 's/.*DLL Name: //p' <<<"$headers" | tr '[:upper:]' '[:lower:]' | sort | tr '\n' ' ')
    check_that "$exe needs: $dlls" test "$dlls" == "kernel32.dll user32.dll "
    imports=$(import_list <<<"$headers")
    check_that "$exe: no import read" test -n "$imports"
    for import in $imports; do
        check_that "$exe imports $import" is_allowed_import "$import"
    done
    echo "$exe: $(stat -c %s "$exe") bytes, imports: $(tr '\n' ' ' <<<"$imports")"
done
x86_headers=$(x86_64-w64-mingw32-objdump -p build/windows-x86/roomgauge.exe)
for field in MajorOSystemVersion:4 MinorOSystemVersion:0 MajorSubsystemVersion:4 MinorSubsystemVersion:0; do
    value=$(awk -v name="${field%:*}" '$1 == name { print $2 }' <<<"$x86_headers")
    check_that "windows-x86: ${field%:*} is '$value', not ${field#*:}" test "$value" == "${field#*:}"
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
    check_that "$exe is $size bytes, more than 12288" test "$size" -le 12288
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
        check_that "windows-$arch: the build in $copy differs" cmp -s "$exe" "$copy/$exe"
    done
    echo "windows-$arch: three builds at three paths, SHA-256 $(sha256sum "$exe" "$copies/one/$exe" \
        "$copies/the-second-copy/$exe" | cut -c1-64 | uniq | tr '\n' ' ')"
done
rm -rf "$copies"

# Both programs, instruction by instruction, in a CPU emulator over a
# scripted Windows of the tests' own (tests/windows/emulator.py, with
# Debian's Python and python3-unicorn): the check runs below, each family's
# call, the older call's arithmetic, the merge, failures Wine cannot make
# happen (a library, a function or an allocation missing), x86 giving what
# x64 gives, and the runner's own refusals. Runs on every machine, 32-bit
# code or not.
emulator_start=$SECONDS
emulator_result=passed
if ! ROOMGAUGE_EXE_X86="$root/build/windows-x86/roomgauge.exe" \
    ROOMGAUGE_EXE_X64="$root/build/windows-x64/roomgauge.exe" \
    /usr/bin/python3 -B -m unittest discover -s "$root/tests/windows" -p 'test_*.py'; then
    emulator_result=failed
fi
check_that "the emulator's runs of the x86 and x64 programs failed" test "$emulator_result" == passed
echo "windows: the emulator's runs of both programs $emulator_result in $((SECONDS - emulator_start)) s"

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
elif ! wine_runs_32bit_code "$work"; then
    # Not a skip of ours: the machine cannot run what is to be checked, as a
    # program that does nothing but end shows. Said loudly, also under CI.
    echo "NOTICE: this machine runs no 32-bit x86 code (a 32-bit Windows program that only ends" \
        "with status 123 did not); the 32-bit program's runs under Wine cannot be made here." \
        "The emulator ran the 32-bit program above through these runs' cases and more" \
        "($emulator_result); what only Wine shows (a real implementation's answers, boxes on a" \
        "display) is left out for it (see README)"
elif ! wine_program_runs x86 build/windows-x86/roomgauge.exe; then
    check_result bad "x86: 32-bit code runs here, but roomgauge.exe 18446744073709 c:\\ did not give 250"
else
    arches+=(x86)
fi
echo "windows: runs under Wine for: ${arches[*]}"

for arch in "${arches[@]}"; do
    exe=build/windows-$arch/roomgauge.exe
    # Without a display, Wine's message boxes return at once: only the
    # statuses are read here.
    check_runs plain "$zdir" '' check_status "$arch" "$exe"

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
