#!/usr/bin/env bash
# Installs what is missing, builds everything under AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test; then each fuzz target for a bounded time; then the Windows leg: the cross-built core and CLI under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake --workflow --preset asan
bash scripts/fuzz.sh
bash scripts/windows-tests.sh
