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
"$cli" "$work/in è/b.xml" >/dev/null 2>"$work/err"
check "no trace without --verbose" "" "$(cat "$work/err")"

"$cli" >/dev/null 2>&1; check "bad usage status" 2 "$?"

exit $((failures != 0))
