// Flanges as a designer places them, through the journal.
//
//   Flange_first_DN<n>  one PN25 flange of each size DN20 to DN65 with its
//                       bolt holes at the end of a straight of its size
//                       through the flange command's connection pick,
//                       nothing of its sizes built before (kept parts
//                       forgotten before each round)
//   Flange_floor_DN<n>  the same flange as bare OpenCASCADE calls: its profile
//                       with its two fillets turned, its holes cut, one thread
//     Nine rounds of each, shuffled together, after one untimed build of
//     each; the medians' ratios of CPU and wall times are printed at the end,
//     one line per size.
//
//   BM_FlangePairs  (one round) 100 straights, each with a DN50 flange at its
//   end, the counter flange face to face with its gasket, and stud bolts
//   through the pair, all in one run; reports
//     flange_ms, bare_ms, flange_ratio: the median time of one flange at a
//       pipe end (the connection pick that builds it) against the bare kernel
//       steps of the same flange (turn of its profile, punch of its holes on
//       the body layer) replayed in the same run; target <= 1.25;
//     first20_ms, last20_ms, growth: the median cost of a pair (flange,
//       counter flange with gasket, stud bolts) over the first and the last
//       20 pairs; target <= 1.2;
//     first_flange_ms, repeat_flange_ms, repeat_vs_first: the first flange
//       (built at home) against the median later one (a moved copy of it).
// The figures are reported, not asserted: the ratios are the result.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <gp_Ax1.hxx>
#include <string>
#include <vector>

#include "fv/kept_parts.hpp"
#include "host/files.hpp"
#include "host/geom/body.hpp"
#include "host/geom/frame.hpp"
#include "host/geom/ops.hpp"
#include "host/geom/sketch.hpp"
#include "host/journal.hpp"
#include "host/kernel.hpp"
#include "host/registry.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "bare_boolean.hpp"
#include "bench_support.hpp"
#include "first_build.hpp"
#include "ratio_reporter.hpp"

