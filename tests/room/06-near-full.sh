# shellcheck shell=bash
# Room test rows: file systems filled until a few kilobytes above an amount, ext4 bigalloc, XFS inode chunks and extent size hints.
# Sourced by room_by_writing.sh (ROOMGAUGE_ROOM_ONLY=near-full runs these alone).
# shellcheck disable=SC2154 # set by the driver

# near_full NAME SIZE TARGET REQUIRED MOUNT-OPTIONS MKFS...: a file system of
# SIZE made as loop_fs does, filled until df's Avail is a few kilobytes above
# TARGET bytes: the amount the program answers is written and the largest
# file found, then the file system is dropped. REQUIRED (yes/no): whether CI
# may skip it.
# A sanitizer build skips them: they prove the arithmetic of what a file
# needs, which is the same in every build, while the other rows take the
# sanitized program through every file system it reads.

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
xfs_inodes_row "xfs no free inode, 1 MiB" 1048576 8
xfs_inodes_row "xfs no free inode, 2 MB" 2002944 8
xfs_inodes_row "xfs no free inode, 5 MB" 5005312 8
xfs_inodes_row "xfs -i size=2048, 1 MiB" 1048576 32 -i size=2048
xfs_inodes_row "xfs -b size=1024, 1 MiB" 1048576 32 -b size=1024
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
