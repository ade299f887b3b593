// A cap's copy as its own command (start, pick, OK), with the persistent-data
// file on disk against a store held in memory only, in shuffled rounds in
// one process (run_rounds_with_ratios):
//
//   CapCopyChangingItsChoice  the kind alternates between two of the same
//                             sizes, so that every command changes what it
//                             remembers: one write of the file as it ends
//   CapCopyChoosingTheSame    the same kind every time: nothing changes,
//                             nothing is written
//   CapCopyInMemory*          the same commands with no file
//
// Each iteration lays an open straight first, untimed, and caps its far end.
// Target: a cap's copy costs its geometry and one write at most (ratio in
// wall time near 1; the file's write is one flush to disk).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "fv/kept_parts.hpp"
#include "host/journal.hpp"
#include "host/persistent.hpp"
#include "host/session.hpp"
#include "host/ui.hpp"
#include "ratio_reporter.hpp"

namespace {

// In a folder of its own, as ~/.config/fluvane is: a write looks through its
// folder for stale temporaries.
const std::filesystem::path kFolder =
    std::filesystem::temp_directory_path() / ("fluvane_bench_state_" + std::to_string(::getpid()));
const std::filesystem::path kState = kFolder / "persistent.json";

host::JournalRunner& runner() {
  static host::JournalRunner* r = [] {
    host::HostOptions o;
    o.state_file = kState.string();
    host::start_host(o);
    host::ui_log().keep_calls = false;
    return new host::JournalRunner;
  }();
  return *r;
}

int g_straights = 0;

// Lays the next straight, 200 mm beside the one before; answers its pick at
// the far end.
std::string next_straight(int& errors) {
  const std::string y = std::to_string(200 * g_straights++);
  errors += runner().run_text(
      "fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 1000 :origin 0," + y + ",0 :zdir dir 1,0,0\ncomplete\n",
      "bench.jou");
  return "pick /Straight" + std::to_string(g_straights) + " @ 1000," + y + ".0,30.15";
}

template <bool kOnDisk, bool kAlternate>
void cap_copies(benchmark::State& st) {
  host::persistent_store().open(kOnDisk ? kState.string() : std::string());
  int errors = 0, n = 0;
  std::uint64_t writes = 0;
  if (!kAlternate) oli::sd_set_persistent_data("Fluvane", "TYPE_CAP", host::Value("DIN 2617"));
  for (auto _ : st) {
    st.PauseTiming();
    const std::string end = next_straight(errors);
    const char* kind = kAlternate && (n++ % 2) ? "SMS 482 (DIN)" : "DIN 2617";
    const std::uint64_t w0 = host::persistent_store().writes();
    st.ResumeTiming();
    errors += runner().run_text(std::string("fv_cap :normreihe \"") + kind + "\"\n:connection_part " + end +
                                    "\ncomplete\n",
                                "bench.jou");
    writes += host::persistent_store().writes() - w0;
  }
  st.counters["writes_per_cap"] = static_cast<double>(writes) / static_cast<double>(st.iterations());
  if (errors) st.SkipWithError("a cap was not built");
  host::ui_log().clear();
}

void CapCopyChangingItsChoice(benchmark::State& st) { cap_copies<true, true>(st); }
void CapCopyInMemoryChanging(benchmark::State& st) { cap_copies<false, true>(st); }
void CapCopyChoosingTheSame(benchmark::State& st) { cap_copies<true, false>(st); }
void CapCopyInMemorySame(benchmark::State& st) { cap_copies<false, false>(st); }

BENCHMARK(CapCopyChangingItsChoice)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(CapCopyInMemoryChanging)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(CapCopyChoosingTheSame)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(CapCopyInMemorySame)->Iterations(20)->Unit(benchmark::kMillisecond);

const char* const kPairs[][3] = {
    {"CapCopyChangingItsChoice", "CapCopyInMemoryChanging", "1 + one flush"},
    {"CapCopyChoosingTheSame", "CapCopyInMemorySame", "1"},
};

// The first cap of either kind is built at home; every later one is a copy.
void warm_up() {
  int errors = 0;
  fv::forget_kept_parts();
  for (const char* kind : {"DIN 2617", "SMS 482 (DIN)"})
    errors += runner().run_text(std::string("fv_cap :normreihe \"") + kind + "\"\n:connection_part " +
                                    next_straight(errors) + "\ncomplete\n",
                                "bench.jou");
  if (errors) std::fprintf(stderr, "the warm-up's caps were not built\n");
}

}  // namespace

int main(int argc, char** argv) {
  const int rc = run_rounds_with_ratios(argc, argv, kPairs, warm_up);
  std::filesystem::remove_all(kFolder);
  return rc;
}
