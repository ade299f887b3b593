// Routing long pipe runs through the "Polygon Pipe" dialog
// (qel_create_polygon_pipe) by journal, as a designer would: type and size,
// the start point, then one next point after the other. Every next point
// builds a leg: the straight up to the corner and the elbow there (both with
// their attributes and wire edges).
//
//   BM_PolygonPipeRun/N  N points (DN50, DIN) on random right-angle turns from
//                        a fixed seed; reports the mean CPU time per leg, the
//                        median CPU time per leg of the first 100 and of the last
//                        100 legs and their ratio, and the memory the run
//                        takes per 1,000 parts. For the longest run it also
//                        saves and loads the model file and times
//                        OpenCASCADE's binary write and read of the same
//                        shapes (save_x, load_x: the ratios).
//   BM_BareLegs/N        the floor: per leg (CPU time) the bare OpenCASCADE calls that
//                        make the same solids (an annulus face, a prism, a
//                        revolve), no checks, no model.
// Each benchmark runs in a process of its own, forked before anything is
// built: run after the pipe runs in one process, the bare calls found a heap
// already grown and its pages already touched, and cost a third less than
// they do from a fresh start. The children report their figures through a
// pipe; each benchmark runs --rounds=N times (3), pipe runs and bare calls
// in turn, and at the end the program prints the median cost per leg against
// the floor's median. The cost per leg must not grow with the length of the
// run: the program exits with status 1 when the last 100 take more than 1.5
// times the first 100 (the median over the rounds).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRep_Builder.hxx>
#include <BinTools.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax2.hxx>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "host/dialog/engine.hpp"
#include "host/geom/body.hpp"
#include "host/journal.hpp"
#include "host/model.hpp"
#include "host/modelfile.hpp"
#include "host/registry.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "bare_annulus.hpp"
#include "bench_support.hpp"

