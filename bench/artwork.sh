#!/bin/sh
# Sizes of the drawn artwork (each face's GIF, their total against the 3 MB goal, the word
# mark) and the artwork program's wall time over a few runs into a scratch folder.
#
#   bench/artwork.sh [build-dir] [runs]   (default build/test, 5 runs)
set -eu
build=${1:-$(dirname "$0")/../build/test}
runs=${2:-5}
cmake --build "$build" --target veltor_artwork >/dev/null || {
  echo "artwork: building veltor_artwork failed in $build" >&2; exit 1; }
program="$build/tools/artwork/veltor_artwork"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

times=""
i=0
while [ "$i" -lt "$runs" ]; do
  start=$(date +%s%N)
  "$program" --source "$out/icon.cpp" --out-dir "$out/site" --logo "$out/Logo.png"
  end=$(date +%s%N)
  times="$times $(( (end - start) / 1000000 ))"
  i=$((i + 1))
done

total=0
for face in wait1 wait2 success1 success2 error1 error2; do
  size=$(stat -c %s "$out/site/gif/$face.gif")
  total=$((total + size))
  printf '%-12s %9d bytes\n' "$face.gif" "$size"
done
printf "%-12s %9d bytes (goal: at most 3000000)\n" "six GIFs" "$total"
printf '%-12s %9d bytes\n' "Logo.png" "$(stat -c %s "$out/Logo.png")"
sorted=$(echo $times | tr ' ' '\n' | sort -n)
printf 'run time over %d runs: min %d ms, median %d ms, max %d ms (%d cores, load %s)\n' "$runs" \
  "$(echo "$sorted" | head -n1)" "$(echo "$sorted" | sed -n "$(( (runs + 1) / 2 ))p")" \
  "$(echo "$sorted" | tail -n1)" "$(nproc)" "$(cut -d' ' -f1 /proc/loadavg)"
