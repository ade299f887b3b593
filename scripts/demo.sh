#!/usr/bin/env bash
# The main job: install, build fluvane and its modules, run the demo journal;
# writes out/demo.fvm, out/demo.step, out/demo.mbf (the stress-analysis file)
# and out/demo.html (the page the journal writes itself). The tests and
# benchmarks are built by scripts/test.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
BUILD_TARGETS=fluvane "$root/scripts/build.sh" -DFV_DEBUG_INFO=OFF
cd "$root"
"${BUILD_DIR:-$root/build}/bin/fluvane" run "$root/examples/demo.jou" \
  --state "$root/out/persistent.json" --save "$root/out/demo.fvm" --export-step "$root/out/demo.step"
echo "wrote $root/out/demo.fvm, $root/out/demo.step, $root/out/demo.mbf and $root/out/demo.html"
