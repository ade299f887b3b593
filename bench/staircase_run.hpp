// The ratio benchmarks on whole runs: a staircase run of DN50 straights
// (each leg 1000 long, bends of radius 150, turning left and right) is routed
// in a fresh host, then one journal text is timed on it (process CPU time, so
// that other load on the machine counts less). The cost per item on a 50-leg
// and a 500-leg run, and their ratio, say whether a command's cost per pipe
// grows with the size of the run.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "host/journal.hpp"
#include "host/session.hpp"
#include "host/ui.hpp"

namespace staircase {

// The run at height z (mm).
inline std::string route(int legs, double z = 0) {
  const std::string at = z == 0 ? "0" : std::to_string(z);
  std::string pts;
  double x = 0, y = 0;
  for (int i = 0; i < legs; ++i) {
    (i % 2 ? y : x) += 1000;
    pts += " " + std::to_string(x) + "," + std::to_string(y) + "," + at;
  }
  return "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :filrad 150 :pnt1 0,0," + at + " :pntx" + pts +
         "\ncomplete\n";
}

// Cost per item (us) by number of legs, filled by measure().
inline std::map<int, double>& per_item() {
  static std::map<int, double> m;
  return m;
}

// For each iteration: a fresh host with the run of state.range(0) legs (and
// what setup(legs) adds to it, untimed), then text(legs) timed; check(legs)
// must hold afterwards. The fastest iteration, divided by items(legs), is the
// cost per item, which it answers (0 when the run failed).
inline double measure(benchmark::State& state, const std::function<std::string(int)>& text,
                      const std::function<bool(int)>& check, const std::function<int(int)>& items,
                      const std::function<std::string(int)>& setup = {}) {
  const int legs = static_cast<int>(state.range(0));
  const auto state_file = std::filesystem::temp_directory_path() / ("fluvane_bench_run_" + std::to_string(::getpid()));
  double best = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(state_file);
    host::HostOptions opts;
    opts.state_file = state_file.string();
    host::start_host(opts);
    host::JournalRunner r;
    int errors = r.run_text(route(legs), "bench.jou");
    if (setup) errors += r.run_text(setup(legs), "bench.jou");
    const std::string t = text(legs);
    host::ui_log().clear();
    state.ResumeTiming();
    const std::clock_t t0 = std::clock();
    errors += r.run_text(t, "bench.jou");
    const double us = 1e6 * static_cast<double>(std::clock() - t0) / CLOCKS_PER_SEC;
    state.PauseTiming();
    if (best == 0 || us < best) best = us;
    const bool ok = errors == 0 && check(legs);
    host::ui_log().clear();
    std::filesystem::remove(state_file);
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError("the run was not worked off whole");
      return 0;
    }
  }
  per_item()[legs] = best / items(legs);
  state.counters["per_item_us"] = per_item()[legs];
  return per_item()[legs];
}

// Runs the benchmarks the arguments name: false for an argument it does not know.
inline bool run_benchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return true;
}

// Runs the benchmarks, prints the ratio per_item(500) / per_item(50) and,
// with a limit above 0, exits with 1 when the ratio is above it.
inline int ratio_main(int argc, char** argv, const char* what, double limit) {
  if (!run_benchmarks(argc, argv)) return 1;
  auto& m = per_item();
  if (!m.count(50) || !m.count(500)) return 0;
  const double ratio = m[500] / m[50];
  if (limit <= 0) {
    std::printf("cost per %s, 500 legs / 50 legs: %.2f\n", what, ratio);
    return 0;
  }
  std::printf("cost per %s, 500 legs / 50 legs: %.2f (limit %.2f)\n", what, ratio, limit);
  return ratio > limit ? 1 : 0;
}

}  // namespace staircase
