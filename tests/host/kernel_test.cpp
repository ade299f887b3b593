// Modelling on parts: analytic volumes, end circles, identity and attributes
// through operations, failures that leave the model alone.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <sstream>

#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <BinTools.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax1.hxx>
#include <gp_Trsf.hxx>

#include "host/error.hpp"
#include "host/geom/body.hpp"
#include "host/geom/ops.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/tree.hpp"
#include "host/vec.hpp"
#include "fork_count.hpp"
#include "step_read_back.hpp"

using namespace host;
using std::numbers::pi;

namespace {

struct KernelTest : ::testing::Test {
  void SetUp() override {
    model().reset();
    ppg_ui::geometry_mode(Value::kw("real"));
  }

  // A straight tube Dy x t x len along dir from origin, as the pipe run builds it.
  Value tube(const Point3& origin, const Point3& dir, double dy, double t, double len, std::string_view name = "P") {
    Value part = elan_ui::create_part("/", name);
    elan_ui::create_workplane_pt_dir(origin, dir, {.name = "Temp_wp"});
    ppg_ui::circle({0, 0}, dy / 2);
    ppg_ui::circle({0, 0}, dy / 2 - t);
    elan::extrude({.part = part, .distance = len, .keep_wp = false});
    return part;
  }
};

// A part's body as OpenCASCADE stores it: equal bytes, equal solids.
std::string stored(const Value& part) {
  std::ostringstream os;
  BinTools::Write(model().get(part.as_handle())->contents->body->shape(), os, Standard_False, Standard_False,
                  BinTools_FormatVersion_VERSION_4);
  return os.str();
}

double tube_volume(double dy, double t, double len) {
  double ro = dy / 2, ri = dy / 2 - t;
  return pi * (ro * ro - ri * ri) * len;
}

}  // namespace

TEST_F(KernelTest, ExtrudedTubeHasTheAnalyticVolumeAndEndCircles) {
  Value p = tube({0, 0, 0}, {1, 0, 0}, 60.3, 2.9, 1000);
  EXPECT_NEAR(oli::part_volume(p), tube_volume(60.3, 2.9, 1000), 1e-6 * tube_volume(60.3, 2.9, 1000));
  // The temporary workplane went with :keep_wp :no and no workplane is current.
  EXPECT_TRUE(oli::sd_pathname_to_obj("/Temp_wp").is_nil());
  EXPECT_TRUE(oli::sd_inq_curr_wp().is_nil());
  List circles = oli::get_selection_in_part(SelType::Circle3d, p);
  ASSERT_EQ(circles.size(), 4u);
  // Profile-side circles first: the start end at x = 0, then the far end.
  auto c0 = oli::sd_inq_geo_props(circles[0]);
  auto c3 = oli::sd_inq_geo_props(circles[3]);
  ASSERT_TRUE(c0 && c3);
  EXPECT_NEAR(k2::sd_circle_center(*c0).x, 0, 1e-9);
  EXPECT_NEAR(k2::sd_circle_center(*c3).x, 1000, 1e-9);
  std::vector<double> radii;
  for (const auto& c : circles) radii.push_back(k2::sd_circle_radius(*oli::sd_inq_geo_props(c)));
  std::sort(radii.begin(), radii.end());
  EXPECT_NEAR(radii.front(), 27.25, 1e-9);
  EXPECT_NEAR(radii.back(), 30.15, 1e-9);
  auto box = oli::sd_inq_exact_box(p);
  ASSERT_TRUE(box);
  EXPECT_NEAR(box->first.x, 0, 1e-6);
  EXPECT_NEAR(box->second.x, 1000, 1e-6);
  EXPECT_NEAR(box->second.y, 30.15, 1e-6);
}

TEST_F(KernelTest, ExtrudingTheSameSketchAgainIsAFreshExtrude) {
  // The second tube of the same circles comes from the first one with its
  // far cap moved; another profile is swept afresh, and so is the same one
  // once other prisms have pushed it out of the recent ones. Each must be
  // what sweeping gives.
  // The tubes stand anywhere: the second one along another axis.
  const Point3 o{100, 200, 300}, x{-1, 0, 0}, far{-2500, 4000, 50}, y{0, 1, 0};
  tube(o, x, 60.3, 2.9, 1000, "Full");
  const Value trimmed = tube(far, y, 60.3, 2.9, 400, "Trimmed");
  EXPECT_NEAR(oli::part_volume(trimmed), tube_volume(60.3, 2.9, 400), 1e-6 * tube_volume(60.3, 2.9, 400));
  const Value other = tube(o, x, 114.3, 3.6, 400, "Other");
  EXPECT_NEAR(oli::part_volume(other), tube_volume(114.3, 3.6, 400), 1e-6 * tube_volume(114.3, 3.6, 400));
  for (int i = 1; i <= 8; ++i) tube(o, x, 60.3 + i, 2.9, 400, "Other" + std::to_string(i));
  const Value fresh = tube(far, y, 60.3, 2.9, 400, "Fresh");
  EXPECT_EQ(stored(trimmed), stored(fresh));
  EXPECT_EQ(oli::get_selection_in_part(SelType::Circle3d, trimmed).size(), 4u);
  auto box = oli::sd_inq_exact_box(trimmed);
  ASSERT_TRUE(box);
  EXPECT_NEAR(box->first.y, 4000, 1e-6);
  EXPECT_NEAR(box->second.y, 4400, 1e-6);
  EXPECT_NEAR(box->second.x, -2500 + 30.15, 1e-6);
}

