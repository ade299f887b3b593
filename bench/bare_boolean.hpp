// One bare OpenCASCADE boolean with the host's options (fuzzy 1e-4,
// non-destructive, one thread): the floor the benchmarks compare against;
// and what the component floors build from it.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <initializer_list>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepFilletAPI_MakeFillet2d.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRep_Tool.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <gp_Trsf.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <TopTools_ListOfShape.hxx>
#include <GProp_GProps.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Ax2.hxx>

template <class Op>
TopoDS_Shape bare_boolean(const TopoDS_Shape& a, const TopTools_ListOfShape& tools) {
  Op op;
  TopTools_ListOfShape args;
  args.Append(a);
  op.SetArguments(args);
  op.SetTools(tools);
  op.SetRunParallel(Standard_False);
  op.SetNonDestructive(Standard_True);
  op.SetFuzzyValue(1e-4);
  op.Build();
  return op.Shape();
}

inline TopoDS_Shape bare_fuse(const TopoDS_Shape& a, const TopTools_ListOfShape& tools) {
  return bare_boolean<BRepAlgoAPI_Fuse>(a, tools);
}
inline TopoDS_Shape bare_fuse(const TopoDS_Shape& a, const TopoDS_Shape& b) {
  TopTools_ListOfShape t;
  t.Append(b);
  return bare_fuse(a, t);
}
inline TopoDS_Shape bare_cut(const TopoDS_Shape& a, const TopoDS_Shape& b) {
  TopTools_ListOfShape t;
  t.Append(b);
  return bare_boolean<BRepAlgoAPI_Cut>(a, t);
}

// A valve's pipe piece of outer radius ro from the origin along x with its
// capsule (two balls of radius length/6 and the tube between them), fused
// one after the other.
inline TopoDS_Shape bare_capsule_valve_body(double ro, double length) {
  const gp_Dir x(1, 0, 0);
  const double body = length / 6;
  TopoDS_Shape v = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), x), ro, length).Shape();
  v = bare_fuse(v, BRepPrimAPI_MakeSphere(gp_Pnt(length / 4 + body, 0, 0), body).Shape());
  v = bare_fuse(v, BRepPrimAPI_MakeSphere(gp_Pnt(length / 4 + 2 * body, 0, 0), body).Shape());
  return bare_fuse(v, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(length / 4 + body, 0, 0), x), body, body).Shape());
}

// A planar face with its corners at `corners` filleted by r (2D fillets).
inline TopoDS_Shape bare_fillets(const TopoDS_Face& face, std::initializer_list<gp_Pnt> corners, double r) {
  BRepFilletAPI_MakeFillet2d fillets(face);
  TopTools_IndexedMapOfShape vertices;
  TopExp::MapShapes(face, TopAbs_VERTEX, vertices);
  for (int i = 1; i <= vertices.Extent(); ++i) {
    const gp_Pnt p = BRep_Tool::Pnt(TopoDS::Vertex(vertices(i)));
    for (const gp_Pnt& c : corners)
      if (p.Distance(c) < 1e-9) fillets.AddFillet(TopoDS::Vertex(vertices(i)), r);
  }
  fillets.Build();
  return fillets.Shape();
}

// The sizes of an EN 1092-1 welding-neck flange as its table row gives them.
struct BareFlangeRow {
  double dy, t1, d, dk, dt, h, h1, f, u, r;
  int nh;
  double ds, dh;
};
inline constexpr BareFlangeRow kPn25Dn50{60.3, 2.9, 165, 75, 102, 48, 8, 20, 2, 6, 4, 18, 125};

