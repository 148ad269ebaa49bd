# Sourced by the benchmarks: a private network (loopback only, so the program's update check
# reaches nothing outside), a private work folder ($work, removed on exit with everything
# started under it), private home and XDG folders, and a private Xvfb display.
# Every benchmark that sources this has changed to the top of the tree first.
if [ -z "${VELTOR_BENCH_NETWORK:-}" ]; then
  [ "$(id -u)" -eq 0 ] || { echo "run the benchmark as root: it needs a private network" >&2; exit 1; }
  export VELTOR_BENCH_NETWORK=1
  exec unshare --net bash "$PWD/bench/$(basename "$0")" "$@"
fi
ip link set lo up
# GLib resolves with AI_ADDRCONFIG, which finds nothing while 127.0.0.1 is the only address.
ip addr add 198.18.0.1/32 dev lo
work=$(mktemp -d /tmp/veltor-bench.XXXXXX)
trap 'pkill -KILL -f "$work" 2>/dev/null || true; kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_DATA_HOME="$work/data"
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" NO_AT_BRIDGE=1
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
exec 3>&-
while [ ! -s "$work/display" ]; do sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"
