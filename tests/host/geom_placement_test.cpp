// Booleans give the same body wherever a part is built: the parts whose
// constructions unite and punch many small bodies (tee, flange, handwheel,
// gearbox) are built at the origin and under random rigid motions, and must
// agree in volume, element counts and element ids on the same elements. A
// result out of its volume bounds is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <BRep_TFace.hxx>
#include <BRep_Tool.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

#include <BRepBndLib.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <STEPControl_Reader.hxx>
#include <unistd.h>

#include <filesystem>

#include "geom_parts.hpp"
#include "step_read_back.hpp"
#include "host/error.hpp"
#include "host/geom/io.hpp"

using namespace geomparts;

namespace {

// --- the property -----------------------------------------------------------------

// Random rigid motions: translations up to 10 m, rotations about any axis.
std::vector<gp_Trsf> motions(unsigned seed, int n) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<gp_Trsf> out;
  for (int i = 0; i < n; ++i) {
    gp_Vec axis(u(rng), u(rng), u(rng));
    if (axis.Magnitude() < 1e-3) axis = gp_Vec(0, 0, 1);
    gp_Trsf r, t;
    r.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(axis)), u(rng) * kPi);
    t.SetTranslation(gp_Vec(u(rng), u(rng), u(rng)) * 10000);
    out.push_back(t * r);
  }
  return out;
}

// Every n-th row of a list, n chosen to give about `count` rows.
std::vector<TeeRow> spread(const std::vector<TeeRow>& rows, std::size_t count) {
  std::vector<TeeRow> out;
  const std::size_t step = std::max<std::size_t>(1, rows.size() / count);
  for (std::size_t i = 0; i < rows.size() && out.size() < count; i += step) out.push_back(rows[i]);
  return out;
}

// The body built under a motion equals the one built in place, moved: valid,
// the same volume (relative 1e-6), the same numbers of faces, edges and
// vertices, and every face with the same id in the same place.
void expect_same_wherever_built(const std::function<Body(const Place&)>& build, unsigned seed, int n,
                                double analytic = 0, int from = 0, int to = -1) {
  const Body home = build(Place{});
  ASSERT_FALSE(home.empty());
  ASSERT_TRUE(check(home).valid);
  const double v0 = volume(home);
  if (analytic > 0) {
    EXPECT_NEAR(v0, analytic, 1e-6 * analytic);
  }
  const std::vector<gp_Trsf> all = motions(seed, n);
  for (int i = from; i < (to < 0 ? n : std::min(to, n)); ++i) {
    const gp_Trsf& m = all[static_cast<std::size_t>(i)];
    SCOPED_TRACE("motion " + std::to_string(i));
    Body b;
    try {
      b = build(Place{m});
    } catch (const host::ActionError& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    EXPECT_TRUE(check(b).valid);
    EXPECT_NEAR(volume(b), v0, 1e-6 * v0);
    for (ElemKind k : {ElemKind::Face, ElemKind::Edge, ElemKind::Vertex}) EXPECT_EQ(b.count(k), home.count(k));
    ASSERT_EQ(b.ids(ElemKind::Face), home.ids(ElemKind::Face));
    for (ElemId f : home.ids(ElemKind::Face)) {
      const auto c0 = face_centroid(home, f), c = face_centroid(b, f);
      ASSERT_TRUE(c0 && c);
      EXPECT_LT(c->Distance(c0->Transformed(m)), 1e-5) << "face " << f;
    }
  }
}

}  // namespace

// One test per part and chunk of its motions, so that each stays short and
// they run side by side.
constexpr int kMotionChunk = 5;
#ifdef FV_SANITIZED_BUILD
// A sample of the motions (the whole set takes minutes under the sanitizers).
constexpr int kPlacementMotions = 5;
#else
constexpr int kPlacementMotions = 20;
#endif

struct PlacedPart {
  const char* what;
  std::function<Body(const Place&)> build;
  double (*analytic)();
};

