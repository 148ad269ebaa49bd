#!/usr/bin/env bash
# Sets up, builds with the tests and runs all of them: C++ (CTest, the end-to-end tests of the
# real program under Xvfb among them) and the web tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset test >/dev/null
cmake --build --preset test -j "$(nproc)"
status=0
ctest --preset test -j "$(nproc)" || status=$?
npm run test:web || status=$?
exit "$status"
