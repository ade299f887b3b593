// Part reports through the journal: 500 reports in one dialog run, of every
// straight of a 50-leg staircase run ten times over and of every straight of
// a 500-leg run once.
//
//   BM_InquireRun/50, BM_InquireRun/500  counter per_item_us: the cost per
//                       report (the fastest of three).
//   BM_AskPlacedPart/H/placed  counter per_ask_us: the host's inquiries of
//                       one element (records, edge ends, a face's normal) on
//                       the wall of a hole and its edge in a plate with H holes
//                       (H = 8 or 800), the part placed 20 km away and
//                       turned (placed 1) or where it was built (placed 0).
// The ratio per report 500 legs / 50 legs is printed. A report searches
// nothing (its cost is the part's own edges, attributes and lines), so the
// ratio shows the allocator and caches of a larger model; it is reported,
// not enforced. So are the ratios of an inquiry on the placed plate of 800
// holes against 8 holes (an element is asked where the part stands, its body
// is not moved whole: about 1) and against the plate where it was built.
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <utility>

#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "staircase_run.hpp"

namespace {

constexpr int kReports = 500;

std::string picks(int legs) {
  std::string out = "fv_inquire_part\n";
  for (int round = 0; round < kReports / legs; ++round)
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/Piping1")))
      if (oli::sd_inq_item_attribute(c, "FV_INFO", "Typ") == host::Value("STRAIGHT"))
        out += ":part pick " + oli::sd_inq_obj_pathname(c).as_text() + "\n";
  return out + "complete\n";
}

void BM_InquireRun(benchmark::State& state) {
  staircase::measure(
      state, picks, [](int) { return host::ui_log().output_box.size() == static_cast<std::size_t>(11 * kReports); },
      [](int) { return kReports; });
}
BENCHMARK(BM_InquireRun)->Arg(50)->Arg(500)->Iterations(3)->Unit(benchmark::kMillisecond);

// A plate 10 thick with holes x holes of radius 4 punched in one step, its
// part placed far away and turned when told.
host::Value holed_plate(int holes, bool placed) {
  host::model().reset();
  ppg_ui::geometry_mode(host::Value::kw("real"));
  const int n = static_cast<int>(std::lround(std::sqrt(holes)));
  const double side = 20.0 * n + 20;
  const host::Value part = elan_ui::create_part(oli::sd_pathname_to_obj("/"), "Plate");
  elan_ui::create_workplane_pt_dir({0, 0, 0}, {0, 0, 1}, {.name = "Base"});
  ppg_ui::polygon({{0, 0}, {side, 0}, {side, side}, {0, side}, {0, 0}});
  elan::extrude({.part = part, .distance = 10, .keep_wp = false});
  elan_ui::create_workplane_pt_dir({0, 0, 5}, {0, 0, 1}, {.name = "Holes"});
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) ppg_ui::circle({20.0 + 20 * i, 20.0 + 20 * j}, 4);
  elan::punch({.parts = part, .keep_wp = false});
  if (placed) {
    const host::Point3 o{18765.4321, -12345.678, 9876.54321};
    elan::position_pa_match(part, {0, 0, 0}, o, {0, 0, 1}, {0.48, -0.6, 0.64}, {1, 0, 0}, {o.x + 0.3, o.y + 0.2, o.z + 1});
  }
  return part;
}

// Cost per inquiry (us) by (holes, placed).
std::map<std::pair<int, int>, double>& per_ask() {
  static std::map<std::pair<int, int>, double> m;
  return m;
}

void BM_AskPlacedPart(benchmark::State& state) {
  const int holes = static_cast<int>(state.range(0)), placed = static_cast<int>(state.range(1));
  const host::Value part = holed_plate(holes, placed != 0);
  // A hole's wall and its circle: elements whose own size is the same in either plate.
  const host::Value face = oli::get_selection_in_part(host::SelType::Cylinder, part).back();
  const host::Value edge = oli::get_selection_by_face(host::SelType::Edge3d, face).front();
  constexpr int kAsks = 200, kPerRound = 4;
  double best = 0;
  for (auto _ : state) {
    const std::clock_t t0 = std::clock();
    for (int i = 0; i < kAsks; ++i) {
      benchmark::DoNotOptimize(oli::sd_inq_geo_props(face, host::Space::global()));
      benchmark::DoNotOptimize(oli::sd_inq_geo_props(edge, host::Space::global()));
      benchmark::DoNotOptimize(oli::sd_inq_edge_geo(edge, host::Space::global()));
      benchmark::DoNotOptimize(oli::sd_inq_face_pnt_normal(face, 1, 1));
    }
    const double us = 1e6 * static_cast<double>(std::clock() - t0) / CLOCKS_PER_SEC / (kAsks * kPerRound);
    if (best == 0 || us < best) best = us;
  }
  per_ask()[{holes, placed}] = best;
  state.counters["per_ask_us"] = best;
}
BENCHMARK(BM_AskPlacedPart)
    ->Args({8, 0})
    ->Args({8, 1})
    ->Args({800, 0})
    ->Args({800, 1})
    ->ArgNames({"holes", "placed"})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int rc = staircase::ratio_main(argc, argv, "report", 0);
  auto& m = per_ask();
  if (m.size() == 4) {
    std::printf("cost per inquiry on the placed plate, 800 holes / 8 holes: %.2f\n", m[{800, 1}] / m[{8, 1}]);
    std::printf("cost per inquiry, placed / where built: 8 holes %.2f, 800 holes %.2f\n", m[{8, 1}] / m[{8, 0}],
                m[{800, 1}] / m[{800, 0}]);
  }
  return rc;
}
