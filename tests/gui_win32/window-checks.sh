# shellcheck shell=bash
# The whole-window check of rivanome.exe under Wine, sourced by scripts/windows-tests.sh after its CLI runs
# (it uses that script's $build, $root, fail, winpath and invoice). A virtual screen with a window manager,
# as users have one; xdotool types, clicks and switches windows, and the probe reads the window from outside
# by its controls' names. Every step waits for what it needs (the window, the typed text, the log line, the
# end of the process) rather than sleeping a fixed time: Wine and the X server answer at their own pace.
# Leaves the helpers (probe, start_window, close_window, ...) for the package checks after it.

# wait_for WHAT SECONDS COMMAND...: repeats the command until it succeeds; after SECONDS it notes a failure
# and returns non-zero (callers go on with "|| true" where the next steps still tell something).
wait_for() {
    local what=$1 limit=$2
    shift 2
    local end=$((SECONDS + limit))
    until "$@" >/dev/null 2>&1; do
        if ((SECONDS >= end)); then
            fail "timed out after ${limit} s waiting for $what"
            return 1
        fi
        sleep 0.2
    done
}

xvfb_pid=
wm_pid=
window_pid=
other_pid=
stop_screen() {
    chattr -i "${window_smoke:-}/sola-lettura" 2>/dev/null || true
    local pid
    for pid in "$window_pid" "$other_pid" "$wm_pid" "$xvfb_pid"; do
        if [ -n "$pid" ]; then
            kill "$pid" 2>/dev/null || true
        fi
    done
}
trap stop_screen EXIT

if [ -n "${RIVANOME_TEST_DISPLAY:-}" ]; then
    Xvfb ":$RIVANOME_TEST_DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$RIVANOME_TEST_DISPLAY"
else
    # Xvfb names the free display it took on the descriptor given.
    exec 7< <(exec Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp 2>/dev/null)
    xvfb_pid=$!
    read -r -t 30 number <&7 || true
    export DISPLAY=":${number:-}"
fi
wait_for "the virtual screen $DISPLAY" 30 xdotool getdisplaygeometry || true
# Activation, focus and minimizing are the window manager's: without one, Wine never activates a window.
openbox --config-file /dev/null >/dev/null 2>&1 &
wm_pid=$!
wait_for "the window manager" 30 xprop -root _NET_SUPPORTING_WM_CHECK || true

probe_exe="$build/tests/rivanome_window_probe.exe"
probe() { wine "$probe_exe" "$@" 2>/dev/null | tr -d '\r'; }
probe_is() {
    local expected=$1
    shift
    [ "$(probe "$@")" = "$expected" ]
}
log_has() { probe text MemoLog | grep -qF -- "$1"; }
focus_is() { probe_is "$1" focus; }
process_gone() { ! kill -0 "$1" 2>/dev/null; }
form_xid() { xdotool search --name '^Rivanome by Lumetra$' | head -1; }
no_box() { ! probe boxtext >/dev/null; }

# start_window EXE [ARGS...]: starts the window and waits until it answers; its process id in $window_pid.
start_window() {
    wine "$@" >/dev/null 2>&1 &
    window_pid=$!
    wait_for "the window of $1" 60 probe placement
}
# activate XID: the window manager brings that window to the front and gives it the keyboard.
activate() { [ -n "$1" ] && xdotool windowactivate --sync "$1" 2>/dev/null; }
# press KEY...: the keys to the window, activated first.
press() {
    activate "$(form_xid)" || true
    xdotool key --delay 50 "$@"
}
type_text() {
    activate "$(form_xid)" || true
    xdotool type --delay 25 "$1"
}
# click_rect L,T,R,B: a left click of the mouse in the middle of that screen rectangle.
click_rect() {
    local left top right bottom
    IFS=, read -r left top right bottom <<<"$1"
    [ -n "$bottom" ] || return 1
    xdotool mousemove --sync $(((left + right) / 2)) $(((top + bottom) / 2)) click 1
}
click_control() { click_rect "$(probe rect "$1")"; }
form_gone() { ! probe placement; }
# close_window: F10, then waits for the process (or, started by another program, for the window) to end.
close_window() {
    press F10
    if [ -n "$window_pid" ]; then
        wait_for "the window to close after F10" 60 process_gone "$window_pid" || true
    else
        wait_for "the window to close after F10" 60 form_gone || true
    fi
}
ini_has() { tr -d '\r' <"$1" | grep -qxF -- "$2"; }
screenshot() {
    if [ -n "${RIVANOME_SCREENSHOT:-}" ] && command -v import >/dev/null; then
        import -window "$(form_xid)" "$RIVANOME_SCREENSHOT"
    fi
}

