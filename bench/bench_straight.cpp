// Placing straights one after the other, each connected to the open end of the
// one before, through the journal (as a designer would: Next, then a pick near
// the far end of the last straight).
//
//   BM_ConnectedStraights  500 straights in one dialog run; reports the mean
//                          time per straight over the first 50 and the last 50
//                          (the median of each group against noise) and their
//                          ratio. The cost per straight must not grow with the
//                          number of parts: the program exits with status 1
//                          when the last 50 take more than 1.5 times the first.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/dialog/engine.hpp"
#include "host/journal.hpp"
#include "host/model.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "bench_support.hpp"

namespace {

constexpr int kStraights = 500;
constexpr int kGroup = 50;
constexpr double kLimit = 1.5;
double g_ratio = 0;

using fvbench::median;

void BM_ConnectedStraights(benchmark::State& state) {
  const auto state_file =
      std::filesystem::temp_directory_path() / ("fluvane_bench_straight_" + std::to_string(::getpid()));
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(state_file);
    host::HostOptions opts;
    opts.state_file = state_file.string();
    host::start_host(opts);
    host::JournalRunner r;
    std::vector<double> per;
    per.reserve(kStraights);
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    int errors = r.run_text("fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 1000 :origin 0,0,0 :zdir dir 1,0,0\n",
                            "bench.jou");
    per.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    for (int i = 1; i < kStraights && errors == 0; ++i) {
      // The straight just made is Straight<i>; its far end lies at x = 1000 i.
      const std::string line = ":next :connection_part pick /Straight" + std::to_string(i) + " @ " +
                               std::to_string(1000 * i) + ",0,30\n";
      t0 = std::chrono::steady_clock::now();
      errors += r.run_text(line, "bench.jou");
      per.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    r.run_text("complete\n", "bench.jou");
    state.PauseTiming();
    const auto parts = oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/"));
    if (errors != 0 || static_cast<int>(parts.size()) != kStraights) {
      state.SkipWithError("the straights were not all built");
      break;
    }
    const double first = median({per.begin() + 1, per.begin() + kGroup});  // the start of the dialog left out
    const double last = median({per.end() - kGroup, per.end()});
    g_ratio = last / first;
    state.counters["first50_us"] = first;
    state.counters["last50_us"] = last;
    state.counters["ratio"] = g_ratio;
    host::ui_log().clear();
    std::filesystem::remove(state_file);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ConnectedStraights)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_ratio > kLimit) {
    std::fprintf(stderr, "cost per straight grows: last 50 / first 50 = %.2f (limit %.2f)\n", g_ratio, kLimit);
    return 1;
  }
  return 0;
}
