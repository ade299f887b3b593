// Horizontal hangers through the journal as a designer places them: 500
// straights (the baseline, one fv_straight run with Next), then one hanger
// dialog with 500 picks, each on its own straight.
//
//   BM_HorizontalHangers  reports the median CPU time per pick of the first and the
//                         last 50 hangers, their ratio, and a hanger against a
//                         straight of the same session. The program exits with
//                         status 1 when the model does not hold 500 holders at
//                         the end, or when the last 50 take more than 1.3 times
//                         the first 50 (no pick may scan the whole model).
//                         The first hanger is built (at home, then moved), the
//                         others are copies of its parts: first_us against
//                         repeated_us.
//   BM_Anchors            100 anchors with all eight legs, one on the end of
//                         each straight of one dialog (pick, All Fix, Next):
//                         the first anchor built against its repeats.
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

constexpr int kSupports = 500;
constexpr int kGroup = 50;
constexpr double kGrowthLimit = 1.3;
double g_growth = 0;
int g_holders = 0;

using fvbench::median;


int holders() {
  int n = 0;
  for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/"))) n += oli::sd_inq_assembly_p(c) ? 1 : 0;
  return n;
}

// A session of its own: the host started afresh on a new state file.
void start_session(const std::filesystem::path& state_file) {
  std::filesystem::remove(state_file);
  host::HostOptions opts;
  opts.state_file = state_file.string();
  host::start_host(opts);
}

// n DN50 straights along x, 200 apart (/Straight1 at y = 0), one fv_straight
// run with Next; the CPU time of each after the first.
std::vector<double> straights(host::JournalRunner& r, int n, int& errors) {
  errors += r.run_text("fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 1000 :origin 0,0,0 :zdir dir 1,0,0\n",
                       "bench.jou");
  std::vector<std::string> lines;
  for (int i = 1; i < n; ++i) lines.push_back(":next :origin 0," + std::to_string(200 * i) + ",0 :zdir dir 1,0,0\n");
  std::vector<double> times = fvbench::cpu_timed(r, lines, errors);
  errors += r.run_text("complete\n", "bench.jou");
  return times;
}

void BM_HorizontalHangers(benchmark::State& state) {
  const auto state_file =
      std::filesystem::temp_directory_path() / ("fluvane_bench_hangers_" + std::to_string(::getpid()));
  for (auto _ : state) {
    state.PauseTiming();
    start_session(state_file);
    host::JournalRunner r;
    int errors = 0;

    // The baseline: the straights the hangers go on.
    const double straight = median(straights(r, kSupports, errors));

    errors += r.run_text("fv_pipe_hanger_horizontal\n", "bench.jou");
    std::vector<std::string> lines;
    for (int i = 0; i < kSupports; ++i)
      lines.push_back(":pipe pick /Straight" + std::to_string(i + 1) + " @ 400," + std::to_string(200 * i) +
                      ",30.15\n");
    fv::forget_kept_parts();
    state.ResumeTiming();
    const std::vector<double> picks = fvbench::cpu_timed(r, lines, errors);
    state.PauseTiming();
    errors += r.run_text("complete\n", "bench.jou");

    g_holders = holders();
    if (errors != 0) {
      state.SkipWithError("the inputs were not all taken");
      break;
    }
    const double first = median({picks.begin(), picks.begin() + kGroup});
    const double last = median({picks.end() - kGroup, picks.end()});
    g_growth = last / first;
    state.counters["straight_us"] = straight;
    state.counters["first50_us"] = first;
    state.counters["last50_us"] = last;
    state.counters["last_vs_first"] = g_growth;
    state.counters["hanger_vs_straight"] = first / straight;
    state.counters["holders"] = g_holders;
    fvbench::report_first_and_repeated(state, picks);
    host::ui_log().clear();
    std::filesystem::remove(state_file);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_HorizontalHangers)->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr int kAnchors = 100;

void BM_Anchors(benchmark::State& state) {
  const auto state_file =
      std::filesystem::temp_directory_path() / ("fluvane_bench_anchors_" + std::to_string(::getpid()));
  for (auto _ : state) {
    state.PauseTiming();
    start_session(state_file);
    host::JournalRunner r;
    int errors = 0;
    straights(r, kAnchors, errors);
    errors += r.run_text("fv_put_anchor\n", "bench.jou");
    std::vector<std::string> lines;
    for (int i = 0; i < kAnchors; ++i)
      lines.push_back(":anchoredge pick /Straight" + std::to_string(i + 1) + " @ 1000," + std::to_string(200 * i) +
                      ",30.15\n:all-fix :on\n:next\n");
    fv::forget_kept_parts();
    state.ResumeTiming();
    const std::vector<double> anchors = fvbench::cpu_timed(r, lines, errors);
    state.PauseTiming();
    errors += r.run_text("complete\n", "bench.jou");
    const int built = static_cast<int>(oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/Anchors_and_guides")).size());
    if (errors != 0 || built != kAnchors) {
      state.SkipWithError("the anchors were not all built");
      break;
    }
    fvbench::report_first_and_repeated(state, anchors);
    host::ui_log().clear();
    std::filesystem::remove(state_file);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Anchors)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  int status = 0;
  if (g_holders != kSupports) {
    std::fprintf(stderr, "the model holds %d holders, not %d\n", g_holders, kSupports);
    status = 1;
  }
  if (g_growth > kGrowthLimit) {
    std::fprintf(stderr, "cost per hanger grows: last 50 / first 50 = %.2f (limit %.2f)\n", g_growth, kGrowthLimit);
    status = 1;
  }
  return status;
}
