// Workplane frames, 2D construction geometry, profiles and wire edges.
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <BRepAdaptor_Curve.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <GProp_GProps.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Line.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>

#include "host/error.hpp"
#include "host/geom/frame.hpp"
#include "host/geom/sketch.hpp"
#include "geom_test_util.hpp"

using host::ActionError;
using host::Point2;
using host::Point3;
using host::geom::Element;
using host::geom::ElementId;
using host::geom::ElementKind;
using host::geom::Frame;
using host::geom::GeometryMode;
using host::geom::Select2D;
using host::geom::Sketch;

namespace {

constexpr double kPi = std::numbers::pi;
// Tolerance for single angles and radii. The two point macros below spell out their own 1e-9, so
// changing this constant leaves them as they are.
constexpr double kEps = 1e-9;
const double kS2 = std::sqrt(2.0), kS3 = std::sqrt(3.0), kS6 = std::sqrt(6.0);

// Each argument is copied once, so a call passed in runs once, and the do-while makes the macro
// one statement. A braced point must stand in parentheses, as in (Point3{1, 2, 3}), because the
// preprocessor splits arguments at commas inside braces. The arguments must not use the names a_
// or b_.
#define EXPECT_P3(a, b)                              \
  do {                                               \
    const Point3 a_ = (a), b_ = (b);                 \
    EXPECT_NEAR(a_.x, b_.x, 1e-9) << #a " vs " #b;   \
    EXPECT_NEAR(a_.y, b_.y, 1e-9) << #a " vs " #b;   \
    EXPECT_NEAR(a_.z, b_.z, 1e-9) << #a " vs " #b;   \
  } while (0)
#define EXPECT_P2(a, b)                              \
  do {                                               \
    const Point2 a_ = (a), b_ = (b);                 \
    EXPECT_NEAR(a_.x, b_.x, 1e-9) << #a " vs " #b;   \
    EXPECT_NEAR(a_.y, b_.y, 1e-9) << #a " vs " #b;   \
  } while (0)

// The order of the arguments sets the sign: x cross y gives (0, 0, 1), and y cross x gives (0, 0,
// -1). Expected frames therefore use u cross v for w and w cross u for v.
Point3 cross3(const Point3& a, const Point3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// u, v, w unit and right-handed.
void expect_orthonormal(const Frame& f) {
  // The first product puts w square to u and v, the second puts v square to u. A left-handed frame
  // fails the first one, as its w has the opposite sign.
  EXPECT_P3(cross3(f.u(), f.v()), f.w());
  EXPECT_P3(cross3(f.w(), f.u()), f.v());
}

// Surface properties are taken with unit density, so the mass is the area. Holes in a face count
// as missing, which lets the profile tests compare it with outer minus inner area.
double face_area(const TopoDS_Shape& s) {
  GProp_GProps g;
  BRepGProp::SurfaceProperties(s, g);
  return g.Mass();
}

// The centre is weighted by area and may lie off the material: for an annulus it is the common
// centre of the circles, inside the hole.
Point3 face_centroid(const TopoDS_Shape& s) {
  GProp_GProps g;
  BRepGProp::SurfaceProperties(s, g);
  const gp_Pnt c = g.CentreOfMass();
  return {c.X(), c.Y(), c.Z()};
}

// The normal of a planar face as its orientation gives it.
Point3 face_normal(const TopoDS_Face& f) {
  // The adaptor gives the plane's own normal and takes no account of the face's orientation flag,
  // so a reversed face needs the flip below. The face must be planar, or Plane() throws.
  BRepAdaptor_Surface s(f);
  gp_Dir n = s.Plane().Axis().Direction();
  if (f.Orientation() == TopAbs_REVERSED) n.Reverse();
  return {n.X(), n.Y(), n.Z()};
}

// Lets an OpenCASCADE point, whose coordinates are behind accessors, go through EXPECT_P3.
Point3 p3(const gp_Pnt& p) { return {p.X(), p.Y(), p.Z()}; }

}  // namespace

// ---------------------------------------------------------------------------
// Frames

TEST(GeomFrame, PointNormalFollowsTheGlobalXRule) {
  struct Case {
    const char* name;
    Point3 normal, u, v;
  };
  // The rule is u = global X projected into the plane and v = w cross u, or global Y in place of X
  // when the normal lies along X. For (1, 1, 1) the projection of X is (2/3, -1/3, -1/3), of
  // length sqrt(6)/3, hence 2/sqrt(6) and -1/sqrt(6). Normals of length 2, 3 and 5 show that the
  // length does not matter.
  const Case cases[] = {
      {"+Z", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {"-Z", {0, 0, -3}, {1, 0, 0}, {0, -1, 0}},
      {"+Y", {0, 2, 0}, {1, 0, 0}, {0, 0, -1}},
      {"+X uses Y", {5, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"-X uses Y", {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
      {"skew", {1, 1, 1}, {2 / kS6, -1 / kS6, -1 / kS6}, {0, 1 / kS2, -1 / kS2}},
      // Within the angular tolerance of X: still the Y rule; beyond it the
      // projected X, which then points along -Y.
      {"X within tolerance", {1, 1e-7, 0}, {0, 1, 0}, {0, 0, 1}},
      {"X beyond tolerance", {1, 1e-5, 0}, {0, -1, 0}, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Frame f = Frame::point_normal({1, 2, 3}, c.normal);
    EXPECT_P3(f.origin(), (Point3{1, 2, 3}));
    // Looser than EXPECT_P3 because the near-X rows list rounded axes: for the normal (1, 1e-5, 0)
    // the projected X is about (1e-5, -1, 0), while the table says (0, -1, 0).
    EXPECT_NEAR(f.u().x, c.u.x, 1e-4);
    EXPECT_NEAR(f.u().y, c.u.y, 1e-4);
    EXPECT_NEAR(f.u().z, c.u.z, 1e-4);
    EXPECT_NEAR(f.v().x, c.v.x, 1e-4);
    EXPECT_NEAR(f.v().y, c.v.y, 1e-4);
    EXPECT_NEAR(f.v().z, c.v.z, 1e-4);
    // The loose comparison above would let slightly skewed axes through, so their mutual
    // squareness is checked here to 1e-9.
    expect_orthonormal(f);
  }
}

TEST(GeomFrame, OtherCreationRules) {
  // Given u: projected into the plane.
  Frame f = Frame::point_normal_u({0, 0, 0}, {0, 0, 2}, {1, 1, 1});
  // (1, 1, 1) loses its part along Z and becomes (1, 1, 0) / sqrt(2). Then v = w cross u = (-1, 1,
  // 0) / sqrt(2).
  EXPECT_P3(f.u(), (Point3{1 / kS2, 1 / kS2, 0}));
  EXPECT_P3(f.v(), (Point3{-1 / kS2, 1 / kS2, 0}));

  // Normal by two points: from a towards b.
  f = Frame::point_two_points({7, 0, 0}, {0, 0, 5}, {0, 0, 1});
  // The origin is the first argument and need not lie on the line of the other two. From (0, 0, 5)
  // to (0, 0, 1) the direction is (0, 0, -4), so w is -Z.
  EXPECT_P3(f.origin(), (Point3{7, 0, 0}));
  EXPECT_P3(f.w(), (Point3{0, 0, -1}));
  EXPECT_P3(f.u(), (Point3{1, 0, 0}));

  // Three points: origin a, u towards b, c on the +v side.
  f = Frame::three_points({1, 1, 0}, {3, 1, 0}, {1, 5, 0});
  EXPECT_P3(f.origin(), (Point3{1, 1, 0}));
  EXPECT_P3(f.u(), (Point3{1, 0, 0}));
  EXPECT_P3(f.v(), (Point3{0, 1, 0}));
  EXPECT_P3(f.w(), (Point3{0, 0, 1}));
  f = Frame::three_points({0, 0, 0}, {0, 0, 2}, {1, 0, 7});
  // The third point need not be square to u. Here u is Z, and (1, 0, 7) without its part along Z
  // leaves (1, 0, 0) for v, so w = u cross v = (0, 1, 0).
  EXPECT_P3(f.u(), (Point3{0, 0, 1}));
  EXPECT_P3(f.w(), (Point3{0, 1, 0}));
  EXPECT_P3(f.v(), (Point3{1, 0, 0}));
  EXPECT_GT(f.to_local({1, 0, 7}).y, 0);

  // Normal to the current frame: w' = u, v' = w, u' = v.
  const Frame cur = Frame::point_normal({1, 2, 3}, {1, 1, 1});
  f = Frame::normal_to(cur, {4, 5, 6});
  EXPECT_P3(f.origin(), (Point3{4, 5, 6}));
  // The new axes are the old ones in cyclic order, which keeps the frame right-handed. Swapping
  // just two of them would mirror it.
  EXPECT_P3(f.w(), cur.u());
  EXPECT_P3(f.v(), cur.w());
  EXPECT_P3(f.u(), cur.v());
  expect_orthonormal(f);

  // On a cylinder axis: v along the axis, origin at the lower end of the
  // extent, w = X square to the axis (a pipe along Z gets w = +X).
  f = Frame::on_axis({5, 0, 0}, {0, 0, 4}, 30, -10);
  // The extent is given here with its larger end first. The lower end, -10, is still the one used:
  // (5, 0, 0) moved by -10 along Z is (5, 0, -10).
  EXPECT_P3(f.origin(), (Point3{5, 0, -10}));
  EXPECT_P3(f.v(), (Point3{0, 0, 1}));
  EXPECT_P3(f.w(), (Point3{1, 0, 0}));
  EXPECT_P3(f.u(), (Point3{0, 1, 0}));
  f = Frame::on_axis({0, 0, 0}, {-2, 0, 0}, 0, 8);
  // An axis along X leaves no part of X square to it, so Y takes over as w, the same fallback as
  // for a point and a normal. The sense of the axis is kept, so v is -X.
  EXPECT_P3(f.v(), (Point3{-1, 0, 0}));
  EXPECT_P3(f.w(), (Point3{0, 1, 0}));
  expect_orthonormal(f);

  // On a planar face: outward normal, box centre projected into the plane.
  f = Frame::on_plane_face({0, 0, 10}, {0, 0, -1}, {3, 4, 7});
  // The box centre (3, 4, 7) is dropped along the normal onto the plane z = 10, which gives (3, 4,
  // 10).
  EXPECT_P3(f.origin(), (Point3{3, 4, 10}));
  EXPECT_P3(f.w(), (Point3{0, 0, -1}));
  EXPECT_P3(f.u(), (Point3{1, 0, 0}));
  EXPECT_P3(f.v(), (Point3{0, -1, 0}));
}

TEST(GeomFrame, DegenerateInputIsAnActionError) {
  // Lengths are judged with a tolerance, so a normal of length 1e-9 counts as zero. The NaN row
  // needs a refusal of its own kind, since a plain "shorter than" comparison with NaN is false and
  // would let it pass.
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"zero normal", [] { Frame::point_normal({0, 0, 0}, {0, 0, 1e-9}); }},
      {"zero u", [] { Frame::point_normal_u({0, 0, 0}, {0, 0, 1}, {0, 0, 0}); }},
      {"u along normal", [] { Frame::point_normal_u({0, 0, 0}, {0, 0, 1}, {0, 0, -2}); }},
      {"coincident normal points", [] { Frame::point_two_points({0, 0, 0}, {1, 1, 1}, {1, 1, 1}); }},
      {"collinear points", [] { Frame::three_points({0, 0, 0}, {1, 1, 1}, {3, 3, 3}); }},
      {"coincident points", [] { Frame::three_points({0, 0, 0}, {0, 0, 0}, {3, 0, 0}); }},
      {"zero axis", [] { Frame::on_axis({0, 0, 0}, {0, 0, 0}, 0, 1); }},
      {"zero translation", [] { Frame().translated({0, 0, 0}, 5); }},
      {"not finite", [] { Frame::point_normal({NAN, 0, 0}, {0, 0, 1}); }},
  };
  for (const auto& [name, call] : cases) {
    SCOPED_TRACE(name);
    EXPECT_THROW(call(), ActionError);
  }
}

TEST(GeomFrame, MovesTurnsAndTransforms) {
  const Frame f = Frame::point_normal({1, 2, 3}, {1, 1, 1});
  // Parallel copies and moves keep u, v, w.
  const Frame p = f.parallel(-5);
  // The offset runs along the unit normal (1, 1, 1) / sqrt(3), so a distance of -5 takes 5 /
  // sqrt(3) off each coordinate.
  EXPECT_P3(p.origin(), (Point3{1 - 5 / kS3, 2 - 5 / kS3, 3 - 5 / kS3}));
  // Compared with == and not within a tolerance: a move must hand the axes on unchanged, so
  // repeated copies cannot drift.
  EXPECT_EQ(p.u(), f.u());
  EXPECT_EQ(p.w(), f.w());
  const Frame t = f.translated({0, 3, 4}, 10);
  // The direction is global and its length is ignored: (0, 3, 4) has length 5, so a distance of 10
  // moves by (0, 6, 8), from (1, 2, 3) to (1, 8, 11).
  EXPECT_P3(t.origin(), (Point3{1, 8, 11}));
  EXPECT_EQ(t.v(), f.v());

  // A quarter turn about each own axis (right-hand rule).
  struct Case {
    Frame::Axis axis;
    Point3 u, v, w;
  };
  // By the right-hand rule a quarter turn about w takes u to v and v to -u, about u it takes v to
  // w and w to -v, and about v it takes w to u and u to -w. The named axis stays as it was.
  const Case turns[] = {
      {Frame::Axis::W, f.v(), {-f.u().x, -f.u().y, -f.u().z}, f.w()},
      {Frame::Axis::U, f.u(), f.w(), {-f.v().x, -f.v().y, -f.v().z}},
      {Frame::Axis::V, {-f.w().x, -f.w().y, -f.w().z}, f.v(), f.u()},
  };
  for (const Case& c : turns) {
    const Frame r = f.rotated(c.axis, kPi / 2);
    EXPECT_P3(r.origin(), f.origin());
    EXPECT_P3(r.u(), c.u);
    EXPECT_P3(r.v(), c.v);
    EXPECT_P3(r.w(), c.w);
  }

  // Global <-> local: w is the signed distance from the plane.
  const Point3 g{-4, 0.5, 9};
  // The two conversions must undo each other for a point off the plane too, so the local form has
  // to carry the distance along w as its third coordinate.
  EXPECT_P3(f.to_global(f.to_local(g)), g);
  const Point3 above = f.to_global(Point3{2, -1, 3});
  EXPECT_P3(f.to_local(above), (Point3{2, -1, 3}));
  EXPECT_P3(f.to_global(Point2{0, 0}), f.origin());
  EXPECT_P3(f.dir_to_local(f.w()), (Point3{0, 0, 1}));
}

// ---------------------------------------------------------------------------
// Sketch creation

TEST(GeomSketch, ElementsKeepIdsAndDrawingDirection) {
  Sketch s;
  // Drawn towards -u on purpose, so that the checks below can tell a kept drawing direction from
  // sorted end points.
  const ElementId l = s.add_line({5, 0}, {1, 0});
  const ElementId c = s.add_circle({0, 0}, 2, GeometryMode::Construction);
  // counter-clockwise about +w from p to q projected onto the circle.
  const ElementId a = s.add_arc_center({0, 0}, {1, 0}, {0, 2});
  const ElementId half = s.add_arc_center({0, 0}, {3, 0}, {-3, 0});
  // The arguments are start, end, then the point passed through. The last one decides which of the
  // two half circles is meant.
  const ElementId a3 = s.add_arc_three_points({1, 0}, {-1, 0}, {0, -1});
  const ElementId inf = s.add_horizontal_line(4);
  const ElementId txt = s.add_text("label", {1, 1});
  EXPECT_EQ((std::vector<ElementId>{l, c, a, half, a3, inf, txt}), (std::vector<ElementId>{1, 2, 3, 4, 5, 6, 7}));

  const Element& line = *s.find(l);
  EXPECT_P2(line.start, (Point2{5, 0}));
  EXPECT_P2(line.end, (Point2{1, 0}));
  // The parameter of a line is the length from its start: one unit from (5, 0) towards (1, 0) is
  // (4, 0).
  EXPECT_P2(line.point_at(1), (Point2{4, 0}));
  EXPECT_TRUE(s.find(c)->construction);

  const Element& arc = *s.find(a);
  // The end point was given as (0, 2), but the radius comes from the start, 1, so the end is drawn
  // back onto the circle at (0, 1).
  EXPECT_P2(arc.end, (Point2{0, 1}));
  EXPECT_NEAR(arc.sweep, kPi / 2, kEps);
  // The parameter of an arc is its angle. Half a sweep past the start of the arc from (3, 0) to
  // (-3, 0) is (0, 3), which proves the counter-clockwise side was taken.
  EXPECT_P2(s.find(half)->point_at(s.find(half)->start_angle + s.find(half)->sweep / 2), (Point2{0, 3}));

  const Element& cw = *s.find(a3);  // from (1,0) through (0,-1): clockwise
  EXPECT_P2(cw.centre, (Point2{0, 0}));
  EXPECT_NEAR(cw.radius, 1, kEps);
  // The sign of the sweep holds the sense of the arc, negative for clockwise. The middle of its
  // parameter range must therefore fall on the given point (0, -1) and not on (0, 1).
  EXPECT_NEAR(cw.sweep, -kPi, kEps);
  const auto [s0, s1] = cw.param_range();
  EXPECT_P2(cw.point_at((s0 + s1) / 2), (Point2{0, -1}));

  EXPECT_TRUE(s.find(inf)->construction);  // always construction
  EXPECT_EQ(s.find(txt)->text, "label");

  // Deleting keeps the other ids; ids are never reused.
  EXPECT_TRUE(s.remove(c));
  EXPECT_FALSE(s.remove(c));
  EXPECT_EQ(s.find(c), nullptr);
  EXPECT_EQ(s.add_line({0, 0}, {0, 1}), 8u);
  s.clear();
  EXPECT_TRUE(s.empty());
  // Clearing drops the elements but not the counter. Were it reset, an id kept from before the
  // clear could name a different element.
  EXPECT_EQ(s.add_line({0, 0}, {0, 1}), 9u);
}

TEST(GeomSketch, PolygonAndRectangle) {
  Sketch s;
  // Four points that do not return to the first give three lines, as the polygon does not close
  // itself.
  const auto open = s.add_polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  EXPECT_EQ(open.size(), 3u);
  // The last point lies 1e-8 from the first, which is within tolerance, so it closes the loop and
  // adds no corner: five points give four lines. The last line ends on (0, 0) itself, so the loop
  // has no gap.
  const auto closed = s.add_polygon({{0, 0}, {4, 0}, {4, 3}, {0, 3 + 1e-8}, {1e-8, 0}});
  ASSERT_EQ(closed.size(), 4u);
  EXPECT_EQ(s.find(closed.back())->end, (Point2{0, 0}));  // closes exactly on the first point
  const auto rect = s.add_rectangle({1, 1}, {3, 2});
  ASSERT_EQ(rect.size(), 4u);
  const Point2 corners[] = {{1, 1}, {3, 1}, {3, 2}, {1, 2}};
  // Each side must end where the next one starts. The modulo joins side 3 back to corner 0.
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(s.find(rect[i])->start, corners[i]);
    EXPECT_EQ(s.find(rect[i])->end, corners[(i + 1) % 4]);
  }
}

TEST(GeomSketch, DegenerateCreationIsRefusedAndChangesNothing) {
  Sketch s;
  s.add_line({0, 0}, {1, 0});
  const std::vector<Element> before = s.elements();
  // Some rows fail only after a projection or part of the work: the arc ending at (2, 0) is drawn
  // back to radius 1, onto its own start (1, 0), and the polygon with a repeated point has a good
  // first side. Neither may leave anything behind.
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"zero-length line", [&] { s.add_line({1, 1}, {1, 1 + 1e-7}); }},
      {"zero radius", [&] { s.add_circle({0, 0}, 0); }},
      {"negative radius", [&] { s.add_circle({0, 0}, -2); }},
      {"arc start on centre", [&] { s.add_arc_center({0, 0}, {0, 0}, {1, 0}); }},
      {"arc closing on itself", [&] { s.add_arc_center({0, 0}, {1, 0}, {2, 0}); }},
      {"collinear arc", [&] { s.add_arc_three_points({0, 0}, {2, 0}, {1, 0}); }},
      {"polygon with a repeated point", [&] { s.add_polygon({{0, 0}, {1, 0}, {1, 0}, {2, 2}}); }},
      {"polygon closing on two points", [&] { s.add_polygon({{0, 0}, {1, 0}, {0, 0}}); }},
      {"flat rectangle", [&] { s.add_rectangle({0, 0}, {5, 0}); }},
      {"zero direction", [&] { s.add_infinite_line({0, 0}, {0, 0}); }},
      {"no corner to fillet", [&] { s.fillet({1, 0}, 1); }},
      {"nothing to split", [&] { s.split({5, 5}); }},
  };
  for (const auto& [name, call] : cases) {
    SCOPED_TRACE(name);
    EXPECT_THROW(call(), ActionError);
    // The rows share one sketch, so it is compared after every call. The counter is checked as
    // well: with one line drawn it must stay at 2, so a refused call uses up no id.
    EXPECT_EQ(s.elements(), before);
    EXPECT_EQ(s.next_id(), 2u);
  }
}

// ---------------------------------------------------------------------------
// Fillets

TEST(GeomSketch, FilletOfAnLTrimsBothLinesToTheTangentPoints) {
  // The pipe-run corner: two legs q1 -> q2 -> q3 with radius r.
  const double r = 2.5;
  Sketch s;
  const ElementId l1 = s.add_line({0, 10}, {0, 0});
  const ElementId l2 = s.add_line({0, 0}, {10, 0});
  const ElementId f = s.fillet({0, 0}, r);
  EXPECT_EQ(f, 3u);
  EXPECT_EQ(s.select(Select2D::Fillet), (std::vector<ElementId>{f}));
  EXPECT_EQ(s.select(Select2D::Line), (std::vector<ElementId>{l1, l2}));

  // Lines keep their sense; tangent points at distance r from the corner.
  EXPECT_P2(s.find(l1)->start, (Point2{0, 10}));
  // At a right angle the tangent points lie one radius from the corner, so the legs are cut at (0,
  // 2.5) and (2.5, 0), and the centre is (2.5, 2.5).
  EXPECT_P2(s.find(l1)->end, (Point2{0, r}));
  EXPECT_P2(s.find(l2)->start, (Point2{r, 0}));
  EXPECT_P2(s.find(l2)->end, (Point2{10, 0}));
  const Element& arc = *s.find(f);
  EXPECT_P2(arc.centre, (Point2{r, r}));
  EXPECT_NEAR(arc.radius, r, kEps);
  // From the leg that ends at the corner to the one that starts there.
  EXPECT_P2(arc.start, (Point2{0, r}));
  EXPECT_P2(arc.end, (Point2{r, 0}));
  EXPECT_NEAR(arc.sweep, kPi / 2, kEps);
  const auto [s0, s1] = arc.param_range();
  // The middle of the arc lies on the diagonal, one radius from the centre (2.5, 2.5) towards the
  // corner: 2.5 - 2.5 / sqrt(2) = 0.732 in both coordinates.
  const double m = r - r / kS2;
  EXPECT_P2(arc.point_at((s0 + s1) / 2), (Point2{m, m}));

  // Both legs drawn towards the corner: the arc runs from the older one.
  Sketch t;
  t.add_line({10, 0}, {0, 0});
  t.add_line({0, 10}, {0, 0});
  // The point given is only near the corner and picks the closest one. With both legs ending
  // there, drawing direction cannot order them, so the first drawn leads: from (2.5, 0) to (0,
  // 2.5) about (2.5, 2.5) is a clockwise quarter, hence the negative sweep.
  const Element& a2 = *t.find(t.fillet({0.1, -0.1}, r));
  EXPECT_P2(a2.start, (Point2{r, 0}));
  EXPECT_P2(a2.end, (Point2{0, r}));
  EXPECT_NEAR(a2.sweep, -kPi / 2, kEps);
  EXPECT_P2(t.find(1)->end, (Point2{r, 0}));
  EXPECT_P2(t.find(2)->end, (Point2{0, r}));
}

TEST(GeomSketch, FilletThatDoesNotFitChangesNothing) {
  Sketch s;
  s.add_line({0, 10}, {0, 0});
  s.add_line({0, 0}, {10, 0});
  const std::vector<Element> before = s.elements();
  // Caught by hand because the message is checked too. The tangent points would lie 10.5 from the
  // corner on legs of length 10.
  try {
    s.fillet({0, 0}, 10.5);
    ADD_FAILURE() << "a fillet longer than its legs was made";
  } catch (const ActionError& e) {
    // The refusal names the radius and the corner it was asked at.
    EXPECT_EQ(std::string(e.what()), "fillet: a radius of 10.5 does not fit at (0, 0)");
  }
  EXPECT_EQ(s.elements(), before);
  EXPECT_TRUE(s.select(Select2D::Fillet).empty());
  // Exactly fitting: both legs are used up and removed.
  const ElementId f = s.fillet({0, 0}, 10);
  EXPECT_EQ(s.elements().size(), 1u);
  EXPECT_EQ(s.elements().front().id, f);

  // More than two elements at the corner.
  Sketch t;
  t.add_line({0, 0}, {5, 0});
  t.add_line({0, 0}, {0, 5});
  t.add_line({0, 0}, {-5, -5});
  // With three lines at the point there is no single pair to round, so the call refuses and does
  // not choose one.
  EXPECT_THROW(t.fillet({0, 0}, 1), ActionError);
  // Collinear lines meet at no corner.
  Sketch u;
  u.add_line({0, 0}, {5, 0});
  u.add_line({5, 0}, {9, 0});
  EXPECT_THROW(u.fillet({5, 0}, 1), ActionError);
}

TEST(GeomSketch, FilletOfPolygonCornersGivesTheRoundedRegion) {
  // Rectangle 4 x 2, the two right corners rounded with r = 1: the right side
  // is used up by the second fillet; the corner nearest the point is taken.
  Sketch s;
  const auto rect = s.add_rectangle({0, 0}, {4, 2});
  const ElementId f1 = s.fillet({3.9, 0.2}, 1);
  const ElementId f2 = s.fillet({4, 2}, 1);
  // The right side is 2 long. The first fillet takes 1 from its lower end and the second the 1
  // that is left, so the two arcs meet at (4, 1) and form a half circle about (3, 1).
  EXPECT_EQ(s.find(rect[1]), nullptr);  // the right side, used up
  EXPECT_P2(s.find(f1)->centre, (Point2{3, 1}));
  EXPECT_P2(s.find(f2)->centre, (Point2{3, 1}));
  // The closing corner of a polygon: from the last line into the first.
  const ElementId f3 = s.fillet({0, 0}, 0.5);
  EXPECT_P2(s.find(f3)->start, (Point2{0, 0.5}));
  EXPECT_P2(s.find(f3)->end, (Point2{0.5, 0}));
  EXPECT_P2(s.find(rect[0])->start, (Point2{0.5, 0}));

  const auto regions = s.profiles(Frame());
  ASSERT_EQ(regions.size(), 1u);
  // Rounding a right-angled corner removes r * r * (1 - pi / 4): 0.2146 for each corner with r = 1
  // and 0.0537 for the one with r = 0.5, so 7.5171 of the 8 remains.
  const double area = 8 - 2 * (1 - kPi / 4) - 0.25 * (1 - kPi / 4);
  EXPECT_NEAR(face_area(regions[0].face), area, 1e-6);
  // Its edges are stored in creation order, not in loop order; the face
  // still extrudes into a valid solid.
  EXPECT_EQ(regions[0].wires[0], (std::vector<ElementId>{rect[0], rect[2], rect[3], f1, f2, f3}));
  // Extruding tests the wire behind the face: edges listed out of loop order must still have been
  // joined and oriented into a closed boundary, or the solid would be invalid.
  const TopoDS_Shape prism = BRepPrimAPI_MakePrism(regions[0].face, gp_Vec(0, 0, 3)).Shape();
  EXPECT_TRUE(BRepCheck_Analyzer(prism).IsValid());
  GProp_GProps g;
  BRepGProp::VolumeProperties(prism, g);
  EXPECT_NEAR(g.Mass(), 3 * area, 1e-6);
}

TEST(GeomSketch, FilletBetweenALineAndAnArc) {
  // The knuckle of a dished head: wall line u = 50 meeting the crown arc of
  // radius 80 about (0, -47.2), rounded with r = 100 / 6.5.
  const double R = 80, cy = -47.2, r = 100 / 6.5, ht = 32.8;
  Sketch s;
  const ElementId cl = s.add_line({50, 0}, {50, 25.8});
  const ElementId cc = s.add_circle({0, cy}, R);
  const auto pts = s.intersections(cl, cc);
  ASSERT_EQ(pts.size(), 2u);
  // Crossings come in order along the first element, and the line is drawn upwards, so the second
  // is the higher one: -47.2 + sqrt(80 * 80 - 50 * 50) = 15.25. The point is a copy and outlives
  // the clear below.
  const Point2 p1 = pts[1];  // the upper crossing, further along the line
  EXPECT_NEAR(p1.y, 15.25, 0.01);
  s.clear();
  const ElementId wall = s.add_line({50, 0}, {50, p1.y});
  const ElementId crown = s.add_arc_center({0, cy}, p1, {0, ht});
  const ElementId f = s.fillet(p1, r);
  const Element& arc = *s.find(f);
  // Centre at r from the wall, at R - r from the crown centre.
  EXPECT_NEAR(arc.centre.x, 50 - r, 1e-9);
  EXPECT_NEAR(std::hypot(arc.centre.x, arc.centre.y - cy), R - r, 1e-9);
  // The tangent point on the wall is level with the arc's centre, so the wall is shortened from
  // 15.25 to about 7.36.
  EXPECT_P2(s.find(wall)->end, (Point2{50, arc.centre.y}));
  EXPECT_P2(s.find(wall)->end, arc.start);
  EXPECT_P2(s.find(crown)->start, arc.end);
  EXPECT_P2(s.find(crown)->end, (Point2{0, ht}));
  EXPECT_NEAR(std::hypot(arc.end.x, arc.end.y - cy), R, 1e-9);
  EXPECT_GT(arc.sweep, 0);  // turning left from the wall into the crown
}

// ---------------------------------------------------------------------------
// Split, selection, intersections

TEST(GeomSketch, SplitLeavesAVertex) {
  Sketch s;
  const ElementId l = s.add_line({0, 0}, {10, 0});
  const ElementId c = s.add_circle({20, 0}, 5);
  const ElementId a = s.add_arc_center({0, 20}, {5, 20}, {-5, 20});
  const ElementId v1 = s.split({4, 0});
  EXPECT_P2(s.find(l)->end, (Point2{4, 0}));
  // The first piece keeps the id of the line and the rest gets a new one. The ids 1 to 3 are
  // taken, so the rest is 4 and the vertex comes after it.
  const Element& piece = *s.find(4);
  EXPECT_P2(piece.start, (Point2{4, 0}));
  EXPECT_P2(piece.end, (Point2{10, 0}));
  EXPECT_EQ(s.find(v1)->kind, ElementKind::Vertex);
  EXPECT_EQ(s.vertex_at({4, 0}), v1);

  const ElementId v2 = s.split({20, 5});
  // One cut does not divide a full circle. It stays one element, and its start moves to the cut,
  // at a quarter turn from +u.
  EXPECT_P2(s.find(c)->start, (Point2{20, 5}));
  EXPECT_NEAR(s.find(c)->start_angle, kPi / 2, kEps);
  EXPECT_EQ(s.vertex_at({20, 5}), v2);
  EXPECT_EQ(s.split({20, 5}), v2);  // once only

  s.split({0, 25});
  EXPECT_NEAR(s.find(a)->sweep, kPi / 2, kEps);
  // The rest of the arc is appended first and the vertex after it, so the rest is the last element
  // but one.
  const Element& rest = s.elements()[s.elements().size() - 2];
  EXPECT_P2(rest.start, (Point2{0, 25}));
  EXPECT_P2(rest.end, (Point2{-5, 20}));
  EXPECT_NEAR(rest.sweep, kPi / 2, kEps);
  EXPECT_FALSE(s.vertex_at({1, 1}).has_value());
}

TEST(GeomSketch, SelectionKinds) {
  Sketch s;
  const ElementId line = s.add_line({0, 0}, {1, 0});
  const ElementId circle = s.add_circle({0, 0}, 1);
  const ElementId cline = s.add_line({0, 0}, {0, 1}, GeometryMode::Construction);
  const ElementId ccircle = s.add_circle({0, 0}, 2, GeometryMode::Construction);
  const ElementId inf = s.add_horizontal_line(3);
  const ElementId arc = s.add_arc_center({5, 5}, {6, 5}, {5, 6});
  s.add_text("t", {0, 0});
  const ElementId l2 = s.add_line({10, 10}, {10, 0});
  const ElementId l3 = s.add_line({10, 0}, {20, 0});
  // The fillet shortens its two lines but keeps them, so both still appear under Line. The arc
  // itself counts as an Edge and a Fillet, while the arc drawn by hand counts only as an Edge.
  const ElementId fil = s.fillet({10, 0}, 1);
  struct Case {
    Select2D kind;
    std::vector<ElementId> ids;
  };
  const Case cases[] = {
      {Select2D::Line, {line, l2, l3}},
      {Select2D::Circle, {circle}},
      {Select2D::ConstructionLine, {cline, inf}},
      {Select2D::ConstructionEdge, {cline, ccircle, inf}},
      {Select2D::Edge, {line, circle, arc, l2, l3, fil}},
      {Select2D::Fillet, {fil}},
  };
  for (const Case& c : cases) EXPECT_EQ(s.select(c.kind), c.ids) << static_cast<int>(c.kind);
}

TEST(GeomSketch, CarrierIntersectionsAreOrderedAlongTheFirstElement) {
  Sketch s;
  // At height 1 or -1 the circle of radius 5 is crossed at sqrt(25 - 1) = 4.899 to either side.
  const double q = std::sqrt(24.0);
  const ElementId circle = s.add_circle({0, 0}, 5);
  const ElementId west = s.add_line({10, 1}, {9, 1});    // drawn towards -u, short
  const ElementId east = s.add_line({-10, -1}, {10, -1});
  const ElementId top = s.add_horizontal_line(5);
  const ElementId par = s.add_line({0, 7}, {3, 7});
  const ElementId seg1 = s.add_line({0, 0}, {1, 0});
  const ElementId seg2 = s.add_line({5, 5}, {5, 6});
  const ElementId other = s.add_circle({8, 0}, 5);
  const ElementId inner = s.add_horizontal_line(-3);
  const ElementId outside = s.add_circle({10, 0}, 5);
  const ElementId within = s.add_circle({2, 0}, 3);
  struct Case {
    const char* name;
    ElementId a, b;
    std::vector<Point2> pts;
  };
  // The first element sets the order: a line from its start in its drawing direction, a circle by
  // angle from 0 to a full turn. At height -1 the left crossing lies just past half a turn and the
  // right one just short of a full turn, so the left comes first. Lines count as endless, so short
  // segments still cross outside their ends.
  const Case cases[] = {
      {"line first, by distance from its start", west, circle, {{q, 1}, {-q, 1}}},
      {"circle first, by angle from +u", circle, west, {{q, 1}, {-q, 1}}},
      {"circle first, past pi", circle, east, {{-q, -1}, {q, -1}}},
      {"tangent point once", top, circle, {{0, 5}}},
      {"parallel lines", top, par, {}},
      {"lines extended", seg1, seg2, {{5, 0}}},
      {"two circles", circle, other, {{4, 3}, {4, -3}}},
      {"infinite line along +u", inner, circle, {{-4, -3}, {4, -3}}},
      {"circles touching outside", circle, outside, {{5, 0}}},
      {"circles touching inside", circle, within, {{5, 0}}},
      {"circles touching inside, smaller first", within, circle, {{5, 0}}},
      {"unknown id", circle, 99, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = s.intersections(c.a, c.b);
    // Stops the case here on a wrong count, since the loop below indexes the expected points by
    // the number found.
    ASSERT_EQ(got.size(), c.pts.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_P2(got[i], c.pts[i]);
  }
}

// ---------------------------------------------------------------------------
// Profiles

TEST(GeomProfile, AnnulusInAGlobalFrame) {
  const Frame f = Frame::point_normal({10, 20, 30}, {1, 2, 2});
  Sketch s;
  s.add_circle({0, 0}, 5);
  s.add_circle({0, 0}, 3);
  const auto regions = s.profiles(f);
  ASSERT_EQ(regions.size(), 1u);
  const auto& reg = regions[0];
  EXPECT_EQ(reg.wires, (std::vector<std::vector<ElementId>>{{1}, {2}}));
  EXPECT_TRUE(BRepCheck_Analyzer(reg.face).IsValid());
  EXPECT_NEAR(face_area(reg.face), kPi * (25 - 9), 1e-6);
  // The sketch point (0, 0) lies at the origin of the frame, and both circles are centred there,
  // so the global centroid shows that the frame was applied.
  EXPECT_P3(face_centroid(reg.face), f.origin());
  EXPECT_P3(face_normal(reg.face), f.w());
  // The outer wire is the first and bounds the outer circle.
  const TopoDS_Wire outer = BRepTools::OuterWire(reg.face);
  TopExp_Explorer ex(reg.face, TopAbs_WIRE);
  EXPECT_TRUE(ex.Current().IsSame(outer));
  // It extrudes into the expected tube.
  const gp_Vec dir(f.w().x * 4, f.w().y * 4, f.w().z * 4);
  GProp_GProps g;
  BRepGProp::VolumeProperties(BRepPrimAPI_MakePrism(reg.face, dir).Shape(), g);
  EXPECT_NEAR(g.Mass(), kPi * 16 * 4, 1e-6);
}

TEST(GeomProfile, RectangleWithACircularHole) {
  Sketch s;
  s.add_rectangle({0, 0}, {10, 6});
  s.add_circle({5, 3}, 2);
  s.add_circle({5, 3}, 1, GeometryMode::Construction);  // ignored
  const auto regions = s.profiles(Frame());
  ASSERT_EQ(regions.size(), 1u);
  // The outer loop comes first and its holes after it, each with its own ids. The construction
  // circle, id 6, appears nowhere.
  EXPECT_EQ(regions[0].wires, (std::vector<std::vector<ElementId>>{{1, 2, 3, 4}, {5}}));
  EXPECT_NEAR(face_area(regions[0].face), 60 - 4 * kPi, 1e-6);
  EXPECT_TRUE(BRepCheck_Analyzer(regions[0].face).IsValid());
  // Edges in creation order: the first is the rectangle's first side.
  TopExp_Explorer ex(regions[0].face, TopAbs_EDGE);
  BRepAdaptor_Curve c(TopoDS::Edge(ex.Current()));
  // The middle of the first side, from (0, 0) to (10, 0), is (5, 0). Using the middle keeps the
  // check independent of the direction in which the edge runs.
  EXPECT_NEAR(c.Value((c.FirstParameter() + c.LastParameter()) / 2).X(), 5, 1e-9);
  EXPECT_NEAR(c.Value((c.FirstParameter() + c.LastParameter()) / 2).Y(), 0, 1e-9);
}

TEST(GeomProfile, OpenChainsAndConstructionGeometryAreIgnored) {
  Sketch s;
  // A closed loop drawn clockwise, with mixed senses and an arc side.
  s.add_line({0, 0}, {0, 4});
  s.add_line({4, 4}, {0, 4});
  s.add_arc_center({4, 2}, {4, 0}, {4, 4});  // bulges to +u
  s.add_line({4, 0}, {0, 0});
  s.add_line({20, 20}, {30, 20});              // open chain elsewhere
  s.add_line({0, 4}, {-3, 8});                 // a spur hanging on the loop
  s.add_line({0, 0}, {9, 9}, GeometryMode::Construction);
  s.add_horizontal_line(2);
  // The spur makes three ends meet at (0, 4), but its far end is loose, so it is dropped as an
  // open chain and the loop stays unambiguous.
  EXPECT_TRUE(s.profile_check());
  const auto regions = s.profiles(Frame());
  ASSERT_EQ(regions.size(), 1u);
  EXPECT_EQ(regions[0].wires, (std::vector<std::vector<ElementId>>{{1, 2, 3, 4}}));
  // The square of side 4 gives 16 and the arc adds a half disc of radius 2, which is 2 pi.
  EXPECT_NEAR(face_area(regions[0].face), 16 + 2 * kPi, 1e-6);
  EXPECT_P3(face_normal(regions[0].face), (Point3{0, 0, 1}));

  Sketch open;
  open.add_polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  EXPECT_FALSE(open.profile_check());
  EXPECT_TRUE(open.profiles(Frame()).empty());
  EXPECT_FALSE(Sketch().profile_check());
}

TEST(GeomProfile, DisjointAndNestedLoops) {
  Sketch s;
  s.add_circle({50, 0}, 1);   // 1: a disc of its own
  s.add_circle({0, 0}, 10);   // 2: outer
  s.add_circle({0, 0}, 6);    // 3: its hole
  s.add_circle({0, 0}, 2);    // 4: an island in the hole
  s.add_rectangle({20, -1}, {22, 1});  // 5..8
  const auto regions = s.profiles(Frame());
  // Each loop's depth decides its part: circle 2 has nothing around it and bounds a region, circle
  // 3 lies in it and is a hole, and circle 4 lies in the hole and starts a region again. Regions
  // follow the order in which their outer loops were drawn.
  ASSERT_EQ(regions.size(), 4u);
  const std::vector<std::vector<std::vector<ElementId>>> wires = {
      {{1}}, {{2}, {3}}, {{4}}, {{5, 6, 7, 8}}};
  const double areas[] = {kPi, kPi * (100 - 36), kPi * 4, 4};
  for (std::size_t i = 0; i < regions.size(); ++i) {
    EXPECT_EQ(regions[i].wires, wires[i]);
    EXPECT_NEAR(face_area(regions[i].face), areas[i], 1e-6);
  }
}

TEST(GeomProfile, ClockwiseArcsBoundRegionsToo) {
  // A half disc whose arc runs clockwise, with a hole inside the bulge.
  Sketch s;
  s.add_line({0, -2}, {0, 2});
  s.add_arc_three_points({0, 2}, {0, -2}, {2, 0});
  // The hole lies between the straight side and the arc. A test that saw the arc only as its
  // chord, which is the straight side itself, would find no inside for it.
  s.add_circle({1.2, 0.3}, 0.3);
  // The point of the test is a clockwise boundary, so it stops here if the arc was not drawn that
  // way.
  ASSERT_LT(s.find(2)->sweep, 0);
  const auto regions = s.profiles(Frame::point_normal({0, 0, 0}, {0, 0, -1}));
  ASSERT_EQ(regions.size(), 1u);
  EXPECT_EQ(regions[0].wires.size(), 2u);
  EXPECT_NEAR(face_area(regions[0].face), 2 * kPi - 0.09 * kPi, 1e-6);
  EXPECT_P3(face_normal(regions[0].face), (Point3{0, 0, -1}));
}

TEST(GeomProfile, InvalidLoopsAreAnActionError) {
  // Each row breaks one rule: loops may not cross, touch or coincide, no more than two
  // closed-chain edges may meet at a point, and a loop may not cross or overlap itself. The circle
  // about (2, 3) with radius 1 touches the side at (2, 4), and the last loop runs back over its
  // first side from 4 to 2.
  const std::vector<std::pair<const char*, std::function<void(Sketch&)>>> cases = {
      {"crossing rectangles",
       [](Sketch& s) {
         s.add_rectangle({0, 0}, {4, 4});
         s.add_rectangle({2, 2}, {6, 6});
       }},
      {"a bar dividing a loop (branch points)",
       [](Sketch& s) {
         s.add_polygon({{0, 0}, {2, 0}, {4, 0}, {4, 4}, {2, 4}, {0, 4}, {0, 0}});
         s.add_line({2, 0}, {2, 4});
       }},
      {"self-crossing polygon", [](Sketch& s) { s.add_polygon({{0, 0}, {4, 4}, {4, 0}, {0, 4}, {0, 0}}); }},
      {"circle touching the outline",
       [](Sketch& s) {
         s.add_rectangle({0, 0}, {4, 4});
         s.add_circle({2, 3}, 1);
       }},
      {"equal circles", [](Sketch& s) {
         s.add_circle({0, 0}, 1);
         s.add_circle({0, 0}, 1);
       }},
      {"a loop that doubles back",
       [](Sketch& s) {
         s.add_line({0, 0}, {4, 0});
         s.add_line({4, 0}, {2, 0});
         s.add_line({2, 0}, {2, 3});
         s.add_line({2, 3}, {0, 0});
       }},
  };
  for (const auto& [name, build] : cases) {
    SCOPED_TRACE(name);
    Sketch s;
    build(s);
    EXPECT_THROW(s.profiles(Frame()), ActionError);
    // The check answers false for input that makes profiles throw, so a caller can ask first
    // without catching anything.
    EXPECT_FALSE(s.profile_check());
  }
}

TEST(GeomProfile, DishedHeadHalfProfileFromItsConstruction) {
  // The half profile of a dished head, drawn as the cap build draws it.
  const double dy = 100, t1 = 2, R = 80, r = dy / 6.5, ht = 32.8, cy = ht - R, di = dy - 2 * t1;
  Sketch s;
  // Finds the upper crossing of a wall line and a crown circle by drawing both and then clearing
  // the sketch. It must therefore run before any of the profile is drawn, and it counts on the two
  // really crossing twice.
  auto corner = [&](double u, double rad) {
    const ElementId l = s.add_line({u, 0}, {u, 25.8});
    const ElementId c = s.add_circle({0, cy}, rad);
    const auto p = s.intersections(l, c);
    s.clear();
    return p[0].y > p[1].y ? p[0] : p[1];
  };
  // Outside, sqrt(80 * 80 - 50 * 50) - 47.2 gives a height of 15.25. Inside, sqrt(78 * 78 - 48 *
  // 48) - 47.2 gives 14.28.
  const Point2 p1 = corner(dy / 2, R), p2 = corner(di / 2, R - t1);
  s.add_line({dy / 2, 0}, {dy / 2, p1.y});
  s.add_arc_center({0, cy}, p1, {0, ht});
  s.fillet(p1, r);
  s.add_line({di / 2, 0}, {di / 2, p2.y});
  s.add_arc_center({0, cy}, p2, {0, ht - t1});
  s.fillet(p2, r);
  // These two lines join the outer and inner outlines at the rim and on the axis. Without them
  // both outlines are open chains and there is no region.
  s.add_line({dy / 2, 0}, {di / 2, 0});
  s.add_line({0, ht}, {0, ht - t1});
  EXPECT_TRUE(s.profile_check());
  const auto regions = s.profiles(Frame());
  ASSERT_EQ(regions.size(), 1u);
  // A wall line, a crown arc and a fillet for each of the two outlines make six, and the two
  // closing lines make eight.
  EXPECT_EQ(regions[0].wires[0].size(), 8u);
  EXPECT_TRUE(BRepCheck_Analyzer(regions[0].face).IsValid());
}

// ---------------------------------------------------------------------------
// Cross sections and wire edges

TEST(GeomSketch, CrossSectionOfSolids) {
  const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(-5, -10, 0), 10, 20, 30).Shape();
  Sketch s;
  const Frame mid = Frame::point_normal({0, 0, 15}, {0, 0, 1});
  const auto ids = s.add_cross_section(box, mid);
  EXPECT_EQ(ids.size(), 4u);
  EXPECT_EQ(s.select(Select2D::Line).size(), 4u);
  const auto regions = s.profiles(mid);
  ASSERT_EQ(regions.size(), 1u);
  EXPECT_NEAR(face_area(regions[0].face), 200, 1e-6);

  // A pipe cut square to its axis gives its circles.
  const TopoDS_Shape pipe = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(3, 0, 0), gp_Dir(0, 0, 1)), 5, 40).Shape();
  Sketch c;
  const Frame at = Frame::point_normal({0, 0, 12}, {0, 0, -1});
  c.add_cross_section(pipe, at);
  // The section may come as one circle or as several arcs, so the sweeps are added up and must
  // make one full turn. Absolute values are used because the frame looks down and may reverse the
  // sense.
  double turned = 0;
  for (const Element& e : c.elements()) {
    ASSERT_TRUE(e.kind == ElementKind::Circle || e.kind == ElementKind::Arc);
    EXPECT_NEAR(e.radius, 5, 1e-7);
    EXPECT_P2(e.centre, (Point2{3, 0}));
    turned += std::abs(e.sweep);
  }
  EXPECT_NEAR(turned, 2 * kPi, 1e-7);
  const auto disc = c.profiles(at);
  ASSERT_EQ(disc.size(), 1u);
  EXPECT_NEAR(face_area(disc[0].face), 25 * kPi, 1e-6);

