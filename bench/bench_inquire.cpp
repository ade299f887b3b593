// Part reports through the journal: 500 reports in one dialog run, of every
// straight of a 50-leg staircase run ten times over and of every straight of
// a 500-leg run once (DN50, bends of radius 150).
//
//   BM_InquireRun/50, BM_InquireRun/500  the time of the 500 reports (the
//                       fastest of three); counter per_report_us.
// The ratio per_report(500) / per_report(50) is printed. A report does no
// search of the model (its cost is the part's own edges, attributes and
// lines), so the ratio shows only the allocator and caches of a larger model;
// it is reported, not enforced.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <ctime>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "host/journal.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"

namespace {

constexpr int kReports = 500;
std::map<int, double> g_per_report;

std::string staircase(int legs) {
  std::string pts;
  double x = 0, y = 0;
  for (int i = 0; i < legs; ++i) {
    (i % 2 ? y : x) += 1000;
    pts += " " + std::to_string(x) + "," + std::to_string(y) + ",0";
  }
  return "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :filrad 150 :pnt1 0,0,0 :pntx" + pts +
         "\ncomplete\n";
}

void BM_InquireRun(benchmark::State& state) {
  const int legs = static_cast<int>(state.range(0));
  const auto state_file = std::filesystem::temp_directory_path() / ("fluvane_bench_inquire_" + std::to_string(::getpid()));
  double best = 0;
  int reports = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(state_file);
    host::HostOptions opts;
    opts.state_file = state_file.string();
    host::start_host(opts);
    host::JournalRunner r;
    int errors = r.run_text(staircase(legs), "bench.jou");
    std::string picks = "fv_inquire_part\n";
    reports = 0;
    for (int round = 0; round < kReports / legs; ++round)
      for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/Piping1")))
        if (oli::sd_inq_item_attribute(c, "FV_INFO", "Typ") == host::Value("STRAIGHT")) {
          picks += ":part pick " + oli::sd_inq_obj_pathname(c).as_text() + "\n";
          ++reports;
        }
    picks += "complete\n";
    host::ui_log().clear();
    state.ResumeTiming();
    const std::clock_t t0 = std::clock();
    errors += r.run_text(picks, "bench.jou");
    const double t = 1e6 * static_cast<double>(std::clock() - t0) / CLOCKS_PER_SEC;
    if (best == 0 || t < best) best = t;
    state.PauseTiming();
    if (errors != 0 || reports != kReports || host::ui_log().output_box.size() != static_cast<std::size_t>(11 * kReports)) {
      state.SkipWithError("not every straight was reported");
      break;
    }
    host::ui_log().clear();
    std::filesystem::remove(state_file);
    state.ResumeTiming();
  }
  g_per_report[legs] = best / kReports;
  state.counters["per_report_us"] = g_per_report[legs];
}
BENCHMARK(BM_InquireRun)->Arg(50)->Arg(500)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_per_report.count(50) && g_per_report.count(500)) {
    const double ratio = g_per_report[500] / g_per_report[50];
    std::printf("cost per report, 500 legs / 50 legs: %.2f\n", ratio);
  }
  return 0;
}
