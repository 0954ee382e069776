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
# Wine's menu builder is off: it would turn the installer's shortcuts into desktop entries, menu files and
# icons of the host user. The XDG folders point into the build, where a check below finds it did nothing.
export WINEPREFIX=$build/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export XDG_DATA_HOME=$build/xdg/data XDG_CONFIG_HOME=$build/xdg/config
rm -rf "$build/xdg"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
export LC_ALL=C.UTF-8
# Wine takes the system's time zone from the host's: the zone the suites' local-time cases expect (the
# suites' main pins the same one on POSIX), with a summer hour, so a conversion to UTC cannot pass.
export TZ=CET-1CEST,M3.5.0,M10.5.0/3
unset DISPLAY WAYLAND_DISPLAY

(cd "$root" && cmake --preset mingw -B "$build" >/dev/null)
suites=(os_tests vyxfunct_tests renaming_tests cli_tests form_tests)
cmake --build "$build" -j"$jobs" --target "${suites[@]}" rivanome-cli rivanome rivanome_window_probe
(cd "$root" && cmake --preset mingw-release -B "$release" >/dev/null)
cmake --build "$release" -j"$jobs" --target rivanome-cli rivanome rivanome_uninstall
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
# shellcheck source=SCRIPTDIR/../tests/gui_win32/window-checks.sh
source "$root/tests/gui_win32/window-checks.sh"

# ---- Packages: the portable zip and the installer, tried as a user would ----
echo "== packages"
packages=$(bash "$root/scripts/windows-package.sh" "$release" "$build/packages")
zip=$(sed -n 1p <<<"$packages")
setup=$(sed -n 2p <<<"$packages")
listing=$(cmake -E tar tf "$zip")
version_dir=$(basename "$zip" .zip)
for file in rivanome.exe rivanome-cli.exe LEGGIMI.txt NOTICES.txt LICENSE-mingw-w64.txt; do
    grep -qx "$version_dir/$file" <<<"$listing" || fail "the zip lacks $file"
done

# Explorer's entries of the installer; the program and its zip write nothing in the registry.
verb_keys=('HKCU\Software\Classes\Directory\shell\Rivanome'
    'HKCU\Software\Classes\SystemFileAssociations\.xml\shell\Rivanome'
    'HKCU\Software\Classes\SystemFileAssociations\.p7m\shell\Rivanome')
