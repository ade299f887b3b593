// Geometry inquiries on bodies.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <Bnd_Box.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepTools.hxx>
#include <Geom_Plane.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <TopoDS_Vertex.hxx>

#include "geom_test_util.hpp"

using namespace geomtest;
using host::SelType;

namespace {

constexpr double kPi = M_PI;

// A plane face of a circle with a circular hole, the hole's loop first in
// it, so that the order of loops tells the outer one from the first.
TopoDS_Face hole_loop_first(const gp_Ax2& hole, double hole_radius, const gp_Ax2& outer, double outer_radius) {
  TopoDS_Wire w = circle_wire(hole, hole_radius);
  w.Reverse();
  TopoDS_Face f;
  BRep_Builder bb;
  bb.MakeFace(f, new Geom_Plane(gp_Pln(at(0, 0, 0))), 1e-7);
  bb.Add(f, w);
  bb.Add(f, circle_wire(outer, outer_radius));
  return f;
}

}  // namespace

TEST(GeomInquiry, NeighboursOfEdgesAndFaces) {
  const Body t = tube(50, 40, 100);
  const auto circles = elements(t, SelType::Circle3d);
  const auto planes = elements(t, SelType::Plane);
  const auto cyls = elements(t, SelType::Cylinder);
  // The start outer circle bounds the start face and the outer cylinder.
  const auto faces = faces_of_edge(t, circles[0]);
  ASSERT_EQ(faces.size(), 2u);
  EXPECT_LT(faces[0], faces[1]);
  EXPECT_EQ(faces_of_edge(t, circles[0], SelType::Plane), std::vector<ElemId>{planes[0]});
  EXPECT_EQ(faces_of_edge(t, circles[0], SelType::Cylinder), std::vector<ElemId>{cyls[0]});
  // The end face: outer loop first, so first = outer radius, second = inner.
  const auto loop = edges_of_face(t, planes[1], SelType::Circle3d);
  ASSERT_EQ(loop.size(), 2u);
  EXPECT_NEAR(circle(t, loop[0]).radius, 50, 1e-9);
  EXPECT_NEAR(circle(t, loop[1]).radius, 40, 1e-9);
  EXPECT_TRUE(circle(t, loop[0]).center.IsEqual(gp_Pnt(0, 0, 100), 1e-9));
  // Bad ids give empty answers, never errors.
  EXPECT_TRUE(faces_of_edge(t, planes[0]).empty());
  EXPECT_TRUE(edges_of_face(t, 999).empty());
  EXPECT_FALSE(geo_props(t, 999));
  EXPECT_FALSE(point_on_face(t, circles[0]));
  // Selection types that are no faces or edges give nothing.
  EXPECT_TRUE(elements(t, SelType::Part).empty());
}

TEST(GeomInquiry, RecordsAsStoredAndInFrames) {
  const Body t = tube(50, 40, 100);
  const ElemId end = elements(t, SelType::Plane).back();
  const auto rec = std::get<PlaneRec>(*geo_props(t, end));
  // The far cap is reversed in the solid; its stored normal still points +z.
  EXPECT_TRUE(rec.normal.IsEqual(gp_Dir(0, 0, 1), 1e-12));
  const auto cyl = std::get<CylinderRec>(*geo_props(t, elements(t, SelType::Cylinder)[0]));
  EXPECT_NEAR(cyl.radius, 50, 1e-12);
  EXPECT_NEAR(gp_Lin(gp_Ax1(gp_Pnt(), gp_Dir(0, 0, 1))).Distance(cyl.center), 0, 1e-12);
  // In a frame at (0, 0, 100) turned by 90 degrees about z.
  const gp_Ax3 frame(gp_Pnt(0, 0, 100), gp_Dir(0, 0, 1), gp_Dir(0, 1, 0));
  const auto c = std::get<CircleRec>(in_frame(*geo_props(t, elements(t, SelType::Circle3d)[0]), frame));
  EXPECT_TRUE(c.center.IsEqual(gp_Pnt(0, 0, -100), 1e-12));
  const auto p = std::get<PlaneRec>(in_frame(PlaneRec{gp_Pnt(1, 0, 0), gp_Dir(1, 0, 0)}, frame));
  EXPECT_TRUE(p.normal.IsEqual(gp_Dir(0, -1, 0), 1e-12));
}

