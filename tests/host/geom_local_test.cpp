// Blends, face moves and offsets, face removal, placement, wire parts.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <sstream>
#include <utility>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_Curve.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

#include "geom_parts.hpp"
#include "geom_test_util.hpp"
#include "step_read_back.hpp"
#include "host/error.hpp"
#include "host/geom/io.hpp"
#include "../../host/src/geom/ops_internal.hpp"

using namespace geomtest;
using host::SelType;

namespace {

constexpr double kPi = M_PI;

// The planar face of b whose centroid is nearest to p.
ElemId plane_near(const Body& b, const gp_Pnt& p) {
  ElemId best = 0;
  double d = 1e300;
  for (ElemId id : elements(b, SelType::Plane)) {
    const double x = face_centroid(b, id)->Distance(p);
    if (x < d) d = x, best = id;
  }
  return best;
}

std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const host::ActionError& e) {
    return e.what();
  }
  return "";
}

// Where the tees are built: at the origin, and far away and turned with the
// branch's circles starting along the run (as for a tee along global x).
struct TeePlace {
  gp_Trsf m;
  gp_Dir branch_x;
};
std::vector<TeePlace> tee_places() {
  gp_Trsf turn, shift;
  turn.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0.3, -0.8, 0.52)), 2.2);
  shift.SetTranslation(gp_Vec(18321.7, 13892.4, -19978.2));
  return {{gp_Trsf(), geomparts::kY}, {shift * turn, geomparts::kZ}};
}

using geomparts::tee_seams;

// The fillet faces of a blended tee b; every other face is one of the tee's,
// its id kept, no larger than it was (nothing overlaps).
std::size_t fillet_faces(const Body& b, const Body& tee) {
  std::size_t fillets = 0;
  for (ElemId f : elements(b, SelType::Face)) {
    if (!is_of_type(b, f, SelType::Plane) && !is_of_type(b, f, SelType::Cylinder)) {
      ++fillets;
    } else if (!tee.contains(f)) {
      ADD_FAILURE() << "a cylinder or ring lost its id: face " << f;
    } else {
      EXPECT_LE(face_area(b, f), face_area(tee, f) * (1 + 1e-9)) << "face " << f;
    }
  }
  return fillets;
}

}  // namespace

TEST(GeomLocal, BlendOnBoxEdge) {
  const Body b = box(0, 0, 0, 100, 50, 20);
  // The edge along x at y = 0, z = 20.
  ElemId edge = 0;
  for (ElemId id : elements(b, SelType::Edge3d)) {
    const auto g = *edge_geo(b, id);
    if (std::abs(g.start.Y()) < 1e-9 && std::abs(g.end.Y()) < 1e-9 && std::abs(g.start.Z() - 20) < 1e-9 &&
        std::abs(g.end.Z() - 20) < 1e-9)
      edge = id;
  }
  ASSERT_NE(edge, 0u);
  const ElemId top = plane_near(b, gp_Pnt(50, 25, 20));
  const double r = 5;
  const OpResult f = blend(b, {edge}, r);
  EXPECT_NEAR(volume(f.body), 100 * 50 * 20 - (r * r - kPi * r * r / 4) * 100, 1e-6);
  EXPECT_FALSE(f.body.contains(edge));
  ASSERT_TRUE(f.body.contains(top)) << "the trimmed top face keeps its id";
  EXPECT_NEAR(face_area(f.body, top), 100 * 45, 1e-6);
  EXPECT_EQ(elements(f.body, SelType::Cylinder).size(), 1u);
  EXPECT_TRUE(f.history.find(elements(f.body, SelType::Cylinder)[0])->is_new());
  EXPECT_EQ(error_of([&] { blend(b, {edge}, 30); }), "Blend failed: the fillet does not fit");
  EXPECT_EQ(error_of([&] { blend(b, {top}, 1); }), "Blend failed: edge " + std::to_string(top) + " is not in the part");
}

TEST(GeomLocal, BlendOnTeeIntersections) {
  // A reducing tee as the tee command builds it: run and branch solids
  // united, then both bores cut; the blend takes every edge that is not a
  // circle (the curves where branch and run meet, outside and in the bore).
  const double c = 100, m = 120, t = 4;
  const gp_Dir mx(-1, 0, 0);
  Body tee = unite(extrude(Body(), {disk(at(0, 0, -c), 50)}, gp_Dir(0, 0, 1), 2 * c).body,
                   {extrude(Body(), {disk(at(m, 0, 0, mx), 40)}, mx, m).body})
                 .body;
  tee = subtract(tee, {extrude(Body(), {disk(at(0, 0, -c), 50 - t)}, gp_Dir(0, 0, 1), 2 * c).body}).body;
  tee = subtract(tee, {extrude(Body(), {disk(at(m, 0, 0, mx), 40 - t)}, mx, m).body}).body;
  std::vector<ElemId> curves;
  for (ElemId id : elements(tee, SelType::Edge3d))
    if (!is_of_type(tee, id, SelType::Arc3d)) curves.push_back(id);
  ASSERT_EQ(curves.size(), 4u);
  const OpResult f = blend(tee, curves, t);
  EXPECT_GT(volume(f.body), volume(tee)) << "the outside fillet adds more than the bore fillet takes";
  EXPECT_EQ(elements(f.body, SelType::Circle3d), elements(tee, SelType::Circle3d)) << "the end circles stay";
}

