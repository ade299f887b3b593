// Bodies, element identity, sweeps and booleans, against analytic values.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <chrono>
#include <optional>
#include <sstream>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom_BezierCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Precision.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_DataMapOfShapeShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

#include "geom_test_util.hpp"
#include "host/error.hpp"
#include "host/vec.hpp"
#include "host/geom/frame.hpp"
#include "host/geom/sketch.hpp"
#include "../../host/src/geom/body_internal.hpp"
#include "../../host/src/geom/ops_internal.hpp"

using namespace geomtest;
using host::SelType;

namespace {

constexpr double kPi = M_PI;

double tube_volume(double ro, double ri, double len) { return kPi * (ro * ro - ri * ri) * len; }

// Expects a call to raise ActionError whose text starts with prefix.
template <class F>
void expect_action_error(F&& f, const std::string& prefix) {
  try {
    f();
    ADD_FAILURE() << "no error, expected \"" << prefix << "...\"";
  } catch (const host::ActionError& e) {
    EXPECT_EQ(std::string(e.what()).rfind(prefix, 0), 0u) << e.what();
  }
}

// Everything a caller could observe of a body: ids, counter, geometry.
struct Snapshot {
  std::vector<ElemId> faces, edges, vertices;
  ElemId next;
  double vol;
  explicit Snapshot(const Body& b)
      : faces(b.ids(ElemKind::Face)), edges(b.ids(ElemKind::Edge)), vertices(b.ids(ElemKind::Vertex)),
        next(b.next_id()), vol(volume(b)) {}
  bool operator==(const Snapshot& o) const {
    return faces == o.faces && edges == o.edges && vertices == o.vertices && next == o.next &&
           std::abs(vol - o.vol) < 1e-9;
  }
};

// A rigid motion far out and turned every way, for the sweeps made again
// where they are placed.
const gp_Trsf kSomewhere = [] {
  gp_Trsf t;
  t.SetTransformation(gp_Ax3(gp_Pnt(-4321.5, 9876.25, 1234.125), gp_Dir(0.48, -0.6, 0.64), gp_Dir(0.8, 0.6, 0)));
  return t;
}();

// Numbers, points and directions equal to the bit.
std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }
bool same_point(const gp_Pnt& a, const gp_Pnt& b) {
  return bits(a.X()) == bits(b.X()) && bits(a.Y()) == bits(b.Y()) && bits(a.Z()) == bits(b.Z());
}
bool same_dir(const gp_Dir& a, const gp_Dir& b) { return same_point(gp_Pnt(a.XYZ()), gp_Pnt(b.XYZ())); }

// A sweep made again from an earlier one (its far cap moved) against the same
// sweep made afresh: the same stored bytes, ids, counter, volume and history.
void expect_as_made_afresh(const OpResult& again, const OpResult& made) {
  // The element tables a copy takes from its original's are those of its own shape.
  detail::ElementTable walked[detail::kKinds];
  detail::map_elements(again.body.shape(), walked);
  for (int k = 0; k < detail::kKinds; ++k) {
    const detail::ElementTable& kept = detail::data(again.body).elems(k);
    ASSERT_EQ(kept.Extent(), walked[k].Extent());
    for (int i = 1; i <= kept.Extent(); ++i) EXPECT_TRUE(kept(i).IsEqual(walked[k](i))) << "kind " << k << " element " << i;
  }
  EXPECT_EQ(stored(again.body), stored(made.body));
  EXPECT_TRUE(Snapshot(again.body) == Snapshot(made.body));
  EXPECT_EQ(again.history.elements.size(), made.history.elements.size());
  EXPECT_TRUE(BRepCheck_Analyzer(again.body.shape()).IsValid());
}

}  // namespace

// --- identity basics ------------------------------------------------------------

TEST(GeomBody, FreshIdsAreDenseFacesThenEdgesThenVertices) {
  const Body b = box(0, 0, 0, 10, 20, 30);
  EXPECT_EQ(b.count(ElemKind::Face), 6u);
  EXPECT_EQ(b.count(ElemKind::Edge), 12u);
  EXPECT_EQ(b.count(ElemKind::Vertex), 8u);
  EXPECT_EQ(b.ids(ElemKind::Face).front(), 1u);
  EXPECT_EQ(b.ids(ElemKind::Edge).front(), 7u);
  EXPECT_EQ(b.ids(ElemKind::Vertex).back(), 26u);
  EXPECT_EQ(b.next_id(), 27u);
  for (ElemId id = 1; id < 27; ++id) EXPECT_EQ(b.id_of(b.element(id)), id);
  EXPECT_TRUE(b.element(27).IsNull());
  EXPECT_EQ(b.id_of(b.element(3).Reversed()), 3u) << "orientation is ignored";
  EXPECT_TRUE(Body().empty());
  EXPECT_EQ(Body().next_id(), 1u);
}

TEST(GeomBody, SameOperationsGiveSameIds) {
  auto build = [] {
    Body b = tube(50, 40, 100);
    b = punch(b, {disk(at(45, 0, 0), 3)}, gp_Dir(0, 0, 1)).body;
    return unite(b, {box(-60, -5, 40, 60, 5, 60)}).body;
  };
  const Body a = build(), b = build();
  for (auto k : {ElemKind::Face, ElemKind::Edge, ElemKind::Vertex}) {
    ASSERT_EQ(a.ids(k), b.ids(k));
    for (ElemId id : a.ids(k)) {
      const auto ca = geo_props(a, id), cb = geo_props(b, id);
      ASSERT_EQ(ca.has_value(), cb.has_value());
      if (k == ElemKind::Face) {
        EXPECT_NEAR(face_area(a, id), face_area(b, id), 1e-9) << id;
        EXPECT_TRUE(face_centroid(a, id)->IsEqual(*face_centroid(b, id), 1e-9)) << id;
      }
    }
  }
}

// A copy of the same structure shares its source's ids and tells whether a
// vertex lies beyond reach, for a pipe's straight and a plate of holes; a
// shape of another structure is refused.
TEST(GeomBody, ACopyOfTheSameStructureTakesItsSourcesIdsAndPlace) {
  const Body straight = tube(30.15, 27.25, 1000);
  Body holes = box(0, 0, 0, 100, 100, 10);
  for (double x : {20.0, 50.0, 80.0}) {
    gp_Trsf t;
    t.SetTranslation(gp_Vec(x, 50, -5));
    holes = subtract(holes, {moved_copy(extrude(Body(), {disk(at(0, 0, 0), 5)}, gp_Dir(0, 0, 1), 20).body, t)}).body;
  }
  ASSERT_GT(holes.count(ElemKind::Edge), 16u);
  ASSERT_LE(straight.count(ElemKind::Edge), 16u);
  for (const Body* b : {&straight, static_cast<const Body*>(&holes)}) {
    for (double far : {0.0, 2 * host::space::reach}) {
      SCOPED_TRACE(testing::Message() << b->count(ElemKind::Edge) << " edges moved " << far);
      gp_Trsf t;
      t.SetTranslation(gp_Vec(far, 1, 2));
      const Body copy = detail::same_structure(*b, b->shape().Moved(TopLoc_Location(t)), true, &t);
      EXPECT_EQ(copy.ids(ElemKind::Face), b->ids(ElemKind::Face));
      EXPECT_EQ(copy.ids(ElemKind::Vertex), b->ids(ElemKind::Vertex));
      EXPECT_EQ(far_outside_space(copy), far > 0);
    }
    const Body& other = b == &straight ? holes : straight;
    expect_action_error([&] { detail::same_structure(*b, other.shape()); },
                        "Body failed: the copied shape differs in structure");
  }
}

