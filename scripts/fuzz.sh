#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under AddressSanitizer and UndefinedBehaviorSanitizer and runs each
# for a bounded time (RIVANOME_FUZZ_SECONDS, default 20) from the seed corpus in fuzz/corpus. Any crash,
# leak, sanitizer report or timeout fails the run; the failing input is kept in build/fuzz/artifacts.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${RIVANOME_FUZZ_SECONDS:-20}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

artifacts=$root/build/fuzz/artifacts
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One target on each core: each still runs its full time.
jobs=${RIVANOME_JOBS:-2}
fuzz_one() {
    local target=$1
    local seeds=("fuzz/corpus/$target")
    # The real invoices of the tests are seeds too (read only: new inputs go to the work folder).
    [[ $target == FuzzInvoiceHead ]] && seeds+=(tests/data)
    # The target reads no more than 120 bytes: longer inputs would be runs spent on nothing.
    local options=()
    [[ $target == FuzzWildMatch ]] && options+=(-max_len=120)
    mkdir -p "$work/$target"
    local log=$work/$target.log
    if "build/fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        "${options[@]}" -artifact_prefix="$artifacts/$target-" "$work/$target" "${seeds[@]}" >"$log" 2>&1; then
        local runs
        runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
        echo "$target: $runs executions in ${seconds} s, no crash" >"$work/$target.result"
    else
        { echo "$target: FAILED"; tail -40 "$log"; } >"$work/$target.result"
        return 1
    fi
}
targets=(FuzzInvoiceHead FuzzIniFile FuzzPathMacros FuzzWildMatch FuzzUtf8 FuzzJournal)
status=0
for ((first = 0; first < ${#targets[@]}; first += jobs)); do
    batch=("${targets[@]:first:jobs}")
    pids=()
    for target in "${batch[@]}"; do
        fuzz_one "$target" &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do
        wait "$pid" || status=1
    done
    for target in "${batch[@]}"; do
        cat "$work/$target.result"
    done
done
exit $status
