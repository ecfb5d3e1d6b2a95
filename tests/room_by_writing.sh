#!/usr/bin/env bash
# Proves the program's "enough" by writing it, on real file systems of small
# size: tmpfs, ext4 with half its blocks kept back for root, XFS, btrfs (with
# a quota group), vfat and NTFS on loop devices, a read-only remount, a
# read-only bind of /, an overlay whose upper directory lives on a 3 MB tmpfs,
# and file systems without a free inode. Pairs of directories check that one
# store is one store, with a writer running beside the check where free
# counts could mislead, and that two stores are two. Usage:
#   room_by_writing.sh path/to/roomgauge
#
# For each file system, as root and as an unprivileged user (uid 65534), the
# largest amount (in megabytes) that the program answers 0 for is found by
# bisection, and then that user:
# - writes a file of that many bytes into the directory, which must succeed;
# - writes one megabyte more, which must fail. (Root on a file system that
#   keeps blocks back for it may write into them: that row only reports.)
# The amount must also be df's Avail in whole megabytes: what an ordinary
# user can write, for root too (nothing on a read-only mount).
#
# A file needs a few blocks of its own besides its data (extent or index
# blocks, an MFT record): a write of the amount that fails is tried again
# METADATA_MARGIN bytes shorter, and the row passes only if that succeeds.
#
# Runs as root, in a private mount namespace that takes every mount with it;
# a trap unmounts and removes what was made. vfat and NTFS are mounted
# through FUSE (fusefat, ntfs-3g) where the kernel has no driver of its own.
# Where the kernel refuses a loop device or a file system type that row is
# skipped with a notice; under CI (CI=true) a skip of ext4, tmpfs, the
# read-only rows, the overlays, the same-size pairs or the inode rows fails.
#
# Not -e: a run's non-zero status is what many checks read.
set -uo pipefail
# shellcheck source=scripts/skip-or-fail.sh
. "$(dirname "$0")/../scripts/skip-or-fail.sh"
prog=$(realpath "$1")

# 64 KiB: 16 blocks of 4 KiB, or 64 of 1 KiB (ext4 makes images this small
# with 1 KiB blocks).
METADATA_MARGIN=65536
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
mounted=()
cleanup() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT

passed=0 failed=0 skipped=()
fail() {
    failed=$((failed + 1))
    echo "FAILED: $*"
}
# skip_row WHAT REQUIRED: a row that cannot be made here; REQUIRED (yes/no)
# says whether CI may skip it.
skip_row() {
    skipped+=("$1")
    if [[ $2 == yes ]]; then
        skip_or_fail "$1" || failed=$((failed + 1))
    else
        echo "notice: skipped: $1"
    fi
}

# as USER COMMAND...: runs COMMAND as root or as the unprivileged user.
as() {
    local user=$1
    shift
    if [[ $user == root ]]; then
        "$@"
    else
        setpriv --reuid=$user_id --regid=$user_id --clear-groups "$@"
    fi
}

# status_of USER AMOUNT DIR...: the program's exit status.
status_of() {
    local user=$1
    shift
    as "$user" timeout 20 "$prog" "$@" 2>/dev/null
    echo $?
}

# boundary USER DIR: prints the largest amount the program answers 0 for, or
# a reason on standard error and nothing when it answers neither 0 nor 250
# (or 0 to everything up to 2^60 megabytes).
boundary() {
    local user=$1 dir=$2 low=0 high=1 middle status
    status=$(status_of "$user" 0 "$dir")
    if [[ $status != 0 ]]; then
        echo "$user: roomgauge 0 $dir gives $status, not 0" >&2
        return 1
    fi
    while :; do
        status=$(status_of "$user" "$high" "$dir")
        [[ $status == 250 ]] && break
        if [[ $status != 0 ]] || ((high >= 1 << 60)); then
            echo "$user: roomgauge $high $dir gives $status" >&2
            return 1
        fi
        low=$high
        high=$((high * 2))
    done
    while ((high - low > 1)); do
        middle=$(((low + high) / 2))
        status=$(status_of "$user" "$middle" "$dir")
        case $status in
            0) low=$middle ;;
            250) high=$middle ;;
            *)
                echo "$user: roomgauge $middle $dir gives $status" >&2
                return 1
                ;;
        esac
    done
    echo "$low"
}

