// The stress-analysis export of a long run, through the journal as a designer
// would: a DIN DN50 staircase run built by the polygon pipe (a straight and an
// elbow per leg), temperature and pressure on every part, then one export
// (file name, assembly, start pick) of the whole run.
//
//   BM_Export100, BM_Export1000  time the export of runs of 100 and 1,000
//                                parts; the counters give the building time
//                                and the export's share of it (at 100 parts the
//                                three atomic file writes weigh most).
// The table at the end gives the export cost per part at 1,000 parts against
// 100 parts: the connection search and the searches along each straight go
// through indexes, so the ratio stays at or below 1. The program exits with
// status 1 when it exceeds 2, or when the file does not hold one layout record
// per part. The export's share of the building time is reported, not judged
// (the atomic writes wait for the disk).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/journal.hpp"
#include "host/registry.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "ratio_reporter.hpp"

namespace {

constexpr double kPerPartLimit = 2.0;
bool g_ok = true;
double g_share[2] = {0, 0};

std::string staircase(int legs) {
  std::string j = "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pnt1 0,0,0 :pntx";
  for (int i = 1; i <= legs; ++i) {
    const int x = 1000 * ((i + 1) / 2), y = 1000 * (i / 2);
    j += " " + std::to_string(x) + "," + std::to_string(y) + ",0";
  }
  return j + "\ncomplete\n";
}

void mark_loads() {
  const host::Value tree = host::functions().call("tl-inq-obj-tree-list", {oli::sd_pathname_to_obj("/Piping1")});
  for (const auto& o : tree.as_list()) {
    if (!oli::sd_inq_part_p(o)) continue;
    oli::sd_attach_item_attribute(o, "FV_TEMP", host::List{host::Value("T"), host::Value(20)});
    oli::sd_attach_item_attribute(o, "FV_PRESSURE", host::List{host::Value("P"), host::Value(10)});
  }
}

std::size_t layout_records(const std::string& path) {
  std::ifstream in(path);
  std::string l;
  bool layout = false;
  std::size_t n = 0;
  while (std::getline(in, l)) {
    if (layout) ++n;
    if (l == "LAYOUT") layout = true;
  }
  return n;
}

void export_run(benchmark::State& state, int parts) {
  const auto dir = std::filesystem::temp_directory_path() / ("fluvane_bench_stresslink_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string out = (dir / "plant").string();
  for (auto _ : state) {
    state.PauseTiming();
    host::HostOptions opts;
    opts.state_file = (dir / "state").string();
    host::start_host(opts);
    host::JournalRunner r;
    const auto t0 = std::chrono::steady_clock::now();
    int errors = r.run_text(staircase(parts / 2), "bench.jou");
    const double build = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    mark_loads();
    std::filesystem::remove(out + ".mbf");
    state.ResumeTiming();
    const auto t1 = std::chrono::steady_clock::now();
    errors += r.run_text("fv_export_to_stresslink :fname \"" + out +
                             "\" :a_assy pick /Piping1 :start_part pick /Piping1/Straight1 @ 10,30.15,0\ncomplete\n",
                         "bench.jou");
    const double exported = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
    state.PauseTiming();
    // One record per part, the opening record and the far end of the last elbow or straight.
    const std::size_t records = layout_records(out + ".mbf");
    if (errors != 0 || records < static_cast<std::size_t>(parts)) {
      g_ok = false;
      state.SkipWithError("the export did not write the whole run");
      break;
    }
    state.counters["build_s"] = build;
    state.counters["export_s"] = exported;
    state.counters["export_vs_build"] = exported / build;
    g_share[parts == 100 ? 0 : 1] = exported / build;
    state.counters["records"] = static_cast<double>(records);
    host::ui_log().clear();
    state.ResumeTiming();
  }
  std::filesystem::remove_all(dir);
}
void BM_Export100(benchmark::State& state) { export_run(state, 100); }
void BM_Export1000(benchmark::State& state) { export_run(state, 1000); }
BENCHMARK(BM_Export100)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export1000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double small = reporter.walls["BM_Export100"] / 100, large = reporter.walls["BM_Export1000"] / 1000;
  const double ratio = small > 0 ? large / small : 0;
  std::printf("\n%-40s %10s\n", "ratio", "value");
  std::printf("%-40s %10.2f\n", "export per part, 1,000 vs 100 parts", ratio);
  std::printf("%-40s %10.3f\n", "export vs build, 100 parts", g_share[0]);
  std::printf("%-40s %10.3f\n", "export vs build, 1,000 parts", g_share[1]);
  if (!g_ok || ratio > kPerPartLimit) return 1;
  return 0;
}