TEST(GeomInquiry, PointsOnAndProjectionsOntoFaces) {
  const Body t = tube(50, 40, 100);
  for (ElemId f : elements(t, SelType::Face)) {
    SCOPED_TRACE(f);
    const auto p = point_on_face(t, f);
    ASSERT_TRUE(p);
    // On the face and away from its boundary (the annulus' centre is a hole).
    const TopoDS_Face face = TopoDS::Face(t.element(f));
    EXPECT_LT(BRepExtrema_DistShapeShape(BRepBuilderAPI_MakeVertex(*p), face).Value(), 1e-9);
    const auto proj = project_on_face(t, f, *p);
    ASSERT_TRUE(proj);
    BRepClass_FaceClassifier fc(face, gp_Pnt2d(proj->u, proj->v), 1e-7);
    EXPECT_EQ(fc.State(), TopAbs_IN);
    EXPECT_EQ(face_at(t, *p)->id, f);
  }
  // Outward normals: away from the axis on the outer wall, towards it in the bore.
  const auto cyl = elements(t, SelType::Cylinder);
  const auto out = project_on_face(t, cyl[0], gp_Pnt(80, 0, 50));
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->point.IsEqual(gp_Pnt(50, 0, 50), 1e-9));
  EXPECT_TRUE(face_point(t, cyl[0], out->u, out->v)->normal.IsEqual(gp_Dir(1, 0, 0), 1e-9));
  const auto in = project_on_face(t, cyl[1], gp_Pnt(0, 45, 50));
  ASSERT_TRUE(in);
  EXPECT_TRUE(face_point(t, cyl[1], in->u, in->v)->normal.IsEqual(gp_Dir(0, -1, 0), 1e-9));
  // A point beyond the end does not project onto the side face.
  EXPECT_FALSE(project_on_face(t, cyl[0], gp_Pnt(60, 0, 150)));
  EXPECT_FALSE(face_at(t, gp_Pnt(45, 0, 50)));
}

TEST(GeomInquiry, ExactBoxInARotatedFrame) {
  // A 20 x 10 x 5 box turned by 30 degrees: the box in the turned frame is
  // the box itself; in the global frame it is the rotated rectangle's hull.
  const double a = kPi / 6;
  const Body b = rotate(box(0, 0, 0, 20, 10, 5), gp_Ax1(gp_Pnt(), gp_Dir(0, 0, 1)), a).body;
  const gp_Ax3 turned(gp_Pnt(), gp_Dir(0, 0, 1), gp_Dir(std::cos(a), std::sin(a), 0));
  const auto bx = *exact_box(b, turned);
  EXPECT_TRUE(bx.first.IsEqual(gp_Pnt(0, 0, 0), 1e-7));
  EXPECT_TRUE(bx.second.IsEqual(gp_Pnt(20, 10, 5), 1e-7));
  const auto g = *exact_box(b, gp_Ax3());
  EXPECT_NEAR(g.first.X(), -10 * std::sin(a), 1e-7);
  EXPECT_NEAR(g.second.X(), 20 * std::cos(a), 1e-7);
  EXPECT_NEAR(g.second.Y(), 20 * std::sin(a) + 10 * std::cos(a), 1e-7);
  // A tube is tight round its circles too.
  const auto tb = *exact_box(tube(50, 40, 10), gp_Ax3(gp_Pnt(0, 0, 10), gp_Dir(0, 0, -1), gp_Dir(1, 0, 0)));
  EXPECT_NEAR(tb.first.X(), -50, 1e-7);
  EXPECT_NEAR(tb.second.Y(), 50, 1e-7);
  EXPECT_NEAR(tb.first.Z(), 0, 1e-7);
  EXPECT_NEAR(tb.second.Z(), 10, 1e-7);
  EXPECT_FALSE(exact_box(Body(), gp_Ax3()));
  // The plain box holds the tight one and is close to it on a tube and on an
  // elbow turned by 90 degrees.
  for (const Body& body : {tube(50, 40, 10), revolve(Body(), {disk(at(0, 0, 0), 10)}, gp_Ax1(gp_Pnt(50, 0, 0), gp_Dir(0, -1, 0)), kPi / 2).body}) {
    const auto tight = *exact_box(body, gp_Ax3());
    const auto plain = *plain_box(body);
    for (int k = 1; k <= 3; ++k) {
      EXPECT_LE(plain.first.Coord(k), tight.first.Coord(k) + 1e-6);
      EXPECT_GE(plain.second.Coord(k), tight.second.Coord(k) - 1e-6);
      EXPECT_NEAR(plain.first.Coord(k), tight.first.Coord(k), 15);
      EXPECT_NEAR(plain.second.Coord(k), tight.second.Coord(k), 15);
    }
  }
  EXPECT_FALSE(plain_box(Body()));
}