// Every id of a body leads to its element and back, whether its ids run in
// element order (a new body, a wire grown and cut at its end) or not (a
// boolean's result); ids the body does not hold lead nowhere.
TEST(GeomBody, EveryIdLeadsToItsElementAndBack) {
  auto line = [](double x0, double x1) { return BRepBuilderAPI_MakeEdge(gp_Pnt(x0, 0, 0), gp_Pnt(x1, 0, 0)).Edge(); };
  Body wire = add_edge(Body(), line(0, 10)).body;
  for (double x = 10; x < 120; x += 10) ASSERT_TRUE(add_edge_in_place(wire, line(x, x + 10)));
  const ElemId cut = wire.ids(ElemKind::Edge).back();
  ASSERT_TRUE(remove_edges_in_place(wire, {cut}));
  const Body united = unite(punch(tube(50, 40, 100), {disk(at(45, 0, 0), 3)}, gp_Dir(0, 0, 1)).body,
                            {box(-60, -5, 40, 60, 5, 60)})
                          .body;
  bool unordered = false;
  for (auto type : {TopAbs_FACE, TopAbs_EDGE, TopAbs_VERTEX}) {
    TopTools_IndexedMapOfShape elems;  // element order
    TopExp::MapShapes(united.shape(), type, elems);
    std::vector<ElemId> ids;
    for (int i = 1; i <= elems.Extent(); ++i) ids.push_back(united.id_of(elems(i)));
    unordered = unordered || !std::is_sorted(ids.begin(), ids.end());
  }
  ASSERT_TRUE(unordered) << "the fixture is meant to number out of element order";
  const struct {
    const char* name;
    Body body;
    std::vector<ElemId> absent;
  } rows[] = {{"box", box(0, 0, 0, 10, 20, 30), {0}},
              {"wire of 11 edges", wire, {0, cut}},
              {"boolean result", united, {0}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    for (auto k : {ElemKind::Face, ElemKind::Edge, ElemKind::Vertex})
      for (ElemId id : row.body.ids(k)) {
        ASSERT_TRUE(row.body.contains(id)) << id;
        EXPECT_EQ(row.body.kind(id), k) << id;
        EXPECT_EQ(row.body.id_of(row.body.element(id)), id);
      }
    for (ElemId id : row.absent) {
      EXPECT_FALSE(row.body.contains(id)) << id;
      EXPECT_TRUE(row.body.element(id).IsNull()) << id;
    }
    EXPECT_FALSE(row.body.contains(row.body.next_id()));
  }
}

// Every edge of a body's box and circles is read without an adaptor: it must
// answer what BRepAdaptor_Curve answers to the last bit, for lines, circles
// and arcs, trimmed, reversed, placed, on copies whose curves carry their
// own places (a prism or a turn made again, moved), and for an edge with no
// curve in space (then the adaptor itself is asked).
TEST(GeomBody, EdgesAreReadAsTheAdaptorReadsThem) {
  const gp_Circ circ(gp_Ax2(gp_Pnt(1.25, -3.5, 7), gp_Dir(0.3, -0.4, 0.866)), 30.15);
  const gp_Lin line(gp_Pnt(0.1, 0.2, 0.3), gp_Dir(1, 2, 3));
  const TopoDS_Edge full = BRepBuilderAPI_MakeEdge(circ);
  const TopoDS_Edge arc = BRepBuilderAPI_MakeEdge(circ, 0.3, 2.1);
  const TopoDS_Edge segment = BRepBuilderAPI_MakeEdge(line, -5.5, 812.25);
  const TopoDS_Edge trimmed_arc = BRepBuilderAPI_MakeEdge(
      Handle(Geom_Curve)(new Geom_TrimmedCurve(new Geom_TrimmedCurve(new Geom_Circle(circ), 0.5, 4), 1, 3)));
  const TopoDS_Edge trimmed_line =
      BRepBuilderAPI_MakeEdge(Handle(Geom_Curve)(new Geom_TrimmedCurve(new Geom_Line(line), 2, 9)));
  const TopoDS_Edge ellipse = BRepBuilderAPI_MakeEdge(gp_Elips(gp_Ax2(gp_Pnt(), gp_Dir(0, 0, 1)), 20, 10));
  TColgp_Array1OfPnt poles(1, 3);
  poles(1) = gp_Pnt(0, 0, 0), poles(2) = gp_Pnt(5, 8, 0), poles(3) = gp_Pnt(10, 0, 1);
  const TopoDS_Edge bezier = BRepBuilderAPI_MakeEdge(Handle(Geom_Curve)(new Geom_BezierCurve(poles)));
  // An edge on a plane's parameters only.
  const TopoDS_Edge on_face_only = BRepBuilderAPI_MakeEdge(
      Handle(Geom2d_Curve)(new Geom2d_Circle(gp_Ax22d(gp_Pnt2d(3, 4), gp_Dir2d(1, 0)), 12)),
      Handle(Geom_Surface)(new Geom_Plane(gp_Pln(gp_Ax3(gp_Pnt(1, 2, 3), gp_Dir(0, 1, 1))))));
  const gp_Trsf far = far_motion();
  std::vector<std::pair<std::string, TopoDS_Edge>> edges;
  for (const auto& [name, e] : std::vector<std::pair<std::string, TopoDS_Edge>>{{"full circle", full},
                                                                               {"arc", arc},
                                                                               {"segment", segment},
                                                                               {"arc on trimmed curves", trimmed_arc},
                                                                               {"segment on a trimmed line", trimmed_line},
                                                                               {"ellipse", ellipse},
                                                                               {"bezier", bezier},
                                                                               {"on a face only", on_face_only}}) {
    edges.emplace_back(name, e);
    edges.emplace_back(name + ", reversed", TopoDS::Edge(e.Reversed()));
    edges.emplace_back(name + ", placed far", TopoDS::Edge(e.Moved(TopLoc_Location(far))));
  }
  // Bodies whose edges' curves carry places of their own.
  Sketch ring;
  ring.add_circle({0, 0}, 30.15);
  ring.add_circle({0, 0}, 27.25);
  const Frame frame = Frame::point_normal({1000, -1500, 2000}, {-1, 0, 0});
  Profile prof;
  for (const auto& r : ring.profiles(frame)) prof.push_back(r.face);
  const gp_Dir w(-1, 0, 0);
  const Body prism = extrude(Body(), prof, w, 1000, Sense::Plus, ProfileFaces::Fresh).body;
  const gp_Ax1 axis(gp_Pnt(1000, -1400, 2000), gp_Dir(0, 0, 1));
  const Body turn = revolve(Body(), prof, axis, 1.2).body;
  std::vector<std::pair<std::string, Body>> bodies{{"prism", prism}, {"turn", turn}};
  if (const auto again = extrude_again(Body(), prism, w, 420.5)) bodies.emplace_back("prism again", again->body);
  if (const auto again = extrude_again(Body(), prism, w, 420.5, Sense::Plus, &kSomewhere))
    bodies.emplace_back("prism again, moved", again->body);
  if (const auto again = revolve_again(Body(), turn, axis, 0.7)) bodies.emplace_back("turn again", again->body);
  if (const auto again = revolve_again(Body(), turn, axis, 2.3, &kSomewhere))
    bodies.emplace_back("turn again, moved", again->body);
  ASSERT_EQ(bodies.size(), 6u);
  for (const auto& [name, b] : bodies)
    for (ElemId id : b.ids(ElemKind::Edge)) edges.emplace_back(name + " edge " + std::to_string(id), TopoDS::Edge(b.element(id)));
  for (const auto& [name, e] : edges) {
    SCOPED_TRACE(name);
    const BRepAdaptor_Curve a(e);
    const detail::EdgeConic c = detail::edge_conic(e);
    EXPECT_EQ(bits(c.first), bits(a.FirstParameter()));
    EXPECT_EQ(bits(c.last), bits(a.LastParameter()));
    switch (a.GetType()) {
      case GeomAbs_Circle: {
        ASSERT_EQ(c.kind, detail::EdgeConic::Kind::Circle);
        const gp_Circ expected = a.Circle();
        EXPECT_TRUE(same_point(c.circle.Location(), expected.Location()));
        EXPECT_TRUE(same_dir(c.circle.Axis().Direction(), expected.Axis().Direction()));
        EXPECT_TRUE(same_dir(c.circle.XAxis().Direction(), expected.XAxis().Direction()));
        EXPECT_TRUE(same_dir(c.circle.YAxis().Direction(), expected.YAxis().Direction()));
        EXPECT_EQ(bits(c.circle.Radius()), bits(expected.Radius()));
        break;
      }
      case GeomAbs_Line:
        ASSERT_EQ(c.kind, detail::EdgeConic::Kind::Line);
        EXPECT_TRUE(same_point(c.start, a.Value(a.FirstParameter())));
        EXPECT_TRUE(same_point(c.end, a.Value(a.LastParameter())));
        break;
      default: EXPECT_EQ(c.kind, detail::EdgeConic::Kind::Other);
    }
  }
}

// --- sweeps ---------------------------------------------------------------------

TEST(GeomSweep, TubeVolumeAndEndCirclesForEverySense) {
  const double ro = 50, ri = 40, len = 120;
  struct Case {
    Sense sense;
    double distance;
    double z_start, z_far;  // where the profile-side and far circles lie
    double z_lo, z_hi;      // extent
  };
  const Case cases[] = {
      {Sense::Plus, len, 0, len, 0, len},
      {Sense::Plus, -len, 0, -len, -len, 0},
      {Sense::Minus, len, 0, -len, -len, 0},
      {Sense::Both, len, -len, len, -len, len},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "sense " << int(c.sense) << " d " << c.distance);
    const OpResult r = extrude(Body(), {annulus(at(0, 0, 0), ro, ri)}, gp_Dir(0, 0, 1), c.distance, c.sense);
    const double l = c.sense == Sense::Both ? 2 * len : len;
    EXPECT_NEAR(volume(r.body), tube_volume(ro, ri, l), 1e-6 * tube_volume(ro, ri, l));
    EXPECT_EQ(r.history.created().size(), r.body.count(ElemKind::Face) + r.body.count(ElemKind::Edge) +
                                               r.body.count(ElemKind::Vertex));
    const auto circles = elements(r.body, SelType::Circle3d);
    ASSERT_EQ(circles.size(), 4u);
    // "edge1" lies at the start: the profile-side circles come first, outer first.
    EXPECT_NEAR(circle(r.body, circles[0]).center.Z(), c.z_start, 1e-9);
    EXPECT_NEAR(circle(r.body, circles[0]).radius, ro, 1e-9);
    EXPECT_NEAR(circle(r.body, circles[1]).center.Z(), c.z_start, 1e-9);
    EXPECT_NEAR(circle(r.body, circles[1]).radius, ri, 1e-9);
    EXPECT_NEAR(circle(r.body, circles[2]).center.Z(), c.z_far, 1e-9);
    EXPECT_NEAR(circle(r.body, circles[3]).center.Z(), c.z_far, 1e-9);
    for (ElemId id : circles) EXPECT_TRUE(circle(r.body, id).center.IsEqual(gp_Pnt(0, 0, circle(r.body, id).center.Z()), 1e-9));
    const auto box = exact_box(r.body, gp_Ax3());
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->first.Z(), c.z_lo, 1e-7);
    EXPECT_NEAR(box->second.Z(), c.z_hi, 1e-7);
    EXPECT_NEAR(box->first.X(), -ro, 1e-7);
    EXPECT_NEAR(box->second.Y(), ro, 1e-7);
    EXPECT_EQ(elements(r.body, SelType::Cylinder).size(), 2u);
    EXPECT_EQ(elements(r.body, SelType::Plane).size(), 2u);
    // Seams have ids but are never reported.
    EXPECT_EQ(r.body.count(ElemKind::Edge), 6u);
    EXPECT_EQ(elements(r.body, SelType::Edge3d), circles);
  }
}

TEST(GeomSweep, QuarterTorusElbow) {
  // Pipe end in the plane z = 0 centred at the origin, bent about the line
  // x = R, z = 0 running along +y: the elbow runs up and over to x = R, z = R.
  const double R = 150, ro = 30, ri = 25;
  const OpResult r = revolve(Body(), {annulus(at(0, 0, 0), ro, ri)}, gp_Ax1(gp_Pnt(R, 0, 0), gp_Dir(0, 1, 0)),
                             kPi / 2);
  const double expect = (kPi / 2) * R * kPi * (ro * ro - ri * ri);
  EXPECT_NEAR(volume(r.body), expect, 1e-6 * expect);
  const auto tori = elements(r.body, SelType::Torus);
  ASSERT_EQ(tori.size(), 2u);
  for (ElemId id : tori) {
    const auto t = std::get<TorusRec>(*geo_props(r.body, id));
    EXPECT_NEAR(t.maj_radius, R, 1e-9);
    EXPECT_TRUE(t.center.IsEqual(gp_Pnt(R, 0, 0), 1e-9));
    EXPECT_TRUE(t.axis_dir.IsParallel(gp_Dir(0, 1, 0), 1e-12));
  }
  EXPECT_NEAR(std::get<TorusRec>(*geo_props(r.body, tori[0])).min_radius, ro, 1e-9);
  EXPECT_NEAR(std::get<TorusRec>(*geo_props(r.body, tori[1])).min_radius, ri, 1e-9);
  const auto planes = elements(r.body, SelType::Plane);
  ASSERT_EQ(planes.size(), 2u);
  // Geometric normals: the angle between the end faces is the bend angle.
  EXPECT_NEAR(*plane_angle(r.body, planes[0], r.body, planes[1]), kPi / 2, 1e-9);
  const auto circles = elements(r.body, SelType::Circle3d);
  ASSERT_EQ(circles.size(), 4u);
  EXPECT_TRUE(circle(r.body, circles[0]).center.IsEqual(gp_Pnt(0, 0, 0), 1e-9));
  EXPECT_NEAR(circle(r.body, circles[0]).radius, ro, 1e-9);
  EXPECT_TRUE(circle(r.body, circles[1]).center.IsEqual(gp_Pnt(0, 0, 0), 1e-9));
  EXPECT_TRUE(circle(r.body, circles[2]).center.IsEqual(gp_Pnt(R, 0, R), 1e-9));
  EXPECT_TRUE(circle(r.body, circles[2]).normal.IsParallel(gp_Dir(1, 0, 0), 1e-9));
  // The arcs along the bend are seams of the torus faces: not reported.
  EXPECT_EQ(elements(r.body, SelType::Arc3d), circles);
  // The box is tight round the bend.
  const auto box = *exact_box(r.body, gp_Ax3());
  EXPECT_TRUE(box.first.IsEqual(gp_Pnt(-ro, -ro, 0), 1e-6));
  EXPECT_TRUE(box.second.IsEqual(gp_Pnt(R, ro, R + ro), 1e-6));
}

