#!/usr/bin/env bash
# The test command: installs whatever is missing (scripts/setup.sh), then
# builds and runs every test, stage by stage in this order:
#   tests          the program's tests (the tests preset) and the end-to-end
#                  script on its glibc program
#   musl           the shipped Linux programs (static against musl; x86-64,
#                  and arm64 under qemu-user) from the outside, with the test
#                  helpers of the tests preset
#   sanitize       the tests and the room test under AddressSanitizer and
#                  UndefinedBehaviorSanitizer
#   guest          the shipped x86-64 program's rows on a full Debian kernel
#                  (disk quotas, the kernel's FAT, exFAT and NTFS, f2fs, NFS),
#                  booted in qemu (tests/guest/run.sh)
#   fuzz           a short run of every fuzzer
#   bench          a build of the benchmarks, so that they keep compiling
#   windows        the Windows programs and their checks (cross-compiled, both
#                  read back, run in a CPU emulator over a scripted Windows
#                  and under Wine)
#   windows-tests  the logic, out-of-memory and text-matching tests built for
#                  32-bit and for 64-bit Windows and run under Wine
#   release-files  the release check (the release files built twice and
#                  compared, linted, the package installed and removed)
#
#   scripts/test.sh                 every stage
#   scripts/test.sh STAGE...        the stages named, in the order given
#   scripts/test.sh --list          the stages' names
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

stages=(tests musl sanitize guest fuzz bench windows windows-tests release-files)
if [[ ${1:-} == --list ]]; then
    printf '%s\n' "${stages[@]}"
    exit 0
fi
for stage in "$@"; do
    if [[ " ${stages[*]} " != *" $stage "* ]]; then
        echo "scripts/test.sh: no stage named '$stage'; the stages are: ${stages[*]}" >&2
        exit 2
    fi
done
(($#)) || set -- "${stages[@]}"

# shellcheck source=scripts/wine-session.sh
. "$root/scripts/wine-session.sh"
# shellcheck source=scripts/skip-or-fail.sh
. "$root/scripts/skip-or-fail.sh"
scripts/setup.sh
# Absolute: Wine resolves a relative WINEDLLPATH against its own directory.
i386_dlls=$root/build/libwine-i386

stage_tests() {
    echo "== the program's tests"
    cmake --workflow --preset tests
}

# The shipped Linux programs (static against musl): the end-to-end script and
# the room test on the x86-64 program, the end-to-end script on the arm64 one
# under qemu-user, with the test helpers of the tests preset (built here when
# this stage runs alone).
stage_musl() {
    [[ -f build/tests/CMakeCache.txt ]] || cmake --preset tests
    cmake --build --preset tests --target roomgauge_stderr_pipe roomgauge_split_line roomgauge_test_fs
    local arch
    for arch in x64 arm64; do
        echo "== shipped Linux program, $arch: build and tests"
        cmake --workflow --preset "linux-musl-$arch"
    done
}

stage_sanitize() {
    echo "== sanitizer build and tests"
    cmake --preset sanitize
    cmake --build --preset sanitize
    ctest --preset sanitize
}

# The shipped x86-64 program, built here too (with the helpers its build's
# configure asks for) when this stage runs alone; every row is printed.
stage_guest() {
    echo "== the rows in a guest: a full Debian kernel in qemu"
    [[ -f build/tests/CMakeCache.txt ]] || cmake --preset tests
    cmake --build --preset tests --target roomgauge_stderr_pipe roomgauge_test_fs
    cmake --preset linux-musl-x64
    cmake --build --preset linux-musl-x64
    ctest --preset guest --verbose
}

stage_fuzz() {
    echo "== fuzzers, 25 seconds each"
    fuzz/run-fuzz.sh 25
}

stage_bench() {
    echo "== benchmarks build"
    cmake --preset bench
    cmake --build --preset bench
}

stage_windows() {
    local windows_start=$SECONDS
    echo "== Windows programs and their checks"
    cmake --preset windows
    cmake --build --preset windows
    ctest --preset windows
    # Why a check was skipped (CTest itself shows only that it was), said once.
    grep -h '^SKIPPED: ' build/windows/Testing/Temporary/LastTest.log | sort -u | sed 's/^SKIPPED:/NOTICE: skipped:/' ||
        true
    echo "(the Windows programs' checks took $((SECONDS - windows_start)) s)"
}

# The Windows builds of the tests run under Wine, one Wine server a run (see
# tests/wine-run.sh); should a run end before its cleanup, the server is ended
# at exit.
stop_wine_tests() {
    local arch
    for arch in x86 x64; do
        tests/wine-run.sh "build/windows-$arch-tests/wineprefix" none --stop
    done
}
stage_windows_tests() {
    local tests_start=$SECONDS arch
    trap stop_wine_tests EXIT
    for arch in x64 x86; do
        echo "== Windows tests, $arch, build"
        cmake --preset "windows-$arch-tests"
        cmake --build --preset "windows-$arch-tests"
    done
    echo "== Windows tests under Wine, x64"
    ctest --preset windows-x64-tests
    echo "== Windows tests under Wine, x86"
    # Where 32-bit programs cannot run under Wine, the tests' discovery fails
    # without saying why: whether one runs is asked first. As in the Windows
    # checks, a skip names its cause: the DLLs missing (ours to mend, so no
    # skip under CI), or the machine unable to run 32-bit code (said also
    # under CI: no 32-bit program could run there).
    local dlls=$i386_dlls/usr/lib/i386-linux-gnu/wine
    if ! (wine_use_i386_dlls "$dlls"); then
        skip_or_fail "the 32-bit Windows tests: Wine's 32-bit DLLs are not in $dlls (scripts/setup.sh unpacks them)" ||
            return 1
    elif ! (wine_session_start && wine_use_i386_dlls "$dlls" && wine_runs_32bit_code "$WINEPREFIX"); then
        echo "NOTICE: this machine runs no 32-bit x86 code under Wine (see docs/windows.md): the 32-bit" \
            "Windows tests are built but cannot be run here"
    else
        ctest --preset windows-x86-tests
    fi
    echo "(the Windows tests took $((SECONDS - tests_start)) s)"
}

stage_release_files() {
    echo "== release files"
    scripts/release-check.sh
}

for stage in "$@"; do
    "stage_${stage//-/_}"
done