TEST(GeomInquiry, ReachBeyondAPlaneAnswersAsTheTightBox) {
  // Planes set a little nearer and farther than a length short of the body's
  // tight reach along a direction: along a tube's axis its vertices or boxes
  // tell; across an elbow's torus only the tight box does; within the bounds'
  // slack of the length the tight box decides every time. Placed at a motion,
  // and moved as a rigid copy, the body answers the same.
  const Body elbow =
      revolve(Body(), {disk(at(0, 0, 0), 10)}, gp_Ax1(gp_Pnt(50, 0, 0), gp_Dir(0, -1, 0)), kPi / 2).body;
  struct Case {
    const char* what;
    Body body;
    gp_Dir d;
  };
  const Case cases[] = {
      {"tube along its axis", tube(50, 40, 10), gp_Dir(0, 0, 1)},
      {"tube against its axis", tube(50, 40, 10), gp_Dir(0, 0, -1)},
      {"tube tilted", tube(50, 40, 10), gp_Dir(1, 0.5, 2)},
      {"elbow across its bend", elbow, gp_Dir(-1, 0, 1)},
      {"elbow along its start", elbow, gp_Dir(0, 0, -1)},
  };
  const gp_Trsf motion = far_motion();
  for (const Case& c : cases)
    for (const double off : {0.3, -0.3, 5e-4, -5e-4, 20.0, -20.0}) {
      // Reach beyond p: 1 + off, as the tight box in a frame at the origin tells.
      const double tight = exact_box(c.body, gp_Ax3(gp::Origin(), c.d))->second.Z();
      const gp_Pnt p = gp::Origin().Translated(gp_Vec(c.d) * (tight - 1 - off));
      const bool expected = off >= 0;
      SCOPED_TRACE(std::string(c.what) + " off " + std::to_string(off));
      EXPECT_EQ(reaches_beyond(c.body, p, c.d, 1.0), expected);
      EXPECT_EQ(reaches_beyond(c.body, p, c.d, 1.0), expected);  // asked again: kept
      const gp_Pnt pm = p.Transformed(motion);
      const gp_Dir dm = c.d.Transformed(motion);
      EXPECT_EQ(reaches_beyond(c.body, pm, dm, 1.0, TopLoc_Location(motion)), expected);
      EXPECT_EQ(reaches_beyond(transform(c.body, motion).body, pm, dm, 1.0), expected);
    }
  EXPECT_FALSE(reaches_beyond(Body(), gp::Origin(), gp_Dir(0, 0, 1), 1.0));
}

TEST(GeomInquiry, PicksAnswerAsMeasuringEveryElement) {
  // The pick skips elements its boxes rule out and projects onto planes and
  // cylinders: the answer must be the element every measurement would give.
  const Body b = tube(30.15, 27.25, 1000);
  auto measured = [&](SelType t, const gp_Pnt& p) {
    const TopoDS_Vertex v = BRepBuilderAPI_MakeVertex(p);
    std::optional<Nearest> best;
    for (ElemId id : elements(b, t)) {
      BRepExtrema_DistShapeShape d(v, b.element(id));
      if (d.IsDone() && (!best || d.Value() < best->distance - 1e-9)) best = Nearest{id, d.Value()};
    }
    return best;
  };
  const gp_Pnt points[] = {
      {30.15, 0, 1000},     // on the rim of the far end
      {0, 30.15, 500},      // on the outside
      {0, -28, 0},          // on the start face between the walls
      {0, 0, 500},          // on the axis
      {0, 28.7, 1000.5},    // just beyond the far face
      {100, 100, -50},      // away from everything
      {0, 27.25, 1000},     // on the inner rim
      {0, 0, 1200},         // beyond the end, on the axis
      {20, 20, 1000},       // in the bore at the end
  };
  for (SelType t : {SelType::Face, SelType::Plane, SelType::Cylinder, SelType::Edge3d}) {
    for (const gp_Pnt& p : points) {
      SCOPED_TRACE(testing::Message() << "type " << static_cast<int>(t) << " at " << p.X() << "," << p.Y() << "," << p.Z());
      const auto want = measured(t, p);
      const auto got = nearest(b, t, p);
      ASSERT_EQ(want.has_value(), got.has_value());
      if (!want) continue;
      EXPECT_EQ(got->id, want->id);
      EXPECT_NEAR(got->distance, want->distance, 1e-9);
    }
  }
}