TEST(GeomSweep, RevolutionShapes) {
  // A circle off the axis turned fully gives one torus face and no edges.
  const OpResult ring = revolve(Body(), {disk(at(100, 0, 0, gp_Dir(0, 1, 0)), 10)}, gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)),
                                2 * kPi);
  EXPECT_NEAR(volume(ring.body), 2 * kPi * kPi * 100 * 100, 1e-6 * 2 * kPi * kPi * 100 * 100);
  EXPECT_EQ(elements(ring.body, SelType::Face), elements(ring.body, SelType::Torus));
  EXPECT_EQ(elements(ring.body, SelType::Torus).size(), 1u);
  EXPECT_TRUE(elements(ring.body, SelType::Edge3d).empty());

  // A half disk (an arc and its diameter) turned fully: half a torus and a
  // flat ring; the arc, whatever its start, gives a torus face.
  const OpResult half = revolve(Body(), {half_disk(gp_Pnt(100, 0, 0), gp_Dir(1, 0, 0), gp_Dir(0, 0, 1), 10)},
                                gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 2 * kPi);
  EXPECT_NEAR(volume(half.body), 2 * kPi * 100 * kPi * 100 / 2, 1e-6 * 2 * kPi * 100 * kPi * 50);
  EXPECT_EQ(elements(half.body, SelType::Torus).size(), 1u);
  EXPECT_EQ(elements(half.body, SelType::Plane).size(), 1u);
  EXPECT_EQ(elements(half.body, SelType::Circle3d).size(), 2u);

  // A ball: the half disk with its diameter on the axis.
  const OpResult ball = revolve(Body(), {half_disk(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1), gp_Dir(1, 0, 0), 10)},
                                gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 2 * kPi);
  EXPECT_NEAR(volume(ball.body), 4 * kPi * 1000 / 3, 1e-6 * 4 * kPi * 1000 / 3);
  EXPECT_TRUE(check(ball.body).valid);

  // An anchor leg: a triangle with one side on the axis shows two cones.
  const OpResult leg = revolve(Body(), {polygon({{0, 0, 0}, {0, 0, 10}, {5, 0, 4}})},
                               gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 2 * kPi);
  EXPECT_NEAR(volume(leg.body), kPi * 25 * 10 / 3, 1e-6);
  const auto cones = elements(leg.body, SelType::Cone);
  ASSERT_EQ(cones.size(), 2u);
  // One face per profile edge, in profile order: (0,0,10)-(5,0,4), then (5,0,4)-(0,0,0).
  const auto c0 = std::get<ConeRec>(*geo_props(leg.body, cones[0]));
  const auto c1 = std::get<ConeRec>(*geo_props(leg.body, cones[1]));
  EXPECT_TRUE(c0.apex.IsEqual(gp_Pnt(0, 0, 10), 1e-9));
  EXPECT_TRUE(c0.axis_dir.IsEqual(gp_Dir(0, 0, -1), 1e-9)) << "from the apex into the cone";
  EXPECT_NEAR(c0.half_angle, std::atan(5.0 / 6), 1e-12);
  EXPECT_TRUE(c1.apex.IsEqual(gp_Pnt(0, 0, 0), 1e-9));
  EXPECT_TRUE(c1.axis_dir.IsEqual(gp_Dir(0, 0, 1), 1e-9));
  EXPECT_NEAR(c1.half_angle, std::atan(5.0 / 4), 1e-12);

  // Right-hand rule; a negative angle turns the other way.
  const gp_Ax1 axis(gp_Pnt(50, 0, 0), gp_Dir(0, -1, 0));
  const auto down = exact_box(revolve(Body(), {disk(at(0, 0, 0), 10)}, axis, kPi / 2).body, gp_Ax3());
  EXPECT_NEAR(down->first.Z(), -60, 1e-6);
  EXPECT_NEAR(down->second.Z(), 0, 1e-6);
  const auto up = exact_box(revolve(Body(), {disk(at(0, 0, 0), 10)}, axis, -kPi / 2).body, gp_Ax3());
  EXPECT_NEAR(up->first.Z(), 0, 1e-6);
  EXPECT_NEAR(up->second.Z(), 60, 1e-6);
}

TEST(GeomSweep, TurnedProfilesMeetingTheAxisAreValidOrRefused) {
  // Only the faces turned from edges meeting the axis away from an edge on
  // it are analysed: whatever a turn gives must pass the whole analysis.
  const gp_Ax1 z(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1));
  struct Case {
    const char* what;
    TopoDS_Face profile;
  };
  const Case cases[] = {
      {"a side on the axis", polygon({{0, 0, 0}, {0, 0, 10}, {5, 0, 4}})},
      {"a corner alone on the axis", polygon({{0, 0, 0}, {5, 0, -4}, {5, 0, 4}})},
      {"a square with a corner on the axis", polygon({{0, 0, 0}, {5, 0, -5}, {10, 0, 0}, {5, 0, 5}})},
      {"a disk touching the axis", disk(gp_Ax2(gp_Pnt(10, 0, 0), gp_Dir(0, 1, 0)), 10)},
      {"a half disk on the axis", half_disk(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1), gp_Dir(1, 0, 0), 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      const OpResult r = revolve(Body(), {c.profile}, z, 2 * kPi);
      EXPECT_TRUE(check(r.body).valid);
      EXPECT_GT(volume(r.body), 0);
    } catch (const host::ActionError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Turn failed: ", 0), 0u) << e.what();
    }
  }
}

TEST(GeomSweep, ProfilesOffTheAxissPlanesKeepOffItsProjection) {
  // Profiles in the plane y = 100, which the axes below project onto as the
  // line x = 0: there the turn carries the profile along its own plane.
  const std::pair<const char*, gp_Ax1> axes[] = {
      {"an axis parallel to the plane", gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1))},
      {"a slanted axis", gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 1, 1))},
  };
  auto square = [](double x0, double x1) {
    return polygon({{x0, 100, 0}, {x1, 100, 0}, {x1, 100, 10}, {x0, 100, 10}});
  };
  struct Case {
    const char* what;
    TopoDS_Face profile;
    bool taken;
  };
  const Case cases[] = {
      {"clear of the line", square(10, 20), true},
      {"a side on the line", square(0, 10), false},
      {"a corner on the line", polygon({{0, 100, 5}, {5, 100, 0}, {10, 100, 5}, {5, 100, 10}}), false},
      {"across the line", square(-5, 5), false},
  };
  for (const auto& about : axes)
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + about.first);
      const gp_Ax1& axis = about.second;
      if (c.taken) {
        const OpResult r = revolve(Body(), {c.profile}, axis, 2 * kPi);
        EXPECT_TRUE(check(r.body).valid);
        EXPECT_GT(volume(r.body), 0);
      } else {
        expect_action_error([&] { revolve(Body(), {c.profile}, axis, 2 * kPi); },
                            "Turn failed: the profile reaches the axis's projection onto its plane, where the turn "
                            "would sweep it along itself");
      }
    }
}

namespace {

// A slanted quad in the plane y = 100, off the z axis's planes: turned about
// that axis its sides sweep surfaces of revolution no closed form knows.
TopoDS_Face off_plane_quad(const gp_Trsf& placed = gp_Trsf()) {
  TopoDS_Face f = polygon({{10, 100, 0}, {30, 100, 0}, {15, 100, 60}, {5, 100, 50}});
  return TopoDS::Face(BRepBuilderAPI_Transform(f, placed, Standard_True).Shape());
}

std::vector<TopoDS_Face> revolution_faces(const Body& b) {
  std::vector<TopoDS_Face> out;
  for (TopExp_Explorer ex(b.shape(), TopAbs_FACE); ex.More(); ex.Next())
    if (BRepAdaptor_Surface(TopoDS::Face(ex.Current())).GetType() == GeomAbs_SurfaceOfRevolution)
      out.push_back(TopoDS::Face(ex.Current()));
  return out;
}

}  // namespace