const std::vector<PlacedPart>& placed_parts() {
  static const std::vector<PlacedPart> parts = {
      {"DN50 equal tee", [](const Place& at) { return tee(at, {60.3, 2.9, 60.3, 2.9, 64, 64}); }, nullptr},
      {"DN50 PN25 flange", flange, flange_volume},
      {"handwheel", handwheel, nullptr},
      {"nozzle of the neck's radius into the flange", nozzle_with_flange, nozzle_with_flange_volume},
      {"handwheel united in one call", [](const Place& at) { return handwheel_in_one_union(at); }, handwheel_volume},
  };
  return parts;
}

using PartChunk = std::pair<int, int>;  // a part, a chunk of its motions
class PlacedPartMotions : public ::testing::TestWithParam<PartChunk> {};

TEST_P(PlacedPartMotions, AreTheSameWhereverBuilt) {
  const auto [part, chunk] = GetParam();
  const PlacedPart& c = placed_parts()[static_cast<std::size_t>(part)];
  SCOPED_TRACE(c.what);
  const int from = chunk * kMotionChunk;
  if (from >= kPlacementMotions) GTEST_SKIP() << "sampled out in the sanitizer build";
  expect_same_wherever_built(c.build, static_cast<unsigned>(part) + 1, kPlacementMotions, c.analytic ? c.analytic() : 0,
                             from, from + kMotionChunk);
}

std::vector<PartChunk> part_chunks() {
  std::vector<PartChunk> out;
  for (int p = 0; p < static_cast<int>(placed_parts().size()); ++p)
    for (int k = 0; k < 20 / kMotionChunk; ++k) out.emplace_back(p, k);
  return out;
}

std::string part_chunk_name(const ::testing::TestParamInfo<PartChunk>& i) {
  static const char* const names[] = {"Tee", "Flange", "Handwheel", "NozzleIntoFlange", "HandwheelInOneUnion"};
  return std::string(names[i.param.first]) + "Motions" + std::to_string(i.param.second);
}

INSTANTIATE_TEST_SUITE_P(TeeFlangeAndActuators, PlacedPartMotions, ::testing::ValuesIn(part_chunks()), part_chunk_name);

// Motions under which OpenCASCADE once united the handwheel's rim and
// spokes wrongly in every frame tried (a spoke's end kept inside the rim),
// or validly but short: a sliver of 0.25 mm3 to 170 mm3 missing where a
// spoke's end touches the rim's tube, the vertices there widened to 3e-4 mm
// to 1.7 mm. Axis, angle and translation as the random motions above gave
// them.
struct Motion {
  double axis[3], angle, move[3];
};
const Motion kMisleadingMotions[] = {
      {{0.013376322418061193, -0.96095739528036572, 0.040970110219981981}, 3.1348087392597908,
       {7446.4500922671541, 8606.7630857704498, 2174.0825697870591}},
      {{-0.51124600853052293, -0.59026984609647482, 0.85730269427518291}, -2.9616011293595714,
       {4062.8109086176178, -8278.8690325533717, -9948.1907639504279}},
      {{-0.24555540551251898, 0.70101282847321911, 0.79163416086104643}, 1.9377597045634243,
       {-9865.9084910081801, -2868.2903568809857, -7783.5246759209849}},
      {{0.91580050924974343, 0.27025916395485239, -0.58111136539843011}, -0.32550697877781054,
       {2401.074748340779, -9474.3486959822494, -3885.8787298867901}},
      {{0.039421219873523983, -0.74780756048464847, 0.087364114993921271}, 3.1398048355120687,
       {-9137.2305532994906, -4746.9500688902799, 6177.5040823388454}},
      {{-0.39255080930959496, -0.17105128616751608, 0.011697327013388215}, 2.2376572994467097,
       {-1300.7309352563423, 6712.4249198329489, -6893.5803481111698}},
};

// One test per motion: each unites the handwheel twice.
class HandwheelMotion : public ::testing::TestWithParam<int> {};