// A circle drawn on a workplane after its sketch was swept changes that
// workplane's sketch alone: the sweeps kept as recent hold the sketch they
// swept, and the next prism is of the profile the workplane has now.
TEST_F(KernelTest, AProfileDrawnOnAfterASweepIsSweptAsItIsNow) {
  const Value wp = elan_ui::create_workplane_pt_dir({0, 0, 0}, {1, 0, 0}, {.name = "Temp_wp"});
  ppg_ui::circle({0, 0}, 30);
  double disc = 0;
  for (const char* name : {"Disc1", "Disc2"}) {
    const Value part = elan_ui::create_part("/", name);
    elan::extrude({.part = part, .wp = wp, .distance = 500, .keep_wp = true, .keep_profile = true});
    disc = oli::part_volume(part);
  }
  EXPECT_NEAR(disc, pi * 30 * 30 * 500, 1e-6 * disc);
  ppg_ui::circle({0, 0}, 20);
  const Value ring = elan_ui::create_part("/", "Ring");
  elan::extrude({.part = ring, .wp = wp, .distance = 500, .keep_wp = false});
  EXPECT_NEAR(oli::part_volume(ring), tube_volume(60, 10, 500), 1e-6 * tube_volume(60, 10, 500));
}

// A kept part is made again as it was when kept: the same stored body, element
// names, face colours and placement, whatever became of the part since; and
// each part made from it is a copy of its own.
TEST_F(KernelTest, AKeptPartIsMadeAgainAsItWas) {
  const Value p = tube({0, 0, 0}, {1, 0, 0}, 60.3, 2.9, 500);
  const List circles = oli::get_selection_in_part(SelType::Circle3d, p);
  ASSERT_GE(circles.size(), 2u);
  elan::define_element_name(circles[0], "edge1");
  const Value face = oli::get_selection_in_part(SelType::Plane, p).front();
  elan::set_face_color(face, Value(Point3{0, 0, 1}));
  elan::position_pa_translate(p, {0, 0, 1}, 250);
  const std::string bytes = stored(p);
  const auto kept = elan_ui::keep_part(p);
  // The part changes and goes.
  elan::position_pa_translate(p, {0, 1, 0}, 40);
  elan::define_element_name(circles[1], "edge2");
  elan::set_face_color(oli::get_selection_in_part(SelType::Plane, p).back(), Value(Point3{0, 0, 1}));
  elan::delete_3d(p);
  const Value a = elan_ui::create_part_from(*kept, "/", "A");
  const Value b = elan_ui::create_part_from(*kept, "/");
  EXPECT_EQ(oli::sd_inq_obj_basename(b), Value("Part1"));
  EXPECT_EQ(model().current_part(), b.as_handle());
  elan::define_element_name(oli::get_selection_in_part(SelType::Circle3d, b).back(), "edge2");
  elan::position_pa_translate(b, {1, 0, 0}, 5);
  for (const Value& part : {a, elan_ui::create_part_from(*kept, "/")}) {
    EXPECT_EQ(stored(part), bytes);
    EXPECT_FALSE(oli::sd_edge_name_to_elem("edge1", part).is_nil());
    EXPECT_TRUE(oli::sd_edge_name_to_elem("edge2", part).is_nil()) << "another copy's name";
    std::size_t blue = 0;
    for (const Value& f : oli::get_selection_in_part(SelType::Face, part))
      if (oli::sd_inq_face_color(f) == Value(Point3{0, 0, 1})) ++blue;
    EXPECT_EQ(blue, 1u);
    const auto box = oli::sd_inq_exact_box(part, Space::global());
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->first.z, 250 - 30.15, 1e-6);
    EXPECT_NEAR(box->first.x, 0, 1e-6);
  }
  EXPECT_THROW(elan_ui::create_part_from(*kept, "/NoSuchAssembly"), ActionError);
}

TEST_F(KernelTest, TurnedElbowIsAQuarterTorus) {
  // Annulus on a plane with normal +x at (850,0,0), turned about the axis
  // through the fillet centre (850,150,0) along +z by 90 degrees.
  Value part = elan_ui::create_part("/", "E");
  elan_ui::create_workplane_pt_dir({850, 0, 0}, {1, 0, 0}, {.name = "Temp_wp"});
  ppg_ui::circle({0, 0}, 30.15);
  ppg_ui::circle({0, 0}, 27.25);
  elan::turn({.part = part, .axis = elan::TurnOpts::Axis::TwoPoints, .a = {850, 150, 0}, .b = {850, 150, 1},
              .angle = pi / 2, .keep_wp = false});
  const double expect = (pi / 2) * 150 * pi * (30.15 * 30.15 - 27.25 * 27.25);
  EXPECT_NEAR(oli::part_volume(part), expect, 1e-6 * expect);
  List tori = oli::get_selection_in_part(SelType::Torus, part);
  ASSERT_EQ(tori.size(), 2u);
  auto t = oli::sd_inq_geo_props(tori[0]);
  EXPECT_NEAR(k2::sd_torus_maj_radius(*t), 150, 1e-9);
}

