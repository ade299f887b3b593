// The console reporter of the ratio benchmarks: keeps the CPU and wall times
// of this run (the median when the benchmarks are repeated, else the one
// measurement) for the table of ratios printed at the end.
#pragma once

#include <benchmark/benchmark.h>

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
      } else if (r.run_type == Run::RT_Iteration && !medians[name]) {
        keep(name, r);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times, walls;
  std::map<std::string, bool> medians;

private:
  void keep(const std::string& name, const Run& r) {
    times[name] = r.GetAdjustedCPUTime();
    walls[name] = r.GetAdjustedRealTime();
  }
};
