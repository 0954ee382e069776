#!/usr/bin/env bash
# The real program under a real window manager (Xvfb + openbox, started here): over several starts the
# window comes back exactly where and as big as it was left, frame included, also after a maximized close;
# a path given as the first argument fills the input; the browse dialog's caption is its own.
set -uo pipefail
exe=$1
work=$(mktemp -d)
# Runs write journals: into the test folder, never the user's state folder.
export XDG_STATE_HOME=$work/state
# shellcheck source=xsession.sh
source "$(dirname "$0")/xsession.sh"
trap 'xsession_stop; rm -rf "$work"' EXIT
xsession_start "$work" 1280x800 || exit 1
here=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# The settings file lives beside the executable, so the program runs from a folder of its own.
mkdir "$work/app" "$work/fatture"
cp "$exe" "$work/app/rivanome"
ini="$work/app/Rivanome.ini"
title="Rivanome by Lumetra"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# start [ARGS...]: starts the window and waits until the window manager has framed and placed it; sets
# wid and frame.
start() {
    "$work/app/rivanome" "$@" >>"$work/log.txt" 2>&1 &
    app=$!
    if ! wid=$(xsession_wait_window "$title" "$app"); then
        fail "no window"
        cat "$work/log.txt"
        exit 1
    fi
    frame=$(settled_frame)
}
# The frame once it stays the same for a moment: the window manager and the program may still adjust it.
settled_frame() {
    local last now i
    last=$(xsession_frame "$wid")
    for ((i = 0; i < 20; i++)); do
        sleep 0.2
        now=$(xsession_frame "$wid")
        [[ "$now" == "$last" ]] && break
        last=$now
    done
    echo "$now"
}
# stop: closes the window with F10, as a user would, and waits for the program to end.
stop() {
    xdotool windowactivate --sync "$wid" key F10
    local i
    for ((i = 0; i < 100; i++)); do
        kill -0 "$app" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$app" 2>/dev/null; then
        fail "F10 did not close the window"
        kill "$app"
    fi
    local status=0
    wait "$app" || status=$?
    if ((status != 0)); then
        fail "the program ended with status $status"
        tail -n 30 "$work/log.txt"
    fi
    : >"$work/log.txt"
}
stored() { tr -d '\r' <"$ini" | sed -n "s/^$1=//p"; }

printf '[FormRivanome]\r\nNormPos=332,201,947,584\r\n' >"$ini"
expected=332,201,947,584
for round in 1 2 3 4; do
    if ((round == 1)); then
        start "$work/fatture"
    else
        start
    fi
    [[ "$frame" == "$expected" ]] || fail "start $round: frame $frame, expected $expected"
    stop
    [[ "$(stored NormPos)" == "$expected" ]] || fail "start $round: stored NormPos $(stored NormPos), expected $expected"
done
[[ "$(stored edtFileName_Text)" == "$work/fatture" ]] ||
    fail "the first argument did not fill the input: '$(stored edtFileName_Text)'"

# Moved and resized by the user: stored as left, and back there at the next start.
start
xdotool windowsize --sync "$wid" 700 450
xdotool windowmove --sync "$wid" 100 90
moved=$(settled_frame)
[[ "$moved" != "$expected" ]] || fail "the window did not move"
stop
[[ "$(stored NormPos)" == "$moved" ]] || fail "moved: stored NormPos $(stored NormPos), the frame was $moved"
start
[[ "$frame" == "$moved" ]] || fail "after the move: frame $frame, expected $moved"
stop

# Closed while maximized (a double click on the title bar, as users do): the normal rectangle is kept, not
# the normal size with the thinner frame of a maximized window.
start
read -r left top _ _ <<<"${frame//,/ }"
xdotool mousemove --sync $((left + 80)) $((top + 8)) click --repeat 2 --delay 120 1
[[ "$(settled_frame)" != "$frame" ]] || fail "the double click did not maximize the window"
stop
[[ "$(stored NormPos)" == "$moved" ]] || fail "maximized close: stored NormPos $(stored NormPos), expected $moved"
start
[[ "$frame" == "$moved" ]] || fail "after a maximized close: frame $frame, expected $moved"

# The browse dialog (Alt+Down in the input) carries its own caption, nothing added.
xdotool windowactivate --sync "$wid" key alt+Down
dialog=""
for ((i = 0; i < 50; i++)); do
    dialog=$(xdotool search --onlyvisible --name "^Scelta file" 2>/dev/null | head -n1)
    [[ -n "$dialog" ]] && break
    sleep 0.1
done
if [[ -z "$dialog" ]]; then
    fail "Alt+Down opened no browse dialog"
else
    [[ "$(xdotool getwindowname "$dialog")" == "Scelta file..." ]] ||
        fail "browse dialog caption '$(xdotool getwindowname "$dialog")'"
    xdotool windowactivate --sync "$dialog" key Escape
    sleep 0.3
fi
stop

if ((failures > 0)); then
    echo "window_manager_test: $failures failure(s)"
    exit 1
fi
echo "window_manager_test: passed"
