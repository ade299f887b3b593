// Insulation through the journal as a designer uses it: a 200-leg DN50 run
// (bend radius 150) built in the same session is the baseline, then "Take
// All" puts a shell on every straight and elbow, then single picks of the
// first and the last 50 parts add one shell each.
//
//   BM_InsulationTakeAll  reports the run's cost per part, Take All's cost per
//                         shell and their ratio, and the median time of a
//                         picked shell among the first and the last 50 parts
//                         and their ratio. The program exits with status 1
//                         when a shell is missing, when a shell costs more
//                         than 2 run parts, or when the last 50 take more
//                         than 1.5 times the first 50.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/journal.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "bench_support.hpp"

namespace {

constexpr int kLegs = 200;
constexpr int kGroup = 50;
constexpr double kShellLimit = 2.0;
constexpr double kGrowthLimit = 1.5;
double g_shell_vs_part = 0;
double g_growth = 0;
std::size_t g_missing = 0;

using fvbench::median;

using fvbench::micros_since;

std::size_t children(const char* path) {
  const host::Value a = oli::sd_pathname_to_obj(path);
  return a.is_nil() ? 0 : oli::sd_inq_obj_children(a).size();
}

void BM_InsulationTakeAll(benchmark::State& state) {
  const auto state_file =
      std::filesystem::temp_directory_path() / ("fluvane_bench_labeling_" + std::to_string(::getpid()));
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(state_file);
    host::HostOptions opts;
    opts.state_file = state_file.string();
    host::start_host(opts);
    host::JournalRunner r;
    int errors = 0;

    // The baseline: a zigzag run of 200 legs of 1000, each corner an elbow.
    std::string route = "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :eb_rad 150\n:pnt1 0,0,0\n";
    for (int i = 1; i <= kLegs; ++i)
      route += ":pntx " + std::to_string(1000 * ((i + 1) / 2)) + "," + std::to_string(1000 * (i / 2)) + ",0\n";
    route += "complete\n";
    auto t0 = std::chrono::steady_clock::now();
    errors += r.run_text(route, "bench.jou");
    const double run_us = micros_since(t0);
    const std::size_t parts = children("/Piping1");
    const double per_part = run_us / static_cast<double>(parts);

    state.ResumeTiming();
    t0 = std::chrono::steady_clock::now();
    errors += r.run_text("fv_add_isolation\n:all-p\n", "bench.jou");
    const double take_all_us = micros_since(t0);
    state.PauseTiming();
    const std::size_t shells = children("/Isolations");

    // Single picks: does a shell cost more when the model already holds many?
    const host::List all = oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/Piping1"));
    auto picks = [&](std::size_t from) {
      std::vector<double> us;
      for (std::size_t i = from; i < from + kGroup; ++i) {
        const auto p0 = std::chrono::steady_clock::now();
        errors += r.run_text(":apipepart pick " + oli::sd_inq_obj_pathname(all[i]).as_text() + "\n", "bench.jou");
        us.push_back(micros_since(p0));
      }
      return median(us);
    };
    const double first = picks(0);
    const double last = picks(all.size() - kGroup);
    errors += r.run_text("complete\n", "bench.jou");

    if (errors != 0) {
      state.SkipWithError("the inputs were not all taken");
      break;
    }
    g_missing = parts > shells ? parts - shells : 0;
    const double per_shell = take_all_us / static_cast<double>(std::max<std::size_t>(shells, 1));
    g_shell_vs_part = per_shell / per_part;
    g_growth = last / first;
    state.counters["run_part_us"] = per_part;
    state.counters["shell_us"] = per_shell;
    state.counters["shell_vs_part"] = g_shell_vs_part;
    state.counters["first50_us"] = first;
    state.counters["last50_us"] = last;
    state.counters["last_vs_first"] = g_growth;
    state.counters["shells"] = static_cast<double>(shells);
    host::ui_log().clear();
    std::filesystem::remove(state_file);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InsulationTakeAll)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  int status = 0;
  if (g_missing != 0) {
    std::fprintf(stderr, "%zu parts of the run got no shell\n", g_missing);
    status = 1;
  }
  if (g_shell_vs_part > kShellLimit) {
    std::fprintf(stderr, "a shell costs %.2f run parts (limit %.2f)\n", g_shell_vs_part, kShellLimit);
    status = 1;
  }
  if (g_growth > kGrowthLimit) {
    std::fprintf(stderr, "cost per shell grows: last 50 / first 50 = %.2f (limit %.2f)\n", g_growth, kGrowthLimit);
    status = 1;
  }
  return status;
}
