// Element marks (names and element attributes) through unions on parts: a
// merged element carries the marks of every element merged into it, the
// blank's record winning a conflict, and the marks survive save and load.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <cmath>
#include <map>
#include <numbers>

#include "host/error.hpp"
#include "host/geom/inquiry.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/modelfile.hpp"
#include "host/tree.hpp"

using namespace host;

namespace {

struct KernelMarks : ::testing::Test {
  void SetUp() override {
    model().reset();
    ppg_ui::geometry_mode(Value::kw("real"));
  }

  // A ring ro / ri from z0 along +z by len, as its own part.
  static Value ring(std::string_view name, double z0, double ro, double ri, double len) {
    Value part = elan_ui::create_part("/", name);
    elan_ui::create_workplane_pt_dir({0, 0, z0}, {0, 0, 1}, {.name = "Temp_wp"});
    ppg_ui::circle({0, 0}, ro);
    ppg_ui::circle({0, 0}, ri);
    elan::extrude({.part = part, .distance = len, .keep_wp = false});
    return part;
  }

  // A box x0..x1 by 0..10 by 0..10, as its own part.
  static Value box(std::string_view name, double x0, double x1) {
    Value part = elan_ui::create_part("/", name);
    elan_ui::create_workplane_pt_dir({0, 0, 0}, {0, 0, 1}, {.name = "Temp_wp"});
    ppg_ui::rectangle({x0, 0}, {x1, 10});
    elan::extrude({.part = part, .distance = 10, .keep_wp = false});
    return part;
  }

  // The planar face of part whose centroid is at c.
  static Value face_at(const Value& part, const Point3& c) {
    for (const auto& f : oli::get_selection_in_part(SelType::Plane, part)) {
      const Value at = elan::get_vol_prop_face_centroid(f);
      const Point3 p = at.as_point3();
      if (std::abs(p.x - c.x) < 1e-6 && std::abs(p.y - c.y) < 1e-6 && std::abs(p.z - c.z) < 1e-6) return f;
    }
    return {};
  }

  // What the marks of a part look like: every named face's names with its
  // centroid (to 1e-4 mm), the faces' attribute records likewise, and the
  // volume (to 1e-2 mm3) and element counts.
  static std::string marks(const Value& part) {
    const Object* o = model().get(handle_of(part));
    const geom::Body& b = *o->contents->body;
    auto where = [&](std::uint64_t id) {
      const auto c = geom::face_centroid(b, id);
      auto r = [](double x) { return std::round(x * 1e4) / 1e4 + 0.0; };  // no "-0"
      char buf[96];
      std::snprintf(buf, sizeof buf, "(%.4f %.4f %.4f)", c ? r(c->X()) : 0.0, c ? r(c->Y()) : 0.0, c ? r(c->Z()) : 0.0);
      return std::string(buf);
    };
    std::map<std::string, std::string> named;
    for (const auto& [id, n] : o->contents->elem_names.view()) named[where(id)] += join_element_names(split_element_names(n));
    for (const auto& [id, a] : o->contents->elem_attrs.view())
      for (const auto& [name, rec] : a) named[where(id)] += " " + name;
    char head[128];
    std::snprintf(head, sizeof head, "%.2f %zuf %zue %zuv", geom::volume(b), b.count(geom::ElemKind::Face),
                  b.count(geom::ElemKind::Edge), b.count(geom::ElemKind::Vertex));
    std::string out = head;
    for (const auto& [at, n] : named) out += "\n" + at + " " + n;
    return out;
  }
};

constexpr double kPi = std::numbers::pi;

}  // namespace

