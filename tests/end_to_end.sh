#!/usr/bin/env bash
# Runs the built program with a handful of command lines and checks the exit
# status, standard error (where message boxes go here) and an empty standard
# output. Usage: end_to_end.sh path/to/roomgauge
set -u
prog=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A symbolic-link loop: statvfs fails with ELOOP, reported as code 161.
ln -s loop "$work/loop"
loopdir="c:${work//\//\\}\\loop\\x"

usage=$'KOVA free space check\nroomgauge usage error.\n\nroomgauge.exe syntax:\n\n    roomgauge  freeSpace1  [targetDir1 = c:\\]  [freeSpace2  targetDir2]\n\n       Where:\n\n          freeSpace1 : Free space to check for in Megabytes.\n\n          targetDir1 : Target directory to check for freeSpace1.\n\n          freeSpace2 : Free space to check for in Megabytes.\n\n          targetDir2 : Target directory to check for freeSpace2.\n'
absolute=$'KOVA error message\nUsage Error: Target directory must be an absolute pathname\n'
rc161=$'KOVA error message\nError with DDriveFree RC = 161\n'

passed=0 failed=0
# check EXPECTED_STATUS EXPECTED_STDERR ARG...
check() {
    local want_status=$1 want_err=$2
    shift 2
    local out err status
    out=$("$prog" "$@" 2>"$work/stderr")
    status=$?
    err=$(cat "$work/stderr"; echo x)
    err=${err%x}
    if [[ $status == "$want_status" && $err == "$want_err" && -z $out ]]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        printf 'FAILED: roomgauge'; printf ' [%s]' "$@"; printf '\n'
        printf '  status %s, expected %s\n' "$status" "$want_status"
        [[ $err == "$want_err" ]] || printf '  stderr:\n%s\n  expected:\n%s\n' "$err" "$want_err"
        [[ -z $out ]] || printf '  stdout not empty: %s\n' "$out"
    fi
}

check 99 "$usage"
check 99 "$usage" 5 -x
check 99 "$usage" 5 'a:\'
check 0 "" 0
check 0 "" 0 'c:\'
check 0 "" 0 'D:\tmp' 0 'e:\'
check 250 "" 18446744073709 'c:\'
check 250 "" ' -1'
check 250 "" 5 'c:\' 18446744073709 'd:\tmp'
check 15 "" 0 'c:\no\such\directory'
check 15 "" 0 'c:\' 0 'd:\no\such\directory'
check 99 "$absolute" 5 'd:data'
check 161 "$rc161" 5 "$loopdir"
check 99 "$rc161" 0 'c:\' 5 "${loopdir/c:/d:}"

echo "end to end: $passed passed, $failed failed"
[[ $failed == 0 ]]
