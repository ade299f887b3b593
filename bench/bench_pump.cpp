// Placing pumps through the journal, as a designer would: one pump dialog that
// picks a pump in the ISO 3661 table and builds 100 pumps with "Next", each at
// its own origin.
//
//   BM_PumpsWithNext  reports the median CPU time per pump over the first 10 and
//                     the last 10 pumps and their ratio, and the dialog start
//                     (both tables read into host tables, the flange section
//                     loaded) against a plain read of the same two files. The
//                     program exits with status 1 when the last 10 pumps take
//                     more than 1.3 times the first 10. The first pump is
//                     built (at home, then moved); the 99 after it are copies
//                     of its solid: first_us against repeated_us.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fv/kept_parts.hpp"
#include "fv/pump_tables.hpp"
#include "host/journal.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "bench_support.hpp"

namespace {

constexpr int kPumps = 100;
constexpr int kGroup = 10;
constexpr double kGrowthLimit = 1.3;
double g_growth = 0;

using fvbench::median;

using fvbench::timed_us;

void BM_PumpsWithNext(benchmark::State& state) {
  const auto state_file =
      std::filesystem::temp_directory_path() / ("fluvane_bench_pump_" + std::to_string(::getpid()));
  const std::string data = host::default_install_dir() + "/data/";
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(state_file);
    host::HostOptions opts;
    opts.state_file = state_file.string();
    host::start_host(opts);
    host::JournalRunner r;
    int errors = 0;
    const auto run = [&](const std::string& text) { errors += r.run_text(text, "bench.jou"); };
    const double plain = timed_us([&] {
      fv::read_pump_table(data + "pump_iso_3661_baseplate1.dat", fv::baseplate_layout());
      fv::read_pump_table(data + "pump_iso_3661_dimensions.dat", fv::pump_dimensions_layout());
    });
    const double start = timed_us([&] { run("fv_pump\n"); });
    run(":pump_table table-select \"FV_PUMP_D\" 5 9 :zdir dir 0,0,1 :basedir dir 1,0,0\n");
    fv::forget_kept_parts();
    state.ResumeTiming();

    std::vector<double> pumps;
    for (int i = 0; i < kPumps && errors == 0; ++i)
      pumps.push_back(fvbench::cpu_us([&] { run(":origin 0," + std::to_string(1000 * i) + ",0 :next\n"); }));
    run("cancel\n");

    state.PauseTiming();
    int built = 0;
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")))
      if (oli::sd_inq_item_attribute(c, "FV_INFO", "Typ") == host::Value("PUMP")) ++built;
    if (errors != 0 || built != kPumps) {
      state.SkipWithError("the pumps were not all built");
      break;
    }
    const double first = median({pumps.begin(), pumps.begin() + kGroup});
    const double last = median({pumps.end() - kGroup, pumps.end()});
    g_growth = last / first;
    state.counters["first10_us"] = first;
    state.counters["last10_us"] = last;
    state.counters["ratio"] = g_growth;
    state.counters["start_us"] = start;
    state.counters["plain_read_us"] = plain;
    fvbench::report_first_and_repeated(state, pumps);
    state.counters["start_per_read"] = start / plain;
    host::ui_log().clear();
    std::filesystem::remove(state_file);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PumpsWithNext)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_growth > kGrowthLimit) {
    std::fprintf(stderr, "cost per pump grows: last 10 / first 10 = %.2f (limit %.2f)\n", g_growth, kGrowthLimit);
    return 1;
  }
  return 0;
}