namespace {

constexpr int kGroup = 100;
constexpr double kLimit = 1.5;
constexpr int kFileRun = 5000;  // the run whose model file is saved and loaded
constexpr int kRuns[] = {800, kFileRun};  // the run lengths
double g_ratio = 0;
std::map<int, double> g_per_leg, g_bare_per_leg;

using Clock = std::chrono::steady_clock;
double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// CPU time of the process in microseconds: legs are timed by it, so that
// other load on a shared machine counts less than in wall time.
double cpu_us() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

// Resident memory of the process in MiB.
double resident_mib() {
  std::ifstream in("/proc/self/statm");
  long pages = 0, resident = 0;
  in >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

using fvbench::median;

// The corners of the run: from the origin, legs of 1000, 1500 or 2000 mm, each
// turning by a right angle from the one before (never straight on, never
// back). A small linear congruential generator keeps the run the same on
// every machine and library.
std::vector<std::array<long, 3>> corners(int n) {
  std::uint32_t seed = 20261216u;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  std::vector<std::array<long, 3>> out;
  std::array<long, 3> p{0, 0, 0};
  int axis = -1;  // axis of the leg before
  for (int i = 0; i < n; ++i) {
    int a = static_cast<int>(next() % 3);
    if (a == axis) a = (a + 1 + static_cast<int>(next() % 2)) % 3;
    const long sign = (next() % 2) ? 1 : -1;
    const long len = 1000 + 500 * static_cast<long>(next() % 3);
    p[static_cast<std::size_t>(a)] += sign * len;
    axis = a;
    out.push_back(p);
  }
  return out;
}

std::string coords(const std::array<long, 3>& p) {
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

// Saves and loads the model (its parts) and writes and reads the same shapes,
// one compound, with OpenCASCADE's binary format: the floor of the model file.
void file_round_trip(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path();
  const std::string fvm = (dir / ("fluvane_bench_polygon_" + std::to_string(::getpid()) + ".fvm")).string();
  const std::string brep = (dir / ("fluvane_bench_polygon_" + std::to_string(::getpid()) + ".bin")).string();
  BRep_Builder bb;
  TopoDS_Compound all;
  bb.MakeCompound(all);
  std::size_t parts = 0;
  for (const auto& assy : host::model().children(host::model().root()))
    for (const auto& c : host::model().children(assy))
      if (const host::Object* o = host::model().get(c); o && o->contents && o->contents->body) {
        bb.Add(all, o->contents->body->shape());
        ++parts;
      }
  auto t0 = Clock::now();
  host::save_model(fvm);
  const double save = seconds_since(t0);
  t0 = Clock::now();
  host::load_model(fvm);
  const double load = seconds_since(t0);
  t0 = Clock::now();
  BinTools::Write(all, brep.c_str());
  const double write = seconds_since(t0);
  t0 = Clock::now();
  TopoDS_Shape back;
  BinTools::Read(back, brep.c_str());
  const double read = seconds_since(t0);
  state.counters["parts_saved"] = static_cast<double>(parts);
  state.counters["save_s"] = save;
  state.counters["load_s"] = load;
  state.counters["save_x"] = save / write;
  state.counters["load_x"] = load / read;
  std::filesystem::remove(fvm);
  std::filesystem::remove(brep);
}

void BM_PolygonPipeRun(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  const auto state_file =
      std::filesystem::temp_directory_path() / ("fluvane_bench_polygon_" + std::to_string(::getpid()));
  const auto pts = corners(points);
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(state_file);
    host::HostOptions opts;
    opts.state_file = state_file.string();
    host::start_host(opts);
    host::ui_log().keep_calls = false;  // as the command line runs
    host::JournalRunner r;
    std::vector<double> per;
    per.reserve(pts.size());
    int errors = r.run_text("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pnt1 0,0,0 :pntx\n",
                            "bench.jou");
    const double mib0 = resident_mib();
    state.ResumeTiming();
    for (std::size_t i = 0; i < pts.size() && errors == 0; ++i) {
      const std::string line = coords(pts[i]) + "\n";
      const double t0 = cpu_us();
      errors += r.run_text(line, "bench.jou");
      per.push_back(cpu_us() - t0);
    }
    state.PauseTiming();
    r.run_text("complete\n", "bench.jou");
    const double mib = resident_mib() - mib0;
    // One straight per point and one elbow per corner.
    std::size_t straights = 0, elbows = 0;
    const std::string sname = host::settings().text("straight_name");
    const std::string ename = host::settings().text("elbow_name");
    for (const auto& assy : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")))
      for (const auto& c : oli::sd_inq_obj_children(assy)) {
        const host::Value n = oli::sd_inq_obj_basename(c);
        if (!n.is_text()) continue;
        if (n.as_text().rfind(sname, 0) == 0) ++straights;
        if (n.as_text().rfind(ename, 0) == 0) ++elbows;
      }
    if (errors != 0 || straights != pts.size() || elbows + 1 != pts.size()) {
      std::fprintf(stderr, "errors %d, straights %zu, elbows %zu\n", errors, straights, elbows);
      state.SkipWithError("the run was not built");
      break;
    }
    double sum = 0;
    for (double t : per) sum += t;
    const double first = median({per.begin() + 1, per.begin() + 1 + kGroup});  // the first leg has no elbow
    const double last = median({per.end() - kGroup, per.end()});
    g_ratio = std::max(g_ratio, last / first);
    g_per_leg[points] = sum / static_cast<double>(per.size());
    state.counters["per_leg_us"] = g_per_leg[points];
    state.counters["first100_us"] = first;
    state.counters["last100_us"] = last;
    state.counters["ratio"] = last / first;
    state.counters["mib_per_1000_parts"] = mib * 1000.0 / static_cast<double>(straights + elbows);
    if (points == kFileRun) file_round_trip(state);
    host::ui_log().clear();
    std::filesystem::remove(state_file);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PolygonPipeRun)->Arg(kRuns[0])->Arg(kRuns[1])->Iterations(1)->Unit(benchmark::kMillisecond);

// The same solids by bare OpenCASCADE calls: an annulus face across the leg,
// a prism along it, and a quarter revolve for the elbow at its end.
void BM_BareLegs(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  const auto pts = corners(points);
  constexpr double ro = 30.15, ri = 27.25, bend = 76.0;
  for (auto _ : state) {
    std::vector<TopoDS_Shape> kept;
    kept.reserve(2 * pts.size());
    std::array<long, 3> from{0, 0, 0};
    const double t0 = cpu_us();
    for (const auto& to : pts) {
      const gp_Pnt a(static_cast<double>(from[0]), static_cast<double>(from[1]), static_cast<double>(from[2]));
      const gp_Pnt b(static_cast<double>(to[0]), static_cast<double>(to[1]), static_cast<double>(to[2]));
      const gp_Dir dir(gp_Vec(a, b));
      const TopoDS_Face face = bare_annulus(a, dir, ro, ri);
      kept.push_back(BRepPrimAPI_MakePrism(face, gp_Vec(a, b)).Shape());
      // The elbow: the same annulus turned a quarter about an axis beside the leg's end.
      const gp_Dir side = std::abs(dir.X()) < 0.5 ? dir.Crossed(gp::DX()) : dir.Crossed(gp::DY());
      const gp_Ax1 axis(a.Translated(gp_Vec(side) * bend), dir.Crossed(side));
      kept.push_back(BRepPrimAPI_MakeRevol(face, axis, M_PI / 2).Shape());
      from = to;
    }
    g_bare_per_leg[points] = (cpu_us() - t0) / static_cast<double>(pts.size());
    state.counters["per_leg_us"] = g_bare_per_leg[points];
  }
}
BENCHMARK(BM_BareLegs)->Arg(kRuns[0])->Arg(kRuns[1])->Iterations(1)->Unit(benchmark::kMillisecond);

// What the children report, per run length: the mean cost per leg of each
// round, and the growth (last 100 / first 100) of each pipe run.
std::map<int, std::vector<double>> g_rounds, g_bare_rounds, g_growth;

// Runs one benchmark in a child process and reads back its figures (the
// mean cost per leg and the growth ratio); false when the child failed.
bool run_alone(const std::string& name, int argc, char** argv) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    ::close(fds[0]);
    std::vector<std::string> args{argv[0], "--benchmark_filter=^" + name + "/"};
    for (int i = 1; i < argc; ++i)
      if (std::strncmp(argv[i], "--benchmark_filter", 18) != 0 && std::strncmp(argv[i], "--rounds=", 9) != 0)
        args.emplace_back(argv[i]);
    std::vector<char*> cargs;
    for (auto& a : args) cargs.push_back(a.data());
    int n = static_cast<int>(cargs.size());
    cargs.push_back(nullptr);
    benchmark::Initialize(&n, cargs.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double figures[3] = {g_per_leg.empty() ? 0 : g_per_leg.begin()->second,
                               g_bare_per_leg.empty() ? 0 : g_bare_per_leg.begin()->second, g_ratio};
    const bool sent = ::write(fds[1], figures, sizeof figures) == static_cast<ssize_t>(sizeof figures);
    std::fflush(nullptr);
    ::_exit(sent ? 0 : 1);
  }
  ::close(fds[1]);
  double figures[3] = {0, 0, 0};
  const bool read_all = ::read(fds[0], figures, sizeof figures) == static_cast<ssize_t>(sizeof figures);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!read_all || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  const int legs = std::stoi(name.substr(name.find('/') + 1));
  if (figures[0] > 0) {
    g_rounds[legs].push_back(figures[0]);
    g_growth[legs].push_back(figures[2]);
  }
  if (figures[1] > 0) g_bare_rounds[legs].push_back(figures[1]);
  return true;
}

}  // namespace

// --rounds=N (3 unless given): each benchmark runs N times, the pipe runs and
// the bare calls taking turns, and the medians are compared, so that load
// that comes and goes on a shared machine weighs on both sides alike.
int main(int argc, char** argv) {
  // The benchmarks and the filter given, if any (a regular expression, as the
  // benchmark library reads it).
  std::string filter = ".";
  int rounds = 3;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--benchmark_filter=", 19) == 0) filter = argv[i] + 19;
    if (std::strncmp(argv[i], "--rounds=", 9) == 0) rounds = std::max(1, std::atoi(argv[i] + 9));
  }
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--benchmark_list_tests=true") == 0 || std::strcmp(argv[i], "--help") == 0) {
      benchmark::Initialize(&argc, argv);
      benchmark::RunSpecifiedBenchmarks();
      return 0;
    }
  const std::regex wanted(filter);
  bool failed = false;
  for (int round = 0; round < rounds; ++round)
    for (const int legs : kRuns)
      for (const char* bench : {"BM_PolygonPipeRun/", "BM_BareLegs/"}) {
        const std::string name = bench + std::to_string(legs);
        if (std::regex_search(name + "/iterations:1", wanted) && !run_alone(name, argc, argv)) {
          std::fprintf(stderr, "%s failed\n", name.c_str());
          failed = true;
        }
      }
  double growth = 0;
  for (const auto& [legs, g] : g_growth) growth = std::max(growth, median(g));
  for (const auto& [legs, us] : g_rounds)
    if (g_bare_rounds.count(legs))
      std::printf("%d legs: %.0f us per leg, %.2f times the bare OpenCASCADE calls (medians of %zu rounds); "
                  "last 100 / first 100 %.2f\n",
                  legs, median(us), median(us) / median(g_bare_rounds[legs]), us.size(), median(g_growth[legs]));
  if (growth > kLimit) {
    std::fprintf(stderr, "cost per leg grows: last 100 / first 100 = %.2f (limit %.2f)\n", growth, kLimit);
    return 1;
  }
  return failed ? 1 : 0;
}
