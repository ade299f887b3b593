// One DIN DN50 equal tee (run 128, branch 64 from the run axis, wall 2.9,
// blended with the wall) built by the tee command against a floor program of
// bare OpenCASCADE calls for the same solid, in one run; CPU times count
// every thread.
//
//   Tee_first  the tee through the command's dialog, with nothing of its
//              sizes built before (kept tees and kept junction blends
//              forgotten before each round)
//   Tee_floor  run and branch tubes united, the branch bore to the run axis
//              and the run bore cut, then the host's blend of the equal
//              junction called directly (OpenCASCADE's fillet cannot make
//              it); kept junctions forgotten before each round
//
// Nine rounds of each, shuffled together, after one untimed build of each;
// the medians' ratios of CPU and wall times are printed at the end.
#include <benchmark/benchmark.h>

#include <BRepAdaptor_Curve.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>

#include "fv/kept_parts.hpp"
#include "host/format.hpp"
#include "host/geom/inquiry.hpp"
#include "host/geom/ops.hpp"
#include "bare_boolean.hpp"
#include "first_build.hpp"
#include "ratio_reporter.hpp"

namespace {

constexpr double kRo = 60.3 / 2, kT = 2.9, kC = 64, kM = 64;

void forget_kept() {
  fv::forget_kept_parts();
  host::geom::forget_kept_junctions();
}

// One tee through the dialog, its sizes given before the timed build.
host::Value tee_once(benchmark::State* st) {
  static int n = 0;
  return fvbench::build_through_dialog(
      st, "fv_tee :normreihe \"DIN\" :dia1 \"DN50\"\n",
      host::format(":origin ~a,0,0 :zdir dir 1,0,0\n", {host::Value(400.0 * ++n)}), "TEE");
}

void Tee_first(benchmark::State& st) { fvbench::first_builds(st, forget_kept, tee_once); }

TopoDS_Shape one(BRepPrimAPI_MakeCylinder&& c) { return c.Shape(); }

// The same tee from the origin along x, the branch along +y from the run's middle.
host::geom::Body floor_tee() {
  const gp_Dir x(1, 0, 0), y(0, 1, 0);
  TopoDS_Shape s = one(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), x), kRo, 2 * kC));
  s = bare_fuse(s, one(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(kC, 0, 0), y), kRo, kM)));
  s = bare_cut(s, one(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(kC, 0, 0), y), kRo - kT, kM)));
  s = bare_cut(s, one(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(-1, 0, 0), x), kRo - kT, 2 * kC + 2)));
  const host::geom::Body body = host::geom::Body::from_shape(s);
  // The seams where the tubes meet: neither the circles of the ends nor the
  // tubes' own seam lines.
  std::vector<host::geom::ElemId> seams;
  for (host::geom::ElemId id : body.ids(host::geom::ElemKind::Edge)) {
    const GeomAbs_CurveType t = BRepAdaptor_Curve(TopoDS::Edge(body.element(id))).GetType();
    if (t != GeomAbs_Circle && t != GeomAbs_Line) seams.push_back(id);
  }
  return host::geom::blend(body, seams, kT).body;
}

void Tee_floor(benchmark::State& st) {
  double volume = 0;
  for (auto _ : st) {
    st.PauseTiming();
    forget_kept();
    st.ResumeTiming();
    const host::geom::Body b = floor_tee();
    st.PauseTiming();
    volume = host::geom::volume(b);
    st.ResumeTiming();
  }
  st.counters["volume"] = volume;
}

BENCHMARK(Tee_first)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1);
BENCHMARK(Tee_floor)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1);

void warm_up() {
  forget_kept();
  if (const host::Value tee = tee_once(nullptr); !tee.is_nil()) elan::delete_3d(tee);
  forget_kept();
  floor_tee();
}

const char* const kPairs[][3] = {
    {"Tee_first", "Tee_floor", "1.2"},
};

}  // namespace

int main(int argc, char** argv) { return run_rounds_with_ratios(argc, argv, kPairs, warm_up); }
