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
# The tests' precompiled headers are GCC's, which clang cannot read: the database clang-tidy sees drops them
# (every test source includes what it uses, so it compiles without them).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$database" "$work/compile_commands.json" <<'PY'
import json, re, sys
entries = json.load(open(sys.argv[1]))
for entry in entries:
    entry["command"] = re.sub(r" -Winvalid-pch| -include \S*cmake_pch\.hxx", "", entry["command"])
json.dump(entries, open(sys.argv[2], "w"))
PY
# Generated sources (Qt resources and moc output) are not ours.
mapfile -t files < <(python3 -c 'import json,sys; [print(e["file"]) for e in json.load(open(sys.argv[1]))]' \
    "$database" | grep -v "^$root/build/" | sort -u)
run-clang-tidy-14 -j"${RIVANOME_JOBS:-2}" -quiet -p "$work" "${files[@]}"
