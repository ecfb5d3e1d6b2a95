# shellcheck shell=bash
# Room test rows: an overlay whose upper file system is read-only.
# Sourced by room_by_writing.sh (ROOMGAUGE_ROOM_ONLY=read-only-upper runs these alone).
# shellcheck disable=SC2154 # set by the driver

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
