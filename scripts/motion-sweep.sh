#!/usr/bin/env bash
# The motion sweep: every journal of the motion property test (the example
# journals and tests/fixtures/motion) moved by many more seeds than the suite
# tries, by default a week of them (seven nights of a hundred: 1-700), on the
# plain build's fvtests. Each journal's seeds run in chunks of 50 on JOBS
# parallel runs; what a chunk finds is in its log, and the sweep ends with 1
# when any chunk found a difference.
#
#   scripts/motion-sweep.sh [FIRST-LAST]       JOBS=4 BUILD=build
set -euo pipefail
cd "$(dirname "$0")/.."

range=${1:-1-700}
build=${BUILD:-build}
jobs=${JOBS:-4}
exe=$build/bin/fvtests
if [[ ! $range =~ ^([0-9]+)-([0-9]+)$ ]] || ((BASH_REMATCH[1] > BASH_REMATCH[2])); then
  echo "motion-sweep: seeds are FIRST-LAST, not '$range'" >&2
  exit 2
fi
first=${BASH_REMATCH[1]} last=${BASH_REMATCH[2]}
if [[ ! -x $exe ]]; then
  echo "motion-sweep: build $exe first (cmake --build $build --target fvtests fv_modules)" >&2
  exit 2
fi

logs=$build/motion-sweep
rm -rf "$logs"
mkdir -p "$logs"
# One line per (test, chunk of seeds).
"$exe" --gtest_list_tests --gtest_filter='Journals/JournalMotion.*' |
  awk '/^[^ ]/ {suite = $1} /^  / {print suite $1}' |
  while read -r test; do
    for ((s = first; s <= last; s += 50)); do
      e=$((s + 49 < last ? s + 49 : last))
      echo "$test $s-$e"
    done
  done >"$logs/chunks"

echo "motion-sweep: $(wc -l <"$logs/chunks") chunks of seeds $range on $jobs runs; logs in $logs"
export exe logs
# shellcheck disable=SC2016
xargs -P "$jobs" -L 1 bash -c '
  name=${0##*/}-$1
  if FV_MOTION_SEEDS=$1 "$exe" --gtest_filter="$0" >"$logs/$name.log" 2>&1; then
    rm "$logs/$name.log"
  else
    echo "differs: $0 seeds $1 ($logs/$name.log)"
  fi' <"$logs/chunks" | tee "$logs/summary"

if [[ -s $logs/summary ]]; then
  echo "motion-sweep: $(wc -l <"$logs/summary") chunks found differences"
  exit 1
fi
echo "motion-sweep: every journal decides alike under seeds $range"
