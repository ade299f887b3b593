// Flanged and welded handwheel valves placed freely through one journal, 60 of
// each, the flanged ones with EN 1092-1 PN25 flanges on a DIN DN50 body.
//
//   BM_FlangeValves  reports the median cost of a flanged valve and of a
//                    welded one through their dialogs, their ratio, and the
//                    median of the last 20 flanged valves against the first
//                    20. The program exits with status 1 when a flanged valve
//                    costs more than 1.4 times a welded one, or the last 20
//                    flanged valves more than 1.2 times the first 20.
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

constexpr int kPerKind = 60;
constexpr int kWindow = 20;
constexpr double kOverheadLimit = 1.4;
constexpr double kGrowthLimit = 1.2;
bool g_failed = false;

using fvbench::median;

using fvbench::micros_since;

// One valve of the command per placement, each on its own row.
std::vector<double> place(host::JournalRunner& r, const char* command, double z) {
  std::vector<double> out;
  r.run_text(std::string(command) + " :pipelen 300 :wheel_at_h 300 :wheel_dia 300\n", "bench.jou");
  for (int i = 0; i < kPerKind; ++i) {
    const std::string line = ":origin 0," + std::to_string(500.0 * i) + "," + std::to_string(z) +
                             "\n:zdir\ndir 1,0,0\n:next\n";
    const auto t0 = std::chrono::steady_clock::now();
    r.run_text(line, "bench.jou");
    out.push_back(micros_since(t0));
  }
  r.run_text("complete\n", "bench.jou");
  return out;
}

int count_of(const char* typ) {
  int n = 0;
  for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")))
    if (oli::sd_inq_item_attribute(c, "FV_INFO", "Typ") == host::Value(typ)) ++n;
  return n;
}

void BM_FlangeValves(benchmark::State& state) {
  const auto state_file = std::filesystem::temp_directory_path() / ("fluvane_bench_fvalves_" + std::to_string(::getpid()));
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(state_file);
    host::HostOptions opts;
    opts.state_file = state_file.string();
    host::start_host(opts);
    host::JournalRunner r;
    state.ResumeTiming();
    const std::vector<double> welded = place(r, "fv_welding_valve_handwheel", 0);
    const std::vector<double> flanged = place(r, "fv_flange_valve_handwheel", 1000);
    const double overhead = median(flanged) / median(welded);
    const double growth = median({flanged.end() - kWindow, flanged.end()}) /
                          median({flanged.begin(), flanged.begin() + kWindow});
    state.counters["flanged_ms"] = median(flanged) / 1000;
    state.counters["welded_ms"] = median(welded) / 1000;
    state.counters["flanged_welded"] = overhead;
    state.counters["last20_first20"] = growth;
    if (overhead > kOverheadLimit || growth > kGrowthLimit) {
      std::fprintf(stderr, "flanged/welded %.2f (limit %.2f), last 20/first 20 %.2f (limit %.2f)\n", overhead,
                   kOverheadLimit, growth, kGrowthLimit);
      g_failed = true;
    }
    state.PauseTiming();
    if (count_of("F_VALVE_WHEEL") != kPerKind || count_of("W_VALVE_WHEEL") != kPerKind) {
      state.SkipWithError("the valves were not all built");
      g_failed = true;
    }
    host::ui_log().clear();
    std::filesystem::remove(state_file);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FlangeValves)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return g_failed ? 1 : 0;
}
