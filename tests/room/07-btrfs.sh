# shellcheck shell=bash
# Room test rows: btrfs metadata full, quota groups read as referenced, chunk profiles, directories that do not open.
# Sourced by room_by_writing.sh (ROOMGAUGE_ROOM_ONLY=btrfs runs these alone).
# shellcheck disable=SC2154 # set by the driver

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
