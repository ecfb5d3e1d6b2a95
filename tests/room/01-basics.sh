# shellcheck shell=bash
# Room test rows: tmpfs, ext4 keeping blocks for root and remounted read-only, XFS, btrfs and its subvolumes as one store, vfat and NTFS.
# Sourced by room_by_writing.sh (ROOMGAUGE_ROOM_ONLY=basics runs these alone).
# shellcheck disable=SC2154 # set by the driver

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