// Tees whose run and branch seams meet on the outside curve, as the tee
// command's seams lie for a tee along global x: OpenCASCADE's fillet gives
// up there at its own tolerances. Blended as the tee command blends (radius
// t1 on every edge that is no circle, listed in reverse), at the origin and
// moved far away and turned: a valid solid, the same wherever it stands.
TEST(GeomLocal, BlendsTeesWhoseSeamsMeetOnTheOutsideCurve) {
  const geomparts::TeeRow rows[] = {
      {88.9, 8.0, 48.3, 5.0, 86, 73},          // DN80 x DN40 heavy
      {60.3, 2.9, 33.7, 2.6, 64, 51},          // DN50 x DN25
      {219.1, 6.3, 114.3, 3.6, 178, 156},      // DN200 x DN100
      {610, 20, 508, 17.5, 432, 432},          // DN600 x DN500 heavy
      {610, 9.53, 406.4, 9.53, 431.8, 406.4},  // 24 x 16
  };
  gp_Trsf turn, shift;
  turn.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0.3, -0.8, 0.52)), 2.2);
  shift.SetTranslation(gp_Vec(18321.7, 13892.4, -19978.2));
  const gp_Trsf places[] = {gp_Trsf(), shift * turn};
  auto blended = [](const Body& tee, double r) {
    std::vector<ElemId> seams;
    for (ElemId id : elements(tee, SelType::Edge3d))
      if (!is_of_type(tee, id, SelType::Circle3d)) seams.insert(seams.begin(), id);
    return blend(tee, seams, r).body;
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.od1 << " x " << row.od2 << " t " << row.t1);
    double v0 = 0;
    std::size_t faces = 0;
    for (const gp_Trsf& m : places) {
      const Body tee = geomparts::tee(geomparts::Place{m}, row, geomparts::kZ);
      Body b;
      ASSERT_NO_THROW(b = blended(tee, row.t1));
      EXPECT_TRUE(check(b).valid);
      EXPECT_GT(b.count(ElemKind::Face), tee.count(ElemKind::Face)) << "fillet faces outside and in the bore";
      if (v0 == 0) {
        v0 = volume(b);
        faces = b.count(ElemKind::Face);
        continue;
      }
      EXPECT_NEAR(volume(b), v0, 1e-6 * v0);
      EXPECT_EQ(b.count(ElemKind::Face), faces);
    }
  }
}

// On an equal tee whose cylinders' seams lie where these do, OpenCASCADE's
// fillet of the seams gives a valid solid that overlaps itself, 13 % too
// big, or fails: the blend is never given so. It adds the few cubic
// millimetres of the fillet outside less those in the bore, whatever the seams.
TEST(GeomLocal, ABlendIsNeverASolidThatOverlapsItself) {
  const double R = 30.15, r = 27.25, c = 76;
  struct Case {
    gp_Dir run_x, branch_x;  // where each cylinder's seam lies
  };
  const Case cases[] = {{gp_Dir(0, 0, 1), gp_Dir(1, 0, 0)},
                        {gp_Dir(0, 0, 1), gp_Dir(0, 0, 1)},
                        {gp_Dir(0, 0, 1), gp_Dir(0, 0, -1)},
                        {gp_Dir(0, 1, 0), gp_Dir(1, 0, 0)}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "run seam " << k.run_x.Y() << "," << k.run_x.Z() << " branch seam "
                                    << k.branch_x.X() << "," << k.branch_x.Z());
    auto run = [&](double rad) {
      return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(-c, 0, 0), gp_Dir(1, 0, 0), k.run_x), rad, 2 * c).Shape();
    };
    auto branch = [&](double rad) {
      return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 1, 0), k.branch_x), rad, c).Shape();
    };
    TopoDS_Shape s = BRepAlgoAPI_Fuse(run(R), branch(R)).Shape();
    s = BRepAlgoAPI_Cut(s, branch(r)).Shape();
    const Body tee = Body::from_shape(BRepAlgoAPI_Cut(s, run(r)).Shape());
    std::vector<ElemId> seams;
    for (ElemId id : elements(tee, SelType::Edge3d)) {
      const BRepAdaptor_Curve curve(TopoDS::Edge(tee.element(id)));
      if (curve.GetType() != GeomAbs_Circle && curve.GetType() != GeomAbs_Line) seams.push_back(id);
    }
    ASSERT_GE(seams.size(), 7u);
    Body b;
    ASSERT_NO_THROW(b = blend(tee, seams, 2.9).body);
    EXPECT_TRUE(check(b).valid);
    EXPECT_NEAR(volume(b) - volume(tee), 13.19, 0.02);
  }
}

// Equal tees as the tee command builds them (standard and heavy walls, the
// smallest, DN50, DN200, the largest of the DIN and ANSI tables): the fillet
// narrows to nothing where the cylinders touch, which OpenCASCADE's fillet
// cannot roll through, so the host builds the blend face by face. A valid
// solid with four fillet faces and no face larger than before (no overlap),
// the same at the origin and moved far away and turned with its cylinders'
// seams elsewhere, whose STEP file reads back valid at its volume.
TEST(GeomLocal, BlendsEqualTeesFaceByFace) {
  struct Row {
    geomparts::TeeRow sizes;
    bool sampled;  // also under the sanitizers
  };
  const Row rows[] = {
      {{17.2, 3.2, 17.2, 3.2, 25, 25}, false},        // DN10 heavy: the blend as wide as the wall
      {{60.3, 2.9, 60.3, 2.9, 64, 64}, true},         // DN50
      {{60.3, 5.6, 60.3, 5.6, 64, 64}, false},        // DN50 heavy
      {{219.1, 6.3, 219.1, 6.3, 178, 178}, false},    // DN200
      {{610, 20, 610, 20, 432, 432}, true},           // DN600 heavy
      {{610, 9.53, 610, 9.53, 431.8, 431.8}, false},  // 24"
  };
  for (const Row& row : rows) {
#ifdef FV_SANITIZED_BUILD
    if (!row.sampled) continue;
#endif
    SCOPED_TRACE(testing::Message() << row.sizes.od1 << " t " << row.sizes.t1);
    double v0 = 0;
    for (const TeePlace& at : tee_places()) {
      const Body tee = geomparts::tee(geomparts::Place{at.m}, row.sizes, at.branch_x);
      Body b;
      ASSERT_NO_THROW(b = blend(tee, tee_seams(tee), row.sizes.t1).body);
      EXPECT_TRUE(check(b).valid);
      EXPECT_EQ(fillet_faces(b, tee), 4u) << "two fillets outside, two in the bore";
      const double gain = volume(b) - volume(tee);
      EXPECT_GT(gain, 0) << "the outside fillet adds more than the bore fillet takes";
      EXPECT_LT(gain, 1e-2 * volume(tee));
      if (v0 == 0) {
        v0 = volume(b);
        continue;
      }
      EXPECT_NEAR(volume(b), v0, 1e-9 * v0);
      expect_step_reads_back(b.shape(), v0);
    }
  }
}

