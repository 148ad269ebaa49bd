#!/bin/sh
# Wall time of one passing configuration check on loopback, beside the 3.0 s of pauses the
# check holds. Needs root: the check runs in a private network, mount and PID namespace where
# the compiled probe sites resolve to a loopback HTTPS server (nothing leaves the machine).
#
#   bench/check_bench.sh [build-dir] [runs]
set -eu
build=${1:-build/checker}
runs=${2:-5}
bench="$build/tests/checker/checker_bench"
if [ ! -x "$bench" ]; then
  echo "build it first: cmake --build $build --target checker_bench" >&2
  exit 1
fi
# The probe's diagnostic lines go to standard output; the figures to standard error.
VELTOR_TEST_IN_TEST_NETWORK=1 unshare --net --mount --pid --fork --mount-proc --kill-child \
  "$bench" "$runs" >/dev/null
