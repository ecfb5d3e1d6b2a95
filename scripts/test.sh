#!/usr/bin/env bash
# Installs whatever is missing (Debian packages), then builds and runs every
# test: the release build's tests, the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, a short run of every fuzzer, the Windows
# programs (cross-compiled, the 64-bit one run under Wine), the logic and
# text-matching tests built for 64-bit Windows and run under Wine, and a build
# of the benchmarks so that they keep compiling.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-dev
    g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine64 googletest xvfb
    libfuse3-dev fuse3 pkgconf)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if ((${#missing[@]})); then
    echo "== installing: ${missing[*]}"
    sudo=()
    [[ $(id -u) == 0 ]] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

echo "== release build and tests"
cmake --preset release
cmake --build --preset release
ctest --preset release

echo "== sanitizer build and tests"
cmake --preset sanitize
cmake --build --preset sanitize
ctest --preset sanitize

echo "== fuzzers, 25 seconds each"
fuzz/run-fuzz.sh 25

echo "== benchmarks build"
cmake --preset bench
cmake --build --preset bench

echo "== Windows programs"
scripts/windows-check.sh

echo "== Windows tests under Wine"
cmake --preset windows-x64-tests
cmake --build --preset windows-x64-tests
ctest --preset windows-x64-tests
