#!/usr/bin/env bash
# Four rivanome-cli runs at once on one folder of invoices that all want the same names, two naming after the
# supplier and two after the customer, repeated, with the no-replace rename working and refused (preloaded
# shim): every file's content must still be there exactly once, under a name built from its own values.
#   concurrent_test.sh CLI SHIM [FILES] [TRIALS]
set -uo pipefail
cli=$1
shim=$2
files=${3:-200}
trials=${4:-3}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/folders.sh"
work=$(mktemp -d)
# Runs write journals: into the test folder, never the user's state folder.
export XDG_STATE_HOME=$work/state
trap 'rm -rf "$work"' EXIT
failures=0
# The shim comes before the sanitizer runtime in the load order; that is intended here.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0:detect_leaks=0"

for mode in flag reservation; do
    preload=""
    [[ $mode == reservation ]] && preload=$shim
    lost=0
    for ((t = 1; t <= trials; t++)); do
        folder="$work/$mode$t"
        make_folder "$folder" "$files"
        before=$(contents "$folder")
        pids=()
        for p in 1 2 3 4; do
            party=()
            ((p % 2 == 0)) && party=(--customer)
            LD_PRELOAD=$preload "$cli" "${party[@]}" "$folder" >"$work/out$p" 2>"$work/err$p" &
            pids[p]=$!
        done
        # Each run's own status: one that died (a signal, a sanitizer) fails even if the others finished the folder.
        for p in 1 2 3 4; do
            wait "${pids[p]}"
            status=$?
            if ((status != 0 && status != 1)); then
                echo "FAIL $mode trial $t: run $p exited $status"
                failures=$((failures + 1))
            fi
        done
        for p in 1 2 3 4; do
            if grep -q -v -e '^[0-9]' "$work/err$p"; then
                echo "FAIL $mode trial $t: run $p wrote an error"
                grep -v -e '^[0-9]' "$work/err$p" | head -5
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
        check=$(check_names "$folder")
        if [[ $check != "misnamed 0 unread 0 empty 0" ]]; then
            echo "FAIL $mode trial $t: $check"
            failures=$((failures + 1))
        fi
        renamed=$(find "$folder" -name 'TD01*' | wc -l)
        if ((renamed == 0)); then
            echo "FAIL $mode trial $t: nothing renamed"
            failures=$((failures + 1))
        fi
        rm -rf "$folder"
    done
    echo "$mode: $trials trials of 4 mixed runs on $files files, $lost files lost"
done
exit $((failures != 0))
