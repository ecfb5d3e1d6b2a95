#!/bin/bash
# The rows of the guest (run by its init as root, tests/guest/init): on each
# set-up the kernel of a distribution has (disk quotas, project quotas, the
# kernel's FAT, exFAT and NTFS drivers, f2fs, NFS from the guest's own server
# on loopback), for root and for the ordinary user 1000, the largest amount
# the program answers 0 for is found, and that user writes it into one new
# file, whole, synced and closed (dd conv=fsync checks both); then one
# megabyte more must fail, or where it is written, 1 MB + 1 % more than the
# amount must. Each row has a fresh image, dropped after it (files removed
# in a loop image do not free the guest's tmpfs, and a file removed after a
# failed NFS write keeps its blocks). One line a row:
#   PASS|FAIL|SKIP|LIMIT SET-UP USER kernel=RELEASE avail=BYTES answer=MB write=... more=... [why]
# A row whose file system's f_type is not the magic that posix/LinuxKernel.h
# declares for it (/roomgauge/magics) fails: the rule would never apply.
# LIMIT: a set-up whose rule the program is known not to see ($known_limit,
# as the user pages' limits say), where what the row shows is that limit.
# Usage: rows.sh PROGRAM all|SET-UP,...
set -uo pipefail
prog=$1
wanted=$2
MB=1000000
user_id=1000
kernel=$(uname -r)
images=/images
mkdir -p $images /mnt/rows
mount -t tmpfs -o size=1600m,mode=755 images $images

as() {
    local user=$1
    shift
    if [[ $user == root ]]; then
        "$@"
    else
        setpriv --reuid=$user_id --regid=$user_id --clear-groups "$@"
    fi
}
status_of() {
    as "$1" timeout 20 "$prog" "$2" "$3" 2>/dev/null
    echo $?
}

# boundary USER DIR CAP: the largest amount up to CAP that answers 0 (the
# answers rise no higher than CAP: checked by the caller), or nothing where
# the program answers neither 0 nor 250.
boundary() {
    local user=$1 dir=$2 low=0 high=$(($3 + 1)) middle status
    status=$(status_of "$user" 0 "$dir")
    [[ $status == 0 ]] || return 1
    status=$(status_of "$user" "$high" "$dir")
    [[ $status == 0 ]] && echo "$high" && return 0
    [[ $status == 250 ]] || return 1
    while ((high - low > 1)); do
        middle=$(((low + high) / 2))
        case $(status_of "$user" "$middle" "$dir") in
            0) low=$middle ;;
            250) high=$middle ;;
            *) return 1 ;;
        esac
    done
    echo "$low"
}

# write_file USER DIR BYTES [CHUNK]: the user writes a new file of BYTES
# bytes, CHUNK at a time (1 MiB), synced and closed; the status says whether
# it was written whole; $did says what the write did (the bytes the file
# held, and the error). The file is removed.
write_file() {
    local user=$1 dir=$2 bytes=$3 chunk=${4:-1M} file=$2/roomgauge-row error ok=0
    error=$(as "$user" timeout 120 dd if=/dev/zero of="$file" bs="$chunk" count="$bytes" iflag=count_bytes \
        conv=fsync,excl status=none 2>&1) && ok=1
    if [[ -e $file ]]; then
        did="$(stat -c %s "$file") bytes"
        rm -f "$file"
    else
        did="no file"
    fi
    ((ok)) || did="$did, ${error##*: }"
    ((ok))
}

# The program's magics by name, and the name of each mount type's.
declare -A magic
while read -r name value; do magic[$name]=$value; done <"$(dirname "$prog")/magics"
declare -A declared_for=([ext4]=EXT4 [xfs]=XFS [f2fs]=F2FS [vfat]=MSDOS [ntfs3]=NTFS3 [fuseblk]=FUSE [nfs4]=NFS)
# magic_differs DIR: says how where DIR's f_type is not the declared magic.
magic_differs() {
    local type name actual
    type=$(findmnt -n -o FSTYPE -T "$1")
    name=${declared_for[$type]:-}
    [[ -n $name ]] || return 1
    actual=$(stat -f -c %t "$1")
    [[ -n ${magic[$name]:-} ]] && ((magic[$name] == 0x$actual)) && return 1
    echo "$type's f_type is 0x$actual, LINUX_${name}_SUPER_MAGIC ${magic[$name]:-is not declared}"
}

df_avail() { df -B1 --output=avail "$1" | tail -n 1 | tr -d ' '; }

# fill_to DIR TARGET: as root, files in DIR/.fill until df's Avail is a few
# kilobytes above TARGET bytes (tests/fill.sh, beside the program here).
# shellcheck source=tests/fill.sh
. "$(dirname "$prog")/fill.sh"

