#!/usr/bin/env bash
# Sets up, builds the release program and starts it in a window on the user's display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
source scripts/node.sh
use_checkout_node
cmake --preset release >/dev/null
cmake --build --preset release
exec build/release/veltor-discord
