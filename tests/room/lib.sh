# shellcheck shell=bash
# The room test's helpers, sourced by room_by_writing.sh after the harness:
# running the program and writing files as root and as the unprivileged
# user, a row of the table and a pair of directories, file systems made on
# loop devices and filled. They use the driver's settings: prog, work,
# images, user_id, MB, sanitized, and the mounted and loops lists.
# shellcheck disable=SC2154 # set by the driver

# The rows filled near full count up, for names of their own.
near_count=0

# as USER COMMAND...: runs COMMAND as root or as the unprivileged user.
as() {
    local user=$1
    shift
    if [[ $user == root ]]; then
        "$@"
    else
        setpriv --reuid="$user_id" --regid="$user_id" --clear-groups "$@"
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
        [[ $result == ok ]] && pass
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
        pass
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
        pass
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

# inodes_row NAME DIR: DIR's file system has no inode left (it is filled with
# empty files until it refuses one): no room for anyone, and no file can be
# made; with one file removed there is room again.
inodes_row() {
    local name=$1 dir=$2 i=0 user status
    while touch "$dir/f$i" 2>/dev/null && ((i < 100000)); do i=$((i + 1)); done
    for user in root $user_id; do
        status=$(status_of "$user" 1 "$dir")
        if [[ $status == 250 ]] && ! as "$user" touch "$dir/one-more" 2>/dev/null; then
            pass
        else
            fail "$name, $user: roomgauge 1 gives $status with no inode left"
        fi
        printf '%-22s %-5s roomgauge 1 with no inode left (%s files made): %s\n' "$name" "$user" \
            "$i" "$status"
    done
    rm -f "$dir/f0"
    status=$(status_of "$user_id" 1 "$dir")
    if [[ $status == 0 ]]; then pass; else fail "$name: $status with an inode free"; fi
    printf '%-22s %-5s roomgauge 1 with one inode free: %s\n' "$name" "$user_id" "$status"
}

# settled_avail and fill_to.
# shellcheck source=tests/fill.sh
. "$(dirname "${BASH_SOURCE[0]}")/../fill.sh"

# fill_row NAME DIR TARGET: DIR filled as fill_to does, then its rows.
fill_row() {
    if fill_to "$2" "$3"; then
        row "$1" "$2" rw
    else
        fail "$1: cannot fill to $3 bytes (Avail $(df_avail "$2"))"
    fi
}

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
        pass
        return 0
    fi
    fail "$name: ulimit $option $kib: roomgauge $* gives $status, not ${wants[*]}"
    return 1
}
