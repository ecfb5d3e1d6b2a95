#!/usr/bin/env bash
# Installs whatever is missing (Debian packages, Wine's 32-bit Windows DLLs
# and musl's arm64 C library), then builds and runs every test: the release
# build's tests, the shipped Linux programs (static against musl; x86-64, and
# arm64 under qemu-user) from the outside, the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, a short run of every fuzzer,
# the Windows programs and their checks (the windows preset: cross-compiled,
# both read back, run in a CPU emulator over a scripted Windows and under
# Wine), the logic, out-of-memory and text-matching tests built for 32-bit and
# for 64-bit Windows and run under Wine, a build of the benchmarks so that
# they keep compiling, and the release check (the release files built twice
# and compared, linted, the package installed and removed).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# shellcheck source=scripts/wine-session.sh
. "$root/scripts/wine-session.sh"
sudo=()
[[ $(id -u) == 0 ]] || sudo=(sudo)

packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-dev
    g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine64 googletest xvfb
    libfuse3-dev fuse3 pkgconf git lintian mandoc man-db zip unzip file python3-unicorn
    e2fsprogs xfsprogs btrfs-progs dosfstools fusefat ntfs-3g util-linux
    musl-tools musl-dev g++-aarch64-linux-gnu qemu-user)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if ((${#missing[@]})); then
    echo "== installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# musl's C library for arm64, with which the cross compiler builds the arm64
# program: Debian's musl-dev:arm64 beside the amd64 one (both Multi-Arch:
# same; its compiler is the amd64 cross compiler, Multi-Arch: foreign).
if ! dpkg-query -W -f='${Status}' musl-dev:arm64 2>/dev/null | grep -q 'install ok installed'; then
    echo "== installing: musl-dev:arm64"
    if ! dpkg --print-foreign-architectures | grep -qx arm64; then
        "${sudo[@]}" dpkg --add-architecture arm64
    fi
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends musl-dev:arm64
fi

# Wine's 32-bit Windows DLLs, with which wine64 runs a 32-bit program (WoW64):
# Debian's libwine:i386 of the installed Wine's version, downloaded and
# unpacked under build/ (WINEDLLPATH points there for the 32-bit runs).
# Nothing of i386 is installed.
i386_dlls=build/libwine-i386
wine_version=$(dpkg-query -W -f='${Version}' wine64)
if [[ $(cat "$i386_dlls/.version" 2>/dev/null) != "$wine_version" ]]; then
    echo "== Wine's 32-bit DLLs: libwine:i386 $wine_version into $i386_dlls"
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        "${sudo[@]}" dpkg --add-architecture i386
        "${sudo[@]}" apt-get update -qq
    fi
    download=$(mktemp -d)
    if ! (cd "$download" && apt-get download -qq "libwine:i386=$wine_version" 2>/dev/null); then
        "${sudo[@]}" apt-get update -qq
        (cd "$download" && apt-get download -qq "libwine:i386=$wine_version")
    fi
    rm -rf "$i386_dlls"
    mkdir -p "$i386_dlls"
    dpkg-deb -x "$download"/libwine_*_i386.deb "$i386_dlls"
    rm -rf "$download"
    echo "$wine_version" >"$i386_dlls/.version"
fi

echo "== release build and tests"
cmake --preset release
cmake --build --preset release
ctest --preset release

# The shipped Linux programs (static against musl): the end-to-end script and
# the room test on the x86-64 program, the end-to-end script on the arm64 one
# under qemu-user, with the release build's test helpers.
for arch in x64 arm64; do
    echo "== shipped Linux program, $arch: build and tests"
    cmake --preset "linux-musl-$arch"
    cmake --build --preset "linux-musl-$arch"
    ctest --preset "linux-musl-$arch"
done

echo "== sanitizer build and tests"
cmake --preset sanitize
cmake --build --preset sanitize
ctest --preset sanitize

echo "== fuzzers, 25 seconds each"
fuzz/run-fuzz.sh 25

echo "== benchmarks build"
cmake --preset bench
cmake --build --preset bench

windows_start=$SECONDS
echo "== Windows programs and their checks"
cmake --preset windows
cmake --build --preset windows
ctest --preset windows
# Why a check was skipped (CTest itself shows only that it was), said once.
grep -h '^SKIPPED: ' build/windows/Testing/Temporary/LastTest.log | sort -u | sed 's/^SKIPPED:/NOTICE: skipped:/' ||
    true
echo "(the Windows programs' checks took $((SECONDS - windows_start)) s)"

# The Windows builds of the tests run under Wine, one Wine server a run (see
# tests/wine-run.sh); should a run end before its cleanup, the server is ended
# here.
tests_start=$SECONDS
stop_wine_tests() {
    local arch
    for arch in x86 x64; do
        tests/wine-run.sh "build/windows-$arch-tests/wineprefix" none --stop
    done
}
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
# without saying why: whether one runs is asked first.
if ! (wine_session_start && wine_use_i386_dlls "$i386_dlls/usr/lib/i386-linux-gnu/wine" &&
    wine_runs_32bit_code "$WINEPREFIX"); then
    # As in the Windows checks: the machine, not the tests, is shown unable.
    echo "NOTICE: this machine runs no 32-bit x86 code under Wine (see docs/windows.md): the 32-bit" \
        "Windows tests are built but cannot be run here"
else
    ctest --preset windows-x86-tests
fi
echo "(the Windows tests took $((SECONDS - tests_start)) s)"

echo "== release files"
scripts/release-check.sh
