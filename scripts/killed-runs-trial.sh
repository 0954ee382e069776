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

# A missing program would count every run as killed, a missing shim would leave the reservation untried.
for file in "$cli" "$shim"; do
    if [[ ! -f $file ]]; then
        echo "killed-runs-trial: $file is missing; build rivanome-cli and noreplace_refused in $build" >&2
        exit 2
    fi
done

# checksums FOLDER: "checksum name" per file, sorted; empty files left out (reservations, counted apart).
checksums() {
    (cd "$1" && find . -maxdepth 1 -type f ! -empty -exec md5sum {} + | sed 's|  \./| |' | sort)
}

# How long a whole run takes, so that the kills fall anywhere in it; a run that cannot finish is no trial.
make_folder "$work/probe" "$files"
start=$(date +%s%N)
"$cli" "$work/probe" >/dev/null 2>&1
status=$?
span_us=$((($(date +%s%N) - start) / 1000))
renamed=$(find "$work/probe" -name 'TD01*' | wc -l)
if ((status > 1 || renamed == 0)); then
    echo "killed-runs-trial: the unkilled run exited $status and renamed $renamed of $files files" >&2
    exit 2
fi
"$cli" --undo >/dev/null 2>&1

killed=0 finished=0 not_back=0 foreign=0 left_empty=0 undo_refusals=0
for ((r = 1; r <= runs; r++)); do
    folder="$work/run$r"
    make_folder "$folder" "$files"
    before=$(checksums "$folder")
    preload=""
    ((r % 2 == 0)) && preload=$shim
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
    # Every invoice back under its first name with its whole content: one lost, overwritten, cut short or
    # left under another name shows as a line of one list that the other lacks. Empty files under other
    # names are the reservations a killed run left; an invoice emptied is missing from the second list.
    after=$(checksums "$folder")
    if [[ $after != "$before" ]]; then
        not_back=$((not_back + $(comm -23 <(echo "$before") <(echo "$after") | wc -l)))
        foreign=$((foreign + $(comm -13 <(echo "$before") <(echo "$after") | wc -l)))
        comm -3 <(echo "$before") <(echo "$after") |
            sed "s/^\t/    now:    /; s/^[^ ]/    before: &/; s/^/run $r: /" >&2
    fi
    left_empty=$((left_empty + $(find "$folder" -maxdepth 1 -type f -empty ! -name 'in*.xml' | wc -l)))
    rm -rf "$folder"
done
echo "runs $runs (killed $killed, finished before the kill $finished) of $files files, one run ~${span_us} us:" \
    "files undo could not take back $not_back, files under a name or content no invoice had $foreign," \
    "undos with a file left $undo_refusals, empty reservations left $left_empty"
exit $((not_back + foreign != 0))
