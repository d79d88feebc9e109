#!/bin/sh
# Prints the table of every ratio `make bench` collected (our time over the
# peer's, lower is better) with its goal, one line per ratio, and a last line
# counting the ratios over their goal and those without one (every ratio
# should have one: bench/kit/RatioReporter.cpp holds them). Usage:
# ratio_table.sh FILE
[ -s "$1" ] || { echo "no ratios collected"; exit 0; }
echo
echo "== ratios (ours/peer, lower is better)"
awk -F '\t' '
{
    goal = ($4 == "") ? "-" : "<= " $4
    mark = "NO GOAL"
    if ($4 != "") { if ($3 + 0 <= $4 + 0) mark = "ok"; else { mark = "OVER"; over++ } ; goals++ }
    else missing++
    printf "%-16s %-58s %8s  %-8s %s\n", $1, $2, $3, goal, mark
}
END { printf "%d ratios, %d with a goal, %d over it, %d without a goal\n", NR, goals, over, missing }' "$1"
