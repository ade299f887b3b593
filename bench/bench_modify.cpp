// Splitting through the journal, as a designer would: one straight 50 m long
// split at a point every 100 mm from its far end, 499 cuts in one dialog run.
//
//   BM_SplitEvery100mm  reports the median time per cut over the first 50 and
//                       the last 50 cuts and their ratio. The program exits
//                       with status 1 when the last 50 take more than 1.3
//                       times the first 50 (a cut must not grow with the
//                       number of parts).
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

namespace {

constexpr int kCuts = 499;
constexpr int kGroup = 50;
constexpr double kGrowthLimit = 1.3;
double g_growth = 0;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double timed(host::JournalRunner& r, const std::string& text, int& errors) {
  const auto t0 = std::chrono::steady_clock::now();
  errors += r.run_text(text, "bench.jou");
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

void BM_SplitEvery100mm(benchmark::State& state) {
  const auto state_file = std::filesystem::temp_directory_path() / ("fluvane_bench_modify_" + std::to_string(::getpid()));
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(state_file);
    host::HostOptions opts;
    opts.state_file = state_file.string();
    host::start_host(opts);
    host::JournalRunner r;
    int errors = 0;
    r.run_text("fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 50000 :origin 0,0,0 :zdir dir 1,0,0\ncomplete\n",
               "bench.jou");
    state.ResumeTiming();

    // The straight keeps its larger piece, so every pick lands on Straight1.
    std::vector<double> cuts;
    r.run_text("fv_split_pipe_at_pos\n:aface\n", "bench.jou");
    for (int i = 1; i <= kCuts && errors == 0; ++i)
      cuts.push_back(timed(r, "pick /Straight1 @ " + std::to_string(50000 - 100 * i) + ",0,30.15\n", errors));
    r.run_text("complete\n", "bench.jou");

    state.PauseTiming();
    int pieces = 0;
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")))
      if (oli::sd_inq_item_attribute(c, "FV_INFO", "Typ") == host::Value("STRAIGHT")) ++pieces;
    if (errors != 0 || pieces != kCuts + 1) {
      state.SkipWithError("the straight was not cut 499 times");
      break;
    }
    const double first = median({cuts.begin(), cuts.begin() + kGroup});
    const double last = median({cuts.end() - kGroup, cuts.end()});
    g_growth = last / first;
    state.counters["first50_us"] = first;
    state.counters["last50_us"] = last;
    state.counters["ratio"] = g_growth;
    host::ui_log().clear();
    std::filesystem::remove(state_file);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SplitEvery100mm)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_growth > kGrowthLimit) {
    std::fprintf(stderr, "cost per cut grows: last 50 / first 50 = %.2f (limit %.2f)\n", g_growth, kGrowthLimit);
    return 1;
  }
  return 0;
}
