// The analyser's verdict where the poles of a face's pcurves show its wires
// simple: the same verdict as the analyser's whole check.
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepLib.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopExp_Explorer.hxx>

#include <vector>

#include "../../host/src/geom/body_internal.hpp"
#include "geom_parts.hpp"
#include "host/geom/ops.hpp"

namespace {

using host::geom::Body;

// A Bezier arc in the plane z = 0 through the poles given as (x, y).
TopoDS_Edge arc(const std::vector<std::pair<double, double>>& xy) {
  TColgp_Array1OfPnt poles(1, static_cast<int>(xy.size()));
  for (int i = 1; i <= poles.Length(); ++i) poles(i) = gp_Pnt(xy[i - 1].first, xy[i - 1].second, 0);
  TColStd_Array1OfReal knots(1, 2);
  TColStd_Array1OfInteger mults(1, 2);
  knots(1) = 0;
  knots(2) = 1;
  mults(1) = mults(2) = poles.Length();
  return BRepBuilderAPI_MakeEdge(new Geom_BSplineCurve(poles, knots, mults, poles.Length() - 1));
}

TopoDS_Edge segment(double x1, double y1, double x2, double y2) {
  return BRepBuilderAPI_MakeEdge(gp_Pnt(x1, y1, 0), gp_Pnt(x2, y2, 0));
}

// A planar face bounded by the edges in order, its pcurves made.
TopoDS_Shape face_of(const std::vector<TopoDS_Edge>& edges) {
  BRepBuilderAPI_MakeWire w;
  for (const TopoDS_Edge& e : edges) w.Add(e);
  const TopoDS_Face f = BRepBuilderAPI_MakeFace(w.Wire(), Standard_True);
  TopTools_ListOfShape list;
  for (TopExp_Explorer ex(f, TopAbs_EDGE); ex.More(); ex.Next()) list.Append(ex.Current());
  BRepLib::BuildPCurveForEdgesOnPlane(list, f);
  return f;
}

TEST(GeomWireCheck, TheVerdictIsTheAnalysersAndPolesThatRunOneWayAreShownSimple) {
  struct Case {
    const char* name;
    TopoDS_Shape shape;
    bool shown;  // the poles show every wire simple
    bool valid;  // the analyser's whole verdict
  };
  const Case cases[] = {
      {"an arch over its chord", face_of({arc({{0, 0}, {3, 4}, {7, 4}, {10, 0}}), segment(10, 0, 0, 0)}), true, true},
      {"an arch whose poles step back, over its chord",
       face_of({arc({{0, 0}, {12, 3}, {14, 8}, {-2, 9}, {0, 0.5}}), segment(0, 0.5, 0, 0)}), false, true},
      {"an S across its chord", face_of({arc({{0, 0}, {3, 4}, {7, -4}, {10, 0}}), segment(10, 0, 0, 0)}), false,
       false},
      {"two arches that cross", face_of({arc({{0, 0}, {3, 6}, {7, -2}, {10, 3}}), arc({{10, 3}, {7, 6}, {3, -2}, {0, 0}})}),
       false, false},
      {"two arches apart on either side of y = 0",
       face_of({arc({{0, 0}, {3, 4}, {7, 4}, {10, 0}}), arc({{10, 0}, {7, -4}, {3, -4}, {0, 0}})}), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(host::geom::detail::wires_shown_simple(c.shape), c.shown);
    EXPECT_EQ(BRepCheck_Analyzer(c.shape, Standard_True).IsValid() == Standard_True, c.valid);
    EXPECT_EQ(host::geom::detail::analysed_valid(c.shape), c.valid);
  }
}

// A reducing tee's blend: its seams' pcurves on the cylinders are fitted
// through hundreds of poles, which the analyser's own test of wires crossing
// themselves made most of the blend's cost.
TEST(GeomWireCheck, AReducingTeesFittedPcurvesAreShownSimple) {
  const geomparts::TeeRow rows[] = {{60.3, 2.9, 48.3, 2.6, 64, 60}, {33.7, 2.6, 26.9, 2.3, 38, 38}, {76.1, 2.9, 60.3, 2.9, 76, 70}};
  for (const geomparts::TeeRow& row : rows) {
    SCOPED_TRACE(row.od2);
    const Body tee = geomparts::tee(geomparts::Place{}, row);
    const TopoDS_Shape b = host::geom::blend(tee, geomparts::tee_seams(tee), row.t1).body.shape();
    EXPECT_TRUE(host::geom::detail::wires_shown_simple(b));
    EXPECT_TRUE(BRepCheck_Analyzer(b, Standard_True).IsValid());
    EXPECT_TRUE(host::geom::detail::analysed_valid(b));
  }
}

}  // namespace
