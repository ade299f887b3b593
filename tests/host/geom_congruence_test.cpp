// Rigid copies: which shapes are one solid moved, and the placement between them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRep_Tool.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

#include "geom_test_util.hpp"
#include "host/geom/congruence.hpp"
#include "host/geom/inquiry.hpp"

using namespace host::geom;

namespace {

// The tests share this one motion, so shapes built with it stand in the same place, and its
// inverse gives a second, different place.
gp_Trsf motion() { return geomtest::far_motion(); }

// An elbow-like torus segment built in place: its frame moved by m.
TopoDS_Shape elbow(const gp_Trsf& m, double major = 76, double minor = 30.15, double angle = M_PI / 2) {
  // The axes are moved before the torus is made, so the geometry is computed afresh at its new
  // place and the shape carries no location. The defaults give a quarter bend.
  return BRepPrimAPI_MakeTorus(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1), gp_Dir(1, 0, 0)).Transformed(m), major, minor, angle).Shape();
}

// Standard_True copies the geometry, so the result has surfaces of its own; Moved, used in the
// "located" case, shares them and changes only the location.
TopoDS_Shape moved(const TopoDS_Shape& s, const gp_Trsf& m) { return BRepBuilderAPI_Transform(s, m, Standard_True).Shape(); }

TEST(GeomCongruence, RigidCopiesAreProvenAndOtherShapesAreNot) {
  const TopoDS_Shape a = elbow(gp_Trsf());
  const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(-10, -10, 0), 20, 20, 1000).Shape();
  struct Case {
    std::string name;
    TopoDS_Shape a, b;
    bool copy;
  };
  // Copies arise in three ways: rebuilt in place, transformed, or shared under a location. The
  // rest differ by as little as 1e-3 in one size, or in the kind of surface: the NURBS solid fills
  // the same space as a moved copy and is still refused. A null shape gives no placement.
  const std::vector<Case> cases{
      {"built in place", a, elbow(motion()), true},
      {"geometry moved", a, moved(a, motion()), true},
      {"located", a, a.Moved(TopLoc_Location(motion())), true},
      {"box moved", box, moved(box, motion()), true},
      {"thicker", a, elbow(motion(), 76, 30.15 + 1e-3), false},
      {"longer bend radius", a, elbow(motion(), 76.01), false},
      {"other angle", a, elbow(motion(), 76, 30.15, M_PI / 3), false},
      {"longer box", box, BRepPrimAPI_MakeBox(gp_Pnt(-10, -10, 0), 20, 20, 1000.01).Shape(), false},
      {"other kind", a, box, false},
      {"as NURBS", a, BRepBuilderAPI_NurbsConvert(moved(a, motion()), Standard_True).Shape(), false},
      {"no shape", a, TopoDS_Shape(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto t = rigid_copy(c.a, c.b);
    ASSERT_EQ(t.has_value(), c.copy);
    if (!t) continue;
    // The placement carries every vertex of a onto its partner in b.
    TopTools_IndexedMapOfShape va, vb;
    // Vertices are paired by index, which counts from 1 in order of exploration. This relies on
    // both shapes of a pair being explored in the same order.
    TopExp::MapShapes(c.a, TopAbs_VERTEX, va);
    TopExp::MapShapes(c.b, TopAbs_VERTEX, vb);
    for (int i = 1; i <= va.Extent(); ++i)
      EXPECT_NEAR(BRep_Tool::Pnt(TopoDS::Vertex(va(i))).Transformed(*t).Distance(BRep_Tool::Pnt(TopoDS::Vertex(vb(i)))), 0, 1e-6);
  }
}

TEST(GeomCongruence, EachShapeRefersToTheFirstItIsACopyOf) {
  const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 20, 20, 500).Shape();
  const std::vector<TopoDS_Shape> shapes{elbow(gp_Trsf()), box, elbow(motion()), elbow(motion(), 76, 40), moved(box, motion()),
                                         elbow(motion().Inverted(), 76, 40), TopoDS_Shape()};
  // Each number is a position in the list. The elbow of minor radius 40 first appears at 3,
  // already moved, so shape 5 refers to 3 and not to the thinner elbow at 0. The null shape is its
  // own original, 6.
  const std::vector<int> want{0, 1, 0, 3, 1, 3, 6};
  const std::vector<RigidCopy> copies = rigid_copies(shapes);
  ASSERT_EQ(copies.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(copies[i].original, want[i]) << "shape " << i;
    if (copies[i].original == static_cast<int>(i)) {
      // Form is the transformation's own tag, so an original must hold a true identity, not a
      // matrix that merely comes close.
      EXPECT_EQ(copies[i].placement.Form(), gp_Identity) << "shape " << i;
    }
  }
}

