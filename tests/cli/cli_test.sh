#!/usr/bin/env bash
# The built rivanome-cli as a process: log lines on standard output, trace on standard error with -v, exit status.
# What the command line does is tested in-process (cli_tests); this checks only the wiring of main().
set -uo pipefail
cli=$1
support=$2
work=$(mktemp -d)
# Runs write journals: into the test folder, never the user's state folder.
export XDG_STATE_HOME=$work/state
trap 'rm -rf "$work"' EXIT
failures=0
source "$support/invoice.sh"

check() { # what expected actual
    if [[ "$2" != "$3" ]]; then
        printf 'FAIL %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"
        failures=$((failures + 1))
    fi
}

mkdir -p "$work/in è"
invoice "$work/in è/a.xml" TD01 2019-08-22 12 01234567890 ACME 09876543210 BETA

out=$("$cli" -v "$work/in è/a.xml" 2>"$work/err"); status=$?
check "log on stdout" $'1) "a.xml"  ->  "TD01 2019-08-22  12  01234567890 ACME.xml"\nModificati 1 files.' "$out"
check "status" 0 "$status"
check "trace on stderr" "1 $work/in è/a.xml   ->   $work/in è/TD01 2019-08-22  12  01234567890 ACME.xml" "$(cat "$work/err")"

invoice "$work/in è/b.xml" TD01 2019-08-22 13 01234567890 ACME 09876543210 BETA
"$cli" "$work/in è/b.xml" >/dev/null 2>"$work/err"; status=$?
check "no trace without --verbose" "" "$(cat "$work/err")"
check "status without --verbose" 0 "$status"
check "renamed without --verbose" \
    $'TD01 2019-08-22  12  01234567890 ACME.xml\nTD01 2019-08-22  13  01234567890 ACME.xml' "$(ls "$work/in è")"

"$cli" >/dev/null 2>&1; check "bad usage status" 2 "$?"

# Closed standard output: no file of the run takes its place, so the journal stays whole and undoes the run.
mkdir -p "$work/closed"
for n in 1 2 3; do invoice "$work/closed/$n.xml" TD01 2019-08-22 $n 01234567890 ACME 09876543210 BETA; done
("$cli" "$work/closed" >&- 2>/dev/null); check "closed stdout status" 0 "$?"
check "closed stdout renamed" 0 "$(ls "$work/closed" | grep -c '^[0-9]\.xml$')"
out=$("$cli" --undo 2>/dev/null); status=$?
check "closed stdout undone" "Annullati 3 files." "$(tail -n 1 <<<"$out")"
check "closed stdout names back" $'1.xml\n2.xml\n3.xml' "$(ls "$work/closed")"

# A full standard output ends the run after the line that failed, with status 3 and one line of its own.
if [[ -w /dev/full ]]; then
    mkdir -p "$work/full"
    for n in 1 2 3; do invoice "$work/full/$n.xml" TD01 2019-08-22 $n 01234567890 ACME 09876543210 BETA; done
    "$cli" "$work/full" >/dev/full 2>"$work/err"; status=$?
    check "full stdout status" 3 "$status"
    check "full stdout one line" 1 "$(grep -c '^rivanome-cli: ' "$work/err")"
    check "full stdout stopped between files" 2 "$(ls "$work/full" | grep -c '^[0-9]\.xml$')"
    out=$("$cli" --undo 2>/dev/null)
    check "full stdout names back" $'1.xml\n2.xml\n3.xml' "$(ls "$work/full")"
else
    echo "SKIP full stdout: /dev/full is not writable here"
fi

exit $((failures != 0))
