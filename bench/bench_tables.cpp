// Reading component tables against a plain line-by-line read of the same file
// with the host's line reader.
//
// The paired benchmarks alternate the two reads in every iteration, so that
// load on the machine hits both alike, and report both times and their ratio:
//   BM_ElbowTableVsPlainRead  the largest pipe or elbow table (the ANSI elbows,
//                             pipdat22.dat) parsed by read_elbow_data (its
//                             kept parse forgotten first), as the first read
//                             of the file in a session: reported only
//   BM_TeeTableVsPlainRead    the largest table of all (the ANSI tees,
//                             pipdat26.dat), whose rows are also stored with
//                             their ends swapped, parsed: reported only
//   BM_KeptElbowTableVsPlainRead  read_elbow_data of the unchanged file, from
//                             its kept parse, as every read after the first;
//                             must stay under the plain read of the file: the
//                             program exits with status 1 otherwise
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "fv/table_cache.hpp"
#include "fv/tables.hpp"
#include "host/files.hpp"
#include "host/registry.hpp"
#include "host/ui.hpp"

namespace {

const std::string kDataDir = std::string(FV_SOURCE_INSTALL_DIR) + "/data";
constexpr const char* kElbowFile = "pipdat22.dat";
constexpr const char* kTeeFile = "pipdat26.dat";
constexpr double kLimit = 1.0;  // a kept parse against reading the file

std::size_t plain_read(const std::string& path) {
  host::LineReader in(path);
  std::string line;
  std::size_t bytes = 0;
  while (in.read_line(line)) bytes += line.size();
  return bytes;
}

std::size_t read_kept_elbows() { return fv::read_elbow_data(kElbowFile) ? fv::all_elbows().size() : 0; }
std::size_t read_elbows() {
  fv::forget_table_parses();
  return read_kept_elbows();
}
std::size_t read_tees() {
  fv::forget_table_parses();
  return fv::read_tee_data(kTeeFile) ? fv::all_tees().size() : 0;
}

void set_up() {
  host::settings().set("fv_data_path", kDataDir);
  host::ui_log().clear();
}

void BM_PlainLineRead(benchmark::State& state, const char* file) {
  const std::string path = kDataDir + "/" + file;
  for (auto _ : state) benchmark::DoNotOptimize(plain_read(path));
}
BENCHMARK_CAPTURE(BM_PlainLineRead, pipdat22, kElbowFile);
BENCHMARK_CAPTURE(BM_PlainLineRead, pipdat26, kTeeFile);

void BM_ReadStraightData(benchmark::State& state) {
  set_up();
  for (auto _ : state) {
    fv::forget_table_parses();
    benchmark::DoNotOptimize(fv::read_straight_data("pipdat21.dat"));
  }
  if (fv::all_straights().empty()) state.SkipWithError("the table was not read");
}
BENCHMARK(BM_ReadStraightData);

void BM_ReadElbowData(benchmark::State& state) {
  set_up();
  for (auto _ : state) benchmark::DoNotOptimize(read_elbows());
  if (fv::all_elbows().empty()) state.SkipWithError("the table was not read");
}
BENCHMARK(BM_ReadElbowData);

void BM_ReadTeeData(benchmark::State& state) {
  set_up();
  for (auto _ : state) benchmark::DoNotOptimize(read_tees());
  if (fv::all_tees().empty()) state.SkipWithError("the table was not read");
}
BENCHMARK(BM_ReadTeeData);

// Alternates a plain read of file and read_table, and reports both and the ratio.
void paired(benchmark::State& state, const char* file, const std::function<std::size_t()>& read_table) {
  set_up();
  using clock = std::chrono::steady_clock;
  const std::string path = kDataDir + "/" + file;
  clock::duration plain{}, table{};
  std::size_t rows = 0;
  for (auto _ : state) {
    const auto t0 = clock::now();
    benchmark::DoNotOptimize(plain_read(path));
    const auto t1 = clock::now();
    benchmark::DoNotOptimize(rows = read_table());
    const auto t2 = clock::now();
    plain += t1 - t0;
    table += t2 - t1;
  }
  if (rows == 0) state.SkipWithError("the table was not read");
  const double n = static_cast<double>(state.iterations());
  state.counters["plain_us"] = std::chrono::duration<double, std::micro>(plain).count() / n;
  state.counters["table_us"] = std::chrono::duration<double, std::micro>(table).count() / n;
  state.counters["ratio"] = std::chrono::duration<double>(table) / std::chrono::duration<double>(plain);
}

void BM_ElbowTableVsPlainRead(benchmark::State& state) { paired(state, kElbowFile, read_elbows); }
BENCHMARK(BM_ElbowTableVsPlainRead)->MinTime(1.0);

void BM_TeeTableVsPlainRead(benchmark::State& state) { paired(state, kTeeFile, read_tees); }
BENCHMARK(BM_TeeTableVsPlainRead)->MinTime(1.0);

void BM_KeptElbowTableVsPlainRead(benchmark::State& state) { paired(state, kElbowFile, read_kept_elbows); }
BENCHMARK(BM_KeptElbowTableVsPlainRead)->MinTime(1.0);

// Prints as the console reporter does and keeps the ratios of the paired runs.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> ratios;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.error_occurred) continue;
      if (const auto it = r.counters.find("ratio"); it != r.counters.end())
        ratios[r.run_name.function_name] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  int status = 0;
  if (const auto it = reporter.ratios.find("BM_TeeTableVsPlainRead"); it != reporter.ratios.end())
    std::printf("%s (tees, stored twice): reader / plain read = %.2f\n", kTeeFile, it->second);
  if (const auto it = reporter.ratios.find("BM_ElbowTableVsPlainRead"); it != reporter.ratios.end())
    std::printf("%s (elbows, parsed): reader / plain read = %.2f\n", kElbowFile, it->second);
  if (const auto it = reporter.ratios.find("BM_KeptElbowTableVsPlainRead"); it != reporter.ratios.end()) {
    std::printf("%s (elbows, kept parse): reader / plain read = %.2f (limit %.1f)\n", kElbowFile, it->second, kLimit);
    if (it->second >= kLimit) status = 1;
  }
  return status;
}