echo "== rivanome.exe: the window on $DISPLAY"
window_smoke="$build/window-smoke"
# A read-only folder of an earlier run must be writable again to go.
chattr -i "$window_smoke/sola-lettura" 2>/dev/null || true
chmod -R u+w "$window_smoke" 2>/dev/null || true
rm -rf "$window_smoke"
mkdir -p "$window_smoke/app" "$window_smoke/fatture" "$window_smoke/molte" "$window_smoke/sessione"
cp "$build/src/gui_win32/rivanome.exe" "$window_smoke/app/"
invoice "$window_smoke/fatture/a.xml" TD01 2024-07-01 1 01234567890 "ACME S.R.L." 09876543210 "Cliente"
invoice "$window_smoke/fatture/b.xml" TD01 2024-07-02 2 01234567890 "ACME S.R.L." 09876543210 "Cliente"
# A name wider than the log pane: the lines after it must still show from their start.
long="Fornitore con una ragione sociale molto lunga per vedere se il riquadro mostra l'inizio delle righe"
invoice "$window_smoke/fatture/c.xml" TD01 2024-07-03 3 01234567890 "$long S.R.L." 09876543210 "Cliente"
for i in $(seq 1 400); do
    invoice "$window_smoke/molte/f$i.xml" TD01 2024-07-04 "$i" 01234567890 "ACME S.R.L." 09876543210 "Cliente"
    invoice "$window_smoke/sessione/f$i.xml" TD01 2024-07-05 "$i" 01234567890 "ACME S.R.L." 09876543210 "Cliente"
done
folder=$(winpath "$window_smoke/fatture")
ini="$window_smoke/app/Rivanome.ini"
# An unreadable setting: the error box at the first start, and a complete file written at its exit.
printf '[FormRivanome]\r\nFlags=x\r\n' >"$ini"
moved="60,70,700,500"

window_first_start() {
    echo "== rivanome.exe: the settings error box, then typing goes to the input"
    wait_for "the settings error box" 30 probe boxtext || return 0
    probe boxtext | sed 's/^/    /'
    click_rect "$(probe boxrect 1)" || fail "could not click OK"
    wait_for "the focus back on the input after the box" 30 focus_is edtFileName || true
    type_text "$folder"
    wait_for "the typed folder in the input" 30 probe_is "$folder" text edtFileName || true
    press Escape # the suggestions drop-down

    echo "== rivanome.exe: Ctrl+Z in the input undoes the typing, and again brings it back"
    press ctrl+z
    wait_for "the typing undone" 10 probe_is "" text edtFileName || true
    no_box || fail "Ctrl+Z in the input asked to undo the last run"
    press ctrl+z
    wait_for "the typing back" 10 probe_is "$folder" text edtFileName || true
}

window_preview_and_run() {
    echo "== rivanome.exe: Anteprima lists the run and renames nothing"
    click_control btnAnteprima || fail "could not click Anteprima"
    wait_for "the preview's last log line" 60 log_has "Anteprima: 3 files da rinominare." || true
    log_has '2) "b.xml"  ->  "TD01 2024-07-02  2  01234567890 ACME SRL.xml"' || fail "preview log: second line"
    [ -f "$window_smoke/fatture/a.xml" ] && [ -f "$window_smoke/fatture/c.xml" ] || fail "the preview renamed a file"
    local start
    start=$(probe linestart MemoLog)
    [ "${start:--1}" -ge 0 ] || fail "after a long line the log pane stays scrolled sideways ($start)"
    echo "== rivanome.exe: Esegui"
    press F7
    wait_for "the run's last log line" 60 log_has "Modificati 3 files." || true
    probe text MemoLog | sed 's/^/    /'
    log_has '1) "a.xml"  ->  "TD01 2024-07-01  1  01234567890 ACME SRL.xml"' || fail "window log: first line"
    [ -f "$window_smoke/fatture/TD01 2024-07-02  2  01234567890 ACME SRL.xml" ] || fail "window run: b.xml not renamed"
    [ "$(probe state cbCercaSottoCartelle)" = "visible enabled" ] || fail "a folder typed: the subfolder box should show"
    [ "$(probe state btnChiudi)" = "visible enabled" ] || fail "Chiudi should be enabled after the run"
    [ "$(probe state pbAvanzamento)" = "hidden enabled" ] || fail "the progress bar should go after the run"
}

