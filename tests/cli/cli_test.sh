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

# No move without its record. A journal folder that cannot be made (a file in its place): nothing is renamed,
# one line says why, status 3; with --no-undo the run goes on without undo.
mkdir -p "$work/nojournal" "$work/blocked"
echo "non una cartella" >"$work/blocked/rivanome"
invoice "$work/nojournal/a.xml" TD01 2019-08-22 1 01234567890 ACME 09876543210 BETA
XDG_STATE_HOME=$work/blocked "$cli" "$work/nojournal" >/dev/null 2>"$work/err"; status=$?
check "no journal status" 3 "$status"
check "no journal one line" 1 "$(grep -c 'registro per annullare' "$work/err")"
check "no journal nothing renamed" "a.xml" "$(ls "$work/nojournal")"
XDG_STATE_HOME=$work/blocked "$cli" --no-undo "$work/nojournal" >/dev/null 2>&1; status=$?
check "--no-undo status" 0 "$status"
check "--no-undo renamed" 0 "$(ls "$work/nojournal" | grep -c '^a\.xml$')"

# A journal that reaches the file-size limit: the run stops before the move it could not record, with its
# line and status 3, never a signal; undo takes back every file it recorded.
mkdir -p "$work/limit"
for n in $(seq 1 20); do invoice "$work/limit/$n.xml" TD01 2019-08-22 $n 01234567890 ACME 09876543210 BETA; done
before=$(ls "$work/limit")
(ulimit -f 2; "$cli" "$work/limit" >/dev/null 2>"$work/err"); status=$?
check "file-size limit status" 3 "$status"
check "file-size limit line" 1 "$(grep -c 'esecuzione interrotta prima di' "$work/err")"
"$cli" --undo >/dev/null 2>&1
check "file-size limit undone" "$before" "$(ls "$work/limit")"

# A folder that cannot be listed is said, with the system's reason, and is no success.
if [[ $(id -u) == 0 ]] && command -v setpriv >/dev/null; then
    shared=$(mktemp -d /tmp/rivanome-cli-XXXXXX)
    chmod 755 "$shared"
    mkdir -m 000 "$shared/locked"
    mkdir -m 777 "$shared/state"
    out=$(XDG_STATE_HOME=$shared/state setpriv --reuid=65534 --regid=65534 --clear-groups "$cli" "$shared/locked" 2>&1)
    status=$?
    check "unlistable folder status" 1 "$status"
    check "unlistable folder line" 1 "$(grep -c '^La cartella ".*locked/" non si può leggere: ' <<<"$out")"
    rm -rf "$shared"
else
    echo "SKIP unlistable folder: needs root and setpriv to run as another user"
fi

exit $((failures != 0))
