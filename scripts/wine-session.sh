# shellcheck shell=bash
# shellcheck disable=SC2034  # wine, wineserver and xvfb_pid are for the sourcing script
# Sourced by the scripts that run the Windows program under Wine.
#
# start_wine_session: sets wine and wineserver, and WINEPREFIX to a new
# temporary prefix of the caller's own; at exit the prefix's Wine processes
# are ended, a display started by start_display is killed and the prefix is
# removed.
start_wine_session() {
    wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
    wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
    export WINEDEBUG=-all WINEPREFIX
    WINEPREFIX=$(mktemp -d)
    xvfb_pid=
    trap end_wine_session EXIT
}

end_wine_session() {
    "$wineserver" -k >/dev/null 2>&1 || true
    [[ -z $xvfb_pid ]] || kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$WINEPREFIX"
}

# start_display: starts Xvfb on a free display number of its own (picked at
# random, so that parallel runs do not meet) and waits, bounded, until the
# server reports that it accepts connections (it writes its number to the
# -displayfd descriptor when ready). Sets DISPLAY and xvfb_pid; the caller
# kills xvfb_pid when done. Returns 1 when no server came up.
start_display() {
    local fifo fd attempt tick ready=''
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    exec {fd}<>"$fifo"
    rm -f "$fifo"
    for ((attempt = 0; attempt < 8; attempt++)); do
        local number=$((77 + RANDOM % 900))
        [[ ! -e /tmp/.X$number-lock && ! -e /tmp/.X11-unix/X$number ]] || continue
        Xvfb ":$number" -displayfd "$fd" -screen 0 "${display_screen:-1024x768x24}" -nolisten tcp >/dev/null 2>&1 &
        xvfb_pid=$!
        # At most 30 seconds; a server that gives up (its number taken after
        # all) ends, and the next number is tried.
        for ((tick = 0; tick < 300; tick++)); do
            if read -r -t 0.1 -u "$fd" ready; then break 2; fi
            kill -0 "$xvfb_pid" 2>/dev/null || break
        done
        kill "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=
    done
    exec {fd}<&-
    [[ -n $ready ]] || { echo "no virtual display came up" >&2; return 1; }
    export DISPLAY=":$ready"
}
