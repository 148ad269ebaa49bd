#!/bin/sh
# Fuzzes the bridge's page-message handling and the asset request mapping with libFuzzer,
# each for FUZZ_SECONDS (default 60). Needs clang++ (14 here) with its fuzzer runtime.
# Usage: fuzz/run.sh [page_message|asset_request ...]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-60}
out="$root/build/fuzz"
gen="$root/build/fuzz-gen"
cxx=$(command -v clang++-14 || command -v clang++ || true)
if [ -z "$cxx" ]; then
  echo "fuzz: no clang++ found; libFuzzer needs clang" >&2
  exit 2
fi
targets=${*:-"page_message asset_request"}
mkdir -p "$out"

# The generated headers and the packed interface files come from an ordinary configure.
cmake -S "$root" -B "$gen" -G Ninja -DVELTOR_TESTING=ON -DVELTOR_BUILD_WEB=OFF >/dev/null
cmake --build "$gen" --target veltor_context >/dev/null

flags="-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
  -I$root/src -I$root/tests -I$gen/generated -DVELTOR_TESTING=1"
s="$root/src"

build() {
  name=$1
  shift
  echo "fuzz: building $name"
  # shellcheck disable=SC2086
  "$cxx" $flags "$root/fuzz/${name}_fuzz.cpp" "$@" -o "$out/$name" -lpthread
}

seed() {
  dir="$out/corpus/$1"
  mkdir -p "$dir"
  shift
  i=0
  for text in "$@"; do
    i=$((i + 1))
    printf '%s' "$text" >"$dir/seed$i"
  done
}

for target in $targets; do
  case $target in
  page_message)
    build page_message \
      "$s"/base/json_parse.cpp \
      "$s"/framework/app.cpp "$s"/framework/bridge.cpp "$s"/framework/channel.cpp \
      "$s"/framework/invoke.cpp "$s"/framework/acl.cpp "$s"/framework/worker_pool.cpp \
      "$s"/framework/modules/*.cpp "$s"/context/capability.cpp \
      "$s"/platform/linux/executable_linux.cpp "$s"/platform/linux/data_dir_linux.cpp
    seed page_message \
      '{"key":"KEY","cmd":"plugin:window|set_size","payload":{"label":"main","value":{"width":400,"height":300}}}' \
      '{"key":"KEY","cmd":"plugin:event|listen","payload":{"event":"e","handler":"__CHANNEL__:5"}}' \
      '{"key":"KEY","cmd":"plugin:event|emit","payload":{"event":"e","payload":[1,"x",null]}}' \
      '{"key":"KEY","cmd":"plugin:__channel__|fetch","payload":{"id":5,"index":0}}' \
      '{"key":"KEY","cmd":"plugin:path|join","payload":{"paths":["/a","..","b"]}}' \
      '{"key":"KEY","cmd":"plugin:path|resolve_directory","payload":{"directory":"appData","path":"x"}}' \
      '{"key":"KEY","cmd":"fuzz_string","bytes":[1,2,3]}' \
      '{"key":"KEY","cmd":"fuzz_value","payload":{"configToCheck":{"a":1}}}' \
      '{"key":"KEY","cmd":"plugin:window|maximize","payload":{}}' \
      '{"key":"wrong","cmd":"plugin:window|hide"}'
    ;;
  asset_request)
    build asset_request \
      "$s"/context/asset_request.cpp "$s"/context/asset_table.cpp "$s"/context/content_type.cpp \
      "$s"/context/text_decoding.cpp "$s"/text/utf8.cpp "$gen"/generated/context/asset_table_data.cpp \
      $(pkg-config --cflags --libs libbrotlidec)
    seed asset_request '/' '/fucker?x=1#y' 'app://localhost/index.html' '/%2e%2e/%2F/etc' \
      '/assets\..\index.html' '/%E0%A4%A' "$(printf 'https://x\0/fucker/')"
    ;;
  *)
    echo "fuzz: unknown target $target" >&2
    exit 2
    ;;
  esac
  echo "fuzz: running $target for ${seconds}s"
  mkdir -p "$out/findings/$target"
  "$out/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -artifact_prefix="$out/findings/$target/" -print_final_stats=1 \
    "$out/corpus/$target" 2>"$out/$target.log" || {
    echo "fuzz: $target found a problem; see $out/$target.log and $out/findings/$target/" >&2
    tail -n 40 "$out/$target.log" >&2
    exit 1
  }
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ +DONE)' "$out/$target.log" || true
done