TEST(GeomInquiry, MeasuresAndPicks) {
  const Body b = box(0, 0, 0, 10, 20, 30);
  EXPECT_NEAR(volume(b), 6000, 1e-9);
  EXPECT_TRUE(centroid(b)->IsEqual(gp_Pnt(5, 10, 15), 1e-9));
  const auto planes = elements(b, SelType::Plane);
  ASSERT_EQ(planes.size(), 6u);
  for (ElemId f : planes) {
    const auto c = *face_centroid(b, f);
    // Every face centroid lies in the middle of one side.
    const int on = (std::abs(c.X()) < 1e-9 || std::abs(c.X() - 10) < 1e-9) + (std::abs(c.Y()) < 1e-9 || std::abs(c.Y() - 20) < 1e-9) +
                   (std::abs(c.Z()) < 1e-9 || std::abs(c.Z() - 30) < 1e-9);
    EXPECT_EQ(on, 1);
  }
  // Parallel and square faces.
  std::vector<double> angles;
  for (ElemId f : planes) angles.push_back(*plane_angle(b, planes[0], b, f));
  EXPECT_EQ(std::count_if(angles.begin(), angles.end(), [](double x) { return std::abs(x - kPi / 2) < 1e-12; }), 4);
  EXPECT_FALSE(plane_angle(b, planes[0], b, elements(b, SelType::Edge3d)[0]));
  // The nearest edge to a point just off the middle of an edge.
  const auto n = nearest(b, SelType::Edge3d, gp_Pnt(5, -1, -1));
  ASSERT_TRUE(n);
  EXPECT_NEAR(n->distance, std::sqrt(2.0), 1e-9);
  const auto g = *edge_geo(b, n->id);
  EXPECT_NEAR(g.start.Y(), 0, 1e-9);
  EXPECT_NEAR(g.end.Z(), 0, 1e-9);
  EXPECT_FALSE(nearest(b, SelType::Circle3d, gp_Pnt()));
  // A face corner: three faces touch it; the smallest id wins.
  const auto at = face_at(b, gp_Pnt(0, 0, 0));
  ASSERT_TRUE(at);
  std::vector<ElemId> touching;
  for (ElemId f : planes)
    if (BRepExtrema_DistShapeShape(BRepBuilderAPI_MakeVertex(gp_Pnt()), b.element(f)).Value() < 1e-9) touching.push_back(f);
  EXPECT_EQ(at->id, touching.front());
}

