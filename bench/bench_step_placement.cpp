// STEP export of the demo plant where it was drawn against the same plant
// moved 20 km away (every top-level part and assembly translated along
// (1,1,1)): a plant's place must not cost its export. The demo journal runs
// once in a folder of its own; each round exports the plant at the origin,
// moves it away, exports it again and moves it back. Medians of the rounds'
// times; "far_x" is the ratio far / origin of wall times, "far_cpu_x" of the
// process's CPU times (steadier on a busy machine); target <= 1.1.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/modelfile.hpp"
#include "host/ui.hpp"
#include "bench_support.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path& folder() {
  static const fs::path dir = fs::temp_directory_path() / ("fluvane_bench_step_" + std::to_string(::getpid()));
  return dir;
}

double cpu_us() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// The demo plant built in the benchmark's folder (its last line, the app's
// "view", left out); false when its journal failed.
bool build_demo() {
  fs::create_directories(folder() / "out");
  fs::current_path(folder());
  host::HostOptions opts;
  opts.state_file = (folder() / "state.json").string();
  host::start_host(opts);
  std::ifstream in(std::string(FV_SOURCE_INSTALL_DIR) + "/../examples/demo.jou");
  std::string text, line;
  while (std::getline(in, line))
    if (line.rfind("view ", 0) != 0) text += line + "\n";
  host::JournalRunner r;
  const int errors = r.run_text(text, "demo.jou");
  if (errors)
    for (const auto& m : host::ui_log().messages) std::fprintf(stderr, "%s\n", m.c_str());
  host::ui_log().clear();
  return errors == 0;
}

// Every top-level part and assembly of the model.
host::Value top_level() {
  host::List items;
  const host::Model& m = host::model();
  for (const host::Handle& h : m.children(m.root())) {
    const host::Object* o = m.get(h);
    if (o && (o->kind == host::ObjKind::Part || o->kind == host::ObjKind::Assembly))
      items.push_back(host::Value(m.pathname(h)));
  }
  return host::Value(items);
}

void StepExport_OriginAndFar(benchmark::State& st) {
  if (!build_demo()) {
    st.SkipWithError("the demo journal failed");
    return;
  }
  const std::string file = (folder() / "plant.step").string();
  const host::Value all = top_level();
  constexpr double kAway = 20000;
  std::vector<double> origin, far, origin_cpu, far_cpu;
  auto timed = [&](std::vector<double>& wall, std::vector<double>& cpu) {
    const double c0 = cpu_us();
    wall.push_back(fvbench::timed_us([&] { host::export_step(file, true); }));
    cpu.push_back(cpu_us() - c0);
  };
  for (auto _ : st) {
    timed(origin, origin_cpu);
    elan::position_pa_translate(all, {1, 1, 1}, kAway);
    timed(far, far_cpu);
    elan::position_pa_translate(all, {1, 1, 1}, -kAway);
  }
  const double o = fvbench::median(origin), f = fvbench::median(far);
  st.counters["origin_ms"] = o / 1e3;
  st.counters["far_ms"] = f / 1e3;
  st.counters["far_x"] = f / o;
  st.counters["far_cpu_x"] = fvbench::median(far_cpu) / fvbench::median(origin_cpu);
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(folder());
}

}  // namespace

BENCHMARK(StepExport_OriginAndFar)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