// The blend of the outside alone, of the bore alone and of both on the
// DN50 tee: the fillet outside adds, the one in the bore takes away.
TEST(GeomLocal, BlendsEitherSkinOfAnEqualTee) {
  const geomparts::TeeRow row{60.3, 2.9, 60.3, 2.9, 64, 64};
  const Body tee = geomparts::tee(geomparts::Place{}, row);
  std::vector<ElemId> outside, bore;
  for (ElemId id : elements(tee, SelType::Edge3d)) {
    if (is_of_type(tee, id, SelType::Circle3d)) continue;
    const auto g = *edge_geo(tee, id);
    (std::hypot(g.start.X(), g.start.Y()) > 29 ? outside : bore).push_back(id);  // off the run's axis
  }
  struct Case {
    std::vector<ElemId> edges;
    double gain;
    std::size_t fillets;
  };
  std::vector<ElemId> both = outside;
  both.insert(both.end(), bore.begin(), bore.end());
  const Case cases[] = {{outside, 136.36, 2}, {bore, -123.17, 2}, {both, 13.19, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gain);
    const OpResult r = blend(tee, c.edges, 2.9);
    EXPECT_TRUE(check(r.body).valid);
    EXPECT_NEAR(volume(r.body) - volume(tee), c.gain, 0.03);
    EXPECT_EQ(r.body.count(ElemKind::Face), tee.count(ElemKind::Face) + c.fillets);
    for (ElemId e : c.edges) EXPECT_FALSE(r.body.contains(e)) << "a blended seam is gone";
    EXPECT_EQ(elements(r.body, SelType::Circle3d).size(), elements(tee, SelType::Circle3d).size());
  }
}

