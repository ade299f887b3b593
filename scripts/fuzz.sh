#!/usr/bin/env bash
# Runs every libFuzzer harness of the clang sanitizer build for SECONDS each
# (default 30), at most as many at once as there are cores; fuzz_run starts
# `fluvane run` for each mutated journal. Seeds come from install/, examples/,
# tests/fuzz/seeds and the test fixtures, for a run of ten minutes or more
# the merged corpus of tests/fuzz/corpus too; found inputs land in
# out/fuzz/<harness>-crash-... and make the script fail, as does an input
# that took the hang limit, whether libFuzzer caught it running or named it
# its slowest unit after. Prints the executions
# of each harness. Harnesses named after SECONDS (e.g. body_text) run alone.
# FUZZ_RUNS ends each harness after that many executions if its time is not
# up first (a long run: FUZZ_RUNS=1000000 with a day's SECONDS). FUZZ_FORK=n
# runs each harness as n workers sharing one corpus (libFuzzer's fork mode,
# FUZZ_RUNS then counting the executions of all of them; a hang or an
# exhausted memory still ends the run as a finding). FUZZ_WORKERS=n runs n
# fuzzers of their own instead, on the one corpus, a worker that outgrows
# its memory replaced by a new one (their logs in out/fuzz/<harness>.workers,
# their executions summed; FUZZ_WORKER_MB the memory a worker may reach):
# none starts a job again every minute on its share of the corpus, as fork
# mode does, which cost the body text harness more than half its executions
# on ten workers. FUZZ_MERGE=1 fuzzes nothing: it makes tests/fuzz/corpus/<harness>
# the fewest and smallest inputs (libFuzzer's -merge=1) of that folder and the
# build's corpus that cover what they cover beyond the other seeds.
#   BUILD_DIR=build-asan [FUZZ_JOBS=n] [FUZZ_RUNS=n] [FUZZ_FORK=n | FUZZ_WORKERS=n [FUZZ_WORKER_MB=m]] bash scripts/fuzz.sh [SECONDS [HARNESS...]]
#   BUILD_DIR=build-asan FUZZ_MERGE=1 bash scripts/fuzz.sh 0 [HARNESS...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-asan}
seconds=${1:-30}
all=(journal model_file model_text body sealed_body body_text placement persistent settings tables messages colors live_server run)
harnesses=("${all[@]}")
[ $# -gt 1 ] && harnesses=("${@:2}")
out=$root/out/fuzz
mkdir -p "$out"

for h in "${harnesses[@]}"; do
  [ -x "$build/bin/fuzz_$h" ] || { echo "fuzz.sh: $build/bin/fuzz_$h is missing (configure with clang and -DFV_SANITIZE=ON)" >&2; exit 2; }
done

# Seed corpora, rebuilt each run for the harnesses it runs only, so that a
# run started beside another leaves the other's seeds alone; what the fuzzer
# finds stays in corpus/<h>.
seeds=$build/fuzz-seeds
declare -A running=()
for h in "${harnesses[@]}"; do running[$h]=1; rm -rf "${seeds:?}/$h"; mkdir -p "$seeds/$h" "$build/fuzz-corpus/$h"; done
copy() {
  local h=$1; shift
  [ -n "${running[$h]:-}" ] || return 0
  for f in "$@"; do [ -f "$f" ] && cp "$f" "$seeds/$h/$(echo "$f" | tr / _)"; done; return 0
}
copy journal "$root"/examples/*.jou "$root"/tests/fixtures/fuzz/*.jou
copy model_file "$root"/tests/fixtures/*.fvm "$root"/tests/fixtures/fuzz/*.fvm
copy model_text "$root"/tests/fixtures/*.fvm "$root"/tests/fixtures/fuzz/*.fvm "$root"/tests/fixtures/fuzz/*.json
copy body "$root"/tests/fuzz/seeds/body/*
copy sealed_body "$root"/tests/fuzz/seeds/sealed_body/*
copy placement "$root"/tests/fuzz/seeds/placement/*
copy body_text "$root"/tests/fuzz/seeds/body_text/*
copy persistent "$root"/tests/fuzz/seeds/persistent/* "$root"/tests/fixtures/fuzz/*.json
copy settings "$root"/install/settings/*
copy messages "$root"/install/messages/*/*
copy colors "$root"/install/color_tables/* "$root"/tests/fixtures/color_tables/*/*
copy live_server "$root"/tests/fuzz/seeds/live_server/*
# Short journals: each input is a whole process, so long ones leave no time to mutate.
copy run "$root"/tests/fuzz/seeds/run/*
# The merged corpus kept in the repository, so that a long run's workers
# start from what earlier runs reached; a short one (CI's 30 s) takes the
# seeds alone, the journals' first pass over the corpus taking a minute under
# the sanitizers. FUZZ_MERGE leaves it out of the seeds it merges against.
if [ -z "${FUZZ_MERGE:-}" ] && [ "$seconds" -ge 600 ]; then
  for h in "${harnesses[@]}"; do copy "$h" "$root"/tests/fuzz/corpus/"$h"/*; done
fi
# The tables harness takes the reader's number as the first byte.
n=0
for f in "$root"/install/data/*; do
  [ -f "$f" ] && [ -n "${running[tables]:-}" ] || continue
  { printf "\\$(printf '%03o' $((n % 7)))"; cat "$f"; } > "$seeds/tables/$n"
  n=$((n + 1))
done

# The harness h with its corpora and the options every run takes; $2 the
# time an input may take, the rest added to them. SIGINT ends it with its
# figures, even where it was started in the background (which ignores it);
# with FUZZ_EXEC set it takes the place of the (sub)shell that calls it.
# ASan's quarantine is 16 MB, not 256: a worker holds some 400 MB instead of
# 900 and more, and each check a body reader forks copies that much less (a
# sixth of the body text harness's time). An input's share of the mutations
# is scaled down by the time it takes, so that a journal worker spends its
# time on many short journals rather than on whole plants (four times the
# executions for the same coverage).
# The run harness's children keep no stack of where a block was allocated
# or freed (malloc_context_size=0): each starts the host afresh, some 50,000
# allocations unwound for nothing, and without them it runs 1.3 times the
# journals. A report still names the access and its stack; run the input
# again (fuzz_run INPUT) for the allocation's. Its journals are mutated to
# their whole length from the start (what the run says, not coverage, tells
# the fuzzer which to keep, so its lengths would grow only slowly) and stay
# short.
fuzzer() {
  local h=$1 limit=$2 stacks= own=()
  [ "$h" = run ] && stacks=:malloc_context_size=0 && own=(-len_control=0 -max_len=4096)
  ${FUZZ_EXEC:+exec} env --default-signal=INT ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1:quarantine_size_mb=16$stacks \
    UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/bin/fuzz_$h" "$build/fuzz-corpus/$h" "$seeds/$h" -max_total_time="$seconds" -timeout="$limit" \
      -rss_limit_mb="${FUZZ_RSS_MB:-2560}" -malloc_limit_mb=65536 -max_len=131072 -entropic_scale_per_exec_time=1 \
      -print_final_stats=1 -artifact_prefix="$out/$h-" "${own[@]}" "${@:3}"
}

# A worker's or run's executions from its final figures; nothing before they
# are printed. The last of them: a worker whose own time ended as it was
# stopped prints them twice.
figure() { grep -a -o 'stat::number_of_executed_units: *[0-9]*' "$1" | tail -n 1 | grep -o '[0-9]*$' || true; }
# Whether a log holds a sanitizer's or libFuzzer's report, or names a found input.
reported() { grep -a -q -E 'ERROR: (AddressSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|deadly signal|runtime error:|-crash-|-oom-|-timeout-' "$1"; }
# Whether a log names a slowest unit that took the limit $2 (seconds) or
# more: libFuzzer looks at the time of the input it runs on an alarm every
# half the limit and a second, so an input that ends past the limit between
# two looks (a 247-s journal of the 180 s allowed) is reported only as
# its slowest unit.
slow() { grep -a -o -E 'Slowest unit: [0-9]+ s' "$1" | awk -v limit="$2" '$3 + 0 >= limit { found = 1 } END { exit !found }'; }

run_one() {
  local h=$1
  local log=$out/$h.log
  # Whole example journals build real plants: under the sanitizers the demo
  # (249 parts) takes about a minute, so a journal counts as hung only after 180 s;
  # the journal harness starts no statement after half of them.
  local limit=10
  [ "$h" = journal ] || [ "$h" = run ] && limit=180
  if [ -n "${FUZZ_MERGE:-}" ]; then
    merge_one "$h" "$limit"
    return
  fi
  if [ -n "${FUZZ_WORKERS:-}" ]; then
    run_workers "$h" "$limit"
    return
  fi
  fuzzer "$h" "$limit" ${FUZZ_RUNS:+-runs="$FUZZ_RUNS"} \
    ${FUZZ_FORK:+-fork="$FUZZ_FORK" -ignore_timeouts=0 -ignore_ooms=0} >"$log" 2>&1
  local rc=$?
  [ $rc -eq 0 ] && slow "$log" "$limit" && rc=1
  local execs
  # Forked workers report their sum on the parent's "#N:" lines (its own
  # final figures count none of them).
  execs=$(grep -a -o '^#[0-9]*:' "$log" | tail -n 1 | tr -dc 0-9 || true)
  [ -n "$execs" ] || execs=$(figure "$log")
  [ -n "$execs" ] || execs="?"
  if [ $rc -eq 0 ]; then
    local took
    took=$(grep -a -o -E '(Done [0-9]* runs in|exiting: 0 time:) [0-9]*' "$log" | grep -o '[0-9]*$' || true)
    echo "fuzz_$h: $execs executions in ${took:-$seconds}s, no finding"
  else
    echo "fuzz_$h: FINDING after $execs executions (see $log and $out/$h-*)"
    tail -n 40 "$log"
  fi
  return $rc
}
# The merge stands the other seeds in its new folder first, so that it adds
# from the repository's corpus and the build's only what they do not cover;
# what it adds becomes the repository's corpus.
merge_one() {
  local h=$1 limit=$2 new=$build/fuzz-merge/$h kept=$root/tests/fuzz/corpus/$1
  rm -rf "$new"
  mkdir -p "$new" "$kept"
  cp -r "$seeds/$h/." "$new/"
  if ! env ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1:quarantine_size_mb=16 \
    "$build/bin/fuzz_$h" -merge=1 "$new" "$kept" "$build/fuzz-corpus/$h" -timeout="$limit" -rss_limit_mb=2560 \
    -malloc_limit_mb=65536 -max_len=131072 -artifact_prefix="$out/$h-" >"$out/$h.merge.log" 2>&1; then
    echo "fuzz_$h: the merge failed (see $out/$h.merge.log)"
    return 1
  fi
  rm -rf "$kept"
  mkdir -p "$kept"
  local f
  for f in "$new"/*; do [ -e "$seeds/$h/${f##*/}" ] || cp "$f" "$kept/"; done
  echo "fuzz_$h: $(find "$kept" -type f | wc -l) inputs of $(du -sk "$kept" | cut -f1) kB kept in tests/fuzz/corpus/$h"
}
# FUZZ_WORKERS fuzzers on one harness, each with its own log, kept within
# the machine's memory: under the sanitizers a worker's memory only grows
# (the allocator keeps what it once held: with the quarantine held a journal
# worker stands near 600 MB once it has run a corpus of 1,500 journals, and
# grows by some 0.004 MB an input after), so a worker past FUZZ_WORKER_MB
# (2000: a journal may take some hundreds of MB at once, and the 2560 of
# -rss_limit_mb is a finding; a larger cap moves that limit with it, 560 MB
# above) is stopped by SIGINT, on which it prints its figures, as is the largest while
# the machine has less than 2000 MB free, and a new one takes its place on
# the same corpus while memory allows. The run ends when the time is up or
# the workers' executions reach FUZZ_RUNS; a worker's finding ends it at
# once and fails it, as does a slowest unit past the limit.
run_workers() {
  local h=$1 limit=$2 n=$FUZZ_WORKERS cap=${FUZZ_WORKER_MB:-2000}
  local FUZZ_RSS_MB=$(( cap > 2000 ? cap + 560 : 2560 ))
  export FUZZ_RSS_MB
  local dir=$out/$h.workers
  rm -rf "$dir"
  mkdir -p "$dir"
  local end=$(( $(date +%s) + seconds )) started=0 last_start=0 last_squeeze=0 finding=""
  declare -A live=() stopped=()
  stop() { stopped[$1]=1; kill -INT "$1" 2>/dev/null || true; }
  free_mb() { awk '/MemAvailable/ {print int($2 / 1024)}' /proc/meminfo; }
  # 0 for a worker gone or ended and not yet reaped (a zombie has no VmRSS).
  rss_mb() { awk '/VmRSS/ {mb = int($2 / 1024)} END {print mb + 0}' "/proc/$1/status" 2>/dev/null || echo 0; }
  # Executions so far: the final figures of the workers that ended, the latest count of the others.
  executions() {
    local sum=0 e log
    for log in "$dir"/fuzz-*.log; do
      [ -e "$log" ] || continue
      e=$(figure "$log")
      [ -n "$e" ] || e=$(grep -a -o '^#[0-9]*' "$log" | tail -n 1 | tr -dc 0-9 || true)
      sum=$((sum + ${e:-0}))
    done
    echo "$sum"
  }
  stop_all() {
    local p
    for p in "${!live[@]}"; do stop "$p"; done
    for p in "${!live[@]}"; do wait "$p" 2>/dev/null || true; done
    live=()
  }
  while :; do
    local p now
    for p in "${!live[@]}"; do
      kill -0 "$p" 2>/dev/null && continue
      wait "$p" 2>/dev/null || true
      # A report in its log is a finding, and so is a worker that ended of
      # itself without its figures; one the script stopped before libFuzzer
      # took SIGINT over ends without them.
      if reported "${live[$p]}" || slow "${live[$p]}" "$limit" ||
        { [ -z "${stopped[$p]:-}" ] && [ -z "$(figure "${live[$p]}")" ]; }; then
        finding=${live[$p]}
      fi
      unset "live[$p]" "stopped[$p]"
    done
    # A unit past the limit goes on running in its worker: its log tells.
    for p in "${!live[@]}"; do
      slow "${live[$p]}" "$limit" && finding=${live[$p]}
    done
    [ -n "$finding" ] && break
    now=$(date +%s)
    if [ "$now" -ge "$end" ] || { [ -n "${FUZZ_RUNS:-}" ] && [ "$(executions)" -ge "$FUZZ_RUNS" ]; }; then break; fi
    local biggest="" most=0 r
    for p in "${!live[@]}"; do
      [ -n "${stopped[$p]:-}" ] && continue
      r=$(rss_mb "$p")
      if [ "$r" -gt "$cap" ]; then stop "$p"; elif [ "$r" -gt "$most" ]; then most=$r; biggest=$p; fi
    done
    if [ -n "$biggest" ] && [ "$(free_mb)" -lt 2000 ] && [ $((now - last_squeeze)) -ge 30 ]; then
      stop "$biggest"
      last_squeeze=$now
    fi
    # All at once at the start; a replacement a minute apart, while the memory it may take is free.
    if [ "${#live[@]}" -lt "$n" ] && { [ "$started" -lt "$n" ] || { [ $((now - last_start)) -ge 60 ] && [ "$(free_mb)" -gt $((cap + 2000)) ]; }; }; then
      local log=$dir/fuzz-$started.log
      ( cd "$dir" && FUZZ_EXEC=1 fuzzer "$h" "$limit" -runs=1000000000 ) >"$log" 2>&1 &
      live[$!]=$log
      started=$((started + 1))
      last_start=$now
      continue
    fi
    sleep 5
  done
  stop_all
  # A report made while the workers were being stopped counts too.
  if [ -z "$finding" ]; then
    for log in "$dir"/fuzz-*.log; do
      if [ -e "$log" ] && { reported "$log" || slow "$log" "$limit"; }; then finding=$log; break; fi
    done
  fi
  local execs took=$(( $(date +%s) - end + seconds ))
  execs=$(executions)
  if [ -z "$finding" ]; then
    echo "fuzz_$h: $execs executions in ${took}s on $n workers ($started started), no finding"
  else
    echo "fuzz_$h: FINDING after $execs executions on $n workers (see $finding and $out/$h-*)"
    return 1
  fi
}
export -f fuzzer figure reported slow run_one merge_one run_workers
export root build seeds out seconds FUZZ_RUNS FUZZ_FORK FUZZ_WORKERS FUZZ_WORKER_MB FUZZ_MERGE

# Stopped (a signal), the script stops what it started, deepest first: the
# harnesses' runners go on otherwise, and one started again beside them
# would share their folders.
stop_tree() {
  local c
  for c in $(pgrep -P "$1" 2>/dev/null); do stop_tree "$c"; done
  kill -TERM "$1" 2>/dev/null || true
}
trap 'trap - TERM INT; for c in $(pgrep -P $$); do stop_tree "$c"; done; exit 143' TERM INT
printf '%s\n' "${harnesses[@]}" | xargs -P "${FUZZ_JOBS:-$(nproc)}" -I{} bash -c 'run_one {}' &
wait $!
