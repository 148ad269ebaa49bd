#!/usr/bin/env bash
# Sets up, builds with the tests and runs all of them: C++ (CTest, the end-to-end tests of the
# real program under Xvfb among them), the web tests, and the Windows platform layer's tests
# under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
source scripts/node.sh
use_checkout_node
cmake --preset test >/dev/null
cmake --build --preset test -j "$(nproc)"
status=0
ctest --preset test -j "$(nproc)" || status=$?
npm run test:web || status=$?
# The Windows platform layer, cross-built with mingw-w64 and run under wine.
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)"
ctest --preset windows -j "$(nproc)" || status=$?
exit "$status"