# write_file USER DIR BYTES: the user makes a file of BYTES bytes in DIR:
# fallocate, or a plain write synced to the disk where the file system has
# no fallocate. Prints the bytes the file holds afterwards; the status says
# whether the whole write succeeded. The file is removed.
write_file() {
    local user=$1 dir=$2 bytes=$3 file=$2/roomgauge-room ok=1 err
    if ! err=$(as "$user" timeout 60 fallocate -l "$bytes" "$file" 2>&1); then
        if [[ $err == *"not supported"* ]]; then
            rm -f "$file"
            as "$user" timeout 60 dd if=/dev/zero of="$file" bs=1M count="$bytes" \
                iflag=count_bytes conv=fsync status=none 2>/dev/null || ok=0
        else
            ok=0
        fi
    fi
    stat -c %s "$file" 2>/dev/null || echo 0
    rm -f "$file"
    sync -f "$dir" 2>/dev/null
    ((ok))
}

# df's Avail of DIR in bytes, and whether the file system keeps blocks back
# (free blocks above the available ones).
df_avail() { df -B1 --output=avail "$1" | tail -n 1 | tr -d ' '; }
keeps_reserve() {
    local free available
    read -r free available < <(stat -f -c '%f %a' "$1")
    ((free > available))
}

printf '%-22s %-5s %14s %8s %6s %12s  %s\n' "file system" user "df Avail" asked status written \
    result
# row NAME DIR READONLY [LIMIT]: the boundary rows of one directory, for root
# and the unprivileged user. READONLY (yes/no): nothing may be written there.
# LIMIT: a quota group's limit in bytes, which df does not know: the amount
# must stay below it and is proven by the writes alone.
row() {
    local name=$1 dir=$2 readonly=$3 limit=${4:-} user amount avail expected written bytes result
    for user in root $user_id; do
        avail=$(df_avail "$dir")
        if ! amount=$(boundary "$user" "$dir"); then
            fail "$name, $user: no boundary found"
            continue
        fi
        expected=$((avail / MB))
        [[ $readonly == yes ]] && expected=0
        if [[ -n $limit ]]; then
            if ((amount * MB > limit)); then
                fail "$name, $user: answers 0 up to $amount MB, past the limit of $limit bytes"
            fi
        elif ((amount != expected)); then
            fail "$name, $user: answers 0 up to $amount MB, df's Avail ($avail bytes) allows $expected"
        fi
        # The largest amount that answers 0 is written.
        bytes=$((amount * MB))
        if ((bytes == 0)); then
            written=0 result=ok
        elif written=$(write_file "$user" "$dir" "$bytes"); then
            result=ok
        elif written=$(write_file "$user" "$dir" $((bytes - METADATA_MARGIN))); then
            result="ok within the metadata margin"
        else
            result=FAILED
            fail "$name, $user: roomgauge $amount gives 0, but a write of $bytes bytes fails"
        fi
        [[ $result == FAILED ]] || passed=$((passed + 1))
        printf '%-22s %-5s %14s %8s %6s %12s  %s\n' "$name" "$user" "$avail" "$amount" 0 \
            "$written" "$result"
        # The smallest amount that answers 250 cannot be written.
        bytes=$(((amount + 1) * MB))
        if written=$(write_file "$user" "$dir" "$bytes"); then
            if [[ $user == root && -z $limit ]] && keeps_reserve "$dir"; then
                result="written into root's reserve: 250 is the ordinary user's answer"
                passed=$((passed + 1))
            else
                result=FAILED
                fail "$name, $user: roomgauge $((amount + 1)) gives 250, but $bytes bytes were written"
            fi
        else
            result="ok: the write failed"
            passed=$((passed + 1))
        fi
        printf '%-22s %-5s %14s %8s %6s %12s  %s\n' "$name" "$user" "$avail" $((amount + 1)) 250 \
            "$written" "$result"
    done
}

