#!/usr/bin/env bash
# Shows every screen of the program without the real service: builds the test preset, then
# starts the program on your display inside private namespaces where the service's name leads
# to a local stand-in (tests/service) and the two outside programs and the scripts are
# stand-ins (tests/stand-ins). It prints a demo access key to log in with.
#
# Nothing of yours is touched: the program gets a throwaway home and XDG folders (its store
# and autostart entry go there), reaches no network but its own loopback, and never runs as
# root. Run it as yourself; as root the program runs as "nobody". How: tests/try/.
set -euo pipefail
cd "$(dirname "$0")/.."

[ -n "${DISPLAY:-}" ] || { echo "try: needs an X display (DISPLAY is not set)" >&2; exit 1; }
scripts/setup.sh
cmake --preset test >/dev/null
cmake --build --preset test --target veltor-discord standin_winws standin_singbox

work=$(mktemp -d /tmp/veltor-try.XXXXXX)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
# The display's cookie, copied where the program (with another home) can read it.
cookie=${XAUTHORITY:-$HOME/.Xauthority}
if [ -f "$cookie" ]; then
  xauth -f "$cookie" nextract - "$DISPLAY" 2>/dev/null | xauth -q -f "$work/Xauthority" nmerge - 2>/dev/null || true
  if [ -s "$work/Xauthority" ]; then export XAUTHORITY="$work/Xauthority"; fi
fi
tests/try/enter.sh "$work"
