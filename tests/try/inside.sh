#!/usr/bin/env bash
# The inside of scripts/try.sh's namespaces: the loopback network, the world (world.mjs: the
# service's stand-in, the program copy with stand-in programs), throwaway home and XDG
# folders, then the program on the display, as the user who started it (as "nobody" for root).
# Usage: inside.sh WORK OWNER_UID OWNER_GID
set -euo pipefail
work=$1 owner_uid=$2 owner_gid=$3
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build_dir="$source_dir/build/test"
nobody=65534

ip link set lo up
# WebKit resolves names with AI_ADDRCONFIG, which finds nothing while 127.0.0.1 is the only
# IPv4 address: give loopback one more, from a range that is never routed.
ip addr add 198.18.0.1/32 dev lo
export VELTOR_PRIVATE_NETWORK=1

node "$here/world.mjs" "$work" "$build_dir/veltor-discord" "$build_dir/tests/stand-ins" "$source_dir" &
world=$!
program=
trap 'kill $program "$world" 2>/dev/null || true; wait' EXIT
# This shell is the namespace's first process: it hears only the signals it traps.
trap 'exit 130' INT
trap 'exit 143' TERM
for _ in $(seq 1 300); do
  [ -s "$work/ready" ] && break
  kill -0 "$world" 2>/dev/null || { echo "try: the stand-in service did not start" >&2; exit 1; }
  sleep 0.1
done
[ -s "$work/ready" ] || { echo "try: the stand-in service did not start in time" >&2; exit 1; }
field() { node -p "JSON.parse(require('fs').readFileSync(process.argv[1], 'utf8')).$1" "$work/ready"; }
bin=$(field bin)
key=$(field key)
blocked_key=$(field blockedKey)

export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_DATA_HOME="$work/data"
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
export PATH="$work/bin:$PATH"
# The session's buses stay out of it; the tray needs X11.
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
export GDK_BACKEND=x11 NO_AT_BRIDGE=1

if [ "$owner_uid" -eq 0 ]; then
  # Root outside: the program runs as nobody, which owns the throwaway folders.
  chown -R "$nobody:$nobody" "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" \
    "$XDG_CACHE_HOME" "$work/records"
  # Only the copy of the display's cookie that try.sh made, never the user's own file.
  case "${XAUTHORITY:-}" in "$work"/*) chown "$nobody:$nobody" "$XAUTHORITY" ;; esac
  run_as=(setpriv "--reuid=$nobody" "--regid=$nobody" --clear-groups)
else
  # Root only inside our own user namespace: one more maps the program back to the user's ids.
  run_as=(unshare --user "--map-user=$owner_uid" "--map-group=$owner_gid")
fi

echo
echo "try: demo access key: $key"
echo "try: or $blocked_key, where no configuration works and the proxy is offered"
echo "try: the program's store and autostart entry live in $work (removed at the end)"
echo
"${run_as[@]}" "$bin" &
program=$!
wait "$program" || true