// The kept circles answer as the selections and records walked afresh: a
// tube's annulus ends, a plate whose loops are a square and two equal holes,
// a disk with a hole off its centre, the same with the hole's loop first in
// its faces, an elbow, a box and a cone (planes with no circle or one);
// moved, bit for bit as the moved body; and so when the body was boxed first
// (the box's walk hands on the circles it met).
TEST(GeomInquiry, KeptCirclesAnswerAsTheWalkOfFacesAndLoops) {
  auto holed = [](TopoDS_Face outer, const std::vector<std::pair<gp_Ax2, double>>& holes) {
    BRepBuilderAPI_MakeFace mf(outer);
    for (const auto& [ax, r] : holes) {
      TopoDS_Wire w = circle_wire(ax, r);
      w.Reverse();
      mf.Add(w);
    }
    return extrude(Body(), {mf.Face()}, gp_Dir(0, 0, 1), 10).body;
  };
  const auto made = [&] {
    return std::vector<Body>{
        tube(50, 40, 100),
        holed(rect(0, 0, 100, 50), {{at(25, 25, 0), 5}, {at(75, 25, 0), 5}}),
        holed(disk(at(0, 0, 0), 60), {{at(20, 10, 0), 8}}),
        extrude(Body(), {hole_loop_first(at(20, 10, 0), 8, at(0, 0, 0), 60)}, gp_Dir(0, 0, 1), 10).body,
        revolve(Body(), {annulus(at(0, 0, 0), 30, 25)}, gp_Ax1(gp_Pnt(120, 0, 0), gp_Dir(0, 1, 0)), 1.1).body,
        // A whole ring: its two circles are seams of its torus, hidden.
        revolve(Body(), {disk(at(80, 0, 0, gp_Dir(0, 1, 0)), 10)}, gp_Ax1(gp_Pnt(), gp_Dir(0, 0, 1)), 2 * kPi).body,
        box(-5, 2, 3, 40, 9, 70),
        Body::from_shape(BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(3, 4, 5), gp_Dir(1, 2, 3)), 30, 10, 50).Shape())};
  };
  const TopLoc_Location moved(far_motion());
  for (const bool boxed_first : {false, true}) {
    const std::vector<Body> bodies = made();
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      SCOPED_TRACE(testing::Message() << (boxed_first ? "boxed first, " : "") << "body " << i);
      const Body& b = bodies[i];
      if (boxed_first) ASSERT_TRUE(kept_box(b));
      for (const TopLoc_Location& where : {TopLoc_Location(), moved}) {
        const auto kept = body_circles(b, true, where);
        const auto circles = elements(b, SelType::Circle3d, where);
        ASSERT_EQ(kept->circles.size(), circles.size());
        for (std::size_t k = 0; k < circles.size(); ++k) {
          const auto walked = std::get<CircleRec>(*geo_props(b, circles[k], where));
          EXPECT_EQ(kept->circles[k].first, circles[k]);
          EXPECT_TRUE(kept->circles[k].second.center.IsEqual(walked.center, 0));
          EXPECT_TRUE(kept->circles[k].second.normal.IsEqual(walked.normal, 0));
          EXPECT_EQ(kept->circles[k].second.radius, walked.radius);
        }
        const auto planes = elements(b, SelType::Plane, where);
        ASSERT_EQ(kept->planes.size(), planes.size());
        for (std::size_t f = 0; f < planes.size(); ++f) {
          std::vector<ElemId> on;
          for (const std::uint32_t k : kept->planes[f].second) on.push_back(kept->circles[k].first);
          EXPECT_EQ(kept->planes[f].first, planes[f]);
          EXPECT_EQ(on, edges_of_face(b, planes[f], SelType::Circle3d, where));
        }
      }
      // Kept: asked again, the same list.
      EXPECT_EQ(body_circles(b, true).get(), body_circles(b, false).get());
    }
  }
}

// A face's circles come outer loop first, the loop OpenCASCADE's outer-wire
// search finds, for loops of single circles and for a square with holes.
TEST(GeomInquiry, AFacesCirclesBeginWithItsOuterLoop) {
  BRepBuilderAPI_MakeFace square(rect(0, 0, 100, 50));
  TopoDS_Wire hole = circle_wire(at(25, 25, 0), 5);
  hole.Reverse();
  square.Add(hole);
  const TopoDS_Face reordered = hole_loop_first(at(0, 30, 0), 6, at(0, 20, 0), 40);
  for (const TopoDS_Face& face : {annulus(at(0, 0, 0), 50, 40), square.Face(), reordered}) {
    const Body b = extrude(Body(), {face}, gp_Dir(0, 0, 1), 10).body;
    for (const ElemId f : elements(b, SelType::Plane)) {
      const auto loop = edges_of_face(b, f, SelType::Circle3d);
      if (loop.empty()) continue;  // a side of the square
      const TopoDS_Wire outer = BRepTools::OuterWire(TopoDS::Face(b.element(f)));
      bool first_on_outer = false;
      for (TopExp_Explorer ex(outer, TopAbs_EDGE); ex.More(); ex.Next()) first_on_outer |= b.id_of(ex.Current()) == loop[0];
      // A square's outer loop has no circle: then the first circle is a hole's.
      EXPECT_EQ(first_on_outer, !face.IsSame(square.Face()));
    }
  }
}

