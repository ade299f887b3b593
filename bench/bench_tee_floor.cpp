// The DIN equal tees DN20 to DN65 (standard walls, blended with the wall)
// built by the tee command against a floor program of bare OpenCASCADE
// calls for the same solid, size by size in one run; CPU times count every
// thread.
//
//   Tee_first_DN<n>  the tee through the command's dialog, with nothing of
//                    its sizes built before (kept tees and kept junction
//                    blends forgotten before each round)
//   Tee_floor_DN<n>  run and branch tubes united, the branch bore to the run
//                    axis and the run bore cut, then the host's blend of the
//                    equal junction called directly (OpenCASCADE's fillet
//                    cannot make it); kept junctions forgotten before each
//                    round
//
// Nine rounds of each, shuffled together, after one untimed build of each;
// the medians' ratios of CPU and wall times are printed at the end, one line
// per size.
#include <benchmark/benchmark.h>

#include <BRepAdaptor_Curve.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>

#include <array>
#include <string>
#include <vector>

#include "fv/kept_parts.hpp"
#include "host/format.hpp"
#include "host/geom/inquiry.hpp"
#include "host/geom/ops.hpp"
#include "bare_boolean.hpp"
#include "first_build.hpp"
#include "ratio_reporter.hpp"

namespace {

// The equal rows of the DIN tee table with their standard walls.
struct Size {
  const char* key;
  double od, t, c;  // C = M
};
constexpr Size kSizes[] = {{"DN20", 26.9, 2.3, 29}, {"DN25", 33.7, 2.6, 38}, {"DN32", 42.4, 2.6, 48},
                           {"DN40", 48.3, 2.6, 57},  {"DN50", 60.3, 2.9, 64}, {"DN65", 76.1, 2.9, 76}};

void forget_kept() {
  fv::forget_kept_parts();
  host::geom::forget_kept_junctions();
}

// One tee through the dialog, its sizes given before the timed build.
host::Value tee_once(benchmark::State* st, const Size& size) {
  static int n = 0;
  return fvbench::build_through_dialog(
      st, host::format("fv_tee :normreihe \"DIN\" :dia1 \"~a\"\n", {host::Value(size.key)}),
      host::format(":origin ~a,0,0 :zdir dir 1,0,0\n", {host::Value(400.0 * ++n)}), "TEE");
}

void Tee_first(benchmark::State& st, const Size& size) {
  fvbench::first_builds(st, forget_kept, [&](benchmark::State* s) { return tee_once(s, size); });
}

TopoDS_Shape one(BRepPrimAPI_MakeCylinder&& c) { return c.Shape(); }

// The same tee from the origin along x, the branch along +y from the run's middle.
host::geom::Body floor_tee(const Size& size) {
  const gp_Dir x(1, 0, 0), y(0, 1, 0);
  const double ro = size.od / 2, c = size.c, m = size.c;
  TopoDS_Shape s = one(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), x), ro, 2 * c));
  s = bare_fuse(s, one(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(c, 0, 0), y), ro, m)));
  s = bare_cut(s, one(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(c, 0, 0), y), ro - size.t, m)));
  s = bare_cut(s, one(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(-1, 0, 0), x), ro - size.t, 2 * c + 2)));
  const host::geom::Body body = host::geom::Body::from_shape(s);
  // The seams where the tubes meet: neither the circles of the ends nor the
  // tubes' own seam lines.
  std::vector<host::geom::ElemId> seams;
  for (host::geom::ElemId id : body.ids(host::geom::ElemKind::Edge)) {
    const GeomAbs_CurveType t = BRepAdaptor_Curve(TopoDS::Edge(body.element(id))).GetType();
    if (t != GeomAbs_Circle && t != GeomAbs_Line) seams.push_back(id);
  }
  return host::geom::blend(body, seams, size.t).body;
}

void Tee_floor(benchmark::State& st, const Size& size) {
  double volume = 0;
  for (auto _ : st) {
    st.PauseTiming();
    forget_kept();
    st.ResumeTiming();
    const host::geom::Body b = floor_tee(size);
    st.PauseTiming();
    volume = host::geom::volume(b);
    st.ResumeTiming();
  }
  st.counters["volume"] = volume;
}

void warm_up() {
  for (const Size& size : kSizes) {
    forget_kept();
    if (const host::Value tee = tee_once(nullptr, size); !tee.is_nil()) elan::delete_3d(tee);
    forget_kept();
    floor_tee(size);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> names;
  for (const Size& size : kSizes)
    for (const char* what : {"Tee_first_", "Tee_floor_"}) names.push_back(what + std::string(size.key));
  std::vector<std::array<const char*, 3>> pairs;
  for (std::size_t i = 0; i < std::size(kSizes); ++i) {
    const Size& size = kSizes[i];
    benchmark::RegisterBenchmark(names[2 * i].c_str(), Tee_first, size)
        ->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1);
    benchmark::RegisterBenchmark(names[2 * i + 1].c_str(), Tee_floor, size)
        ->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1);
    pairs.push_back({names[2 * i].c_str(), names[2 * i + 1].c_str(), "1.2"});
  }
  return run_rounds_with_ratios(argc, argv, pairs, warm_up);
}
