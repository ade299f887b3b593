// Closing pipe ends with caps through the journal, as a designer would: 500
// straights laid side by side first, then one cap dialog that picks the far
// end of each straight in turn.
//
//   BM_CapsOnOpenEnds  reports the median time per cap over the first 50 and
//                      the last 50 caps, their ratio, and the ratio of the
//                      median cap to the median straight of the same run, and
//                      the first cap (built at home) against the median later
//                      one (a moved copy of it). The
//                      program exits with status 1 when the last 50 caps take
//                      more than 1.3 times the first 50, or a cap more than 3
//                      times a straight.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fv/kept_parts.hpp"
#include "host/dialog/engine.hpp"
#include "host/journal.hpp"
#include "host/model.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "bench_support.hpp"

namespace {

constexpr int kCaps = 500;
constexpr int kGroup = 50;
constexpr double kGrowthLimit = 1.3;
constexpr double kStraightLimit = 3.0;
double g_growth = 0;
double g_per_straight = 0;

using fvbench::median;

double timed(host::JournalRunner& r, const std::string& text, int& errors) {
  const auto t0 = std::chrono::steady_clock::now();
  errors += r.run_text(text, "bench.jou");
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

void BM_CapsOnOpenEnds(benchmark::State& state) {
  const auto state_file = std::filesystem::temp_directory_path() / ("fluvane_bench_cap_" + std::to_string(::getpid()));
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(state_file);
    host::HostOptions opts;
    opts.state_file = state_file.string();
    host::start_host(opts);
    host::JournalRunner r;
    int errors = 0;
    // Straight i (from 1) runs from (0, 200 (i - 1), 0) along +x for 1000.
    std::vector<double> straights;
    straights.push_back(timed(
        r, "fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 1000 :origin 0,0,0 :zdir dir 1,0,0\n", errors));
    for (int i = 1; i < kCaps && errors == 0; ++i)
      straights.push_back(
          timed(r, ":next :origin 0," + std::to_string(200 * i) + ",0 :zdir dir 1,0,0\n", errors));
    r.run_text("complete\n", "bench.jou");
    state.ResumeTiming();

    std::vector<double> caps;
    caps.reserve(kCaps);
    fv::forget_kept_parts();
    caps.push_back(timed(r, "fv_cap :normreihe \"DIN 2617\"\n", errors));
    for (int i = 1; i <= kCaps && errors == 0; ++i)
      caps.push_back(timed(r,
                           ":connection_part pick /Straight" + std::to_string(i) + " @ 1000," +
                               std::to_string(200 * (i - 1)) + ".0,30.15\n",
                           errors));
    r.run_text("complete\n", "bench.jou");

    state.PauseTiming();
    int built = 0;
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")))
      if (oli::sd_inq_item_attribute(c, "FV_INFO", "Typ") == host::Value("CAP")) ++built;
    if (errors != 0 || built != kCaps) {
      state.SkipWithError("the caps were not all built");
      break;
    }
    caps.erase(caps.begin());  // the start of the dialog left out
    const double first = median({caps.begin(), caps.begin() + kGroup});
    const double last = median({caps.end() - kGroup, caps.end()});
    const double straight = median({straights.begin() + 1, straights.end()});
    g_growth = last / first;
    g_per_straight = median(caps) / straight;
    state.counters["first50_us"] = first;
    state.counters["last50_us"] = last;
    state.counters["ratio"] = g_growth;
    state.counters["straight_us"] = straight;
    state.counters["cap_per_straight"] = g_per_straight;
    state.counters["first_cap_us"] = caps.front();
    state.counters["repeat_vs_first"] = median({caps.begin() + 1, caps.end()}) / caps.front();
    host::ui_log().clear();
    std::filesystem::remove(state_file);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CapsOnOpenEnds)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  int status = 0;
  if (g_growth > kGrowthLimit) {
    std::fprintf(stderr, "cost per cap grows: last 50 / first 50 = %.2f (limit %.2f)\n", g_growth, kGrowthLimit);
    status = 1;
  }
  if (g_per_straight > kStraightLimit) {
    std::fprintf(stderr, "a cap costs %.2f straights (limit %.2f)\n", g_per_straight, kStraightLimit);
    status = 1;
  }
  return status;
}