TEST_F(KernelTest, TurningTheSameSketchAgainGivesTheSameSolidAsTurningItAfresh) {
  // A part's first solid is turned in its workplane's coordinates; the same
  // sketch turned about the same axis of its frame by the same angle, in
  // another workplane, is a recent solid moved there. It must be what turning
  // it afresh gives, to the bit, and sit where that workplane puts it.
  // A DN50 elbow whose profile lies at o, normal n, turned about the axis
  // through o + 76 side along `axis` (square to n and side).
  auto elbow = [](const std::string& name, const Point3& o, const Point3& n, const Point3& side, const Point3& axis,
                  double angle, double ro = 30.15) {
    Value part = elan_ui::create_part("/", name);
    elan_ui::create_workplane_pt_dir(o, n, {.name = "Temp_wp"});
    ppg_ui::circle({0, 0}, ro);
    ppg_ui::circle({0, 0}, 27.25);
    const Point3 c = oli::sd_vec_add(o, oli::sd_vec_scale(side, 76));
    elan::turn({.part = part, .axis = elan::TurnOpts::Axis::TwoPoints, .a = c,
                .b = oli::sd_vec_add(c, axis), .angle = angle, .keep_wp = false});
    return part;
  };
  const double quarter = (pi / 2) * 76 * pi * (30.15 * 30.15 - 27.25 * 27.25);
  const Point3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1}, far{1500, -2000, 700};
  const Value first = elbow("First", {0, 0, 0}, x, y, z, pi / 2);
  const Value again = elbow("Again", far, x, y, z, pi / 2);
  // Pushed out of the recent turns by others, the same turn is made afresh.
  for (int i = 1; i <= 8; ++i) elbow("Other" + std::to_string(i), {0, 0, 0}, x, y, z, pi / 2 + i * 0.01);
  const Value fresh = elbow("Fresh", far, x, y, z, pi / 2);
  EXPECT_EQ(stored(again), stored(fresh));
  // By another angle: the newest turn of the sketch with its last cap turned,
  // or, every turn of the sketch pushed out, a fresh one: the same bytes.
  const Value by_other = elbow("ByOther", far, x, y, z, 1.0);
  for (int i = 1; i <= 8; ++i) elbow("Thicker" + std::to_string(i), {0, 0, 0}, x, y, z, pi / 2, 31 + i);
  const Value by_fresh = elbow("ByFresh", far, x, y, z, 1.0);
  EXPECT_EQ(stored(by_other), stored(by_fresh));
  // The bend's centre on another side of the profile's centre: the axis in
  // the workplane's coordinates elsewhere, the same elbow turned there.
  const Value spun = elbow("Spun", far, x, z, {0, -1, 0}, pi / 2);
  // Another profile on the same axis is another solid; the same profile
  // turned the other way round is another solid.
  const Value thick = elbow("Thick", far, x, y, z, pi / 2, 31);
  const Value back = elbow("Back", far, x, y, {0, 0, -1}, pi / 2);
  const double thicker = (pi / 2) * 76 * pi * (31.0 * 31.0 - 27.25 * 27.25);
  struct Case {
    Value part;
    double volume, ro;
    double x0, x1, y1;  // extent of the box
  };
  for (const Case& c : {Case{first, quarter, 30.15, 0, 106.15, 76}, Case{again, quarter, 30.15, 1500, 1606.15, -1924},
                        Case{fresh, quarter, 30.15, 1500, 1606.15, -1924}, Case{thick, thicker, 31, 1500, 1607, -1924},
                        Case{back, quarter, 30.15, 1393.85, 1500, -1924},
                        Case{spun, quarter, 30.15, 1500, 1606.15, -1969.85}}) {
    SCOPED_TRACE(oli::sd_inq_obj_basename(c.part).as_text());
    EXPECT_NEAR(oli::part_volume(c.part), c.volume, 1e-6 * c.volume);
    auto box = oli::sd_inq_exact_box(c.part);
    ASSERT_TRUE(box);
    // From the profile's plane round to the far end, square to y.
    EXPECT_NEAR(box->first.x, c.x0, 1e-6);
    EXPECT_NEAR(box->second.x, c.x1, 1e-6);
    EXPECT_NEAR(box->second.y, c.y1, 1e-6);
  }
}

