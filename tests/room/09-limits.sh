# shellcheck shell=bash
# Room test rows: a pair checked with a 16 KiB stack and with little memory.
# Sourced by room_by_writing.sh (ROOMGAUGE_ROOM_ONLY=limits runs these alone).
# shellcheck disable=SC2154 # set by the driver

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