// Tees typed with walls of their own, at the origin and far away and turned:
// where the branch bore is the narrower (by a tenth of a micrometre too) the
// blend is built face by face and adds what the fillets' exact surfaces
// bound (outside less bore, integrated apart); where it is the wider it
// leaves a ledge at the run's axis that narrows to nothing, and the blend is
// refused at once. OpenCASCADE's fillet is never run on a tee: it cannot
// roll through where cylinders of one radius touch and walked for minutes
// where nearly equal bores nearly touch.
TEST(GeomLocal, BlendsTeesOfTwoWallsFaceByFaceOrRefusesThem) {
  struct Case {
    const char* name;
    geomparts::TeeRow sizes;
    std::optional<double> gain;  // none: refused
  };
  const Case cases[] = {
      {"DN50, the branch bore narrower", {60.3, 2.9, 60.3, 3.2, 64, 64}, 13.856},
      {"DN50, bores 0.1 um apart", {60.3, 2.9, 60.3, 2.9001, 64, 64}, 13.190},
      {"DN100, the branch bore narrower", {114.3, 3.6, 114.3, 4.0, 105, 105}, 26.608},
      {"DN50 x DN40, one bore", {60.3, 6.3, 48.3, 0.3, 64, 60}, 76.945},
      {"DN50 x DN40, bores nearly one", {60.3, 6.3, 48.3, 0.5, 64, 60}, 79.055},
      {"DN50, the branch bore wider", {60.3, 3.2, 60.3, 2.9, 64, 64}, std::nullopt},
      {"DN100, the branch bore wider", {114.3, 4.0, 114.3, 3.6, 105, 105}, std::nullopt},
      {"DN50 x DN40, the branch bore wider", {60.3, 6.3, 48.3, 0.2, 64, 60}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double v0 = 0;
    for (const TeePlace& at : tee_places()) {
      const Body tee = geomparts::tee(geomparts::Place{at.m}, c.sizes, at.branch_x);
      const std::vector<ElemId> seams = tee_seams(tee);
      const std::size_t fillets = host::geom::detail::fillets_tried();
      if (!c.gain) {
        EXPECT_EQ(error_of([&] { blend(tee, seams, c.sizes.t1); }), "Blend failed: the fillet does not fit");
        EXPECT_EQ(host::geom::detail::fillets_tried(), fillets);
        continue;
      }
      Body b;
      ASSERT_NO_THROW(b = blend(tee, seams, c.sizes.t1).body);
      EXPECT_EQ(host::geom::detail::fillets_tried(), fillets);
      EXPECT_TRUE(check(b).valid);
      EXPECT_EQ(fillet_faces(b, tee), 4u) << "two fillets outside, two in the bore";
      EXPECT_EQ(b.count(ElemKind::Face), tee.count(ElemKind::Face) + 4);
      EXPECT_EQ(elements(b, SelType::Circle3d), elements(tee, SelType::Circle3d)) << "the end circles stay";
      EXPECT_NEAR(volume(b) - volume(tee), *c.gain, 0.03);
      if (v0 == 0) {
        v0 = volume(b);
        continue;
      }
      EXPECT_NEAR(volume(b), v0, 1e-9 * v0);
      expect_step_reads_back(b.shape(), v0);
    }
  }
}

TEST(GeomLocal, MoveFacesExtendsNeighbours) {
  const Body b = box(0, 0, 0, 100, 50, 20);
  const ElemId top = plane_near(b, gp_Pnt(50, 25, 20));
  const ElemId side = plane_near(b, gp_Pnt(100, 25, 10));
  struct Case {
    std::vector<ElemId> faces;
    gp_Vec v;
    double vol;
  };
  const Case cases[] = {
      {{top}, gp_Vec(0, 0, 5), 100 * 50 * 25},
      {{top}, gp_Vec(0, 0, -5), 100 * 50 * 15},
      {{top}, gp_Vec(30, 10, 5), 100 * 50 * 25},  // only the normal part counts
      {{top}, gp_Vec(30, 0, 0), 100 * 50 * 20},   // sliding in its plane: no change
      {{top, side}, gp_Vec(10, 0, 5), 110 * 50 * 25},
      {{top}, gp_Vec(0, 0, 0), 100 * 50 * 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.v.X() << "," << c.v.Y() << "," << c.v.Z());
    const OpResult m = move_faces(b, c.faces, c.v);
    EXPECT_NEAR(volume(m.body), c.vol, 1e-6);
    ASSERT_TRUE(m.body.contains(top)) << "a moved face keeps its id";
    EXPECT_NEAR(face_centroid(m.body, top)->Z(), 20 + c.v.Z(), 1e-9);
  }
  // All faces: the body moves rigidly.
  const OpResult all = move_faces(b, b.ids(ElemKind::Face), gp_Vec(1, 2, 3));
  EXPECT_NEAR(face_centroid(all.body, top)->X(), 51, 1e-9);
  EXPECT_NEAR(volume(all.body), 100 * 50 * 20, 1e-6);
  // Moving the top through the bottom cannot be rebuilt; inputs stay.
  EXPECT_EQ(error_of([&] { move_faces(b, {top}, gp_Vec(0, 0, -40)); }).rfind("Move failed:", 0), 0u);
  EXPECT_NEAR(volume(b), 100 * 50 * 20, 1e-6);
}

// What the offset, the fillet and the face removal are handed is checked
// first, and refused with a message: OpenCASCADE's own crashed on both. A
// face moved across a hole it cuts (the bore runs along the face and cannot
// follow it), and a body an edge of which has no curve on one of its faces
// (as a file may hold).
TEST(GeomLocal, LocalOperationsRefuseWhatOpenCascadeCannotTake) {
  // A box notched at its end face by a bore along y.
  const Body plain = box(0, 0, 0, 100, 50, 20);
  const Body notched = subtract(plain, {Body::from_shape(BRepPrimAPI_MakeCylinder(
                                          gp_Ax2(gp_Pnt(100, -10, 10), gp::DY()), 5, 70).Shape())})
                           .body;
  const ElemId end = plane_near(notched, gp_Pnt(100, 25, 17)), top = plane_near(notched, gp_Pnt(50, 25, 20));
  const std::string bore = "Move failed: face " + std::to_string(end) +
                           " cuts a face that runs along it (a hole's bore) and cannot follow it";
  EXPECT_EQ(error_of([&] { move_faces(notched, {end}, gp_Vec(10, 0, 0)); }), bore);
  EXPECT_EQ(error_of([&] { move_faces(notched, {end}, gp_Vec(-10, 0, 0)); }), bore);
  EXPECT_EQ(error_of([&] { offset_face(notched, end, 10); }), "Offset" + bore.substr(4));
  // A face that borders no bore still moves.
  EXPECT_NEAR(volume(move_faces(notched, {top}, gp_Vec(0, 0, 5)).body), volume(notched) + 100 * 50 * 5, 1e-6);

  // A tube whose first cylinder edge lost its curve on the cylinder.
  const Body t = tube(50, 40, 100);
  const Body damaged = deep_copy(t);
  const ElemId cylinder = elements(damaged, SelType::Cylinder)[0];
  const TopoDS_Face face = TopoDS::Face(damaged.element(cylinder));
  TopExp_Explorer e(face, TopAbs_EDGE);
  while (BRep_Tool::Degenerated(TopoDS::Edge(e.Current())) || BRep_Tool::IsClosed(TopoDS::Edge(e.Current()), face))
    e.Next();
  BRep_Builder().UpdateEdge(TopoDS::Edge(e.Current()), Handle(Geom2d_Curve)(), face, 1e-7);
  const std::string no_curve = " failed: an edge of the part has no curve on its face";
  EXPECT_EQ(error_of([&] { offset_face(damaged, elements(damaged, SelType::Plane).back(), 10); }), "Offset" + no_curve);
  EXPECT_EQ(error_of([&] { blend(damaged, {elements(damaged, SelType::Circle3d)[0]}, 2); }), "Blend" + no_curve);
  EXPECT_EQ(error_of([&] { remove_faces(damaged, {elements(damaged, SelType::Cylinder)[1]}); }), "Remove faces" + no_curve);
}

TEST(GeomLocal, OffsetEndFaceLengthensTube) {
  const Body t = tube(50, 40, 100);
  const ElemId end = elements(t, SelType::Plane).back();
  ASSERT_NEAR(face_centroid(t, end)->Z(), 100, 1e-9);
  const OpResult o = offset_face(t, end, 25);
  EXPECT_NEAR(volume(o.body), kPi * (2500 - 1600) * 125, 1e-6);
  EXPECT_NEAR(face_centroid(o.body, end)->Z(), 125, 1e-9);
  const auto cyl = elements(o.body, SelType::Cylinder);
  ASSERT_EQ(cyl.size(), 2u);
  EXPECT_EQ(cyl, elements(t, SelType::Cylinder)) << "the side faces extend and keep their ids";
  // The far circles moved with the face and kept their ids.
  const auto circles = elements(o.body, SelType::Circle3d);
  EXPECT_EQ(circles, elements(t, SelType::Circle3d));
  EXPECT_NEAR(circle(o.body, circles[2]).center.Z(), 125, 1e-9);
  const OpResult in = offset_face(t, end, -30);
  EXPECT_NEAR(volume(in.body), kPi * (2500 - 1600) * 70, 1e-6);
  EXPECT_EQ(error_of([&] { offset_face(t, elements(t, SelType::Cylinder)[0], 5); }),
            "Offset failed: only planar faces can be offset");
}

// A tube with a hole punched into its wall, as a nozzle leaves it, its end
// face moved out and in wherever the tube stands (near the edge of model
// space too) and wherever its seam lies from the hole: the same body each
// time, with the faces it had, the face and the hole kept.
TEST(GeomLocal, TheEndFaceOfAPunchedTubeMovesWhereverItStands) {
  const double ro = 57.15, ri = 53.55, len = 1000, rod = 30.15;
  const gp_Dir axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, -1, 0}, {0, 0, -1}, {0.36, 0.48, 0.8}, {2, -3, 6},
                         {635.8122, 771.4539, 24.5301}};
  std::optional<double> punched;  // the volume of the first
  for (const gp_Pnt& origin : {gp_Pnt(1200, -800, 300), gp_Pnt(-9184418.0091, -9319164.3685, -9342577.6986)})
  for (const gp_Dir& axis : axes)
    for (const double seam : {0.0, 1.1, 2.5}) {
      SCOPED_TRACE(testing::Message() << origin.X() << " " << axis.X() << "," << axis.Y() << "," << axis.Z() << " seam "
                                      << seam);
      const gp_Dir across = std::abs(axis.Z()) < 0.9 ? gp_Dir(gp_Vec(axis.Y(), -axis.X(), 0)) : gp_Dir(1, 0, 0);
      const gp_Ax2 frame = gp_Ax2(origin, axis, across).Rotated(gp_Ax1(origin, axis), seam);
      const Body t = extrude(Body(), {annulus(frame, ro, ri)}, axis, len).body;
      const gp_Pnt foot = frame.Location().Translated(gp_Vec(axis) * 500);
      const Body hole = extrude(Body(), {disk(gp_Ax2(foot, across), rod)}, across, ro + 10).body;
      const Body b = subtract(t, {hole}).body;
      if (!punched) punched = volume(b);
      EXPECT_NEAR(volume(b), *punched, 1e-6 * *punched);
      const ElemId end = plane_near(b, frame.Location().Translated(gp_Vec(axis) * len));
      for (const double d : {600.0, -300.0}) {
        SCOPED_TRACE(d);
        const OpResult o = offset_face(b, end, d);
        EXPECT_TRUE(check(o.body).valid);
        EXPECT_NEAR(volume(o.body), *punched + kPi * (ro * ro - ri * ri) * d, 1e-6 * *punched);
        ASSERT_TRUE(o.body.contains(end)) << "the moved face keeps its id";
        EXPECT_NEAR(face_centroid(o.body, end)->Distance(frame.Location()), len + d, 1e-6);
        EXPECT_EQ(elements(o.body, SelType::Cylinder).size(), elements(b, SelType::Cylinder).size())
            << "the hole stays";
        EXPECT_EQ(elements(o.body, SelType::Face).size(), elements(b, SelType::Face).size()) << "its sides one face each";
      }
    }
}