# pair_case NAME STATUS ARG...: two directories, one store or two:
# roomgauge ARG... must give STATUS.
pair_case() {
    local name=$1 want=$2 status
    shift 2
    status=$(status_of root "$@")
    if [[ $status == "$want" ]]; then
        passed=$((passed + 1))
    else
        fail "$name: roomgauge $* gives $status, not $want"
    fi
    printf '%-22s roomgauge %s: %s\n' "$name" "$*" "$status"
}

# writer DIR SECONDS: in the background, one process writes 64 KiB into DIR,
# syncs and truncates it, in a tight loop for at most SECONDS; its pid is in
# $writer_pid. Free counts change all the time while it runs.
writer() {
    python3 - "$1" "$2" <<'PY' &
import os, sys, time
directory, seconds = sys.argv[1], float(sys.argv[2])
end = time.monotonic() + seconds
fd = os.open(os.path.join(directory, "roomgauge-writer"), os.O_RDWR | os.O_CREAT, 0o666)
block = b"w" * 65536
while time.monotonic() < end:
    os.pwrite(fd, block, 0)
    os.fsync(fd)
    os.ftruncate(fd, 0)
os.close(fd)
os.unlink(os.path.join(directory, "roomgauge-writer"))
PY
    writer_pid=$!
}

# race_case NAME STATUS RUNS WRITER-DIR ARG...: with a writer in WRITER-DIR,
# roomgauge ARG... must give STATUS in every one of RUNS runs.
race_case() {
    local name=$1 want=$2 runs=$3 dir=$4 i status wrong=0 others=""
    shift 4
    writer "$dir" 120
    sleep 0.2
    for ((i = 0; i < runs; i++)); do
        "$prog" "$@" 2>/dev/null
        status=$?
        if [[ $status != "$want" ]]; then
            wrong=$((wrong + 1))
            [[ " $others " == *" $status "* ]] || others="$others $status"
        fi
    done
    kill "$writer_pid" 2>/dev/null
    wait "$writer_pid" 2>/dev/null
    rm -f "$dir/roomgauge-writer"
    if ((wrong == 0)); then
        passed=$((passed + 1))
    else
        fail "$name: roomgauge $* gave$others in $wrong of $runs runs beside a writer, not $want"
    fi
    printf '%-22s roomgauge %s, %s runs beside a writer: %s\n' "$name" "$*" "$runs" \
        "$((runs - wrong)) gave $want"
}

# A directory that both users can write in.
shared_dir() {
    mkdir -p "$1" && chmod 1777 "$1"
}

# loop_fs NAME SIZE MOUNT-OPTIONS MKFS...: makes an image of SIZE, makes the
# file system on it and mounts it at $work/NAME (mount -t auto, or the type
# given as -t in MOUNT-OPTIONS).
loop_fs() {
    local name=$1 size=$2 options
    read -ra options <<<"$3"
    shift 3
    truncate -s "$size" "$work/$name.img" && mkdir "$work/$name" &&
        "$@" "$work/$name.img" >/dev/null 2>&1 &&
        mount -o loop "${options[@]}" "$work/$name.img" "$work/$name" 2>/dev/null &&
        mounted+=("$work/$name")
}

# tmpfs: no reserve, no metadata.
mkdir "$work/tmpfs"
if mount -t tmpfs -o size=8m roomgauge "$work/tmpfs"; then
    mounted+=("$work/tmpfs")
    shared_dir "$work/tmpfs/w"
    row "tmpfs 8 MiB" "$work/tmpfs/w" no
else
    skip_row "tmpfs: the kernel refused the mount" yes
fi

# ext4 keeping half its blocks for root, as a default 5 % does on every
# larger disk.
if loop_fs ext4 200M "" mkfs.ext4 -q -F -m 50; then
    shared_dir "$work/ext4/w"
    row "ext4 200 MB, -m 50" "$work/ext4/w" no
    # The same file system remounted read-only has no room.
    if mount -o remount,ro "$work/ext4"; then
        row "ext4 remounted ro" "$work/ext4/w" yes
    else
        skip_row "ext4 remounted read-only: the kernel refused" yes
    fi
else
    skip_row "ext4: no loop device or no ext4 here" yes
fi

