// A plant whose parts are not copies of each other: an irregular pipe run
// (irregular_run.hpp) of 500 and of 5,000 legs, about 1,000 and 10,000 unique
// straights and elbows, routed through the "Polygon Pipe" dialog. One round
// each, in one process, wall and CPU time (all threads):
//
//   build     the run from its journal; mem_MiB_per_1000 is the resident
//             memory it adds per 1,000 parts (after a short run warmed the
//             process)
//   save      save_model of the new bodies, then load_model of that file
//   inspect   inspect_model of the loaded model (every part's volume and box);
//             inspect_x = its wall time over the load's (target at most 2)
//   step      STEP export of the loaded model, the page's yardstick
//   page      the model page of the loaded model; page_cpu_x = its CPU over
//             the STEP export's (target at most 0.5), page_MB its size
//
// Each of inspect, step and page starts from the model file just loaded, so
// nothing one measured or meshed is left for the next.
//
// BareIrregularRun/N is the floor: the same straights and elbows by bare
// OpenCASCADE calls (an annulus face and a prism per straight, an annulus
// face and a revolve per elbow, each solid its own), kept as the model keeps
// its parts; it reports the resident memory they add per 1,000 parts and the
// CPU time per leg. Memory grows by the allocator's 2 MiB pages: for a figure
// from a fresh process, run one benchmark alone (--benchmark_filter with
// ^IrregularRun/5000 or BareIrregularRun/5000).
//
// MemoryAgainstFloor gives the memory as the designer's machine sees it:
// the largest resident size of whole `fluvane run` processes routing the
// 800-leg and the 5,000-leg run, its growth per 1,000 parts between the two
// (run_MiB_per_1000, target at most 7.5), against the same growth of whole
// processes of this program building the floor's solids (floor_MiB_per_1000)
// and their ratio; each process three times, the sizes and sides in turn,
// the medians taken. The allocator grows a process by 2 MiB pages, so a
// figure moves in steps of 0.24 per 1,000 parts (2 MiB over the 8,400 parts
// between the two runs).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/journal.hpp"
#include "host/model.hpp"
#include "host/modelfile.hpp"
#include "host/session.hpp"
#include "host/ui.hpp"
#include "host/view.hpp"
#include "bench_support.hpp"
#include "irregular_bare.hpp"
#include "irregular_run.hpp"

namespace {

namespace fs = std::filesystem;

fs::path temp(const std::string& name) {
  return fs::temp_directory_path() / ("fluvane_bench_irregular_" + std::to_string(::getpid()) + "_" + name);
}

double cpu_s() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The process's resident memory, in MiB.
double rss_mib() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  return 0;
}

struct Timing {
  double wall_s = 0, cpu_s = 0;
};

template <class F>
Timing timed(F&& f) {
  const double c0 = cpu_s();
  const double wall = fvbench::timed_us(f) / 1e6;
  return {wall, cpu_s() - c0};
}

std::size_t count_parts() {
  std::size_t parts = 0;
  for (const auto& h : host::model().tree(host::model().root()))
    if (host::model().get(h)->kind == host::ObjKind::Part) ++parts;
  return parts;
}

// The host started as the command line runs, with a short run first: the
// modules, their tables and the allocator's pools are the process's, not the
// run's, so that the memory counted is the run's.
void start_warm(const fs::path& state) {
  fs::remove(state);
  host::HostOptions opts;
  opts.state_file = state.string();
  host::start_host(opts);
  host::ui_log().keep_calls = false;  // as the command line runs
  host::JournalRunner r;
  (void)r.run_text(irregular::journal(20), "bench.jou");
  host::ui_log().clear();
}

struct Built {
  Timing time;
  std::size_t parts = 0;  // none: the run was not built
  double mib = 0;         // resident memory added
};

// The run of `text` into an empty model.
Built build(const std::string& text) {
  host::model().reset();
  Built b;
  const double rss0 = rss_mib();
  int errors = 0;
  b.time = timed([&] {
    host::JournalRunner r;
    errors = r.run_text(text, "bench.jou");
  });
  host::ui_log().clear();
  b.parts = errors ? 0 : count_parts();
  b.mib = rss_mib() - rss0;
  return b;
}

