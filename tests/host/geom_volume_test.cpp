// Exact volumes: faces of a known form in closed form, the rest integrated,
// against OpenCASCADE's integration of the whole shape.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <BRepGProp_Domain.hxx>
#include <BRepGProp_Face.hxx>
#include <BRepGProp_Vinert.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_Line.hxx>
#include <TopoDS_Edge.hxx>

#include "../../host/src/geom/body_internal.hpp"
#include "geom_test_util.hpp"
#include "host/geom/inquiry.hpp"

using namespace host::geom;

namespace {

using geomtest::far_motion;

gp_Trsf mirror() {
  gp_Trsf m;
  m.SetMirror(gp_Ax2(gp_Pnt(5, -7, 2), gp_Dir(1, 1, 0.3)));
  return m;
}

// The ring centred at 76 mm on x, turned about the z axis; `tilt` leans its
// plane off the axis, so that its walls are circles turned about an axis
// rather than tori.
TopoDS_Shape elbow(double angle, double tilt = 0) {
  const gp_Ax2 ax(gp_Pnt(76, 0, 0), gp_Dir(0, std::cos(tilt), std::sin(tilt)), gp_Dir(1, 0, 0));
  return BRepPrimAPI_MakeRevol(geomtest::annulus(ax, 30.15, 27.25), gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), angle).Shape();
}

double integrated(const TopoDS_Shape& s) {
  GProp_GProps g;
  BRepGProp::VolumeProperties(s, g, 1e-9);
  return g.Mass();
}

bool has_surface(const TopoDS_Shape& s, GeomAbs_SurfaceType t) {
  for (TopExp_Explorer ex(s, TopAbs_FACE); ex.More(); ex.Next())
    if (BRepAdaptor_Surface(TopoDS::Face(ex.Current())).GetType() == t) return true;
  return false;
}

}  // namespace

TEST(GeomVolume, ClosedFormsAgreeWithTheIntegrationAndOtherShapesAreIntegrated) {
  const TopoDS_Shape straight =
      BRepPrimAPI_MakePrism(geomtest::annulus(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 30.15, 27.25), gp_Vec(0, 0, 1234.5)).Shape();
  const TopoDS_Shape bend = elbow(M_PI / 2);
  const TopoDS_Shape skew = elbow(1.1, 0.2);
  ASSERT_TRUE(has_surface(bend, GeomAbs_Torus));
  ASSERT_TRUE(has_surface(skew, GeomAbs_SurfaceOfRevolution));
  const TopoDS_Shape notched = BRepAlgoAPI_Cut(bend, BRepPrimAPI_MakeBox(gp_Pnt(60, 20, -5), 40, 40, 50).Shape()).Shape();
  struct Case {
    std::string name;
    TopoDS_Shape shape;
    bool same_bits;  // no face of a closed form: the integration's own value
    double exact = 0;  // the volume worked out by hand, when known
  };
  const double section = M_PI * (30.15 * 30.15 - 27.25 * 27.25);
  std::vector<Case> cases{
      {"straight pipe", straight, false, section * 1234.5},
      {"elbow", bend, false, section * 76 * M_PI / 2},
      {"elbow of 200 degrees", elbow(200 * M_PI / 180), false, section * 76 * 200 * M_PI / 180},
      {"ring turned off its plane", skew, false},
      {"part of a torus", BRepPrimAPI_MakeTorus(gp_Ax2(), 80, 20, -1.0, 1.2, 2.0).Shape(), false},
      {"box", BRepPrimAPI_MakeBox(gp_Pnt(-3, 4, 5), 10, 20, 30).Shape(), false},
      {"notched elbow", notched, false},
      {"cone", BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(1, 2, 3), gp_Dir(0, 1, 1)), 30, 10, 50).Shape(), false},
      {"sphere", BRepPrimAPI_MakeSphere(gp_Pnt(4, 5, 6), 25).Shape(), true},
  };
  for (std::size_t i = 0, n = cases.size(); i < n; ++i) {
    const Case c = cases[i];
    cases.push_back({c.name + ", placed far away", c.shape.Moved(TopLoc_Location(far_motion())), c.same_bits, c.exact});
    cases.push_back({c.name + ", moved", BRepBuilderAPI_Transform(c.shape, far_motion(), Standard_True).Shape(), c.same_bits, c.exact});
    cases.push_back({c.name + ", mirrored", BRepBuilderAPI_Transform(c.shape, mirror(), Standard_True).Shape(), c.same_bits, c.exact});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double expected = integrated(c.shape);
    ASSERT_GT(expected, 0);
    const double v = volume(Body::from_shape(c.shape));
    if (c.same_bits) {
      EXPECT_EQ(v, expected);
    } else {
      EXPECT_NEAR(v, expected, 1e-11 * expected);
    }
    // And the volume itself, where it is known.
    if (c.exact > 0) {
      EXPECT_NEAR(v, c.exact, 1e-12 * c.exact);
    }
  }
}

