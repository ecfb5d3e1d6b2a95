#!/usr/bin/env bash
# Runs the built program with a handful of command lines and checks the exit
# status, standard error (where message boxes go here) and an empty standard
# output. Usage:
#   end_to_end.sh path/to/roomgauge [path/to/roomgauge_stderr_pipe [path/to/roomgauge_test_fs]]
# A program of another architecture runs under the program named by
# ROOMGAUGE_RUNNER (an absolute path, such as /usr/bin/qemu-aarch64), which is
# put before each run of it.
#
# As root the script runs itself again in a private mount namespace and checks
# real file systems of known size there (tmpfs mounts, and FUSE file systems
# of the tests' own, that vanish with it). Where that is not possible those
# cases are skipped with a notice, except under CI (CI=true), where that is a
# failure (skip_or_fail). Every run of a program is bounded in time.
#
# Not -e: a run's non-zero status is what many checks read.
set -uo pipefail
# shellcheck source=tests/harness.sh
. "$(dirname "$0")/harness.sh"
prog=$1
run=("$prog")
[[ -z ${ROOMGAUGE_RUNNER:-} ]] || run=("$ROOMGAUGE_RUNNER" "$prog")
pipe_helper=${2:-}
test_fs=${3:-}
if [[ -z ${ROOMGAUGE_E2E_NAMESPACE:-} && $(id -u) == 0 ]] &&
    unshare -m --propagation private true 2>/dev/null; then
    ROOMGAUGE_E2E_NAMESPACE=1 exec unshare -m --propagation private bash "$0" "$@"
fi
work=$(mktemp -d)
mounted=()
fs_pids=()
fs_dirs=()
cleanup() {
    local dir pid i tick
    # A FUSE daemon unmounts its file system when told to end; one that does
    # not end within 5 seconds is killed, and its mount is taken away.
    for i in "${!fs_pids[@]}"; do
        pid=${fs_pids[i]}
        kill -TERM "$pid" 2>/dev/null
        for ((tick = 0; tick < 50; tick++)); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        ! mountpoint -q "${fs_dirs[i]}" || umount -l "${fs_dirs[i]}"
    done
    for dir in "${mounted[@]}"; do umount "$dir"; done
    rm -rf "$work"
}
trap cleanup EXIT
cwork="c:${work//\//\\}"
dwork="d:${work//\//\\}"
# A symbolic-link loop: statvfs fails with ELOOP, reported as code 161.
ln -s loop "$work/loop"
loopdir="c:${work//\//\\}\\loop\\x"

# A box on standard error: its caption, a line feed, its text, a line feed;
# the captions and texts from their golden copy (tests/messages/).
messages=$(dirname "$0")/messages
error_caption=$(<"$messages/error-caption.txt")
usage="$(<"$messages/usage-caption.txt")"$'\n'"$(<"$messages/usage.txt")"$'\n'
absolute="$error_caption"$'\n'"$(<"$messages/not-absolute.txt")"$'\n'
query_failed=$(<"$messages/query-failed.txt")
query_reason=$(<"$messages/query-failed-reason.txt")
# query_box VAR CODE DIR REASON: sets VAR to a failed query's box, the line
# that names the directory as typed and the system's reason included.
query_box() {
    local text=${query_failed/"{code}"/"$2"} line=${query_reason/"{dir}"/"$3"}
    printf -v "$1" '%s\n%s\n%s\n' "$error_caption" "$text" "${line/"{reason}"/"$4"}"
}
loop_reason="Too many levels of symbolic links"
box=

