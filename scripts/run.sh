#!/usr/bin/env bash
# Installs what is missing, builds the optimised program and starts it: with arguments the command-line
# twin runs with them; without, the window opens (or, with no display, the command line's help is shown).
# Works from any folder: the build happens in the project folder, the program runs where it was called,
# so a relative INPUT means what the caller sees.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
RIVANOME_WINDOWS=0 RIVANOME_TESTS=0 bash "$root/scripts/setup.sh" >&2
(
    cd "$root"
    cmake --preset release >/dev/null
    # Only the two programs: the benchmarks the preset also builds are for developers.
    cmake --build --preset release --target rivanome rivanome-cli >&2
)
bin="$root/build/release"
if (($# > 0)); then
    exec "$bin/src/cli/rivanome-cli" "$@"
fi
if [[ -x "$bin/src/gui/rivanome" && ( -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ) ]]; then
    exec "$bin/src/gui/rivanome"
fi
exec "$bin/src/cli/rivanome-cli" --help
