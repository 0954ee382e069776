#!/usr/bin/env bash
# Undo after overlapping and killed runs, as a user meets it: each trial makes a fresh folder of colliding
# invoices, runs 2-4 rivanome-cli at once on it (after the supplier and after the customer), or kills a run or
# an undo at a random moment, then calls --undo until it says there is nothing left (at most 12 times) and
# checks that every file is back under its original name with its content. Slow: kept out of the test command.
# Use the release build.
#   undo_trials.sh CLI MODE TRIALS [FILES] [PRELOAD]
# MODE: concurrent | killed-run | killed-undo. PRELOAD: a shim preloaded into every run and undo (for example
# the latency shim with RIVANOME_LATENCY_DIR set by this script to the trial's folder: a simulated share).
set -uo pipefail
cli=$1
mode=$2
trials=$3
files=${4:-60}
preload=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../tests/concurrency/folders.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[[ -x $cli ]] || { echo "no CLI at $cli" >&2; exit 2; }
export XDG_STATE_HOME=$work/state
failed=0 undos=0 left=0 runs=0

for ((t = 1; t <= trials; t++)); do
    folder="$work/f"
    make_folder "$folder" "$files"
    export RIVANOME_LATENCY_DIR=$folder
    before=$(cd "$folder" && for f in *; do printf '%s %s\n' "$f" "$(md5sum <"$f" | cut -d' ' -f1)"; done)
    case $mode in
    concurrent)
        count=$((2 + RANDOM % 3))
        for ((p = 1; p <= count; p++)); do
            party=()
            ((p == 2 || (p > 2 && RANDOM % 2 == 0))) && party=(--customer)
            LD_PRELOAD=$preload "$cli" "${party[@]}" "$folder" >/dev/null 2>&1 &
        done
        wait
        runs=$((runs + count))
        ;;
    killed-run)
        LD_PRELOAD=$preload "$cli" "$folder" >/dev/null 2>&1 &
        pid=$!
        sleep "0.00$((RANDOM % 10))$((RANDOM % 10))"
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        runs=$((runs + 1))
        ;;
    killed-undo)
        LD_PRELOAD=$preload "$cli" "$folder" >/dev/null 2>&1
        LD_PRELOAD=$preload "$cli" --undo >/dev/null 2>&1 &
        pid=$!
        sleep "0.00$((RANDOM % 10))$((RANDOM % 10))"
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        runs=$((runs + 1))
        ;;
    esac
    for ((u = 1; u <= 12; u++)); do
        out=$(LD_PRELOAD=$preload "$cli" --undo 2>&1)
        undos=$((undos + 1))
        grep -q '^Nessuna esecuzione da annullare' <<<"$out" && break
    done
    after=$(cd "$folder" && for f in *; do printf '%s %s\n' "$f" "$(md5sum <"$f" | cut -d' ' -f1)"; done)
    if [[ "$before" != "$after" ]]; then
        failed=$((failed + 1))
        left=$((left + $(comm -23 <(echo "$before") <(echo "$after") | wc -l)))
        echo "trial $t: not every file back" >&2
        diff <(echo "$before") <(echo "$after") | head -6 >&2
    fi
    rm -rf "$folder" "$XDG_STATE_HOME"
done
printf '%-11s trials %4d runs %4d files %d undos %d: trials not restored %d, files not back %d\n' \
    "$mode" "$trials" "$runs" "$files" "$undos" "$failed" "$left"
exit $((failed != 0))
