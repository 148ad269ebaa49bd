#!/usr/bin/env bash
# The main screen's memory over one hour of running, on a fake clock: the page's real
# components and composables in jsdom, every timer firing as in an hour of real time. Prints
# the heap after the first minute and each quarter hour, and the growth.
#   bench/main_screen_memory.sh
set -eu
cd "$(dirname "$0")/.."
source scripts/node.sh
use_checkout_node
npx vitest run --config bench/memory/vitest.config.js --silent=false 2>&1 \
  | sed 's/\x1b\[[0-9;]*m//g' | sed -n '/main screen heap/,/growth after/p'