// Profiles turned about an axis the designer typed onto an edge of theirs,
// or into their plane, on workplanes moved anywhere, every point typed to 4
// decimals and every direction as a run of 1000 mm or as a unit vector to 4
// decimals (a workplane so typed turns its profile by up to 2e-4 rad, and the
// axis misses the edge or the plane by its lever times that): an edge on the
// axis is turned about itself, wherever the axis's two points lie on its
// line, an axis in the plane stays in it, and each turn is the one solid it
// is along the axes, valid as made and as read back from a STEP file (the
// thermo element's cone came out with a fourth face, inside out, reading
// back invalid, or was refused).
TEST_F(KernelTest, ATurnAboutAnAxisTypedOntoItsProfileIsOneValidSolidWhereverItStands) {
  struct Shape {
    std::size_t faces, cones, spheres, tori;
    double volume;  // signed, about the box's centre
  };
  auto shape_of = [](const Value& part) {
    const geom::Body& b = *model().get(part.as_handle())->contents->body;
    EXPECT_TRUE(geom::check(b).valid);
    for (const auto& read : geomtest::model_read_back_from_step()) EXPECT_TRUE(read.valid) << "read back from STEP";
    Shape out{0, 0, 0, 0, 0};
    for (TopExp_Explorer ex(b.shape(), TopAbs_FACE); ex.More(); ex.Next()) {
      ++out.faces;
      const GeomAbs_SurfaceType t = BRepAdaptor_Surface(TopoDS::Face(ex.Current())).GetType();
      out.cones += t == GeomAbs_Cone;
      out.spheres += t == GeomAbs_Sphere;
      out.tori += t == GeomAbs_Torus;
    }
    Bnd_Box box;
    BRepBndLib::Add(b.shape(), box);
    GProp_GProps g((box.CornerMin().XYZ() + box.CornerMax().XYZ()) / 2);
    BRepGProp::VolumeProperties(b.shape(), g);
    out.volume = g.Mass();
    return out;
  };
  struct Profile {
    const char* what;
    std::function<void()> draw;  // on the workplane
    Point2 a, b;                 // the axis, in the workplane
    double angle;
    double same;  // relative volume difference allowed: the ring's axis lies where typed, 1e-4 mm off
  };
  const auto cone = [] { ppg_ui::polygon({{0, 0}, {20, 0}, {5, 60}, {0, 60}, {0, 0}}); };
  const auto thermo = [] { ppg_ui::polygon({{0, 0}, {26, 0}, {7, 75}, {0, 75}, {0, 0}}); };
  const Profile profiles[] = {
      {"the thermo element's cone on its edge x = 0", cone, {0, 0}, {0, 60}, 2 * pi, 1e-9},
      {"a cone on its edge's line through its end and 75 beyond", thermo, {0, 0}, {0, -75}, 2 * pi, 1e-9},
      {"a cone on its edge's line through two points 1 mm apart beyond its end", thermo, {0, -76}, {0, -75}, 2 * pi,
       1e-9},
      {"a half disc on its diameter",
       [] {
         ppg_ui::arc_center({0, 0}, {30, 0}, {-30, 0});
         ppg_ui::line({30, 0}, {-30, 0});
       },
       {-30, 0}, {30, 0}, 2 * pi, 1e-9},
      {"a ring beside an axis in its plane", [] {
         ppg_ui::circle({0, 0}, 30.15);
         ppg_ui::circle({0, 0}, 27.25);
       },
       {76, 0}, {76, 10}, pi / 2, 1e-5},
  };
  // The workplane at o with normal w and u, and the turn, the motion applied
  // and every point typed to 4 decimals, directions as vectors 1000 long (as
  // a moved journal types them) or as unit vectors.
  auto turned = [&](const Profile& p, const gp_Trsf& m, bool unit) {
    auto typed = [](const gp_XYZ& v) {
      return Point3{std::round(v.X() * 1e4) / 1e4, std::round(v.Y() * 1e4) / 1e4, std::round(v.Z() * 1e4) / 1e4};
    };
    auto at = [&](double x, double y, double z) { return typed(gp_Pnt(x, y, z).Transformed(m).XYZ()); };
    auto along = [&](double x, double y, double z) {
      return typed(gp_Vec(x, y, z).Transformed(m).XYZ() * (unit ? 1 : 1000));
    };
    // Along the axes: origin (500, 1500, 0), normal +y, u +x, v -z.
    auto in_plane = [&](const Point2& q) { return at(500 + q.x, 1500, -q.y); };
    model().reset();
    const Value part = elan_ui::create_part("/", "Turned");
    elan_ui::create_workplane_pt_dir(at(500, 1500, 0), along(0, 1, 0), {.name = "Turn_wp"}, along(1, 0, 0));
    p.draw();
    elan::turn({.part = part, .axis = elan::TurnOpts::Axis::TwoPoints, .a = in_plane(p.a), .b = in_plane(p.b),
                .angle = p.angle, .keep_wp = false});
    return shape_of(part);
  };
  std::mt19937_64 rng(6401);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<std::pair<std::string, gp_Trsf>> motions;
  for (int i = 0; i < 24; ++i) {
    gp_Trsf r, t;
    r.SetRotation(gp_Ax1(gp::Origin(), gp_Dir(u(rng), u(rng), u(rng))), u(rng) * pi);
    // Shifts up to 1e5 mm, and every fourth within a tenth of model space's limit.
    const double far = i % 4 == 3 ? 9e6 : 1e5;
    t.SetTranslation(gp_Vec(u(rng) * far, u(rng) * far, u(rng) * far));
    motions.emplace_back("motion " + std::to_string(i), t * r);
  }
  for (const double tilt : {5.0, 30.0}) {
    gp_Trsf r;
    r.SetRotation(gp_Ax1(gp::Origin(), gp_Dir(1, 1, 0)), tilt * pi / 180);
    motions.emplace_back("tilt " + std::to_string(tilt), r);
  }
  for (const Profile& p : profiles) {
    SCOPED_TRACE(p.what);
    const Shape home = turned(p, gp_Trsf(), false);
    EXPECT_GT(home.volume, 0);
    for (const bool unit : {false, true})
      for (const auto& [what, m] : motions) {
        SCOPED_TRACE(what + (unit ? ", directions typed as unit vectors" : ""));
        try {
          const Shape moved = turned(p, m, unit);
          EXPECT_EQ(moved.faces, home.faces);
          EXPECT_EQ(moved.cones, home.cones);
          EXPECT_EQ(moved.spheres, home.spheres);
          EXPECT_EQ(moved.tori, home.tori);
          EXPECT_NEAR(moved.volume, home.volume, p.same * home.volume);
        } catch (const ActionError& e) {
          ADD_FAILURE() << e.what();
        }
      }
  }
}

