// Placing recognised clamps through the journal, as a designer would: a clamp
// ring in its support assembly is recognised ("Recognize Clamp"), then one
// "Move Clamp" run share-copies the assembly 500 times onto a 10 m straight,
// each copy a clamp pick and a point on the pipe.
//
//   BM_MoveClampShareCopies  reports the median time per copy over the first
//                            50 and the last 50 copies and their ratio, and
//                            the first 50 against one fv_straight build (the
//                            baseline) in the same run. The program exits with
//                            status 1 when the last 50 copies take more than
//                            1.5 times the first 50.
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

constexpr int kCopies = 500;
constexpr int kGroup = 50;
constexpr double kGrowthLimit = 1.5;
double g_growth = 0;

using fvbench::median;

using fvbench::timed_us;

// The clamp: a ring 30.15/50 x 40 along x in /Support1, its end faces recognised.
const char* const kClamp =
    "op elan_ui::create_assembly :owner / :name \"Support1\"\n"
    "op elan_ui::create_part :owner /Support1 :name \"Clamp\"\n"
    "op elan_ui::create_workplane :new :name \"Clamp_wp\" :pt_dir :origin 0,0,-500 :normal 1,0,0\n"
    "op ppg_ui::circle :cen_rad 0,0 50\n"
    "op ppg_ui::circle :cen_rad 0,0 30.15\n"
    "op elan::extrude :auto_direction :yes :keep_wp :no :sel_part /Support1/Clamp :distance 40\n"
    "fv_recognize_clamp :face1 pick /Support1/Clamp @ 0,40,-500 :face2 pick /Support1/Clamp @ 40,40,-500 complete\n";

void BM_MoveClampShareCopies(benchmark::State& state) {
  const auto state_file =
      std::filesystem::temp_directory_path() / ("fluvane_bench_recognize_" + std::to_string(::getpid()));
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(state_file);
    host::HostOptions opts;
    opts.state_file = state_file.string();
    host::start_host(opts);
    host::JournalRunner r;
    int errors = 0;
    const auto run = [&](const std::string& text) { errors += r.run_text(text, "bench.jou"); };
    // The baseline: one 10 m straight, the target of every copy.
    const double straight = timed_us([&] {
      run("fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 10000 :origin 0,0,0 :zdir dir 1,0,0 complete\n");
    });
    run(kClamp);
    run("fv_move_clamp\n");
    state.ResumeTiming();

    std::vector<double> copies;
    for (int i = 0; i < kCopies && errors == 0; ++i) {
      const std::string x = std::to_string(20 * i + 20);
      copies.push_back(timed_us([&] { run(":apart pick /Support1/Clamp :cylface pick /Straight1 @ " + x + ",0,30.15\n"); }));
    }
    run("complete\n");

    state.PauseTiming();
    const auto children = oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/"));
    // The straight, the source assembly and its copies.
    if (errors != 0 || static_cast<int>(children.size()) != kCopies + 2) {
      state.SkipWithError("the clamps were not all copied");
      break;
    }
    const double first = median({copies.begin(), copies.begin() + kGroup});
    const double last = median({copies.end() - kGroup, copies.end()});
    g_growth = last / first;
    state.counters["first50_us"] = first;
    state.counters["last50_us"] = last;
    state.counters["ratio"] = g_growth;
    state.counters["straight_us"] = straight;
    state.counters["copy_per_straight"] = first / straight;
    host::ui_log().clear();
    std::filesystem::remove(state_file);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MoveClampShareCopies)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_growth > kGrowthLimit) {
    std::fprintf(stderr, "cost per copy grows: last 50 / first 50 = %.2f (limit %.2f)\n", g_growth, kGrowthLimit);
    return 1;
  }
  return 0;
}
