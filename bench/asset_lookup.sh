#!/bin/sh
# Prints the embedded asset table's sizes, its lookup cost and the cost of whole answers.
# Usage: bench/asset_lookup.sh [build-dir]   (default build/test; any build with tests on)
set -eu
build="${1:-$(dirname "$0")/../build/test}"
cmake --build "$build" --target context_asset_bench >/dev/null || {
  echo "asset_lookup: building context_asset_bench failed in $build" >&2; exit 1; }
exec "$build/tests/context/context_asset_bench"
