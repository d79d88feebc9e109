#!/usr/bin/env bash
# Checks the include graph against the module graph first (it needs no
# build), then builds and runs every test under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the threaded test programs again under
# ThreadSanitizer, timing each step.
# Usage: run-tests.sh <asan build dir> <tsan build dir> <jobs>
set -uo pipefail
asan=$1; tsan=$2; jobs=$3
elapsed() { echo $(( $(date +%s) - $1 )); }

# The layer check reads the module manifest the configure step writes:
# bring the configuration up to date (a no-op when it is), then run it.
t=$(date +%s)
cmake --build "$asan" --target build.ninja >/dev/null || { echo "Configure failed after $(elapsed "$t") s"; exit 1; }
(cd "$asan" && ctest --output-on-failure -j "$jobs" -L layers) ||
  { echo "Layer check failed after $(elapsed "$t") s: an include crosses the declared module graph or the graph has a cycle (see above)"; exit 1; }
layers=$(elapsed "$t")

t=$(date +%s)
cmake --build "$asan" -j "$jobs" || { echo "Build failed after $(elapsed "$t") s"; exit 1; }
build_asan=$(elapsed "$t")

t=$(date +%s)
(cd "$asan" && ctest --output-on-failure -j "$jobs" --timeout 300)
status=$?
tests_asan=$(elapsed "$t")

t=$(date +%s)
cmake --build "$tsan" -j "$jobs" --target threaded_tests || { echo "ThreadSanitizer build failed after $(elapsed "$t") s"; exit 1; }
build_tsan=$(elapsed "$t")

t=$(date +%s)
(cd "$tsan" && ctest --output-on-failure -j "$jobs" --timeout 300 -L threads) || status=1
tests_tsan=$(elapsed "$t")

echo "Build took ${build_asan} s and tests ${tests_asan} s (ASan+UBSan); threaded tests under TSan: build ${build_tsan} s, tests ${tests_tsan} s; layer check ${layers} s"
exit $status