// Faces swept about one axis off their profile's plane lie on one surface
// where their meridians do, however the profile stood about the axis, and
// on none when the axis or the profile is a hair apart.
TEST(GeomSweep, SurfacesTurnedAboutAnAxisOffTheirPlaneAreOneWhereTheirMeridiansAre) {
  const gp_Ax1 axis(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1));
  const Body made = revolve(Body(), {off_plane_quad()}, axis, 2 * kPi).body;
  const std::vector<TopoDS_Face> faces = revolution_faces(made);
  ASSERT_GE(faces.size(), 2u);
  for (std::size_t i = 0; i < faces.size(); ++i)
    for (std::size_t k = i + 1; k < faces.size(); ++k)
      EXPECT_FALSE(detail::one_surface(faces[i], faces[k], detail::kOneSurfaceDistance, detail::kOneSurfaceAngle))
          << "faces " << i << " and " << k << " of one turn";
  gp_Trsf quarter, farther, along;
  quarter.SetRotation(axis, kPi / 2);
  farther.SetTranslation(gp_Vec(0, 1e-3, 0));
  along.SetTranslation(gp_Vec(-0.25, 0, 1));
  struct Case {
    const char* what;
    TopoDS_Face profile;
    gp_Ax1 about;
    std::size_t shared;  // faces of the first turn on one face's surface of the other
  };
  const std::size_t all = faces.size();
  const Case cases[] = {
      {"the same turn", off_plane_quad(), axis, all},
      {"the profile a quarter round the axis", off_plane_quad(quarter), axis, all},
      {"about the axis the other way", off_plane_quad(), axis.Reversed(), all},
      {"about the axis shifted by 1e-3", off_plane_quad(), axis.Translated(gp_Vec(1e-3, 0, 0)), 0},
      {"the profile 1e-3 farther", off_plane_quad(farther), axis, 0},
      // The right sides lie on one line, each past the other's end.
      {"the profile moved along its right side", off_plane_quad(along), axis, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<TopoDS_Face> other = revolution_faces(revolve(Body(), {c.profile}, c.about, 2 * kPi).body);
    ASSERT_EQ(other.size(), faces.size());
    std::size_t shared = 0;
    for (const TopoDS_Face& f : faces) {
      const auto n = std::count_if(other.begin(), other.end(), [&](const TopoDS_Face& g) {
        return detail::one_surface(f, g, detail::kOneSurfaceDistance, detail::kOneSurfaceAngle);
      });
      EXPECT_LE(n, 1);
      shared += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(shared, c.shared);
  }
}

// Faces on extrusions of two pieces of one curve lie on one surface, each
// past the other's piece; on none when the curve is a hair apart.
TEST(GeomSweep, ExtrusionsOfPiecesOfOneCurveAreOneSurface) {
  TColgp_Array1OfPnt poles(1, 4);
  poles(1) = gp_Pnt(0, 0, 0);
  poles(2) = gp_Pnt(10, 5, 0);
  poles(3) = gp_Pnt(20, -5, 0);
  poles(4) = gp_Pnt(30, 0, 0);
  const Handle(Geom_Curve) curve = new Geom_BezierCurve(poles);
  auto face_on = [](const Handle(Geom_Curve)& c, double t0, double t1, double u0, double u1) {
    const Handle(Geom_Surface) s =
        new Geom_SurfaceOfLinearExtrusion(new Geom_TrimmedCurve(c, t0, t1), gp_Dir(0, 0, 1));
    return BRepBuilderAPI_MakeFace(s, u0, u1, 0, 10, Precision::Confusion()).Face();
  };
  const Handle(Geom_Curve) apart = Handle(Geom_Curve)::DownCast(curve->Translated(gp_Vec(0, 1e-3, 0)));
  const TopoDS_Face first = face_on(curve, 0, 0.5, 0.3, 0.5);
  struct Case {
    const char* what;
    TopoDS_Face other;
    bool one;
  };
  const Case cases[] = {
      {"the next piece", face_on(curve, 0.5, 1, 0.5, 0.7), true},
      {"the next piece of the curve 1e-3 aside", face_on(apart, 0.5, 1, 0.5, 0.7), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(BRepAdaptor_Surface(c.other).GetType(), GeomAbs_SurfaceOfExtrusion);
    EXPECT_EQ(detail::one_surface(first, c.other, detail::kOneSurfaceDistance, detail::kOneSurfaceAngle), c.one);
    EXPECT_EQ(detail::one_surface(c.other, first, detail::kOneSurfaceDistance, detail::kOneSurfaceAngle), c.one);
  }
}

// A turn about an axis off the profile's plane into a part another such turn
// made, over all of it or part of it, is one run of the union: its faces lie
// on the first turn's surfaces, no sliver of tangent contact (each run was
// taken for one, and the union ran in every frame it has).
TEST(GeomSweep, TurnsOffTheirPlaneOverEachOtherAreOneRunOfTheUnion) {
  const gp_Ax1 axis(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1));
  gp_Trsf on, along;
  on.SetRotation(axis, 0.3);
  along.SetTranslation(gp_Vec(-0.25, 0, 1));
  // The two quads' outline when the second stands 1 up their right side: the
  // first's bottom and right side, the second's top and left side, and the
  // second's bottom out to where it meets the first's left side.
  const TopoDS_Face outline =
      polygon({{10, 100, 0}, {30, 100, 0}, {14.75, 100, 61}, {4.75, 100, 51}, {9.75, 100, 1}, {9.9, 100, 1}});
  struct Case {
    const char* what;
    double first;
    std::optional<TopoDS_Face> also;  // turned whole into the first turn before
    TopoDS_Face second;
    double angle;
    TopoDS_Face whole_profile;
    double whole;  // the angle of the one turn the two make, of whole_profile
  };
  const Case cases[] = {
      {"the same turn twice", 2 * kPi, {}, off_plane_quad(), 2 * kPi, off_plane_quad(), 2 * kPi},
      {"a half turn over one 0.3 on", kPi, {}, off_plane_quad(on), kPi, off_plane_quad(), kPi + 0.3},
      {"the profile 1 up its right side", 2 * kPi, {}, off_plane_quad(along), 2 * kPi, outline, 2 * kPi},
      // The union of those two keeps a short piece of the first's right
      // side, which the second's lies along far past both its ends.
      {"that turn again into the union of the two", 2 * kPi, off_plane_quad(along), off_plane_quad(along), 2 * kPi,
       outline, 2 * kPi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpResult first = revolve(Body(), {off_plane_quad()}, axis, c.first);
    if (c.also) first = revolve(first.body, {*c.also}, axis, 2 * kPi);
    const std::size_t runs = detail::boolean_runs();
    const OpResult both = revolve(first.body, {c.second}, axis, c.angle);
    EXPECT_EQ(detail::boolean_runs() - runs, 1u);
    EXPECT_TRUE(check(both.body).valid);
    const double whole = volume(revolve(Body(), {c.whole_profile}, axis, c.whole).body);
    EXPECT_NEAR(volume(both.body), whole, 1e-6 * whole);
  }
}

// A union OpenCASCADE could not intersect in two frames fails where the
// operands' seams stand, not in the frame: it is tried next with its turned
// operands turned onto themselves, not in the other frames first. Most of a
// ring's turn into the whole ring, about an axis off the profile's plane,
// fails in every frame and both turned tries: refused after four runs, not
// ten (the fuzzing's journals made it three times and more). Its runs
// together have a budget of processor time: once it is spent no other frame
// is tried (two such rings about axes a thousandth apart took 10 s a run in
// all twelve).
TEST(GeomBoolean, AUnionThatCannotBeIntersectedIsTriedTurnedAfterTwoFrames) {
  const gp_Ax1 axis(gp_Pnt(0, 1500, 0), gp_Dir(500, 0, 60));
  const TopoDS_Face profile = polygon({{501, 5100, 0}, {501, 5100, -20}, {561, 5100, -5}, {561, 5100, 0}});
  const OpResult whole = revolve(Body(), {profile}, axis, 2 * kPi);
  struct Case {
    std::optional<std::chrono::nanoseconds> budget;  // none: the boolean's own
    const char* said;
    std::size_t runs;
  };
  const Case cases[] = {
      {std::nullopt, "Turn failed: the shapes could not be intersected", 4},
      {std::chrono::nanoseconds(0), "Turn failed: the shapes cannot be intersected in reasonable time", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    std::optional<detail::BooleanBudget> budget;
    if (c.budget) budget.emplace(*c.budget);
    const std::size_t runs = detail::boolean_runs();
    std::string said;
    try {
      revolve(whole.body, {profile}, axis, 5.283185307179586);
    } catch (const host::ActionError& e) {
      said = e.what();
    }
    EXPECT_EQ(said, c.said);
    EXPECT_EQ(detail::boolean_runs() - runs, c.runs);
  }
}

namespace {

// Profiles of lines and arcs in the plane y = 0 of the z axis, each turned by its angle.
struct TurnCase {
  const char* what;
  TopoDS_Face profile;
  double angle;
};
std::vector<TurnCase> turn_cases() {
  return {
    {"a side on the axis", polygon({{0, 0, 0}, {0, 0, 10}, {5, 0, 4}}), 2 * kPi},
    {"a corner alone on the axis", polygon({{0, 0, 0}, {5, 0, -4}, {5, 0, 4}}), 2 * kPi},
    {"a ring section", polygon({{20, 0, 0}, {30, 0, 0}, {30, 0, 10}, {20, 0, 10}}), 2 * kPi},
    {"a half disk on the axis", half_disk(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1), gp_Dir(1, 0, 0), 10), 2 * kPi},
    {"a half disk off the axis", half_disk(gp_Pnt(100, 0, 0), gp_Dir(1, 0, 0), gp_Dir(0, 0, 1), 10), 2 * kPi},
    {"a disk touching the axis", disk(gp_Ax2(gp_Pnt(10, 0, 0), gp_Dir(0, 1, 0)), 10), 2 * kPi},
    {"an arc touching the axis between its ends",
     half_disk(gp_Pnt(10, 0, 0), gp_Dir(0, 0, 1), gp_Dir(-1, 0, 0), 10), 2 * kPi},
    {"an arc reaching a hair across the axis",
     half_disk(gp_Pnt(10 - 5e-7, 0, 0), gp_Dir(0, 0, 1), gp_Dir(-1, 0, 0), 10), 2 * kPi},
    {"a quarter turn of a slanted quad", polygon({{0, 0, 0}, {8, 0, 1}, {6, 0, 9}, {0, 0, 7}}), kPi / 2},
    {"an elbow", annulus(gp_Ax2(gp_Pnt(100, 0, 0), gp_Dir(0, 1, 0)), 30, 27), kPi / 2},
    {"an elbow turned back", annulus(gp_Ax2(gp_Pnt(100, 0, 0), gp_Dir(0, 1, 0)), 30, 27), -kPi / 3},
  };
}

}  // namespace

TEST(GeomSweep, TurnedVolumesAreTheirFacesIntegrated) {
  // The volume of a turned solid from its profile's edges, each face signed
  // by its normal, is the faces' integration, inside out too; a face that is
  // neither turned from an edge nor on a plane of the axis or square to it
  // leaves it to the integration.
  const gp_Ax1 z(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1));
  for (const TurnCase& c : turn_cases()) {
    SCOPED_TRACE(c.what);
    const gp_Ax1 ax = c.angle < 0 ? z.Reversed() : z;
    for (const TopoDS_Face& profile : {c.profile, TopoDS::Face(c.profile.Reversed())}) {
      BRepPrimAPI_MakeRevol rev(BRepBuilderAPI_Copy(profile).Shape(), ax, std::abs(c.angle), Standard_False);
      if (!rev.IsDone()) continue;
      TopTools_DataMapOfShapeShape meridians;
      for (TopExp_Explorer e(rev.FirstShape(), TopAbs_EDGE); e.More(); e.Next())
        for (const auto& g : rev.Generated(e.Current()))
          if (g.ShapeType() == TopAbs_FACE) meridians.Bind(g, e.Current());
      for (const TopoDS_Shape& solid : {rev.Shape(), rev.Shape().Reversed()}) {
        GProp_GProps g;
        BRepGProp::VolumeProperties(solid, g);
        const std::optional<double> v = host::geom::detail::turned_volume(solid, ax, std::abs(c.angle), meridians);
        ASSERT_TRUE(v);
        EXPECT_NEAR(*v, g.Mass(), 1e-9 * std::abs(g.Mass()));
      }
    }
  }
  BRepPrimAPI_MakeRevol ring(rect(20, 0, 30, 10), gp_Ax1(gp::Origin(), gp::DY()), 2 * kPi, Standard_False);
  EXPECT_FALSE(host::geom::detail::turned_volume(ring.Shape(), gp_Ax1(gp::Origin(), gp::DY()), 2 * kPi, {}));
}

TEST(GeomSweep, TurnsMatchBRepPrimAPIMakeRevol) {
  // Profiles of lines and arcs in a plane of the axis are swept without
  // BRepPrimAPI_MakeRevol's extra passes: what it refuses stays refused, and
  // what both build has the same volume, elements and tolerances.
  const gp_Ax1 z(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1));
  auto count = [](const TopoDS_Shape& s, TopAbs_ShapeEnum kind) {
    TopTools_IndexedMapOfShape m;
    TopExp::MapShapes(s, kind, m);
    return m.Extent();
  };
  auto volume_of = [](const TopoDS_Shape& s) {
    GProp_GProps g;
    BRepGProp::VolumeProperties(s, g);
    return std::abs(g.Mass());
  };
  auto max_tolerance = [](const TopoDS_Shape& s, TopAbs_ShapeEnum kind) {
    double t = 0;
    for (TopExp_Explorer ex(s, kind); ex.More(); ex.Next())
      t = std::max(t, kind == TopAbs_EDGE ? BRep_Tool::Tolerance(TopoDS::Edge(ex.Current()))
                                          : BRep_Tool::Tolerance(TopoDS::Vertex(ex.Current())));
    return t;
  };
  for (const TurnCase& c : turn_cases()) {
    SCOPED_TRACE(c.what);
    const gp_Ax1 ax = c.angle < 0 ? z.Reversed() : z;
    BRepPrimAPI_MakeRevol occ(BRepBuilderAPI_Copy(c.profile).Shape(), ax, std::abs(c.angle), Standard_False);
    std::optional<OpResult> ours;
    try {
      ours = revolve(Body(), {c.profile}, z, c.angle);
    } catch (const host::ActionError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Turn failed: ", 0), 0u) << e.what();
    }
    if (!occ.IsDone()) {
      EXPECT_FALSE(ours);
      continue;
    }
    if (!ours) continue;  // refused by the kernel's own analysis
    const TopoDS_Shape& mine = ours->body.shape();
    const TopoDS_Shape& theirs = occ.Shape();
    EXPECT_NEAR(volume_of(mine), volume_of(theirs), 1e-9 * volume_of(theirs));
    for (TopAbs_ShapeEnum kind : {TopAbs_FACE, TopAbs_EDGE, TopAbs_VERTEX}) EXPECT_EQ(count(mine, kind), count(theirs, kind));
    // Within rounding: circles turned as tori take their own edges.
    EXPECT_NEAR(max_tolerance(mine, TopAbs_EDGE), max_tolerance(theirs, TopAbs_EDGE), 1e-20);
    EXPECT_NEAR(max_tolerance(mine, TopAbs_VERTEX), max_tolerance(theirs, TopAbs_VERTEX), 1e-20);
  }
}

