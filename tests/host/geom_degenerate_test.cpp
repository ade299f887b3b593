// Every operation that makes a body, handed a degenerate input: a profile on
// its axis or turned about its normal, sweeps of next to no length (thinner
// than the tolerance for typed positions, no piece), lofts
// between circles that rule nothing, booleans of solids that only touch, and
// local operations that would leave nothing. Each is refused, naming the
// operation, or keeps a valid body of positive volume; none keeps an invalid,
// flat or inside-out one.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <BRepBndLib.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>

#include "geom_test_util.hpp"
#include "host/error.hpp"

using namespace geomtest;

namespace {

// A solid's volume about its box's centre, signed by its orientation.
double signed_volume(const TopoDS_Shape& solid) {
  // The box serves only to give a reference point near the solid, which keeps rounding small for a
  // body far from the origin. CornerMin and CornerMax raise on a void box, so the shape must have
  // some geometry.
  Bnd_Box box;
  BRepBndLib::Add(solid, box, Standard_False);
  // Any tolerance the box was grown by cancels in the midpoint: the cube from 0 to 10 gives (5, 5,
  // 5).
  GProp_GProps g((box.CornerMin().XYZ() + box.CornerMax().XYZ()) / 2);
  // The integral runs over the faces as they are oriented, so the same 10 mm cube gives 1000 with
  // its faces outward and -1000 when turned inside out.
  BRepGProp::VolumeProperties(solid, g);
  return g.Mass();
}

// The section's second member is left empty, so the loft gets the circle's wire alone.
LoftSection ring(const gp_Ax2& ax, double r) { return LoftSection{circle_wire(ax, r), std::nullopt}; }

}  // namespace

