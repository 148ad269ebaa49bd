#!/usr/bin/env bash
# Figures of the interface's shell and artwork: the six animations' total size, the release
# executable's size (every interface file and image is embedded in it), and the start-up
# benchmark's two ratios with the real shell rendering.
# Usage: bench/shell_figures.sh [release build dir, default build/release]
#                               [test build dir, default build/test] [start-up runs, default 5]
# Builds the release preset first when its executable is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
release=${1:-build/release}
test_build=${2:-build/test}
runs=${3:-5}

kib() { awk -v b="$1" 'BEGIN { printf "%.1f KiB (%d bytes)", b / 1024, b }'; }

echo "== animations (goal: at most 3 MB together)"
shopt -s nullglob
gifs=("$release"/artwork/gif/*.gif)
if [ "${#gifs[@]}" -eq 0 ]; then
  echo "no animations in $release/artwork/gif/ yet"
else
  total=0
  for gif in "${gifs[@]}"; do
    size=$(stat -c %s "$gif")
    total=$((total + size))
    printf '  %-16s %s\n' "$(basename "$gif")" "$(kib "$size")"
  done
  printf '  %-16s %s\n' "${#gifs[@]} files" "$(kib "$total")"
fi

echo "== release executable (goal: at most 8 MB)"
if [ ! -x "$release/veltor-discord" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release -j4 >/dev/null
fi
size=$(stat -c %s "$release/veltor-discord")
stripped=$(mktemp)
trap 'rm -f "$stripped"' EXIT
strip -o "$stripped" "$release/veltor-discord"
echo "  as built: $(kib "$size")"
echo "  stripped: $(kib "$(stat -c %s "$stripped")")"

echo "== start-up against a bare web view (goal: both ratios at most 1.15)"
bench/startup_bench.sh "$test_build" "$runs"