TEST(GeomSweep, ExtrusionOntoABodyNumbersFromTheProfileSide) {
  // A boss on a block, extruded downwards from a profile above it.
  const Body block = box(-50, -50, 0, 50, 50, 20);
  const OpResult r = extrude(block, {disk(at(0, 0, 60), 10)}, gp_Dir(0, 0, 1), -40);
  const auto fresh = minus(elements(r.body, SelType::Circle3d), elements(block, SelType::Circle3d));
  ASSERT_EQ(fresh.size(), 2u);
  EXPECT_NEAR(circle(r.body, fresh[0]).center.Z(), 60, 1e-9) << "the profile-side circle first";
  EXPECT_NEAR(circle(r.body, fresh[1]).center.Z(), 20, 1e-9);
  EXPECT_NEAR(volume(r.body), 100 * 100 * 20 + kPi * 100 * 40, 1e-6);
  for (ElemId id : block.ids(ElemKind::Face)) EXPECT_TRUE(r.body.contains(id));
  EXPECT_TRUE(r.history.find(fresh[0])->is_new());
  // A profile given reversed (normal against its sweep) sweeps the same.
  const OpResult rev = extrude(Body(), {TopoDS::Face(annulus(at(0, 0, 0), 50, 40).Reversed())}, gp_Dir(0, 0, 1), 10);
  EXPECT_NEAR(volume(rev.body), tube_volume(50, 40, 10), 1e-6);
}

