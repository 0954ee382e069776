#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds everything under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test (the window under a real window manager among them); builds
# the run's tests (renaming, CLI, concurrent runs) under ThreadSanitizer and runs them; runs
# clang-tidy over our sources; then each fuzz target for a bounded time; then the Debian package, built,
# checked, installed, exercised and removed; then the Windows leg under Wine: the cross-built suites, CLI and
# window, and the zip and installer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
echo "== clang-format"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
cmake --workflow --preset asan
echo "== ThreadSanitizer: the run's tests"
cmake --workflow --preset tsan
echo "== clang-tidy"
bash scripts/tidy.sh
bash scripts/package-tests.sh
bash scripts/fuzz.sh
bash scripts/windows-tests.sh