TEST_P(HandwheelMotion, ThatOnceMisledItsUnionUnitesRight) {
  const Motion& c = kMisleadingMotions[GetParam()];
  const double v0 = volume(handwheel(Place{}));
  gp_Trsf r, t;
  r.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(c.axis[0], c.axis[1], c.axis[2])), c.angle);
  t.SetTranslation(gp_Vec(c.move[0], c.move[1], c.move[2]));
  try {
    const Body b = handwheel(Place{t * r});
    EXPECT_TRUE(check(b).valid);
    EXPECT_NEAR(volume(b), v0, 1e-7 * v0);
  } catch (const host::ActionError& e) {
    ADD_FAILURE() << e.what();
  }
}

#ifdef FV_SANITIZED_BUILD
constexpr int kMisleadingSample = 2, kGearboxChunks = 2;  // a sample: each union takes seconds there
#else
constexpr int kMisleadingSample = static_cast<int>(std::size(kMisleadingMotions)), kGearboxChunks = 5;
#endif

INSTANTIATE_TEST_SUITE_P(GeomPlacement, HandwheelMotion, ::testing::Range(0, kMisleadingSample));

// The gearbox as the welded valve builds it (spokes to the rim's tube
// centre, the wheel in one union, then the block). The hub disc's radius,
// twice the spokes', is where neighbouring spokes' surfaces meet, so the
// disc's rim touches their intersection curves: fused one after the other,
// under 6 of these motions OpenCASCADE dropped the disc's outer part whole
// (9 faces for 11, 1,728 mm3 short), valid and precise, its common of the
// same operands as much too large.
class GearboxMotions : public ::testing::TestWithParam<int> {};

TEST_P(GearboxMotions, AsTheWeldedValveBuildsItIsTheSameWhereverBuilt) {
  constexpr int kChunk = 4;
  expect_same_wherever_built([](const Place& at) { return gearbox_in_one_union(at); }, 1, 20, 0, GetParam() * kChunk,
                             (GetParam() + 1) * kChunk);
}

INSTANTIATE_TEST_SUITE_P(GeomPlacement, GearboxMotions, ::testing::Range(0, kGearboxChunks));

TEST(GeomPlacement, GearboxSpokesFirstOrRimFirstGiveOneSolid) {
  const Body rim_first = gearbox(Place{}, false), spokes_first = gearbox(Place{}, true);
  for (const Body* b : {&rim_first, &spokes_first}) {
    EXPECT_TRUE(check(*b).valid);
    EXPECT_EQ(b->shape().ShapeType(), TopAbs_SOLID);
  }
  EXPECT_NEAR(volume(spokes_first), volume(rim_first), 1e-6 * volume(rim_first));
  EXPECT_EQ(spokes_first.count(ElemKind::Face), rim_first.count(ElemKind::Face));
  // The wheel built in one union, with spokes to the tube centre, is the fused one's solid.
  const Body fused = gearbox(Place{}, false, 100), at_once = gearbox_in_one_union(Place{});
  EXPECT_TRUE(check(at_once).valid);
  EXPECT_NEAR(volume(at_once), volume(fused), 1e-7 * volume(fused));
  EXPECT_EQ(at_once.count(ElemKind::Face), fused.count(ElemKind::Face));
}

// Thirty tee rows spread over the DIN and ANSI tee tables, equal and
// reducing, each built at the origin and under 20 random rigid motions (one
// test per row: a row takes seconds).
const std::vector<TeeRow>& spread_tee_rows() {
  static const std::vector<TeeRow> rows = [] {
    const std::string data = std::string(FV_SOURCE_INSTALL_DIR) + "/data/";
    std::vector<TeeRow> r = spread(tee_rows(data + "pipdat167.dat"), 15);
    for (const TeeRow& x : spread(tee_rows(data + "pipdat26.dat"), 15)) r.push_back(x);
    return r;
  }();
  return rows;
}

class GeomTeeRow : public ::testing::TestWithParam<int> {};