TEST(GeomLocal, RemoveBoreHealsToSolidCylinder) {
  const Body t = tube(50, 40, 100);
  const ElemId bore = elements(t, SelType::Cylinder).back();
  ASSERT_NEAR(std::get<CylinderRec>(*geo_props(t, bore)).radius, 40, 1e-9);
  const OpResult r = remove_faces(t, {bore});
  EXPECT_NEAR(volume(r.body), kPi * 2500 * 100, 1e-6);
  EXPECT_EQ(elements(r.body, SelType::Cylinder).size(), 1u);
  EXPECT_EQ(elements(r.body, SelType::Circle3d).size(), 2u);
  for (ElemId id : elements(t, SelType::Plane)) EXPECT_TRUE(r.body.contains(id)) << "the end faces grow, same ids";
}

TEST(GeomLocal, RemoveBoreHealsTubesFarFromTheOrigin) {
  // Nozzle tubes 60 to 100 m out on slanted axes, their seams where the
  // host's workplane puts them: healed in place, each came out invalid.
  struct Far {
    gp_Pnt at;
    gp_Dir axis;
    double ro, ri, length;
  } cases[] = {
      {{-50996.105058337685, -33476.981541743997, 16167.456078299776},
       {-0.048401881829505944, -0.66767548092553619, 0.74287731827416603}, 13.45, 11.15, 171.2},
      {{-1667.5090152203454, -59995.709610082929, 97539.722904368056},
       {-0.59319019393311878, -0.29225212120444199, -0.7501427140705248}, 10.65, 8.65, 171.2},
      {{-38462.051262519948, -70812.310009631154, -8643.701459704107},
       {-0.44957699719033872, 0.56674740406269686, -0.69041864371228612}, 16.85, 14.25, 234.15},
  };
  for (const Far& c : cases) {
    SCOPED_TRACE(c.ro);
    const gp_Dir u = gp_Dir(gp_Vec(1, 0, 0) - gp_Vec(c.axis) * c.axis.X());
    const Body t = extrude(Body(), {annulus(gp_Ax2(c.at, c.axis, u), c.ro, c.ri)}, c.axis, c.length).body;
    ElemId bore = 0;
    for (ElemId f : elements(t, SelType::Cylinder))
      if (std::abs(std::get<CylinderRec>(*geo_props(t, f)).radius - c.ri) < 1e-9) bore = f;
    ASSERT_NE(bore, 0u);
    const OpResult r = remove_faces(t, {bore});
    EXPECT_TRUE(check(r.body).valid);
    EXPECT_NEAR(volume(r.body), kPi * c.ro * c.ro * c.length, 1e-6 * kPi * c.ro * c.ro * c.length);
  }
}

TEST(GeomLocal, RemovingTheBoreOfABodyCrossedByPortsIsRefusedAtOnce) {
  // Healing would intersect the bore's ten extended neighbours with every
  // face of the body; on a valve body such a removal took up to a minute.
  // The work is counted before any of it is done.
  Body b = box(-100, -100, -100, 100, 100, 100);
  b = punch(b, {disk(at(-100, 0, 0, gp_Dir(1, 0, 0)), 40)}, gp_Dir(1, 0, 0)).body;
  for (double x : {-50.0, 50.0}) {
    b = punch(b, {disk(at(x, 0, 0, gp_Dir(0, 1, 0)), 15)}, gp_Dir(0, 1, 0)).body;
    b = punch(b, {disk(at(x, 0, 0, gp_Dir(0, 0, 1)), 15)}, gp_Dir(0, 0, 1)).body;
  }
  ElemId bore = 0;
  for (ElemId f : elements(b, SelType::Cylinder))
    if (std::abs(std::get<CylinderRec>(*geo_props(b, f)).radius - 40) < 1e-9) bore = f;
  ASSERT_NE(bore, 0u);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(error_of([&] { remove_faces(b, {bore}); }),
            "Remove faces failed: too many faces around the removed faces to heal the body");
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 1.0);
  // A port's bore, with few faces around it, still goes.
  const ElemId port = elements(b, SelType::Cylinder).back();
  EXPECT_NO_THROW(remove_faces(b, {port}));
}

