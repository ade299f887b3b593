#!/usr/bin/env bash
# The motion sweep, on the plain build's fvtests: every journal of the motion
# property test (the example journals and tests/fixtures/motion) moved by
# many more seeds than the suite tries, by default a week of them (seven
# nights of a hundred: 1-700), and the plants the test generates (PLANTS,
# default 1-300), each moved by the sweep's motions of PLANT_SEEDS (default
# 1-5: one of each kind, the odd plan turns, tilts and placements near the
# edge of model space among them). A journal's seeds run in chunks of 50, a
# plant with all its motions, on JOBS parallel runs; what a chunk finds is in
# its log, and the sweep ends with 1 when any chunk found a difference.
# ONLY=journals or ONLY=plants runs one half.
# Every run checks each body it keeps as a STEP file reads it back;
# FLUVANE_CHECK_BODIES=0 leaves that out (each run's model is still exported
# and read back), which takes plants about half the time.
#
#   scripts/motion-sweep.sh [FIRST-LAST]       JOBS=4 BUILD=build PLANTS=1-300 PLANT_SEEDS=1-5 ONLY=
set -euo pipefail
cd "$(dirname "$0")/.."

range=${1:-1-700}
plants=${PLANTS:-1-300}
plant_seeds=${PLANT_SEEDS:-1-5}
only=${ONLY:-}
build=${BUILD:-build}
jobs=${JOBS:-4}
exe=$build/bin/fvtests
for r in "$range" "$plants" "$plant_seeds"; do
  if [[ ! $r =~ ^([0-9]+)-([0-9]+)$ ]] || ((BASH_REMATCH[1] > BASH_REMATCH[2])); then
    echo "motion-sweep: seeds and plants are FIRST-LAST, not '$r'" >&2
    exit 2
  fi
done
if [[ -n $only && $only != journals && $only != plants ]]; then
  echo "motion-sweep: ONLY is journals or plants, not '$only'" >&2
  exit 2
fi
[[ $range =~ ^([0-9]+)-([0-9]+)$ ]]
first=${BASH_REMATCH[1]} last=${BASH_REMATCH[2]}
if [[ ! -x $exe ]]; then
  echo "motion-sweep: build $exe first (cmake --build $build --target fvtests fv_modules)" >&2
  exit 2
fi

logs=$build/motion-sweep
rm -rf "$logs"
mkdir -p "$logs"
# One line per chunk: the seeds, the plants, the test.
: >"$logs/chunks"
if [[ $only != plants ]]; then
  "$exe" --gtest_list_tests --gtest_filter='Journals/JournalMotion.*' |
    awk '/^[^ ]/ {suite = $1} /^  / {print suite $1}' |
    while read -r test; do
      for ((s = first; s <= last; s += 50)); do
        e=$((s + 49 < last ? s + 49 : last))
        echo "$s-$e - $test"
      done
    done >>"$logs/chunks"
fi
if [[ $only != journals ]]; then
  FV_MOTION_PLANTS=$plants "$exe" --gtest_list_tests --gtest_filter='Generated/PlantMotion.*' |
    awk '/^[^ ]/ {suite = $1} /^  / {print suite $1}' |
    while read -r test; do
      p=${test##*_}
      echo "$plant_seeds $p-$p $test"
    done >>"$logs/chunks"
fi

start=$(date +%s)
what="journals under seeds $range, plants $plants under seeds $plant_seeds"
[[ $only == journals ]] && what="journals under seeds $range"
[[ $only == plants ]] && what="plants $plants under seeds $plant_seeds"
echo "motion-sweep: $(wc -l <"$logs/chunks") chunks ($what) on $jobs runs; logs in $logs"
export exe logs
# shellcheck disable=SC2016
xargs -P "$jobs" -L 1 bash -c '
  name=${2##*/}-$0
  if [[ $1 == - ]]; then unset FV_MOTION_PLANTS; else export FV_MOTION_PLANTS=$1; fi
  if FV_MOTION_SEEDS=$0 "$exe" --gtest_filter="$2" >"$logs/$name.log" 2>&1; then
    rm "$logs/$name.log"
  else
    echo "differs: $2 seeds $0 ($logs/$name.log)"
  fi' <"$logs/chunks" | tee "$logs/summary"

minutes=$((($(date +%s) - start + 59) / 60))
if [[ -s $logs/summary ]]; then
  echo "motion-sweep: $(wc -l <"$logs/summary") chunks found differences ($minutes min)"
  exit 1
fi
case $only in
  journals) echo "motion-sweep: every journal decides alike under seeds $range ($minutes min)" ;;
  plants) echo "motion-sweep: every plant of $plants decides alike under seeds $plant_seeds ($minutes min)" ;;
  *) echo "motion-sweep: every journal decides alike under seeds $range and every plant of $plants under seeds $plant_seeds ($minutes min)" ;;
esac