  // A plane that misses the part draws nothing.
  Sketch none;
  EXPECT_TRUE(none.add_cross_section(box, Frame::point_normal({0, 0, 50}, {0, 0, 1})).empty());
  EXPECT_TRUE(none.empty());
}

// A straight of a plan-turned run cut by a plane through another straight's
// axis offset along it: square to the tube within float noise (3e-8 rad),
// where OpenCASCADE's exact section finds no curve at all.
TEST(GeomSketch, CrossSectionOfATubeSquareToThePlaneWithinNoise) {
  const gp_Pnt start(96249.4562, -29396.4364, -52080.1426);
  const gp_Dir along(0.31115847939813446, -0.95035803816174502, 0), x(0.95035803816174502, 0.31115847939813446, 0);
  // The plane below crosses this tube 1300 from its start, well within its length of 2347.6, so
  // both circles must be whole.
  const auto tube = host::geom::extrude(host::geom::Body(), {geomtest::annulus(gp_Ax2(start, along, x), 57.15, 53.55)},
                                        along, 2347.6000000421791);
  const Point3 w{-0.31115850929022187, 0.95035802837472105, 1.224646799147353e-16};
  const Point3 u{-3.8105927242973122e-17, 1.1638529174930913e-16, -1};
  // The axes are given as they stand, so their float noise reaches the section. The third argument
  // is w cross u, which is v.
  const Frame at = Frame::from_axes({98441.965612795553, -30046.488302441405, -52080.142599999999}, u,
                                    {w.y * u.z - w.z * u.y, w.z * u.x - w.x * u.z, w.x * u.y - w.y * u.x});
  Sketch s;
  s.add_cross_section(tube.body.shape(), at);
  std::vector<double> radii;
  for (const Element& e : s.elements()) {
    // Arcs are not accepted here: each wall of the tube must give one full circle. The radii are
    // sorted because the order of the two is not part of what is tested.
    ASSERT_EQ(e.kind, ElementKind::Circle);
    radii.push_back(e.radius);
  }
  std::sort(radii.begin(), radii.end());
  ASSERT_EQ(radii.size(), 2u);
  EXPECT_NEAR(radii[0], 53.55, 1e-6);
  EXPECT_NEAR(radii[1], 57.15, 1e-6);
}

