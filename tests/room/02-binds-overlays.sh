# shellcheck shell=bash
# Room test rows: a read-only bind of /, overlays (a read-only upper, an upper whose mount point is covered).
# Sourced by room_by_writing.sh (ROOMGAUGE_ROOM_ONLY=binds-overlays runs these alone).
# shellcheck disable=SC2154 # set by the driver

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
    if as "$user_id" dd if=/dev/zero of="$work/cov-ov/w/pair" bs=1M count=5000000 iflag=count_bytes \
        conv=fsync,excl status=none 2>/dev/null &&
        write_file "$user_id" "$work/cov-up/other" 63000000; then
        pass
        echo "overlay, covered upper: 5 MB in the overlay and 63 MB in the new tmpfs written whole"
    else
        fail "overlay, covered upper: 5 MB in the overlay beside 63 MB in the new tmpfs cannot be written"
    fi
    rm -f "$work/cov-ov/w/pair"
else
    skip_row "an overlay whose upper's mount point is covered: the kernel refused" yes
fi
