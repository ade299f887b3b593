// A run's legs routed on a plant whose every straight carries a 3D dimension,
// against the same legs on the same plant without them: each leg's cut-back
// straight replaces the one before through the rule of what stands on it,
// which looks at the dimension blocks near the straight, never at all the
// plant's.
//
//   BM_LegsOnPlant/500/0  100 legs beside a 500-leg staircase run
//   BM_LegsOnPlant/500/1  the same with its 500 straights dimensioned
//   counter per_leg_us: the process CPU time per leg, the best of the rounds.
// The ratio dimensioned / bare is printed; the program exits with status 1
// when it is above 2 (a walk of every block of the plant on each leg costs 5).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>

#include "host/journal.hpp"
#include "host/model.hpp"
#include "host/session.hpp"
#include "host/ui.hpp"
#include "staircase_run.hpp"

namespace {

constexpr int kLegs = 100;

// The timed run: a staircase of DN50 legs 3 m above the plant.
std::string legs_above() {
  std::string pts;
  double x = 0, y = 0;
  for (int i = 0; i < kLegs; ++i) {
    (i % 2 ? y : x) += 1000;
    pts += " " + std::to_string(x) + "," + std::to_string(y) + ",3000";
  }
  return "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :filrad 150 :pnt1 0,0,3000 :pntx" + pts +
         "\ncomplete\n";
}

std::map<bool, double>& per_leg() {
  static std::map<bool, double> m;
  return m;
}

void BM_LegsOnPlant(benchmark::State& state) {
  const int plant = static_cast<int>(state.range(0));
  const bool dimensioned = state.range(1) != 0;
  const auto state_file = std::filesystem::temp_directory_path() / ("fluvane_bench_dimlegs_" + std::to_string(::getpid()));
  double best = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(state_file);
    host::HostOptions opts;
    opts.state_file = state_file.string();
    host::start_host(opts);
    host::JournalRunner r;
    int errors = r.run_text(staircase::route(plant), "bench.jou");
    if (dimensioned) errors += r.run_text("fv_put_dimension_on_straight :assy pick /Piping1\ncomplete\n", "bench.jou");
    const std::string text = legs_above();
    host::ui_log().clear();
    state.ResumeTiming();
    const std::clock_t t0 = std::clock();
    errors += r.run_text(text, "bench.jou");
    const double us = 1e6 * static_cast<double>(std::clock() - t0) / CLOCKS_PER_SEC;
    state.PauseTiming();
    if (best == 0 || us < best) best = us;
    host::ui_log().clear();
    std::filesystem::remove(state_file);
    state.ResumeTiming();
    if (errors != 0) {
      state.SkipWithError("the plant or the run was not built");
      return;
    }
  }
  per_leg()[dimensioned] = best / kLegs;
  state.counters["per_leg_us"] = per_leg()[dimensioned];
}
BENCHMARK(BM_LegsOnPlant)->Args({500, 0})->Args({500, 1})->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  auto& m = per_leg();
  if (!m.count(false) || !m.count(true)) return 0;
  const double ratio = m[true] / m[false], limit = 2.0;
  std::printf("cost per leg, plant dimensioned / bare: %.2f (limit %.2f)\n", ratio, limit);
  return ratio > limit ? 1 : 0;
}