if loop_fs xfs 320M "" mkfs.xfs -q -f; then
    shared_dir "$work/xfs/w"
    row "xfs 320 MB" "$work/xfs/w" no
else
    skip_row "XFS: no loop device, mkfs.xfs or XFS here" no
fi

if loop_fs btrfs 256M "" mkfs.btrfs -q -f; then
    shared_dir "$work/btrfs/w"
    row "btrfs 256 MB" "$work/btrfs/w" no
    # Two subvolumes: a device each, one store. Half the room and a megabyte
    # for each does not fit; half of it less a megabyte does.
    if btrfs subvolume create "$work/btrfs/a" >/dev/null && btrfs subvolume create "$work/btrfs/b" >/dev/null; then
        half=$(($(df_avail "$work/btrfs") / MB / 2))
        pair_case "btrfs subvolumes" 250 $((half + 1)) "$work/btrfs/a" $((half + 1)) "$work/btrfs/b"
        pair_case "btrfs subvolumes" 0 $((half - 1)) "$work/btrfs/a" $((half - 1)) "$work/btrfs/b"
        race_case "btrfs subvolumes" 250 300 "$work/btrfs/a" \
            $((half + 1)) "$work/btrfs/a" $((half + 1)) "$work/btrfs/b"
        # A writer that syncs makes btrfs allocate chunks for its log and
        # pin every block it rewrites until the commit: the room shrinks while
        # it runs (from 183 MB to 88 MB on this image), so the pair that must
        # fit asks for a fifth of the room, a tenth each.
        race_case "btrfs subvolumes" 0 300 "$work/btrfs/a" \
            $((half / 5)) "$work/btrfs/a" $((half / 5)) "$work/btrfs/b"
    else
        skip_row "btrfs subvolumes: btrfs subvolume create failed" no
    fi
else
    skip_row "btrfs: no loop device, mkfs.btrfs or btrfs here" no
fi

# vfat: the kernel's where it has one, else fusefat through FUSE (which
# answers a write past the room with EPERM rather than ENOSPC).
if loop_fs vfat 64M "-t vfat -o umask=0" mkfs.vfat ||
    { [[ -e $work/vfat.img ]] && command -v fusefat >/dev/null &&
        fusefat -o rw+,allow_other,umask=0 "$work/vfat.img" "$work/vfat" >/dev/null 2>&1 &&
        mounted+=("$work/vfat"); }; then
    row "vfat 64 MB ($(stat -f -c %T "$work/vfat"))" "$work/vfat" no
else
    skip_row "vfat: no loop device, mkfs.vfat, vfat in this kernel or fusefat" no
fi

# NTFS: the kernel's ntfs3 where it has one, else ntfs-3g through FUSE.
if loop_fs ntfs 64M "-t ntfs3 -o umask=0" mkntfs -Q -F ||
    { [[ -e $work/ntfs.img ]] && mount -t ntfs-3g -o umask=0 "$work/ntfs.img" "$work/ntfs" 2>/dev/null &&
        mounted+=("$work/ntfs"); }; then
    row "ntfs 64 MB ($(stat -f -c %T "$work/ntfs"))" "$work/ntfs" no
else
    skip_row "NTFS: no loop device, mkntfs, ntfs3 or ntfs-3g here" no
fi

# A read-only bind of /: the root file system's room is not this mount's.
mkdir "$work/rootro"
if mount --bind / "$work/rootro" && mounted+=("$work/rootro") &&
    mount -o remount,bind,ro "$work/rootro"; then
    row "/ bound read-only" "$work/rootro/tmp" yes
else
    skip_row "a read-only bind of /: the kernel refused" yes
fi

