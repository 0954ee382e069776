#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy) over our own sources in the asan build's compile database, two
# files at a time; any finding fails. Needs the asan build configured (cmake --preset asan) and clang-tidy-14.
#
# Environment: RIVANOME_JOBS (default 2).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
database=$root/build/asan/compile_commands.json
if [ ! -f "$database" ]; then
    echo "tidy: $database is missing; run cmake --preset asan first" >&2
    exit 2
fi
# Generated sources (Qt resources and moc output) are not ours.
mapfile -t files < <(python3 -c 'import json,sys; [print(e["file"]) for e in json.load(open(sys.argv[1]))]' \
    "$database" | grep -v "^$root/build/" | sort -u)
run-clang-tidy-14 -j"${RIVANOME_JOBS:-2}" -quiet -p "$root/build/asan" "${files[@]}"