// A body moved to the edge of model space stays in it, a hair beyond it is
// refused, whether its kept box was measured before the move or not.
TEST(GeomLocal, AMoveIsJudgedAgainstModelSpaceByTheBodysOwnExtent) {
  for (const bool measured : {false, true}) {
    SCOPED_TRACE(measured ? "box measured before" : "box not measured");
    const Body t = tube(50, 40, 100);
    if (measured) EXPECT_TRUE(stays_in_space(t, gp_Trsf()));
    const auto up = [](double dz) {
      gp_Trsf m;
      m.SetTranslation(gp_Vec(0, 0, dz));
      return m;
    };
    EXPECT_TRUE(stays_in_space(t, up(host::space::extent - 100 - 0.01)));
    EXPECT_FALSE(stays_in_space(t, up(host::space::extent - 100 + 0.01)));
    EXPECT_FALSE(stays_in_space(t, up(-host::space::extent - 0.01)));
    EXPECT_THROW(transform(t, up(host::space::extent)), std::exception);
  }
}

TEST(GeomLocal, TransformsKeepIds) {
  const Body t = tube(50, 40, 100);
  const auto circles = elements(t, SelType::Circle3d);
  const double vol = volume(t);
  struct Case {
    const char* what;
    OpResult r;
    gp_Pnt first_centre;
    double vol;
  };
  const Case cases[] = {
      {"translate", translate(t, gp_Vec(10, 0, 0)), gp_Pnt(10, 0, 0), vol},
      {"rotate", rotate(t, gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0)), kPi / 2), gp_Pnt(0, 0, 0), vol},
      {"mirror", mirror(t, gp_Ax2(gp_Pnt(0, 0, 200), gp_Dir(0, 0, 1))), gp_Pnt(0, 0, 400), vol},
      {"scale", scale(t, gp_Pnt(0, 0, -100), 2), gp_Pnt(0, 0, 100), 8 * vol},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(elements(c.r.body, SelType::Circle3d), circles);
    EXPECT_EQ(c.r.body.next_id(), t.next_id());
    EXPECT_TRUE(c.r.history.created().empty());
    EXPECT_TRUE(circle(c.r.body, circles[0]).center.IsEqual(c.first_centre, 1e-9));
    EXPECT_NEAR(volume(c.r.body), c.vol, 1e-6 * c.vol);
  }
  const Body turned = cases[1].r.body;
  EXPECT_TRUE(circle(turned, circles[2]).center.IsEqual(gp_Pnt(0, -100, 0), 1e-9));
  for (double f : {0.0, -2.0, std::nan("")})
    EXPECT_EQ(error_of([&] { scale(t, gp_Pnt(), f); }), "Scale failed: the factor must be positive") << f;
  for (double f : {1e-7, 2e6})
    EXPECT_EQ(error_of([&] { scale(t, gp_Pnt(), f); }), "Scale failed: the factor is out of range (1e-6 to 1e6)") << f;
  const Body copy = deep_copy(t);
  EXPECT_FALSE(copy.shape().IsPartner(t.shape()));
  EXPECT_EQ(elements(copy, SelType::Circle3d), circles);
  EXPECT_NEAR(circle(copy, circles[3]).radius, circle(t, circles[3]).radius, 0);
}

TEST(GeomLocal, WireParts) {
  OpResult w = add_edge(Body(), BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(100, 0, 0)).Edge());
  w = add_edge(w.body, BRepBuilderAPI_MakeEdge(gp_Pnt(100, 0, 0), gp_Pnt(100, 50, 0)).Edge());
  ASSERT_TRUE(w.body.is_wire());
  const auto edges = elements(w.body, SelType::Edge3d);
  ASSERT_EQ(edges.size(), 2u);
  const auto g = *edge_geo(w.body, edges[1]);
  EXPECT_TRUE(g.start.IsEqual(gp_Pnt(100, 0, 0), 1e-12));
  EXPECT_TRUE(g.end.IsEqual(gp_Pnt(100, 50, 0), 1e-12));
  EXPECT_NEAR(g.s_end - g.s_start, 50, 1e-12);
  EXPECT_TRUE(edge_point(w.body, edges[1], g.s_start + 20)->IsEqual(gp_Pnt(100, 20, 0), 1e-12));
  const OpResult moved = translate(w.body, gp_Vec(0, 0, 5));
  EXPECT_NEAR(edge_geo(moved.body, edges[0])->end.Z(), 5, 1e-12);
  const OpResult r = remove_edges(w.body, {edges[0]});
  EXPECT_EQ(elements(r.body, SelType::Edge3d), std::vector<ElemId>{edges[1]});
  EXPECT_EQ(volume(r.body), 0);
  EXPECT_EQ(error_of([&] { add_edge(box(0, 0, 0, 1, 1, 1), BRepBuilderAPI_MakeEdge(gp_Pnt(), gp_Pnt(1, 0, 0)).Edge()); }),
            "Add edge failed: the part holds solids");
}

// Adding and removing edges keeps every other element's id; new elements take
// fresh ids (never one given before), also on a moved wire part.
TEST(GeomLocal, WirePartsKeepIdsAsEdgesComeAndGo) {
  auto line = [](double x0, double x1) { return BRepBuilderAPI_MakeEdge(gp_Pnt(x0, 0, 0), gp_Pnt(x1, 0, 0)).Edge(); };
  OpResult w = add_edge(Body(), line(0, 10));
  w = add_edge(w.body, line(10, 20));
  w = translate(w.body, gp_Vec(0, 0, 5));
  const std::vector<ElemId> before = elements(w.body, SelType::Edge3d);
  ASSERT_EQ(w.history.elements.size(), 6u);  // two edges, four vertices
  const ElemId highest = w.history.elements.back().id;
  w = add_edge(w.body, line(20, 30));
  const std::vector<ElemId> created = w.history.created();
  ASSERT_EQ(created.size(), 3u);  // the edge, then its two vertices
  EXPECT_EQ(created.front(), highest + 1);
  std::vector<ElemId> edges = elements(w.body, SelType::Edge3d);
  EXPECT_EQ(edges, (std::vector<ElemId>{before[0], before[1], created[0]}));
  EXPECT_EQ(w.history.elements.size(), 9u);
  EXPECT_TRUE(w.history.deleted.empty());
  EXPECT_NEAR(edge_geo(w.body, before[1])->end.Z(), 5, 1e-12);

  const OpResult r = remove_edges(w.body, {before[1]});
  EXPECT_EQ(elements(r.body, SelType::Edge3d), (std::vector<ElemId>{before[0], created[0]}));
  EXPECT_EQ(r.history.deleted.size(), 3u);  // the edge and its vertices
  EXPECT_TRUE(r.history.created().empty());
  const OpResult again = add_edge(r.body, line(10, 20));
  EXPECT_GT(again.history.created().front(), created.back());
}

