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

# boundary USER DIR HINT: prints the largest amount the program answers 0
# for, or a reason on standard error and nothing when it answers neither 0
# nor 250 (or 0 to everything up to 2^60 megabytes). The search steps out
# from HINT (df's Avail in megabytes), where the answer mostly is.
boundary() {
    local user=$1 dir=$2 hint=$3 low high middle status step=1
    status=$(status_of "$user" 0 "$dir")
    if [[ $status != 0 ]]; then
        echo "$user: roomgauge 0 $dir gives $status, not 0" >&2
        return 1
    fi
    # low answers 0 and high 250: found by doubling steps from the hint.
    status=$(status_of "$user" "$hint" "$dir")
    if [[ $status == 0 ]]; then
        low=$hint
        while :; do
            high=$((low + step))
            status=$(status_of "$user" "$high" "$dir")
            [[ $status == 250 ]] && break
            if [[ $status != 0 ]] || ((high >= 1 << 60)); then
                echo "$user: roomgauge $high $dir gives $status" >&2
                return 1
            fi
            low=$high
            step=$((step * 2))
        done
    elif [[ $status == 250 ]]; then
        high=$hint
        while :; do
            low=$((high - step))
            ((low < 0)) && low=0
            ((low == 0)) && break
            status=$(status_of "$user" "$low" "$dir")
            [[ $status == 0 ]] && break
            if [[ $status != 250 ]]; then
                echo "$user: roomgauge $low $dir gives $status" >&2
                return 1
            fi
            high=$low
            step=$((step * 2))
        done
    else
        echo "$user: roomgauge $hint $dir gives $status" >&2
        return 1
    fi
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

# df's Avail of DIR in bytes, and whether the file system keeps blocks back
# (free blocks above the available ones).
df_avail() { df -B1 --output=avail "$1" | tail -n 1 | tr -d ' '; }
keeps_reserve() {
    local free available
    read -r free available < <(stat -f -c '%f %a' "$1")
    ((free > available))
}

# settle DIR AVAIL: after a file was removed, until the file system gives its
# blocks back (XFS frees them in the background, btrfs at the commit): syncs
# and waits until df's Avail is AVAIL blocks again, for a second at most
# (NTFS may keep a block of its index).
settle() {
    local dir=$1 want=$2 i
    for ((i = 0; i < 20; i++)); do
        sync -f "$dir" 2>/dev/null
        [[ $(stat -f -c %a "$dir") == "$want" ]] && return
        sleep 0.05
    done
}

# write_file USER DIR BYTES [CHUNK]: the user makes a new file of BYTES bytes
# in DIR (0: an empty one), written CHUNK bytes at a time (1 MiB) and synced;
# the status says whether that succeeded whole. The bytes the file held are
# left in $wrote (-1: it could not be made). The file is removed.
write_file() {
    local user=$1 dir=$2 bytes=$3 chunk=${4:-1M} file=$2/roomgauge-room ok=0 before
    sync -f "$dir" 2>/dev/null
    before=$(stat -f -c %a "$dir")
    as "$user" timeout 120 dd if=/dev/zero of="$file" bs="$chunk" count="$bytes" iflag=count_bytes \
        conv=fsync,excl status=none 2>/dev/null && ok=1
    wrote=-1
    if [[ -e $file ]]; then
        wrote=$(stat -c %s "$file")
        rm -f "$file"
        settle "$dir" "$before"
    fi
    ((ok))
}

# largest_file USER DIR LOW HIGH GUESS: the largest file the user can write
# into DIR, in bytes (-1: not even an empty one), given that a file of LOW
# bytes can be written (-1: nothing known) and one of HIGH cannot.
# Bisection on whole blocks, then on bytes; it first tries GUESS (what a
# write of HIGH bytes, a block at a time, got to) and the byte after it,
# which mostly settles it in two writes.
largest_file() {
    local user=$1 dir=$2 low=$3 high=$4 guess=$5 block middle guesses
    block=$(stat -f -c %S "$dir")
    # No file at all: whether an empty one can be made.
    ((guess < 0)) && guess=0
    guesses=("$guess" $((guess + 1)))
    while ((high - low > 1)); do
        middle=""
        while ((${#guesses[@]})); do
            guess=${guesses[0]}
            guesses=("${guesses[@]:1}")
            if ((guess > low && guess < high)); then
                middle=$guess
                break
            fi
        done
        if [[ -z $middle ]]; then
            if ((high - low > block)); then
                # A whole number of blocks, near the middle.
                middle=$(((low + high) / 2 / block * block))
                ((middle <= low)) && middle=$((middle + block))
            else
                middle=$(((low + high) / 2))
                # Most file systems take whole blocks: the byte after one.
                ((low >= 0 && low % block == 0)) && middle=$((low + 1))
            fi
        fi
        if write_file "$user" "$dir" "$middle"; then
            low=$middle
        else
            high=$middle
        fi
    done
    echo "$low"
}

printf '%-26s %-5s %13s %6s %-7s %-7s %13s %11s  %s\n' "file system" user "df Avail" answer \
    written "MB more" "largest file" "given up" result
# row NAME DIR KIND [LIMIT]: the rows of one directory, for root and the
# unprivileged user. KIND: "rw", or "none" where nothing may be written (a
# read-only mount, no metadata left): the amount must be 0; "beyond" where
# the amount may be above df's Avail (btrfs devices of uneven sizes), which
# the writes prove. LIMIT: a quota
# group's limit in bytes, which df does not know: the amount must stay below
# it.
row() {
    local name=$1 dir=$2 kind=$3 limit=${4:-} user amount avail bytes written more largest given
    local result low high most block
    for user in root $user_id; do
        avail=$(df_avail "$dir")
        if ! amount=$(boundary "$user" "$dir" $((avail / MB))); then
            fail "$name, $user: no boundary found"
            continue
        fi
        result=ok
        if [[ $kind == none ]] && ((amount != 0)); then
            result=FAILED
            fail "$name, $user: answers 0 up to $amount MB where nothing can be written"
        fi
        if [[ -n $limit ]] && ((amount * MB > limit)); then
            result=FAILED
            fail "$name, $user: answers 0 up to $amount MB, past the limit of $limit bytes"
        fi
        if ((amount > avail / MB)) && [[ $kind != beyond ]]; then
            result=FAILED
            fail "$name, $user: answers 0 up to $amount MB, above df's Avail ($avail bytes)"
        fi
        # The largest amount that answers 0 is written whole.
        bytes=$((amount * MB))
        low=-1
        if ((bytes == 0)); then
            written=-
        elif write_file "$user" "$dir" "$bytes"; then
            written=yes
            low=$bytes
        else
            written=NO
            result=FAILED
            fail "$name, $user: roomgauge $amount gives 0, but a new file of $bytes bytes cannot be written"
        fi
        # The smallest amount that answers 250 cannot be written, and the
        # largest file that can lies between the two. A file that needs
        # blocks besides its data may make the program give up some room,
        # but no more than 1 MB + 1 % of the largest file: beyond "most".
        high=$(((amount + 1) * MB))
        most=$(((bytes + MB) * 100 / 99))
        block=$(stat -f -c %S "$dir")
        if ! write_file "$user" "$dir" "$high" "$block"; then
            more=fails
        else
            more=written
            low=$high
            high=$((most + 1))
            write_file "$user" "$dir" "$high" "$block" && high=""
        fi
        if [[ -n $high && -n ${ROOMGAUGE_ROOM_MEASURE:-} ]]; then
            largest=$(largest_file "$user" "$dir" "$low" "$high" "$wrote")
            given=$((largest - bytes))
            # -1: not even an empty file could be made.
            ((largest < 0)) && given=0
        elif [[ -n $high ]]; then
            # What failed bounds the largest file: the room given up is less
            # than that bound less the amount.
            largest="<$high" given="<$((high - bytes))"
        elif [[ $user == root && -z $limit ]] && keeps_reserve "$dir" && ((most >= avail)); then
            # Root writes into its reserve, past the ordinary user's Avail:
            # 250 is the ordinary user's answer, and root's largest file says
            # nothing of it.
            largest=reserve given=-
        else
            largest=">$most" given=">$((most - bytes))"
            result=FAILED
            fail "$name, $user: roomgauge $amount gives 0, yet a file of more than $most bytes can be written: more than 1 MB + 1 % given up"
        fi
        [[ $result == ok ]] && passed=$((passed + 1))
        [[ $largest == -1 ]] && largest=none
        printf '%-26s %-5s %13s %6s %-7s %-7s %13s %11s  %s\n' "$name" "$user" "$avail" "$amount" \
            "$written" "$more" "$largest" "$given" "$result"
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
# roomgauge ARG... must give STATUS in every one of RUNS runs. A sanitizer
# build, each run of which starts several times slower, makes a tenth of the
# runs: it looks for memory errors on the paths a run beside a writer takes;
# a wrong answer in a rare run is for the other builds' many runs to catch.
race_case() {
    local name=$1 want=$2 runs=$3 dir=$4 i status wrong=0 others=""
    shift 4
    ((sanitized)) && runs=$((runs / 10))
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
    truncate -s "$size" "$images/$name.img" && mkdir "$work/$name" &&
        "$@" "$images/$name.img" >/dev/null 2>&1 &&
        mount -o loop "${options[@]}" "$images/$name.img" "$work/$name" 2>/dev/null &&
        mounted+=("$work/$name")
}

# drop_fs NAME: unmounts what loop_fs made and removes its image.
drop_fs() {
    umount "$work/$1" 2>/dev/null || umount -l "$work/$1"
    rm -f "$images/$1.img"
}

# vfat_fs NAME SIZE, ntfs_fs NAME SIZE: as loop_fs, mounted by the kernel's
# driver where it has one, else through FUSE (fusefat, which answers a write
# past the room with EPERM rather than ENOSPC; ntfs-3g).
vfat_fs() {
    loop_fs "$1" "$2" "-t vfat -o umask=0" mkfs.vfat ||
        { [[ -e $images/$1.img ]] && command -v fusefat >/dev/null &&
            fusefat -o rw+,allow_other,umask=0 "$images/$1.img" "$work/$1" >/dev/null 2>&1 &&
            mounted+=("$work/$1"); }
}
ntfs_fs() {
    loop_fs "$1" "$2" "-t ntfs3 -o umask=0" mkntfs -Q -F ||
        { [[ -e $images/$1.img ]] && mount -t ntfs-3g -o umask=0 "$images/$1.img" "$work/$1" 2>/dev/null &&
            mounted+=("$work/$1"); }
}

# tmpfs: no reserve, no metadata.
mkdir "$work/tmpfs"
if mount -t tmpfs -o size=8m roomgauge "$work/tmpfs"; then
    mounted+=("$work/tmpfs")
    shared_dir "$work/tmpfs/w"
    row "tmpfs 8 MiB" "$work/tmpfs/w" rw
else
    skip_row "tmpfs: the kernel refused the mount" yes
fi

# ext4 keeping half its blocks for root, as a default 5 % does on every
# larger disk.
if loop_fs ext4 200M "" mkfs.ext4 -q -F -m 50; then
    shared_dir "$work/ext4/w"
    row "ext4 200 MB, -m 50" "$work/ext4/w" rw
    # The same file system remounted read-only has no room.
    if mount -o remount,ro "$work/ext4"; then
        row "ext4 remounted ro" "$work/ext4/w" none
    else
        skip_row "ext4 remounted read-only: the kernel refused" yes
    fi
else
    skip_row "ext4: no loop device or no ext4 here" yes
fi

if loop_fs xfs 320M "" mkfs.xfs -q -f; then
    shared_dir "$work/xfs/w"
    row "xfs 320 MB" "$work/xfs/w" rw
else
    skip_row "XFS: no loop device, mkfs.xfs or XFS here" no
fi

if loop_fs btrfs 256M "" mkfs.btrfs -q -f; then
    shared_dir "$work/btrfs/w"
    row "btrfs 256 MB" "$work/btrfs/w" rw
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

if vfat_fs vfat 64M; then
    row "vfat 64 MB ($(stat -f -c %T "$work/vfat"))" "$work/vfat" rw
else
    skip_row "vfat: no loop device, mkfs.vfat, vfat in this kernel or fusefat" no
fi

if ntfs_fs ntfs 64M; then
    row "ntfs 64 MB ($(stat -f -c %T "$work/ntfs"))" "$work/ntfs" rw
else
    skip_row "NTFS: no loop device, mkntfs, ntfs3 or ntfs-3g here" no
fi

# A read-only bind of /: the root file system's room is not this mount's.
mkdir "$work/rootro"
if mount --bind / "$work/rootro" && mounted+=("$work/rootro") &&
    mount -o remount,bind,ro "$work/rootro"; then
    row "/ bound read-only" "$work/rootro/tmp" none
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
    row "overlay on 3 MB tmpfs" "$work/overlay/w" rw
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

# Overlays whose upper's path leads elsewhere, and file systems stopped by an
# error. An overlay on a 64 MiB tmpfs with 7.1 MB free, then another 64 MiB
# tmpfs mounted over the upper's mount point: the upper's path now leads to
# the new tmpfs, of the same totals and far more room. The overlay's room is
# never more than its own, and the overlay and the new tmpfs are two stores:
# the pair that answers 0 is written, both files at once. Then ext4 mounted
# errors=remount-ro after an error (emergency_ro among its options, statvfs
# not read-only), and ext4 and XFS after the shutdown ioctl: no room.
mkdir -p "$work/cov-up" "$work/cov-lower/w" "$work/cov-ov"
chmod 1777 "$work/cov-lower/w"
if mount -t tmpfs -o size=64m roomgauge "$work/cov-up" && mounted+=("$work/cov-up") &&
    mkdir "$work/cov-up/upper" "$work/cov-up/work" &&
    mount -t overlay overlay \
        -o "lowerdir=$work/cov-lower,upperdir=$work/cov-up/upper,workdir=$work/cov-up/work" \
        "$work/cov-ov" && mounted+=("$work/cov-ov") &&
    head -c 60000000 /dev/zero >"$work/cov-up/fill" &&
    mount -t tmpfs -o size=64m,mode=1777 roomgauge "$work/cov-up" && mounted+=("$work/cov-up") &&
    mkdir -m 1777 "$work/cov-up/upper" "$work/cov-up/other"; then
    row "overlay, covered upper" "$work/cov-ov/w" rw
    pair_case "overlay, covered upper" 0 5 "$work/cov-ov/w" 63 "$work/cov-up/other"
    # Both at once: one store of 64 MiB could not hold them.
    if as $user_id dd if=/dev/zero of="$work/cov-ov/w/pair" bs=1M count=5000000 iflag=count_bytes \
        conv=fsync,excl status=none 2>/dev/null &&
        write_file $user_id "$work/cov-up/other" 63000000; then
        passed=$((passed + 1))
        echo "overlay, covered upper: 5 MB in the overlay and 63 MB in the new tmpfs written whole"
    else
        fail "overlay, covered upper: 5 MB in the overlay beside 63 MB in the new tmpfs cannot be written"
    fi
    rm -f "$work/cov-ov/w/pair"
else
    skip_row "an overlay whose upper's mount point is covered: the kernel refused" yes
fi
# stopped_row NAME KEY SIZE HOW MKFS...: a file system made as loop_fs does,
# stopped (HOW: error, an ext4 error triggered through sysfs; shutdown, the
# shutdown ioctl), then its rows: no room.
stopped_row() {
    local name=$1 key=$2 size=$3 how=$4 mount_options="" dev
    shift 4
    [[ $how == error ]] && mount_options="-o errors=remount-ro"
    if ! loop_fs "$key" "$size" "$mount_options" "$@"; then
        skip_row "$name: no loop device or no $(basename "$1") here" no
        return
    fi
    chmod 1777 "$work/$key"
    sync -f "$work/$key"
    dev=$(basename "$(findmnt -n -o SOURCE "$work/$key")")
    if [[ $how == error ]]; then
        if ! { [[ -e /sys/fs/ext4/$dev/trigger_fs_error ]] &&
            echo 1 >"/sys/fs/ext4/$dev/trigger_fs_error"; } 2>/dev/null; then
            skip_row "$name: this kernel has no /sys/fs/ext4/DEV/trigger_fs_error" no
            drop_fs "$key"
            return
        fi
    elif ! xfs_io -x -c shutdown "$work/$key" 2>/dev/null; then
        skip_row "$name: xfs_io's shutdown was refused" no
        drop_fs "$key"
        return
    fi
    echo "$name: $(findmnt -n -o FS-OPTIONS "$work/$key")"
    row "$name" "$work/$key" none
    drop_fs "$key"
}
stopped_row "ext4 after an error" stopped-ext4 64M error mkfs.ext4 -q -F
stopped_row "ext4 shut down" shutdown-ext4 64M shutdown mkfs.ext4 -q -F
stopped_row "xfs shut down" shutdown-xfs 320M shutdown mkfs.xfs -q -f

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
    row "btrfs qgroup 10 MiB" "$work/btrfs/q" rw "$limit"
    # 3 MB written and not synced: referenced lags, the reservation counts.
    dd if=/dev/zero of="$work/btrfs/q/unsynced" bs=1M count=3 status=none
    row "qgroup, 3 MB unsynced" "$work/btrfs/q" rw $((limit - 3 * 1024 * 1024))
    rm -f "$work/btrfs/q/unsynced"
    sync -f "$work/btrfs"
    row "btrfs, no limit" "$work/btrfs/f" rw
else
    skip_row "btrfs quota groups: no btrfs here, or quotas could not be set" no
fi

# settled_avail DIR: df's Avail of DIR in bytes, once the file system has
# taken in what was written (two equal readings after a sync).
settled_avail() {
    local dir=$1 before now i
    sync -f "$dir"
    now=$(stat -f -c '%a %S' "$dir")
    for ((i = 0; i < 40; i++)); do
        before=$now
        sleep 0.05
        sync -f "$dir"
        now=$(stat -f -c '%a %S' "$dir")
        [[ $now == "$before" ]] && break
    done
    echo $((${now% *} * ${now#* }))
}

# fill_to DIR TARGET: as root, filler files in DIR/.fill until df's Avail is
# TARGET bytes or a few kilobytes more (less than 8 KiB or two blocks above).
# Allocated without writing where the file system can (fallocate), so that
# filling a large image is quick; else written. Each filler leaves room for
# its own metadata, and one that overshoots is taken back for a smaller one.
fill_to() {
    local dir=$1 target=$2 avail block need size slack i halve=0 last=""
    block=$(stat -f -c %S "$dir")
    slack=$((block * 2 > 8192 ? block * 2 : 8192))
    mkdir -p "$dir/.fill"
    for ((i = 0; i < 200; i++)); do
        avail=$(settled_avail "$dir")
        need=$((avail - target))
        ((need >= 0 && need < slack)) && return 0
        if ((need < 0)); then
            [[ -n $last ]] || return 1
            rm -f "$last"
            last="" halve=1
            continue
        fi
        size=$(((need - need / 64 - slack / 2) / block * block))
        ((halve)) && size=$((size / 2 / block * block))
        ((size < block)) && size=$block
        last=$dir/.fill/f$i
        fallocate -l "$size" "$last" 2>/dev/null ||
            head -c "$size" /dev/zero >"$last" 2>/dev/null || return 1
    done
    return 1
}

# fill_row NAME DIR TARGET: DIR filled as fill_to does, then its rows.
fill_row() {
    if fill_to "$2" "$3"; then
        row "$1" "$2" rw
    else
        fail "$1: cannot fill to $3 bytes (Avail $(df_avail "$2"))"
    fi
}

# near_full NAME SIZE TARGET REQUIRED MOUNT-OPTIONS MKFS...: a file system of
# SIZE made as loop_fs does, filled until df's Avail is a few kilobytes above
# TARGET bytes: the amount the program answers is written and the largest
# file found, then the file system is dropped. REQUIRED (yes/no): whether CI
# may skip it.
# A sanitizer build skips them: they prove the arithmetic of what a file
# needs, which is the same in every build, while the other rows take the
# sanitized program through every file system it reads.
near_count=0
near_full() {
    local name=$1 size=$2 target=$3 required=$4 mount_options=$5 key=near-$((++near_count))
    shift 5
    if ((sanitized)); then
        echo "notice: skipped: $name: a sanitizer build (the arithmetic is proven by the other builds)"
        return
    fi
    if ! loop_fs "$key" "$size" "$mount_options" "$@"; then
        skip_row "$name: no loop device or no $(basename "$1") here, or the kernel refused" "$required"
        return
    fi
    chmod 1777 "$work/$key"
    fill_row "$name" "$work/$key" "$target"
    drop_fs "$key"
}

# ext3 (ext2's indirect blocks, as ext4 without extents), no reserve: one
# KiB blocks below 512 MB, where the triple indirect level is reached at
# 100 MB; 4 KiB blocks at 1,000 MB.
near_full "ext3 near 5 MB" 16M 5000000 yes "" mkfs.ext3 -q -F -m 0
near_full "ext3 near 20 MB" 32M 20000000 yes "" mkfs.ext3 -q -F -m 0
near_full "ext3 near 100 MB" 128M 100000000 yes "" mkfs.ext3 -q -F -m 0
near_full "ext3 near 1,000 MB" 1100M 1000000000 yes "" mkfs.ext3 -q -F -m 0
# ext4 with extents: delayed allocation, its block reservation at each
# write; without it; with the data through the journal; 1 KiB blocks.
near_full "ext4 near 150 MB" 200M 150000000 yes "" mkfs.ext4 -q -F -m 0 -b 4096
near_full "ext4 nodelalloc, 150 MB" 200M 150000000 yes "-o nodelalloc" mkfs.ext4 -q -F -m 0 -b 4096
near_full "ext4 data=journal, 150 MB" 200M 150000000 yes "-o data=journal" mkfs.ext4 -q -F -m 0 -b 4096
near_full "ext4 1 KiB blocks, 50 MB" 64M 50000000 yes "" mkfs.ext4 -q -F -m 0 -b 1024
# XFS keeps blocks back for its allocator; its smallest image is 300 MB.
near_full "xfs near 5 MB" 320M 5000000 no "" mkfs.xfs -q -f
near_full "xfs near 20 MB" 320M 20000000 no "" mkfs.xfs -q -f
near_full "xfs near 100 MB" 320M 100000000 no "" mkfs.xfs -q -f
near_full "xfs near 1,000 MB" 1100M 1000000000 no "" mkfs.xfs -q -f

# ext4 with bigalloc and XFS, where the unit of allocation is more than a
# block: a 64 KiB cluster that each data block, each block of the extent
# tree and each new directory block takes whole; a new inode chunk of XFS
# where no allocated inode is free; an extent size hint of 16 MiB that makes
# each write allocate a whole extent. Each file system is made, arranged and
# filled, its rows run, and it is dropped; a sanitizer build skips them as
# it skips the rows near full.
# unit_fs KEY SIZE MKFS...: as loop_fs, or a notice and 1 (a sanitizer
# build, or what the kernel or mkfs refused).
unit_fs() {
    local key=$1 size=$2
    shift 2
    if ((sanitized)); then
        echo "notice: skipped: $key: a sanitizer build (the arithmetic is proven by the other builds)"
        return 1
    fi
    if ! loop_fs "$key" "$size" "" "$@"; then
        skip_row "$key: no loop device or no $(basename "$1") here, or the kernel refused" no
        return 1
    fi
    chmod 1777 "$work/$key"
}
# top_up DIR TARGET: as root, the filler DIR/.fill/top grows by what df's
# Avail shows above TARGET bytes until it shows TARGET (the free space of a
# new file system is one piece: nothing beyond the data is allocated). The
# filler is one file, made before the inodes are used up where they are.
top_up() {
    local dir=$1 target=$2 file=$1/.fill/top avail i
    mkdir -p "$dir/.fill" && touch "$file" || return 1
    for ((i = 0; i < 20; i++)); do
        avail=$(settled_avail "$dir")
        ((avail == target)) && return 0
        ((avail < target)) && return 1
        fallocate -o "$(stat -c %s "$file")" -l $((avail - target)) "$file" || return 1
    done
    return 1
}
# full_directory DIR BLOCKS: DIR holds names until its BLOCKS blocks are
# full: a name as long as the room test's file ("roomgauge-room") fits in
# none of them. Names of falling length are made while the directory stays
# within BLOCKS blocks; one that makes it grow is given up, and the
# directory made again from the names kept (a linear directory places each
# name in the first block with room, so it is made the same).
full_directory() {
    python3 - "$1" "$2" <<'PY'
import os, shutil, sys
directory, blocks = sys.argv[1], int(sys.argv[2])
limit = blocks * os.statvfs(directory).f_bsize
kept = []
def make(name):
    os.close(os.open(os.path.join(directory, name), os.O_CREAT | os.O_WRONLY, 0o644))
n = 0
for length in (255, 200, 128, 64, 32, 24, 16, len("roomgauge-room")):
    while True:
        name = ("%d-" % n).ljust(length, "x")
        n += 1
        make(name)
        if os.stat(directory).st_size > limit:
            shutil.rmtree(directory)
            os.mkdir(directory)
            for kept_name in kept:
                make(kept_name)
            break
        kept.append(name)
PY
}
# ext4, 64 KiB clusters, the free space in 62 clusters apart: the file
# fills with one-cluster files, every other one of 62 of them removed.
if unit_fs bigalloc-scattered 64M mkfs.ext4 -q -F -m 0 -b 4096 -O bigalloc -C 65536; then
    dir=$work/bigalloc-scattered
    mkdir "$dir/.fill"
    i=0
    while fallocate -l 65536 "$dir/.fill/f$i" 2>/dev/null; do i=$((i + 1)); done
    for ((k = 0; k < 62; k++)); do rm -f "$dir/.fill/f$((i / 4 + 2 * k))"; done
    row "bigalloc, 62 clusters apart" "$dir" rw
    drop_fs bigalloc-scattered
fi
# ext4, 64 KiB clusters, free space in one piece of 77 clusters, the
# directory's 16 blocks (one cluster) full: the new name takes a cluster.
if unit_fs bigalloc-dir 64M mkfs.ext4 -q -F -m 0 -b 4096 -O bigalloc,^dir_index -C 65536; then
    dir=$work/bigalloc-dir
    mkdir "$dir/d" && full_directory "$dir/d" 16 && chmod 1777 "$dir/d"
    if top_up "$dir" $((77 * 65536)); then
        row "bigalloc, 16-block dir full" "$dir/d" rw
    else
        fail "bigalloc, 16-block dir full: cannot fill to 77 clusters (Avail $(df_avail "$dir"))"
    fi
    drop_fs bigalloc-dir
fi
# use_inodes DIR CHUNK: as root, empty files in DIR until XFS has no free
# inode left in DIR's allocation group: made one by one until one of them
# takes a new chunk (CHUNK blocks go), then 63 more, the rest of that chunk.
use_inodes() {
    python3 - "$1" "$2" <<'PY'
import os, sys
directory, chunk = sys.argv[1], int(sys.argv[2])
n = 0
def make():
    global n
    os.close(os.open(os.path.join(directory, "i%d" % n), os.O_CREAT | os.O_WRONLY, 0o644))
    n += 1
while n < 100000:
    free = os.statvfs(directory).f_bfree
    make()
    if free - os.statvfs(directory).f_bfree >= chunk:
        break
for _ in range(63):
    make()
PY
}
# XFS whose allocated inodes are all in use, near 1 MiB, 2 MB and 5 MB, as
# made by default, with 2 KiB inodes and with 1 KiB blocks: a new file takes
# a new inode chunk (64 inodes) besides its data.
xfs_inodes_row() {
    local name=$1 target=$2 chunk=$3 key=xfs-inodes-$((++near_count))
    shift 3
    unit_fs "$key" 320M mkfs.xfs -q -f "$@" || return
    local dir=$work/$key
    mkdir "$dir/w" && chmod 1777 "$dir/w"
    if fill_to "$dir" $((target + 1048576)) && touch "$dir/.fill/top" && use_inodes "$dir/w" "$chunk" &&
        top_up "$dir" "$target"; then
        row "$name" "$dir/w" rw
    else
        fail "$name: cannot fill to $target bytes with every inode in use (Avail $(df_avail "$dir"))"
    fi
    drop_fs "$key"
}
xfs_inodes_row "xfs no free inode, 1 MiB" 1048576 8
xfs_inodes_row "xfs no free inode, 2 MB" 2002944 8
xfs_inodes_row "xfs no free inode, 5 MB" 5005312 8
xfs_inodes_row "xfs -i size=2048, 1 MiB" 1048576 32 -i size=2048
xfs_inodes_row "xfs -b size=1024, 1 MiB" 1048576 32 -b size=1024
# XFS whose directory gives its new files a 16 MiB extent size hint, by
# mkfs (-d extszinherit, in blocks) or by xfs_io's extsize on the directory:
# a write allocates the whole extent around it, so 10 MB hold no file, and
# 40 MB two extents. The fillers lie in a directory without the hint.
xfs_hint_row() {
    local name=$1 target=$2 how=$3 key=xfs-hint-$((++near_count)) mkfs=(mkfs.xfs -q -f)
    [[ $how == mkfs ]] && mkfs+=(-d extszinherit=4096)
    unit_fs "$key" 320M "${mkfs[@]}" || return
    local dir=$work/$key
    mkdir "$dir/w" "$dir/.fill" && chmod 1777 "$dir/w" && xfs_io -c "extsize 0" "$dir/.fill"
    [[ $how == xfs_io ]] && xfs_io -c "extsize 16m" "$dir/w"
    if fill_to "$dir" "$target"; then
        row "$name" "$dir/w" rw
    else
        fail "$name: cannot fill to $target bytes (Avail $(df_avail "$dir"))"
    fi
    drop_fs "$key"
}
xfs_hint_row "xfs extszinherit, 10 MB" 10002432 mkfs
xfs_hint_row "xfs extszinherit, 40 MB" 40001536 mkfs
xfs_hint_row "xfs extsize 16m dir, 10 MB" 10002432 xfs_io
near_full "btrfs near 100 MB" 1G 100000000 no "" mkfs.btrfs -q -f

# tmpfs near full: pages, nothing besides.
mkdir "$work/tmpfs-near"
if mount -t tmpfs -o size=32m,mode=1777 roomgauge "$work/tmpfs-near"; then
    mounted+=("$work/tmpfs-near")
    fill_row "tmpfs near 20 MB" "$work/tmpfs-near" 20000000
    umount "$work/tmpfs-near"
else
    skip_row "tmpfs near full: the kernel refused the mount" yes
fi

# vfat and NTFS near full.
if vfat_fs vfat-near 32M; then
    fill_row "vfat near 20 MB" "$work/vfat-near" 20000000
    drop_fs vfat-near
else
    skip_row "vfat near full: no loop device, mkfs.vfat, vfat in this kernel or fusefat" no
fi
if ntfs_fs ntfs-near 32M; then
    fill_row "ntfs near 20 MB" "$work/ntfs-near" 20000000
    drop_fs ntfs-near
else
    skip_row "NTFS near full: no loop device, mkntfs, ntfs3 or ntfs-3g here" no
fi

# fill_metadata DIR: fills a btrfs's metadata, in DIR/.fill: files with large
# extended attributes, then files of 2,000 bytes (kept inline, in the
# metadata) until none can be made.
fill_metadata() {
    mkdir -p "$1/.fill"
    python3 - "$1/.fill" <<'PY'
import os, sys
directory = sys.argv[1]
value = b"x" * 14000
n = 0
try:
    while True:
        path = os.path.join(directory, "x%d" % n)
        os.close(os.open(path, os.O_CREAT | os.O_WRONLY, 0o644))
        os.setxattr(path, "user.fill", value)
        n += 1
except OSError:
    pass
data = b"x" * 2000
fails = 0
while fails < 3:
    try:
        with open(os.path.join(directory, "s%d" % n), "wb") as f:
            f.write(data)
        n += 1
    except OSError:
        fails += 1
        os.sync()
PY
}
# btrfs whose metadata is full: the data chunk still shows 8 MiB free, yet no
# file can be made: no room, as with no free inode.
if loop_fs btrfs-meta 128M "" mkfs.btrfs -q -f; then
    chmod 1777 "$work/btrfs-meta"
    fill_metadata "$work/btrfs-meta"
    row "btrfs metadata full" "$work/btrfs-meta" none
    drop_fs btrfs-meta
else
    skip_row "btrfs metadata full: no loop device, mkfs.btrfs or btrfs here" no
fi

# btrfs subvolumes where writes are refused or bounded although statvfs says
# read-write: a read-only snapshot (as snapper, btrbk and Timeshift make), a
# subvolume made read-only, a quota group leaving 20,000,000 bytes and 16
# KiB (a write reserves a node beside its data), and an overlay whose upper
# directory lies in a subvolume with a quota group of 20 MiB.
# qgroup_referenced SUBVOLUME: the bytes its quota group counts.
qgroup_referenced() {
    local id uuid
    id=$(btrfs inspect-internal rootid "$1") && uuid=$(findmnt -n -o UUID --target "$1") &&
        cat "/sys/fs/btrfs/$uuid/qgroups/0_$id/referenced"
}
sv=$work/btrfs-sv
if loop_fs btrfs-sv 512M "" mkfs.btrfs -q -f && btrfs quota enable "$sv" 2>/dev/null &&
    btrfs subvolume create "$sv/src" >/dev/null && btrfs subvolume create "$sv/q" >/dev/null &&
    btrfs subvolume create "$sv/rosv" >/dev/null && btrfs subvolume create "$sv/ovq" >/dev/null &&
    chmod 1777 "$sv/src" "$sv/q" "$sv/rosv" &&
    btrfs subvolume snapshot -r "$sv/src" "$sv/snap" >/dev/null &&
    btrfs property set "$sv/rosv" ro true &&
    btrfs quota rescan -w "$sv" >/dev/null 2>&1 && sync -f "$sv" &&
    referenced=$(qgroup_referenced "$sv/q") &&
    btrfs qgroup limit $((referenced + 20000000 + 16384)) "$sv/q" &&
    btrfs qgroup limit 20M "$sv/ovq" && sync -f "$sv"; then
    row "btrfs read-only snapshot" "$sv/snap" none
    row "btrfs subvolume ro=true" "$sv/rosv" none
    row "btrfs qgroup 20 MB+16 KiB" "$sv/q" rw $((referenced + 20000000 + 16384))
    mkdir -p "$sv/ovq/upper" "$sv/ovq/work" "$work/ovq-lower/w" "$work/ovq"
    chmod 1777 "$work/ovq-lower/w"
    if mount -t overlay overlay \
        -o "lowerdir=$work/ovq-lower,upperdir=$sv/ovq/upper,workdir=$sv/ovq/work" "$work/ovq" &&
        mounted+=("$work/ovq"); then
        row "overlay, btrfs qgroup 20 MiB" "$work/ovq/w" rw $((20 * 1024 * 1024))
    else
        skip_row "an overlay on a btrfs subvolume: the kernel refused" no
    fi
else
    skip_row "btrfs read-only subvolumes and quota groups: no btrfs here, or they could not be made" no
fi

# btrfs by its chunk profiles and its own reserves, over loop devices of its
# own: the superblock copies kept out of data chunks (the one at 256 GiB);
# raid1, raid10 and raid5 near full; mirrored metadata that only one device
# has room for; free metadata and a new metadata chunk together; raid1 over
# devices of uneven sizes and mounted degraded, where statfs tells less than
# the data profile takes; a directory that others may write but not read, in
# a read-only snapshot and with metadata full. A sanitizer build skips the
# ones filled near full, as near_full does.
# btrfs_on NAME MKFS-OPTIONS MOUNT-OPTIONS SIZE...: a btrfs over a loop
# device of each size (sparse images), mounted at $work/NAME; its devices in
# $btrfs_devices.
btrfs_on() {
    local name=$1 mkfs_options mount_options size dev i=0
    read -ra mkfs_options <<<"$2"
    read -ra mount_options <<<"$3"
    shift 3
    btrfs_devices=()
    for size; do
        truncate -s "$size" "$images/$name-$i.img" && dev=$(losetup -f --show "$images/$name-$i.img") ||
            return 1
        loops+=("$dev") btrfs_devices+=("$dev")
        i=$((i + 1))
    done
    local devices=""
    for dev in "${btrfs_devices[@]}"; do devices+=${devices:+,}device=$dev; done
    mkdir "$work/$name" && mkfs.btrfs -q -f "${mkfs_options[@]}" "${btrfs_devices[@]}" >/dev/null 2>&1 &&
        mount -t btrfs "${mount_options[@]}" -o "$devices" "${btrfs_devices[0]}" "$work/$name" 2>/dev/null &&
        mounted+=("$work/$name") && chmod 1777 "$work/$name"
}
# detach DEVICE: detaches a loop device made here, which cleanup then leaves.
detach() {
    local i
    btrfs device scan --forget "$1" >/dev/null 2>&1
    losetup -d "$1" || return 1
    for i in "${!loops[@]}"; do [[ ${loops[i]} == "$1" ]] && unset 'loops[i]'; done
    return 0
}
# btrfs_drop NAME: unmounts what btrfs_on made, detaches its devices and
# removes the images.
btrfs_drop() {
    local dev
    umount "$work/$1" 2>/dev/null || umount -l "$work/$1"
    for dev in "${btrfs_devices[@]}"; do [[ " ${loops[*]} " == *" $dev "* ]] && detach "$dev"; done
    rm -f "$images/$1"-*.img
}
# grow_device DEVICE IMAGE BYTES NAME: IMAGE and its loop device grow by
# BYTES, and the btrfs at $work/NAME takes them as unallocated space.
grow_device() {
    local id
    truncate -s "+$3" "$2" && losetup -c "$1" &&
        id=$(btrfs device usage "$work/$4" | awk -v dev="$1" '$1 == dev"," {print $3}') &&
        btrfs filesystem resize "$id:max" "$work/$4" >/dev/null
}
if ((sanitized)); then
    echo "notice: skipped: btrfs near full by profile: a sanitizer build (the arithmetic is proven by the other builds)"
else
    near_full "btrfs 300 GiB near 30 MB" 300G 30000000 no "" mkfs.btrfs -q -f
    for profile in "raid1 2 512M" "raid10 4 256M" "raid5 3 384M"; do
        read -r name count size <<<"$profile"
        sizes=()
        for ((i = 0; i < count; i++)); do sizes+=("$size"); done
        if btrfs_on "btrfs-$name" "-d $name -m $name" "" "${sizes[@]}"; then
            fill_row "btrfs $name near 100 MB" "$work/btrfs-$name" 100000000
            btrfs_drop "btrfs-$name"
        else
            skip_row "btrfs $name: no loop devices or the kernel refused" no
        fi
    done
fi
# Mirrored metadata, full, and room for a new chunk on one device of two:
# a raid1 chunk needs it on both, and no file can be made. Data chunks take
# both devices' room first, then the metadata is filled, then the first
# device grows.
if btrfs_on btrfs-m1 "-m raid1 -d single" "" 256M 256M; then
    for ((i = 0; i < 8; i++)); do
        size=$(($(settled_avail "$work/btrfs-m1") - 65536))
        ((size > 0)) && fallocate -l "$size" "$work/btrfs-m1/data$i" 2>/dev/null
    done
    fill_metadata "$work/btrfs-m1"
    if grow_device "${btrfs_devices[0]}" "$images/btrfs-m1-0.img" 64M btrfs-m1; then
        row "btrfs -m raid1, one full" "$work/btrfs-m1" none
    else
        skip_row "btrfs -m raid1 with one device full: the device could not grow" no
    fi
    btrfs_drop btrfs-m1
else
    skip_row "btrfs -m raid1 -d single: no loop devices or the kernel refused" no
fi
# Metadata full past what making a file reserves, 100 MB free in the data
# chunks (a file removed, then the metadata filled again), then 8 MiB of
# unallocated space: a new metadata chunk and the free metadata together take
# a file (with 16 and 64 KiB nodes). The data chunks stay: the metadata, full,
# leaves btrfs no room to remove them.
for nodes in 16384 65536; do
    if btrfs_on "btrfs-8m-$nodes" "-n $nodes" "" 256M; then
        dir=$work/btrfs-8m-$nodes
        head -c 1000000 /dev/zero >"$dir/keep" && sync -f "$dir"
        head -c 100000000 /dev/zero >"$dir/big" && sync -f "$dir"
        fill_metadata "$dir"
        rm "$dir/big"
        sync -f "$dir"
        fill_metadata "$dir/.fill"
        if grow_device "${btrfs_devices[0]}" "$images/btrfs-8m-$nodes-0.img" 8M "btrfs-8m-$nodes"; then
            row "btrfs metadata full, 8 MiB, -n $nodes" "$dir" rw
        else
            skip_row "btrfs metadata full and 8 MiB: the device could not grow" no
        fi
        btrfs_drop "btrfs-8m-$nodes"
    else
        skip_row "btrfs metadata full and 8 MiB: no loop device or the kernel refused" no
    fi
done
# raid1 over 1 GiB, 300 MB and 300 MB: statfs counts the two small devices
# against each other, while chunks pair each with the large one.
if btrfs_on btrfs-uneven "-d raid1 -m raid1" "" 1G 300M 300M; then
    row "btrfs raid1 1 GiB+2x300 MB" "$work/btrfs-uneven" beyond
    btrfs_drop btrfs-uneven
else
    skip_row "btrfs raid1 of uneven devices: no loop devices or the kernel refused" no
fi
# raid1 on two devices, mounted degraded with one missing: new chunks are
# single, on the device that is there.
if btrfs_on btrfs-degraded "-d raid1 -m raid1" "" 1G 1G && umount "$work/btrfs-degraded" &&
    detach "${btrfs_devices[1]}" &&
    mount -t btrfs -o degraded "${btrfs_devices[0]}" "$work/btrfs-degraded" 2>/dev/null; then
    row "btrfs raid1 degraded" "$work/btrfs-degraded" beyond
    btrfs_drop btrfs-degraded
else
    skip_row "btrfs raid1 mounted degraded: no loop devices or the kernel refused" no
fi
# A directory that others may write but not read (0733), which the btrfs
# ioctls cannot open for them: read through its subvolume. In a read-only
# snapshot, as the snapshot's own root (no folder of it opens), and in a
# writable subvolume with metadata full.
closed=$work/btrfs-0733
if btrfs_on btrfs-0733 "" "" 128M && btrfs subvolume create "$closed/src" >/dev/null &&
    chmod 1777 "$closed/src" && mkdir -m 0733 "$closed/src/d" &&
    btrfs subvolume snapshot -r "$closed/src" "$closed/snap" >/dev/null &&
    btrfs subvolume create "$closed/closed" >/dev/null && chmod 0733 "$closed/closed" &&
    btrfs subvolume snapshot -r "$closed/closed" "$closed/closed-snap" >/dev/null; then
    row "btrfs 0733 in ro snapshot" "$closed/snap/d" none
    row "btrfs ro snapshot, 0733" "$closed/closed-snap" none
    fill_metadata "$closed"
    row "btrfs 0733, metadata full" "$closed/src/d" none
    btrfs_drop btrfs-0733
else
    skip_row "btrfs directories of mode 0733: no loop device or the kernel refused" no
fi

# An overlay whose upper file system was remounted read-only after the
# overlay was mounted: writes are refused, though the overlay says rw.
mkdir -p "$work/roup" "$work/rolower/w" "$work/roov"
chmod 1777 "$work/rolower/w"
if mount -t tmpfs -o size=8m roomgauge "$work/roup" && mounted+=("$work/roup") &&
    mkdir "$work/roup/upper" "$work/roup/work" &&
    mount -t overlay overlay -o "lowerdir=$work/rolower,upperdir=$work/roup/upper,workdir=$work/roup/work" \
        "$work/roov" && mounted+=("$work/roov") && mount -o remount,ro "$work/roup"; then
    row "overlay, upper remounted ro" "$work/roov/w" none
else
    skip_row "an overlay whose upper is remounted read-only: the kernel refused" no
fi

# Low limits: a pair of two 3 MiB tmpfs directories, 2 MB each, fits (two
# stores), though the sum does not fit either; 4 MB beside 1 MB does not.
# With a 16 KiB stack the answers are those without it. With little memory
# (ulimit -v of 160 to 400 KiB) the answer is the right one or 8 (out of
# memory), never another store decision. A step where the limit keeps the
# program from starting at all (the run without arguments is refused by
# exec, 126 or 127, or ends by a signal) is left out.
# limited LIMIT-OPTION KIB ARG...: the program's status under the limit.
# The limit is set by the shell that then becomes the program: timeout,
# outside it, need not start under it.
limited() {
    # shellcheck disable=SC2016 # the inner shell expands them
    timeout 20 bash -c 'ulimit "$1" "$2" && exec "${@:3}"' limited "$1" "$2" "$prog" "${@:3}" 2>/dev/null
    echo $?
}
starts_under() {
    local status
    status=$(limited "$1" "$2")
    ((status != 126 && status != 127 && status < 128))
}
# limit_case NAME OPTION KIB STATUS... -- ARG...: under the limit, roomgauge
# ARG... must give one of the STATUSes.
limit_case() {
    local name=$1 option=$2 kib=$3 wants=() status
    shift 3
    while [[ $1 != -- ]]; do wants+=("$1"); shift; done
    shift
    status=$(limited "$option" "$kib" "$@")
    if [[ " ${wants[*]} " == *" $status "* ]]; then
        passed=$((passed + 1))
        return 0
    fi
    fail "$name: ulimit $option $kib: roomgauge $* gives $status, not ${wants[*]}"
    return 1
}
mkdir "$work/low-a" "$work/low-b"
if mount -t tmpfs -o size=3m,mode=1777 roomgauge "$work/low-a" && mounted+=("$work/low-a") &&
    mount -t tmpfs -o size=3m,mode=1777 roomgauge "$work/low-b" && mounted+=("$work/low-b"); then
    fits=(2 "$work/low-a" 2 "$work/low-b")
    too_much=(4 "$work/low-a" 1 "$work/low-b")
    pair_case "two tmpfs" 0 "${fits[@]}"
    pair_case "two tmpfs" 250 "${too_much[@]}"
    # A sanitizer's frames carry guard zones many times their size: the
    # stack limit says nothing of such a build.
    if ((sanitized)); then
        skip_row "a 16 KiB stack: a sanitizer build's frames are larger" no
    elif starts_under -s 16; then
        limit_case "a 16 KiB stack" -s 16 0 -- "${fits[@]}"
        limit_case "a 16 KiB stack" -s 16 250 -- "${too_much[@]}"
        echo "two tmpfs, ulimit -s 16: checked"
    else
        skip_row "a 16 KiB stack: the program cannot start with it" no
    fi
    steps=0 started=0 wrong=0
    for ((kib = 160; kib <= 400; kib += 16)); do
        steps=$((steps + 1))
        starts_under -v "$kib" || continue
        started=$((started + 1))
        limit_case "little memory" -v "$kib" 0 8 -- "${fits[@]}" || wrong=$((wrong + 1))
        limit_case "little memory" -v "$kib" 250 8 -- "${too_much[@]}" || wrong=$((wrong + 1))
    done
    echo "two tmpfs, ulimit -v 160..400 KiB: $started of $steps steps start, $wrong wrong answers"
    ((started)) || skip_row "little memory: the program cannot start under 400 KiB" no
else
    skip_row "low limits: the kernel refused the tmpfs mounts" yes
fi

echo "room by writing: $passed passed, $failed failed${skipped[*]:+, skipped: ${skipped[*]}}"
((failed == 0))
