#!/usr/bin/env bash
# rivanome-cli end to end: log lines on standard output, trace on standard error, exit status.
set -uo pipefail
cli=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

check() { # what expected actual
    if [[ "$2" != "$3" ]]; then
        printf 'FAIL %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"
        failures=$((failures + 1))
    fi
}

mkdir -p "$work/in/sub"
cp "$data/IT01234567890_FPR02.xml" "$work/in/a.xml"
cp "$data/IT02182030391_31.xml.p7m" "$work/in/sub/b.xml.p7m"
printf 'nessuna fattura' > "$work/in/note.txt"

out=$("$cli" "$work/in/a.xml" 2>"$work/err"); status=$?
check "single file" $'1) "a.xml"  ->  "TD01 2014-12-18  123  01234567890 SOCIETA\' ALPHA SRL.xml"\nModificati 1 files.' "$out"
check "single file status" 0 "$status"
check "trace on stderr" "1 $work/in/a.xml   ->   $work/in/TD01 2014-12-18  123  01234567890 SOCIETA' ALPHA SRL.xml" "$(cat "$work/err")"

out=$("$cli" --customer --subfolders "$work/in" 2>/dev/null); status=$?
check "folder with subfolders" $'1) "note.txt" Dati non trovati, forse non è un XML.\n2) "TD01 2014-12-18  123  01234567890 SOCIETA\' ALPHA SRL.xml"  ->  "TD01 2014-12-18  123  09876543210 BETA GAMMA.xml"\n3) "b.xml.p7m"  ->  "TD01 2018-06-08  2  01180680397 CIR 2000 snc.p7m"\nModificati 2 files.' "$out"
check "a file not renamed" 1 "$status"

out=$("$cli" --customer "$work/in/sub/*.p7m" 2>/dev/null); status=$?
check "already renamed is no failure" $'1) "TD01 2018-06-08  2  01180680397 CIR 2000 snc.p7m" File con nome già cambiato.' "$out"
check "already renamed status" 0 "$status"

out=$("$cli" "$work/in/manca.xml" 2>/dev/null); status=$?
check "missing file" "Il file \"$work/in/manca.xml\" non esiste." "$out"
check "missing file status" 1 "$status"

out=$("$cli" "   " 2>/dev/null); status=$?
check "empty input" "Indicare un nome file o un gruppo di files o una cartella." "$out"
check "empty input status" 1 "$status"

"$cli" >/dev/null 2>&1; check "no input is bad usage" 2 "$?"
"$cli" --bogus x >/dev/null 2>&1; check "unknown option" 2 "$?"
"$cli" a b >/dev/null 2>"$work/err"; check "two inputs" 2 "$?"
# An unquoted mask arrives expanded by the shell: the message must point at the quotes.
grep -q "virgolette le maschere" "$work/err"; check "two inputs hint at quoting the mask" 0 "$?"
"$cli" --help | grep -q -- "--subfolders"; check "help" 0 "$?"
[[ -n "$("$cli" --help | tail -n 1)" ]]; check "help ends without a blank line" 0 "$?"
"$cli" --version | grep -q "^rivanome-cli [0-9]"; check "version" 0 "$?"

exit $((failures != 0))