// The flange of row m with its bolt holes along +x from its weld end at the
// origin to its sealing face at x = h: the half section (x along the axis, y
// radial) turned, with its two fillets, the holes cut half a pitch off +y.
inline TopoDS_Shape bare_welding_neck_flange(const BareFlangeRow& m) {
  const double bore = (m.dy - 2 * m.t1) / 2;
  const double pts[][2] = {{0, bore},          {0, m.dy / 2},      {m.h1, m.dy / 2},
                           {m.h - m.f, m.dk / 2}, {m.h - m.f, m.d / 2}, {m.h - m.u, m.d / 2},
                           {m.h - m.u, m.dt / 2 + m.u}, {m.h, m.dt / 2}, {m.h, bore}};
  BRepBuilderAPI_MakePolygon poly;
  for (const auto& p : pts) poly.Add(gp_Pnt(p[0], p[1], 0));
  poly.Close();
  const TopoDS_Face face = BRepBuilderAPI_MakeFace(poly.Wire(), Standard_True).Face();
  const TopoDS_Shape turned =
      BRepPrimAPI_MakeRevol(bare_fillets(face, {gp_Pnt(m.h1, m.dy / 2, 0), gp_Pnt(m.h - m.f, m.dk / 2, 0)}, m.r),
                            gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0)), 2 * M_PI)
          .Shape();
  TopTools_ListOfShape holes;
  for (int k = 0; k < m.nh; ++k) {
    const double a = (k + 0.5) * 2 * M_PI / m.nh;
    holes.Append(BRepPrimAPI_MakeCylinder(
                     gp_Ax2(gp_Pnt(-1, m.dh / 2 * std::cos(a), m.dh / 2 * std::sin(a)), gp_Dir(1, 0, 0)), m.ds / 2,
                     m.h + 2)
                     .Shape());
  }
  return bare_boolean<BRepAlgoAPI_Cut>(turned, holes);
}

// The EN 1092-1 PN25 DN50 flange with its four bolt holes.
inline TopoDS_Shape bare_pn25_dn50_flange() { return bare_welding_neck_flange(kPn25Dn50); }

// A DN valve's gearbox as OpenCASCADE primitives on a body of that length
// from the origin along x (radius `body`): block to height h, stem with hub
// towards -z, rim of diameter d at x_dist with six spokes to its tube centre
// (in one fuse), then the stem, then the block: united with the body.
inline TopoDS_Shape bare_gearbox_on(const TopoDS_Shape& valve_body, double length, double body, double h, double d,
                                    double x_dist) {
  constexpr double kPi = 3.14159265358979323846, p = 5;
  const gp_Dir x(1, 0, 0), z(0, 0, 1);
  const double mx = length / 2, wy = h - p, wz = -(x_dist - p);
  const TopoDS_Shape box =
      BRepPrimAPI_MakeBox(gp_Pnt(mx - body / 2, 0, -body / 2), gp_Pnt(mx + body / 2, h, body / 2)).Shape();
  TopoDS_Shape stem = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(mx, wy, wz), z), p, x_dist - p).Shape();
  stem = bare_fuse(stem, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(mx, wy, wz - 10), z), 2 * p, 10).Shape());
  const TopoDS_Shape rim = BRepPrimAPI_MakeTorus(gp_Ax2(gp_Pnt(mx, wy, wz), z), d / 2, p).Shape();
  TopTools_ListOfShape spokes;
  const TopoDS_Shape spoke = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(mx, wy, wz), x), p, d / 2).Shape();
  for (int i = 0; i < 6; ++i) {
    gp_Trsf t;
    t.SetRotation(gp_Ax1(gp_Pnt(mx, wy, wz), z), i * kPi / 3);
    spokes.Append(spoke.Moved(TopLoc_Location(t)));
  }
  TopoDS_Shape wheel = bare_fuse(rim, spokes);
  wheel = bare_fuse(wheel, stem);
  return bare_fuse(valve_body, bare_fuse(box, wheel));
}

// The rounds of a floor: `make` timed, the solid's volume integrated to 1e-9
// (as the host's is) untimed and counted.
template <class Make>
void floor_rounds(benchmark::State& st, Make make) {
  double volume = 0;
  for (auto _ : st) {
    const TopoDS_Shape s = make();
    st.PauseTiming();
    GProp_GProps g;
    BRepGProp::VolumeProperties(s, g, 1e-9);
    volume = g.Mass();
    st.ResumeTiming();
  }
  st.counters["volume"] = volume;
}
