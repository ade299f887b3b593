// Nozzles inserted and punched one after the other, each into its own DN100
// straight, through the journal (as a designer would: a pick on the pipe
// face, then "Punch Hole"), against the straight's own build in the same run.
//
//   BM_PunchedNozzles  500 straights, then one nozzle run that inserts and
//                      punches a DN50 nozzle into each in turn; the median
//                      CPU time per nozzle of the first 50 and of the last 50
//                      and their ratio (the cost per nozzle must not grow with
//                      the number of parts: limit 1.3), and the median CPU
//                      time per straight for comparison. The ratio is taken
//                      on the thread's CPU time: wall time minutes apart on a
//                      shared machine measures its load, not the nozzle.
//                      The first nozzle's tube is built (at home, then
//                      moved), the others are copies of it: first_us against
//                      repeated_us, CPU time, punch included.
// The program exits with status 1 when the limit is exceeded.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fv/kept_parts.hpp"
#include "host/inquiry.hpp"
#include "host/journal.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "bench_support.hpp"

namespace {

constexpr int kPipes = 500;
constexpr int kGroup = 50;
constexpr double kGrowthLimit = 1.3;
double g_growth = 0;

using fvbench::median;

using fvbench::cpu_micros;

using fvbench::micros_since;

void BM_PunchedNozzles(benchmark::State& state) {
  const auto state_file =
      std::filesystem::temp_directory_path() / ("fluvane_bench_nozzle_" + std::to_string(::getpid()));
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(state_file);
    host::HostOptions opts;
    opts.state_file = state_file.string();
    host::start_host(opts);
    host::JournalRunner r;
    r.set_stop_on_error(false);
    std::vector<double> straights, nozzles, nozzle_walls;
    int errors = 0;
    for (int i = 0; i < kPipes; ++i) {
      const std::string line = "fv_straight :normreihe \"DIN\" :dia1 \"DN100\" :pipelen 1000 :origin " +
                               std::to_string(300 * i) + ",0,0 :zdir dir 0,0,1\ncomplete\n";
      const double c0 = cpu_micros();
      errors += r.run_text(line, "bench.jou");
      straights.push_back(cpu_micros() - c0);
    }
    errors += r.run_text("fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 200\n", "bench.jou");
    fv::forget_kept_parts();
    state.ResumeTiming();
    for (int i = 0; i < kPipes && errors == 0; ++i) {
      const std::string line = ":insert_to_part pick /Straight" + std::to_string(i + 1) + " @ " +
                               std::to_string(300 * i + 57.15) + ",0,400\n:punch-hole\n";
      const auto t0 = std::chrono::steady_clock::now();
      const double c0 = cpu_micros();
      errors += r.run_text(line, "bench.jou");
      nozzles.push_back(cpu_micros() - c0);
      nozzle_walls.push_back(micros_since(t0));
    }
    r.run_text("complete\n", "bench.jou");
    state.PauseTiming();
    int parts = 0;
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/"))) parts += oli::sd_inq_part_p(c);
    if (errors != 0 || parts != 2 * kPipes) {
      std::fprintf(stderr, "errors %d, parts %d\n", errors, parts);
      for (const auto& m : host::ui_log().messages) std::fprintf(stderr, "%s\n", m.c_str());
      state.SkipWithError("the nozzles were not all built");
      break;
    }
    const double first = median({nozzles.begin(), nozzles.begin() + kGroup});
    const double last = median({nozzles.end() - kGroup, nozzles.end()});
    g_growth = last / first;
    state.counters["first50_us"] = first;
    state.counters["last50_us"] = last;
    state.counters["straight_us"] = median(straights);
    state.counters["growth"] = g_growth;
    fvbench::report_first_and_repeated(state, nozzles);
    state.counters["wall_growth"] =
        median({nozzle_walls.end() - kGroup, nozzle_walls.end()}) / median({nozzle_walls.begin(), nozzle_walls.begin() + kGroup});
    host::ui_log().clear();
    std::filesystem::remove(state_file);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PunchedNozzles)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_growth > kGrowthLimit) {
    std::fprintf(stderr, "cost per nozzle grows: last 50 / first 50 = %.2f (limit %.2f)\n", g_growth, kGrowthLimit);
    return 1;
  }
  return 0;
}
