#!/usr/bin/env bash
# Proves the program's "enough" by writing it, on real file systems: tmpfs,
# ext4 with half its blocks kept back for root, XFS, btrfs (with quota
# groups, read-only subvolumes and snapshots), vfat and NTFS on loop devices,
# read-only remounts and binds, overlays, file systems without a free inode,
# and file systems filled until a few kilobytes above an amount (ext3, ext4
# with several options, XFS, btrfs data and metadata, tmpfs, vfat, NTFS), or
# arranged where the unit of allocation is larger than a block (ext4
# bigalloc, XFS inode chunks and extent size hints).
# Pairs of directories check that one store is one store, with a writer
# running beside the check where free counts could mislead, and that two
# stores are two; a pair is checked with a 16 KiB stack and with little
# memory. Usage:
#   room_by_writing.sh path/to/roomgauge
#
# For each file system, as root and as an unprivileged user (uid 65534), the
# largest amount (in megabytes) that the program answers 0 for is found, and
# then that user, each time in a new file that is synced and removed again:
# - writes that many bytes (amount x 1,000,000), which must succeed whole;
# - writes one megabyte more, which mostly fails; where it is written, a file
#   of 1 MB + 1 % more than the amount must fail: the amount may give up no
#   more than 1 MB + 1 % of the largest file that can really be written.
#   With ROOMGAUGE_ROOM_MEASURE=1 that largest file is found to the byte and
#   printed (many more writes). (A file needs blocks besides its data,
#   indirect or extent blocks, an allocator's reservation, which the program
#   takes off, but no more than that.) Root on a file system that keeps
#   blocks back for it may write into them: 250 is the ordinary user's answer
#   there, and root's row only reports.
# The amount may never be above df's Avail in whole megabytes (nothing where
# no file can be made), for root too, but on btrfs where the data profile
# takes more than statfs tells (devices of uneven sizes, mounted degraded).
#
# Runs as root, in a private mount namespace that takes every mount with it;
# a trap unmounts and removes what was made. Images live on a tmpfs of their
# own (sparse: only what is written takes memory). vfat and NTFS are mounted
# through FUSE (fusefat, ntfs-3g) where the kernel has no driver of its own.
# Where the kernel refuses a loop device or a file system type that row is
# skipped with a notice; under CI (CI=true) a skip of ext3, ext4, tmpfs, the
# read-only rows, the overlays, the same-size pairs, the inode rows or the low
# limits fails.
#
# Not -e: a run's non-zero status is what many checks read.
set -uo pipefail
# shellcheck source=scripts/skip-or-fail.sh
. "$(dirname "$0")/../scripts/skip-or-fail.sh"
prog=$(realpath "$1")
# A build with AddressSanitizer: its own rules below.
sanitized=0
grep -q __asan_init "$prog" && sanitized=1

MB=1000000
user_id=65534

if [[ $(id -u) != 0 ]]; then
    skip_or_fail "writing the room: not root" && exit 0
    exit 1
fi
if [[ -z ${ROOMGAUGE_ROOM_NAMESPACE:-} ]]; then
    if unshare -m --propagation private true 2>/dev/null; then
        ROOMGAUGE_ROOM_NAMESPACE=1 exec unshare -m --propagation private bash "$0" "$@"
    fi
    skip_or_fail "writing the room: no private mount namespace" && exit 0
    exit 1
fi

work=$(mktemp -d /tmp/roomgauge-room.XXXXXX)
chmod 755 "$work"
mounted=() loops=()
cleanup() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null
    done
    for i in "${loops[@]}"; do losetup -d "$i" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
# The images: on a tmpfs where one can be had, so that writing a gigabyte
# many times is quick; else beside the mount points.
images=$work/images
mkdir "$images"
mount -t tmpfs -o size=4g,mode=755 roomgauge "$images" 2>/dev/null && mounted+=("$images")

# shellcheck source=tests/harness.sh
. "$(dirname "$0")/harness.sh"
# shellcheck source=tests/room/lib.sh
. "$(dirname "$0")/room/lib.sh"

printf '%-26s %-5s %13s %6s %-7s %-7s %13s %11s  %s\n' "file system" user "df Avail" answer \
    written "MB more" "largest file" "given up" result

# The topics, in order; ROOMGAUGE_ROOM_ONLY, a shell pattern, makes only the
# topics whose names it matches (ROOMGAUGE_ROOM_ONLY=btrfs, ='near-*').
for topic in "$(dirname "$0")"/room/[0-9][0-9]-*.sh; do
    name=$(basename "$topic" .sh)
    name=${name#[0-9][0-9]-}
    # shellcheck disable=SC2053 # a pattern, on purpose
    [[ -z ${ROOMGAUGE_ROOM_ONLY:-} || $name == $ROOMGAUGE_ROOM_ONLY ]] || continue
    echo "== room: $name"
    # shellcheck source=/dev/null
    . "$topic"
done

summary "room by writing"
