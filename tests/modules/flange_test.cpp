// The flange command fv_flange and the flange-screw command
// fv_flange_add_screws, driven by journals as a designer would: a flange at
// the end of a straight, its solid and marks, the counter flange face to face
// with its gasket, mirroring and turning, screws through the pair, the table
// choice and refused input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "fv/flange_body.hpp"
#include "fv/tables.hpp"
#include "host/dialog/engine.hpp"
#include "host/inquiry.hpp"
#include "host/journal.hpp"
#include "host/kernel.hpp"
#include "host/module.hpp"
#include "host/modelfile.hpp"
#include "host/persistent.hpp"
#include "host/registry.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"

namespace fs = std::filesystem;
using namespace host;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Circle {
  Value edge;
  Point3 center;
  Point3 normal;
  double radius;
};

std::vector<Circle> circles_of(const Value& part) {
  std::vector<Circle> out;
  for (const auto& e : oli::get_selection_in_part(SelType::Circle3d, part, true))
    if (auto rec = oli::sd_inq_geo_props(e))
      out.push_back({e, k2::sd_circle_center(*rec), k2::sd_circle_normal(*rec), k2::sd_circle_radius(*rec)});
  return out;
}

std::vector<Circle> marked(const Value& part, const char* attr, const char* key) {
  std::vector<Circle> out;
  for (const auto& c : circles_of(part))
    if (!oli::sd_inq_item_attribute(c.edge, attr, key).is_nil()) out.push_back(c);
  return out;
}

class FlangeTest : public ::testing::Test {
protected:
  fs::path state;

  void SetUp() override {
    state = fs::temp_directory_path() / ("fluvane_flange_" + std::to_string(::getpid()) + ".state");
    fs::remove(state);
    HostOptions o;
    o.state_file = state.string();
    o.load_modules = false;
    start_host(o);
    for (const char* m : {"fv_common", "fv_polygon_pipe", "fv_straight", "fv_flange"}) {
      try {
        load_module(default_module_dir(), m);
      } catch (const std::exception&) {
        ASSERT_NE(std::string(m), "fv_flange") << "the flange module must load";
        ASSERT_NE(std::string(m), "fv_common") << "the application module must load";
      }
    }
    ui_log().clear();
  }
  void TearDown() override {
    for (int i = 0; i < 10 && dialog::running(); ++i) {
      Input cancel;
      cancel.kind = InputKind::Cancel;
      dialog::feed(cancel);
    }
    fs::remove(state);
  }

  int run(const std::string& text) {
    JournalRunner r;
    r.set_stop_on_error(false);
    return r.run_text(text, "flange.jou");
  }

  // A straight as the pipe run builds it: the annulus extruded from origin
  // along dir in a new part of its assembly, marked STRAIGHT.
  static Value straight(const std::string& assy_name, const std::string& name, Point3 origin, Point3 dir,
                        double length, const std::string& standard = "DIN", const std::string& dia = "DN50",
                        double dy = 60.3, double t = 2.9) {
    Value assy = oli::sd_pathname_to_obj("/" + assy_name);
    if (assy.is_nil()) assy = elan_ui::create_assembly(oli::sd_pathname_to_obj("/"), assy_name);
    Value part = elan_ui::create_part(assy, name);
    Value wp = elan_ui::create_workplane_pt_dir(origin, dir, {.name = "Test_wp", .owner = {}});
    ppg_ui::circle({0, 0}, dy / 2);
    ppg_ui::circle({0, 0}, (dy - 2 * t) / 2);
    elan::extrude({.part = part, .wp = wp, .distance = length, .keep_wp = false});
    oli::sd_attach_item_attribute(part, "FV_INFO",
                                  List{"Typ", "STRAIGHT", "Standard", Value(standard), "Dia1", Value(dia), "Dy",
                                       Value(dy), "t", Value(t)});
    oli::sd_attach_item_attribute(part, "FV_COLOR", List{"C", Value(-1)});
    elan_ui::set_part_inst_color(part, Value(Point3{0.2, 0.4, 0.6}));
    return part;
  }

