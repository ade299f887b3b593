// Centre-line models of whole runs through the journal: a 50-leg and a
// 500-leg staircase run (DN50, bends of radius 150), one assembly pick each.
//
//   BM_CenterlineRun/50, BM_CenterlineRun/500  the time of the build; counter
//                       per_rod_us is the cost per rod.
// The ratio per_rod(500) / per_rod(50) is printed; the program exits with
// status 1 when it is above 1.5 (a rod must not cost more in a larger run).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <ctime>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "host/journal.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"

namespace {

constexpr double kGrowthLimit = 1.5;
std::map<int, double> g_per_rod;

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

void BM_CenterlineRun(benchmark::State& state) {
  const int legs = static_cast<int>(state.range(0));
  const int rods = 2 * legs - 1;
  const auto state_file =
      std::filesystem::temp_directory_path() / ("fluvane_bench_centerline_" + std::to_string(::getpid()));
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
    errors += r.run_text("fv_centerline_model :usedia 2 :assy pick /Piping1\ncomplete\n", "bench.jou");
    total += 1e6 * static_cast<double>(std::clock() - t0) / CLOCKS_PER_SEC;
    state.PauseTiming();
    const auto made = oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/Piping1_centerline")).size();
    if (errors != 0 || made != static_cast<std::size_t>(rods)) {
      state.SkipWithError("the run was not converted whole");
      break;
    }
    host::ui_log().clear();
    std::filesystem::remove(state_file);
    state.ResumeTiming();
  }
  g_per_rod[legs] = total / static_cast<double>(state.iterations()) / rods;
  state.counters["per_rod_us"] = g_per_rod[legs];
}
BENCHMARK(BM_CenterlineRun)->Arg(50)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_per_rod.count(50) && g_per_rod.count(500)) {
    const double ratio = g_per_rod[500] / g_per_rod[50];
    std::printf("cost per rod, 500 legs / 50 legs: %.2f (limit %.2f)\n", ratio, kGrowthLimit);
    if (ratio > kGrowthLimit) return 1;
  }
  return 0;
}
