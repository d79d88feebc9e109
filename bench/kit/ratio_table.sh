#!/bin/bash
# Prints the table of every ratio `make bench` collected (our time over the
# peer's, lower is better) with its goal, one line per ratio, and a last line
# counting the ratios over their goal and those without one (every ratio
# should have one: bench/kit/RatioReporter.cpp holds them).
#
# A row over its goal is first run again, its two benchmarks alone with five
# repetitions, so that a slow spell of the machine is told from a slow row:
# the row counts as over only when the second look is over too, and the
# table shows both figures.
#
# Usage: ratio_table.sh FILE [PROGRAMS]
#   FILE      the ratios, "program<TAB>name<TAB>ratio<TAB>goal<TAB>ours<TAB>peer"
#   PROGRAMS  the folder of the benchmark programs (no second look without it)
set -u
file=$1
programs=${2:-}
[ -s "$file" ] || { echo "no ratios collected"; exit 0; }

# The ratio of the row named `what` after running its benchmarks again;
# empty when the run failed or gave no such row.
again() {
  local program=$1 what=$2 ours=$3 peer=$4 out
  out=$(mktemp)
  KOLM_BENCH_ONLY="$ours,$peer" KOLM_BENCH_RATIOS="$out" "$programs/$program" --benchmark_min_time=0.1 \
    --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true >/dev/null 2>&1 &&
    awk -F '\t' -v what="$what" '$2 == what { print $3; exit }' "$out"
  rm -f "$out"
}

over() { awk -v r="$1" -v g="$2" 'BEGIN { exit !(r + 0 > g + 0) }'; }

echo
echo "== ratios (ours/peer, lower is better)"
rows=0 goals=0 overs=0 missing=0 looked=0
while IFS=$'\t' read -r program what ratio goal ours peer; do
  rows=$((rows + 1))
  shown=$ratio
  if [ -z "$goal" ]; then
    mark="NO GOAL"; missing=$((missing + 1)); goalText="-"
  else
    goals=$((goals + 1)); goalText="<= $goal"; mark=ok
    if over "$ratio" "$goal"; then
      second=""
      if [ -n "$programs" ] && [ -n "${ours:-}" ] && [ -x "$programs/$program" ]; then
        looked=$((looked + 1))
        second=$(again "$program" "$what" "$ours" "$peer")
      fi
      if [ -n "$second" ]; then
        shown="$ratio, again $second"
        if over "$second" "$goal"; then mark=OVER; overs=$((overs + 1)); else mark="ok (again)"; fi
      else
        mark=OVER; overs=$((overs + 1))
      fi
    fi
  fi
  printf "%-16s %-58s %8s  %-8s %s\n" "$program" "$what" "$shown" "$goalText" "$mark"
done < "$file"
echo "$rows ratios, $goals with a goal, $looked looked at again, $overs over their goal, $missing without a goal"