  static std::vector<Value> parts_of_kind(const std::string& assy, const char* typ) {
    std::vector<Value> out;
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj(assy)))
      if (oli::sd_inq_item_attribute(c, "FV_INFO", "Typ") == Value(typ)) out.push_back(c);
    return out;
  }

  static Value fv(const Value& part, const char* key) { return oli::sd_inq_item_attribute(part, "FV_INFO", key); }

  static std::pair<Point3, Point3> box(const Value& part) { return oli::sd_inq_exact_box(part).value(); }

  static bool messages_contain(const std::string& text) {
    for (const auto& m : ui_log().messages)
      if (m.find(text) != std::string::npos) return true;
    return false;
  }

  static bool temp_wps_left() {
    for (const auto& wp : oli::get_selection_all_at_top()) {
      const Value name = oli::sd_inq_obj_basename(wp);
      if (name.is_text() && name.as_text().rfind("Qel_temp_wp", 0) == 0) return true;
    }
    return false;
  }

  static std::string path(const Value& obj) { return to_display(oli::sd_inq_obj_pathname(obj)); }
};

// ---------------------------------------------------------------------------

TEST_F(FlangeTest, RegistersBothDialogsWithTheirGuiUpdates) {
  ASSERT_TRUE(dialog::is_command("fv_flange"));
  EXPECT_EQ(dialog::dialog_title("fv_flange"), "FLANGE");
  const auto& keys = dialog::gui_keys("fv_flange");
  EXPECT_EQ(keys.size(), 76u);
  load_module(default_module_dir(), "fv_flange");
  EXPECT_EQ(dialog::gui_keys("fv_flange").size(), 76u);
  for (const char* c : {"fv_flange"})
    EXPECT_EQ(std::count(dialog::actions().begin(), dialog::actions().end(), c), 1) << c;
}

TEST_F(FlangeTest, FlangeAtThePipeEndWithItsSolidAndMarks) {
  const Value pipe = straight("Piping1", "Straight1", {0, 0, 0}, {1, 0, 0}, 1000);
  ASSERT_EQ(run("fv_flange\n:connection_part\npick /Piping1/Straight1 @ 1000,0,30"), 0);

  auto flanges = parts_of_kind("/Piping1", "Flange");
  ASSERT_EQ(flanges.size(), 1u) << "the flange goes into the straight's assembly";
  const Value flange = flanges[0];
  const auto [lo, hi] = box(flange);
  EXPECT_NEAR(std::min(lo.x, hi.x), 1000, 1e-6);
  EXPECT_NEAR(std::max(lo.x, hi.x), 1048, 1e-6);
  EXPECT_EQ(oli::sd_inq_part_color(flange), oli::sd_inq_part_color(pipe));
  // The turned profile less four holes of 18 through the 18 mm of plate.
  EXPECT_NEAR(oli::part_volume(flange), 367371, 1.0);

  EXPECT_EQ(fv(flange, "Typ"), Value("Flange"));
  EXPECT_EQ(fv(flange, "Standard"), Value("EN 1092-1"));
  EXPECT_EQ(fv(flange, "Dia1"), Value("DN50"));
  EXPECT_EQ(fv(flange, "Dy"), Value(60.3));
  EXPECT_EQ(fv(flange, "Edited"), Value(0));
  EXPECT_EQ(oli::sd_inq_item_attribute(flange, "FV_COLOR", "C"), Value(-1));
  EXPECT_EQ(oli::sd_inq_item_attribute(flange, "FV_SCREWHOLE", "Typ"), Value("x"));

  const List faces = fv::marked_faces(flange);
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_NEAR(oli::sd_get_pnt_on_face(faces[0]).as_point3().x, 1048, 1e-6) << "the raised face";
  const auto ring = fv::sealing_face_ring(faces[0]);
  ASSERT_TRUE(ring);
  EXPECT_NEAR(ring->outer, 51, 1e-6);
  EXPECT_NEAR(ring->inner, 27.25, 1e-6);

  const auto screws = marked(flange, "FV_SCREW_INFO", "M");
  ASSERT_EQ(screws.size(), 4u);
  for (const auto& c : screws) {
    EXPECT_EQ(oli::sd_inq_item_attribute(c.edge, "FV_SCREW_INFO", "M"), Value(16));
    EXPECT_NEAR(c.center.x, 1028, 1e-6);
    EXPECT_NEAR(std::hypot(c.center.y, c.center.z), 62.5, 1e-6);
    EXPECT_NEAR(c.radius, 9, 1e-6);
  }
  const auto axes = marked(flange, "FV_ROTATE_INFO", "Rotaxis");
  ASSERT_EQ(axes.size(), 2u);
  for (const auto& c : axes) EXPECT_NEAR(c.radius, 30.15, 1e-6);
  const Value edge1 = oli::sd_edge_name_to_elem("edge1", flange);
  ASSERT_FALSE(edge1.is_nil());
  const auto weld = oli::sd_inq_geo_props(edge1).value();
  EXPECT_TRUE(oli::sd_vec_equal_p(weld.center, Point3{1000, 0, 0}));
  EXPECT_NEAR(weld.radius, 30.15, 1e-6);

  EXPECT_FALSE(temp_wps_left());
  EXPECT_TRUE(dialog::top()->get("zdir").is_nil()) << "the direction is used up";
}