TEST_F(KernelTest, TurnErrorsComeInTheirOrder) {
  // No profile is reported before the axis is looked at, turned afresh or not.
  struct Case {
    const char* what;
    bool profile;
    Point3 b;
    std::string error;
  };
  const Case cases[] = {
      {"no profile, no axis", false, {850, 150, 0}, "No closed profile on the workplane"},
      {"no profile", false, {850, 150, 1}, "No closed profile on the workplane"},
      {"no axis", true, {850, 150, 0}, "Turn axis: zero direction"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Value part = elan_ui::create_part("/", "E");
    elan_ui::create_workplane_pt_dir({850, 0, 0}, {1, 0, 0}, {.name = "Temp_wp"});
    if (c.profile) ppg_ui::circle({0, 0}, 30.15);
    try {
      elan::turn({.part = part, .axis = elan::TurnOpts::Axis::TwoPoints, .a = {850, 150, 0}, .b = c.b,
                  .angle = pi / 2, .keep_wp = false});
      ADD_FAILURE() << "no error";
    } catch (const ActionError& e) {
      EXPECT_EQ(e.what(), c.error);
    }
    EXPECT_TRUE(model().get(part.as_handle())->contents->body == nullptr ||
                model().get(part.as_handle())->contents->body->empty());
    model().reset();
  }
}

TEST_F(KernelTest, AttributesAndNamesFollowElementsThroughAPunch) {
  Value p = tube({0, 0, 0}, {0, 0, 1}, 114.3, 3.6, 200);
  List before = oli::get_selection_in_part(SelType::Circle3d, p);
  ASSERT_EQ(before.size(), 4u);
  oli::sd_attach_item_attribute(before[0], "FV_ROTATE_INFO", List{"Rotaxis", true});
  elan::define_element_name(before[1], "edge1");
  // A bore through the wall, across the tube.
  elan_ui::create_workplane_pt_dir({0, 0, 100}, {1, 0, 0}, {.name = "Qel_temp_wp"});
  ppg_ui::circle({0, 0}, 10);
  elan::punch({.parts = p, .keep_wp = false});
  List after = oli::get_selection_in_part(SelType::Circle3d, p);
  // The untouched circles are the same handles; the difference is exactly the new ones.
  List fresh = oli::selection_difference(after, before);
  EXPECT_EQ(after.size(), before.size() + fresh.size());
  for (const auto& c : before) EXPECT_NE(std::find(after.begin(), after.end(), c), after.end());
  EXPECT_EQ(oli::sd_inq_item_attribute(before[0], "FV_ROTATE_INFO", "Rotaxis"), Value(true));
  EXPECT_EQ(oli::sd_edge_name_to_elem("edge1", p), before[1]);
}

// A slot punched across the middle of a tube leaves two equal pieces: the part
// keeps the first along the direction given, however the tube runs, and
// without one the world's order of their centroids.
TEST_F(KernelTest, APunchKeepsTheFirstOfEqualPiecesAlongTheDirectionGiven) {
  struct Case {
    Point3 dir;
    std::optional<Point3> along;
    Point3 kept_centre;  // of the piece the part keeps
  };
  const Case cases[] = {
      {{1, 0, 0}, Point3{1, 0, 0}, {225, 0, 0}},    {{1, 0, 0}, Point3{-1, 0, 0}, {775, 0, 0}},
      {{-1, 0, 0}, Point3{-1, 0, 0}, {-225, 0, 0}}, {{0, -1, 0}, Point3{0, -1, 0}, {0, -225, 0}},
      // Without a direction, the piece holding the tube's oldest face, however the tube stands.
      {{1, 0, 0}, std::nullopt, {225, 0, 0}},       {{-1, 0, 0}, std::nullopt, {-225, 0, 0}},
      {{0, -1, 0}, std::nullopt, {0, -225, 0}},     {{0, 0, 1}, std::nullopt, {0, 0, 225}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(to_display(Value(c.dir)));
    Value p = tube({0, 0, 0}, c.dir, 60.3, 2.9, 1000);
    const Point3 mid = oli::sd_vec_scale(c.dir, 500);
    const Point3 across = c.dir.x != 0 ? Point3{0, 0, 1} : Point3{1, 0, 0};
    elan_ui::create_workplane_pt_dir(mid, across, {.name = "Qel_temp_wp"}, c.dir);
    ppg_ui::rectangle({-50, -120}, {50, 120});
    const List made = elan::punch({.parts = p, .keep_wp = false, .pieces_along = c.along});
    ASSERT_EQ(made.size(), 1u);
    const auto box = oli::sd_inq_exact_box(p, Space::global());
    ASSERT_TRUE(box);
    EXPECT_TRUE(oli::sd_vec_equal_p(oli::sd_vec_scale(oli::sd_vec_add(box->first, box->second), 0.5), c.kept_centre,
                                    1e-6))
        << to_display(Value(box->first)) << " " << to_display(Value(box->second));
    model().reset();
  }
}

TEST_F(KernelTest, UniteOfCoincidentCylindersGivesOneSolidAndKeepsToolMarks) {
  // A flange-like ring on a pipe of the same outside diameter.
  Value pipe = tube({0, 0, 0}, {0, 0, 1}, 60.3, 2.9, 300, "Pipe");
  Value ring = tube({0, 0, 300}, {0, 0, 1}, 60.3, 2.9, 50, "Neck");
  List ring_circles = oli::get_selection_in_part(SelType::Circle3d, ring);
  oli::sd_attach_item_attribute(ring_circles.back(), "FV_SCREW_INFO", List{"M", 16});
  const double v = oli::part_volume(pipe) + oli::part_volume(ring);
  elan::unite_3d(pipe, ring);
  EXPECT_TRUE(oli::sd_pathname_to_obj("/Neck").is_nil());
  EXPECT_NEAR(oli::part_volume(pipe), v, 1e-6 * v);
  int marked = 0;
  for (const auto& e : oli::get_selection_in_part(SelType::Edge3d, pipe))
    if (oli::sd_inq_item_attribute(e, "FV_SCREW_INFO", "M") == Value(16)) ++marked;
  EXPECT_EQ(marked, 1);
}

// Parts whose faces the designer typed to meet, to 4 decimals, meet: a
// damper foot's body set on its disc in a turned layout (1.04e-4 mm above it
// after rounding) is united with it, and a pocket typed to end at the top
// opens there; a gap wider than what typed directions allow over the larger
// body (0.021 mm over the disc's 102) stays.
TEST_F(KernelTest, FacesTypedToMeetWithinTheTypedToleranceMeet) {
  const Point3 n{620.0655, -696.8583, 360.4265};
  const Point3 up{0, 0, 1};
  auto cylinder = [](std::string_view name, const Point3& origin, const Point3& dir, double r, double len) {
    const Value part = elan_ui::create_part("/", name);
    elan_ui::create_workplane_pt_dir(origin, dir, {.name = "Foot_wp"});
    ppg_ui::circle({0, 0}, r);
    elan::extrude({.part = part, .distance = len, .keep_wp = false});
    return part;
  };
  const struct Case {
    const char* what;
    bool cut;
    Point3 disc, tool, dir;  // the disc 100 x 20 and the tool on the same axis
    double r, len;
    std::size_t faces;
  } cases[] = {
      {"the foot of a turned layout", false, {-166.9217, 6775.8387, -14545.857}, {-154.5203, 6761.9015, -14538.6484}, n,
       40, 40, 5},
      {"a body 0.0009 above", false, {0, 0, 0}, {0, 0, 20.0009}, up, 40, 40, 5},
      {"a body 0.05 above", false, {0, 0, 0}, {0, 0, 20.05}, up, 40, 40, 6},
      {"a pocket ending 0.0003 below the top", true, {0, 0, 0}, {0, 0, 5}, up, 10, 14.9997, 5},
      {"a pocket ending 0.05 below the top", true, {0, 0, 0}, {0, 0, 5}, up, 10, 14.95, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model().reset();
    const Value disc = cylinder("Disc", c.disc, c.dir, 50, 20);
    const Value tool = cylinder("Tool", c.tool, c.dir, c.r, c.len);
    const double v = c.cut ? oli::part_volume(disc) - oli::part_volume(tool) : oli::part_volume(disc) + oli::part_volume(tool);
    if (c.cut)
      elan::subtract_3d(disc, tool);
    else
      elan::unite_3d(disc, tool);
    EXPECT_EQ(oli::get_selection_in_part(SelType::Face, disc).size(), c.faces);
    EXPECT_NEAR(oli::part_volume(disc), v, 1e-6 * v);
  }
}

// A clamp's ring (100 x 60.3, 40 long) and a lug 20 x 20 x 40 whose side is
// typed flush with the ring's end face make one face with it, as the merge of
// faces sees one plane (1e-12 rad, 1e-7 mm), wherever the pair stands: turned,
// the typed workplanes leave the lug tilted 6.3e-10 rad and 1.2e-4 mm off.
TEST_F(KernelTest, ALugTypedFlushWithARingsEndFaceMakesOneFaceWithItWhereverItStands) {
  const struct Case {
    const char* what;
    Point3 ring_at, ring_n;
    std::optional<Point3> ring_u;
    Point3 lug_at, lug_n;
    std::optional<Point3> lug_u;
    double lug_y;  // of the lug's side on its workplane
    std::size_t faces;
  } cases[] = {
      {"along the axes", {-1500, 0, 0}, {0, 1, 0}, std::nullopt, {0, 0, 40}, {0, 0, 1}, std::nullopt, 0, 8},
      {"turned 219.155 degrees about a general axis and moved",
       {14949.2624, -19980.7393, -5804.4768}, {-67.8716, 890.5365, -449.8202}, Point3{-771.0298, 239.3132, 590.1206},
       {13767.3909, -19637.2445, -4946.1115}, {-633.1718, -386.8772, -670.3876}, Point3{-771.0298, 239.3132, 590.1206},
       0, 8},
      {"the lug 5e-7 off the end face", {-1500, 0, 0}, {0, 1, 0}, std::nullopt, {0, 0, 40}, {0, 0, 1}, std::nullopt,
       5e-7, 8},
      {"the lug 0.05 off the end face, beyond 0.03 over the ring's size", {-1500, 0, 0}, {0, 1, 0}, std::nullopt,
       {0, 0, 40}, {0, 0, 1}, std::nullopt, 0.05, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model().reset();
    const Value ring = elan_ui::create_part("/", "Clamp");
    elan_ui::create_workplane_pt_dir(c.ring_at, c.ring_n, {.name = "Ring_wp"}, c.ring_u);
    ppg_ui::circle({0, 0}, 50);
    ppg_ui::circle({0, 0}, 30.15);
    elan::extrude({.part = ring, .distance = 40, .keep_wp = false});
    const Value lug = elan_ui::create_part("/", "Lug");
    elan_ui::create_workplane_pt_dir(c.lug_at, c.lug_n, {.name = "Lug_wp"}, c.lug_u);
    ppg_ui::rectangle({-1510, c.lug_y}, {-1490, 20 + c.lug_y});
    elan::extrude({.part = lug, .distance = 40, .keep_wp = false});
    // The lug's foot inside the ring: 20 deep times the segment of the ring's
    // outer circle over the lug's width.
    const double foot = 20 * (10 * std::sqrt(2400.0) + 2500 * std::asin(0.2) - 20 * 40);
    const double v = oli::part_volume(ring) + oli::part_volume(lug) - foot;
    elan::unite_3d(ring, lug);
    EXPECT_EQ(oli::get_selection_in_part(SelType::Face, ring).size(), c.faces);
    EXPECT_NEAR(oli::part_volume(ring), v, 1e-6 * v);
  }
}

TEST_F(KernelTest, FailedActionsLeaveTheModelAsItWas) {
  Value p = tube({0, 0, 0}, {1, 0, 0}, 60.3, 2.9, 100);
  const double v = oli::part_volume(p);
  const auto objects = model().object_count();
  // No profile on a fresh workplane.
  elan_ui::create_workplane_pt_dir({0, 0, 0}, {0, 0, 1}, {.name = "W"});
  EXPECT_THROW(elan::extrude({.part = p, .distance = 10}), ActionError);
  // An open chain is no profile either.
  ppg_ui::line({0, 0}, {10, 0});
  EXPECT_THROW(elan::extrude({.part = p, .distance = 10}), ActionError);
  // Zero distance, zero radius, a missing target part.
  ppg_ui::circle({0, 0}, 5);
  EXPECT_THROW(elan::extrude({.part = p, .distance = 0}), ActionError);
  EXPECT_THROW(ppg_ui::circle({0, 0}, 0), ActionError);
  EXPECT_THROW(elan::extrude({.part = "/Nothing", .distance = 10}), ActionError);
  EXPECT_THROW(elan_ui::create_workplane_pt_dir({0, 0, 0}, {0, 0, 0}), ActionError);
  EXPECT_THROW(elan_ui::create_workplane_three_pt({0, 0, 0}, {1, 0, 0}, {2, 0, 0}), ActionError);
  EXPECT_EQ(oli::part_volume(p), v);
  EXPECT_EQ(model().object_count(), objects + 1);  // only the workplane W
  EXPECT_EQ(oli::get_selection_all_2d(SelType::Edge2d).size(), 2u);  // line and circle kept
}

TEST_F(KernelTest, RotationAndShareCopiesAnswerInTheirPlacement) {
  Value p = tube({0, 0, 0}, {1, 0, 0}, 60.3, 2.9, 1000);
  elan::position_pa_rotate(p, {0, 0, 0}, {0, 0, 1}, pi / 2);
  auto box = oli::sd_inq_exact_box(p);
  EXPECT_NEAR(box->second.y, 1000, 1e-6);
  Value s = elan_ui::create_share(p, {}, "S", {.kind = elan_ui::Placing::Kind::TranslateTwoPt, .a = {0, 0, 0}, .b = {0, 0, 500}});
  EXPECT_EQ(oli::sd_inq_curr_part(), s);
  auto sbox = oli::sd_inq_exact_box(s);
  EXPECT_NEAR(sbox->first.z, 500 - 30.15, 1e-6);
  // Both instances share contents: an attribute on one shows on the other.
  oli::sd_attach_item_attribute(p, "FV_INFO", List{"Typ", "STRAIGHT"});
  EXPECT_EQ(oli::sd_inq_item_attribute(s, "FV_INFO", "Typ"), Value("STRAIGHT"));
  EXPECT_NE(oli::sd_inq_obj_sysid(s), oli::sd_inq_obj_sysid(p));
}

TEST_F(KernelTest, WorkplaneAxesAndTransforms) {
  Value wp = elan_ui::create_workplane_pt_dir({10, 0, 0}, {0, 0, 1});
  EXPECT_EQ(oli::sd_inq_wp_u_dir(wp), Value(Point3{1, 0, 0}));
  EXPECT_EQ(oli::sd_inq_wp_v_dir(wp), Value(Point3{0, 1, 0}));
  Point3 local = oli::sd_vec_xform(Point3{11, 2, 3}, Space::global(), Space::of(wp));
  EXPECT_NEAR(local.x, 1, 1e-12);
  EXPECT_NEAR(local.y, 2, 1e-12);
  EXPECT_NEAR(local.z, 3, 1e-12);
  // A normal along X takes global Y as u.
  Value wx = elan_ui::create_workplane_pt_dir({0, 0, 0}, {1, 0, 0});
  EXPECT_EQ(oli::sd_inq_wp_u_dir(wx), Value(Point3{0, 1, 0}));
  // Moving a workplane carries its 2D geometry.
  ppg_ui::circle({0, 0}, 5);
  elan::position_wp_translate_w(wx, 7);
  auto c = oli::sd_inq_geo_props(oli::get_selection_all_2d(SelType::Edge2d).front());
  EXPECT_NEAR(k2::sd_circle_center(*c).x, 7, 1e-12);
}

TEST_F(KernelTest, PicksFindTheNearestElementOfTheWantedKind) {
  Value p = tube({0, 0, 0}, {1, 0, 0}, 60.3, 2.9, 1000);
  // A face pick with a point: the cylinder nearest to the point.
  PickAnswer a = resolve_pick("/", Point3{500, 0, 31}, {SelType::Cylinder});
  ASSERT_TRUE(a.error.empty()) << a.error;
  auto rec = oli::sd_inq_geo_props(a.item);
  EXPECT_NEAR(k2::sd_cylinder_radius(*rec), 30.15, 1e-9);
  // The position is where a mouse pick lands: on the picked face within its
  // bounds, or on the picked edge; a point on it already stays as given.
  const struct {
    Point3 at;
    SelType kind;
    Point3 lands;
    double moved;
  } lands[] = {
      {{500, 0, 31}, SelType::Cylinder, {500, 0, 30.15}, 0.85},
      {{1100, 0, 30.15}, SelType::Cylinder, {1000, 0, 30.15}, 100},   // beyond the end: onto its rim
      {{1010, 0, 40}, SelType::Circle3d, {1000, 0, 30.15}, std::hypot(10.0, 9.85)},
      {{500, 0, 30.15}, SelType::Cylinder, {500, 0, 30.15}, 0},
  };
  for (const auto& c : lands) {
    const PickAnswer l = resolve_pick("/", c.at, {c.kind});
    ASSERT_TRUE(l.position) << l.error;
    EXPECT_TRUE(oli::sd_vec_equal_p(*l.position, c.lands)) << to_display(Value(*l.position));
    EXPECT_NEAR(l.moved, c.moved, 1e-9);
  }
  EXPECT_EQ(resolve_pick("/", Point3{500, 0, 30.15}, {SelType::Cylinder}).position,
            (std::optional<Point3>{Point3{500, 0, 30.15}}));
  // An object pick needs no point.
  EXPECT_EQ(resolve_pick("/P", std::nullopt, {SelType::Part}).item, p);
  // Construction lines on the current workplane, nearest first.
  Value wp = elan_ui::create_workplane_pt_dir({0, 0, 0}, {0, 0, 1}, {.name = "Dial"});
  ppg_ui::geometry_mode(Value::kw("construction"));
  ppg_ui::line({0, 0}, {100, 0});
  Value up = ppg_ui::line({0, 0}, {0, 100});
  ppg_ui::geometry_mode(Value::kw("real"));
  EXPECT_EQ(resolve_pick("/", Point3{2, 60, 0}, {SelType::CLine2d}).item, up);
  EXPECT_EQ(resolve_pick("/Dial", Point3{2, 60, 0}, {SelType::CLine2d}).item, up);
  // A part by a point on it below an assembly: the part nearest the point.
  const Value q = tube({0, 200, 0}, {1, 0, 0}, 60.3, 2.9, 1000, "Q");
  EXPECT_EQ(resolve_pick("/", Point3{500, 0, 31}, {SelType::Part}).item, p);
  EXPECT_EQ(resolve_pick("/", Point3{500, 200, 31}, {SelType::Part}).item, q);
  // Nothing of the kind, or nothing at the path: an error text.
  EXPECT_FALSE(resolve_pick("/Nothing", Point3{0, 0, 0}, {SelType::Part}).error.empty());
  EXPECT_FALSE(resolve_pick("/P", std::nullopt, {SelType::Cylinder}).error.empty());
  // A path that names nothing lists the nearest that exist, fewest edits first.
  const struct {
    const char* path;
    std::string error;
  } missing[] = {
      {"/Q1", "Nothing at '/Q1'; nearest: /Q"},
      {"/q", "Nothing at '/q'; nearest: /Q, /P"},
      {"/Dia", "Nothing at '/Dia'; nearest: /Dial"},
      {"/Nothing", "Nothing at '/Nothing'"},
  };
  for (const auto& c : missing) EXPECT_EQ(resolve_pick(c.path, std::nullopt, {SelType::Part}).error, c.error);
}

// A long valve's body built where it stands: a tube, two balls turned from
// one half disc and the tube between them. Under one of these motions
// OpenCASCADE 7.6.3's merge of the balls' faces never ended (its walk reached
// a sphere's pole where no edge followed); the host's merge stops there and
// the union ends with the body it has at home.
TEST_F(KernelTest, BallsAndTubeOfALongValveUniteWhereverTheyStand) {
  auto body = [](const Point3& origin, const Point3& dir) {
    const Value part = elan_ui::create_part("/", oli::sd_gen_obj_basename(oli::sd_pathname_to_obj("/"), "V"));
    const Value wp = elan_ui::create_workplane_pt_dir(origin, dir, {.name = "Temp_wp"});
    const double r = 50;
    ppg_ui::circle({0, 0}, 60.3 / 2);
    elan::extrude({.part = part, .wp = wp, .distance = 300, .keep_wp = true});
    elan::position_wp_translate_w(wp, 75 + r);
    ppg_ui::arc_center({0, 0}, {r, 0}, {-r, 0});
    ppg_ui::line({r, 0}, {-r, 0});
    elan::turn({.part = part, .wp = wp, .angle = 2 * pi, .keep_wp = true, .keep_profile = true});
    elan::position_wp_translate_w(wp, r);
    elan::turn({.part = part, .wp = wp, .angle = 2 * pi, .keep_wp = true});
    elan::position_wp_translate_w(wp, -r);
    ppg_ui::circle({0, 0}, r);
    elan::extrude({.part = part, .wp = wp, .distance = r, .keep_wp = false});
    return oli::part_volume(part);
  };
  const long forks = testsupport::forks();
  const double home = body({0, 0, 0}, {1, 0, 0});
  for (unsigned seed = 6016; seed <= 6019; ++seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    const Point3 origin{u(rng) * 20000, u(rng) * 20000, u(rng) * 20000};
    const Point3 dir{u(rng), u(rng), u(rng)};
    SCOPED_TRACE("seed " + std::to_string(seed));
    EXPECT_NEAR(body(origin, dir), home, 1e-7 * home);
  }
  // The merge of the ball's faces split at its pole ends in the process: no
  // child process with a time limit decides which frame's result is taken.
  EXPECT_EQ(testsupport::forks(), forks);
}
