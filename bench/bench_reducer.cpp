// Rebuilding a reducer on every input, through the journal as a designer
// would: one reducer dialog on a connected DN50 x DN80 reducer, Edit on, the
// length typed 300 times (two values in turn), then 50 times more after
// switching to eccentric. A straight of the same session is the baseline:
// both are one sweep of a profile into a new part.
//
//   BM_ReducerRebuilds  reports the median time per input of the first and the
//                       last 50 concentric rebuilds, their ratio, the eccentric
//                       rebuild and the concentric rebuild against a straight,
//                       and the first build of each length (at home) against
//                       the median rebuild of a length built before (a moved
//                       copy).
//                       The program exits with status 1 when the model does not
//                       hold exactly one reducer at the end, when the last 50
//                       take more than 1.3 times the first 50 (deleted parts,
//                       names or handles must not make later rebuilds dearer),
//                       or when a concentric rebuild takes more than 2 straights.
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
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "bench_support.hpp"

namespace {

constexpr int kConcentric = 300;
constexpr int kEccentric = 50;
constexpr int kStraights = 50;
constexpr int kGroup = 50;
constexpr double kGrowthLimit = 1.3;
constexpr double kStraightLimit = 2.0;
double g_growth = 0, g_vs_straight = 0;
bool g_one_reducer = true;

using fvbench::median;

using fvbench::timed;

int reducers() {
  int n = 0;
  for (const auto& assy : {"/", "/Piping1"})
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj(assy)))
      n += oli::sd_inq_item_attribute(c, "FV_INFO", "Typ") == host::Value("REDUCER") ? 1 : 0;
  return n;
}

void BM_ReducerRebuilds(benchmark::State& state) {
  const auto state_file =
      std::filesystem::temp_directory_path() / ("fluvane_bench_reducer_" + std::to_string(::getpid()));
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(state_file);
    host::HostOptions opts;
    opts.state_file = state_file.string();
    host::start_host(opts);
    host::JournalRunner r;
    int errors = 0;

    // The baseline: straights of the same session, each placed by origin and direction.
    errors += r.run_text("fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 1000 :origin 0,0,0 :zdir dir 1,0,0\n",
                         "bench.jou");
    std::vector<std::string> lines;
    for (int i = 1; i <= kStraights; ++i)
      lines.push_back(":next :origin 0," + std::to_string(200 * i) + ",0 :zdir dir 1,0,0\n");
    const double straight = median(timed(r, lines, errors));
    errors += r.run_text("complete\n", "bench.jou");

    // The reducer at the first straight's open end, then the typed lengths.
    errors += r.run_text(
        "fv_reducer :normreihe \"DIN\" :dia1 \"DN50\" :connection_part pick /Straight1 @ 1000,30.15,0 :dia2 \"DN80\" "
        ":editp :on\n",
        "bench.jou");
    lines.clear();
    for (int i = 0; i < kConcentric; ++i) lines.push_back(i % 2 ? ":l 100\n" : ":l 120\n");
    fv::forget_kept_parts();
    state.ResumeTiming();
    const std::vector<double> concentric = timed(r, lines, errors);
    errors += r.run_text(":excenp :on\n", "bench.jou");
    lines.resize(kEccentric);
    const std::vector<double> eccentric = timed(r, lines, errors);
    state.PauseTiming();
    errors += r.run_text("complete\n", "bench.jou");

    g_one_reducer = reducers() == 1;
    if (errors != 0) {
      state.SkipWithError("the inputs were not all taken");
      break;
    }
    const double first = median({concentric.begin(), concentric.begin() + kGroup});
    const double last = median({concentric.end() - kGroup, concentric.end()});
    g_growth = last / first;
    g_vs_straight = first / straight;
    state.counters["straight_us"] = straight;
    state.counters["first50_us"] = first;
    state.counters["last50_us"] = last;
    state.counters["eccentric_us"] = median(eccentric);
    state.counters["last_vs_first"] = g_growth;
    state.counters["concentric_vs_straight"] = g_vs_straight;
    state.counters["reducers"] = reducers();
    // The first two inputs build the two lengths; the later ones repeat them.
    const double built = (concentric[0] + concentric[1]) / 2;
    const double repeat = median({concentric.begin() + 2, concentric.end()});
    state.counters["first_builds_us"] = built;
    state.counters["repeat_us"] = repeat;
    state.counters["repeat_vs_first"] = repeat / built;
    host::ui_log().clear();
    std::filesystem::remove(state_file);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ReducerRebuilds)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  int status = 0;
  if (!g_one_reducer) {
    std::fprintf(stderr, "the model does not hold exactly one reducer at the end\n");
    status = 1;
  }
  if (g_growth > kGrowthLimit) {
    std::fprintf(stderr, "cost per rebuild grows: last 50 / first 50 = %.2f (limit %.2f)\n", g_growth, kGrowthLimit);
    status = 1;
  }
  if (g_vs_straight > kStraightLimit) {
    std::fprintf(stderr, "a concentric rebuild costs %.2f straights (limit %.2f)\n", g_vs_straight, kStraightLimit);
    status = 1;
  }
  return status;
}