# check EXPECTED_STATUS EXPECTED_STDERR ARG...
check() {
    local want_status=$1 want_err=$2
    shift 2
    local out err status
    out=$(timeout 20 "${run[@]}" "$@" 2>"$work/stderr")
    status=$?
    err=$(cat "$work/stderr"; echo x)
    err=${err%x}
    if [[ $status == "$want_status" && $err == "$want_err" && -z $out ]]; then
        pass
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
# A file is not a directory with room, as the first target or the second.
printf 'x' >"$work/file"
check 15 "" 5 "$cwork\\file"
check 15 "" 0 'c:\' 5 "$cwork\\file"
check 15 "" 5 'c:\etc\passwd'
query_box box 161 "$loopdir" "$loop_reason"
check 161 "$box" 5 "$loopdir"
query_box box 161 "${loopdir/c:/d:}" "$loop_reason"
check 99 "$box" 0 'c:\' 5 "${loopdir/c:/d:}"

# Absolute POSIX paths name target directories as the drive-letter form does,
# beside it. Every argument beginning with '/' is a path, so in an amount's
# place it is a usage error, a lone '/' included; '-' still starts a switch.
# Any other directory but the drive-letter form "d:\..." is a relative name,
# a letter alone included: not absolute.
check 0 "" 0 "$work"
check 0 "" 0 /
check 0 "" 0 / 0 "$work"
check 0 "" 1 "$work" 1 'c:\'
check 0 "" 0 'c:\' 0 "$work/"
check 15 "" 0 /no/such/directory
check 15 "" 0 "$work/file"
check 15 "" 0 'c:\' 0 "$work/no/such/directory"
check 250 "" 18446744073709 /
check 99 "$usage" /tmp
check 99 "$usage" / 5
check 99 "$usage" 5 /tmp -x
check 99 "$usage" -x /tmp
for dir in tmp ./tmp . '~' d 'd:' dx 1; do
    check 99 "$absolute" 5 "$dir"
done
check 99 "$absolute" 5 / 5 tmp
query_box box 161 "$work/loop/x" "$loop_reason"
check 161 "$box" 5 "$work/loop/x"

# An amount that may mean more than its digits is refused, and so is a third
# request, which would never be checked.
for amount in 2GB 2G 2gb '2 GB' 1e6 1E+3 0x10 1,000 1.000 2.9 100MiB 5T; do
    check 99 "$usage" "$amount" /
done
check 99 "$usage" 1 / 2GB "$work"
check 99 "$usage" 1 / 1 /tmp 200 "$work"
check 0 "" 0MB /
check 0 "" 0 / 0 "$work" ""

# A directory the caller may not search: the code, and the reason with the
# directory as typed.
if [[ $(id -u) == 0 ]] && command -v setpriv >/dev/null; then
    mkdir -m 700 "$work/private"
    run_root=("${run[@]}")
    run=(setpriv --reuid=65534 --regid=65534 --clear-groups "${run_root[@]}")
    query_box box 5 "$work/private/x" "Permission denied"
    check 5 "$box" 5 "$work/private/x"
    query_box box 5 "${cwork}\\private" "Permission denied"
    check 99 "$box" 0 / 5 "${cwork}\\private"
    run=("${run_root[@]}")
else
    skip_row "the permission cases: not root, or no setpriv" yes
fi


# Real file systems: a 1 MiB and a 3 MiB tmpfs, and one of 2^52 + 1 blocks of
# 4096 bytes, whose free bytes are past 2^64 - 1.
mount_tmpfs() {
    mkdir "$work/$1" && mount -t tmpfs -o "$2" roomgauge "$work/$1" && mounted+=("$work/$1")
}
if [[ -n ${ROOMGAUGE_E2E_NAMESPACE:-} ]] && mount_tmpfs tiny size=1m &&
    mount_tmpfs small size=3m && mount_tmpfs big nr_blocks=4503599627370497; then
    # A second directory on a file system of its own is checked on its own,
    # whatever the letters say.
    check 250 "" 1 'c:\' 2 "$cwork\\tiny"
    # qemu-user (Debian 12's 7.2) answers statx with the mount id's bit set
    # and the id left 0: the program then cannot tell the two file systems
    # apart and, as it must, checks their sum.
    if [[ -z ${ROOMGAUGE_RUNNER:-} ]]; then
        check 0 "" 1 'c:\' 1 "$cwork\\tiny"
    else
        check 250 "" 1 'c:\' 1 "$cwork\\tiny"
    fi
    check 15 "" 0 "$cwork\\tiny" 0 "$cwork\\tiny\\missing"
    # Two directories of one file system must hold the sum, whatever the
    # letters say: 2 + 2 megabytes do not fit in 3 MiB.
    mkdir "$work/small/a" "$work/small/b"
    check 250 "" 2 "$cwork\\small\\a" 2 "$dwork\\small\\b"
    check 0 "" 1 "$cwork\\small\\a" 1 "$dwork\\small\\b"
    # The same with POSIX paths, alone and beside the drive-letter form.
    check 250 "" 2 "$work/tiny"
    check 0 "" 1 "$work/tiny"
    check 250 "" 1 / 2 "$work/tiny"
    check 250 "" 2 "$work/small/a" 2 "$work/small/b"
    check 250 "" 2 "$work/small/a" 2 "$dwork\\small\\b"
    check 0 "" 1 "$cwork\\small\\a" 1 "$work/small/b"
    # A backslash in a POSIX path is part of a name: the directory named
    # a\b is answered for, never a/b beside it, missing or on a 1 MiB
    # tmpfs. A line feed is part of a name too.
    mkdir "$work/names" "$work/names/a\\b" "$work/names/a" "$work/names/line"$'\n'"feed"
    check 0 "" 5 "$work/names/a\\b"
    check 15 "" 0 "$work/names/a/b"
    mkdir "$work/names/a/b" && mount -t tmpfs -o size=1m roomgauge "$work/names/a/b" &&
        mounted+=("$work/names/a/b")
    check 0 "" 5 "$work/names/a\\b"
    check 250 "" 5 "$work/names/a/b"
    check 0 "" 5 "$work/names/line"$'\n'"feed"
    # Free bytes past 2^64 - 1 are held there, not wrapped to 4096: every
    # requirement that fits in 64 bits passes, and none that does not (an
    # amount of 18446744073710 MB or more, a sum past 2^64 - 1 bytes).
    check 0 "" 1 "$cwork\\big"
    check 0 "" 18446744073709 "$cwork\\big"
    for amount in 18446744073710 18446744073709551615 ' -1'; do
        check 250 "" "$amount" "$cwork\\big"
    done
    check 250 "" 18446744073709 "$cwork\\big" 1 "$cwork\\big"
else
    skip_row "the tmpfs cases: not root or no private mount namespace" yes
fi

# FUSE file systems of the tests' own, answering as no tmpfs does.
# start_fs MODE DIR: mounts the test file system in MODE at $work/DIR and waits
# until it is there (10 seconds at most, and no longer than the daemon lives).
start_fs() {
    local fifo=$work/$2.ready fd line='' tick
    mkdir "$work/$2" && mkfifo "$fifo" || return 1
    exec {fd}<>"$fifo"
    "$test_fs" "$1" "$work/$2" >"$fifo" &
    fs_pids+=($!)
    fs_dirs+=("$work/$2")
    for ((tick = 0; tick < 100; tick++)); do
        read -r -t 0.1 -u "$fd" line && break
        kill -0 "$!" 2>/dev/null || break
    done
    exec {fd}<&-
    [[ $line == ready ]]
}
if [[ -n ${ROOMGAUGE_E2E_NAMESPACE:-} && -n $test_fs && -c /dev/fuse ]] &&
    start_fs quota quota && start_fs eio eio; then
    # Two directories of one device whose free space differs (as directory
    # quotas do): the sum is checked against each directory's own answer.
    # "big" has 1 TiB free, "small" 1,228,800 bytes (1,163,264 once the
    # 64 KiB that a FUSE file system keeps for its own growth is taken off).
    check 0 "" 1 "$cwork\\quota\\small"
    check 250 "" 2 "$cwork\\quota\\small"
    check 250 "" 1 "$cwork\\quota\\big" 2 "$cwork\\quota\\small"
    check 250 "" 2 "$cwork\\quota\\small" 1 "$cwork\\quota\\big"
    check 0 "" 0 "$cwork\\quota\\big" 1 "$cwork\\quota\\small"
    # stat of either directory fails (EIO) while statvfs answers 3 MiB free:
    # the two may be one volume, so their sum must fit.
    check 0 "" 1 "$cwork\\eio\\a" 1 "$cwork\\eio\\b"
    check 250 "" 2 "$cwork\\eio\\a" 2 "$cwork\\eio\\b"
else
    skip_row "the FUSE cases: no FUSE file system mounted (not root, no private mount namespace, no /dev/fuse or libfuse3, or the kernel refused)" yes
fi

# Standard error in states where the message cannot get out: the status stays.
timeout 20 "${run[@]}" 2>&-
status=$?
verdict "roomgauge 2>&- gives 99 (got $status)" $((status != 99))
# A file at its size limit: the write raises SIGXFSZ, which must not end the
# program.
(ulimit -f 0 && exec timeout 20 "${run[@]}" 2>"$work/fsize")
status=$?
verdict "roomgauge with standard error at its file size limit gives 99 (got $status)" $((status != 99))
if [[ -n $pipe_helper ]]; then
    timeout 20 "$pipe_helper" broken "${run[@]}" >/dev/null
    status=$?
    verdict "roomgauge with a reader gone gives 99 (got $status)" $((status != 99))
    # A non-blocking pipe with 64 bytes free: the usage message (caption and
    # text) goes out whole once the pipe is drained, and not at all when it
    # never is.
    out=$(timeout 20 "$pipe_helper" full 300 "${run[@]}"; echo "x$?")
    verdict "nearly full pipe drained: whole message, 99 (got ${out##*x})" \
        "$([[ $out == "${usage}x99" ]]; echo $?)"
    out=$(timeout 20 "$pipe_helper" full -1 "${run[@]}"; echo "x$?")
    verdict "nearly full pipe never drained: nothing, 99 (got ${out##*x})" \
        "$([[ $out == "x99" ]]; echo $?)"
    # A blocking pipe that is full and never read: the message is given up
    # and the status arrives (the helper waits 5 seconds at most).
    out=$(timeout 20 "$pipe_helper" blocked "${run[@]}")
    status=$?
    verdict "full blocking pipe never read: 99 within 5 s (got $status, $out)" $((status != 99))
else
    skip_row "the pipe cases: no standard-error pipe helper given" yes
fi

summary "end to end"
