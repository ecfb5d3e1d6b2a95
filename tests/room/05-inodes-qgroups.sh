# shellcheck shell=bash
# Room test rows: file systems without a free inode, btrfs quota groups.
# Sourced by room_by_writing.sh (ROOMGAUGE_ROOM_ONLY=inodes-qgroups runs these alone).
# shellcheck disable=SC2154 # set by the driver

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