// A cylinder face bounded by fitted curves (a pipe's walls and a rod's side
// where a nozzle's rod or a slanted cut meets them) has its share worked out
// along its edges: it agrees with OpenCASCADE's integration of the face, in
// both senses, placed far away and mirrored (the cylinder's axes turned).
TEST(GeomVolume, CylinderFacesOfFittedEdgesHaveTheirIntegratedShares) {
  const TopoDS_Shape pipe =
      BRepPrimAPI_MakePrism(geomtest::annulus(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 84.15, 79.65), gp_Vec(0, 0, 1000))
          .Shape();
  const TopoDS_Shape rod = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 400), gp_Dir(1, 0, 0)), 24.15, 200).Shape();
  const TopoDS_Shape slanted = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 400), gp_Dir(1, 0.2, 0.6)), 30, 200).Shape();
  const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Ax2(gp_Pnt(-50, -50, 90), gp_Dir(0.3, 0.1, 1)), 100, 100, 100).Shape();
  const std::vector<std::pair<std::string, TopoDS_Shape>> shapes{
      {"pipe punched square", BRepAlgoAPI_Cut(pipe, rod).Shape()},
      {"pipe punched aslant", BRepAlgoAPI_Cut(pipe, slanted).Shape()},
      {"rod cut by a slanted plane", BRepAlgoAPI_Cut(BRepPrimAPI_MakeCylinder(gp_Ax2(), 40, 150).Shape(), box).Shape()},
  };
  // A face whose edges are not all lines of its parameters.
  auto fitted = [](const TopoDS_Face& f) {
    for (TopExp_Explorer ex(f, TopAbs_EDGE); ex.More(); ex.Next()) {
      double a, b;
      Handle(Geom2d_Curve) c = BRep_Tool::CurveOnSurface(TopoDS::Edge(ex.Current()), f, a, b);
      if (!c.IsNull() && !c->IsKind(STANDARD_TYPE(Geom2d_Line))) return true;
    }
    return false;
  };
  for (const auto& [name, shape] : shapes) {
    for (const auto& [how, placed] : std::vector<std::pair<std::string, TopoDS_Shape>>{
             {"", shape},
             {", placed far away", shape.Moved(TopLoc_Location(far_motion()))},
             {", mirrored", BRepBuilderAPI_Transform(shape, mirror(), Standard_True).Shape()}}) {
      SCOPED_TRACE(name + how);
      int checked = 0;
      for (TopExp_Explorer ex(placed, TopAbs_FACE); ex.More(); ex.Next()) {
        const TopoDS_Face& f = TopoDS::Face(ex.Current());
        if (BRepAdaptor_Surface(f).GetType() != GeomAbs_Cylinder || !fitted(f)) continue;
        for (const gp_Pnt& about : {gp_Pnt(0, 0, 0), gp_Pnt(30, -70, 450)}) {
          BRepGProp_Face bf(f);
          BRepGProp_Domain bd(f);
          BRepGProp_Vinert g;
          g.SetLocation(about);
          g.Perform(bf, bd, 1e-9);
          const double share = host::geom::detail::exact_share(f, about);
          EXPECT_NEAR(share, g.Mass(), 1e-9 * std::abs(g.Mass()) + 1e-6);
          EXPECT_NEAR(host::geom::detail::exact_share(TopoDS::Face(f.Reversed()), about), -share, 1e-9 * std::abs(share));
        }
        ++checked;
      }
      EXPECT_GE(checked, 1);
    }
  }
}