# An overlay, as containers run on, whose upper directory lives on a 3 MB
# tmpfs: its room is that tmpfs's, and a directory of that tmpfs draws on the
# same room although the devices differ.
mkdir -p "$work/upper" "$work/lower/w" "$work/overlay"
chmod 1777 "$work/lower/w"
if mount -t tmpfs -o size=3m roomgauge "$work/upper" && mounted+=("$work/upper") &&
    mkdir "$work/upper/upper" "$work/upper/work" "$work/upper/other" &&
    mount -t overlay overlay -o "lowerdir=$work/lower,upperdir=$work/upper/upper,workdir=$work/upper/work" \
        "$work/overlay" && mounted+=("$work/overlay"); then
    row "overlay on 3 MB tmpfs" "$work/overlay/w" no
    pair_case "overlay and its tmpfs" 250 2 "$work/overlay/w" 2 "$work/upper/other"
    pair_case "overlay and its tmpfs" 250 2 "$work/upper/other" 2 "$work/overlay/w"
    pair_case "overlay and its tmpfs" 0 1 "$work/overlay/w" 1 "$work/upper/other"
    race_case "overlay and its tmpfs" 250 300 "$work/upper/other" \
        2 "$work/overlay/w" 2 "$work/upper/other"
    race_case "overlay and its tmpfs" 250 300 "$work/upper/other" \
        2 "$work/upper/other" 2 "$work/overlay/w"
    race_case "overlay and its tmpfs" 0 300 "$work/upper/other" \
        1 "$work/overlay/w" 1 "$work/upper/other"
else
    skip_row "an overlay: the kernel refused" yes
fi

# Two file systems made alike (the same size, different UUIDs), as the data
# disks of a new server are: every figure agrees, yet they are two stores.
# Each holds its own amount; one amount past its own room does not fit.
same_size_pair() {
    local kind=$1 size=$2 required=$3 amount_a amount_b
    shift 3
    if loop_fs "$kind-a" "$size" "" "$@" && loop_fs "$kind-b" "$size" "" "$@"; then
        amount_a=$(($(df_avail "$work/$kind-a") * 7 / 10 / MB))
        amount_b=$(($(df_avail "$work/$kind-b") / MB + 1))
        pair_case "two new $kind disks" 0 "$amount_a" "$work/$kind-a" "$amount_a" "$work/$kind-b"
        pair_case "two new $kind disks" 250 "$amount_a" "$work/$kind-a" "$amount_b" "$work/$kind-b"
    else
        skip_row "two $kind file systems of one size: no loop device or no $kind here" "$required"
    fi
}
same_size_pair ext4 100M yes mkfs.ext4 -q -F
same_size_pair xfs 320M no mkfs.xfs -q -f

# A bind mount of a subdirectory and its file system: one store.
if [[ -d $work/ext4-a ]] && mkdir -p "$work/ext4-a/sub" "$work/bind" &&
    mount --bind "$work/ext4-a/sub" "$work/bind" && mounted+=("$work/bind"); then
    half=$(($(df_avail "$work/ext4-a") / MB / 2))
    pair_case "a bind and its disk" 250 $((half + 1)) "$work/ext4-a" $((half + 1)) "$work/bind"
    pair_case "a bind and its disk" 0 $((half - 1)) "$work/bind" $((half - 1)) "$work/ext4-a"
else
    skip_row "a bind mount of a subdirectory: the kernel refused" yes
fi

# Overlays whose upper directory the checking process cannot reach, as inside
# a container: once with the upper's file system lazily unmounted after a bind
# of one of its directories, once with the upper's path covered by another
# file system. Beside a directory of the upper's file system they are one
# store, with a writer there too; beside another file system two.
unreachable_overlay() {
    local name=$1 how=$2 base=$work/overlay-$2
    mkdir -p "$base/up" "$base/lower/w" "$base/ov" "$base/store"
    chmod 1777 "$base/lower/w"
    if ! { mount -t tmpfs -o size=6m roomgauge "$base/up" && mounted+=("$base/up") &&
        mkdir "$base/up/upper" "$base/up/work" "$base/up/other" &&
        mount -t overlay overlay \
            -o "lowerdir=$base/lower,upperdir=$base/up/upper,workdir=$base/up/work" "$base/ov" &&
        mounted+=("$base/ov") && mount --bind "$base/up/other" "$base/store" &&
        mounted+=("$base/store"); }; then
        skip_row "an overlay whose upper is out of reach ($how): the kernel refused" yes
        return
    fi
    if [[ $how == unmounted ]]; then
        umount -l "$base/up" || fail "$name: the upper's file system stays mounted"
    else
        if ! { mount -t tmpfs -o size=2m roomgauge "$base/up" && mounted+=("$base/up") &&
            mkdir -p "$base/up/upper"; }; then
            fail "$name: the upper's path stays uncovered"
        fi
    fi
    pair_case "$name" 250 4 "$base/ov/w" 4 "$base/store"
    pair_case "$name" 0 2 "$base/store" 2 "$base/ov/w"
    race_case "$name" 250 200 "$base/store" 4 "$base/ov/w" 4 "$base/store"
    if [[ -d $work/ext4-b ]]; then
        pair_case "$name, another disk" 0 4 "$base/ov/w" 4 "$work/ext4-b"
    fi
}
unreachable_overlay "overlay, upper unmounted" unmounted
unreachable_overlay "overlay, upper covered" covered

