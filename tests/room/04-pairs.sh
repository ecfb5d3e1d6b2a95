# shellcheck shell=bash
# Room test rows: two stores of one size, binds of one file system, overlays whose upper cannot be reached.
# Sourced by room_by_writing.sh (ROOMGAUGE_ROOM_ONLY=pairs runs these alone).
# shellcheck disable=SC2154 # set by the driver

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

unreachable_overlay "overlay, upper unmounted" unmounted
unreachable_overlay "overlay, upper covered" covered