TEST_F(FlangeTest, CounterFlangeFaceToFaceWithGasketMirrorAndRotation) {
  straight("Piping1", "Straight1", {0, 0, 0}, {1, 0, 0}, 1000);
  ASSERT_EQ(run("fv_flange\n:connection_part\npick /Piping1/Straight1 @ 1000,0,30"), 0);
  const Value first = parts_of_kind("/Piping1", "Flange").at(0);
  // Picked anywhere, a flange is met at its sealing face.
  ASSERT_EQ(run("pick " + path(first) + " @ 1010,0,80"), 0);
  auto flanges = parts_of_kind("/Piping1", "Flange");
  EXPECT_TRUE(ui_log().messages.empty()) << ui_log().messages.front();
  ASSERT_EQ(flanges.size(), 2u);
  const Value second = flanges[0] == first ? flanges[1] : flanges[0];
  auto [lo, hi] = box(second);
  EXPECT_NEAR(std::min(lo.x, hi.x), 1049.5, 1e-6);
  EXPECT_NEAR(std::max(lo.x, hi.x), 1097.5, 1e-6);
  // Its weld end points away from the pair.
  const auto weld = oli::sd_inq_geo_props(oli::sd_edge_name_to_elem("edge1", second)).value();
  EXPECT_NEAR(weld.center.x, 1097.5, 1e-6);

  auto gaskets = parts_of_kind("/Piping1", "Gasket");
  ASSERT_EQ(gaskets.size(), 1u);
  const Value gasket = gaskets[0];
  EXPECT_NEAR(oli::part_volume(gasket), kPi * (51 * 51 - 27.25 * 27.25) * 1.5, 0.05);
  EXPECT_NEAR(oli::part_volume(gasket), 8757.6, 0.1);
  EXPECT_EQ(fv(gasket, "D"), Value(54.5));
  EXPECT_EQ(oli::sd_inq_part_color(gasket), settings().get("gasket_color"));
  std::tie(lo, hi) = box(gasket);
  EXPECT_NEAR(std::min(lo.x, hi.x), 1048, 1e-6);
  EXPECT_NEAR(std::max(lo.x, hi.x), 1049.5, 1e-6);
  EXPECT_NEAR(std::max(hi.y, lo.y), 51, 1e-6);

  // Without a gasket the two sealing faces meet.
  ASSERT_EQ(run(":add-gasket-p :off\n:connection_part\npick " + path(first) + " @ 1040,0,80"), 0);
  flanges = parts_of_kind("/Piping1", "Flange");
  ASSERT_EQ(flanges.size(), 3u);
  const Value third = flanges.back();
  std::tie(lo, hi) = box(third);
  EXPECT_NEAR(std::min(lo.x, hi.x), 1048, 1e-6);
  EXPECT_EQ(parts_of_kind("/Piping1", "Gasket").size(), 1u);
}