namespace {
TopoDS_Edge x_line(double x0, double x1) { return BRepBuilderAPI_MakeEdge(gp_Pnt(x0, 0, 0), gp_Pnt(x1, 0, 0)).Edge(); }

// Ids of a wire in the order the shape lists its edges and vertices, and the counter.
std::vector<ElemId> wire_order(const Body& x) {
  std::vector<ElemId> out;
  for (TopAbs_ShapeEnum t : {TopAbs_EDGE, TopAbs_VERTEX}) {
    TopTools_IndexedMapOfShape m;
    TopExp::MapShapes(x.shape(), t, m);
    for (int i = 1; i <= m.Extent(); ++i) out.push_back(x.id_of(m(i)));
  }
  out.push_back(x.next_id());
  return out;
}
}  // namespace

// The in-place edits give the same ids, element order and shape as the
// copying ones, and never touch a body that something else still holds.
TEST(GeomLocal, WireEditsInPlaceMatchTheCopyingEdits) {
  auto line = x_line;
  auto same = [](const Body& a, const Body& b) { return wire_order(a) == wire_order(b); };
  auto length = [](const Body& x) {
    GProp_GProps g;
    BRepGProp::LinearProperties(x.shape(), g);
    return g.Mass();
  };
  Body copied = add_edge(Body(), line(0, 10)).body;
  Body in_place = copied;  // shared: the first edit must copy
  EXPECT_FALSE(add_edge_in_place(in_place, line(10, 20)));
  in_place = add_edge(in_place, line(10, 20)).body;
  copied = add_edge(copied, line(10, 20)).body;
  for (double x : {20.0, 30.0, 40.0}) {
    const auto w = add_edge_in_place(in_place, line(x, x + 10));
    ASSERT_TRUE(w);
    const OpResult r = add_edge(copied, line(x, x + 10));
    copied = r.body;
    EXPECT_EQ(w->added, r.history.created());
  }
  EXPECT_TRUE(same(in_place, copied));
  EXPECT_NEAR(edge_geo(in_place, in_place.ids(ElemKind::Edge).back())->end.X(), 50, 1e-12);

  const std::vector<ElemId> edges = in_place.ids(ElemKind::Edge);
  // Only the last edges go in place; others, all of them, or a stranger do not.
  for (const std::vector<ElemId>& refused :
       {std::vector<ElemId>{edges[1]}, edges, std::vector<ElemId>{edges.back(), edges.back()},
        std::vector<ElemId>{9999}})
    EXPECT_FALSE(remove_edges_in_place(in_place, refused));
  EXPECT_TRUE(same(in_place, copied));
  const std::vector<ElemId> last_two{edges[4], edges[3]};
  const auto w = remove_edges_in_place(in_place, last_two);
  ASSERT_TRUE(w);
  const OpResult r = remove_edges(copied, last_two);
  std::vector<ElemId> deleted;
  for (const ElemRef& e : r.history.deleted) deleted.push_back(e.id);
  std::vector<ElemId> removed = w->removed;
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, deleted);
  EXPECT_TRUE(same(in_place, r.body));
  EXPECT_NEAR(length(in_place), 30, 1e-9);

  // A body held elsewhere is copied, and the holder keeps what it had.
  const Body held = in_place;
  EXPECT_FALSE(add_edge_in_place(in_place, line(30, 40)));
  EXPECT_FALSE(remove_edges_in_place(in_place, {edges[2]}));
  EXPECT_EQ(held.count(ElemKind::Edge), 3u);
}

// An edge made for the wire is taken as it is when nothing else holds it or
// its vertices; otherwise it is copied and the holder's edge stays its own.
// Either way the ids and the written body are those of the copying edit.
TEST(GeomLocal, NewEdgesAreTakenWhenNothingElseHoldsThem) {
  auto line = x_line;
  auto bytes = [](const Body& x) {
    std::stringstream io(std::ios::in | std::ios::out | std::ios::binary);
    write_body(io, x);
    return io.str();
  };
  auto last_edge = [](const Body& x) {
    TopTools_IndexedMapOfShape m;
    TopExp::MapShapes(x.shape(), TopAbs_EDGE, m);
    return m(m.Extent()).TShape().get();
  };
  const Body copied = add_edge(add_edge(Body(), line(0, 10)).body, line(10, 20)).body;
  struct Case {
    const char* what;
    bool held_elsewhere;  // another handle on the edge, or on one of its vertices
    bool vertex_only;
  };
  for (const Case& c : {Case{"fresh", false, false}, Case{"edge held", true, false}, Case{"vertex held", true, true}}) {
    SCOPED_TRACE(c.what);
    Body in_place = add_edge(Body(), line(0, 10)).body;
    TopoDS_Edge edge = line(10, 20);
    const TopoDS_TShape* made = edge.TShape().get();  // no handle: it would hold the edge
    TopoDS_Shape holder;
    if (c.held_elsewhere) holder = c.vertex_only ? TopoDS_Shape(TopExp::FirstVertex(edge)) : TopoDS_Shape(edge);
    const auto w = add_new_edge_in_place(in_place, edge);
    ASSERT_TRUE(w);
    EXPECT_TRUE(edge.IsNull());
    EXPECT_EQ(last_edge(in_place) == made, !c.held_elsewhere);
    EXPECT_EQ(wire_order(in_place), wire_order(copied));
    EXPECT_EQ(bytes(in_place), bytes(copied));
  }
  // A wire that cannot be edited in place leaves the edge with the caller.
  Body shared = copied;
  const Body other = shared;
  TopoDS_Edge edge = line(20, 30);
  EXPECT_FALSE(add_new_edge_in_place(shared, edge));
  EXPECT_FALSE(edge.IsNull());
  EXPECT_EQ(other.count(ElemKind::Edge), 2u);
}

