#!/usr/bin/env bash
# Installs what is missing, builds the optimised program and starts it: with arguments the command-line
# twin runs with them; without, the window opens (or, with no display, the command line's help is shown).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
RIVANOME_WINDOWS=0 RIVANOME_TESTS=0 bash "$root/scripts/setup.sh" >&2
cmake --preset release -S "$root" >/dev/null
cmake --build --preset release >&2
bin="$root/build/release"
if (($# > 0)); then
    exec "$bin/src/cli/rivanome-cli" "$@"
fi
if [[ -x "$bin/src/gui/rivanome" && ( -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ) ]]; then
    exec "$bin/src/gui/rivanome"
fi
exec "$bin/src/cli/rivanome-cli" --help
