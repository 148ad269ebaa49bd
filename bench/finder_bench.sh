#!/bin/sh
# Time from pressing start to the found view on the real program, with no stored
# configuration and a list of five where the first four fail at once and the fifth passes.
# Needs root: it runs in the end-to-end namespaces (private display, network and PID
# namespace), with the service's stand-in and the probe sites on loopback.
#
#   bench/finder_bench.sh [build-dir] [runs] [minutes]
# With minutes, it then keeps the found method running that long on the real clock and prints
# the program's memory (its process tree's PSS) each minute.
set -eu
cd "$(dirname "$0")/.."
build=$(cd "${1:-build/test}" && pwd)
export VELTOR_BENCH_RUNS="${2:-3}" VELTOR_BENCH_MEMORY_MINUTES="${3:-0}"
for target in "$build/veltor-discord" "$build/tests/stand-ins/main/winws.exe"; do
  [ -x "$target" ] || { echo "build it first: cmake --build $build" >&2; exit 1; }
done
export VELTOR_BIN="$build/veltor-discord" VELTOR_BUILD_DIR="$build" VELTOR_SOURCE_DIR="$(pwd)"
export VELTOR_STANDIN_DIR="$build/tests/stand-ins"
limit=$(( (VELTOR_BENCH_MEMORY_MINUTES + 4) * 60000 ))
out=$(tests/e2e/run-e2e.sh bench/finder_search.mjs --test-timeout="$limit" 2>&1) || { echo "$out" >&2; exit 1; }
echo "$out" | sed -n 's/^# finder: /finder: /p'
