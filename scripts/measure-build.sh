#!/usr/bin/env bash
# Measures a cold `make test` the way a small CI machine runs it: a fresh
# clone of HEAD, pinned to two cores, two jobs, no compiler cache. Prints the
# time of each phase (configure, each build, each test run), the slowest
# compile jobs of both trees (from .ninja_log) and the slowest test programs
# (from CTest's timings), and the rate per thousand lines of code.
#
# Usage: scripts/measure-build.sh [--cores <list>] [--jobs <n>] [--keep <dir>]
#                                 [--cached] [--rev <commit>] [--costs <file>]
#   --cores  the CPUs to pin to, as taskset takes them (default 0,1)
#   --jobs   build and test jobs (default: the number of CPUs pinned)
#   --keep   clone into <dir> and keep it (default: a temporary folder,
#            removed at the end)
#   --cached let the compiler cache work (the second-run measurement: run
#            it after one make test of the same tree in another folder)
#   --rev    measure this commit rather than HEAD
#   --costs  write the measured test times to <file> in the form of
#            tests/test_costs.txt
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cores=0,1; jobs=""; keep=""; cached=0; costs=""; rev=HEAD
while [ $# -gt 0 ]; do
  case $1 in
    --cores) cores=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    --cached) cached=1; shift ;;
    --rev) rev=$2; shift 2 ;;
    --costs) costs=$(realpath -m "$2"); shift 2 ;;
    -h|--help) sed -n 2,18p "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "measure-build: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done
if [ -z "$jobs" ]; then
  jobs=$(taskset -c "$cores" nproc)
fi

if [ -n "$keep" ]; then
  [ -e "$keep" ] && { echo "measure-build: '$keep' already exists" >&2; exit 2; }
  dir=$keep
else
  dir=$(mktemp -d /tmp/kolm-measure.XXXXXX)
  trap 'rm -rf "$dir"' EXIT
fi
git clone -q "$root" "$dir" || exit 1
cd "$dir" || exit 1
git checkout -q "$(git -C "$root" rev-parse "$rev")" || exit 1
echo "Measuring $(git log -1 --format='%h %s' | cut -c1-72)"
echo "in $dir on CPUs $cores with $jobs jobs, compiler cache $([ $cached -eq 1 ] && echo on || echo off)"

[ $cached -eq 1 ] || export CCACHE_DISABLE=1
# The cache's counters before the run, to print what this run hit.
cache_stats() { ccache --print-stats 2>/dev/null | awk -F'\t' '
  $1 ~ /^(direct|preprocessed)_cache_hit$/ { hit += $2 } $1 == "cache_miss" { miss = $2 }
  $1 ~ /^(could_not|unsupported)/ { unc += $2 } END { print hit + 0, miss + 0, unc + 0 }'; }
read -r hits0 misses0 uncacheable0 <<< "$(cache_stats)"
run() { taskset -c "$cores" "$@"; }
now() { date +%s; }

make --no-print-directory deps >/dev/null || exit 1
start=$(now)
t=$(now)
run make --no-print-directory test-trees >configure.log 2>&1 ||
  { cat configure.log; exit 1; }
configure=$(( $(now) - t ))

# The rest is `make test` itself, whose test script prints the build, test
# and layer-check times.
run make --no-print-directory test JOBS="$jobs" 2>&1 | tee test.log | grep -E '^(Build|Test|Layer|CI|ThreadSanitizer|Configure)' 
status=${PIPESTATUS[0]}
total=$(( $(now) - start ))

# The slowest jobs of one ninja log, and the sum and count of all of them
# (the latest entry of each output counts).
slowest_jobs() {
  awk -F'\t' '!/^#/ { t[$4] = $2 - $1 } END { for (o in t) print t[o] "\t" o }' "$1/.ninja_log" |
    sort -rn > "$1/jobs.tsv"
  awk -F'\t' '{ s += $1; n++ } END { printf "  %d jobs, %.0f s of compile and link in all\n", n, s / 1000 }' "$1/jobs.tsv"
  head -"$2" "$1/jobs.tsv" | awk -F'\t' '{ printf "  %6.1f s  %s\n", $1 / 1000, $2 }'
}
# The times of one tree's tests in this run, from CTest's lines in the log
# ("  3/177 Test  #31: name ....   Passed   12.34 sec"), as "<seconds> <name>
# <result>"; the log holds the runs in order (layer check, ASan+UBSan, TSan).
test_times() {
  awk -v want="$1" '/^Test project / { run++ }
    run == want && / Test +#[0-9]+: / {
      for (i = 1; i <= NF; i++) if ($i ~ /^#[0-9]+:$/) name = $(i + 1)
      for (i = NF; i > 0; i--) if ($i == "sec") { print $(i - 1) "\t" name "\t" ($0 ~ /Passed/ ? "" : "(failed)"); break }
    }' test.log | sort -rn
}
slowest_tests() {
  test_times "$1" > "tests-$1.tsv"
  awk -F'\t' '{ s += $1; n++ } END { printf "  %d tests, %.0f s in all\n", n, s }' "tests-$1.tsv"
  head -"$2" "tests-$1.tsv" | awk -F'\t' '{ printf "  %6.1f s  %s %s\n", $1, $2, $3 }'
}

echo
echo "Configure: ${configure} s; make test in all: ${total} s (exit ${status})"
echo "Slowest jobs, ASan+UBSan tree:"; slowest_jobs build-test 15
echo "Slowest jobs, TSan tree:"; slowest_jobs build-tsan 10
echo "Slowest tests, ASan+UBSan:"; slowest_tests 2 12
echo "Slowest tests, TSan:"; slowest_tests 3 6
if [ $cached -eq 1 ]; then
  read -r hits misses uncacheable <<< "$(cache_stats)"
  echo "Compiler cache: $(( hits - hits0 )) hits, $(( misses - misses0 )) misses, $(( uncacheable - uncacheable0 )) not cacheable"
fi
if [ -n "$costs" ]; then
  { sed -n '/^#/p' tests/test_costs.txt
    cat tests-2.tsv tests-3.tsv | awk -F'\t' '$3 == "" && $1 > c[$2] { c[$2] = $1 }
      END { for (t in c) if (c[t] >= 2) printf "%s\t%.0f\n", t, c[t] }' | sort -t$'\t' -k2 -rn
  } > "$costs"
  echo "Test times written to $costs"
fi

# Lines of code the budget is counted on (engine, ai, sound, ui, platform,
# tools) and of the tests beside them.
count_lines() { git ls-files -- "$@" | grep -E '\.(c|cc|cpp|cxx|h|hpp|inl)$' | xargs cat | wc -l; }
code=$(count_lines engine ai sound ui platform tools)
tests=$(count_lines tests)
awk -v t="$total" -v c="$code" -v s="$tests" 'BEGIN {
  printf "Lines: %d of code, %d of tests; %.2f s per thousand lines of code\n", c, s, t * 1000 / c }'
exit "$status"
