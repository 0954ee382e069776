#!/usr/bin/env bash
# The package leg of the test run: builds the Debian package with CPack, checks it (lintian, hardening of the
# programs, desktop entry, AppStream data, manual page against --help, bash completion), installs it with
# apt-get, exercises the installed programs, then removes the package. Exits non-zero on any failure.
#
# Environment: RIVANOME_SCREENSHOT=FILE also saves a picture of the installed window under openbox (needs
# imagemagick's import).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build/package
sudo=()
if [[ $(id -u) != 0 ]]; then
    sudo=(sudo)
fi
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -q)

cmake --preset package -S "$root" >/dev/null
cmake --build --preset package
rm -f "$build"/rivanome_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/rivanome_*.deb)
deb=${debs[0]}
echo "package-tests: built ${deb#"$root"/}"

failures=()
fail() {
    echo "FAILED: $*" >&2
    failures+=("$*")
}

echo "== lintian"
lintian --fail-on error "$deb" || fail "lintian reports errors"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for dependency in libc6 libstdc++6 libqt6widgets6 qt6-qpa-plugins qt6-translations-l10n; do
    [[ "$depends" == *"$dependency"* ]] || fail "Depends lacks $dependency"
done

work=$(mktemp -d /tmp/rivanome.XXXXXX)
# Journals of the runs below stay in the work folder, never in the user's undo history.
export XDG_STATE_HOME=$work/state
installed=0
cleanup() {
    if ((installed)); then
        "${apt[@]}" purge rivanome >/dev/null || echo "package-tests: could not remove rivanome" >&2
    fi
    if declare -F xsession_stop >/dev/null; then
        xsession_stop
    fi
    rm -rf "$work"
}
trap cleanup EXIT

echo "== hardening of the packaged programs"
mkdir "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
for program in rivanome rivanome-cli; do
    # PIE, stack protector, fortified libc calls, read-only relocations, immediate binding, stack clash
    # protection: what the package preset asks for (control-flow protection it does not).
    hardening-check --nocfprotection --color "$work/unpacked/usr/bin/$program" || fail "hardening-check $program"
done

echo "== apt-get install ./${deb##*/}"
(cd "$build" && "${apt[@]}" install --no-install-recommends "./${deb##*/}" >/dev/null)
installed=1
for file in /usr/bin/rivanome /usr/bin/rivanome-cli /usr/share/man/man1/rivanome-cli.1.gz \
    /usr/share/man/man1/rivanome.1.gz /usr/share/bash-completion/completions/rivanome-cli \
    /usr/share/icons/hicolor/scalable/apps/it.lumetra.Rivanome.svg \
    /usr/share/icons/hicolor/48x48/apps/it.lumetra.Rivanome.png; do
    [[ -f "$file" ]] || fail "not installed: $file"
done

echo "== desktop entry and AppStream data"
entry=/usr/share/applications/it.lumetra.Rivanome.desktop
desktop-file-validate "$entry" | grep -v 'hint:' || true
desktop-file-validate "$entry" >/dev/null || fail "desktop-file-validate $entry"
grep -qx 'Categories=Office;Utility;' "$entry" || fail "desktop entry categories"
grep -q '^MimeType=.*application/pkcs7-mime;' "$entry" || fail "desktop entry: no MimeType for .p7m"
appstreamcli validate --no-net /usr/share/metainfo/it.lumetra.Rivanome.metainfo.xml ||
    fail "appstreamcli validate"

echo "== manual page and bash completion against --help"
options() { grep -o -- '--[a-z][a-z-]*' | sort -u | tr '\n' ' '; }
helpOptions=$(/usr/bin/rivanome-cli --help | options)
echo "--help: $helpOptions"
manText=$(MANWIDTH=120 man -l /usr/share/man/man1/rivanome-cli.1.gz 2>"$work/man-warnings")
[[ -s "$work/man-warnings" ]] && fail "man page warnings: $(cat "$work/man-warnings")"
[[ "$(options <<<"$manText")" == "$helpOptions" ]] || fail "man page options: $(options <<<"$manText")"
completions() {
    # shellcheck disable=SC1091
    bash -c 'source /usr/share/bash-completion/completions/rivanome-cli
             COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _rivanome_cli; printf "%s\n" "${COMPREPLY[@]}"' _ "$@"
}
[[ "$(completions rivanome-cli - | options)" == "$helpOptions" ]] ||
    fail "completion of -: $(completions rivanome-cli - | options)"
[[ "$(completions rivanome-cli --sub)" == "--subfolders" ]] || fail "completion of --sub"

