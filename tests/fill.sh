# shellcheck shell=bash
# Filling a file system to a few kilobytes above an amount, shared by the room
# test (tests/room/lib.sh) and the guest's rows (tests/guest/rows.sh, which
# the guest gets beside this file). Sourced; needs sync, stat, fallocate.

# settled_avail DIR: df's Avail of DIR in bytes, once the file system has
# taken in what was written (two equal readings after a sync).
settled_avail() {
    local dir=$1 before now i
    sync -f "$dir"
    now=$(stat -f -c '%a %S' "$dir")
    for ((i = 0; i < 40; i++)); do
        before=$now
        sleep 0.05
        sync -f "$dir"
        now=$(stat -f -c '%a %S' "$dir")
        [[ $now == "$before" ]] && break
    done
    echo $((${now% *} * ${now#* }))
}

# fill_to DIR TARGET: as root, filler files in DIR/.fill until df's Avail is
# TARGET bytes or a few kilobytes more (less than 8 KiB or two blocks above).
# Allocated without writing where the file system can (fallocate), so that
# filling a large image is quick; else written. Each filler leaves room for
# its own metadata, and one that overshoots is taken back for a smaller one.
fill_to() {
    local dir=$1 target=$2 avail block need size slack i halve=0 last=""
    block=$(stat -f -c %S "$dir")
    slack=$((block * 2 > 8192 ? block * 2 : 8192))
    mkdir -p "$dir/.fill"
    for ((i = 0; i < 200; i++)); do
        avail=$(settled_avail "$dir")
        need=$((avail - target))
        ((need >= 0 && need < slack)) && return 0
        if ((need < 0)); then
            [[ -n $last ]] || return 1
            rm -f "$last"
            last="" halve=1
            continue
        fi
        size=$(((need - need / 64 - slack / 2) / block * block))
        ((halve)) && size=$((size / 2 / block * block))
        ((size < block)) && size=$block
        last=$dir/.fill/f$i
        fallocate -l "$size" "$last" 2>/dev/null ||
            head -c "$size" /dev/zero >"$last" 2>/dev/null || return 1
    done
    return 1
}