# The mounts and exports of a row, undone after it.
mounted=() exported=() loops=()
teardown() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}"
    done
    for i in "${exported[@]}"; do exportfs -u "$i"; done
    for i in "${loops[@]}"; do losetup -d "$i"; done
    mounted=() exported=() loops=()
    rm -rf "${images:?}"/* /mnt/rows/*
}

# image NAME SIZE MOUNT-OPTIONS MKFS...: a new image with the file system
# made on it, mounted at /mnt/rows/NAME ($mnt).
image() {
    local name=$1 size=$2 options
    read -ra options <<<"$3"
    shift 3
    mnt=/mnt/rows/$name
    truncate -s "$size" "$images/$name.img" && mkdir -p "$mnt" &&
        "$@" "$images/$name.img" >/dev/null 2>&1 &&
        mount -o loop "${options[@]}" "$images/$name.img" "$mnt" && mounted+=("$mnt")
}
# A directory both users write in: $dir.
shared() {
    dir=$1
    mkdir -p "$dir" && chmod 1777 "$dir"
}
# A file of BYTES kept by the user (what counts against a soft limit).
keep() { as $user_id dd if=/dev/zero of="$dir/kept" bs=1M count="$1" iflag=count_bytes conv=fsync status=none; }

limit=20000 # KiB: the quota limits of the rows
# Root is bound by no quota but XFS's project quotas: the set-ups of ext4's
# and XFS's user and group quotas and of ext4's project quota say so
# (root_exempt=1), and there root's row only reports what root could write.

ext4_quota() {
    root_exempt=1
    image ext4 128M "-o usrquota,grpquota,prjquota" mkfs.ext4 -q -F -m 0 -b 4096 -O quota,project \
        -E quotatype=usrquota:grpquota:prjquota &&
        shared "$mnt/w"
}
xfs_quota_fs() {
    root_exempt=1
    image xfs 320M "-o uquota,gquota,pquota" mkfs.xfs -q -f && shared "$mnt/w"
}

# The set-ups: setup_NAME makes one and sets $dir (status 2 and $why: it
# cannot be made on this kernel).
setup_ext4_user_hard() { ext4_quota && setquota -u $user_id $limit $limit 0 0 "$mnt"; }
setup_ext4_group_hard() { ext4_quota && setquota -g $user_id $limit $limit 0 0 "$mnt"; }
setup_ext4_soft_grace_over() {
    ext4_quota && setquota -t -u 1 1 "$mnt" && setquota -u $user_id $limit 0 0 0 "$mnt" && keep 21000000 && sleep 2
}
setup_ext4_soft_in_grace() { ext4_quota && setquota -u $user_id $limit 0 0 0 "$mnt" && keep 21000000; }
setup_ext4_inode_limit() {
    ext4_quota && setquota -u $user_id 0 0 3 3 "$mnt" && as $user_id touch "$dir/a" "$dir/b" "$dir/c"
}
setup_ext4_project() {
    ext4_quota && chattr -p 42 +P "$dir" && setquota -P 42 $limit $limit 0 0 "$mnt"
}
setup_xfs_user_hard() { xfs_quota_fs && setquota -u $user_id $limit $limit 0 0 "$mnt"; }
setup_xfs_group_hard() { xfs_quota_fs && setquota -g $user_id $limit $limit 0 0 "$mnt"; }
setup_xfs_soft_grace_over() {
    xfs_quota_fs && xfs_quota -x -c 'timer -u -b 1' "$mnt" && setquota -u $user_id $limit 0 0 0 "$mnt" &&
        keep 21000000 && sleep 2
}
setup_xfs_soft_in_grace() { xfs_quota_fs && setquota -u $user_id $limit 0 0 0 "$mnt" && keep 21000000; }
setup_xfs_inode_limit() {
    xfs_quota_fs && setquota -u $user_id 0 0 3 3 "$mnt" && as $user_id touch "$dir/a" "$dir/b" "$dir/c"
}
setup_xfs_project() {
    xfs_quota_fs && root_exempt="" && xfs_quota -x -c "project -s -p $dir 42" "$mnt" >/dev/null &&
        xfs_quota -x -c "limit -p bhard=${limit}k bsoft=${limit}k 42" "$mnt"
}
near() { shared "$mnt/w" && fill_to "$mnt" 20000000; }
setup_ext4_near_full() { image ext4 128M "" mkfs.ext4 -q -F -m 0 -b 4096 && near; }
setup_xfs_near_full() { image xfs 320M "" mkfs.xfs -q -f && near; }
setup_f2fs_near_full() { image f2fs 128M "" mkfs.f2fs -q -f && near; }
setup_fat16_near_full() { image fat16 64M "-t vfat -o umask=0" mkfs.vfat -F 16 && dir=$mnt && fill_to "$mnt" 20000000; }
setup_fat32_near_full() {
    image fat32 128M "-t vfat -o umask=0" mkfs.vfat -F 32 -s 1 && dir=$mnt && fill_to "$mnt" 20000000
}
setup_exfat_near_full() { image exfat 64M "-t exfat -o umask=0" mkfs.exfat && dir=$mnt && fill_to "$mnt" 20000000; }
ntfs3_image() {
    if ! modprobe ntfs3 2>/dev/null; then
        why="kernel $kernel has no ntfs3"
        return 2
    fi
    image ntfs3 "$1" "-t ntfs3 -o umask=0" mkntfs -Q -F && dir=$mnt
}
setup_ntfs3_near_full() { ntfs3_image 64M && fill_to "$mnt" 19100000; }
# The host's room test's rows of vfat and NTFS (which it runs through FUSE
# where its kernel has no driver), on the kernel's own: empty, and a small
# image near full.
setup_vfat_empty() { image vfat 64M "-t vfat -o umask=0" mkfs.vfat && dir=$mnt; }
setup_vfat_small_near_full() { image vfat 32M "-t vfat -o umask=0" mkfs.vfat && dir=$mnt && fill_to "$mnt" 20000000; }
setup_ntfs3_empty() { ntfs3_image 64M; }
# On a disk of 4 KiB sectors the file table's records are of 4 KiB.
setup_ntfs3_empty_4k_sectors() {
    local loop
    modprobe ntfs3 2>/dev/null || { why="kernel $kernel has no ntfs3" && return 2; }
    mnt=/mnt/rows/ntfs3-4k
    truncate -s 64M "$images/ntfs3-4k.img" && mkdir -p "$mnt" &&
        loop=$(losetup -b 4096 -f --show "$images/ntfs3-4k.img") && loops+=("$loop") &&
        mkntfs -Q -F -s 4096 "$loop" >/dev/null 2>&1 && mount -t ntfs3 -o umask=0 "$loop" "$mnt" &&
        mounted+=("$mnt") && dir=$mnt
}
setup_ntfs3_small_near_full() { ntfs3_image 32M && fill_to "$mnt" 20000000; }
setup_ntfs_3g_near_full() {
    image ntfs3g 64M "-t ntfs-3g -o umask=0" mkntfs -Q -F && dir=$mnt && fill_to "$mnt" 19100000
}

# NFS 4.2 from the guest's own server: an exported ext4 (its own export
# each row) mounted over loopback.
nfs_started=""
nfs_start() {
    [[ -n $nfs_started ]] && return 0
    mkdir -p /run/rpcbind /var/lib/nfs/rpc_pipefs
    mount -t nfsd nfsd /proc/fs/nfsd
    # The shortest lease and grace period (10 s): no new file can be opened
    # before the grace period ends.
    echo 10 >/proc/fs/nfsd/nfsv4leasetime
    echo 10 >/proc/fs/nfsd/nfsv4gracetime
    rpcbind -w && rpc.mountd && rpc.nfsd 4 && { rpc.rquotad 2>/dev/null || true; } || return 1
    nfs_started=$SECONDS
}
# nfs_export NAME [HOST]: $mnt exported to HOST (127.0.0.1, or ::1) and
# mounted from it.
nfs_export() {
    local export=/srv/$1 client=/mnt/rows/$1-client host=${2:-127.0.0.1} server=${2:-127.0.0.1}
    [[ $host == *:* ]] && server="[$host]"
    mkdir -p "$export" "$client" && mount --bind "$mnt" "$export" && mounted+=("$export") &&
        exportfs -o rw,sync,no_root_squash,no_subtree_check,fsid=$((++nfs_fsid)) "$server:$export" &&
        exported+=("$server:$export") &&
        mount -t nfs -o vers=4.2 "$server:$export" "$client" && mounted+=("$client") &&
        dir=$client/w
}
nfs_fsid=0
# The server's quotas reach the client through rpc.rquotad.
setup_nfs_user_hard() { ext4_quota && setquota -u $user_id $limit $limit 0 0 "$mnt" && nfs_export nfs-quota; }
# The same over IPv6, whose rquota service rpcbind tells of on udp6.
setup_nfs_v6_user_hard() {
    ext4_quota && setquota -u $user_id $limit $limit 0 0 "$mnt" && nfs_export nfs-quota-v6 ::1
}
setup_nfs_group_hard() { ext4_quota && setquota -g $user_id $limit $limit 0 0 "$mnt" && nfs_export nfs-quota; }
setup_nfs_soft_grace_over() {
    ext4_quota && setquota -t -u 1 1 "$mnt" && setquota -u $user_id $limit 0 0 0 "$mnt" && keep 21000000 &&
        sleep 2 && nfs_export nfs-quota
}
setup_nfs_inode_limit() {
    ext4_quota && setquota -u $user_id 0 0 3 3 "$mnt" && as $user_id touch "$dir/a" "$dir/b" "$dir/c" &&
        nfs_export nfs-quota
}
# The server's ext4 a few kilobytes above 19.96 MB, of which the client's
# statfs makes more (20,185,088 bytes, 154 of its 128 KiB blocks, here).
setup_nfs_near_full() {
    image ext4 128M "" mkfs.ext4 -q -F -m 0 -b 4096 && shared "$mnt/w" && fill_to "$mnt" 19960000 && nfs_export nfs-near
}

setups=(ext4_user_hard ext4_group_hard ext4_soft_grace_over ext4_soft_in_grace ext4_inode_limit ext4_project
    xfs_user_hard xfs_group_hard xfs_soft_grace_over xfs_soft_in_grace xfs_inode_limit xfs_project
    ext4_near_full xfs_near_full f2fs_near_full fat16_near_full fat32_near_full exfat_near_full
    ntfs3_near_full ntfs_3g_near_full vfat_empty vfat_small_near_full ntfs3_empty ntfs3_empty_4k_sectors
    ntfs3_small_near_full nfs_user_hard nfs_v6_user_hard nfs_group_hard nfs_soft_grace_over nfs_inode_limit nfs_near_full)

# row SET-UP USER: one row.
row() {
    local setup=$1 user=$2 avail amount bytes write more most block result=PASS why="" status
    dir="" why="" root_exempt="" known_limit=""
    setup_"$setup"
    status=$?
    if ((status == 2)); then
        echo "SKIP $setup $user kernel=$kernel $why"
        teardown
        return
    elif ((status != 0)) || [[ -z $dir ]]; then
        echo "FAIL $setup $user kernel=$kernel the set-up could not be made"
        teardown
        return
    fi
    if why=$(magic_differs "$dir"); then
        echo "FAIL $setup $user kernel=$kernel $why"
        teardown
        return
    fi
    avail=$(df_avail "$dir")
    if ! amount=$(boundary "$user" "$dir" $((avail / MB))); then
        echo "FAIL $setup $user kernel=$kernel avail=$avail no boundary: the program answers neither 0 nor 250"
        teardown
        return
    fi
    ((amount > avail / MB)) && result=FAIL why="$why; answers 0 above df's Avail"
    bytes=$((amount * MB))
    write=-
    if ((bytes > 0)); then
        if write_file "$user" "$dir" "$bytes"; then
            write="whole"
        else
            write="failed ($did)" result=FAIL why="$why; the amount answering 0 cannot be written"
        fi
    fi
    block=$(stat -f -c %S "$dir")
    most=$(((bytes + MB) * 100 / 99))
    if ! write_file "$user" "$dir" $(((amount + 1) * MB)) "$block"; then
        more="+1MB fails ($did)"
    elif ! write_file "$user" "$dir" $((most + 1)) "$block"; then
        more="+1MB written, +1MB+1% fails ($did)"
    elif [[ $user == root && -n $root_exempt ]]; then
        more="+1MB+1% written (root is bound by no quota here)"
    else
        more="+1MB+1% written" result=FAIL why="$why; more than 1 MB + 1 % given up"
    fi
    if [[ $result == FAIL && -n $known_limit ]]; then
        result=LIMIT why="$why; $known_limit"
    fi
    echo "$result $setup $user kernel=$kernel avail=$avail answer=$amount write=$write more=$more${why:+ (${why#; })}"
    teardown
}

selected=()
for setup in "${setups[@]}"; do
    [[ $wanted == all || ",$wanted," == *",$setup,"* ]] && selected+=("$setup")
done
for setup in ${wanted//,/ }; do
    [[ $setup == all || " ${setups[*]} " == *" $setup "* ]] || echo "FAIL $setup - kernel=$kernel no such set-up"
done
# The NFS server starts before the other rows, so that its grace period is
# over when its rows begin.
nfs_failed=""
[[ " ${selected[*]} " == *" nfs_"* ]] && ! nfs_start && nfs_failed=1
for setup in "${selected[@]}"; do
    if [[ $setup == nfs_* && -n $nfs_failed ]]; then
        echo "FAIL $setup - kernel=$kernel the NFS server did not start"
        continue
    fi
    if [[ $setup == nfs_* ]] && ((SECONDS - nfs_started < 11)); then
        sleep $((11 - (SECONDS - nfs_started)))
    fi
    for user in root $user_id; do
        row "$setup" "$user"
    done
done
echo "END"
