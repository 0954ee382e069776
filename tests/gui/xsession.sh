# shellcheck shell=bash
# Sourced by the tests that need a real X display: starts Xvfb on a free display and openbox on it,
# exports DISPLAY, and stops both when the sourcing script exits. Needs xvfb, openbox and x11-utils.

xsession_pids=()
xsession_stop() {
    local pid
    for pid in "${xsession_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${xsession_pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    xsession_pids=()
}

# xsession_start WORKDIR [WIDTHxHEIGHT]: returns non-zero when the display or the window manager
# does not come up within a few seconds.
xsession_start() {
    local work=$1 size=${2:-1280x800} tool
    for tool in Xvfb openbox xprop xwininfo xdotool; do
        if ! command -v "$tool" >/dev/null; then
            echo "xsession: $tool is missing; install xvfb openbox x11-utils xdotool" >&2
            return 1
        fi
    done
    # -displayfd: the server picks a free display number, so parallel tests never collide.
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
    xsession_pids+=($!)
    local i
    for ((i = 0; i < 100; i++)); do
        [[ -s "$work/display" ]] && break
        sleep 0.1
    done
    [[ -s "$work/display" ]] || { echo "xsession: Xvfb did not start" >&2; return 1; }
    DISPLAY=":$(head -n1 "$work/display")"
    export DISPLAY
    unset WAYLAND_DISPLAY
    openbox --sm-disable >/dev/null 2>&1 &
    xsession_pids+=($!)
    for ((i = 0; i < 100; i++)); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.1
    done
    echo "xsession: openbox did not start on $DISPLAY" >&2
    return 1
}

# xsession_wait_window TITLE PID: prints the id of the visible, framed top-level window with that exact
# title once the window manager has framed it; returns non-zero after about 20 s or when PID ends.
xsession_wait_window() {
    local title=$1 pid=$2 wid i
    for ((i = 0; i < 200; i++)); do
        kill -0 "$pid" 2>/dev/null || return 1
        wid=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n1)
        if [[ -n "$wid" ]] && xprop -id "$wid" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '='; then
            echo "$wid"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# xsession_frame WID: prints the outer frame as "left,top,right,bottom" (right and bottom exclusive).
xsession_frame() {
    local wid=$1 x y w h l r t b
    read -r l r t b < <(xprop -id "$wid" _NET_FRAME_EXTENTS | sed 's/.*= *//; s/,/ /g')
    x=$(xwininfo -id "$wid" | sed -n 's/.*Absolute upper-left X: *//p')
    y=$(xwininfo -id "$wid" | sed -n 's/.*Absolute upper-left Y: *//p')
    w=$(xwininfo -id "$wid" | sed -n 's/.*Width: *//p')
    h=$(xwininfo -id "$wid" | sed -n 's/.*Height: *//p')
    echo "$((x - l)),$((y - t)),$((x + w + r)),$((y + h + b))"
}
