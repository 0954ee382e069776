#!/usr/bin/env bash
# The Windows leg of the test run: cross-builds the libraries, rivanome-cli.exe, the window rivanome.exe
# and the test suites with mingw-w64 as developers do (Debug, warnings as errors), and the two programs as
# users get them (Release, warnings not errors); runs the suites under Wine, a few whole CLI runs on
# generated invoices, one whole-window check on a virtual screen, then makes the zip and the installer from
# the Release build and tries them: a silent per-user install, the installed programs, the uninstall. Exits
# non-zero on any failure. Needs the Debian packages g++-mingw-w64-x86-64-posix, wine64, wine, xvfb, xdotool
# and nsis (scripts/setup.sh).
#
# Environment: RIVANOME_MINGW_BUILD (build folder, default build/mingw; the Release build goes beside it
# with "-release" added), RIVANOME_JOBS (default 2), RIVANOME_TEST_DISPLAY (X display number for the window;
# default: a free one), RIVANOME_SCREENSHOT (a .png path: the window after its run is saved there).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${RIVANOME_MINGW_BUILD:-$root/build/mingw}
release=$build-release
jobs=${RIVANOME_JOBS:-2}
started=$SECONDS

for tool in x86_64-w64-mingw32-g++-posix wine cmake ninja Xvfb xdotool makensis; do
    if ! command -v "$tool" >/dev/null; then
        echo "windows-tests: $tool is missing; run scripts/setup.sh" >&2
        exit 2
    fi
done

# A private prefix, no Mono/Gecko prompts, no debug chatter; UTF-8 so non-ASCII arguments reach the .exe.
export WINEPREFIX=$build/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY

(cd "$root" && cmake --preset mingw -B "$build" >/dev/null)
suites=(os_tests vyxfunct_tests renaming_tests cli_tests form_tests)
cmake --build "$build" -j"$jobs" --target "${suites[@]}" rivanome-cli rivanome rivanome_window_probe
(cd "$root" && cmake --preset mingw-release -B "$release" >/dev/null)
cmake --build "$release" -j"$jobs" --target rivanome-cli rivanome
built=$SECONDS

# The prefix is this build's own: a program left running by an interrupted earlier run would keep its
# Wine server alive and stall every wait for it below.
wineserver -k 2>/dev/null || true
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "windows-tests: creating the Wine prefix $WINEPREFIX"
    wineboot --init >/dev/null 2>&1 || true
fi

failures=()
fail() {
    echo "FAILED: $*" >&2
    failures+=("$*")
}

for suite in "${suites[@]}"; do
    echo "== $suite.exe (Wine)"
    # A suite takes seconds; a hung one must not stall the whole leg.
    if ! timeout 300 wine "$build/tests/$suite.exe" --gtest_brief=1; then
        fail "$suite.exe"
    fi
done

# ---- Whole CLI runs on generated invoices ----
cli="$release/src/cli/rivanome-cli.exe"
smoke="$build/cli-smoke"
rm -rf "$smoke"
mkdir -p "$smoke/cartella è/sotto"

# shellcheck source=SCRIPTDIR/../tests/support/invoice.sh
source "$root/tests/support/invoice.sh"

top="$smoke/cartella è"
invoice "$top/IT01234567890_00001.xml" TD01 2024-03-15 12/A 01234567890 "ACME S.R.L." 09876543210 "Cliente &amp; Figli"
invoice "$top/copia.XML" TD01 2024-03-15 12/A 01234567890 "ACME S.R.L." 09876543210 "Cliente &amp; Figli"
invoice "$top/sotto/nota di credito.xml" TD04 2024-04-01 7 01234567890 "ACME S.R.L." 09876543210 "Cliente &amp; Figli"
printf 'non una fattura\n' >"$top/leggimi.txt"
invoice "$smoke/cliente.xml" TD01 2024-05-02 99 01234567890 "ACME S.R.L." 09876543210 "Cliente &amp; Figli"
invoice "$smoke/sola lettura.xml" TD01 2024-05-03 100 01234567890 "ACME S.R.L." 09876543210 "Altro"
chmod a-w "$smoke/sola lettura.xml"

winpath() { winepath -w "$1" 2>/dev/null | tr -d '\r'; }