window_undo() {
    echo "== rivanome.exe: the undo question answered No gives the focus back to the box that had it"
    click_control edtFileName || true
    press Tab Tab
    wait_for "the focus on cbModifica01" 10 focus_is cbModifica01 || true
    press ctrl+z
    if wait_for "the undo question" 30 probe boxtext; then
        click_rect "$(probe boxrect 7)" || fail "could not click No"
        wait_for "the focus back on cbModifica01" 30 focus_is cbModifica01 || true
    fi
    echo "== rivanome.exe: Annulla ultima esecuzione names the run, asks, and takes it back"
    click_control btnAnnulla || fail "could not click Annulla ultima esecuzione"
    if wait_for "the confirmation box" 30 probe boxtext; then
        probe boxtext | sed 's/^/    /'
        probe boxtext | grep -qF "3 files da riportare al nome originale." || fail "the box does not name the run"
        click_rect "$(probe boxrect 6)" || fail "could not click Yes"
        wait_for "the undo's last log line" 60 log_has "Annullati 3 files." || true
        wait_for "the focus back on the button" 30 focus_is btnAnnulla || true
    fi
    [ -f "$window_smoke/fatture/a.xml" ] && [ -f "$window_smoke/fatture/b.xml" ] ||
        fail "undo: the original names are not back"
}

window_browse() {
    local dialog
    echo "== rivanome.exe: the browse dialog, cancelled and confirmed, leaves the focus in the input"
    click_control btnScegliFile || fail "could not click the browse button"
    if wait_for "the browse dialog" 30 xdotool search --name '^Scelta file\.\.\.$'; then
        dialog=$(xdotool search --name '^Scelta file\.\.\.$' | head -1)
        activate "$dialog" || true
        xdotool key Escape
        wait_for "the focus in the input after cancelling" 30 focus_is edtFileName || true
        [ "$(probe text edtFileName)" = "$folder" ] || fail "cancelling the dialog changed the input"
    fi
    click_control btnScegliFile || true
    if wait_for "the browse dialog" 30 xdotool search --name '^Scelta file\.\.\.$'; then
        dialog=$(xdotool search --name '^Scelta file\.\.\.$' | head -1)
        activate "$dialog" || true
        xdotool type --delay 25 "$folder\\b.xml"
        xdotool key Return
        wait_for "the chosen file in the input" 30 probe_is "$folder\\b.xml" text edtFileName || true
        wait_for "the focus in the input after choosing" 30 focus_is edtFileName || true
    fi
    # The folder again, for the settings checked below (the chosen text has the caret at its start).
    press End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
    wait_for "the folder back in the input" 10 probe_is "$folder" text edtFileName || true
}

window_switch() {
    local other
    echo "== rivanome.exe: after another program had the focus, and after minimize and restore, typing goes on"
    click_control edtFileName || true
    press End
    wine notepad >/dev/null 2>&1 &
    other_pid=$!
    if wait_for "another program's window" 60 xdotool search --name 'Notepad'; then
        other=$(xdotool search --name 'Notepad' | head -1)
        activate "$other" || true
        wait_for "the focus to leave the window" 30 focus_is elsewhere || true
        activate "$(form_xid)" || true
        wait_for "the focus back in the input" 30 focus_is edtFileName || true
    fi
    kill "$other_pid" 2>/dev/null || true
    other_pid=
    xdotool windowminimize --sync "$(form_xid)" 2>/dev/null || true
    activate "$(form_xid)" || true
    wait_for "the focus in the input after a restore" 30 focus_is edtFileName || true
    xdotool type --delay 25 'x'
    wait_for "a letter typed after the restore" 10 probe_is "${folder}x" text edtFileName || true
    press BackSpace
}

