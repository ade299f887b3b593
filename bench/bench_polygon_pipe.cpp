// Routing a long pipe run through the "Polygon Pipe" dialog
// (qel_create_polygon_pipe) by journal, as a designer would: type and size,
// the start point, then one next point after the other. Every next point
// builds a leg: the straight up to the corner and the elbow there (both with
// their attributes and wire edges).
//
//   BM_PolygonPipeRun  200 points (DN50, DIN) on random right-angle turns from
//                      a fixed seed; reports the mean time per leg and the
//                      median time per leg of the first 20 and of the last 20
//                      legs, and their ratio. The cost per leg must not grow
//                      with the length of the run: the program exits with
//                      status 1 when the last 20 take more than 1.5 times the
//                      first 20.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/dialog/engine.hpp"
#include "host/journal.hpp"
#include "host/model.hpp"
#include "host/registry.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"

namespace {

constexpr int kPoints = 200;  // next points after the start point: one leg each
constexpr int kGroup = 20;
constexpr double kLimit = 1.5;
double g_ratio = 0;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The corners of the run: from the origin, legs of 1000, 1500 or 2000 mm, each
// turning by a right angle from the one before (never straight on, never
// back). A small linear congruential generator keeps the run the same on
// every machine and library.
std::vector<std::array<long, 3>> corners(int n) {
  std::uint32_t seed = 20261216u;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  std::vector<std::array<long, 3>> out;
  std::array<long, 3> p{0, 0, 0};
  int axis = -1;  // axis of the leg before
  for (int i = 0; i < n; ++i) {
    int a = static_cast<int>(next() % 3);
    if (a == axis) a = (a + 1 + static_cast<int>(next() % 2)) % 3;
    const long sign = (next() % 2) ? 1 : -1;
    const long len = 1000 + 500 * static_cast<long>(next() % 3);
    p[static_cast<std::size_t>(a)] += sign * len;
    axis = a;
    out.push_back(p);
  }
  return out;
}

std::string coords(const std::array<long, 3>& p) {
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

void BM_PolygonPipeRun(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  const auto state_file =
      std::filesystem::temp_directory_path() / ("fluvane_bench_polygon_" + std::to_string(::getpid()));
  const auto pts = corners(points);
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(state_file);
    host::HostOptions opts;
    opts.state_file = state_file.string();
    host::start_host(opts);
    host::JournalRunner r;
    std::vector<double> per;
    per.reserve(pts.size());
    int errors = r.run_text("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pnt1 0,0,0 :pntx\n",
                            "bench.jou");
    state.ResumeTiming();
    for (std::size_t i = 0; i < pts.size() && errors == 0; ++i) {
      const std::string line = coords(pts[i]) + "\n";
      const auto t0 = std::chrono::steady_clock::now();
      errors += r.run_text(line, "bench.jou");
      per.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    state.PauseTiming();
    r.run_text("complete\n", "bench.jou");
    // One straight per point and one elbow per corner.
    std::size_t straights = 0, elbows = 0;
    const std::string sname = host::settings().text("straight_name");
    const std::string ename = host::settings().text("elbow_name");
    for (const auto& assy : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")))
      for (const auto& c : oli::sd_inq_obj_children(assy)) {
        const host::Value n = oli::sd_inq_obj_basename(c);
        if (!n.is_text()) continue;
        if (n.as_text().rfind(sname, 0) == 0) ++straights;
        if (n.as_text().rfind(ename, 0) == 0) ++elbows;
      }
    if (errors != 0 || straights != pts.size() || elbows + 1 != pts.size()) {
      std::fprintf(stderr, "errors %d, straights %zu, elbows %zu\n", errors, straights, elbows);
      state.SkipWithError("the run was not built");
      break;
    }
    double sum = 0;
    for (double t : per) sum += t;
    const double first = median({per.begin() + 1, per.begin() + 1 + kGroup});  // the first leg has no elbow
    const double last = median({per.end() - kGroup, per.end()});
    g_ratio = last / first;
    state.counters["per_leg_us"] = sum / static_cast<double>(per.size());
    state.counters["first20_us"] = first;
    state.counters["last20_us"] = last;
    state.counters["ratio"] = g_ratio;
    host::ui_log().clear();
    std::filesystem::remove(state_file);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PolygonPipeRun)->Arg(kPoints)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_ratio > kLimit) {
    std::fprintf(stderr, "cost per leg grows: last 20 / first 20 = %.2f (limit %.2f)\n", g_ratio, kLimit);
    return 1;
  }
  return 0;
}
