// One DIN DN50 flanged gearbox valve (length 300, gearbox at H 150, wheel of
// diameter 200 at X 100, EN 1092-1 PN25 flanges with four bolt holes) built by
// its command against a floor program of bare OpenCASCADE calls for the same
// solid, in one run; CPU times count every thread.
//
//   FlangedGearbox_first  the valve through the command's dialog, nothing of
//                         its sizes built before (kept parts forgotten
//                         before each round)
//   FlangedGearbox_floor  pipe piece, capsule, gearbox block, stem and hub,
//                         rim and six spokes as OpenCASCADE primitives fused
//                         one after the other (the spokes in one call), the
//                         bore cut, and the flange (its profile turned, its
//                         holes cut) fused at both ends, one thread
//
// Nine rounds of each, shuffled together, after one untimed build of each;
// the medians' ratios of CPU and wall times are printed at the end.
#include <benchmark/benchmark.h>

#include <cmath>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepFilletAPI_MakeFillet2d.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRep_Tool.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>
#include <gp_Trsf.hxx>

#include "fv/kept_parts.hpp"
#include "host/format.hpp"
#include "bare_boolean.hpp"
#include "first_build.hpp"
#include "ratio_reporter.hpp"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDy = 60.3, kT = 2.9, kLength = 300, kH = 150, kD = 200, kX = 100, kBar = 5;

// One valve through the dialog, its sizes given before the timed build.
host::Value valve_once(benchmark::State* st) {
  static int n = 0;
  return fvbench::build_through_dialog(
      st,
      host::format("fv_flange_valve_gearbox :pclass \"PN25\" :pipelen ~a :wheel_at_h ~a :wheel_dia ~a :wheel_at_x ~a\n",
                   {host::Value(kLength), host::Value(kH), host::Value(kD), host::Value(kX)}),
      host::format(":origin 0,~a,0\n:zdir\ndir 1,0,0\n", {host::Value(600.0 * ++n)}), "F_VALVE_GEARBOX");
}

void FlangedGearbox_first(benchmark::State& st) { fvbench::first_builds(st, fv::forget_kept_parts, valve_once); }

TopoDS_Shape moved(const TopoDS_Shape& s, const gp_Trsf& t) { return s.Moved(TopLoc_Location(t)); }

// The flange along +x from its weld end at the origin to its sealing face at
// x = 48: the half section (x along the axis, y radial) turned, with its two
// fillets, the four holes cut.
TopoDS_Shape flange() {
  const double pts[][2] = {{0, 27.25},  {0, 30.15},  {8, 30.15}, {28, 37.5},   {28, 82.5},
                           {46, 82.5},  {46, 53},    {48, 51},   {48, 27.25}};
  BRepBuilderAPI_MakePolygon poly;
  for (const auto& p : pts) poly.Add(gp_Pnt(p[0], p[1], 0));
  poly.Close();
  const TopoDS_Face face = BRepBuilderAPI_MakeFace(poly.Wire(), Standard_True).Face();
  BRepFilletAPI_MakeFillet2d fillets(face);
  TopTools_IndexedMapOfShape vertices;
  TopExp::MapShapes(face, TopAbs_VERTEX, vertices);
  for (int i = 1; i <= vertices.Extent(); ++i) {
    const gp_Pnt p = BRep_Tool::Pnt(TopoDS::Vertex(vertices(i)));
    if (p.Distance(gp_Pnt(8, 30.15, 0)) < 1e-9 || p.Distance(gp_Pnt(28, 37.5, 0)) < 1e-9)
      fillets.AddFillet(TopoDS::Vertex(vertices(i)), 6);
  }
  fillets.Build();
  const TopoDS_Shape turned =
      BRepPrimAPI_MakeRevol(fillets.Shape(), gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0)), 2 * kPi).Shape();
  TopTools_ListOfShape holes;
  for (int k = 0; k < 4; ++k) {
    const double a = (k + 0.5) * kPi / 2;
    holes.Append(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(-1, 62.5 * std::cos(a), 62.5 * std::sin(a)), gp_Dir(1, 0, 0)),
                                          9, 50)
                     .Shape());
  }
  return bare_boolean<BRepAlgoAPI_Cut>(turned, holes);
}

// The same valve from the origin along x, the gearbox along +y, its hub and
// wheel towards -z.
TopoDS_Shape floor_valve() {
  const gp_Dir x(1, 0, 0), z(0, 0, 1);
  const double ro = kDy / 2, body = kLength / 6, p = kBar;
  TopoDS_Shape v = bare_capsule_valve_body(ro, kLength);
  // The gearbox about the valve's middle: block, stem and hub towards -z,
  // wheel about an axis along z.
  const double mx = kLength / 2, wy = kH - p, wz = -(kX - p);
  const TopoDS_Shape box =
      BRepPrimAPI_MakeBox(gp_Pnt(mx - body / 2, 0, -body / 2), gp_Pnt(mx + body / 2, kH, body / 2)).Shape();
  TopoDS_Shape stem = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(mx, wy, wz), z), p, kX - p).Shape();
  stem = bare_fuse(stem, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(mx, wy, wz - 10), z), 2 * p, 10).Shape());
  const TopoDS_Shape rim = BRepPrimAPI_MakeTorus(gp_Ax2(gp_Pnt(mx, wy, wz), z), kD / 2, p).Shape();
  TopTools_ListOfShape spokes;
  const TopoDS_Shape spoke = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(mx, wy, wz), x), p, kD / 2).Shape();
  for (int i = 0; i < 6; ++i) {
    gp_Trsf t;
    t.SetRotation(gp_Ax1(gp_Pnt(mx, wy, wz), z), i * kPi / 3);
    spokes.Append(moved(spoke, t));
  }
  TopoDS_Shape wheel = bare_fuse(rim, spokes);
  wheel = bare_fuse(wheel, stem);
  v = bare_fuse(v, bare_fuse(box, wheel));
  v = bare_cut(v, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), x), ro - kT, kLength).Shape());
  // One flange, a copy of it at either end: sealing faces flush with the ends.
  const TopoDS_Shape f = flange();
  gp_Trsf far, near;
  far.SetTranslation(gp_Vec(kLength - 48, 0, 0));
  near.SetRotation(gp_Ax1(gp_Pnt(24, 0, 0), z), kPi);
  v = bare_fuse(v, moved(f, far));
  return bare_fuse(v, moved(f, near));
}

void FlangedGearbox_floor(benchmark::State& st) { floor_rounds(st, floor_valve); }

BENCHMARK(FlangedGearbox_first)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()
    ->Iterations(1);
BENCHMARK(FlangedGearbox_floor)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()
    ->Iterations(1);

void warm_up() {
  fv::forget_kept_parts();
  if (const host::Value v = valve_once(nullptr); !v.is_nil()) elan::delete_3d(v);
  fv::forget_kept_parts();
  floor_valve();
}

const char* const kPairs[][3] = {
    {"FlangedGearbox_first", "FlangedGearbox_floor", "1.2"},
};

}  // namespace

int main(int argc, char** argv) { return run_rounds_with_ratios(argc, argv, kPairs, warm_up); }
