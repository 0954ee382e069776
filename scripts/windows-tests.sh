#!/usr/bin/env bash
# The Windows leg of the test run: cross-builds the core libraries, rivanome-cli.exe and the core test
# suites with mingw-w64 as developers do (Debug, warnings as errors) and rivanome-cli.exe as users get it
# (Release, warnings not errors), then runs the suites under Wine, plus a few whole runs of the Release
# CLI on generated invoices. Exits non-zero on any failure. Needs g++-mingw-w64-x86-64-posix, wine64 and
# wine (Debian packages).
#
# Environment: RIVANOME_MINGW_BUILD (build folder, default build/mingw; the Release build goes beside it
# with "-release" added), RIVANOME_JOBS (default 2).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${RIVANOME_MINGW_BUILD:-$root/build/mingw}
jobs=${RIVANOME_JOBS:-2}
started=$SECONDS

for tool in x86_64-w64-mingw32-g++-posix wine cmake ninja; do
    if ! command -v "$tool" >/dev/null; then
        echo "windows-tests: $tool is missing; install g++-mingw-w64-x86-64-posix wine64 wine cmake ninja-build" >&2
        exit 2
    fi
done

# A private prefix, no Mono/Gecko prompts, no debug chatter; UTF-8 so non-ASCII arguments reach the .exe.
export WINEPREFIX=$build/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
    -DCMAKE_BUILD_TYPE=Debug -DRIVANOME_BUILD_GUI=OFF -DRIVANOME_BUILD_BENCH=OFF >/dev/null
suites=(os_tests vyxfunct_tests renaming_tests cli_tests)
cmake --build "$build" -j"$jobs" --target "${suites[@]}"
release=$build-release
cmake -S "$root" -B "$release" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DRIVANOME_BUILD_GUI=OFF -DRIVANOME_BUILD_BENCH=OFF -DRIVANOME_BUILD_TESTS=OFF >/dev/null
cmake --build "$release" -j"$jobs" --target rivanome-cli
built=$SECONDS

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
    if ! wine "$build/tests/$suite.exe" --gtest_brief=1; then
        fail "$suite.exe"
    fi
done

# ---- Whole CLI runs on generated invoices ----
cli="$release/src/cli/rivanome-cli.exe"
smoke="$build/cli-smoke"
rm -rf "$smoke"
mkdir -p "$smoke/cartella è/sotto"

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
run 0 '%SERVERDIR%server.xml'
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

wineserver -w || true
echo "windows-tests: build $((built - started)) s, Wine runs $((SECONDS - built)) s"
if [ ${#failures[@]} -gt 0 ]; then
    echo "windows-tests: ${#failures[@]} failure(s):" >&2
    printf '  %s\n' "${failures[@]}" >&2
    exit 1
fi
echo "windows-tests: all passed"
