#!/usr/bin/env bash
# Start-up time and memory of the program beside a bare GTK + WebKitGTK window of the same size
# serving the same page from a custom scheme. Prints both, side by side, and the two ratios.
# Usage: bench/startup_bench.sh [build dir, default build/test] [runs, default 5]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}
runs=${2:-5}
ours="$build/veltor-discord"
bare="$build/bench/bare_webview"
dist="$build/web-dist"

. bench/private_display.sh

# Proportional set size (kB) of a process and all its descendants.
tree_pss() {
  local pids=("$1") all=() total=0
  while [ "${#pids[@]}" -gt 0 ]; do
    local next=()
    for pid in "${pids[@]}"; do
      all+=("$pid")
      for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do next+=("$child"); done
    done
    pids=("${next[@]}")
  done
  for pid in "${all[@]}"; do
    local pss
    pss=$(awk '/^Pss:/ {print $2}' /proc/"$pid"/smaps_rollup 2>/dev/null || echo 0)
    total=$((total + ${pss:-0}))
  done
  echo "$total"
}

# One run: milliseconds from start to the first page load, then PSS after 5 s idle.
measure() {
  local log="$work/log" start end pid
  : >"$log"
  start=$(date +%s%N)
  VELTOR_REPORT_FIRST_LOAD=1 "$@" 2>"$log" >/dev/null &
  pid=$!
  local deadline=$((SECONDS + 60))
  until grep -q "first page load" "$log"; do
    # Only builds with VELTOR_TESTING=ON report the first load; never wait forever for it.
    if ! kill -0 "$pid" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; then
      echo "$1 reported no first page load; is it a build with VELTOR_TESTING=ON?" >&2
      kill -KILL "$pid" 2>/dev/null || true
      exit 1
    fi
    sleep 0.005
  done
  end=$(date +%s%N)
  sleep 5
  echo "$(( (end - start) / 1000000 )) $(tree_pss "$pid")"
  # Children first: once the parent is gone they are no longer its children, and a web
  # process left running holds the cache folders that the next run's web view waits for.
  pkill -KILL -P "$pid" 2>/dev/null || true
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null || true
  rm -rf "$XDG_RUNTIME_DIR"/* 2>/dev/null || true
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

for name in ours bare; do
  : >"$work/$name.times"; : >"$work/$name.pss"
done
for _ in $(seq 1 "$runs"); do
  read -r t m < <(measure "$ours"); echo "$t" >>"$work/ours.times"; echo "$m" >>"$work/ours.pss"
  read -r t m < <(measure "$bare" "$dist"); echo "$t" >>"$work/bare.times"; echo "$m" >>"$work/bare.pss"
done
ot=$(median <"$work/ours.times"); bt=$(median <"$work/bare.times")
om=$(median <"$work/ours.pss"); bm=$(median <"$work/bare.pss")
printf '%-28s %12s %12s\n' "median of $runs runs" "veltor" "bare webview"
printf '%-28s %12s %12s\n' "start to first load (ms)" "$ot" "$bt"
printf '%-28s %12s %12s\n' "process tree PSS (kB)" "$om" "$bm"
awk -v ot="$ot" -v bt="$bt" -v om="$om" -v bm="$bm" \
  'BEGIN { printf "ratios: time %.2f, memory %.2f (goal: both at most 1.15)\n", ot / bt, om / bm }'