# run EXPECTED_STATUS ARGS...: runs the CLI, keeps its standard output in $out.
run() {
    local expected=$1
    shift
    local status=0
    out=$(wine "$cli" "$@" 2>"$smoke/stderr.txt") || status=$?
    out=${out//$'\r'/}
    printf '%s\n' "$out" | sed 's/^/    /'
    if [ "$status" != "$expected" ]; then
        fail "rivanome-cli $* exited $status, expected $expected"
    fi
}
expect_file() { [ -f "$1" ] || fail "missing after the run: ${1#"$smoke"/}"; }
expect_line() { grep -qF -- "$1" <<<"$out" || fail "no log line with: $1"; }

supplierName="TD01 2024-03-15  12-A  01234567890 ACME SRL"
echo "== rivanome-cli.exe: folder with subfolders"
run 1 --subfolders "$(winpath "$top")"
# copia.XML comes first and takes the name; the other invoice then finds it taken although its extension
# differs in case, since Windows file names ignore case.
expect_file "$top/$supplierName.XML"
expect_file "$top/${supplierName}_001.xml"
expect_file "$top/sotto/TD04 2024-04-01  7  01234567890 ACME SRL.xml"
expect_file "$top/leggimi.txt"
expect_line "\"copia.XML\"  ->  \"$supplierName.XML\""
expect_line "\"leggimi.txt\" Dati non trovati, forse non è un XML."

echo "== rivanome-cli.exe: a file already renamed is no failure"
run 0 "$(winpath "$top")\\TD01*.XML"
expect_line "\"$supplierName.XML\" File con nome già cambiato."

echo "== rivanome-cli.exe: customer names, input through an environment macro"
export RIVANOME_SMOKE
RIVANOME_SMOKE=$(winpath "$smoke")
run 0 --customer '%RIVANOME_SMOKE%\cliente.xml'
expect_file "$smoke/TD01 2024-05-02  99  09876543210 Cliente  Figli.xml"

echo "== rivanome-cli.exe: launcher server folder from the configuration file beside the executable"
# Read with the profile functions; its value holds an environment reference for the platform's expansion.
launcherIni="$(dirname "$cli")/VyxConfigurazione.ini"
mkdir -p "$smoke/launcher"
invoice "$smoke/launcher/server.xml" TD01 2024-06-01 101 01234567890 "ACME S.R.L." 09876543210 "Altro"
printf '[altra]\r\nVYXLauncher_ServerDir=C:\\sbagliata\r\n[Lumetra_Connect]\r\nVYXLauncher_ServerDir = "%%RIVANOME_SMOKE%%\\launcher"\r\n' \
    >"$launcherIni"
run 0 -v '%SERVERDIR%server.xml'
rm -f "$launcherIni"
expect_file "$smoke/launcher/TD01 2024-06-01  101  01234567890 ACME SRL.xml"
grep -qF "GetServerDir, Result \"$RIVANOME_SMOKE\\launcher\\\"" "$smoke/stderr.txt" ||
    fail "no launcher trace line in: $(tr -d '\r' <"$smoke/stderr.txt")"

echo "== rivanome-cli.exe: a read-only invoice stays as it is"
run 1 "$(winpath "$smoke/sola lettura.xml")"
expect_file "$smoke/sola lettura.xml"
expect_line "\"sola lettura.xml\" Non modificabile."
chmod u+w "$smoke/sola lettura.xml"

echo "== rivanome-cli.exe: usage error"
run 2 --no-such-option

echo "== rivanome-cli.exe: /? is the help, with Windows paths"
run 0 '/?'
expect_line '%LOCALAPPDATA%\Rivanome'
expect_line '"C:\fatture\*.p7m"'

echo "== rivanome-cli.exe: in a console, accents come out as written"
# script gives Wine a terminal, so the program's standard output is a console rather than a pipe.
console=$(script -qec "wine '$cli' '/?'" /dev/null 2>/dev/null | tr -d '\r') || true
grep -qF "già rinominato" <<<"$console" || fail "the help in a console reads: $(grep -F Uscita <<<"$console")"

wineserver -w || true

# ---- The window on a virtual screen ----
# Every step waits for what it needs (the window, the typed text, the log line, the end of the process)
# rather than sleeping a fixed time: Wine and the X server answer at their own pace.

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
window_pid=
stop_screen() {
    if [ -n "$window_pid" ]; then
        kill "$window_pid" 2>/dev/null || true
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
    fi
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

probe_exe="$build/tests/rivanome_window_probe.exe"
probe() { wine "$probe_exe" "$@" 2>/dev/null | tr -d '\r'; }
probe_is() {
    local expected=$1
    shift
    [ "$(probe "$@")" = "$expected" ]
}
log_has() { probe text 108 | grep -qF -- "$1"; }
process_gone() { ! kill -0 "$1" 2>/dev/null; }
form_xid() { xdotool search --name '^Rivanome by Lumetra$' | head -1; }

# start_window EXE: starts the window and waits until it answers; its process id in $window_pid.
start_window() {
    wine "$1" >/dev/null 2>&1 &
    window_pid=$!
    wait_for "the window of $1" 60 probe placement
}
# press KEY: sends the key to the window (focused first; without a window manager nobody else does).
press() {
    local xid
    xid=$(form_xid)
    [ -n "$xid" ] && xdotool windowfocus --sync "$xid" 2>/dev/null
    xdotool key "$1"
}
# click_rect L,T,R,B: a left click of the mouse in the middle of that screen rectangle.
click_rect() {
    local left top right bottom
    IFS=, read -r left top right bottom <<<"$1"
    [ -n "$bottom" ] || return 1
    xdotool mousemove --sync $(((left + right) / 2)) $(((top + bottom) / 2)) click 1
}
click_control() { click_rect "$(probe rect "$1")"; }
close_window() {
    press F10
    wait_for "the window to close after F10" 60 process_gone "$window_pid" || true
}

echo "== rivanome.exe: the window on $DISPLAY"
window_smoke="$build/window-smoke"
rm -rf "$window_smoke"
mkdir -p "$window_smoke/app" "$window_smoke/fatture"
cp "$build/src/gui_win32/rivanome.exe" "$window_smoke/app/"
invoice "$window_smoke/fatture/a.xml" TD01 2024-07-01 1 01234567890 "ACME S.R.L." 09876543210 "Cliente"
invoice "$window_smoke/fatture/b.xml" TD01 2024-07-02 2 01234567890 "ACME S.R.L." 09876543210 "Cliente"
folder=$(winpath "$window_smoke/fatture")
moved="60,70,700,500"
if start_window "$window_smoke/app/rivanome.exe"; then
    xdotool windowfocus --sync "$(form_xid)" 2>/dev/null || true
    xdotool type --delay 25 "$folder"
    wait_for "the typed folder in the input" 30 probe_is "$folder" text 101 || true
    press Escape # the suggestions drop-down
    echo "== rivanome.exe: Anteprima lists the run and renames nothing"
    click_control 114 || fail "could not click Anteprima"
    wait_for "the preview's last log line" 60 log_has "Anteprima: 2 files da rinominare." || true
    log_has '2) "b.xml"  ->  "TD01 2024-07-02  2  01234567890 ACME SRL.xml"' || fail "preview log: second line"
    [ -f "$window_smoke/fatture/a.xml" ] && [ -f "$window_smoke/fatture/b.xml" ] || fail "the preview renamed a file"
    echo "== rivanome.exe: Esegui"
    press F7
    wait_for "the run's last log line" 60 log_has "Modificati 2 files." || true
    log=$(probe text 108) || true
    printf '%s\n' "$log" | sed 's/^/    /'
    grep -qF '1) "a.xml"  ->  "TD01 2024-07-01  1  01234567890 ACME SRL.xml"' <<<"$log" || fail "window log: first line"
    [ -f "$window_smoke/fatture/TD01 2024-07-02  2  01234567890 ACME SRL.xml" ] || fail "window run: b.xml not renamed"
    [ "$(probe state 103)" = "visible enabled" ] || fail "a folder typed: the subfolder box should show"
    [ "$(probe state 107)" = "visible enabled" ] || fail "Chiudi should be enabled after the run"
    if [ -n "${RIVANOME_SCREENSHOT:-}" ] && command -v import >/dev/null; then
        xdotool mousemove --sync 0 0 # no button tooltip over the picture
        sleep 1
        import -window "$(form_xid)" "$RIVANOME_SCREENSHOT"
    fi
    echo "== rivanome.exe: Annulla ultima esecuzione names the run, asks, and takes it back"
    click_control 115 || fail "could not click Annulla ultima esecuzione"
    if wait_for "the confirmation box" 30 probe boxtext; then
        box=$(probe boxtext) || true
        printf '%s\n' "$box" | sed 's/^/    /'
        grep -qF "2 files da riportare al nome originale." <<<"$box" || fail "the box does not name the run"
        click_rect "$(probe boxrect 6)" || fail "could not click Yes"
        wait_for "the undo's last log line" 60 log_has "Annullati 2 files." || true
    fi
    [ -f "$window_smoke/fatture/a.xml" ] && [ -f "$window_smoke/fatture/b.xml" ] ||
        fail "undo: the original names are not back"
    probe move ${moved//,/ } || fail "could not move the window"
    wait_for "the window at $moved" 30 probe_is "$moved" placement || true
    close_window
    ini="$window_smoke/app/Rivanome.ini"
    keys=$(tr -d '\r' <"$ini" | sed -n 's/=.*//p' | tr '\n' ' ') || true
    expected_keys="FormVersion Flags PixelsPerInch MinMaxPos(1280x800) MinMaxPos NormPos(1280x800) NormPos"
    expected_keys+=" edtFileName_Text cbCercaSottoCartelle_Checked cbModifica01_Checked cbModifica02_Checked "
    [ "$keys" = "$expected_keys" ] || fail "Rivanome.ini keys: $keys"
    grep -qF "NormPos=$moved"$'\r' "$ini" || fail "Rivanome.ini has no NormPos=$moved"
    grep -qF "edtFileName_Text=$folder"$'\r' "$ini" || fail "Rivanome.ini has not kept the input"

    echo "== rivanome.exe: a second start comes back where the first was left"
    if start_window "$window_smoke/app/rivanome.exe"; then
        wait_for "the stored place $moved" 30 probe_is "$moved" placement || true
        [ "$(probe text 101)" = "$folder" ] || fail "second start: the input was not restored"
        close_window
    fi
fi
wineserver -w || true

# ---- Packages: the portable zip and the installer, tried as a user would ----
echo "== packages"
packages=$(bash "$root/scripts/windows-package.sh" "$release" "$build/packages")
zip=$(sed -n 1p <<<"$packages")
setup=$(sed -n 2p <<<"$packages")
listing=$(cmake -E tar tf "$zip")
version_dir=$(basename "$zip" .zip)
for file in rivanome.exe rivanome-cli.exe README.md NOTICES.txt LICENSE-mingw-w64.txt; do
    grep -qx "$version_dir/$file" <<<"$listing" || fail "the zip lacks $file"
done

echo "== installer: silent per-user install"
wine "$setup" /S || fail "the installer exited non-zero"
windows_var() { wine cmd /c "echo %$1%" 2>/dev/null | tr -d '\r'; }
installed=$(winepath -u "$(windows_var LOCALAPPDATA)\\Programs\\Rivanome" 2>/dev/null)
shortcut=$(winepath -u "$(windows_var APPDATA)\\Microsoft\\Windows\\Start Menu\\Programs\\Rivanome.lnk" 2>/dev/null)
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Rivanome'
for file in rivanome.exe rivanome-cli.exe Uninstall.exe; do
    [ -f "$installed/$file" ] || fail "not installed: $installed/$file"
done
[ -f "$shortcut" ] || fail "no Start-menu shortcut at $shortcut"
wine reg query "$uninstall_key" /v DisplayName >/dev/null 2>&1 || fail "no uninstall entry $uninstall_key"

echo "== installed rivanome-cli.exe"
install_smoke="$build/install-smoke"
rm -rf "$install_smoke"
mkdir -p "$install_smoke"
invoice "$install_smoke/x.xml" TD01 2024-08-01 5 01234567890 "ACME S.R.L." 09876543210 "Cliente"
cli="$installed/rivanome-cli.exe"
run 0 "$(winpath "$install_smoke/x.xml")"
expect_file "$install_smoke/TD01 2024-08-01  5  01234567890 ACME SRL.xml"

echo "== installed rivanome.exe: starts, closes, keeps its settings beside itself"
if start_window "$installed/rivanome.exe"; then
    close_window
    [ -f "$installed/Rivanome.ini" ] || fail "the installed window wrote no Rivanome.ini"
fi

echo "== uninstall"
wine "$installed/Uninstall.exe" /S || fail "the uninstaller exited non-zero"
# The uninstaller runs on from a copy of itself; wait for what it removes.
wait_for "the installed folder to go" 60 bash -c "[ ! -e '$installed' ]" || true
[ ! -e "$shortcut" ] || fail "the Start-menu shortcut is still there"
wine reg query "$uninstall_key" >/dev/null 2>&1 && fail "the uninstall entry is still there"
wineserver -w || true

size() { du -k "$1" | cut -f1; }
echo "windows-tests: build $((built - started)) s, Wine runs $((SECONDS - built)) s"
shipped="$(dirname "$zip")/$version_dir"
echo "windows-tests: sizes as shipped (KB): rivanome.exe $(size "$shipped/rivanome.exe")," \
    "rivanome-cli.exe $(size "$shipped/rivanome-cli.exe"), $(basename "$zip") $(size "$zip")," \
    "$(basename "$setup") $(size "$setup")"
if [ ${#failures[@]} -gt 0 ]; then
    echo "windows-tests: ${#failures[@]} failure(s):" >&2
    printf '  %s\n' "${failures[@]}" >&2
    exit 1
fi
echo "windows-tests: all passed"
