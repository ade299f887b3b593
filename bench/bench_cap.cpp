// Closing pipe ends with caps through the journal, as a designer would.
//
//   Cap_first_DN<n>    one DIN 2617 cap of each size DN20 to DN100 (standard
//                      walls) on the far end of a straight of its size through
//                      the cap command's connection pick, nothing of its sizes
//                      built before (kept parts forgotten before each round)
//   Cap_floor_DN<n>    the same cap as bare OpenCASCADE calls: its half
//                      profile (the straight wall, the knuckle filleted into
//                      the crown, outside and inside) turned a full turn
//     Nine rounds of each, shuffled together, after one untimed build of
//     each; the medians' ratios of CPU and wall times are printed at the end,
//     one line per size (target 1.2). Then every cap as whole processes
//     (whole_process.hpp), counted in instructions (a cap takes under a
//     millisecond, far less than a process's time varies): `fluvane run` of
//     the straight and its cap less that of the straight alone, against this
//     program's process of the bare cap less its process that builds nothing
//     (--no-processes leaves them out).
//
// One round of 500 straights laid side by side, then one cap dialog that
// picks the far end of each straight in turn:
//
//   BM_CapsOnOpenEnds  reports the median time per cap over the first 50 and
//                      the last 50 caps, their ratio, and the ratio of the
//                      median cap to the median straight of the same run, and
//                      the first cap (built at home) against the median later
//                      one (a moved copy of it). The
//                      program exits with status 1 when the last 50 caps take
//                      more than 1.3 times the first 50, or a cap more than 3
//                      times a straight.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <gp_Circ.hxx>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fv/kept_parts.hpp"
#include "host/format.hpp"
#include "host/dialog/engine.hpp"
#include "host/journal.hpp"
#include "host/model.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/kernel.hpp"
#include "host/ui.hpp"
#include "bare_boolean.hpp"
#include "bench_support.hpp"
#include "first_build.hpp"
#include "ratio_reporter.hpp"
#include "whole_process.hpp"

