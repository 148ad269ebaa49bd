#!/bin/sh
# The updater's figures on loopback: the check, download-verify-install of a 2 MB and a 20 MB
# package, and the peak memory the install adds. Needs root: it runs in a private network,
# mount and PID namespace where the service's host name resolves to a loopback HTTPS server.
#
#   bench/update_bench.sh [build-dir] [runs]
set -eu
build=${1:-build/test}
runs=${2:-5}
bench="$build/tests/updater/update_bench"
if [ ! -x "$bench" ]; then
  echo "build it first: cmake --build $build --target update_bench" >&2
  exit 1
fi
VELTOR_TEST_IN_TEST_NETWORK=1 unshare --net --mount --pid --fork --mount-proc --kill-child \
  "$bench" "$runs"
