#!/usr/bin/env bash
# Kills rivanome-cli runs at random points on a folder of colliding invoices, then takes each run back with
# --undo: every invoice must be back under its first name. Half the runs are killed with SIGKILL, half with
# two SIGTERMs (the first asks for a stop between files, the second ends the process at once); every other
# run has the no-replace rename refused (the preloaded shim), so runs die inside the fallback's reservation
# too. Slow; not part of the test command.
#   scripts/killed-runs-trial.sh [BUILD_DIR] [RUNS] [FILES]
set -uo pipefail
build=${1:-build/asan}
runs=${2:-200}
files=${3:-120}
cli=$build/src/cli/rivanome-cli
shim=$build/tests/libnoreplace_refused.so
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/tests/concurrency/folders.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Journals go into the trial's folder, never the user's state folder.
export XDG_STATE_HOME=$work/state
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0:detect_leaks=0"

# How long a whole run takes, so that the kills fall anywhere in it.
make_folder "$work/probe" "$files"
start=$(date +%s%N)
"$cli" "$work/probe" >/dev/null 2>&1
span_us=$((($(date +%s%N) - start) / 1000))
"$cli" --undo >/dev/null 2>&1

killed=0 finished=0 not_back=0 left_empty=0 undo_refusals=0
for ((r = 1; r <= runs; r++)); do
    folder="$work/run$r"
    make_folder "$folder" "$files"
    preload=""
    ((r % 2 == 0)) && [[ -f $shim ]] && preload=$shim
    LD_PRELOAD=$preload "$cli" "$folder" >/dev/null 2>&1 &
    pid=$!
    sleep "$(awk -v s="$span_us" -v r="$RANDOM" 'BEGIN { printf "%.6f", s * 1.1 * r / 32768 / 1e6 }')"
    if ((r % 4 < 2)); then
        kill -KILL "$pid" 2>/dev/null
    else
        kill -TERM "$pid" 2>/dev/null
        kill -TERM "$pid" 2>/dev/null
    fi
    wait "$pid" 2>/dev/null
    status=$?
    if ((status == 0 || status == 1)); then finished=$((finished + 1)); else killed=$((killed + 1)); fi

    out=$("$cli" --undo 2>/dev/null)
    grep -q 'Non annullato' <<<"$out" && undo_refusals=$((undo_refusals + 1))
    # Anything still under another name than its first is a file undo could not take back.
    for path in "$folder"/*; do
        name=${path##*/}
        if [[ ! -s $path ]]; then
            left_empty=$((left_empty + 1))
            continue
        fi
        id=$(grep -o '<!-- [0-9]* -->' "$path" | tr -dc 0-9)
        if [[ $name != "in$id.xml" ]]; then
            not_back=$((not_back + 1))
            echo "run $r: $name holds invoice $id" >&2
        fi
    done
    rm -rf "$folder"
done
echo "runs $runs (killed $killed, finished before the kill $finished) of $files files, one run ~${span_us} us:" \
    "files undo could not take back $not_back, undos with a file left $undo_refusals," \
    "empty reservations left $left_empty"
exit $((not_back != 0))
