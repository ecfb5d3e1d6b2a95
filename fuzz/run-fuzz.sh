#!/bin/sh
# Usage: fuzz/run-fuzz.sh [SECONDS]
# Builds the Matches fuzzer with clang++ (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) into build/fuzz and runs it for SECONDS
# (default 30). Exits non-zero on a finding, whose input is saved in
# build/fuzz; exits 0 without fuzzing when clang++ or its fuzzer runtime is
# missing. The corpus in build/fuzz/corpus carries over between runs.
set -eu
nSeconds=${1:-30}
cd "$(dirname "$0")/.."
sCxx=${CLANGXX:-clang++}
sOut=build/fuzz
sFlags="-std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all"

if ! command -v "$sCxx" >/dev/null 2>&1; then
    echo "run-fuzz.sh: $sCxx not found, fuzzing skipped"
    exit 0
fi
mkdir -p "$sOut/corpus"
# A compiler without the fuzzer runtime is a missing tool, not a finding.
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
    >"$sOut/probe.cpp"
if ! $sCxx $sFlags "$sOut/probe.cpp" -o "$sOut/probe" >/dev/null 2>&1; then
    echo "run-fuzz.sh: $sCxx cannot build a libFuzzer target here, fuzzing skipped"
    exit 0
fi

$sCxx $sFlags -I. fuzz/match_fuzzer.cpp text/TextMatch.cpp text/TextValue.cpp \
    framework/String.cpp framework/Object.cpp win32/posix/Win32Posix.cpp -o "$sOut/match_fuzzer"
"$sOut/match_fuzzer" -max_total_time="$nSeconds" -max_len=512 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$sOut/" "$sOut/corpus"
