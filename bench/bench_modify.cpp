// Splitting and stretching through the journal, as a designer would: one
// straight 50 m long split at a point every 100 mm from its far end, 499 cuts
// in one dialog run; the middle straight of a U stretched up and down in a
// short run and in a run of about 1,000 parts.
//
//   BM_SplitEvery100mm  reports the median time per cut over the first 50 and
//                       the last 50 cuts and their ratio. The program exits
//                       with status 1 when the last 50 take more than 1.3
//                       times the first 50 (a cut must not grow with the
//                       number of parts).
//   BM_StretchMiddleStraight/N  a U followed by a staircase, N parts in all;
//                       the median CPU time of one stretch (pick of the
//                       middle straight, move to a point), and the ratio of
//                       the long run's to the short run's (reported only).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/inquiry.hpp"
#include "host/journal.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "bench_support.hpp"

namespace {

constexpr int kCuts = 499;
constexpr int kGroup = 50;
constexpr double kGrowthLimit = 1.3;
double g_growth = 0;

using fvbench::median;

double timed(host::JournalRunner& r, const std::string& text, int& errors) {
  const auto t0 = std::chrono::steady_clock::now();
  errors += r.run_text(text, "bench.jou");
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

// A host started afresh on an empty persistent-data file.
void fresh_host(const std::filesystem::path& state_file) {
  std::filesystem::remove(state_file);
  host::HostOptions opts;
  opts.state_file = state_file.string();
  host::start_host(opts);
}

void BM_SplitEvery100mm(benchmark::State& state) {
  const auto state_file = std::filesystem::temp_directory_path() / ("fluvane_bench_modify_" + std::to_string(::getpid()));
  for (auto _ : state) {
    state.PauseTiming();
    fresh_host(state_file);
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

double cpu_micros() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

std::map<long, double> g_stretch_us;  // parts in the run -> median CPU time per stretch

// The U (0,0,1000) (0,0,0) (1000,0,0) (1000,0,1000), then steps of 500 along
// +x and +z in turn until the run holds about `parts` parts (2 per point).
std::string route(long parts) {
  std::string pts = "0,0,1000 0,0,0 1000,0,0 1000,0,1000";
  double x = 1000, z = 1000;
  for (long n = 5; n + 2 <= parts; n += 2) {
    ((n / 2) % 2 == 0 ? x : z) += 500;
    pts += " " + std::to_string(x) + ",0," + std::to_string(z);
  }
  return pts;
}

void BM_StretchMiddleStraight(benchmark::State& state) {
  const auto state_file =
      std::filesystem::temp_directory_path() / ("fluvane_bench_stretch_" + std::to_string(::getpid()));
  constexpr int kStretches = 9;
  for (auto _ : state) {
    state.PauseTiming();
    fresh_host(state_file);
    host::JournalRunner r;
    std::string points = route(state.range(0));
    points.replace(points.find(' '), 1, " :pntx ");
    int errors = r.run_text("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :filrad 150 :pnt1 " +
                                points +
                                "\ncomplete\n",
                            "bench.jou");
    long parts = 0;
    host::Value middle;
    for (const auto& a : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")))
      if (oli::sd_inq_assembly_p(a))
        for (const auto& c : oli::sd_inq_obj_children(a)) {
          ++parts;
          const auto box = oli::sd_inq_exact_box(c);
          if (box && box->first.x > 100 && box->second.x < 900 && box->second.z < 100) middle = c;
        }
    state.ResumeTiming();
    std::vector<double> times;
    const std::string path = oli::sd_inq_obj_pathname(middle).as_text();
    for (int i = 0; i < kStretches && errors == 0 && !middle.is_nil(); ++i) {
      const double z = i % 2 == 0 ? 0 : 300;  // where the straight stands now
      const double c0 = cpu_micros();
      errors += r.run_text("fv_stretch_simple_straight\n:aface\npick " + path + " @ 500,0," + std::to_string(z + 30.15) +
                               "\n:to_pnt 500,0," + std::to_string(300 - z) + "\ncomplete\n",
                           "bench.jou");
      times.push_back(cpu_micros() - c0);
    }
    state.PauseTiming();
    if (errors != 0 || middle.is_nil() || oli::sd_inq_exact_box(middle)->second.z < 300) {
      state.SkipWithError("the middle straight was not stretched");
      break;
    }
    g_stretch_us[parts] = median(times);
    state.counters["parts"] = static_cast<double>(parts);
    state.counters["stretch_us"] = median(times);
    host::ui_log().clear();
    std::filesystem::remove(state_file);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StretchMiddleStraight)->Arg(10)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_stretch_us.size() == 2)
    std::printf("stretch in a %ld-part run / in a %ld-part run: %.2f\n", g_stretch_us.rbegin()->first,
                g_stretch_us.begin()->first, g_stretch_us.rbegin()->second / g_stretch_us.begin()->second);
  if (g_growth > kGrowthLimit) {
    std::fprintf(stderr, "cost per cut grows: last 50 / first 50 = %.2f (limit %.2f)\n", g_growth, kGrowthLimit);
    return 1;
  }
  return 0;
}
