// Element marks (names and element attributes) through unions on parts: a
// merged element carries the marks of every element merged into it, the
// blank's record winning a conflict, and the marks survive save and load.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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
};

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
