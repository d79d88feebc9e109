#!/usr/bin/env bash
# Checks the include graph against the module graph first (it needs no
# build), then builds and runs every test under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the threaded test programs again under
# ThreadSanitizer, timing each step.
# Usage: run-tests.sh <asan build dir> <tsan build dir> <jobs>
set -uo pipefail
asan=$1; tsan=$2; jobs=$3
elapsed() { echo $(( $(date +%s) - $1 )); }
# Every AddressSanitizer run (tests, fuzz replays, death-test children) also
# catches writes into stack frames that have returned, such as a result
# pointer to a local that the loader fills later; options already set stay.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_stack_use_after_return=1"

# CTest runs each test program as one entry, or a long one as one entry per
# GoogleTest shard; every entry writes its report to
# <build>/test-results/<program>.xml or <program>_<i>of<n>.xml. Prints
# "<cases> <failed cases> <reports> <programs>" summed over the reports of
# one run (a sharded program counts once).
count_cases() {
  local results=$1/test-results
  [ -d "$results" ] || { echo "0 0 0 0"; return; }
  local programs
  programs=$(find "$results" -maxdepth 1 -name '*.xml' -printf '%f\n' | sed -E 's/_[0-9]+of[0-9]+\.xml$/.xml/' | sort -u | wc -l)
  cat "$results"/*.xml 2>/dev/null | grep -o '<testsuites tests="[0-9]*" failures="[0-9]*"' |
    awk -F'"' -v programs="$programs" '{ cases += $2; failed += $4; reports += 1 }
      END { printf "%d %d %d %d\n", cases, failed, reports, programs }'
}
# The number of CTest entries a run went through, and how many failed, from
# its closing line ("96% tests passed, 7 tests failed out of 177").
count_entries() { grep -o 'tests failed out of [0-9]*' "$1" | grep -o '[0-9]*$' || echo 0; }
count_failed_entries() { grep -o '[0-9]* tests failed out of' "$1" | grep -o '^[0-9]*' || echo 0; }
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# The layer check reads the module manifest the configure step writes:
# bring the configuration up to date (a no-op when it is), then run it (the
# check of linked symbols, labelled "built" too, waits for the build and runs
# with the other tests).
t=$(date +%s)
cmake --build "$asan" --target build.ninja >/dev/null || { echo "Configure failed after $(elapsed "$t") s"; exit 1; }
(cd "$asan" && ctest --output-on-failure -j "$jobs" -L layers -LE built) ||
  { echo "Layer check failed after $(elapsed "$t") s: an include crosses the declared module graph, the graph has a cycle or docs/modules.md does not match the build (see above)"; exit 1; }
layers=$(elapsed "$t")

t=$(date +%s)
cmake --build "$asan" -j "$jobs" || { echo "Build failed after $(elapsed "$t") s"; exit 1; }
build_asan=$(elapsed "$t")

t=$(date +%s)
rm -rf "$asan/test-results"
(cd "$asan" && ctest --output-on-failure -j "$jobs" --timeout 300) | tee "$log"
status=${PIPESTATUS[0]}
tests_asan=$(elapsed "$t")
read -r cases_asan failed_asan reports_asan programs_asan <<< "$(count_cases "$asan")"
entries_asan=$(count_entries "$log")
failed_entries_asan=$(count_failed_entries "$log")

t=$(date +%s)
cmake --build "$tsan" -j "$jobs" --target threaded_tests || { echo "ThreadSanitizer build failed after $(elapsed "$t") s"; exit 1; }
build_tsan=$(elapsed "$t")

t=$(date +%s)
rm -rf "$tsan/test-results"
(cd "$tsan" && ctest --output-on-failure -j "$jobs" --timeout 300 -L threads) | tee "$log"
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
tests_tsan=$(elapsed "$t")
read -r cases_tsan failed_tsan reports_tsan programs_tsan <<< "$(count_cases "$tsan")"
failed_entries_tsan=$(count_failed_entries "$log")

echo "Build took ${build_asan} s and tests ${tests_asan} s (ASan+UBSan); threaded tests under TSan: build ${build_tsan} s, tests ${tests_tsan} s; layer check ${layers} s"
others=$(( entries_asan - reports_asan ))
echo "Test cases run: ${cases_asan} in ${programs_asan} programs and ${others} other tests (fuzz replays, layer checks) under ASan+UBSan; ${cases_tsan} in ${programs_tsan} programs again under TSan"
# The plain closing line: GoogleTest cases and the other CTest entries of
# both runs. A program that dies (a sanitizer report, a crash) writes no
# report, so a run counts at least one failure for each entry that failed.
max() { echo $(( $1 > $2 ? $1 : $2 )); }
failed_asan=$(max "$failed_asan" "$failed_entries_asan")
failed_tsan=$(max "$failed_tsan" "$failed_entries_tsan")
failed=$(( failed_asan + failed_tsan ))
[ "$status" -ne 0 ] && [ "$failed" -eq 0 ] && failed=1
total=$(( cases_asan + others + cases_tsan ))
[ "$failed" -gt "$total" ] && total=$failed
echo "Tests: $(( total - failed )) passed, ${failed} failed"
exit $status
