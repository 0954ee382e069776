#!/usr/bin/env bash
# Four rivanome-cli runs at once on one folder of invoices that all want the same names, repeated, with the
# no-replace rename working and refused (preloaded shim): every file's content must still be there exactly once.
#   concurrent_test.sh CLI SHIM [FILES] [TRIALS]
set -uo pipefail
cli=$1
shim=$2
files=${3:-200}
trials=${4:-3}
work=$(mktemp -d)
# Runs write journals: into the test folder, never the user's state folder.
export XDG_STATE_HOME=$work/state
trap 'rm -rf "$work"' EXIT
failures=0
# The shim comes before the sanitizer runtime in the load order; that is intended here.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0:detect_leaks=0"

make_folder() { # folder
    mkdir -p "$1"
    for ((i = 0; i < files; i++)); do
        # Three names shared by all: every move races the others for the same free suffix.
        printf '<FatturaElettronica><CedentePrestatore><IdCodice>01234567890</IdCodice><Denominazione>ACME</Denominazione></CedentePrestatore><DatiGeneraliDocumento><TipoDocumento>TD01</TipoDocumento><Data>2019-08-22</Data><Numero>%d</Numero></DatiGeneraliDocumento></FatturaElettronica><!-- %d -->' \
            $((i % 3)) "$i" >"$1/in$i.xml"
    done
}

contents() { # folder: one checksum per file, sorted
    (cd "$1" && find . -type f -exec md5sum {} + | cut -d' ' -f1 | sort)
}

for mode in flag reservation; do
    preload=""
    [[ $mode == reservation ]] && preload=$shim
    lost=0
    for ((t = 1; t <= trials; t++)); do
        folder="$work/$mode$t"
        make_folder "$folder"
        before=$(contents "$folder")
        for p in 1 2 3 4; do
            LD_PRELOAD=$preload "$cli" "$folder" >"$work/out$p" 2>"$work/err$p" &
        done
        wait
        for p in 1 2 3 4; do
            if grep -q -v -e '^[0-9]' "$work/err$p"; then
                echo "FAIL $mode trial $t: run $p wrote an error"
                cat "$work/err$p" | grep -v -e '^[0-9]' | head -5
                failures=$((failures + 1))
            fi
        done
        after=$(contents "$folder")
        if [[ "$before" != "$after" ]]; then
            missing=$(comm -23 <(echo "$before") <(echo "$after") | wc -l)
            extra=$(comm -13 <(echo "$before") <(echo "$after") | wc -l)
            echo "FAIL $mode trial $t: $missing contents lost, $extra extra"
            lost=$((lost + missing))
            failures=$((failures + 1))
        fi
        renamed=$(find "$folder" -name 'TD01*' | wc -l)
        if ((renamed == 0)); then
            echo "FAIL $mode trial $t: nothing renamed"
            failures=$((failures + 1))
        fi
        rm -rf "$folder"
    done
    echo "$mode: $trials trials of 4 runs on $files files, $lost files lost"
done
exit $((failures != 0))