void IrregularRun(benchmark::State& st) {
  const int legs = static_cast<int>(st.range(0));
  const fs::path state = temp("state.json"), fvm = temp("run.fvm"), step = temp("run.step"), page = temp("run.html");
  start_warm(state);
  const std::string text = irregular::journal(legs);
  for (auto _ : st) {
    const Built built = build(text);
    const Timing build = built.time;
    const std::size_t parts = built.parts;
    if (!parts) {
      st.SkipWithError("the run was not built");
      break;
    }
    const double rss = built.mib;
    const Timing save = timed([&] { host::save_model(fvm.string()); });
    const Timing load = timed([&] { host::load_model(fvm.string()); });
    const Timing inspect = timed([&] { (void)host::inspect_model(); });
    host::load_model(fvm.string());
    const Timing export_step = timed([&] { host::export_step(step.string()); });
    host::load_model(fvm.string());
    const Timing view = timed([&] { host::write_view(page.string()); });
    st.counters["parts"] = static_cast<double>(parts);
    st.counters["build_ms_per_leg"] = build.wall_s * 1e3 / legs;
    st.counters["mem_MiB_per_1000"] = rss * 1000 / static_cast<double>(parts);
    st.counters["save_s"] = save.wall_s;
    st.counters["save_cpu_s"] = save.cpu_s;
    st.counters["load_s"] = load.wall_s;
    st.counters["load_cpu_s"] = load.cpu_s;
    st.counters["inspect_s"] = inspect.wall_s;
    st.counters["inspect_cpu_s"] = inspect.cpu_s;
    st.counters["inspect_x"] = inspect.wall_s / load.wall_s;
    st.counters["step_cpu_s"] = export_step.cpu_s;
    st.counters["page_cpu_s"] = view.cpu_s;
    st.counters["page_cpu_x"] = view.cpu_s / export_step.cpu_s;
    st.counters["page_MB"] = static_cast<double>(fs::file_size(page)) / 1e6;
  }
  for (const auto& f : {state, fvm, step, page}) fs::remove(f);
}

struct Bare {
  double cpu_ms_per_leg = 0;
  std::size_t parts = 0;
  double mib_per_1000 = 0;  // resident memory added per 1,000 parts
};

// The floor's run of `legs` legs, after a short one as the journal run is warmed.
Bare bare(int legs) {
  (void)irregular::bare_run(20);
  const double rss0 = rss_mib(), c0 = cpu_s();
  const std::vector<TopoDS_Shape> kept = irregular::bare_run(legs);
  return {(cpu_s() - c0) * 1e3 / legs, kept.size(), (rss_mib() - rss0) * 1000 / static_cast<double>(kept.size())};
}

void BareIrregularRun(benchmark::State& st) {
  for (auto _ : st) {
    const Bare b = bare(static_cast<int>(st.range(0)));
    st.counters["cpu_ms_per_leg"] = b.cpu_ms_per_leg;
    st.counters["parts"] = static_cast<double>(b.parts);
    st.counters["mem_MiB_per_1000"] = b.mib_per_1000;
  }
}

constexpr char kFloorOf[] = "--floor-of=";

// The largest resident size of a whole process running argv, in MiB; -1
// when it did not end well.
double peak_mib_of(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t io;
  posix_spawn_file_actions_init(&io);
  posix_spawn_file_actions_addopen(&io, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int started = posix_spawn(&pid, args[0], &io, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&io);
  if (started != 0) return -1;
  int status = 0;
  rusage use{};
  if (::wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return static_cast<double>(use.ru_maxrss) / 1024;  // KiB
}

void MemoryAgainstFloor(benchmark::State& st) {
  const std::array<int, 2> legs{800, 5000};
  std::array<fs::path, 2> journals;
  for (std::size_t i = 0; i < legs.size(); ++i) {
    journals[i] = temp("run" + std::to_string(legs[i]) + ".jou");
    std::ofstream(journals[i]) << irregular::journal(legs[i]);
  }
  const fs::path state = temp("memory_state.json");
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  for (auto _ : st) {
    std::array<std::vector<double>, 2> run, floor;
    for (int round = 0; round < 3; ++round)
      for (std::size_t i = 0; i < legs.size(); ++i) {
        run[i].push_back(peak_mib_of({FV_FLUVANE_EXE, "run", "--state", state.string(), journals[i].string()}));
        floor[i].push_back(peak_mib_of({self, kFloorOf + std::to_string(legs[i])}));
      }
    auto growth = [&](std::array<std::vector<double>, 2>& mib) {
      for (auto& v : mib)
        if (std::any_of(v.begin(), v.end(), [](double x) { return x < 0; })) return -1.0;
      // A run of n legs has 2n - 1 parts.
      return (fvbench::median(mib[1]) - fvbench::median(mib[0])) * 1000 / (2.0 * (legs[1] - legs[0]));
    };
    const double r = growth(run), f = growth(floor);
    if (r < 0 || f <= 0) {
      st.SkipWithError("a process did not end well");
      break;
    }
    st.counters["run_MiB_per_1000"] = r;
    st.counters["floor_MiB_per_1000"] = f;
    st.counters["ratio"] = r / f;
    st.counters["run_5000_MiB"] = fvbench::median(run[1]);
  }
  for (const auto& j : journals) fs::remove(j);
  fs::remove(state);
  fs::remove(state.string() + ".lock");
}

}  // namespace

BENCHMARK(IrregularRun)->Arg(500)->Arg(5000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BareIrregularRun)->Arg(500)->Arg(5000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(MemoryAgainstFloor)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
  // A process of its own building the floor's solids of that many legs, kept until it ends.
  if (argc == 2 && std::strncmp(argv[1], kFloorOf, sizeof kFloorOf - 1) == 0) {
    const std::vector<TopoDS_Shape> kept = irregular::bare_run(std::atoi(argv[1] + sizeof kFloorOf - 1));
    return kept.empty() ? 1 : 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
