// Nozzles inserted and punched one after the other, each into its own DN100
// straight, through the journal (as a designer would: a pick on the pipe
// face, then "Punch Hole"), each against its floor of bare steps right after
// it: the same tube and its filled rod swept by OpenCASCADE and the rod cut
// from a bare DN100 tube at the same place (built untimed).
//
//   BM_PunchedNozzles  500 straights, then one nozzle run that inserts and
//                      punches a DN50 nozzle into each in turn; per nozzle
//                      the ratio of its CPU time to its floor's, measured
//                      moments apart so that the machine's load falls on
//                      both; the median ratio of the first 50 and of the last
//                      50 (floor_ratio_first50, floor_ratio_last50) and
//                      their quotient (growth: the cost per nozzle must not
//                      grow with the number of parts, limit 1.3), the median
//                      CPU times of a nozzle and of its floor, and of a
//                      straight for comparison. The first nozzle's tube is
//                      built (at home, then moved), the others are copies of
//                      it: first_us against repeated_us, CPU time, punch
//                      included.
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

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <gp_Ax2.hxx>

#include "bare_annulus.hpp"
#include "bare_boolean.hpp"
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

constexpr double kPipeRo = 57.15, kPipeRi = 57.15 - 3.6, kNozzleRo = 30.15, kNozzleRi = 30.15 - 2.9, kNozzleLen = 200;

// A DN100 straight of 1000 along z from (x, 0, 0), as bare OpenCASCADE calls.
TopoDS_Shape bare_pipe(double x) {
  return BRepPrimAPI_MakePrism(bare_annulus(gp_Pnt(x, 0, 0), gp_Dir(0, 0, 1), kPipeRo, kPipeRi), gp_Vec(0, 0, 1000))
      .Shape();
}

// The bare steps of the nozzle standing at (x, 0, 400) on the pipe's axis
// along +x: its tube and its filled rod swept, the rod cut from the pipe.
void bare_nozzle(const TopoDS_Shape& pipe, double x) {
  const gp_Pnt foot(x, 0, 400);
  const gp_Vec along(kNozzleLen, 0, 0);
  benchmark::DoNotOptimize(
      BRepPrimAPI_MakePrism(bare_annulus(foot, gp_Dir(1, 0, 0), kNozzleRo, kNozzleRi), along).Shape());
  const gp_Ax2 ax(foot, gp_Dir(1, 0, 0));
  const TopoDS_Face disk =
      BRepBuilderAPI_MakeFace(gp_Pln(ax), BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(ax, kNozzleRo))));
  const TopoDS_Shape rod = BRepPrimAPI_MakePrism(disk, along).Shape();
  benchmark::DoNotOptimize(bare_cut(pipe, rod));
}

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
    std::vector<double> straights, nozzles, nozzle_walls, floors, ratios;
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
      state.PauseTiming();
      const TopoDS_Shape pipe = bare_pipe(300.0 * i);
      const double f0 = cpu_micros();
      bare_nozzle(pipe, 300.0 * i);
      floors.push_back(cpu_micros() - f0);
      ratios.push_back(nozzles.back() / floors.back());
      state.ResumeTiming();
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
    const double first = median({ratios.begin(), ratios.begin() + kGroup});
    const double last = median({ratios.end() - kGroup, ratios.end()});
    g_growth = last / first;
    state.counters["floor_ratio_first50"] = first;
    state.counters["floor_ratio_last50"] = last;
    state.counters["floor_ratio"] = median(ratios);
    state.counters["nozzle_us"] = median(nozzles);
    state.counters["floor_us"] = median(floors);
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
    std::fprintf(stderr, "cost per nozzle grows against its floor: last 50 / first 50 = %.2f (limit %.2f)\n", g_growth,
                 kGrowthLimit);
    return 1;
  }
  return 0;
}