// Each row in two tests, one per half of its motions.
TEST_P(GeomTeeRow, HasItsVolumeWhereverBuilt) {
  ASSERT_EQ(spread_tee_rows().size(), 30u);
  const int row_index = GetParam() / 2, half = GetParam() % 2;
#ifdef FV_SANITIZED_BUILD
  // A sample of rows and motions: the plain build runs them all.
  if (row_index % 3 != 0 || half != 0) GTEST_SKIP() << "sampled out in the sanitizer build";
  const int motion_count = 4, from = 0, to = 4;
#else
  const int motion_count = 20, from = half * 10, to = from + 10;
#endif
  const TeeRow& row = spread_tee_rows()[static_cast<std::size_t>(row_index)];
  const double v0 = volume(tee(Place{}, row));
  ASSERT_GT(v0, 0);
  const std::vector<gp_Trsf> all = motions(100 + static_cast<unsigned>(row_index), motion_count);
  for (int i = from; i < to; ++i) {
    const gp_Trsf& m = all[static_cast<std::size_t>(i)];
    SCOPED_TRACE("motion " + std::to_string(i));
    try {
      EXPECT_NEAR(volume(tee(Place{m}, row)), v0, 1e-6 * v0);
    } catch (const host::ActionError& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(DinAndAnsi, GeomTeeRow, ::testing::Range(0, 60));

TEST(GeomPlacement, InsideOutBodiesAreRefusedByTheVolumeCheck) {
  // A solid turned inside out: BRepCheck finds nothing wrong with it.
  const Body inside_out = Body::from_shape(box(0, 0, 0, 10, 10, 10).shape().Reversed());
  ASSERT_LT(volume(inside_out), 0);
  const Body other = box(5, 0, 0, 15, 10, 10);
  struct Case {
    const char* what;
    std::function<void()> run;
    const char* op;
  };
  const Case cases[] = {
      {"unite into it", [&] { unite(inside_out, {other}); }, "Unite failed: "},
      {"unite it as a tool", [&] { unite(other, {inside_out}); }, "Unite failed: "},
      {"subtract from it", [&] { subtract(inside_out, {other}); }, "Subtract failed: "},
      {"punch it", [&] { punch(inside_out, {disk(at(5, 5, 0), 2)}, gp_Dir(0, 0, 1)); }, "Punch failed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.run();
      ADD_FAILURE() << "no error";
    } catch (const host::ActionError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.op, 0), 0u) << e.what();
    }
  }
}

// A body moved into shapes of its own (what a turn in a workplane gives):
// valid, every element with its id where the motion puts it, nothing shared
// with the source but curves on surfaces (which a rigid motion keeps), and
// the source as it was. Only rigid motions are taken.
TEST(GeomPlacement, MovedCopiesAreTheBodyMovedInShapesOfTheirOwn) {
  const gp_Trsf m = motions(7, 1).front();
  gp_Trsf elsewhere;
  elsewhere.SetTranslation(gp_Vec(-400, 250, 3000));
  struct Case {
    const char* what;
    Body body;
  };
  const Case cases[] = {
      {"elbow", revolve(Body(), {annulus(gp_Ax2(gp_Pnt(0, 0, 0), kX), 30.15, 27.25)}, gp_Ax1(gp_Pnt(0, 76, 0), kZ),
                        kPi / 2).body},
      {"tube, its far cap a located face", tube(30.15, 27.25, 1000)},
      {"ball, its poles degenerate edges", revolve(Body(), {half_disk(gp_Pnt(0, 0, 0), kZ, kX, 50)},
                                                   gp_Ax1(gp_Pnt(0, 0, 0), kZ), 2 * kPi).body},
      {"tee moved, a located body", transform(tee(Place{}, {60.3, 2.9, 60.3, 2.9, 64, 64}), elsewhere).body},
      {"flange", flange(Place{})},
      // Its location a product of two motions that do not commute.
      {"tube moved twice", transform(transform(tube(30.15, 27.25, 1000), m).body, elsewhere).body},
  };
  auto tshapes = [](const Body& b) {
    std::set<const TopoDS_TShape*> out;
    TopTools_IndexedMapOfShape all;
    TopExp::MapShapes(b.shape(), all);
    for (int i = 1; i <= all.Extent(); ++i) out.insert(all(i).TShape().get());
    return out;
  };
  auto surfaces = [](const Body& b) {
    std::set<const Geom_Surface*> out;
    for (TopExp_Explorer ex(b.shape(), TopAbs_FACE); ex.More(); ex.Next())
      out.insert(Handle(BRep_TFace)::DownCast(ex.Current().TShape())->Surface().get());
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.body.empty());
    const std::string before = stored(c.body);
    const Body copy = moved_copy(c.body, m);
    EXPECT_TRUE(check(copy).valid);
    EXPECT_NEAR(volume(copy), volume(c.body), 1e-9 * volume(c.body));
    for (ElemKind k : {ElemKind::Face, ElemKind::Edge, ElemKind::Vertex}) EXPECT_EQ(copy.ids(k), c.body.ids(k));
    for (ElemId v : c.body.ids(ElemKind::Vertex))
      EXPECT_LT(BRep_Tool::Pnt(TopoDS::Vertex(copy.element(v)))
                    .Distance(BRep_Tool::Pnt(TopoDS::Vertex(c.body.element(v))).Transformed(m)),
                1e-9)
          << "vertex " << v;
    for (ElemId f : c.body.ids(ElemKind::Face)) {
      const auto c0 = face_centroid(c.body, f), c1 = face_centroid(copy, f);
      ASSERT_TRUE(c0 && c1);
      EXPECT_LT(c1->Distance(c0->Transformed(m)), 1e-6) << "face " << f;
    }
    const auto mine = tshapes(copy), theirs = tshapes(c.body);
    EXPECT_TRUE(std::none_of(mine.begin(), mine.end(), [&](auto* t) { return theirs.count(t) > 0; }));
    const auto s1 = surfaces(copy), s0 = surfaces(c.body);
    EXPECT_TRUE(std::none_of(s1.begin(), s1.end(), [&](auto* s) { return s0.count(s) > 0; }));
    EXPECT_EQ(stored(c.body), before);
  }
  gp_Trsf scaled, mirrored;
  scaled.SetScale(gp_Pnt(0, 0, 0), 2);
  mirrored.SetMirror(gp_Ax2(gp_Pnt(0, 0, 0), kZ));
  for (const gp_Trsf& t : {scaled, mirrored}) {
    try {
      moved_copy(cases[0].body, t);
      ADD_FAILURE() << "taken";
    } catch (const host::ActionError& e) {
      EXPECT_STREQ(e.what(), "Transform failed: the motion is not rigid");
    }
  }
}

