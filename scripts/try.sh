#!/usr/bin/env bash
# Shows every screen of the program without the real service: builds the test preset, then
# starts the program on your display inside private namespaces where the service's name leads
# to a local stand-in (tests/service) and the two outside programs and the scripts are
# stand-ins (tests/stand-ins). It prints a demo access key to log in with.
#
# Nothing of yours is touched: the program gets a throwaway home and XDG folders (its store
# and autostart entry go there), reaches no network but its own loopback, and never runs as
# root. Run it as yourself; as root the program runs as "nobody".
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
build_dir="$source_dir/build/test"
nobody=65534

inside() {
  local work=$1 owner_uid=$2 owner_gid=$3
  ip link set lo up
  # WebKit resolves names with AI_ADDRCONFIG, which finds nothing while 127.0.0.1 is the only
  # IPv4 address: give loopback one more, from a range that is never routed.
  ip addr add 198.18.0.1/32 dev lo
  export VELTOR_PRIVATE_NETWORK=1

  node tests/try/world.mjs "$work" "$build_dir/veltor-discord" "$build_dir/tests/stand-ins" \
    "$source_dir" &
  world=$!
  trap 'kill "$world" 2>/dev/null || true; wait' EXIT
  for _ in $(seq 1 200); do
    [ -s "$work/ready" ] && break
    kill -0 "$world" 2>/dev/null || { echo "try: the stand-in service did not start" >&2; exit 1; }
    sleep 0.1
  done
  [ -s "$work/ready" ] || { echo "try: the stand-in service did not start in time" >&2; exit 1; }
  local bin key
  bin=$(node -p "JSON.parse(require('fs').readFileSync('$work/ready', 'utf8')).bin")
  key=$(node -p "JSON.parse(require('fs').readFileSync('$work/ready', 'utf8')).key")

  export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_DATA_HOME="$work/data"
  export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
  chmod 700 "$XDG_RUNTIME_DIR"
  export PATH="$work/bin:$PATH"
  # Your session's buses stay out of it; the tray needs X11.
  unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
  export GDK_BACKEND=x11 NO_AT_BRIDGE=1

  echo
  echo "try: demo access key: $key"
  echo "try: the program's store and autostart entry live in $work (removed at the end)"
  echo
  local run_as
  if [ "$owner_uid" -eq 0 ]; then
    # Root outside: the program runs as nobody, which owns the throwaway folders.
    chown -R "$nobody:$nobody" "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" \
      "$XDG_CACHE_HOME" "$work/records"
    [ -f "$work/Xauthority" ] && chown "$nobody:$nobody" "$work/Xauthority"
    run_as=(setpriv "--reuid=$nobody" "--regid=$nobody" --clear-groups)
  else
    # Root only inside our own user namespace: one more maps the program back to your own ids.
    run_as=(unshare --user "--map-user=$owner_uid" "--map-group=$owner_gid")
  fi
  "${run_as[@]}" "$bin" || true
}

if [ "${1:-}" = "--inside" ]; then
  inside "$2" "$3" "$4"
  exit 0
fi

[ -n "${DISPLAY:-}" ] || { echo "try: needs an X display (DISPLAY is not set)" >&2; exit 1; }
scripts/setup.sh
cmake --preset test >/dev/null
cmake --build --preset test --target veltor-discord standin_winws standin_singbox

work=$(mktemp -d /tmp/veltor-try.XXXXXX)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
# The display's cookie, where the program (with another home) can read it.
cookie=${XAUTHORITY:-$HOME/.Xauthority}
if [ -f "$cookie" ]; then
  xauth -f "$cookie" nextract - "$DISPLAY" 2>/dev/null | xauth -q -f "$work/Xauthority" nmerge - 2>/dev/null || true
  [ -s "$work/Xauthority" ] && export XAUTHORITY="$work/Xauthority"
fi

namespaces=(--net --mount --pid --fork --mount-proc --kill-child)
if [ "$(id -u)" -ne 0 ]; then
  namespaces=(--user --map-root-user "${namespaces[@]}")
fi
status=0
unshare "${namespaces[@]}" "$0" --inside "$work" "$(id -u)" "$(id -g)" || status=$?
exit "$status"
