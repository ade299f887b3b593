// Dimensioning whole runs through the journal, as a designer would: every
// straight of a 50-leg and of a 500-leg staircase run (DN50, bends of radius
// 150) in one assembly input each.
//
//   BM_DimensionRun/50, BM_DimensionRun/500  the time of the assembly input;
//                       counter per_dim_us is the cost per dimension.
// At the end the ratio per_dim(500) / per_dim(50) is printed; the program exits
// with status 1 when it is above 1.5 (the neighbour search must not scan the
// whole assembly for each pipe).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <ctime>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "host/journal.hpp"
#include "host/model.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"

namespace {

constexpr double kGrowthLimit = 1.5;
std::map<int, double> g_per_dim;

// A staircase of legs straights, each 1000 long, turning left and right.
std::string staircase(int legs) {
  std::string pts;
  double x = 0, y = 0;
  for (int i = 0; i < legs; ++i) {
    (i % 2 ? y : x) += 1000;
    pts += " " + std::to_string(x) + "," + std::to_string(y) + ",0";
  }
  return "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :filrad 150 :pnt1 0,0,0 :pntx" + pts +
         "\ncomplete\n";
}

int dimensions_in(const host::Value& assy) {
  int n = 0;
  for (const auto& c : oli::sd_inq_obj_children(assy))
    if (const auto* o = host::model().get(host::handle_of(c)); o && o->kind == host::ObjKind::Annotation) ++n;
  return n;
}

void BM_DimensionRun(benchmark::State& state) {
  const int legs = static_cast<int>(state.range(0));
  const auto state_file = std::filesystem::temp_directory_path() / ("fluvane_bench_dimension_" + std::to_string(::getpid()));
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(state_file);
    host::HostOptions opts;
    opts.state_file = state_file.string();
    host::start_host(opts);
    host::JournalRunner r;
    int errors = r.run_text(staircase(legs), "bench.jou");
    state.ResumeTiming();
    const std::clock_t t0 = std::clock();
    errors += r.run_text("fv_put_dimension_on_straight :assy pick /Piping1\ncomplete\n", "bench.jou");
    total += 1e6 * static_cast<double>(std::clock() - t0) / CLOCKS_PER_SEC;
    state.PauseTiming();
    if (errors != 0 || dimensions_in(oli::sd_pathname_to_obj("/Piping1/Dummy")) != legs) {
      state.SkipWithError("the run was not dimensioned whole");
      break;
    }
    host::ui_log().clear();
    std::filesystem::remove(state_file);
    state.ResumeTiming();
  }
  const double per_dim = total / static_cast<double>(state.iterations()) / legs;
  g_per_dim[legs] = per_dim;
  state.counters["per_dim_us"] = per_dim;
}
BENCHMARK(BM_DimensionRun)->Arg(50)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_per_dim.count(50) && g_per_dim.count(500)) {
    const double ratio = g_per_dim[500] / g_per_dim[50];
    std::printf("cost per dimension, 500 legs / 50 legs: %.2f (limit %.2f)\n", ratio, kGrowthLimit);
    if (ratio > kGrowthLimit) return 1;
  }
  return 0;
}