// A part placed far away is a located body (its elements unchanged, one
// location for all). Its STEP solid is read back valid, one solid, of its
// volume: written as the body and a transformation, the reader fitted the
// solid's tolerances at the origin and, placed 250 km away, its faces failed
// them; written with the writer's 13 digits, a stem standing tangent to a
// face's edge (a gearbox valve's stem at its housing's side) crossed the edge
// in the file and read back as two solids or a face with a hole outside it.
TEST(GeomPlacement, LocatedBodiesFarAwayExportValidSolids) {
  // A box with a stem standing in its bottom face, tangent to its side at the
  // start of the stem's circle.
  const Body stem = unite(box(0, 0, 0, 50, 100, 50),
                          {extrude(Body(), {disk(gp_Ax2(gp_Pnt(25, 95, 25), kZ, kY), 5)}, gp_Dir(0, 0, -1), 90).body})
                        .body;
  const struct {
    const char* what;
    Body body;
  } bodies[] = {{"handwheel", handwheel(Place{})}, {"stem tangent to a side", stem}};
  struct Case {
    const char* what;
    gp_Vec move;
    double turn;
  };
  const Case cases[] = {{"250 km along x", gp_Vec(250000, -181000, 45000), 0},
                        {"20 km away, turned", gp_Vec(18321.7, 13892.4, -19978.2), 2.1},
                        {"15 km away, turned", gp_Vec(-9712.6, 15243.1, 4107.9), -0.7}};
  for (const auto& b : bodies) {
    SCOPED_TRACE(b.what);
    const double v0 = geomtest::volume_about_centre(b.body.shape());
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      gp_Trsf r, t;
      r.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0.156115, 0.603578, -0.78187)), c.turn);
      t.SetTranslation(c.move);
      const Body placed = transform(b.body, t * r).body;
      ASSERT_FALSE(placed.shape().Location().IsIdentity());
      geomtest::expect_step_reads_back(placed.shape(), v0);
    }
  }
}
