#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12: the Debian packages, Node.js
# where the machine has none the locked npm packages accept (scripts/node.sh), then the npm
# packages from the committed lock file. Safe to run again; it skips what is in place.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/node.sh

PACKAGES=(
  g++ cmake ninja-build pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libcurl4-openssl-dev libbrotli-dev nlohmann-json3-dev libsodium-dev libssl-dev zlib1g-dev
  libcairo2-dev libgif-dev
  libgtest-dev googletest
  openssl ca-certificates curl libcap2-bin iproute2 util-linux procps libglib2.0-bin
  xvfb xauth openbox webkit2gtk-driver trayer xdotool wmctrl x11-utils minisign
  fonts-dejavu-core
  nftables
  g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64
)

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

missing=()
for package in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

use_checkout_node
if ! node_fits; then
  install_pinned_node
  use_checkout_node
fi

# npm packages, only when the lock file changed since the last install.
if [ -f package-lock.json ]; then
  stamp=node_modules/.veltor-lock.sha256
  want=$(sha256sum package-lock.json | cut -d' ' -f1)
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
    npm ci --no-audit --no-fund
    echo "$want" > "$stamp"
  fi
fi
