#!/bin/sh
# Memory of the page's store handles: 600,000 create_store calls with every handle closed
# through "plugin:resources|close", then as many kept open.
#
#   bench/store_handles_bench.sh [build-dir] [calls]
set -eu
build=${1:-build/test}
bench="$build/tests/updater/store_handles_bench"
if [ ! -x "$bench" ]; then
  echo "build it first: cmake --build $build --target store_handles_bench" >&2
  exit 1
fi
"$bench" "${2:-600000}"
