#!/usr/bin/env bash
# Soak run outside CI: STATEMENTS random valid and invalid statements (default
# 10000) against the pipe run, straight and elbow, then save, load and inspect
# must agree. The journal of the run is kept in out/soak/soak.jou.
#   bash scripts/soak.sh [STATEMENTS] [SEED]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake --build "$build" --target fvsoak -j"${JOBS:-3}" >/dev/null
mkdir -p "$root/out/soak"
"$build/bin/fvsoak" "${1:-10000}" "${2:-1}" "$root/out/soak"