// The kept box holds every point of the body's edges and curved faces and
// is no looser than OpenCASCADE's box of its faces and edges: as tight as
// that for bodies of planes and cylinders, tight to the geometry round an
// elbow's torus, whose box OpenCASCADE bounds loosely; moved and turned too,
// and a sphere (boxed by OpenCASCADE) alike.
TEST(GeomInquiry, KeptBoxHoldsTheBodyAndIsNoLooserThanItsFacesBoxes) {
  const gp_Trsf m = far_motion();
  const auto moved = [&](const gp_Ax2& ax) { return ax.Transformed(m); };
  const auto elbow = [&](double angle) {
    return revolve(Body(), {annulus(moved(at(0, 0, 0)), 30, 25)}, gp_Ax1(gp_Pnt(120, 0, 0), gp_Dir(0, 1, 0)).Transformed(m),
                   angle)
        .body;
  };
  struct Case {
    const char* what;
    Body body;
    bool torus;  // tighter than OpenCASCADE's box round its torus faces
  };
  const std::vector<Case> cases = {
      {"tube", tube(50, 40, 100), false},
      {"moved tube", extrude(Body(), {annulus(moved(at(0, 0, 5)), 60.3, 54.5)}, gp_Dir(0, 0, 1).Transformed(m), 812.5).body,
       false},
      {"box", box(-5, 2, 3, 40, 9, 70), false},
      {"half disk prism", extrude(Body(), {half_disk(gp_Pnt(1, 2, 3), gp_Dir(1, 1, 0), gp_Dir(-1, 1, 0), 20)},
                                  gp_Dir(0.2, 0, 1), 30).body, false},
      {"elbow", elbow(1.1), true},
      {"elbow past a half turn", elbow(4.0), true},
      {"ring", revolve(Body(), {disk(at(80, 0, 0, gp_Dir(0, 1, 0)), 10)}, gp_Ax1(gp_Pnt(), gp_Dir(0, 0, 1)), 2 * kPi).body,
       true},
      {"cone", Body::from_shape(BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(3, 4, 5), gp_Dir(1, 2, 3)), 30, 10, 50).Shape()), false},
      {"sphere", Body::from_shape(BRepPrimAPI_MakeSphere(gp_Pnt(7, 8, 9), 25).Shape()), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto kept = kept_box(c.body);
    ASSERT_TRUE(kept);
    // The points of the edges and of the curved faces, densely.
    gp_Pnt lo(HUGE_VAL, HUGE_VAL, HUGE_VAL), hi(-HUGE_VAL, -HUGE_VAL, -HUGE_VAL);
    const auto take = [&](const gp_Pnt& p) {
      for (int i = 1; i <= 3; ++i) {
        lo.SetCoord(i, std::min(lo.Coord(i), p.Coord(i)));
        hi.SetCoord(i, std::max(hi.Coord(i), p.Coord(i)));
      }
    };
    for (TopExp_Explorer ex(c.body.shape(), TopAbs_EDGE); ex.More(); ex.Next()) {
      if (BRep_Tool::Degenerated(TopoDS::Edge(ex.Current()))) continue;
      const BRepAdaptor_Curve e(TopoDS::Edge(ex.Current()));
      for (int k = 0; k <= 256; ++k) take(e.Value(e.FirstParameter() + (e.LastParameter() - e.FirstParameter()) * k / 256));
    }
    for (TopExp_Explorer ex(c.body.shape(), TopAbs_FACE); ex.More(); ex.Next()) {
      const BRepAdaptor_Surface s(TopoDS::Face(ex.Current()));
      if (s.GetType() == GeomAbs_Plane) continue;
      for (int i = 0; i <= 256; ++i)
        for (int j = 0; j <= 256; ++j)
          take(s.Value(s.FirstUParameter() + (s.LastUParameter() - s.FirstUParameter()) * i / 256,
                       s.FirstVParameter() + (s.LastVParameter() - s.FirstVParameter()) * j / 256));
    }
    Bnd_Box occ;
    BRepBndLib::Add(c.body.shape(), occ, Standard_False);
    double o[6];
    occ.Get(o[0], o[1], o[2], o[3], o[4], o[5]);
    for (int i = 1; i <= 3; ++i) {
      SCOPED_TRACE(i);
      // Floats rounded outward: a few of their steps at the body's place.
      const double step = 4e-7 * std::max({1.0, std::abs(o[i - 1]), std::abs(o[i + 2])});
      EXPECT_LE(kept->first.Coord(i), lo.Coord(i));
      EXPECT_GE(kept->second.Coord(i), hi.Coord(i));
      EXPECT_GE(kept->first.Coord(i), o[i - 1] - step);
      EXPECT_LE(kept->second.Coord(i), o[i + 2] + step);
      // Tight: round a torus to its sampled points, else to OpenCASCADE's box.
      const double slack = c.torus ? 0.01 : step;
      EXPECT_NEAR(kept->first.Coord(i), c.torus ? lo.Coord(i) : o[i - 1], slack);
      EXPECT_NEAR(kept->second.Coord(i), c.torus ? hi.Coord(i) : o[i + 2], slack);
    }
    // The diagonal is the box's, without the tolerances it was grown by (and the floats' rounding).
    EXPECT_NEAR(kept_diagonal(c.body), kept->first.Distance(kept->second), 4e-7 * kept->second.XYZ().Modulus() * 6);
  }
}
