// The host's classification of points against a solid (OpenCASCADE's, read
// again where its line only touches a face): a line that only touches a face
// before it crosses others leaves the point's state to those crossings.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRep_Builder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <gp_Ax2.hxx>

#include "../../host/src/geom/ops_internal.hpp"

namespace {

// A plate 10 thick on x = 0 with a ring (major radius 55, tube 5) lying
// through it, its faces in the order that met the fault: the plate's face on
// x = 0, the ring's, then the rest. A point at x = 200 level with the ring's
// top classifies along -x: the line leaves through x = 0 (taken first),
// touches the ring's top at x = 106 and 14, and enters at x = 10.
TopoDS_Solid plate_and_ring() {
  const TopoDS_Shape plate = BRepPrimAPI_MakeBox(gp_Pnt(0, -100, -100), gp_Pnt(10, 100, 100)).Shape();
  const TopoDS_Shape ring = BRepPrimAPI_MakeTorus(gp_Ax2(gp_Pnt(60, 0, 0), gp_Dir(0, 0, 1)), 55, 5).Shape();
  const TopoDS_Shape fused = BRepAlgoAPI_Fuse(plate, ring).Shape();
  std::vector<TopoDS_Shape> first, rings, rest;
  for (TopExp_Explorer ex(fused, TopAbs_FACE); ex.More(); ex.Next()) {
    const BRepAdaptor_Surface s(TopoDS::Face(ex.Current()), false);
    if (s.GetType() == GeomAbs_Plane && std::abs(s.Plane().Location().X()) < 1e-9 &&
        s.Plane().Axis().Direction().IsParallel(gp_Dir(1, 0, 0), 1e-9))
      first.push_back(ex.Current());
    else if (s.GetType() == GeomAbs_Torus)
      rings.push_back(ex.Current());
    else
      rest.push_back(ex.Current());
  }
  BRep_Builder b;
  TopoDS_Shell shell;
  b.MakeShell(shell);
  for (const auto* l : {&first, &rings, &rest})
    for (const auto& f : *l) b.Add(shell, f);
  shell.Closed(true);
  TopoDS_Solid solid;
  b.MakeSolid(solid);
  b.Add(solid, shell);
  return solid;
}

TEST(GeomClassify, ALineTouchingATorusLeavesThePointToTheFacesItCrosses) {
  const TopoDS_Solid solid = plate_and_ring();
  ASSERT_TRUE(BRepCheck_Analyzer(solid).IsValid());
  const gp_Pnt level_with_the_top(200, 30, 5);
  BRepClass3d_SolidClassifier theirs(solid);
  theirs.Perform(level_with_the_top, 1e-4);
  EXPECT_EQ(theirs.State(), TopAbs_IN) << "OpenCASCADE's classifier no longer shows the fault";
  struct Case {
    gp_Pnt p;
    TopAbs_State state;
  };
  const Case cases[] = {
      {level_with_the_top, TopAbs_OUT},  {gp_Pnt(200, 30, 4), TopAbs_OUT}, {gp_Pnt(-50, 30, 5), TopAbs_OUT},
      {gp_Pnt(5, 30, 5), TopAbs_IN},     {gp_Pnt(115, 0, 0), TopAbs_IN},   {gp_Pnt(115, 0, 5), TopAbs_ON},
      {gp_Pnt(60, 0, 0), TopAbs_OUT},
  };
  host::geom::detail::SolidPoints ours(solid);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p.X() << " " << c.p.Y() << " " << c.p.Z());
    EXPECT_EQ(ours.state(c.p, 1e-4), c.state);
  }
}

}  // namespace
