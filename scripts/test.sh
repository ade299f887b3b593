#!/usr/bin/env bash
# Installs, builds and runs the whole test suite in the plain build (build/);
# with FV_SANITIZE=1 in the clang build under ASan/UBSan instead
# (build-asan/), which also builds the fuzz harnesses (scripts/fuzz.sh runs
# them) but not the benchmarks. CI runs the latter: one build keeps it within
# its time on a two-core machine. Both leave out full debug
# information (FV_DEBUG_INFO=OFF), a third of the compile time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
if [ "${FV_SANITIZE:-0}" = 1 ]; then
  build=${BUILD_DIR:-$root/build-asan}
  BUILD_DIR="$build" "$root/scripts/build.sh" -DCMAKE_CXX_COMPILER=clang++ -DFV_SANITIZE=ON -DFV_BENCH=OFF -DFV_DEBUG_INFO=OFF
  (cd "$build" && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j"$(nproc)")
  # There the suite runs in shards (tests/CMakeLists.txt): the tests they ran.
  awk '/^\[  PASSED  \] [0-9]+ test/ { passed += $4 } /^\[  SKIPPED \] [0-9]+ test/ { skipped += $4 }
       END { printf "gtest: %d tests passed in the shards, %d skipped\n", passed, skipped }' \
    "$build/Testing/Temporary/LastTest.log"
else
  build=${BUILD_DIR:-$root/build}
  BUILD_DIR="$build" "$root/scripts/build.sh" -DFV_DEBUG_INFO=OFF
  (cd "$build" && ctest --output-on-failure -j"$(nproc)")
fi
