// The console reporter of the ratio benchmarks: keeps the CPU and wall times
// of this run (the median when the benchmarks are repeated, else the one
// measurement) for the table of ratios printed at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.error_occurred) continue;
      const std::string name = r.run_name.function_name;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        keep(name, r);
        medians[name] = true;
      } else if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "max") {
        slowest[name] = r.GetAdjustedCPUTime();
      } else if (r.run_type == Run::RT_Iteration && !medians[name]) {
        keep(name, r);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times, walls;
  std::map<std::string, bool> medians;
  // The slowest round's CPU time of benchmarks that compute a "max" (slowest_round).
  std::map<std::string, double> slowest;

private:
  // A benchmark that times a child process gives the child's figures as the
  // counters "cpu_ms" and "wall_ms" (its unit milliseconds).
  void keep(const std::string& name, const Run& r) {
    const auto cpu = r.counters.find("cpu_ms"), wall = r.counters.find("wall_ms");
    const bool child = cpu != r.counters.end() && wall != r.counters.end();
    times[name] = child ? cpu->second.value : r.GetAdjustedCPUTime();
    walls[name] = child ? wall->second.value : r.GetAdjustedRealTime();
  }
};

// Prints the CPU and wall-time ratios of this run for pairs {a, b, target}:
// a's time over b's, with a's CPU time and the target text.
template <class Pairs>
void print_ratios(RatioReporter& rep, const Pairs& pairs) {
  std::printf("\nratios of this run: CPU time, wall time\n");
  for (const auto& p : pairs) {
    const auto a = rep.times.find(p[0]);
    const auto b = rep.times.find(p[1]);
    if (a == rep.times.end() || b == rep.times.end() || b->second <= 0 || rep.walls[p[1]] <= 0) continue;
    std::printf("  %-18s / %-20s %5.2f  %5.2f  (%.3g ms CPU; target <= %s)\n", p[0], p[1], a->second / b->second,
                rep.walls[p[0]] / rep.walls[p[1]], a->second, p[2]);
  }
}

// Prints the CPU times of this run for rows {name, target}: the median, and
// the slowest round where the benchmark keeps it (a target every build meets).
template <class Rows>
void print_times(RatioReporter& rep, const Rows& rows) {
  std::printf("\nCPU times of this run\n");
  for (const auto& r : rows) {
    const auto t = rep.times.find(r[0]);
    if (t == rep.times.end()) continue;
    const auto s = rep.slowest.find(r[0]);
    if (s == rep.slowest.end()) std::printf("  %-40s %7.1f ms CPU (target <= %s)\n", r[0], t->second, r[1]);
    else std::printf("  %-40s %7.1f ms CPU, slowest %7.1f (target <= %s)\n", r[0], t->second, s->second, r[1]);
  }
}

// Keeps the slowest of a benchmark's rounds as its "max" (print_times shows it).
inline benchmark::internal::Benchmark* slowest_round(benchmark::internal::Benchmark* b) {
  return b->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

// The main of a ratio benchmark: runs the benchmarks asked for and prints
// the ratios of the pairs.
template <class Pairs>
int run_with_ratios(int argc, char** argv, const Pairs& pairs) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  print_ratios(rep, pairs);
  benchmark::Shutdown();
  return 0;
}

// The main of a ratio benchmark measured in rounds (nine unless
// --benchmark_repetitions says otherwise): every benchmark's rounds run in one
// shuffled order, so that a load that comes and goes falls on a component and
// on its floor alike, and their medians are compared. `warm_up` runs first,
// untimed: what a process pays once (its tables, OpenCASCADE's statics, the
// libraries' pages) is no component's cost.
template <class Pairs, class Rows = std::vector<std::array<const char*, 2>>>
int run_rounds_with_ratios(int argc, char** argv, const Pairs& pairs, void (*warm_up)(), const Rows& times = {}) {
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  static char rounds[] = "--benchmark_repetitions=9";
  static char medians[] = "--benchmark_display_aggregates_only=true";
  std::vector<char*> args(argv, argv + argc);
  args.insert(args.begin() + (argc > 0 ? 1 : 0), {interleave, rounds, medians});
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
  warm_up();
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  print_ratios(rep, pairs);
  if (!std::empty(times)) print_times(rep, times);
  benchmark::Shutdown();
  return 0;
}

// The main of first builds against their floors size by size: "<first><key>"
// and "<floor><key>" for every size, in rounds, one ratio per size (target 1.2).
template <class Size, std::size_t N>
int run_sizes_in_rounds(int argc, char** argv, const Size (&sizes)[N], const char* first,
                        void (*first_fn)(benchmark::State&, const Size&), const char* floor,
                        void (*floor_fn)(benchmark::State&, const Size&), void (*warm_up)()) {
  static std::vector<std::string> names;
  for (const Size& size : sizes)
    for (const char* what : {first, floor}) names.push_back(what + std::string(size.key));
  std::vector<std::array<const char*, 3>> pairs;
  for (std::size_t i = 0; i < N; ++i) {
    benchmark::RegisterBenchmark(names[2 * i].c_str(), first_fn, sizes[i])
        ->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1);
    benchmark::RegisterBenchmark(names[2 * i + 1].c_str(), floor_fn, sizes[i])
        ->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1);
    pairs.push_back({names[2 * i].c_str(), names[2 * i + 1].c_str(), "1.2"});
  }
  return run_rounds_with_ratios(argc, argv, pairs, warm_up);
}