// Edges added and taken off in turn at the end of a wire, as a pipe run does
// leg after leg, and a wire read from a model file: in place they give what
// the copying edits give, and the file written afterwards holds the edits.
TEST(GeomLocal, WireTailEditsInTurnAndAfterLoading) {
  auto line = x_line;
  auto ids = wire_order;
  auto reread = [](const Body& x) {
    std::stringstream io(std::ios::in | std::ios::out | std::ios::binary);
    write_body(io, x);
    return read_body(io);
  };
  for (const bool loaded : {false, true}) {
    SCOPED_TRACE(loaded ? "read from a file" : "built");
    Body copied = add_edge(add_edge(Body(), line(0, 10)).body, line(10, 20)).body;
    Body in_place = loaded ? reread(copied) : add_edge(add_edge(Body(), line(0, 10)).body, line(10, 20)).body;
    for (double x = 20; x < 80; x += 10) {
      // The newest edge goes, then two come in its place and a third after.
      const std::vector<ElemId> last{in_place.ids(ElemKind::Edge).back()};
      ASSERT_TRUE(remove_edges_in_place(in_place, last));
      copied = remove_edges(copied, last).body;
      for (const auto& [from, to] : {std::pair{x - 10, x - 5}, std::pair{x - 5, x}, std::pair{x, x + 10}}) {
        ASSERT_TRUE(add_edge_in_place(in_place, line(from, to)));
        copied = add_edge(copied, line(from, to)).body;
      }
      ASSERT_EQ(ids(in_place), ids(copied));
    }
    const Body back = reread(in_place);
    EXPECT_EQ(ids(back), ids(copied));
    EXPECT_EQ(back.count(ElemKind::Edge), copied.count(ElemKind::Edge));
  }
}

TEST(GeomLocal, CheckReportsValidBodies) {
  EXPECT_TRUE(check(tube(50, 40, 10)).valid);
  EXPECT_TRUE(check(Body()).valid);
}

// The check takes planar faces of lines and arcs exactly in their plane and
// the rest to the analyser: either way a broken solid is reported, with its
// problems, the same ones 5e6 mm out (analysed in its own frame).
TEST(GeomLocal, CheckReportsBrokenSolidsWithTheirProblems) {
  // A prism of a crossed quadrilateral: its end faces' wires cross themselves.
  BRepBuilderAPI_MakePolygon bow(gp_Pnt(0, 0, 0), gp_Pnt(10, 10, 0), gp_Pnt(10, 0, 0), gp_Pnt(0, 10, 0), Standard_True);
  const TopoDS_Shape crossed =
      BRepPrimAPI_MakePrism(BRepBuilderAPI_MakeFace(bow.Wire(), Standard_True).Face(), gp_Vec(0, 0, 5)).Shape();
  // A box with one face left out of its shell.
  const TopoDS_Solid lidless = geomtest::lidless_box();
  gp_Trsf far;
  far.SetTranslation(gp_Vec(5e6, -5e6, 2e6));
  for (const TopoDS_Shape& s : {crossed, TopoDS_Shape(lidless)}) {
    const CheckReport rep = check(Body::from_shape(s));
    EXPECT_FALSE(rep.valid);
    EXPECT_FALSE(rep.problems.empty());
    const CheckReport there = check(Body::from_shape(s.Moved(TopLoc_Location(far))));
    EXPECT_FALSE(there.valid);
    EXPECT_EQ(there.problems, rep.problems);
  }
}

// A body that passed its check is valid as it stands: asked again, moved
// rigidly, or united with another that passed (the union analyses the faces
// it makes), it has no face analysed again; a body that came otherwise has
// the faces no check proved analysed, and a broken one stays broken.
TEST(GeomLocal, CheckAnalysesOnlyWhatNoCheckProved) {
  auto checked = [](const Body& b) {
    EXPECT_TRUE(check(b).valid);
    return b;
  };
  const Body a = tube(50, 40, 30), b = box(-60, -10, 10, 60, 10, 20);
  gp_Trsf scale;
  scale.SetScale(gp_Pnt(1, 2, 3), 2);
  struct Case {
    const char* what;
    std::function<Body()> make;
    bool none;  // no face analysed
  };
  const Case cases[] = {
      {"checked before", [&] { return checked(a); }, true},
      {"moved rigidly after its check", [&] { return moved_copy(checked(a), far_motion()); }, true},
      {"transformed rigidly after its check", [&] { return transform(checked(a), far_motion()).body; }, true},
      {"united with a checked body", [&] { return unite(checked(a), {checked(b)}).body; }, true},
      {"cut by a checked body, then moved", [&] { return moved_copy(subtract(checked(a), {checked(b)}).body, far_motion()); }, true},
      {"never checked", [&] { return tube(50, 40, 30); }, false},
      {"united with a body never checked", [&] { return unite(checked(a), {box(-60, -10, 10, 60, 10, 20)}).body; }, false},
      {"scaled after its check", [&] { return transform(checked(a), scale).body; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Body x = c.make();
    const CheckReport first = check(x);
    EXPECT_TRUE(first.valid);
    if (c.none)
      EXPECT_EQ(first.analysed, 0);
    else
      EXPECT_GT(first.analysed, 0);
    EXPECT_EQ(check(x).analysed, 0);
  }
  // The union's own faces were analysed by it: only the faces the unchecked
  // box kept whole are left to the check.
  const Body part = unite(checked(a), {box(-60, -10, 10, 60, 10, 20)}).body;
  EXPECT_LT(check(part).analysed, static_cast<int>(part.count(ElemKind::Face)));
  BRepBuilderAPI_MakePolygon bow(gp_Pnt(0, 0, 0), gp_Pnt(10, 10, 0), gp_Pnt(10, 0, 0), gp_Pnt(0, 10, 0), Standard_True);
  const Body broken = Body::from_shape(
      BRepPrimAPI_MakePrism(BRepBuilderAPI_MakeFace(bow.Wire(), Standard_True).Face(), gp_Vec(0, 0, 5)).Shape());
  EXPECT_FALSE(check(broken).valid);
  EXPECT_FALSE(check(moved_copy(broken, far_motion())).valid);
}
