#!/usr/bin/env bash
# Installs, builds and runs the whole test suite; with FV_SANITIZE=1 also under
# ASan/UBSan, built with clang, which also builds the fuzz harnesses
# (scripts/fuzz.sh runs them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
(cd "${BUILD_DIR:-$root/build}" && ctest --output-on-failure -j"$(nproc)")
if [ "${FV_SANITIZE:-0}" = 1 ]; then
  BUILD_DIR="$root/build-asan" "$root/scripts/build.sh" -DCMAKE_CXX_COMPILER=clang++ -DFV_SANITIZE=ON -DFV_BENCH=OFF
  (cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j"$(nproc)")
fi