namespace {

constexpr int kCaps = 500;
constexpr int kGroup = 50;
constexpr double kGrowthLimit = 1.3;
constexpr double kStraightLimit = 3.0;
double g_growth = 0;
double g_per_straight = 0;

using fvbench::median;

double timed(host::JournalRunner& r, const std::string& text, int& errors) {
  const auto t0 = std::chrono::steady_clock::now();
  errors += r.run_text(text, "bench.jou");
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

void BM_CapsOnOpenEnds(benchmark::State& state) {
  const auto state_file = std::filesystem::temp_directory_path() / ("fluvane_bench_cap_" + std::to_string(::getpid()));
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(state_file);
    host::HostOptions opts;
    opts.state_file = state_file.string();
    host::start_host(opts);
    host::JournalRunner r;
    int errors = 0;
    // Straight i (from 1) runs from (0, 200 (i - 1), 0) along +x for 1000.
    std::vector<double> straights;
    straights.push_back(timed(
        r, "fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 1000 :origin 0,0,0 :zdir dir 1,0,0\n", errors));
    for (int i = 1; i < kCaps && errors == 0; ++i)
      straights.push_back(
          timed(r, ":next :origin 0," + std::to_string(200 * i) + ",0 :zdir dir 1,0,0\n", errors));
    r.run_text("complete\n", "bench.jou");
    state.ResumeTiming();

    std::vector<double> caps;
    caps.reserve(kCaps);
    fv::forget_kept_parts();
    caps.push_back(timed(r, "fv_cap :normreihe \"DIN 2617\"\n", errors));
    for (int i = 1; i <= kCaps && errors == 0; ++i)
      caps.push_back(timed(r,
                           ":connection_part pick /Straight" + std::to_string(i) + " @ 1000," +
                               std::to_string(200 * (i - 1)) + ".0,30.15\n",
                           errors));
    r.run_text("complete\n", "bench.jou");

    state.PauseTiming();
    int built = 0;
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")))
      if (oli::sd_inq_item_attribute(c, "FV_INFO", "Typ") == host::Value("CAP")) ++built;
    if (errors != 0 || built != kCaps) {
      state.SkipWithError("the caps were not all built");
      break;
    }
    caps.erase(caps.begin());  // the start of the dialog left out
    const double first = median({caps.begin(), caps.begin() + kGroup});
    const double last = median({caps.end() - kGroup, caps.end()});
    const double straight = median({straights.begin() + 1, straights.end()});
    g_growth = last / first;
    g_per_straight = median(caps) / straight;
    state.counters["first50_us"] = first;
    state.counters["last50_us"] = last;
    state.counters["ratio"] = g_growth;
    state.counters["straight_us"] = straight;
    state.counters["cap_per_straight"] = g_per_straight;
    state.counters["first_cap_us"] = caps.front();
    state.counters["repeat_vs_first"] = median({caps.begin() + 1, caps.end()}) / caps.front();
    host::ui_log().clear();
    std::filesystem::remove(state_file);
    // The benchmarks after this one start from an empty model.
    fvbench::fresh_session();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CapsOnOpenEnds)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);

// A straight's size and its DIN 2617 cap's (the standard walls of both).
struct Size {
  const char* key;
  double dy, t;
};
constexpr Size kSizes[] = {
    {"DN20", 26.9, 2.3}, {"DN25", 33.7, 2.6}, {"DN40", 48.3, 2.6},
    {"DN50", 60.3, 2.9}, {"DN80", 88.9, 3.2}, {"DN100", 114.3, 3.6},
};

// The DIN 2617 cap of the size as bare OpenCASCADE calls, from its pipe end
// at the origin along +y: the half profile in the xy plane (x the distance
// from the axis), its crown of 0.8 dy about a centre on the axis, the
// knuckle of dy / 6.5 filleted between wall and crown, turned about y.
TopoDS_Shape bare_dished_cap(const Size& s) {
  const double R = 0.8 * s.dy, r = s.dy / 6.5, H = 0.25 * s.dy + 0.4 * s.t, Ht = 3.5 * s.t + H;
  const double ro = s.dy / 2, ri = ro - s.t;
  const gp_Pnt c(0, Ht - R, 0);
  const gp_Pnt p1(ro, c.Y() + std::sqrt(R * R - ro * ro), 0), p2(ri, c.Y() + std::sqrt((R - s.t) * (R - s.t) - ri * ri), 0);
  const gp_Pnt top(0, Ht, 0), top_in(0, Ht - s.t, 0), foot(ro, 0, 0), foot_in(ri, 0, 0);
  auto arc = [&](const gp_Pnt& a, const gp_Pnt& b, double radius) {
    return BRepBuilderAPI_MakeEdge(GC_MakeArcOfCircle(gp_Circ(gp_Ax2(c, gp::DZ()), radius), a, b, true).Value()).Edge();
  };
  BRepBuilderAPI_MakeWire w;
  w.Add(BRepBuilderAPI_MakeEdge(foot, p1).Edge());
  w.Add(arc(p1, top, R));
  w.Add(BRepBuilderAPI_MakeEdge(top, top_in).Edge());
  w.Add(arc(p2, top_in, R - s.t));
  w.Add(BRepBuilderAPI_MakeEdge(p2, foot_in).Edge());
  w.Add(BRepBuilderAPI_MakeEdge(foot_in, foot).Edge());
  const TopoDS_Face face = BRepBuilderAPI_MakeFace(w.Wire(), Standard_True).Face();
  return BRepPrimAPI_MakeRevol(bare_fillets(face, {p1, p2}, r), gp::OY(), 2 * M_PI).Shape();
}

// The cap command's first build on the far end of the session's straight of
// the size (made when missing, apart from the other sizes'); answers the cap.
host::Value cap_once(benchmark::State* st, const Size& size) {
  const std::string straight_path = std::string("/Capped_") + size.key + "/Straight1";
  const double y = 300.0 * static_cast<double>(fvbench::size_index(kSizes, size));
  if (oli::sd_pathname_to_obj(straight_path).is_nil()) {
    fvbench::session_runner();  // the session made first
    const host::Value assy = elan_ui::create_assembly(oli::sd_pathname_to_obj("/"), std::string("Capped_") + size.key);
    const host::Value part = elan_ui::create_part(assy, "Straight1");
    const host::Value wp = elan_ui::create_workplane_pt_dir({0, y, 0}, {1, 0, 0});
    ppg_ui::circle({0, 0}, size.dy / 2);
    ppg_ui::circle({0, 0}, size.dy / 2 - size.t);
    elan::extrude({.part = part, .wp = wp, .distance = 1000, .keep_wp = false});
    oli::sd_attach_item_attribute(part, "FV_INFO",
                                  host::List{"Typ", "STRAIGHT", "Standard", "DIN", "Dia1", size.key, "Dy", size.dy, "t",
                                             size.t});
  }
  return fvbench::pick_at_pipe_end(st, "fv_cap :normreihe \"DIN 2617\"\n", straight_path, y, size.dy, "CAP");
}

void Cap_first(benchmark::State& st, const Size& size) {
  fvbench::first_builds(st, fv::forget_kept_parts, [&](benchmark::State* s) { return cap_once(s, size); });
}
void Cap_floor(benchmark::State& st, const Size& size) {
  floor_rounds(st, [&] { return bare_dished_cap(size); });
}

void warm_up() {
  for (const Size& size : kSizes) {
    fv::forget_kept_parts();
    if (const host::Value v = cap_once(nullptr, size); !v.is_nil()) elan::delete_3d(v);
    fv::forget_kept_parts();
    bare_dished_cap(size);
  }
}

// In a process of its own: the bare cap of `key`, or nothing ("none").
int floor_process(const std::string& key) { return fvbench::floor_of_size(key, kSizes, bare_dished_cap); }

// Every cap as whole processes: `fluvane run` of the straight and its cap
// less that of the straight alone.
std::vector<fvbench::ProcessRow> process_rows() {
  std::vector<fvbench::ProcessRow> rows;
  for (const Size& size : kSizes) {
    const std::string straight =
        host::format("fv_straight :normreihe \"DIN\" :dia1 \"~a\" :pipelen 1000 :origin 0,0,0 :zdir dir 1,0,0\ncomplete\n",
                     {host::Value(size.key)});
    const std::string cap = host::format("fv_cap :normreihe \"DIN 2617\"\n:connection_part pick /Straight1 @ 1000,0,~a\ncomplete\n",
                                         {host::Value(size.dy / 2)});
    rows.push_back({size.key, fvbench::fluvane_run(fvbench::journal_file(std::string("cap_") + size.key, straight + cap)),
                    fvbench::fluvane_run(fvbench::journal_file(std::string("cap_straight_") + size.key, straight)),
                    fvbench::floor_command(size.key), fvbench::floor_command("none")});
  }
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  const int rc = fvbench::main_with_processes(argc, argv, floor_process, process_rows, [](int n, char** args) {
    return run_sizes_in_rounds(n, args, kSizes, "Cap_first_", Cap_first, "Cap_floor_", Cap_floor, warm_up);
  }, fvbench::Processes::InInstructions);
  if (rc != 0) return rc;
  int status = 0;
  if (g_growth > kGrowthLimit) {
    std::fprintf(stderr, "cost per cap grows: last 50 / first 50 = %.2f (limit %.2f)\n", g_growth, kGrowthLimit);
    status = 1;
  }
  if (g_per_straight > kStraightLimit) {
    std::fprintf(stderr, "a cap costs %.2f straights (limit %.2f)\n", g_per_straight, kStraightLimit);
    status = 1;
  }
  return status;
}
