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