TEST_F(KernelMarks, SealingFaceOfAFlangeKeepsItsMarksThroughUnionSaveAndLoad) {
  // A valve body end (pipe 60.3 x 2.9) and a flange ring on it whose far
  // face is the sealing face.
  Value body = ring("Valve", 0, 30.15, 27.25, 200);
  Value flange = ring("Flange", 200, 82.5, 27.25, 20);
  Value seal = face_at(flange, {0, 0, 220});
  ASSERT_FALSE(seal.is_nil());
  elan::define_element_name(seal, "FACE_SEAL");
  oli::sd_attach_item_attribute(seal, "FV_FACE_INFO", List{"Typ", "SEAL"});
  elan::unite_3d(body, flange);

  auto expect_marked = [&](const Value& part) {
    const Handle h = model().element_by_name(handle_of(part), "FACE_SEAL", HandleKind::Face);
    ASSERT_TRUE(h);
    EXPECT_EQ(oli::sd_inq_item_attribute(h, "FV_FACE_INFO", "Typ"), Value("SEAL"));
    const Point3 c = elan::get_vol_prop_face_centroid(h).as_point3();
    EXPECT_NEAR(c.z, 220, 1e-6);
  };
  expect_marked(body);
  const std::string file = (std::filesystem::temp_directory_path() / "fv_kernel_marks.fvm").string();
  save_model(file);
  model().reset();
  load_model(file);
  std::filesystem::remove(file);
  expect_marked(oli::sd_pathname_to_obj("/Valve"));
}