// Shapes given in turn find their originals among those met in earlier
// turns too, numbered in the order met.
TEST(GeomCongruence, ShapesGivenInTurnReferToOriginalsMetBefore) {
  const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 20, 20, 500).Shape();
  // One object serves all the turns, since it holds the originals that later turns refer to.
  RigidCopies met;
  const std::vector<std::vector<TopoDS_Shape>> turns{{elbow(gp_Trsf()), box}, {moved(box, motion()), elbow(motion(), 76, 40)},
                                                     {elbow(motion()), elbow(motion().Inverted(), 76, 40), TopoDS_Shape()}};
  // Numbers count originals, not shapes: the elbow of minor radius 40 is the fourth shape given
  // but the third original, hence 2.
  const std::vector<std::vector<int>> want{{0, 1}, {1, 2}, {0, 2, 3}};
  for (std::size_t t = 0; t < turns.size(); ++t) {
    const std::vector<RigidCopy> copies = met.add(turns[t]);
    ASSERT_EQ(copies.size(), want[t].size());
    for (std::size_t i = 0; i < copies.size(); ++i) EXPECT_EQ(copies[i].original, want[t][i]) << "turn " << t << ", shape " << i;
  }
  // The elbow, the box, the thicker elbow and the null shape, which counts as an original too.
  EXPECT_EQ(met.originals(), 4u);
}

TEST(GeomCongruence, ACopyTakesItsOriginalsVolume) {
  const Body a = Body::from_shape(elbow(gp_Trsf()));
  const Body b = Body::from_shape(elbow(motion()));
  const Body c = Body::from_shape(elbow(motion()));
  copy_volume(a, b);
  // Exact equality shows the value was taken over; c, the same elbow integrated by itself, need
  // only agree within a relative 1e-6.
  EXPECT_EQ(volume(b), volume(a));
  EXPECT_NEAR(volume(c), volume(a), 1e-6 * volume(a));
}

TEST(GeomCongruence, VolumesMeasuredTogetherIntegrateEachShapeOnce) {
  // Two elbows equal up to a motion and one of another bend: the copy takes
  // its original's value to the bit, the other is integrated on its own.
  const Body a = Body::from_shape(elbow(gp_Trsf()));
  const Body b = Body::from_shape(elbow(motion()));
  const Body c = Body::from_shape(elbow(motion(), 76, 30.15, M_PI / 3));
  EXPECT_FALSE(measured_volume(a));
  measure_volumes({&a, &b, &c});
  ASSERT_TRUE(measured_volume(a) && measured_volume(b) && measured_volume(c));
  EXPECT_EQ(*measured_volume(b), *measured_volume(a));
  // A torus segment's volume grows in proportion to its angle, and 60 degrees is 2/3 of 90.
  EXPECT_NEAR(*measured_volume(c), *measured_volume(a) * 2 / 3, 1e-6 * *measured_volume(a));
  EXPECT_EQ(*measured_volume(a), volume(a));
  // Asking never integrates; an empty body has none to integrate.
  EXPECT_FALSE(measured_volume(Body::from_shape(elbow(gp_Trsf(), 80))));
  // An optional without a value never equals 0.0, so the empty body must report a volume of zero,
  // not an absent one.
  EXPECT_EQ(measured_volume(Body()), 0.0);
}

}  // namespace