window_close_and_restart() {
    probe move ${moved//,/ } || fail "could not move the window"
    wait_for "the window at $moved" 30 probe_is "$moved" placement || true
    close_window
    local keys expected_keys
    keys=$(tr -d '\r' <"$ini" | sed -n 's/=.*//p' | tr '\n' ' ') || true
    expected_keys="Flags FormVersion PixelsPerInch MinMaxPos(1280x800) MinMaxPos NormPos(1280x800) NormPos"
    expected_keys+=" edtFileName_Text cbCercaSottoCartelle_Checked cbModifica01_Checked cbModifica02_Checked "
    [ "$keys" = "$expected_keys" ] || fail "Rivanome.ini keys: $keys"
    ini_has "$ini" "NormPos=$moved" || fail "Rivanome.ini has no NormPos=$moved"
    ini_has "$ini" "edtFileName_Text=$folder" || fail "Rivanome.ini has not kept the input"

    echo "== rivanome.exe: a second start comes back where the first was left, with no error box"
    if start_window "$window_smoke/app/rivanome.exe"; then
        wait_for "the stored place $moved" 30 probe_is "$moved" placement || true
        [ "$(probe text edtFileName)" = "$folder" ] || fail "second start: the input was not restored"
        no_box || fail "second start: the settings error box came back"
        close_window
    fi
}

window_read_only_folder() {
    local appdata user_ini readonly="$window_smoke/sola-lettura"
    echo "== rivanome.exe in a folder it cannot write: the settings go to %APPDATA%\\Rivanome and come back"
    appdata=$(winepath -u "$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')" 2>/dev/null)
    user_ini="$appdata/Rivanome/Rivanome.ini"
    rm -rf "$appdata/Rivanome"
    mkdir -p "$readonly"
    cp "$build/src/gui_win32/rivanome.exe" "$readonly/"
    # The owner-write bit stops a user; root (tests run as root) is stopped only by the immutable flag. A
    # folder still writable would let the check pass without trying the fallback: that is a failure.
    chmod a-w "$readonly"
    chattr +i "$readonly" 2>/dev/null || true
    if touch "$readonly/probe" 2>/dev/null; then
        rm -f "$readonly/probe"
        fail "the read-only folder check cannot run: $readonly stays writable (root without chattr +i)"
        return 0
    fi
    start_window "$readonly/rivanome.exe" || return 0
    type_text "$folder"
    press Escape
    close_window
    [ ! -e "$readonly/Rivanome.ini" ] || fail "a settings file appeared in the read-only folder"
    [ -f "$user_ini" ] && ini_has "$user_ini" "edtFileName_Text=$folder" ||
        fail "no settings with the input in $user_ini"
    if start_window "$readonly/rivanome.exe"; then
        [ "$(probe text edtFileName)" = "$folder" ] || fail "the input was not restored from $user_ini"
        close_window
    fi
    chattr -i "$readonly" 2>/dev/null || true
}

window_progress() {
    local many progress
    many=$(winpath "$window_smoke/molte")
    echo "== rivanome.exe PATH: the input filled from the command line; progress during a run of 400 files"
    start_window "$window_smoke/app/rivanome.exe" "$many" || return 0
    [ "$(probe text edtFileName)" = "$many" ] || fail "the start-up path is not in the input"
    press F7
    if wait_for "the progress bar during the run" 60 probe_is "visible enabled" state pbAvanzamento; then
        progress=$(probe progress)
        echo "    progress: $progress"
        [[ $progress =~ ^([0-9]+)/400$ ]] && ((BASH_REMATCH[1] <= 400)) || fail "progress during the run: $progress"
        xdotool mousemove --sync 0 0 # no button tooltip over the picture
        screenshot
    fi
    wait_for "the run's last log line" 120 log_has "Modificati 400 files." || true
    [ "$(probe state pbAvanzamento)" = "hidden enabled" ] || fail "the progress bar should go after the run"
    close_window
}

window_end_session() {
    local session renamed
    session=$(winpath "$window_smoke/sessione")
    echo "== rivanome.exe: the end of the session stops a run between two files and keeps the changed input"
    start_window "$window_smoke/app/rivanome.exe" || return 0
    press Home shift+End
    type_text "$session"
    press Escape F7
    wait_for "the run under way" 60 probe_is "visible enabled" state pbAvanzamento || true
    probe endsession || fail "the window refused the end of the session"
    wait_for "the window to end with the session" 60 process_gone "$window_pid" || true
    ini_has "$ini" "edtFileName_Text=$session" || fail "the end of the session lost the changed input"
    renamed=$(find "$window_smoke/sessione" -name 'TD01*' | wc -l)
    echo "    renamed before the end: $renamed of 400"
    ((renamed > 0 && renamed < 400)) || fail "the run did not stop midway at the end of the session ($renamed)"
    [ "$(find "$window_smoke/sessione" -type f | wc -l)" = 400 ] || fail "a file was lost at the end of the session"

    echo "== rivanome.exe: Wine's own end of session writes the settings of an idle window"
    start_window "$window_smoke/app/rivanome.exe" || return 0
    press Home shift+End
    type_text "$folder"
    press Escape
    wineboot --end-session >/dev/null 2>&1 || true
    wait_for "the window to end with the session" 60 process_gone "$window_pid" || true
    ini_has "$ini" "edtFileName_Text=$folder" || fail "wineboot --end-session lost the changed input"
}

# The checks below may run alone (RIVANOME_WINDOW_CHECKS): no settings error box of the first start's check
# may stand in their way.
no_settings_box() { rm -f "$ini"; }

window_selection() {
    local selection="$window_smoke/selezione" one two second windows
    echo "== rivanome.exe A, then rivanome.exe B while A is open (Explorer's verb on two selected items): one window, one run"
    mkdir -p "$selection/uno" "$selection/due"
    invoice "$selection/uno/a.xml" TD01 2024-07-06 1 01234567890 "ACME S.R.L." 09876543210 "Cliente"
    invoice "$selection/due/b.xml" TD01 2024-07-06 2 01234567890 "ACME S.R.L." 09876543210 "Cliente"
    one=$(winpath "$selection/uno/a.xml")
    two=$(winpath "$selection/due/b.xml")
    no_settings_box
    start_window "$window_smoke/app/rivanome.exe" "$one" || return 0
    wine "$window_smoke/app/rivanome.exe" "$two" >/dev/null 2>&1 &
    second=$!
    wait_for "the second start to hand its path over and end" 60 process_gone "$second" || true
    wait_for "both paths in the input" 30 probe_is "\"$one\" \"$two\"" text edtFileName || true
    windows=$(xdotool search --name '^Rivanome by Lumetra$' | wc -l)
    [ "$windows" = 1 ] || fail "$windows windows for one selection"
    log_has "Ricevuti 2 file o cartelle: Esegui li rinomina in una sola esecuzione." || fail "the log does not list the selection"
    press F7
    wait_for "the run over both" 60 log_has "Modificati 2 files." || true
    probe text MemoLog | sed 's/^/    /'
    [ -f "$selection/uno/TD01 2024-07-06  1  01234567890 ACME SRL.xml" ] &&
        [ -f "$selection/due/TD01 2024-07-06  2  01234567890 ACME SRL.xml" ] || fail "the selection was not renamed"
    if [ -n "${RIVANOME_SELECTION_SCREENSHOT:-}" ] && command -v import >/dev/null; then
        import -window "$(form_xid)" "$RIVANOME_SELECTION_SCREENSHOT"
    fi
    close_window
}

window_close_during_run() {
    local closing="$window_smoke/chiusura" i
    echo "== rivanome.exe: Alt+F4 during a run asks; No keeps the run going"
    mkdir -p "$closing"
    for i in $(seq 1 400); do
        invoice "$closing/f$i.xml" TD01 2024-07-07 "$i" 01234567890 "ACME S.R.L." 09876543210 "Cliente"
    done
    no_settings_box
    start_window "$window_smoke/app/rivanome.exe" "$(winpath "$closing")" || return 0
    press F7
    wait_for "the run under way" 60 probe_is "visible enabled" state pbAvanzamento || true
    press alt+F4
    if wait_for "the question" 30 probe boxtext; then
        probe boxtext | sed 's/^/    /'
        probe boxtext | grep -qF "Un'esecuzione è in corso. Interromperla e chiudere?" || fail "the question's text"
        click_rect "$(probe boxrect 7)" || fail "could not click No"
    fi
    wait_for "the run to go on to its end" 120 log_has "Modificati 400 files." || true
    probe placement >/dev/null || fail "the window closed although the answer was No"
    close_window
}

window_drive_argument() {
    echo "== rivanome.exe \"C:\\\" as Explorer hands a drive: the input holds C:\\"
    window_pid=
    no_settings_box
    if wine "$probe_exe" launch "\"$(winpath "$window_smoke/app/rivanome.exe")\" \"C:\\\"" >/dev/null 2>&1; then
        wait_for "the window started with a drive" 60 probe placement || return 0
        wait_for "the drive in the input" 30 probe_is 'C:\' text edtFileName || true
        close_window
    else
        fail "could not start the window with a drive"
    fi
}

# RIVANOME_WINDOW_CHECKS: the checks to run, by name (window_selection ...); all when empty.
if [ -n "${RIVANOME_WINDOW_CHECKS:-}" ]; then
    for check in $RIVANOME_WINDOW_CHECKS; do
        "$check"
    done
else
    if start_window "$window_smoke/app/rivanome.exe"; then
        window_first_start
        window_preview_and_run
        window_undo
        window_browse
        window_switch
        window_close_and_restart
    fi
    window_progress
    window_end_session
    window_read_only_folder
    window_selection
    window_close_during_run
    window_drive_argument
fi
wineserver -w || true
