#!/usr/bin/env bash
# Time a second start takes to hand its start to the running copy and end, the figure the
# end-to-end test leaves out (a test only catches a copy that never ends). Prints the median
# and the slowest of the runs.
# Usage: bench/second_start_bench.sh [build dir, default build/test] [runs, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}
runs=${2:-20}
ours="$build/veltor-discord"

. bench/private_display.sh

# The first copy, up to its first page load (reported by builds with VELTOR_TESTING=ON).
VELTOR_REPORT_FIRST_LOAD=1 "$ours" 2>"$work/log" >/dev/null &
first=$!
deadline=$((SECONDS + 60))
until grep -q "first page load" "$work/log"; do
  if ! kill -0 "$first" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; then
    echo "$ours reported no first page load; is it a build with VELTOR_TESTING=ON?" >&2
    exit 1
  fi
  sleep 0.01
done

: >"$work/times"
for _ in $(seq 1 "$runs"); do
  start=$(date +%s%N)
  "$ours" --ignored 'a|b' >/dev/null 2>&1 || { echo "a second start did not exit 0" >&2; exit 1; }
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 )) >>"$work/times"
done
kill -0 "$first" 2>/dev/null || { echo "the first copy ended" >&2; exit 1; }

sort -n "$work/times" | awk -v runs="$runs" '{a[NR]=$1} END {
  printf "second start to its exit, %d runs: median %d ms, slowest %d ms\n", runs, a[int((NR+1)/2)], a[NR] }'
