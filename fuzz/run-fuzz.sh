#!/bin/sh
# Usage: fuzz/run-fuzz.sh [SECONDS]
# Builds every fuzzer with clang++ (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) into build/fuzz and runs each for SECONDS
# (default 25):
#   match      CTextValue::Matches against the reference matcher
#   split      the command-line splitting against the reference, and the
#              round trip of quoted argument lists
#   check_run  the whole check run over the scripted fake system, against an
#              oracle of exit status, message box and system calls
# Each starts from its seeds in fuzz/corpus/NAME and from build/fuzz/corpus/NAME,
# which keeps what it finds between runs. Exits non-zero on a finding, whose
# input is saved in build/fuzz. When clang++ or its fuzzer runtime is missing
# it skips with a notice, except under CI (CI=true), where that is a failure.
set -eu
nSeconds=${1:-25}
cd "$(dirname "$0")/.."
sCxx=${CLANGXX:-clang++}
sOut=build/fuzz
sFlags="-std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -I."

missing_tool() {
    if [ "${CI:-}" = true ]; then
        echo "run-fuzz.sh: $1; the fuzzers cannot run" >&2
        exit 1
    fi
    echo "run-fuzz.sh: $1, fuzzing skipped"
    exit 0
}

command -v "$sCxx" >/dev/null 2>&1 || missing_tool "$sCxx not found"
mkdir -p "$sOut"
# A compiler without the fuzzer runtime is a missing tool, not a finding.
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
    >"$sOut/probe.cpp"
$sCxx $sFlags "$sOut/probe.cpp" -o "$sOut/probe" >/dev/null 2>&1 ||
    missing_tool "$sCxx cannot build a libFuzzer target here"

echo "== building the fuzzers"
$sCxx $sFlags fuzz/match_fuzzer.cpp text/TextMatch.cpp text/TextValue.cpp \
    framework/String.cpp framework/Object.cpp win32/posix/Win32Posix.cpp -o "$sOut/match_fuzzer"
$sCxx $sFlags fuzz/split_fuzzer.cpp framework/CommandLineSplit.cpp \
    framework/String.cpp framework/Object.cpp win32/posix/Win32Posix.cpp -o "$sOut/split_fuzzer"
# The fake system reports a call it was not scripted for through GoogleTest.
$sCxx $sFlags fuzz/check_run_fuzzer.cpp tests/FakeWin32.cpp app/Messages.cpp \
    app/SpaceCheckApp.cpp app/SpaceCheckCommandLineInfo.cpp framework/CommandLineInfo.cpp \
    framework/Object.cpp framework/String.cpp framework/WinApp.cpp sysquery/DriveFree.cpp \
    sysquery/OsVersion.cpp text/TextMatch.cpp text/TextValue.cpp -lgtest -lpthread \
    -o "$sOut/check_run_fuzzer"

for sName in match split check_run; do
    echo "== fuzzing $sName, $nSeconds seconds"
    mkdir -p "$sOut/corpus/$sName"
    "$sOut/${sName}_fuzzer" -max_total_time="$nSeconds" -max_len=512 -timeout=10 \
        -print_final_stats=1 -print_funcs=0 -artifact_prefix="$sOut/$sName-" \
        "$sOut/corpus/$sName" "fuzz/corpus/$sName"
done