# inodes_row NAME DIR: DIR's file system has no inode left (it is filled with
# empty files until it refuses one): no room for anyone, and no file can be
# made; with one file removed there is room again.
inodes_row() {
    local name=$1 dir=$2 i=0 user status
    while touch "$dir/f$i" 2>/dev/null && ((i < 100000)); do i=$((i + 1)); done
    for user in root $user_id; do
        status=$(status_of "$user" 1 "$dir")
        if [[ $status == 250 ]] && ! as "$user" touch "$dir/one-more" 2>/dev/null; then
            passed=$((passed + 1))
        else
            fail "$name, $user: roomgauge 1 gives $status with no inode left"
        fi
        printf '%-22s %-5s roomgauge 1 with no inode left (%s files made): %s\n' "$name" "$user" \
            "$i" "$status"
    done
    rm -f "$dir/f0"
    status=$(status_of $user_id 1 "$dir")
    if [[ $status == 0 ]]; then passed=$((passed + 1)); else fail "$name: $status with an inode free"; fi
    printf '%-22s %-5s roomgauge 1 with one inode free: %s\n' "$name" $user_id "$status"
}
mkdir "$work/inodes-tmpfs"
if mount -t tmpfs -o size=8m,nr_inodes=8,mode=1777 roomgauge "$work/inodes-tmpfs"; then
    mounted+=("$work/inodes-tmpfs")
    inodes_row "tmpfs, 8 inodes" "$work/inodes-tmpfs"
else
    skip_row "tmpfs with few inodes: the kernel refused" yes
fi
if loop_fs inodes-ext4 64M "" mkfs.ext4 -q -F -N 16; then
    chmod 1777 "$work/inodes-ext4"
    inodes_row "ext4 -N 16" "$work/inodes-ext4"
else
    skip_row "ext4 with few inodes: no loop device or no ext4 here" yes
fi

# btrfs quota groups: a subvolume limited to 10 MiB, read without privilege,
# with writes not yet committed counted; a subvolume without a limit beside it
# keeps the file system's room.
limit=$((10 * 1024 * 1024))
if [[ -d $work/btrfs/w ]] && btrfs quota enable "$work/btrfs" 2>/dev/null &&
    btrfs subvolume create "$work/btrfs/q" >/dev/null && btrfs subvolume create "$work/btrfs/f" >/dev/null &&
    btrfs quota rescan -w "$work/btrfs" >/dev/null 2>&1 && btrfs qgroup limit 10M "$work/btrfs/q"; then
    chmod 1777 "$work/btrfs/q" "$work/btrfs/f"
    row "btrfs qgroup 10 MiB" "$work/btrfs/q" no "$limit"
    # 3 MB written and not synced: referenced lags, the reservation counts.
    dd if=/dev/zero of="$work/btrfs/q/unsynced" bs=1M count=3 status=none
    row "qgroup, 3 MB unsynced" "$work/btrfs/q" no $((limit - 3 * 1024 * 1024))
    rm -f "$work/btrfs/q/unsynced"
    sync -f "$work/btrfs"
    row "btrfs, no limit" "$work/btrfs/f" no
else
    skip_row "btrfs quota groups: no btrfs here, or quotas could not be set" no
fi

echo "room by writing: $passed passed, $failed failed${skipped[*]:+, skipped: ${skipped[*]}}"
((failed == 0))
