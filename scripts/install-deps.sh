#!/usr/bin/env bash
# Installs the Debian packages Fluvane builds with. Safe to run again.
set -euo pipefail
# clang and its runtime libraries (libFuzzer, sanitizers) build the sanitizer
# pass and the fuzz harnesses; libedit gives the shell line editing and
# cpp-httplib serves its live view; meshoptimizer compresses the model page.
pkgs=(cmake g++ make ninja-build clang libclang-rt-14-dev
      libocct-foundation-dev libocct-modeling-data-dev libocct-modeling-algorithms-dev
      libocct-data-exchange-dev libocct-ocaf-dev
      nlohmann-json3-dev libgtest-dev libbenchmark-dev libfmt-dev libcli11-dev libtbb-dev libfreeimage-dev libfreetype-dev
      libmimalloc-dev libedit-dev libcpp-httplib-dev libssl-dev libmeshoptimizer-dev
      chromium-headless-shell)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The model page's script: three.js and its bundler, pinned by the lock file.
command -v npm >/dev/null || {
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends nodejs npm
}
web="$(cd "$(dirname "$0")/.." && pwd)/host/src/view/web"
if ! cmp -s "$web/package-lock.json" "$web/node_modules/.fluvane-lock"; then
  (cd "$web" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$web/package-lock.json" "$web/node_modules/.fluvane-lock"
fi