reg_default() { wine reg query "$1" /ve 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ[[:space:]]*//p'; }
# The keys and values under the user's file classes (none at all in a new prefix), to compare before and after.
classes() { wine reg query 'HKCU\Software\Classes' /s 2>/dev/null | tr -d '\r' | grep -v -e '^$' -e 'Unable to find the specified registry key' || true; }
for key in "${verb_keys[@]}"; do
    wine reg query "$key" >/dev/null 2>&1 && fail "before any install the registry has $key"
done
classes_before=$(classes)

echo "== installer: silent per-user install"
wine "$setup" /S || fail "the installer exited non-zero"
windows_var() { wine cmd /c "echo %$1%" 2>/dev/null | tr -d '\r'; }
installed=$(winepath -u "$(windows_var LOCALAPPDATA)\\Programs\\Rivanome" 2>/dev/null)
shortcut=$(winepath -u "$(windows_var APPDATA)\\Microsoft\\Windows\\Start Menu\\Programs\\Rivanome.lnk" 2>/dev/null)
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Rivanome'
installed_files=(rivanome.exe rivanome-cli.exe LEGGIMI.txt Uninstall.exe uninstall.dat)
for file in "${installed_files[@]}"; do
    [ -f "$installed/$file" ] || fail "not installed: $installed/$file"
done
[ -f "$shortcut" ] || fail "no Start-menu shortcut at $shortcut"
wine reg query "$uninstall_key" /v DisplayName >/dev/null 2>&1 || fail "no uninstall entry $uninstall_key"
wine reg query "$uninstall_key" /v EstimatedSize 2>/dev/null | grep -q 'REG_DWORD[[:space:]]*0x0*[1-9a-f]' ||
    fail "the uninstall entry has no estimated size"
for key in "${verb_keys[@]}"; do
    [ "$(reg_default "$key")" = "Rinomina fatture con Rivanome" ] || fail "no Explorer entry $key"
done
# The uninstall is started below as these say, with no "_?=".
reg_value() { wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ[[:space:]]*//p'; }
quiet=$(reg_value "$uninstall_key" QuietUninstallString)
[ "$quiet" = "\"$(winpath "$installed")\\Uninstall.exe\" /S" ] || fail "QuietUninstallString: $quiet"
everything_installed() {
    for file in "${installed_files[@]}"; do
        [ -f "$installed/$file" ] || return 1
    done
    wine reg query "$uninstall_key" >/dev/null 2>&1
}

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
    echo "== installer and uninstaller with the window open: they ask to close it first; silent, they give up"
    status=0
    wine "$setup" /S || status=$?
    [ "$status" != 0 ] || fail "the installer went on over the open window"
    # Uninstall.exe waits for the uninstaller it starts: its status is the uninstall's.
    status=0
    wine "$installed/Uninstall.exe" /S || status=$?
    [ "$status" != 0 ] || fail "the uninstaller exited 0 with the window open"
    everything_installed || fail "the uninstaller removed something with the window open"
    close_window
    [ -f "$installed/Rivanome.ini" ] || fail "the installed window wrote no Rivanome.ini"
fi

echo "== uninstaller: window closed at its question, Riprova, window started again before Disinstalla"
# The message box has the bare caption; the pages add a blank or ": ..." to it. Italian or English, as the
# prefix's language chooses.
uninstall_caption="(Disinstallazione di Rivanome [0-9.]*|Rivanome [0-9.]* Uninstall)"
uninstaller_box() { xdotool search --name "^$uninstall_caption\$" | head -1 | grep .; }
uninstaller_page() { xdotool search --name "^$uninstall_caption(:)? " | head -1 | grep .; }
if start_window "$installed/rivanome.exe"; then
    wine "$installed/Uninstall.exe" >/dev/null 2>&1 &
    uninstaller=$!
    if wait_for "the uninstaller's question as it starts" 60 uninstaller_box; then
        close_window
        activate "$(uninstaller_box)" && xdotool key Return # Riprova
        if wait_for "the confirmation page" 60 uninstaller_page; then
            start_window "$installed/rivanome.exe" || true
            activate "$(uninstaller_page)" && xdotool key Return # Disinstalla
            if wait_for "the question again as the files go" 60 uninstaller_box; then
                activate "$(uninstaller_box)" && xdotool key Escape # Annulla
            fi
            sleep 2
            if [ -n "${RIVANOME_UNINSTALL_SCREENSHOT:-}" ] && command -v import >/dev/null; then
                import -window "$(uninstaller_page)" "$RIVANOME_UNINSTALL_SCREENSHOT" || true
            fi
            activate "$(uninstaller_page)" && xdotool key Return # Fine
        fi
    fi
    wait_for "the uninstaller to end" 60 process_gone "$uninstaller" || kill "$uninstaller" 2>/dev/null || true
    status=0
    wait "$uninstaller" || status=$?
    [ "$status" != 0 ] || fail "the uninstaller exited 0 although the window was started again"
    everything_installed || fail "the uninstaller removed something with the window open"
    close_window
fi

echo "== Explorer's \"Rinomina fatture con Rivanome\" on a .p7m file: the command starts the window with it"
signed="$install_smoke/firmata.xml.p7m"
printf 'firmata\n' >"$signed"
command=$(reg_default "${verb_keys[2]}\\command")
echo "    $command"
[ "$command" = "\"$(winpath "$installed")\\rivanome.exe\" \"%1\"" ] || fail "the entry's command: $command"
# As Explorer does: %1 replaced by the file's path, the line handed to CreateProcess.
if wine "$probe_exe" launch "${command//%1/$(winpath "$signed")}" >/dev/null 2>&1; then
    window_pid=
    wait_for "the window started by the entry" 60 probe placement || true
    wait_for "the entry's file in the input" 30 probe_is "$(winpath "$signed")" text edtFileName || true
    close_window
else
    fail "could not start the entry's command"
fi

echo "== uninstall"
temp=$(winepath -u "$(windows_var TEMP)" 2>/dev/null)
# What an interrupted earlier run of this prefix left there would count as this uninstall's.
rm -rf "$temp"/Rivanome-disinstalla-*
status=0
wine "$installed/Uninstall.exe" /S || status=$?
[ "$status" = 0 ] || fail "the uninstaller exited $status"
# Done when it returns: the folder with Uninstall.exe in it, which it moved away as it ran.
[ ! -e "$installed" ] || fail "the installed folder is still there: $(ls "$installed")"
run_once_key='HKCU\Software\Microsoft\Windows\CurrentVersion\RunOnce'
wine reg query "$run_once_key" /v Rivanome >/dev/null 2>&1 && fail "the uninstall left a removal for the next sign-in"
# Of its temporary copies only the moved Uninstall.exe is left, as NSIS leaves its own.
left_in_temp=$(find "$temp" -path '*/Rivanome-disinstalla-*' -type f ! -name Uninstall.exe 2>/dev/null)
[ -z "$left_in_temp" ] || fail "left in the temporary folder: $left_in_temp"
[ ! -e "$shortcut" ] || fail "the Start-menu shortcut is still there"
wine reg query "$uninstall_key" >/dev/null 2>&1 && fail "the uninstall entry is still there"
for key in "${verb_keys[@]}"; do
    wine reg query "$key" >/dev/null 2>&1 && fail "the uninstall left $key"
done
classes_after=$(classes)
[ "$classes_after" = "$classes_before" ] ||
    fail "the uninstall left keys under HKCU\Software\Classes: $(diff <(echo "$classes_before") \
        <(echo "$classes_after") | head -5)"
wineserver -w || true

echo "== uninstall with %TEMP% on another drive: Uninstall.exe goes at the next sign-in, and says so"
# A running program's file cannot be moved to another drive: there Uninstall.exe stays and the rest goes.
other_temp=$(mktemp -d /dev/shm/rivanome-temp.XXXXXX 2>/dev/null) || other_temp=
if [ -n "$other_temp" ] && [ "$(stat -c %d "$other_temp")" != "$(stat -c %d "$build")" ]; then
    wine "$setup" /S || fail "the installer exited non-zero"
    for variable in TEMP TMP; do
        wine reg add 'HKCU\Environment' /v "$variable" /d "$(winpath "$other_temp")" /f >/dev/null 2>&1
    done
    status=0
    wine "$installed/Uninstall.exe" /S || status=$?
    for variable in TEMP TMP; do
        wine reg delete 'HKCU\Environment' /v "$variable" /f >/dev/null 2>&1
    done
    # 3010, "done, completed at the next start"; an exit status on Linux keeps its low byte.
    [ "$status" = $((3010 % 256)) ] || fail "the uninstall with Uninstall.exe left exited $status"
    [ "$(ls "$installed" 2>&1)" = Uninstall.exe ] || fail "the install folder holds: $(ls "$installed" 2>&1)"
    wine reg query "$uninstall_key" >/dev/null 2>&1 && fail "the uninstall entry is still there"
    run_once=$(reg_value "$run_once_key" Rivanome)
    if [ -n "$run_once" ]; then
        # As the next sign-in runs it.
        wine "$probe_exe" launch "$run_once" >/dev/null 2>&1 || fail "could not start: $run_once"
        wait_for "the removal at sign-in to end" 60 bash -c "[ ! -e '$installed' ]" || true
        wine reg delete "$run_once_key" /v Rivanome /f >/dev/null 2>&1
    else
        fail "no removal at the next sign-in for the Uninstall.exe left"
    fi
    wineserver -w || true
else
    echo "    skipped: no other file system for %TEMP% (/dev/shm)"
fi
[ -z "$other_temp" ] || rm -rf "$other_temp"

leftovers=$(find "$build/xdg" -type f 2>/dev/null | head -5)
[ -z "$leftovers" ] || fail "Wine made desktop files: $leftovers"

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
