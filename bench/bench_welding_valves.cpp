// Welded valves placed at the open ends of straights through the journal, ten
// of each kind (handwheel, handle, gearbox), against the bare construction of
// the same valves (fv::build_valve with the same sizes and placements) in the
// same run, each side building its valve afresh (no kept valve copied).
//
//   BM_WeldedValves  reports per kind the median cost of a valve through the
//                    dialog and of its bare construction, their ratio, and the
//                    median of the last 5 valves against the first 5. The
//                    program exits with status 1 when a dialog valve costs
//                    more than 1.25 times its construction, or the last 5 of
//                    a kind more than 1.2 times the first 5.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fv/kept_parts.hpp"
#include "fv/valve.hpp"
#include "host/dialog/engine.hpp"
#include "host/journal.hpp"
#include "host/kernel.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "bench_support.hpp"

namespace {

constexpr int kPerKind = 10;
constexpr double kOverheadLimit = 1.25;
constexpr double kGrowthLimit = 1.2;
bool g_failed = false;

struct Kind {
  const char* command;
  const char* sizes;
  fv::ValveActuator actuator;
  fv::ActuatorSizes actuator_sizes;
};
const Kind kKinds[] = {
    {"fv_welding_valve_handwheel", ":wheel_at_h 300 :wheel_dia 300", fv::ValveActuator::Handwheel, {300, 300, 0, 5}},
    {"fv_welding_valve_handle", ":wheel_at_h 150 :wheel_rad 200", fv::ValveActuator::Handle, {150, 200, 0, 5}},
    {"fv_welding_valve_gearbox", ":wheel_at_h 150 :wheel_dia 200 :wheel_at_x 100", fv::ValveActuator::Gearbox,
     {150, 200, 100, 5}},
};

using fvbench::median;

using fvbench::micros_since;

// A DIN DN50 straight along +x ending at x = 1000, at height y.
void straight(const std::string& name, double y) {
  const host::Value part = elan_ui::create_part(oli::sd_pathname_to_obj("/"), name);
  const host::Value wp = elan_ui::create_workplane_pt_dir({0, y, 0}, {1, 0, 0});
  ppg_ui::circle({0, 0}, 30.15);
  ppg_ui::circle({0, 0}, 27.25);
  elan::extrude({.part = part, .wp = wp, .distance = 1000, .keep_wp = false});
  oli::sd_attach_item_attribute(part, "FV_INFO",
                                host::List{"Typ", "STRAIGHT", "Standard", "DIN", "Dia1", "DN50", "Dy", 60.3, "t", 2.9});
}

void BM_WeldedValves(benchmark::State& state) {
  const auto state_file = std::filesystem::temp_directory_path() / ("fluvane_bench_valves_" + std::to_string(::getpid()));
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(state_file);
    host::HostOptions opts;
    opts.state_file = state_file.string();
    host::start_host(opts);
    for (int i = 0; i < 3 * kPerKind; ++i) straight("S" + std::to_string(i), 500.0 * i);
    host::JournalRunner r;
    state.ResumeTiming();
    int k = 0;
    for (const Kind& kind : kKinds) {
      std::vector<double> dialog, bare;
      r.run_text(std::string(kind.command) + " :pipelen 300 " + kind.sizes + "\n", "bench.jou");
      for (int i = 0; i < kPerKind; ++i, ++k) {
        const double y = 500.0 * k;
        const std::string line = ":connection_part pick /S" + std::to_string(k) + " @ 1000," +
                                 std::to_string(y + 30.15) + ",0\n:next\n";
        // Both sides build the valve afresh: a valve kept from the one before
        // would make either a copy, and the bare side's copy a few
        // microseconds against the dialog's picks.
        fv::forget_kept_parts();
        auto t0 = std::chrono::steady_clock::now();
        r.run_text(line, "bench.jou");
        dialog.push_back(micros_since(t0));
        // The same valve built bare in the same place, then removed: a
        // boolean's retries depend on where it runs, so only the same place
        // gives the same kernel steps.
        fv::ValveSpec valve;
        valve.owner = oli::sd_pathname_to_obj("/");
        valve.name_prefix = "Bare";
        valve.origin = {1000, y, 0};
        valve.direction = {1, 0, 0};
        valve.dy = 60.3;
        valve.t = 2.9;
        valve.length = 300;
        valve.actuator = kind.actuator;
        valve.sizes = kind.actuator_sizes;
        fv::forget_kept_parts();
        t0 = std::chrono::steady_clock::now();
        const host::Value part = fv::build_valve(valve);
        bare.push_back(micros_since(t0));
        if (part.is_nil()) {
          state.SkipWithError("a bare valve was not built");
          return;
        }
        elan::delete_3d(part);
      }
      r.run_text("complete\n", "bench.jou");
      const double overhead = median(dialog) / median(bare);
      const double growth =
          median({dialog.end() - 5, dialog.end()}) / median({dialog.begin(), dialog.begin() + 5});
      const std::string tag = std::string(kind.command).substr(std::string("fv_welding_valve_").size());
      state.counters[tag + "_dialog_ms"] = median(dialog) / 1000;
      state.counters[tag + "_bare_ms"] = median(bare) / 1000;
      state.counters[tag + "_ratio"] = overhead;
      state.counters[tag + "_last5_first5"] = growth;
      if (overhead > kOverheadLimit || growth > kGrowthLimit) {
        std::fprintf(stderr, "%s: dialog/bare %.2f (limit %.2f), last 5/first 5 %.2f (limit %.2f)\n", kind.command,
                     overhead, kOverheadLimit, growth, kGrowthLimit);
        g_failed = true;
      }
    }
    state.PauseTiming();
    int valves = 0;
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")))
      if (oli::sd_inq_item_attribute(c, "FV_INFO", "Typ").is_text() &&
          oli::sd_inq_item_attribute(c, "FV_INFO", "Typ").as_text().rfind("W_VALVE_", 0) == 0)
        ++valves;
    if (valves != 3 * kPerKind) {
      state.SkipWithError("the valves were not all built");
      g_failed = true;
    }
    host::ui_log().clear();
    std::filesystem::remove(state_file);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WeldedValves)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return g_failed ? 1 : 0;
}