TEST(GeomDegenerate, EveryOperationRefusesOrKeepsAValidSolidOfPositiveVolume) {
  const gp_Ax1 z(gp::Origin(), gp::DZ());
  const gp_Dir up(0, 0, 1);
  // Const and captured by reference, so each boolean and local case starts from this same cube,
  // whatever ran before it.
  const Body cube = box(0, 0, 0, 10, 10, 10);
  // The cube is 10 high, so moving this face up by 15 carries it past the top face, and an offset
  // of -15 is likewise more than the body has.
  const ElemId bottom = 1;  // the extrusion's start cap at z = 0
  // The thermo element's cone in the plane y = 0, its edge x = 0 along z.
  const TopoDS_Face cone = polygon({{0, 0, 0}, {20, 0, 0}, {5, 0, 60}, {0, 0, 60}});
  struct Case {
    const char* what;
    // The operation is stored, not run, while the table is built; it runs inside the loop's try,
    // where an error is put down to its own case.
    std::function<OpResult()> op;
    // A text ending after the colon, such as "Offset failed: ", pins only the operation; a longer
    // one pins the reason too.
    const char* refused;  // the error's start, or null: kept
  };
  // Several cases stand in pairs on either side of the 0.001 mm limit. At 20 from the axis a turn
  // by 2e-6 sweeps 4e-5 and is refused, while one by 1e-4 sweeps 2e-3 and is kept. The limit is
  // not a general floor on thickness: the pocket keeps its 5e-4 floor, and the extrusion nearly in
  // its profile's plane climbs only 10 * 2e-6 = 2e-5 and is kept.
  const Case cases[] = {
      {"a profile with an edge on its axis", [&] { return revolve(Body(), {cone}, z, 2 * M_PI); }, nullptr},
      {"a profile with an edge 5e-4 off its axis, out of its plane",
       [&] { return revolve(Body(), {cone}, gp_Ax1(gp_Pnt(0, 5e-4, 0), up), 2 * M_PI); }, nullptr},
      {"a profile with a corner alone on its axis",
       [&] { return revolve(Body(), {polygon({{0, 0, 0}, {20, 0, 10}, {20, 0, 30}})}, z, 2 * M_PI); }, nullptr},
      {"a profile reaching across its axis out of its plane",
       [&] { return revolve(Body(), {polygon({{-1, 0, 0}, {20, 0, 0}, {5, 0, 60}, {-1, 0, 60}})},
                            gp_Ax1(gp_Pnt(0, 0.01, 0), up), 2 * M_PI); },
       "Turn failed: "},
      {"a profile turned about its normal", [&] { return revolve(Body(), {rect(10, 0, 20, 10)}, z, M_PI / 2); },
       "Turn failed: the result has no volume"},
      {"a profile turned by 2e-6", [&] { return revolve(Body(), {rect(10, 0, 20, 10)}, gp_Ax1(gp::Origin(), gp::DY()), 2e-6); },
       "Turn failed: a piece of the result would be thinner than 0.001 mm"},
      {"a disk 5e-4 thick turned about its edge",
       [&] { return revolve(Body(), {rect(0, 0, 20, 5e-4)}, gp_Ax1(gp::Origin(), gp::DY()), 2 * M_PI); },
       "Turn failed: a piece of the result would be thinner than 0.001 mm"},
      {"a disk 2e-3 thick turned about its edge",
       [&] { return revolve(Body(), {rect(0, 0, 20, 2e-3)}, gp_Ax1(gp::Origin(), gp::DY()), 2 * M_PI); }, nullptr},
      {"a profile turned by 1e-4 at 20 from its axis",
       [&] { return revolve(Body(), {rect(10, 0, 20, 10)}, gp_Ax1(gp::Origin(), gp::DY()), 1e-4); }, nullptr},
      {"an extrusion of no length", [&] { return extrude(Body(), {rect(0, 0, 10, 10)}, up, 0); },
       "Extrude failed: the distance is zero"},
      {"an extrusion of 2e-6", [&] { return extrude(Body(), {rect(0, 0, 10, 10)}, up, 2e-6); },
       "Extrude failed: a piece of the result would be thinner than 0.001 mm"},
      {"an extrusion of 2e-3", [&] { return extrude(Body(), {rect(0, 0, 10, 10)}, up, 2e-3); }, nullptr},
      {"an extrusion 2e-6 off its profile's plane",
       [&] { return extrude(Body(), {rect(0, 0, 10, 10)}, gp_Dir(1, 0, 2e-6), 10); }, nullptr},
      {"a loft between circles in one plane",
       [&] { return loft(Body(), ring(at(0, 0, 0), 10), ring(at(0, 0, 0), 20), LoftMode::Add); },
       "Add loft failed: the result has no volume"},
      {"a loft between circles in planes that cross",
       [&] { return loft(Body(), ring(at(0, 0, 0), 10), ring(gp_Ax2(gp_Pnt(0, 0, 1), gp::DX()), 10), LoftMode::Add); },
       "Add loft failed: the result is inside out"},
      {"a loft between one circle twice",
       [&] { return loft(Body(), ring(at(0, 0, 0), 10), ring(at(0, 0, 0), 10), LoftMode::Add); },
       "Add loft failed: the sections coincide"},
      {"a loft to a circle of 1e-5",
       [&] { return loft(Body(), ring(at(0, 0, 0), 10), ring(at(0, 0, 10), 1e-5), LoftMode::Add); }, nullptr},
      {"a union of cubes touching at a face", [&] { return unite(cube, {box(10, 0, 0, 20, 10, 10)}); }, nullptr},
      {"a union of cubes touching at an edge", [&] { return unite(cube, {box(10, 10, 0, 20, 20, 10)}); }, nullptr},
      {"a cut of a cube touching at a face", [&] { return subtract(cube, {box(10, 0, 0, 20, 10, 10)}); }, nullptr},
      {"a cut leaving a sliver of 5e-4", [&] { return subtract(cube, {box(-1, -1, -1, 11, 11, 10 - 5e-4)}); },
       "Subtract failed: no material would be left"},
      {"a cut leaving a plate of 2e-3", [&] { return subtract(cube, {box(-1, -1, -1, 11, 11, 10 - 2e-3)}); }, nullptr},
      {"a pocket leaving a floor of 5e-4", [&] { return subtract(cube, {box(1, 1, 5e-4, 9, 9, 11)}); }, nullptr},
      {"a cut of the cube itself", [&] { return subtract(cube, {box(0, 0, 0, 10, 10, 10)}); },
       "Subtract failed: no material would be left"},
      {"a punch along a face", [&] { return punch(cube, {rect(10, 0, 20, 10)}, up); }, nullptr},
      {"a pocket down to the far face", [&] { return mill(cube, {rect(2, 2, 8, 8, 10)}, up, -10); }, nullptr},
      {"a section in a face", [&] { return section(cube, gp_Pnt(0, 0, 10), up); }, nullptr},
      {"a face offset through the body", [&] { return offset_face(cube, bottom, -15); }, "Offset failed: "},
      {"a face moved through the body", [&] { return move_faces(cube, {bottom}, gp_Vec(0, 0, 15)); }, "Move failed: "},
      {"every face removed", [&] { return remove_faces(cube, cube.ids(ElemKind::Face)); },
       "Remove faces failed: nothing would be left"},
      {"a cube's face removed", [&] { return remove_faces(cube, {bottom}); }, nullptr},
      {"a fillet wider than the cube", [&] { return blend(cube, {cube.ids(ElemKind::Edge).front()}, 20); },
       "Blend failed: the fillet does not fit"},
      {"a mirror", [&] { return mirror(cube, gp_Ax2(gp::Origin(), gp::DX())); }, nullptr},
      {"a scaling by 1e-7", [&] { return scale(cube, gp::Origin(), 1e-7); }, "Scale failed: "},
  };
  for (const Case& c : cases) {
    // The cases share the same assertion lines, so only this trace tells which one failed.
    SCOPED_TRACE(c.what);
    try {
      const OpResult r = c.op();
      // The message is built only on failure, when the pointer is not null. The check does not
      // stop the test, so a body kept against expectation is still examined below.
      EXPECT_FALSE(c.refused) << "kept, expected \"" << c.refused << "...\"";
      // A failure here leaves the whole test, cases not yet run included, as the checks below need
      // a shape.
      ASSERT_FALSE(r.body.empty());
      EXPECT_TRUE(BRepCheck_Analyzer(r.body.shape()).IsValid());
      int solids = 0;
      // Solids are measured one by one, since a sum could hide a bad one: 1000 and -10 would still
      // add up to 990.
      for (TopExp_Explorer ex(r.body.shape(), TopAbs_SOLID); ex.More(); ex.Next(), ++solids)
        EXPECT_GT(signed_volume(ex.Current()), 0);
      // With no solid, say a result of loose faces, the loop above checks nothing and would pass.
      EXPECT_GT(solids, 0);
    } catch (const host::ActionError& e) {
      // A null text means the case should have been kept, so the refusal itself is the failure.
      // Otherwise rfind from position 0 can match only at the start, giving 0 when the message
      // begins with the expected text and npos when it does not.
      if (!c.refused)
        ADD_FAILURE() << "refused: " << e.what();
      else
        EXPECT_EQ(std::string(e.what()).rfind(c.refused, 0), 0u) << e.what();
    }
  }
}
