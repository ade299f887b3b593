// Profile faces and small helpers for the body tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <BinTools.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include "host/geom/body.hpp"
#include "host/geom/inquiry.hpp"
#include "host/geom/ops.hpp"

namespace geomtest {

using namespace host::geom;

// A rotation about a skew axis and a translation far from the origin.
inline gp_Trsf far_motion() {
  gp_Trsf r, t;
  r.SetRotation(gp_Ax1(gp_Pnt(1, 2, 3), gp_Dir(1, -2, 0.5)), 0.7);
  t.SetTranslation(gp_Vec(12000, -3500, 800));
  return t * r;
}

// A 10 mm box with one face left out of its shell: no closed solid.
inline TopoDS_Solid lidless_box() {
  BRep_Builder bb;
  TopoDS_Shell open;
  bb.MakeShell(open);
  int n = 0;
  for (TopExp_Explorer ex(BRepPrimAPI_MakeBox(10, 10, 10).Shape(), TopAbs_FACE); ex.More(); ex.Next())
    if (n++ > 0) bb.Add(open, ex.Current());
  TopoDS_Solid solid;
  bb.MakeSolid(solid);
  bb.Add(solid, open);
  return solid;
}

inline TopoDS_Wire circle_wire(const gp_Ax2& ax, double r) {
  return BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(ax, r)));
}

// A disk of radius r about ax's axis, normal along ax's direction.
inline TopoDS_Face disk(const gp_Ax2& ax, double r) { return BRepBuilderAPI_MakeFace(circle_wire(ax, r)); }

// A ring between radii ro > ri, as the sketch makes it: outer wire
// counter-clockwise about the normal, the hole clockwise.
inline TopoDS_Face annulus(const gp_Ax2& ax, double ro, double ri) {
  BRepBuilderAPI_MakeFace mf(circle_wire(ax, ro));
  TopoDS_Wire inner = circle_wire(ax, ri);
  inner.Reverse();
  mf.Add(inner);
  return mf.Face();
}

// A closed polygon through the points (the last joins the first).
inline TopoDS_Face polygon(const std::vector<gp_Pnt>& pts) {
  BRepBuilderAPI_MakePolygon mp;
  for (const auto& p : pts) mp.Add(p);
  mp.Close();
  return BRepBuilderAPI_MakeFace(mp.Wire(), Standard_True);
}

// The half disk of radius r about centre c in the plane through c spanned
// by x and y: the diameter along x, the arc bulging towards +y.
inline TopoDS_Face half_disk(const gp_Pnt& c, const gp_Dir& x, const gp_Dir& y, double r) {
  const gp_Pnt a = c.Translated(gp_Vec(x) * r), b = c.Translated(gp_Vec(x) * -r), m = c.Translated(gp_Vec(y) * r);
  BRepBuilderAPI_MakeWire mw;
  mw.Add(BRepBuilderAPI_MakeEdge(b, a));
  mw.Add(BRepBuilderAPI_MakeEdge(GC_MakeArcOfCircle(a, m, b).Value()));
  return BRepBuilderAPI_MakeFace(mw.Wire(), Standard_True);
}

// A polygon face on a given plane, whatever the points (degenerate ones too).
inline TopoDS_Face polygon_on(const gp_Pln& pln, const std::vector<gp_Pnt>& pts) {
  BRepBuilderAPI_MakePolygon mp;
  for (const auto& p : pts) mp.Add(p);
  mp.Close();
  return BRepBuilderAPI_MakeFace(pln, mp.Wire(), Standard_True);
}

// An axis-parallel rectangle in the plane z.
inline TopoDS_Face rect(double x0, double y0, double x1, double y1, double z = 0) {
  return polygon({{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}});
}

inline gp_Ax2 at(double x, double y, double z, const gp_Dir& n = gp_Dir(0, 0, 1)) { return gp_Ax2(gp_Pnt(x, y, z), n); }

// A box [x0,x1] x [y0,y1] x [z0,z1] as an extrusion.
inline Body box(double x0, double y0, double z0, double x1, double y1, double z1) {
  return extrude(Body(), {rect(x0, y0, x1, y1, z0)}, gp_Dir(0, 0, 1), z1 - z0).body;
}

// A tube along +z from z0, radii ro > ri, length len.
inline Body tube(double ro, double ri, double len, double z0 = 0) {
  return extrude(Body(), {annulus(at(0, 0, z0), ro, ri)}, gp_Dir(0, 0, 1), len).body;
}

// A body as OpenCASCADE stores it: equal bytes, equal solids.
inline std::string stored(const Body& b) {
  std::ostringstream os;
  BinTools::Write(b.shape(), os, Standard_False, Standard_False, BinTools_FormatVersion_VERSION_4);
  return os.str();
}

inline CircleRec circle(const Body& b, ElemId id) { return std::get<CircleRec>(*geo_props(b, id)); }

// Ids of b that are not in before (the :start ... :remove difference).
inline std::vector<ElemId> minus(const std::vector<ElemId>& now, const std::vector<ElemId>& before) {
  std::vector<ElemId> out;
  for (ElemId id : now)
    if (std::find(before.begin(), before.end(), id) == before.end()) out.push_back(id);
  return out;
}

}  // namespace geomtest