namespace {

constexpr int kPairs = 100;
constexpr int kGroup = 20;
constexpr double kPi = 3.14159265358979323846;

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

using fvbench::median;

// A straight's size and the PN25 flange of its size.
struct Size {
  const char* key;
  double dy, t;
  BareFlangeRow flange;
};
constexpr Size kSizes[] = {
    {"DN20", 26.9, 2.3, {26.9, 2.3, 105, 40, 58, 40, 6, 18, 2, 4, 4, 14, 75}},
    {"DN25", 33.7, 2.6, {33.7, 2.6, 115, 46, 68, 40, 6, 18, 2, 4, 4, 14, 85}},
    {"DN32", 42.4, 2.6, {42.4, 2.6, 140, 56, 78, 42, 6, 18, 2, 6, 4, 18, 100}},
    {"DN40", 48.3, 2.6, {48.3, 2.6, 150, 64, 88, 45, 7, 18, 2, 6, 4, 18, 110}},
    {"DN50", 60.3, 2.9, kPn25Dn50},
    {"DN65", 76.1, 2.9, {76.1, 2.9, 185, 90, 122, 52, 10, 22, 2, 6, 8, 18, 145}},
};
constexpr const Size& kDn50 = kSizes[4];

// A straight of the size as the pipe run builds it, from (0, 300 i, 0) along x.
void straight(const host::Value& assy, int i, const Size& size = kDn50) {
  const host::Value part = elan_ui::create_part(assy, "Straight" + std::to_string(i));
  const host::Value wp = elan_ui::create_workplane_pt_dir({0, 300.0 * i, 0}, {1, 0, 0});
  ppg_ui::circle({0, 0}, size.dy / 2);
  ppg_ui::circle({0, 0}, size.dy / 2 - size.t);
  elan::extrude({.part = part, .wp = wp, .distance = 1000, .keep_wp = false});
  oli::sd_attach_item_attribute(
      part, "FV_INFO", host::List{"Typ", "STRAIGHT", "Standard", "DIN", "Dia1", size.key, "Dy", size.dy, "t", size.t});
}

// The bare steps of the same flange: its profile turned, its holes punched.
void bare_flange(double y) {
  using namespace host::geom;
  const host::Point3 o{1000, y, 0}, n{1, 0, 0};
  const Frame base = Frame::point_normal(o, n);
  const Frame prof = Frame::normal_to(base, o);
  Sketch s;
  s.add_polygon({{27.25, 0},
                 {30.15, 0},
                 {30.15, 8},
                 {37.5, 28},
                 {82.5, 28},
                 {82.5, 46},
                 {53, 46},
                 {51, 48},
                 {27.25, 48},
                 {27.25, 0}});
  s.fillet({30.15, 8}, 6);
  s.fillet({37.5, 28}, 6);
  Profile faces;
  for (const auto& r : s.profiles(prof)) faces.push_back(r.face);
  const Body turned = revolve(Body(), faces, gp_Ax1(gp_Pnt(o.x, o.y, o.z), gp_Dir(n.x, n.y, n.z)), 2 * kPi).body;
  Sketch holes;
  for (int k = 0; k < 4; ++k) {
    const double a = (k + 0.5) * kPi / 2;
    holes.add_circle({62.5 * std::cos(a), 62.5 * std::sin(a)}, 9);
  }
  Profile hole_faces;
  for (const auto& r : holes.profiles(base)) hole_faces.push_back(r.face);
  benchmark::DoNotOptimize(punch(turned, hole_faces, gp_Dir(n.x, n.y, n.z)));
}

// The flange command's first build at the end of the session's straight of
// the size (made when missing: another benchmark may have started a session
// of its own); answers the flange.
host::Value flange_once(benchmark::State* st, const Size& size) {
  const int i = static_cast<int>(fvbench::size_index(kSizes, size));
  const std::string straight_path = std::string("/Flanged_") + size.key + "/Straight" + std::to_string(i);
  const double y = 300.0 * i;
  if (oli::sd_pathname_to_obj(straight_path).is_nil()) {
    fvbench::session_runner();  // the session made first
    straight(elan_ui::create_assembly(oli::sd_pathname_to_obj("/"), std::string("Flanged_") + size.key), i, size);
  }
  return fvbench::pick_at_pipe_end(st, "fv_flange\n", straight_path, y, size.dy, "Flange");
}

void Flange_first(benchmark::State& st, const Size& size) {
  fvbench::first_builds(st, fv::forget_kept_parts, [&](benchmark::State* s) { return flange_once(s, size); });
}
void Flange_floor(benchmark::State& st, const Size& size) {
  floor_rounds(st, [&] { return bare_welding_neck_flange(size.flange); });
}

void BM_FlangePairs(benchmark::State& state) {
  const auto state_file =
      std::filesystem::temp_directory_path() / ("fluvane_bench_flange_" + std::to_string(::getpid()));
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(state_file);
    host::HostOptions opts;
    opts.state_file = state_file.string();
    host::start_host(opts);
    host::settings().set("qel_wt1::wt_path", host::join_path(host::default_install_dir(), "screws"));
    const host::Value assy = elan_ui::create_assembly(oli::sd_pathname_to_obj("/"), "Piping1");
    for (int i = 0; i < kPairs; ++i) straight(assy, i);
    host::JournalRunner r;
    fv::forget_kept_parts();
    int errors = r.run_text("fv_flange\n", "bench.jou");
    std::vector<double> flange, pair(kPairs, 0.0), bare;
    state.ResumeTiming();
    for (int i = 0; i < kPairs && errors == 0; ++i) {
      const std::string y = std::to_string(300 * i);
      auto t0 = Clock::now();
      errors += r.run_text(":connection_part pick /Piping1/Straight" + std::to_string(i) + " @ 1000," + y + ",30\n",
                           "bench.jou");
      flange.push_back(ms_since(t0));
      t0 = Clock::now();
      errors += r.run_text("pick /Piping1/Flange" + std::to_string(2 * i + 1) + " @ 1040," + y + ",80\n", "bench.jou");
      pair[i] = flange.back() + ms_since(t0);
      t0 = Clock::now();
      bare_flange(300.0 * i);
      bare.push_back(ms_since(t0));
    }
    errors += r.run_text("complete\nfv_flange_add_screws\n", "bench.jou");
    for (int i = 0; i < kPairs && errors == 0; ++i) {
      const auto t0 = Clock::now();
      errors += r.run_text(":rotpart1 pick /Piping1/Flange" + std::to_string(2 * i + 1) +
                               " :rotpart2 pick /Piping1/Flange" + std::to_string(2 * i + 2) + " :bolt-type-p\n",
                           "bench.jou");
      pair[i] += ms_since(t0);
    }
    r.run_text("complete\n", "bench.jou");
    state.PauseTiming();
    const auto children = oli::sd_inq_obj_children(assy);
    if (errors != 0 || children.size() != static_cast<std::size_t>(kPairs * (1 + 2 + 1 + 4 + 8))) {
      state.SkipWithError("the flange pairs were not all built");
      break;
    }
    state.counters["flange_ms"] = median(flange);
    state.counters["bare_ms"] = median(bare);
    state.counters["flange_ratio"] = median(flange) / median(bare);
    const double repeat = median({flange.begin() + 1, flange.end()});
    state.counters["first_flange_ms"] = flange.front();
    state.counters["repeat_flange_ms"] = repeat;
    state.counters["repeat_vs_first"] = repeat / flange.front();
    const double first = median({pair.begin(), pair.begin() + kGroup});
    const double last = median({pair.end() - kGroup, pair.end()});
    state.counters["first20_ms"] = first;
    state.counters["last20_ms"] = last;
    state.counters["growth"] = last / first;
    host::ui_log().clear();
    std::filesystem::remove(state_file);
    // The benchmarks after this one start from an empty model.
    fvbench::fresh_session();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FlangePairs)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);

void warm_up() {
  for (const Size& size : kSizes) {
    fv::forget_kept_parts();
    if (const host::Value v = flange_once(nullptr, size); !v.is_nil()) elan::delete_3d(v);
    fv::forget_kept_parts();
    bare_welding_neck_flange(size.flange);
  }
}

}  // namespace

int main(int argc, char** argv) {
  return run_sizes_in_rounds(argc, argv, kSizes, "Flange_first_", Flange_first, "Flange_floor_", Flange_floor, warm_up);
}
