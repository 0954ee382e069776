#!/usr/bin/env bash
# Concurrent runs of rivanome-cli on one shared folder, as two colleagues would start them: each trial starts
# 2-4 runs together (the first after the supplier, the second after the customer, the rest either way) on a
# fresh folder of colliding invoices, then counts files lost, misnamed, moved unread and reservations left.
# Slow: kept out of the test command. Use the release build.
#   concurrency_trials.sh CLI SHIM [FALLBACK_TRIALS] [NORMAL_TRIALS] [FILES] [DELAY]
# SHIM: tests/concurrency/NoReplaceRefused.cpp built as a shared object (refuses the no-replace flag, so every
# move takes the reservation way), e.g. g++ -O2 -shared -fPIC -o noreplace.so NoReplaceRefused.cpp
# DELAY: bench/DelayCalls.cpp built likewise, preloaded in every run so that the runs interleave.
set -uo pipefail
cli=$1
shim=$2
fallbackTrials=${3:-1000}
normalTrials=${4:-500}
files=${5:-240}
delay=${6:-}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../tests/concurrency/folders.sh"
work=$(mktemp -d)
export XDG_STATE_HOME=$work/state
trap 'rm -rf "$work"' EXIT
status=0

for mode in reservation flag; do
    preload=$delay
    trials=$normalTrials
    if [[ $mode == reservation ]]; then
        preload="$delay${delay:+ }$shim"
        trials=$fallbackTrials
    fi
    lost=0 misnamed=0 unread=0 empty=0 refused=0 held=0 runs=0 errors=0
    for ((t = 1; t <= trials; t++)); do
        folder="$work/f"
        make_folder "$folder" "$files"
        before=$(contents "$folder")
        count=$((2 + RANDOM % 3))
        for ((p = 1; p <= count; p++)); do
            party=()
            if ((p == 2 || (p > 2 && RANDOM % 2 == 0))); then
                party=(--customer)
            fi
            LD_PRELOAD=$preload "$cli" "${party[@]}" "$folder" >"$work/out$p" 2>"$work/err$p" &
        done
        wait
        runs=$((runs + count))
        for ((p = 1; p <= count; p++)); do
            errors=$((errors + $(grep -c -v -e '^[0-9]' "$work/err$p")))
            refused=$((refused + $(grep -c -e 'no longer holds the file' "$work/err$p")))
            held=$((held + $(grep -c -e 'Non modificabile' "$work/out$p")))
        done
        after=$(contents "$folder")
        lost=$((lost + $(comm -23 <(echo "$before") <(echo "$after") | wc -l)))
        read -r _ m _ u _ e < <(check_names "$folder" 2>/dev/null)
        misnamed=$((misnamed + m))
        unread=$((unread + u))
        empty=$((empty + e))
        rm -rf "$folder" "$XDG_STATE_HOME"
    done
    printf '%-11s trials %5d runs %5d files %d: lost %d, misnamed %d, moved unread %d, reservations left %d;' \
        "$mode" "$trials" "$runs" "$files" "$lost" "$misnamed" "$unread" "$empty"
    printf ' (moves refused for a swapped name %d, "Non modificabile." lines (held or gone) %d, error lines %d)\n' \
        "$refused" "$held" "$errors"
    ((lost + misnamed + unread + empty + errors != 0)) && status=1
done
exit $status
