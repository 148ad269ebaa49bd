#!/usr/bin/env bash
# Runs one end-to-end test file against the real program: a private X display (Xvfb) with a
# light window manager, private home and XDG folders, then node's test runner.
# Usage: run-e2e.sh TEST_FILE [extra node args]
set -euo pipefail

# Method processes are found by name across the machine: in a PID namespace of its own, a
# test sees and stops only what it started itself. A network namespace of its own has only
# loopback, where a test may map real host names to its servers (lib/test-network.mjs).
if [ "$(id -u)" -eq 0 ] && [ -z "${VELTOR_E2E_NAMESPACED:-}" ]; then
  export VELTOR_E2E_NAMESPACED=1
  exec unshare --pid --fork --mount --mount-proc --net "$0" "$@"
fi
if [ -n "${VELTOR_E2E_NAMESPACED:-}" ]; then
  ip link set lo up
  # WebKit resolves names with AI_ADDRCONFIG, which finds nothing while 127.0.0.1 is the only
  # IPv4 address: give loopback one more, from a range that is never routed.
  ip addr add 198.18.0.1/32 dev lo
  export VELTOR_PRIVATE_NETWORK=1
  # Runs in other PID namespaces take each other's display locks for stale and may pick the
  # same display number: each run keeps its X sockets to itself, so a client in a further
  # network namespace (which cannot reach the abstract socket) finds this run's server.
  # A fresh machine that never ran an X server has no such folder yet.
  mkdir -p -m 1777 /tmp/.X11-unix
  mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix
fi

test_file=$1
shift

work=$(mktemp -d /tmp/veltor-e2e.XXXXXX)
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_DATA_HOME="$work/data"
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
export VELTOR_E2E_WORK="$work"
# No accessibility bus on a bare X server.
export NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  # Anything the test started under this private runtime folder.
  pkill -KILL -f "$work" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
# Runs the command given every 50 ms until it succeeds, for up to 30 s: on a busy machine the
# servers take their time.
wait_until() {
  for _ in $(seq 1 600); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}
display_reported() { [ -s "$work/display" ]; }
# The window manager is up, or has died and never will be.
wm_up_or_gone() { wm_up || ! kill -0 "$wm" 2>/dev/null; }

# Xvfb picks a free display itself and reports it, so parallel tests never collide. Now and
# then, beside other runs, openbox cannot open the display just reported: the pair is then
# started anew.
start_display() {
  : >"$work/display"
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -ac >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  pids+=("$xvfb")
  exec 3>&-
  wait_until display_reported || { echo "Xvfb reported no display" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$work/display")"
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  wm=$!
  pids+=("$wm")
  wait_until wm_up_or_gone
  wm_up && return 0
  echo "openbox did not start on $DISPLAY:" >&2
  cat "$work/openbox.log" "$work/xvfb.log" >&2
  kill "$wm" "$xvfb" 2>/dev/null || true
  wait "$wm" "$xvfb" 2>/dev/null || true
  return 1
}
# Without the window manager the window tests would fail for reasons of their own.
for attempt in 1 2 3; do
  start_display && break
  [ "$attempt" -lt 3 ] || exit 1
  echo "starting the display again" >&2
done

node --test --test-timeout=240000 "$@" "$test_file"