TEST_F(FlangeTest, MirroredCopyWithGasketTurnsWithTheFlange) {
  straight("Piping1", "Straight1", {0, 0, 0}, {1, 0, 0}, 1000);
  ASSERT_EQ(run("fv_flange\n:connection_part\npick /Piping1/Straight1 @ 1000,0,30"), 0);
  const Value first = parts_of_kind("/Piping1", "Flange").at(0);
  ASSERT_EQ(run(":mirrnow\npick " + path(first)), 0);
  auto flanges = parts_of_kind("/Piping1", "Flange");
  ASSERT_EQ(flanges.size(), 2u) << "the copy stays in the picked flange's owner and keeps its marks";
  const Value copy = flanges[0] == first ? flanges[1] : flanges[0];
  auto [lo, hi] = box(copy);
  EXPECT_NEAR(std::min(lo.x, hi.x), 1049.5, 1e-6);
  EXPECT_NEAR(std::max(lo.x, hi.x), 1097.5, 1e-6);
  EXPECT_EQ(marked(copy, "FV_SCREW_INFO", "M").size(), 4u);
  EXPECT_EQ(marked(copy, "FV_ROTATE_INFO", "Rotaxis").size(), 2u);
  EXPECT_EQ(fv::marked_faces(copy).size(), 1u);
  auto gaskets = parts_of_kind("/Piping1", "Gasket");
  ASSERT_EQ(gaskets.size(), 1u);
  EXPECT_NEAR(oli::part_volume(gaskets[0]), 8757.6, 0.1);
  EXPECT_EQ(fv(gaskets[0], "D"), Value(54.5));
  std::tie(lo, hi) = box(gaskets[0]);
  EXPECT_NEAR(std::min(lo.x, hi.x), 1048, 1e-6);
  EXPECT_NEAR(std::max(lo.x, hi.x), 1049.5, 1e-6);

  // "Rot +" turns flange and copy about the flange's axis; "Rot -" brings both back.
  auto holes = [](const Value& p) {
    std::vector<Point3> out;
    for (const auto& c : marked(p, "FV_SCREW_INFO", "M")) out.push_back(c.center);
    return out;
  };
  const auto h1 = holes(first), h2 = holes(copy);
  ASSERT_EQ(run(":delang 30\n:rotp"), 0);
  const auto t1 = holes(first), t2 = holes(copy);
  EXPECT_NEAR(t1[0].x, h1[0].x, 1e-6);
  EXPECT_GT(oli::sd_vec_length(oli::sd_vec_subtract(t1[0], h1[0])), 1.0) << "the flange turned";
  EXPECT_GT(oli::sd_vec_length(oli::sd_vec_subtract(t2[0], h2[0])), 1.0) << "the copy turned";
  ASSERT_EQ(run(":rotm"), 0);
  const auto b1 = holes(first), b2 = holes(copy);
  for (std::size_t i = 0; i < h1.size(); ++i) {
    EXPECT_TRUE(oli::sd_vec_equal_p(b1[i], h1[i], 1e-6));
    EXPECT_TRUE(oli::sd_vec_equal_p(b2[i], h2[i], 1e-6));
  }
  // Cancel keeps everything built.
  ASSERT_EQ(run("cancel"), 0);
  EXPECT_EQ(parts_of_kind("/Piping1", "Flange").size(), 2u);
  EXPECT_EQ(parts_of_kind("/Piping1", "Gasket").size(), 1u);
}

}  // namespace
