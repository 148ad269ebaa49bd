#!/usr/bin/env bash
# Shows every screen of the program without the real service: builds the test preset, then
# starts the program on your display inside private namespaces where the service's name leads
# to a local stand-in (tests/service) and the two outside programs and the scripts are
# stand-ins (tests/stand-ins). It prints a demo access key to log in with.
#
# Nothing of yours is touched: the program gets a throwaway home and XDG folders (its store
# and autostart entry go there), reaches no network but its own loopback, and never runs as
# root. Run it as yourself; as root the program runs as "nobody". How: tests/try/.
# Ctrl-C, TERM or HUP ends it all. VELTOR_TRY_BUILT=1 skips the set-up and the build (for its
# tests, which run on the built tree).
set -euo pipefail
cd "$(dirname "$0")/.."

[ -n "${DISPLAY:-}" ] || { echo "try: needs an X display (DISPLAY is not set)" >&2; exit 1; }
if [ -z "${VELTOR_TRY_BUILT:-}" ]; then
  scripts/setup.sh
  cmake --preset test >/dev/null
  cmake --build --preset test --target veltor-discord standin_winws standin_singbox
fi
source scripts/node.sh
use_checkout_node

work=$(mktemp -d /tmp/veltor-try.XXXXXX)
chmod 755 "$work"
world=
# unshare holds TERM and INT back while it waits for the namespaces' first process; once that
# process ends, the kernel ends every other process of its PID namespace, and unshare returns
# only when all are gone. Then the folder can go.
end_world() {
  if [ -n "$world" ]; then
    pkill -KILL -P "$world" 2>/dev/null || kill -KILL "$world" 2>/dev/null || true
    wait "$world" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap end_world EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
# The display's cookie, copied where the program (with another home) can read it.
cookie=${XAUTHORITY:-$HOME/.Xauthority}
if [ -f "$cookie" ]; then
  xauth -f "$cookie" nextract - "$DISPLAY" 2>/dev/null | xauth -q -f "$work/Xauthority" nmerge - 2>/dev/null || true
  if [ -s "$work/Xauthority" ]; then export XAUTHORITY="$work/Xauthority"; fi
fi
# In the background: a trap runs only once the foreground command has ended.
tests/try/enter.sh "$work" &
world=$!
status=0
wait "$world" || status=$?
world=
exit "$status"
