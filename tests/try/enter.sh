#!/usr/bin/env bash
# Enters the private namespaces of scripts/try.sh and runs the program there (inside.sh).
# Usage: enter.sh WORK   (WORK: an empty folder, removed by the caller)
# Network, mount and PID namespaces of its own, so the program reaches only its own loopback
# and every process started there ends with it. A user other than root gets them through an
# unprivileged user namespace, where it is root only for the set-up.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
namespaces=(--net --mount --pid --fork --mount-proc --kill-child)
if [ "$(id -u)" -ne 0 ]; then
  namespaces=(--user --map-root-user "${namespaces[@]}")
fi
exec unshare "${namespaces[@]}" "$here/inside.sh" "$1" "$(id -u)" "$(id -g)"