TEST_F(KernelMarks, MergedFacesCarryTheMarksOfBothSides) {
  // Two boxes side by side: their top faces lie in one plane and merge.
  struct Case {
    const char* what;
    const char* blank_name;
    const char* tool_name;
    std::vector<std::string> names;  // of the merged top face, first name first
  };
  const Case cases[] = {
      {"different names", "top", "seal", {"top", "seal"}},
      {"the same name on both", "top", "top", {"top"}},
      {"a name on the tool only", nullptr, "seal", {"seal"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    model().reset();
    Value a = box("A", 0, 10), b = box("B", 10, 20);
    Value top_a = face_at(a, {5, 5, 10}), top_b = face_at(b, {15, 5, 10});
    ASSERT_FALSE(top_a.is_nil() || top_b.is_nil());
    if (c.blank_name) elan::define_element_name(top_a, c.blank_name);
    elan::define_element_name(top_b, c.tool_name);
    oli::sd_attach_item_attribute(top_a, "FV_FACE_INFO", List{"Side", "blank"});
    oli::sd_attach_item_attribute(top_b, "FV_FACE_INFO", List{"Side", "tool"});
    oli::sd_attach_item_attribute(top_b, "FV_SCREW_INFO", List{"M", 16});
    elan::unite_3d(a, b);
    const Value top = face_at(a, {10, 5, 10});
    ASSERT_FALSE(top.is_nil()) << "the top faces are one face";
    EXPECT_EQ(model().element_names(handle_of(top)), c.names);
    EXPECT_EQ(model().element_name(handle_of(top)), c.names.front());
    for (const auto& n : c.names) EXPECT_EQ(model().element_by_name(handle_of(a), n, HandleKind::Face).elem, handle_of(top).elem);
    EXPECT_EQ(oli::sd_inq_item_attribute(top, "FV_FACE_INFO", "Side"), Value("blank")) << "the blank's record wins";
    EXPECT_EQ(oli::sd_inq_item_attribute(top, "FV_SCREW_INFO", "M"), Value(16)) << "the tool's own record comes along";
  }
}

TEST_F(KernelMarks, EightBoltHolesInOneCallEqualEightSinglePunches) {
  // A flange plate with its sealing face, back face and bore named and
  // marked; eight holes of 18 on the circle of 180.
  auto plate = [] {
    Value p = ring("Flange", 0, 115, 57.15, 24);
    elan::define_element_name(face_at(p, {0, 0, 24}), "FACE_SEAL");
    elan::define_element_name(face_at(p, {0, 0, 0}), "FACE_BACK");
    oli::sd_attach_item_attribute(face_at(p, {0, 0, 24}), "FV_FACE_INFO", List{"Typ", "SEAL"});
    return p;
  };
  auto hole_at = [](int i) { return Point2{90 * std::cos(i * kPi / 4), 90 * std::sin(i * kPi / 4)}; };
  struct Case {
    const char* what;
    std::function<void(const Value&)> holes;
  };
  const Case cases[] = {
      {"one by one",
       [&](const Value& p) {
         for (int i = 0; i < 8; ++i) {
           elan_ui::create_workplane_pt_dir({0, 0, 24}, {0, 0, 1}, {.name = "Qel_temp_wp"});
           ppg_ui::circle(hole_at(i), 9);
           elan::punch({.parts = p, .keep_wp = false});
         }
       }},
      {"eight workplanes in one call",
       [&](const Value& p) {
         List wps;
         for (int i = 0; i < 8; ++i) {
           wps.push_back(elan_ui::create_workplane_pt_dir({0, 0, 24.0 + i}, {0, 0, 1}));
           ppg_ui::circle(hole_at(i), 9);
         }
         elan::punch({.parts = p, .wp = wps, .keep_wp = false});
       }},
      {"eight circles on one workplane",
       [&](const Value& p) {
         elan_ui::create_workplane_pt_dir({0, 0, 24}, {0, 0, 1}, {.name = "Qel_temp_wp"});
         for (int i = 0; i < 8; ++i) ppg_ui::circle(hole_at(i), 9);
         elan::punch({.parts = p, .keep_wp = false});
       }},
  };
  std::string first;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    model().reset();
    const Value p = plate();
    c.holes(p);
    EXPECT_TRUE(oli::sd_inq_curr_wp().is_nil()) << "the workplanes went";
    EXPECT_EQ(oli::get_selection_in_part(SelType::Cylinder, p).size(), 10u);
    const std::string now = marks(p);
    if (first.empty()) first = now;
    EXPECT_EQ(now, first);
  }
}

TEST_F(KernelMarks, SpokesUnitedInOneCallEqualSpokesUnitedOneByOne) {
  // A wheel: a rim of tube radius 5 on the circle of 145 at height 295 and
  // five spokes of radius 5 to the rim's tube centre, each with a named side
  // face; the rim's face named too. (Opposite spokes would lie on one
  // cylinder: united one by one they merge into one face, in one call not.)
  auto build = [](bool one_call) {
    Value wheel = elan_ui::create_part("/", "Wheel");
    elan_ui::create_workplane_pt_dir({0, 0, 0}, {0, 1, 0}, {.name = "Temp_wp"});
    ppg_ui::circle({145, -295}, 5);  // u = x, v = -z
    elan::turn({.part = wheel, .axis = elan::TurnOpts::Axis::TwoPoints, .a = {0, 0, 0}, .b = {0, 0, 1},
                .angle = 2 * kPi, .keep_wp = false});
    elan::define_element_name(oli::get_selection_in_part(SelType::Torus, wheel).front(), "RIM");
    List spokes;
    for (int i = 0; i < 5; ++i) {
      const Point3 d{std::cos(i * 2 * kPi / 5), std::sin(i * 2 * kPi / 5), 0};
      Value s = elan_ui::create_part("/", "Spoke" + std::to_string(i));
      elan_ui::create_workplane_pt_dir({0, 0, 295}, d, {.name = "Temp_wp"});
      ppg_ui::circle({0, 0}, 5);
      elan::extrude({.part = s, .distance = 145, .keep_wp = false});
      elan::define_element_name(oli::get_selection_in_part(SelType::Cylinder, s).front(), "SPOKE" + std::to_string(i));
      spokes.push_back(s);
    }
    if (one_call) {
      elan::unite_3d(wheel, spokes);
    } else {
      for (const auto& s : spokes) elan::unite_3d(wheel, s);
    }
    return marks(wheel);
  };
  const std::string one = build(true);
  model().reset();
  EXPECT_EQ(one, build(false));
  for (int i = 0; i < 5; ++i) EXPECT_NE(one.find("SPOKE" + std::to_string(i)), std::string::npos);
  EXPECT_NE(one.find("RIM"), std::string::npos);
}

TEST_F(KernelMarks, PunchWithAListOfWorkplanesRefusesBadListsAndChangesNothing) {
  const Value p = ring("Flange", 0, 115, 57.15, 24);
  const double v = oli::part_volume(p);
  const Value w = elan_ui::create_workplane_pt_dir({0, 0, 24}, {0, 0, 1});
  ppg_ui::circle({90, 0}, 9);
  const Value empty_wp = elan_ui::create_workplane_pt_dir({0, 0, 30}, {0, 0, 1});
  const List cases[] = {{}, {w, w}, {w, p}, {w, empty_wp}};
  for (const auto& wps : cases) {
    EXPECT_THROW(elan::punch({.parts = p, .wp = wps, .keep_wp = false}), ActionError);
    EXPECT_EQ(oli::part_volume(p), v);
    EXPECT_TRUE(model().alive(handle_of(w))) << "the workplane stays";
  }
}