echo "== installed rivanome-cli on sample invoices"
mkdir -p "$work/fatture" "$work/home"
cp "$root/tests/data/IT01234567890_FPR02.xml" "$root/tests/data/IT02182030391_31.xml.p7m" "$work/fatture/"
status=0
out=$(/usr/bin/rivanome-cli "$work/fatture" 2>/dev/null) || status=$?
printf '%s\n' "$out" | sed 's/^/    /'
[[ $status == 0 ]] || fail "rivanome-cli exited $status"
for name in "TD01 2014-12-18  123  01234567890 SOCIETA' ALPHA SRL.xml" \
    "TD01 2018-06-08  2  02182030391 Azienda di esempio.p7m"; do
    [[ -f "$work/fatture/$name" ]] || fail "not renamed to: $name"
done

# The window must find its own settings folder: no XDG variable points elsewhere.
unset XDG_CONFIG_HOME
echo "== installed window, offscreen"
status=0
HOME=$work/home QT_QPA_PLATFORM=offscreen timeout 5 /usr/bin/rivanome >"$work/offscreen.txt" 2>&1 || status=$?
# 124: still running when the time was up, as a window waiting for its user is.
[[ $status == 124 ]] || fail "the offscreen window ended with status $status: $(cat "$work/offscreen.txt")"

echo "== installed window under openbox: settings in ~/.config"
# shellcheck source=../tests/gui/xsession.sh
source "$root/tests/gui/xsession.sh"
# shellcheck source=../tests/support/invoice.sh
source "$root/tests/support/invoice.sh"
renamed=("TD01 2014-12-18  123  01234567890 SOCIETA' ALPHA SRL.xml"
    "TD01 2018-06-08  2  02182030391 Azienda di esempio.p7m" "TD01 2024-05-02  99  01234567890 ACME SRL.xml")
if xsession_start "$work"; then
    rm -f /usr/bin/Rivanome.ini
    # One invoice the CLI has not renamed, for the window's run.
    invoice "$work/fatture/nuova.xml" TD01 2024-05-02 99 01234567890 "ACME S.R.L." 09876543210 "Cliente"
    HOME=$work/home /usr/bin/rivanome "$work/fatture" >"$work/window.txt" 2>&1 &
    app=$!
    if wid=$(xsession_wait_window "Rivanome by Lumetra" "$app"); then
        # F7 runs on the folder the argument put in the input.
        xdotool windowactivate --sync "$wid" key F7
        for ((i = 0; i < 100; i++)); do
            [[ -f "$work/fatture/${renamed[2]}" ]] && break
            sleep 0.1
        done
        if [[ -n "${RIVANOME_SCREENSHOT:-}" ]]; then
            IFS=, read -r left top right bottom < <(xsession_frame "$wid")
            import -window root -crop "$((right - left))x$((bottom - top))+$left+$top" +repage "$RIVANOME_SCREENSHOT"
            echo "package-tests: screenshot in $RIVANOME_SCREENSHOT"
        fi
        xdotool windowactivate --sync "$wid" key F10
    else
        fail "no window: $(cat "$work/window.txt")"
    fi
    for ((i = 0; i < 100; i++)); do
        kill -0 "$app" 2>/dev/null || break
        sleep 0.1
    done
    kill "$app" 2>/dev/null && fail "F10 did not close the installed window"
    wait "$app" || true
    ini=$work/home/.config/Rivanome.ini
    if [[ -f "$ini" ]]; then
        tr -d '\r' <"$ini" | grep -qxF "edtFileName_Text=$work/fatture" || fail "settings without the input: $ini"
    else
        fail "no settings in ~/.config/Rivanome.ini"
    fi
    [[ -e /usr/bin/Rivanome.ini ]] && fail "settings written to /usr/bin/Rivanome.ini"
    left=$(cd "$work/fatture" && ls)
    [[ $left == "$(printf '%s\n' "${renamed[@]}")" ]] ||
        fail "after the window's run the folder holds: ${left//$'\n'/ | }"
    xsession_stop
else
    fail "no X display for the installed window"
fi

echo "== apt-get purge rivanome"
"${apt[@]}" purge rivanome >/dev/null
installed=0
[[ -e /usr/bin/rivanome ]] && fail "/usr/bin/rivanome still there after removal"

if ((${#failures[@]} > 0)); then
    echo "package-tests: ${#failures[@]} failure(s):" >&2
    printf '  %s\n' "${failures[@]}" >&2
    exit 1
fi
echo "package-tests: all passed"