TEST(GeomSweep, ProfilesAreCheckedLikeBRepCheck) {
  // The sweeps check profiles of lines and arcs in the plane themselves;
  // BRepCheck_Analyzer must agree on every case but one: a loop touching
  // itself in a corner passes BRepCheck, yet its prism would touch itself
  // along a line, so the sweeps refuse it (as the sketch does).
  auto with_holes = [](TopoDS_Face outer, std::vector<TopoDS_Wire> holes) {
    BRepBuilderAPI_MakeFace mf(outer);
    for (auto& h : holes) mf.Add(h);
    return mf.Face();
  };
  auto hole = [](double x, double y, double r) {
    TopoDS_Wire w = circle_wire(at(x, y, 0), r);
    w.Reverse();
    return w;
  };
  const TopoDS_Face square = rect(0, 0, 40, 40);
  struct Case {
    const char* what;
    TopoDS_Face face;
    bool valid;
  };
  const Case cases[] = {
      {"square with a hole", with_holes(square, {hole(20, 20, 5)}), true},
      {"two holes", with_holes(square, {hole(10, 10, 5), hole(30, 30, 5)}), true},
      {"half disk", half_disk(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0), gp_Dir(0, 1, 0), 10), true},
      {"hole touching the border", with_holes(square, {hole(35, 20, 5)}), false},
      {"hole crossing the border", with_holes(square, {hole(38, 20, 5)}), false},
      {"hole outside", with_holes(square, {hole(60, 20, 5)}), false},
      {"holes crossing", with_holes(square, {hole(15, 20, 5), hole(22, 20, 5)}), false},
      {"hole inside a hole", with_holes(square, {hole(20, 20, 10), hole(20, 20, 5)}), false},
      {"hole turning the wrong way", with_holes(square, {circle_wire(at(20, 20, 0), 5)}), false},
      {"bow tie", polygon({{0, 0, 0}, {10, 10, 0}, {10, 0, 0}, {0, 10, 0}}), false},
      {"spike folding back", polygon_on(gp_Pln(), {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {10, 5, 0}, {0, 10, 0}}), false},
      {"figure of eight", polygon({{0, 0, 0}, {10, 10, 0}, {20, 0, 0}, {20, 10, 0}, {10, 10, 0}, {0, 10, 0}}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool swept = true;
    try {
      extrude(Body(), {c.face}, gp_Dir(0, 0, 1), 5);
    } catch (const host::ActionError&) {
      swept = false;
    }
    EXPECT_EQ(swept, c.valid);
    if (std::string(c.what) != "figure of eight") {
      EXPECT_EQ(BRepCheck_Analyzer(c.face).IsValid() == Standard_True, c.valid);
    }
  }
}

TEST(GeomSweep, SketchProfilesSweep) {
  // The sketch's own regions, on a tilted workplane: a rectangle rounded at
  // two corners with a hole, and a disk.
  Sketch s;
  s.add_rectangle({0, 0}, {40, 20});
  s.fillet({40, 0}, 5);
  s.fillet({0, 20}, 3);
  s.add_circle({10, 10}, 4);
  s.add_circle({80, 0}, 6);
  const Frame f = Frame::point_normal({100, -50, 30}, {1, 1, 1});
  const auto regions = s.profiles(f);
  ASSERT_EQ(regions.size(), 2u);
  Profile prof;
  for (const auto& r : regions) prof.push_back(r.face);
  const double area = 40 * 20 - (25 - kPi * 25 / 4) - (9 - kPi * 9 / 4) - kPi * 16 + kPi * 36;
  const OpResult r = extrude(Body(), prof, gp_Dir(1, 1, 1), 7);
  EXPECT_NEAR(volume(r.body), 7 * area, 1e-6 * 7 * area);
  EXPECT_EQ(pieces(r.body).size(), 2u);
  // Turned about the workplane's v axis (the regions lie on one side of it).
  const gp_Ax3 ax = f.ax3();
  const OpResult t = revolve(Body(), prof, gp_Ax1(ax.Location(), ax.YDirection()).Translated(gp_Vec(ax.XDirection()) * -1),
                             kPi / 3);
  EXPECT_GT(volume(t.body), 0);
}

TEST(GeomSweep, ExtrudingAgainOverAnotherLengthGivesTheFreshPrism) {
  // extrude_again moves the far cap of a prism instead of sweeping again: the
  // stored form, ids, counter and volume must be those of extruding the same
  // sketch afresh, for the run's tubes along the axes and for other profiles.
  Sketch tube;
  tube.add_circle({0, 0}, 30.15);
  tube.add_circle({0, 0}, 27.25);
  Sketch plate;
  plate.add_rectangle({0, 0}, {40, 20});
  plate.fillet({40, 0}, 5);
  plate.add_circle({10, 10}, 4);
  Sketch plates = plate;
  plates.add_circle({80, 0}, 6);  // a second region: two solids
  struct Case {
    const char* what;
    const Sketch* sketch;
    Frame frame;
    Sense sense;
    bool must_move;  // the direction normalises to the same bits at every length
  };
  const Case cases[] = {
      {"tube along z", &tube, Frame::point_normal({0, 0, 0}, {0, 0, 1}), Sense::Plus, true},
      {"tube along -x", &tube, Frame::point_normal({1000, -1500, 2000}, {-1, 0, 0}), Sense::Plus, true},
      {"tube against y", &tube, Frame::point_normal({0, 500, 0}, {0, 1, 0}), Sense::Minus, true},
      {"plate along z", &plate, Frame::point_normal({5, 5, 5}, {0, 0, 1}), Sense::Plus, true},
      {"plate tilted", &plate, Frame::point_normal({100, -50, 30}, {1, 1, 1}), Sense::Plus, false},
      {"tube tilted", &tube, Frame::point_normal({0, 0, 0}, {0, 3, 4}), Sense::Minus, false},
      {"two plates", &plates, Frame::point_normal({5, 5, 5}, {0, 0, 1}), Sense::Plus, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto fresh = [&](double len) {
      Profile prof;
      for (const auto& r : c.sketch->profiles(c.frame)) prof.push_back(r.face);
      const gp_Dir w(c.frame.w().x, c.frame.w().y, c.frame.w().z);
      return extrude(Body(), prof, w, len, c.sense, ProfileFaces::Fresh);
    };
    const gp_Dir w(c.frame.w().x, c.frame.w().y, c.frame.w().z);
    Body before = fresh(1000).body;
    for (double len : {400.0, 2500.0, 750.0}) {
      SCOPED_TRACE(testing::Message() << "length " << len);
      const auto again = extrude_again(Body(), before, w, len, c.sense);
      EXPECT_TRUE(again || !c.must_move);
      if (!again) continue;
      const OpResult made = fresh(len);
      expect_as_made_afresh(*again, made);
      // Made moved at once: the prism at home moved (one whose volume no one asked).
      const auto placed = extrude_again(Body(), before, w, len, c.sense, &kSomewhere);
      const auto home = extrude_again(Body(), before, w, len, c.sense);
      ASSERT_TRUE(placed && home);
      expect_as_made_afresh(*placed, {moved_copy(home->body, kSomewhere), home->history});
      before = again->body;  // the next length from the moved prism
    }
  }
  // Anything but a prism swept from its profile's place is swept afresh.
  const Profile ring{annulus(at(0, 0, 0), 30, 20)};
  const gp_Dir z(0, 0, 1);
  const Body prism = extrude(Body(), ring, z, 100).body;
  EXPECT_FALSE(extrude_again(Body(), prism, z, 50, Sense::Both));
  EXPECT_FALSE(extrude_again(Body(), prism, gp_Dir(0, 1, 0), 50));
  EXPECT_FALSE(extrude_again(Body(), extrude(Body(), ring, z, 100, Sense::Both).body, z, 50));
  EXPECT_FALSE(extrude_again(Body(), revolve(Body(), ring, gp_Ax1(gp_Pnt(100, 0, 0), gp_Dir(0, 1, 0)), 1).body, z, 50));
  EXPECT_FALSE(extrude_again(Body(), extrude(box(-50, -50, -50, 50, 50, -40), ring, z, 100).body, z, 50));
}

TEST(GeomSweep, APrismMadeAgainMovedReadsAsTheOneMadeAtOnce) {
  // A prism made again moved, once its prism has been made so, is kept as
  // its recipe until its data is read: its ids, kept box, circles and reach
  // come from the prism under the same motion and must be those the made
  // body's own walk reads, to the bit; made, it is the body made at once.
  Sketch tube;
  tube.add_circle({0, 0}, 30.15);
  tube.add_circle({0, 0}, 27.25);
  Sketch plate;  // lines, a quarter arc and a hole: circles that are not whole
  plate.add_rectangle({0, 0}, {40, 20});
  plate.fillet({40, 0}, 5);
  plate.add_circle({10, 10}, 4);
  gp_Trsf turned;
  turned.SetRotation(gp_Ax1(gp_Pnt(-300, 250, 75), gp_Dir(1, -2, 0.5)), 2.2);
  turned.SetTranslationPart(gp_Vec(12345.678, -9876.5, 4321.25));
  gp_Trsf beyond;  // beyond the reach of a part's geometry: refused by whoever keeps it
  beyond.SetTranslation(gp_Vec(0, 0, 2 * host::space::reach));
  gp_Trsf at_the_edge;  // the far cap only beyond it, past 500 mm
  at_the_edge.SetTranslation(gp_Vec(0, 0, host::space::reach - 500));
  constexpr double never = HUGE_VAL;
  struct Case {
    const char* what;
    const Sketch* sketch;
    Frame frame;
    Sense sense;
    const gp_Trsf* motion;
    double beyond_reach;  // the lengths over which the prism reaches beyond
  };
  const Case cases[] = {
      {"tube along z", &tube, Frame::point_normal({0, 0, 0}, {0, 0, 1}), Sense::Plus, &kSomewhere, never},
      {"tube against y, turned", &tube, Frame::point_normal({0, 500, 0}, {0, 1, 0}), Sense::Minus, &turned, never},
      {"plate along x, turned", &plate, Frame::point_normal({5, 5, 5}, {1, 0, 0}), Sense::Plus, &turned, never},
      {"tube beyond reach", &tube, Frame::point_normal({0, 0, 0}, {0, 0, 1}), Sense::Plus, &beyond, 0},
      {"tube at the edge of reach", &tube, Frame::point_normal({0, 0, 0}, {0, 0, 1}), Sense::Plus, &at_the_edge, 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Profile prof;
    for (const auto& r : c.sketch->profiles(c.frame)) prof.push_back(r.face);
    const gp_Dir w(c.frame.w().x, c.frame.w().y, c.frame.w().z);
    const Body prism = extrude(Body(), prof, w, 1000, c.sense, ProfileFaces::Fresh).body;
    const auto first = extrude_again(Body(), prism, w, 600, c.sense, c.motion);
    ASSERT_TRUE(first);
    EXPECT_FALSE(detail::BodyAccess::again(first->body));  // never made moved before: made at once
    for (double len : {400.0, 2500.0, 1000.0, 0.75}) {
      SCOPED_TRACE(testing::Message() << "length " << len);
      const auto later = extrude_again(Body(), prism, w, len, c.sense, c.motion);
      ASSERT_TRUE(later);
      ASSERT_TRUE(detail::BodyAccess::again(later->body));
      const OpResult at_once{moved_copy(extrude_again(Body(), prism, w, len, c.sense)->body, *c.motion), {}};
      // Read before it is made, then against the made body's own walk.
      const auto box = kept_box(later->body);
      const double diagonal = kept_diagonal(later->body);
      const auto circles = body_circles(later->body, false);
      const bool far = far_outside_space(later->body);
      const std::vector<ElemId> edges = later->body.ids(ElemKind::Edge);
      EXPECT_EQ(later->body.next_id(), at_once.body.next_id());
      EXPECT_EQ(edges, at_once.body.ids(ElemKind::Edge));
      for (ElemId e : edges) EXPECT_EQ(later->body.is_hidden(e), at_once.body.is_hidden(e));
      const Body walked = detail::BodyAccess::make(detail::BodyAccess::share(later->body));
      ASSERT_EQ(box.has_value(), kept_box(walked).has_value());
      EXPECT_TRUE(same_point(box->first, kept_box(walked)->first));
      EXPECT_TRUE(same_point(box->second, kept_box(walked)->second));
      EXPECT_EQ(bits(diagonal), bits(kept_diagonal(walked)));
      EXPECT_EQ(far, far_outside_space(walked));
      EXPECT_EQ(far, len > c.beyond_reach);
      const auto walked_circles = body_circles(walked, false);
      ASSERT_EQ(circles->circles.size(), walked_circles->circles.size());
      for (std::size_t i = 0; i < circles->circles.size(); ++i) {
        const auto& [id, rec] = circles->circles[i];
        const auto& [walked_id, walked_rec] = walked_circles->circles[i];
        EXPECT_EQ(id, walked_id);
        EXPECT_TRUE(same_point(rec.center, walked_rec.center));
        EXPECT_TRUE(same_dir(rec.normal, walked_rec.normal));
        EXPECT_EQ(bits(rec.radius), bits(walked_rec.radius));
      }
      EXPECT_EQ(stored(later->body), stored(at_once.body));
      expect_as_made_afresh(*later, {at_once.body, later->history});
    }
  }
}

TEST(GeomSweep, TurningAgainByAnotherAngleGivesTheFreshTurn) {
  // revolve_again turns the last cap of a turn instead of sweeping again: the
  // stored form, ids, counter and volume must be those of turning the same
  // sketch afresh, for elbows' tubes and other profiles of circles, about
  // axes in their planes placed anywhere, by any angle of a partial turn.
  Sketch tube;
  tube.add_circle({0, 0}, 30.15);
  tube.add_circle({0, 0}, 27.25);
  Sketch bar;
  bar.add_circle({0, 0}, 12);
  Sketch rings = tube;  // two regions: two solids
  rings.add_circle({0, 90}, 10);
  struct Case {
    const char* what;
    const Sketch* sketch;
    Frame frame;
    double radius;  // the axis: along v, this far along u
    bool must_turn;
  };
  const Case cases[] = {
      {"tube at the origin", &tube, Frame::point_normal({0, 0, 0}, {0, 0, 1}), 76.2, true},
      {"tube tilted far out", &tube, Frame::point_normal({12345.6789, -9876.5432, 4321.0987}, {0.3, -0.7, 0.648}),
       76.2, true},
      {"tube turned the other side", &tube, Frame::point_normal({1000, 2000, -500}, {-1, 0, 0}), -152.4, true},
      // Past 100 m the last cap's tolerances are sampled, not taken from the first's.
      {"tube 150 m out", &tube, Frame::point_normal({150000.25, -20000.5, 3000.75}, {0, 0.6, 0.8}), 76.2, true},
      {"bar", &bar, Frame::point_normal({5, 5, 5}, {1, 1, 1}), 30, true},
      {"two rings", &rings, Frame::point_normal({0, 0, 0}, {0, 0, 1}), 76.2, false},
  };
  // Angles of corners, the smallest and largest partial turns among them.
  std::vector<double> angles{0.35, 2.9, 1.2345678, 6.1, 0.01, kPi / 2, kPi, 2 * kPi - 1e-6};
  for (int i = 1; i <= 40; ++i) angles.push_back(0.02 + std::fmod(i * 0.6180339887 * 6.2, 6.2));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Frame& f = c.frame;
    const gp_Pnt at(f.origin().x + f.u().x * c.radius, f.origin().y + f.u().y * c.radius,
                    f.origin().z + f.u().z * c.radius);
    const gp_Ax1 axis(at, gp_Dir(f.v().x, f.v().y, f.v().z));
    auto fresh = [&](double angle) {
      Profile prof;
      for (const auto& r : c.sketch->profiles(f)) prof.push_back(r.face);
      return revolve(Body(), prof, axis, angle, ProfileFaces::Fresh);
    };
    for (double sign : {1.0, -1.0}) {
      Body before = fresh(sign * kPi / 2).body;
      for (double a : angles) {
        const double angle = sign * a;
        SCOPED_TRACE(testing::Message() << "angle " << angle);
        const auto again = revolve_again(Body(), before, axis, angle);
        ASSERT_TRUE(again || !c.must_turn);
        if (!again) continue;
        const OpResult made = fresh(angle);
        expect_as_made_afresh(*again, made);
        const auto placed = revolve_again(Body(), before, axis, angle, &kSomewhere);
        const auto home = revolve_again(Body(), before, axis, angle);
        ASSERT_TRUE(placed && home);
        expect_as_made_afresh(*placed, {moved_copy(home->body, kSomewhere), home->history});
        before = again->body;  // the next angle from the turn made again
      }
      // Too thin a turn is turn's to refuse, at home or moved.
      const double thin = sign * 5e-6;
      EXPECT_FALSE(revolve_again(Body(), before, axis, thin));
      EXPECT_FALSE(revolve_again(Body(), before, axis, thin, &kSomewhere));
      expect_action_error([&] { fresh(thin); }, "Turn failed: a piece of the result would be thinner than 0.001 mm");
      // The other way round, about another axis, or a full turn: swept afresh.
      EXPECT_FALSE(revolve_again(Body(), before, axis, -sign));
      EXPECT_FALSE(revolve_again(Body(), before, axis.Translated(gp_Vec(axis.Direction()) * 1e-9), sign));
      EXPECT_FALSE(revolve_again(Body(), before, axis, sign * 2 * kPi));
    }
  }
  // Only a turn of circles kept off the axis remembers its sweep.
  const gp_Ax1 y(gp_Pnt(100, 0, 0), gp_Dir(0, 1, 0));
  const Profile ring{annulus(at(0, 0, 0), 30, 20)};
  EXPECT_FALSE(revolve_again(Body(), revolve(Body(), ring, y, 2 * kPi).body, y, 1));
  EXPECT_FALSE(revolve_again(Body(), revolve(Body(), ring, gp_Ax1(gp_Pnt(30, 0, 0), gp_Dir(0, 1, 0)), 1).body,
                             gp_Ax1(gp_Pnt(30, 0, 0), gp_Dir(0, 1, 0)), 2));
  EXPECT_FALSE(revolve_again(Body(), revolve(Body(), Profile{rect(0, 0, 40, 20)}, y, 1).body, y, 2));
  EXPECT_FALSE(revolve_again(Body(), extrude(Body(), ring, gp_Dir(0, 0, 1), 100).body, y, 1));
}

// A torus face's bounds read from its lines on it are UVBounds' to the bit:
// the tori of elbows and rings turned afresh, turned again and turned again
// where they are placed, of several sizes and by several angles either way,
// and a whole torus; a face bounded by a circle on its surface is not read so.
TEST(GeomBody, TorusFaceBoundsFromTheirLinesAreUVBoundsToTheBit) {
  const auto same_bits = [](double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); };
  const auto expect_as_uv_bounds = [&](const Body& b) {
    int tori = 0;
    for (TopExp_Explorer ex(b.shape(), TopAbs_FACE); ex.More(); ex.Next()) {
      const TopoDS_Face& f = TopoDS::Face(ex.Current());
      if (BRepAdaptor_Surface(f).GetType() != GeomAbs_Torus) continue;
      ++tori;
      double walked[4], read[4];
      BRepTools::UVBounds(f, walked[0], walked[1], walked[2], walked[3]);
      ASSERT_TRUE(detail::torus_uv_bounds(f, read[0], read[1], read[2], read[3]));
      for (int i = 0; i < 4; ++i) EXPECT_TRUE(same_bits(read[i], walked[i])) << i << ": " << read[i] << " " << walked[i];
    }
    EXPECT_GT(tori, 0);
  };
  struct Case {
    const char* what;
    TopoDS_Face profile;
    gp_Ax1 axis;
  };
  const Case cases[] = {
      {"DN50 elbow", annulus(at(0, 0, 0), 30.15, 27.25), gp_Ax1(gp_Pnt(76.2, 0, 0), gp_Dir(0, 1, 0))},
      {"DN500 elbow far out", annulus(at(12345.5, -9876.25, 4321, gp_Dir(0.36, -0.48, 0.8)), 254, 244),
       gp_Ax1(gp_Pnt(12345.5, -9876.25, 4321).Translated(gp_Vec(-0.48, 0.64, 0.6) * 762), gp_Dir(0.8, 0.6, 0))},
      {"bar", disk(at(5, 5, 5, gp_Dir(1, 0, 0)), 12), gp_Ax1(gp_Pnt(5, 35, 5), gp_Dir(0, 0, 1))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (double angle : {0.35, kPi / 2, 1.2345678, kPi, 4.0, -0.7, -2.9}) {
      SCOPED_TRACE(testing::Message() << "angle " << angle);
      const Body fresh = revolve(Body(), {c.profile}, c.axis, angle, ProfileFaces::Fresh).body;
      expect_as_uv_bounds(fresh);
      for (const gp_Trsf* where : {static_cast<const gp_Trsf*>(nullptr), &kSomewhere}) {
        const auto again = revolve_again(Body(), fresh, c.axis, angle * 0.75, where);
        ASSERT_TRUE(again);
        expect_as_uv_bounds(again->body);
      }
      expect_as_uv_bounds(moved_copy(fresh, kSomewhere));
    }
  }
  expect_as_uv_bounds(Body::from_shape(BRepPrimAPI_MakeTorus(gp_Ax2(gp_Pnt(1, 2, 3), gp_Dir(0, 0.6, 0.8)), 80, 15).Shape()));
  const TopoDS_Face round = disk(at(0, 0, 0), 10);
  double u0, u1, v0, v1;
  EXPECT_FALSE(detail::torus_uv_bounds(round, u0, u1, v0, v1));
}

TEST(GeomSweep, BadInputFailsNamingTheOperation) {
  const Body t = tube(50, 40, 100);
  const gp_Dir z(0, 0, 1);
  expect_action_error([&] { extrude(t, {disk(at(0, 0, 0), 5)}, z, 0); }, "Extrude failed: the distance is zero");
  expect_action_error([&] { extrude(t, {}, z, 5); }, "Extrude failed: there is no profile");
  expect_action_error([&] { extrude(t, {disk(at(0, 0, 0), 5)}, gp_Dir(1, 0, 0), 5); },
                      "Extrude failed: the direction lies in the profile plane");
  // A self-crossing polygon (a bow tie) and a collinear one.
  expect_action_error([&] { extrude(Body(), {polygon({{0, 0, 0}, {10, 10, 0}, {10, 0, 0}, {0, 10, 0}})}, z, 5); },
                      "Extrude failed: the profile is degenerate");
  expect_action_error([&] { extrude(Body(), {polygon_on(gp_Pln(), {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}})}, z, 5); },
                      "Extrude failed: the profile is degenerate");
  expect_action_error([&] { revolve(Body(), {disk(at(0, 0, 0, gp_Dir(0, 1, 0)), 10)}, gp_Ax1(gp_Pnt(5, 0, 0), z), kPi); },
                      "Turn failed: the profile crosses the axis");
  expect_action_error([&] { revolve(Body(), {disk(at(20, 0, 0, gp_Dir(0, 1, 0)), 10)}, gp_Ax1(gp_Pnt(), z), 7); },
                      "Turn failed: the angle exceeds a full turn");
  expect_action_error([&] { mill(Body(), {disk(at(0, 0, 0), 5)}, z, 5); }, "Mill failed: the part has no material");
  expect_action_error([&] { punch(Body(), {disk(at(0, 0, 0), 5)}, z); }, "Punch failed: the part has no material");
}

// --- booleans -----------------------------------------------------------------

TEST(GeomBoolean, FlangeNeckOnPipeOfSameDiameterGivesOneSolid) {
  const double ro = 50, ri = 40;
  const Body pipe = tube(ro, ri, 100);
  // The flange: a neck of the pipe's diameter and a wide disk.
  Body flange = tube(ro, ri, 30, 100);
  flange = unite(flange, {tube(100, ri, 20, 130)}).body;
  ASSERT_EQ(elements(flange, SelType::Cylinder).size(), 3u) << "the bores are merged into one face";
  const ElemId flange_top = elements(flange, SelType::Plane).back();
  ASSERT_NEAR(face_centroid(flange, flange_top)->Z(), 150, 1e-9);
  const ElemId pipe_start = elements(pipe, SelType::Plane).front();

  const OpResult r = unite(pipe, {flange});
  int solids = 0;
  for (TopExp_Explorer ex(r.body.shape(), TopAbs_SOLID); ex.More(); ex.Next()) ++solids;
  EXPECT_EQ(solids, 1);
  EXPECT_TRUE(BRepCheck_Analyzer(r.body.shape()).IsValid());
  EXPECT_NEAR(volume(r.body), tube_volume(ro, ri, 130) + tube_volume(100, ri, 20), 1e-3);
  // Outer and inner cylinders of pipe and neck are one face each; the disk rim.
  EXPECT_EQ(elements(r.body, SelType::Cylinder).size(), 3u);
  // The blank's untouched start face keeps its id; the tool's top face comes
  // with a new id inheriting from the tool face.
  EXPECT_TRUE(r.body.contains(pipe_start));
  EXPECT_NEAR(face_centroid(r.body, pipe_start)->Z(), 0, 1e-9);
  const auto inh = r.history.inherited();
  const auto top = std::find_if(inh.begin(), inh.end(), [&](const auto& p) { return p.second == ElemRef{1, flange_top}; });
  ASSERT_NE(top, inh.end());
  EXPECT_NEAR(face_centroid(r.body, top->first)->Z(), 150, 1e-9);
  EXPECT_GE(top->first, pipe.next_id()) << "tool elements get ids in the blank's counter";
  // The pipe's far end face and the neck's start face touched: both are gone.
  EXPECT_TRUE(std::any_of(r.history.deleted.begin(), r.history.deleted.end(),
                          [](const ElemRef& d) { return d.input == 0; }));
  // The pipe's outer cylinder is the first input of the merged outer face.
  const ElemId pipe_outer = elements(pipe, SelType::Cylinder).front();
  ASSERT_TRUE(r.body.contains(pipe_outer));
  EXPECT_NEAR(std::get<CylinderRec>(*geo_props(r.body, pipe_outer)).radius, ro, 1e-9);
  EXPECT_GE(r.history.find(pipe_outer)->sources.size(), 2u) << "merged from pipe and neck";
}

TEST(GeomBoolean, TouchingCoincidentAndTangentPiecesUnite) {
  struct Case {
    const char* what;
    Body blank, tool;
    double vol;
  };
  const double r = 10;
  // A cylinder along x inside a box, tangent to its top and bottom faces,
  // sticking out at both ends.
  Body rod = extrude(Body(), {disk(at(-40, 0, 10, gp_Dir(1, 0, 0)), r)}, gp_Dir(1, 0, 0), 80).body;
  const Case cases[] = {
      {"face to face", box(0, 0, 0, 10, 10, 10), box(10, 0, 0, 20, 10, 10), 2000},
      {"overlapping with coplanar sides", box(0, 0, 0, 10, 10, 10), box(5, 0, 0, 15, 10, 10), 1500},
      {"tangent faces", box(-20, -20, 0, 20, 20, 20), rod, 40 * 40 * 20 + 2 * 20 * kPi * r * r},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const OpResult u = unite(c.blank, {c.tool});
    EXPECT_EQ(u.body.shape().ShapeType(), TopAbs_SOLID);
    EXPECT_NEAR(volume(u.body), c.vol, 1e-6 * c.vol);
  }
  // Coplanar side faces of the two boxes are merged: a plain box again.
  const OpResult two = unite(box(0, 0, 0, 10, 10, 10), {box(10, 0, 0, 20, 10, 10)});
  EXPECT_EQ(two.body.count(ElemKind::Face), 6u);
  EXPECT_EQ(elements(two.body, SelType::Edge3d).size(), 12u);
}

TEST(GeomBoolean, PunchAddsExactlyTheNewCircles) {
  // A flange-like thick ring punched axially through its wall.
  const Body ring = tube(100, 40, 20);
  const auto before = elements(ring, SelType::Circle3d);
  const ElemId top = elements(ring, SelType::Plane).back();
  // The profile lies far from the part: the punch goes through all anyway.
  const OpResult p = punch(ring, {disk(at(70, 0, 500), 8)}, gp_Dir(0, 0, 1));
  const auto now = elements(p.body, SelType::Circle3d);
  const auto fresh = minus(now, before);
  ASSERT_EQ(fresh.size(), 2u);
  for (ElemId id : fresh) {
    EXPECT_NEAR(circle(p.body, id).radius, 8, 1e-9);
    EXPECT_TRUE(gp_Pnt(circle(p.body, id).center.X(), circle(p.body, id).center.Y(), 0).IsEqual(gp_Pnt(70, 0, 0), 1e-9));
    EXPECT_TRUE(p.history.find(id)->is_new());
  }
  // Untouched circles keep their ids (and place).
  for (ElemId id : before) {
    ASSERT_TRUE(p.body.contains(id));
    EXPECT_TRUE(circle(p.body, id).center.IsEqual(circle(ring, id).center, 1e-12));
    EXPECT_TRUE(p.history.find(id)->keeps_id());
  }
  // The holed face is modified and keeps its id.
  EXPECT_TRUE(p.body.contains(top));
  EXPECT_NEAR(face_area(p.body, top), kPi * (100 * 100 - 40 * 40 - 8 * 8), 1e-6);
  EXPECT_NEAR(volume(p.body), tube_volume(100, 40, 20) - kPi * 64 * 20, 1e-6);
  // The hole's wall is new.
  const auto cyl = minus(elements(p.body, SelType::Cylinder), elements(ring, SelType::Cylinder));
  ASSERT_EQ(cyl.size(), 1u);
  EXPECT_TRUE(p.history.find(cyl[0])->is_new());
}

TEST(GeomBoolean, FaceMarkerSurvivesUnitePunchAndTransform) {
  Body b = tube(50, 40, 100);
  const ElemId marked = elements(b, SelType::Plane).back();  // the far end face
  auto at_far_end = [&](const Body& x, double z) {
    ASSERT_TRUE(x.contains(marked));
    EXPECT_NEAR(face_centroid(x, marked)->Z(), z, 1e-9);
  };
  b = unite(b, {box(-5, -60, 40, 5, 60, 60)}).body;
  at_far_end(b, 100);
  b = punch(b, {disk(at(0, 45, 0), 3)}, gp_Dir(0, 0, 1)).body;
  at_far_end(b, 100);
  b = translate(b, gp_Vec(0, 0, 10)).body;
  at_far_end(b, 110);
  b = rotate(b, gp_Ax1(gp_Pnt(), gp_Dir(1, 0, 0)), kPi).body;
  at_far_end(b, -110);
}

TEST(GeomBoolean, SubtractAndMill) {
  const Body b = box(0, 0, 0, 100, 100, 50);
  const OpResult s = subtract(b, {box(20, 20, 20, 40, 40, 80)});
  EXPECT_NEAR(volume(s.body), 100 * 100 * 50 - 20 * 20 * 30, 1e-6);
  const OpResult m = mill(b, {rect(10, 10, 30, 20, 50)}, gp_Dir(0, 0, 1), 15, Sense::Minus);
  EXPECT_NEAR(volume(m.body), 100 * 100 * 50 - 20 * 10 * 15, 1e-6);
  expect_action_error([&] { subtract(b, {box(-10, -10, -10, 200, 200, 200)}); }, "Subtract failed: no material would be left");
  expect_action_error([&] { unite(b, {Body::from_shape(BRepBuilderAPI_MakeEdge(gp_Pnt(), gp_Pnt(1, 0, 0)).Edge())}); },
                      "Unite failed: a wire part has no material");
}

TEST(GeomBoolean, SectionPiecesAndSplitIdentity) {
  const Body b = box(0, 0, 0, 30, 10, 10);
  const ElemId bottom = elements(b, SelType::Plane).front();
  // Split at x = 10: the part keeps the bigger piece (x 10..30).
  const OpResult r = section(b, gp_Pnt(10, 0, 0), gp_Dir(1, 0, 0));
  auto ps = pieces(r.body);
  ASSERT_EQ(ps.size(), 2u);
  EXPECT_NEAR(volume(ps[0]), 2000, 1e-6);
  EXPECT_NEAR(volume(ps[1]), 1000, 1e-6);
  // The bottom face was split: its first image keeps the id, the other
  // inherits from it.
  const auto inh = r.history.inherited();
  const auto other = std::find_if(inh.begin(), inh.end(), [&](const auto& p) { return p.second == ElemRef{0, bottom}; });
  ASSERT_TRUE(r.body.contains(bottom));
  ASSERT_NE(other, inh.end());
  EXPECT_NEAR(face_area(r.body, bottom) + face_area(r.body, other->first), 300, 1e-9);
  // Each piece holds its own elements, with ids from the body.
  for (const auto& p : ps)
    for (ElemId id : p.ids(ElemKind::Face)) EXPECT_TRUE(r.body.contains(id));
  EXPECT_EQ(ps[0].next_id(), r.body.next_id());

  // Equal volumes: the smaller centroid along the direction given comes
  // first; without one, the piece holding the body's oldest face.
  const OpResult half = section(b, gp_Pnt(15, 0, 0), gp_Dir(-1, 0, 0));
  ps = pieces(half.body, gp_Dir(-1, 0, 0));
  ASSERT_EQ(ps.size(), 2u);
  EXPECT_GT(centroid(ps[0])->X(), centroid(ps[1])->X());
  const std::vector<ElemId> faces = b.ids(ElemKind::Face);
  const ElemId oldest = *std::min_element(faces.begin(), faces.end());
  ps = pieces(half.body);
  ASSERT_EQ(ps.size(), 2u);
  EXPECT_TRUE(ps[0].contains(oldest));

  // A plane missing the body changes nothing; a profile prism splits.
  EXPECT_EQ(pieces(section(b, gp_Pnt(0, 0, 50), gp_Dir(0, 0, 1)).body).size(), 1u);
  const OpResult cut = section(b, {disk(at(15, 5, 100), 3)}, gp_Dir(0, 0, 1));
  ps = pieces(cut.body);
  ASSERT_EQ(ps.size(), 2u);
  EXPECT_NEAR(volume(ps[1]), kPi * 9 * 10, 1e-6);
}

TEST(GeomBoolean, PunchThatSplitsGivesPieces) {
  const Body plate = box(0, 0, 0, 100, 50, 10);
  const OpResult r = punch(plate, {rect(30, -10, 40, 60, 0)}, gp_Dir(0, 0, 1));
  const auto ps = pieces(r.body);
  ASSERT_EQ(ps.size(), 2u);
  EXPECT_NEAR(volume(ps[0]), 60 * 50 * 10, 1e-6);
  EXPECT_NEAR(volume(ps[1]), 30 * 50 * 10, 1e-6);
}

TEST(GeomBoolean, LoftAddsAndRemovesAFrustum) {
  // An eccentric reducer: circles of radius 30 at z = 0 and 20 at z = 50,
  // offset by 10 in x. An oblique frustum has the volume of the right one.
  const double h = 50, r1 = 30, r2 = 20;
  const double frustum = kPi * h / 3 * (r1 * r1 + r1 * r2 + r2 * r2);
  const LoftSection a{circle_wire(at(0, 0, 0), r1), gp_Pnt(r1, 0, 0)};
  const LoftSection b{circle_wire(at(10, 0, h), r2), gp_Pnt(10 + r2, 0, h)};
  const OpResult add = loft(Body(), a, b, LoftMode::Add);
  EXPECT_NEAR(volume(add.body), frustum, 1e-4 * frustum);
  const auto circles = elements(add.body, SelType::Circle3d);
  ASSERT_EQ(circles.size(), 2u);
  EXPECT_NEAR(circle(add.body, circles[0]).radius, r1, 1e-9) << "the first section's circle first";
  const Body block = box(-50, -50, 0, 50, 50, h);
  const OpResult rem = loft(block, a, b, LoftMode::Remove);
  EXPECT_NEAR(volume(rem.body), 100 * 100 * h - frustum, 1e-4 * frustum);
  expect_action_error([&] { loft(Body(), a, a, LoftMode::Add); }, "Add loft failed: the sections coincide");
}

TEST(GeomBoolean, LoftBetweenEqualCoaxialCirclesIsACylinder) {
  // An eccentric reducer with equal ends: the outside lofted onto the end of
  // a tube of the same diameter, the bore lofted off.
  const double ro = 30.15, ri = 27.25, h = 50;
  auto section = [](double r, double z) { return LoftSection{circle_wire(at(0, 0, z), r), gp_Pnt(0, r, z)}; };
  struct Case {
    const char* what;
    Body target;
    LoftSection a, b;
    LoftMode mode;
    double volume;
  };
  const Body tube20 = tube(ro, ri, 20);
  const Body with_outside = loft(tube20, section(ro, 20), section(ro, 20 + h), LoftMode::Add).body;
  const Case cases[] = {
      {"alone", Body(), section(ro, 0), section(ro, h), LoftMode::Add, kPi * ro * ro * h},
      {"onto a tube end", tube20, section(ro, 20), section(ro, 20 + h), LoftMode::Add,
       tube_volume(ro, ri, 20) + kPi * ro * ro * h},
      {"its bore off", with_outside, section(ri, 20), section(ri, 20 + h), LoftMode::Remove,
       tube_volume(ro, ri, 20 + h)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const OpResult r = loft(c.target, c.a, c.b, c.mode);
    EXPECT_TRUE(check(r.body).valid);
    EXPECT_EQ(r.body.shape().ShapeType(), TopAbs_SOLID);
    EXPECT_NEAR(volume(r.body), c.volume, 1e-6 * c.volume);
  }
}

TEST(GeomBoolean, FailureLeavesInputsAsTheyWere) {
  const Body b = tube(50, 40, 100);
  const Body tool = box(-5, -5, 0, 5, 5, 10);
  const Snapshot sb(b), st(tool);
  const TopoDS_Shape shape = b.shape();
  expect_action_error([&] { blend(b, elements(b, SelType::Circle3d), 30); }, "Blend failed:");
  expect_action_error([&] { subtract(b, {tube(60, 10, 200, -50)}); }, "Subtract failed:");
  expect_action_error([&] { extrude(b, {polygon_on(gp_Pln(), {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}})}, gp_Dir(0, 0, 1), 5); },
                      "Extrude failed:");
  EXPECT_TRUE(Snapshot(b) == sb);
  EXPECT_TRUE(Snapshot(tool) == st);
  EXPECT_TRUE(b.shape().IsEqual(shape));
  // And a successful operation does not touch its inputs either.
  unite(b, {tool});
  punch(b, {disk(at(45, 0, 0), 2)}, gp_Dir(0, 0, 1));
  EXPECT_TRUE(Snapshot(b) == sb);
  EXPECT_TRUE(Snapshot(tool) == st);
}

// The same loft made twice into one part is one run of the union: its faces
// lie on the first loft's B-splines, no sliver of tangent contact.
TEST(GeomBoolean, TheSameLoftTwiceIsOneRunOfTheUnion) {
  const LoftSection a{circle_wire(at(0, 0, 0), 30), gp_Pnt(30, 0, 0)};
  const LoftSection b{circle_wire(at(10, 0, 50), 20), gp_Pnt(30, 0, 50)};
  const OpResult once = loft(Body(), a, b, LoftMode::Add);
  const std::size_t runs = detail::boolean_runs();
  const OpResult twice = loft(once.body, a, b, LoftMode::Add);
  EXPECT_EQ(detail::boolean_runs() - runs, 1u);
  EXPECT_TRUE(check(twice.body).valid);
  EXPECT_NEAR(volume(twice.body), volume(once.body), 1e-6 * volume(once.body));
  EXPECT_EQ(twice.body.count(ElemKind::Face), once.body.count(ElemKind::Face));
}