TEST(GeomWire, LineAndArcEdgesKeepTheirEnds) {
  const TopoDS_Edge line = host::geom::make_line_edge({1, 2, 3}, {4, 6, 3});
  // The flag makes the vertex follow the edge's orientation, so this is the start as drawn and not
  // merely the lower end of the curve's range.
  EXPECT_P3(p3(BRep_Tool::Pnt(TopExp::FirstVertex(line, true))), (Point3{1, 2, 3}));
  EXPECT_P3(p3(BRep_Tool::Pnt(TopExp::LastVertex(line, true))), (Point3{4, 6, 3}));

  const Point3 s{10, 0, 0}, e{0, 10, 0}, m{10 / kS2, 10 / kS2, 0};
  // The point passed through comes last here. It lies halfway round the quarter circle, so the
  // middle of the parameter range must give it back.
  const TopoDS_Edge arc = host::geom::make_arc_edge(s, e, m);
  EXPECT_P3(p3(BRep_Tool::Pnt(TopExp::FirstVertex(arc, true))), s);
  EXPECT_P3(p3(BRep_Tool::Pnt(TopExp::LastVertex(arc, true))), e);
  BRepAdaptor_Curve c(arc);
  EXPECT_EQ(c.GetType(), GeomAbs_Circle);
  EXPECT_NEAR(c.Circle().Radius(), 10, 1e-9);
  EXPECT_P3(p3(c.Value((c.FirstParameter() + c.LastParameter()) / 2)), m);

  EXPECT_THROW(host::geom::make_line_edge({1, 1, 1}, {1, 1, 1}), ActionError);
  EXPECT_THROW(host::geom::make_arc_edge({0, 0, 0}, {2, 0, 0}, {1, 0, 0}), ActionError);
  EXPECT_THROW(host::geom::make_arc_edge({0, 0, 0}, {0, 0, 0}, {1, 1, 0}), ActionError);
}

