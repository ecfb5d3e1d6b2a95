#!/usr/bin/env bash
# Usage: fuzz/run-fuzz.sh [SECONDS]
# Builds the fuzzers with the fuzz preset (docs/testing.md) and runs each for
# SECONDS (default 25):
#   match      CTextValue::Matches against the reference matcher
#   split      the command-line splitting against the reference, and the
#              round trip of quoted argument lists
#   check_run  the whole check run over the scripted fake system, against
#              properties every run must have and 128-bit arithmetic
# Each starts from its seeds in fuzz/corpus/NAME and from build/fuzz/corpus/NAME,
# which keeps what it finds between runs. Exits non-zero on a finding, whose
# input is saved in build/fuzz. When clang or its fuzzer runtime is missing it
# skips with a notice, except under CI (CI=true), where that is a failure
# (skip_or_fail).
set -euo pipefail
seconds=${1:-25}
cd "$(dirname "$0")/.."
# shellcheck source=scripts/skip-or-fail.sh
. scripts/skip-or-fail.sh
out=build/fuzz

# missing_tool WHAT: ends the script, skipped or failed.
missing_tool() {
    skip_or_fail "fuzzing: $1" || exit 1
    exit 0
}

command -v clang++ >/dev/null 2>&1 || missing_tool "clang++ not found"
# A compiler without the fuzzer runtime is a missing tool, not a finding.
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
    >"$probe/probe.cpp"
clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1 ||
    missing_tool "clang++ cannot build a libFuzzer target here"

echo "== building the fuzzers"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

for name in match split check_run; do
    echo "== fuzzing $name, $seconds seconds"
    mkdir -p "$out/corpus/$name"
    "$out/fuzz/${name}_fuzzer" -max_total_time="$seconds" -max_len=512 -timeout=10 \
        -print_final_stats=1 -print_funcs=0 -artifact_prefix="$out/$name-" \
        "$out/corpus/$name" "fuzz/corpus/$name"
done
