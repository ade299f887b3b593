#!/usr/bin/env bash
# The main job: install, build, run the demo journal; writes out/demo.fvm,
# out/demo.step, out/demo.mbf (the stress-analysis file) and out/demo.html
# (the page the journal writes itself).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
mkdir -p "$root/out"
# The stress export asks before it replaces its file: the demo writes it anew.
rm -f "$root/out/demo.mbf"
cd "$root"
"${BUILD_DIR:-$root/build}/bin/fluvane" run "$root/examples/demo.jou" \
  --state "$root/out/persistent.json" --save "$root/out/demo.fvm" --export-step "$root/out/demo.step"
echo "wrote $root/out/demo.fvm, $root/out/demo.step, $root/out/demo.mbf and $root/out/demo.html"
