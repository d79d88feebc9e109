#!/usr/bin/env bash
# Builds the sanitized test tree and runs every test, timing both steps.
set -uo pipefail
dir=${1:-build-test}; jobs=${2:-$(nproc)}
t0=$(date +%s)
cmake --build "$dir" -j "$jobs" || { echo "Build failed after $(( $(date +%s) - t0 )) s"; exit 1; }
t1=$(date +%s)
(cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 300)
status=$?
t2=$(date +%s)
echo "Build took $((t1 - t0)) s; tests took $((t2 - t1)) s"
exit $status