// The wire's line and arc edges are OpenCASCADE's edge maker's, to the bit:
// the same curve, range, vertices, tolerances and flags.
TEST(GeomWire, LineAndArcEdgesAreTheEdgeMakersToTheBit) {
  // Plain == on the coordinates, since a tolerance would hide the rounding differences this test
  // looks for.
  const auto same_pnt = [](const gp_Pnt& a, const gp_Pnt& b) {
    return a.X() == b.X() && a.Y() == b.Y() && a.Z() == b.Z();
  };
  const auto same_dir = [](const gp_Dir& a, const gp_Dir& b) {
    return a.X() == b.X() && a.Y() == b.Y() && a.Z() == b.Z();
  };
  const auto expect_same = [&](const TopoDS_Edge& ours, const TopoDS_Edge& theirs, const std::string& what) {
    SCOPED_TRACE(what);
    double f1, l1, f2, l2;
    const Handle(Geom_Curve) c1 = BRep_Tool::Curve(ours, f1, l1), c2 = BRep_Tool::Curve(theirs, f2, l2);
    ASSERT_FALSE(c1.IsNull());
    // An assertion because the casts below rely on it: if the types differed, casting the second
    // curve would give a null handle.
    ASSERT_EQ(c1->DynamicType(), c2->DynamicType());
    EXPECT_EQ(f1, f2);
    EXPECT_EQ(l1, l2);
    if (const auto line = Handle(Geom_Line)::DownCast(c1)) {
      const gp_Lin a = line->Lin(), b = Handle(Geom_Line)::DownCast(c2)->Lin();
      EXPECT_TRUE(same_pnt(a.Location(), b.Location()));
      EXPECT_TRUE(same_dir(a.Direction(), b.Direction()));
    } else {
      const gp_Circ a = Handle(Geom_Circle)::DownCast(c1)->Circ(), b = Handle(Geom_Circle)::DownCast(c2)->Circ();
      EXPECT_TRUE(same_pnt(a.Location(), b.Location()));
      EXPECT_TRUE(same_dir(a.Axis().Direction(), b.Axis().Direction()));
      // The X axis fixes where angle zero lies. Two circles can agree in centre, axis and radius
      // and still put the same parameter at different points.
      EXPECT_TRUE(same_dir(a.XAxis().Direction(), b.XAxis().Direction()));
      EXPECT_EQ(a.Radius(), b.Radius());
    }
    EXPECT_EQ(BRep_Tool::Tolerance(ours), BRep_Tool::Tolerance(theirs));
    EXPECT_EQ(ours.Orientation(), theirs.Orientation());
    EXPECT_EQ(ours.Closed(), theirs.Closed());
    EXPECT_EQ(BRep_Tool::Degenerated(ours), BRep_Tool::Degenerated(theirs));
    EXPECT_EQ(BRep_Tool::SameParameter(ours), BRep_Tool::SameParameter(theirs));
    EXPECT_EQ(BRep_Tool::SameRange(ours), BRep_Tool::SameRange(theirs));
    std::vector<TopoDS_Shape> v1, v2;
    // The vertices are compared pairwise in the order the edge stores them, so two edges with the
    // same ends stored the other way round do not pass.
    for (TopExp_Explorer x(ours, TopAbs_VERTEX); x.More(); x.Next()) v1.push_back(x.Current());
    for (TopExp_Explorer x(theirs, TopAbs_VERTEX); x.More(); x.Next()) v2.push_back(x.Current());
    ASSERT_EQ(v1.size(), v2.size());
    for (std::size_t i = 0; i < v1.size(); ++i) {
      const TopoDS_Vertex& a = TopoDS::Vertex(v1[i]);
      const TopoDS_Vertex& b = TopoDS::Vertex(v2[i]);
      EXPECT_EQ(a.Orientation(), b.Orientation());
      EXPECT_TRUE(same_pnt(BRep_Tool::Pnt(a), BRep_Tool::Pnt(b)));
      EXPECT_EQ(BRep_Tool::Tolerance(a), BRep_Tool::Tolerance(b));
      EXPECT_EQ(BRep_Tool::Parameter(a, ours), BRep_Tool::Parameter(b, theirs));
    }
  };
  // The lines run from a length of 0.001 at the origin to long ones at large, uneven coordinates,
  // where a different order of operations would show in the last bits.
  const std::vector<std::pair<Point3, Point3>> lines = {
      {{1, 2, 3}, {4, 6, 3}},
      {{0, 0, 0}, {1e-3, 0, 0}},
      {{-1234.567, 89.125, 1e4}, {98765.4321, -0.001, -3e4}},
      {{3e5, 3e5, 3e5}, {3e5 + 0.37, 3e5 - 1200.9, 3e5 + 1e-2}},
  };
  for (const auto& [p, q] : lines) {
    const gp_Pnt a(p.x, p.y, p.z), b(q.x, q.y, q.z);
    expect_same(host::geom::make_line_edge(p, q), BRepBuilderAPI_MakeEdge(a, b).Edge(), "a line");
  }
  struct Arc {
    Point3 s, e, m;
  };
  const std::vector<Arc> arcs = {
      {{10, 0, 0}, {0, 10, 0}, {10 / kS2, 10 / kS2, 0}},
      {{0, 10, 0}, {10, 0, 0}, {10 / kS2, 10 / kS2, 0}},
      {{-3, 4, 0}, {5, 0, 0}, {0, 5, 0}},
      {{1000.25, -7.5, 310.0}, {1152.375, 140.0, 333.125}, {1101.5, 40.25, 318.75}},
      {{2e4, 2e4, -2e4}, {2e4 + 150, 2e4, -2e4 + 150}, {2e4 + 150 * (1 - 1 / kS2), 2e4, -2e4 + 150 / kS2}},
  };
  for (const Arc& c : arcs) {
    // OpenCASCADE takes start, middle, end, whereas make_arc_edge takes start, end, middle. Mixing
    // them up would compare two different arcs.
    GC_MakeArcOfCircle mk(gp_Pnt(c.s.x, c.s.y, c.s.z), gp_Pnt(c.m.x, c.m.y, c.m.z), gp_Pnt(c.e.x, c.e.y, c.e.z));
    ASSERT_TRUE(mk.IsDone());
    expect_same(host::geom::make_arc_edge(c.s, c.e, c.m), BRepBuilderAPI_MakeEdge(mk.Value()).Edge(), "an arc");
  }
}

TEST(GeomSketch, RestoreKeepsIdsAndRefusesDisorder) {
  Sketch s;
  s.add_line({0, 0}, {1, 0});
  s.add_circle({0, 0}, 1);
  // Leaves the circle with id 2 and the counter at 3, so the restore has a gap to keep and cannot
  // pass by numbering the elements afresh.
  s.remove(1);
  const Sketch r = Sketch::restore(s.elements(), s.next_id());
  EXPECT_EQ(r.elements(), s.elements());
  std::vector<Element> bad = s.elements();
  // Repeats id 2, so the ids no longer rise. The counter 10 given below is above them all, which
  // leaves the repeat as the only reason to refuse.
  bad.push_back(bad.front());
  EXPECT_THROW(Sketch::restore(bad, 10), ActionError);
  // The counter must be above every id in the list: starting again at 2 would give the next
  // element the id the circle already has.
  EXPECT_THROW(Sketch::restore(s.elements(), 2), ActionError);
}
