// What the journal-driven benchmarks share: medians, timings of inputs run
// through the journal, and a host session of their own.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "host/journal.hpp"
#include "host/session.hpp"

namespace fvbench {

// Runs the benchmarks the command line asks for; false for an argument it does not know.
inline bool run_benchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return true;
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

inline double micros_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

// The time f takes, in microseconds.
template <class F>
double timed_us(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return micros_since(t0);
}

// CPU time of this thread in microseconds: on a shared machine, wall time
// measures its load more than the work.
inline double cpu_micros() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

// The CPU time f takes on this thread, in microseconds.
template <class F>
double cpu_us(F&& f) {
  const double c0 = cpu_micros();
  f();
  return cpu_micros() - c0;
}

// Runs each line as one input and answers the CPU time of each, in microseconds.
inline std::vector<double> cpu_timed(host::JournalRunner& r, const std::vector<std::string>& lines, int& errors) {
  std::vector<double> out;
  out.reserve(lines.size());
  for (const auto& line : lines) out.push_back(cpu_us([&] { errors += r.run_text(line, "bench.jou"); }));
  return out;
}

// Runs each line as one input and answers the time of each, in microseconds.
inline std::vector<double> timed(host::JournalRunner& r, const std::vector<std::string>& lines, int& errors) {
  std::vector<double> out;
  out.reserve(lines.size());
  for (const auto& line : lines) {
    const auto t0 = std::chrono::steady_clock::now();
    errors += r.run_text(line, "bench.jou");
    out.push_back(micros_since(t0));
  }
  return out;
}

// The first build of a size (nothing kept before it) against the median of
// its repeats: counters first_us, repeated_us and repeated_per_first.
inline void report_first_and_repeated(benchmark::State& state, const std::vector<double>& times) {
  if (times.size() < 2) return;
  const double first = times.front(), repeated = median({times.begin() + 1, times.end()});
  state.counters["first_us"] = first;
  state.counters["repeated_us"] = repeated;
  state.counters["repeated_per_first"] = repeated / first;
}

}  // namespace fvbench
