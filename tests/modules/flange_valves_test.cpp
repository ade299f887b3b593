// The flanged valves (handwheel, handle, gearbox), driven by journals as a
// designer would: free valves with their solids, flanges and marks, the same
// valve at any placement, the connection to a flange built by fv_flange with
// its gasket, turning, Delete Last, Next and Cancel, the flange table choices,
// and refused input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fv/flange_body.hpp"
#include "host/dialog/engine.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/persistent.hpp"
#include "host/registry.hpp"
#include "host/text.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "module_journal_test.hpp"

using namespace host;

namespace {

struct Circle {
  Value edge;
  Point3 center;
  double radius;
};

std::vector<Circle> marked_edges(const Value& part, const char* attr, const char* key) {
  std::vector<Circle> out;
  for (const auto& e : oli::get_selection_in_part(SelType::Arc3d, part, true))
    if (!oli::sd_inq_item_attribute(e, attr, key).is_nil())
      if (auto g = oli::sd_inq_geo_props(e)) out.push_back({e, k2::sd_circle_center(*g), k2::sd_circle_radius(*g)});
  return out;
}

class FlangeValveTest : public ModuleJournalTest {
 protected:
  FlangeValveTest()
      : ModuleJournalTest("flange_valves",
                          {"fv_common", "fv_polygon_pipe", "fv_straight", "fv_flange", "fv_flange_valves"}) {}

  static std::vector<Value> parts_of_kind(const char* typ, const std::string& assy = "/") {
    std::vector<Value> out;
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj(assy)))
      if (oli::sd_inq_item_attribute(c, "FV_INFO", "Typ") == Value(typ)) out.push_back(c);
    return out;
  }
  static std::pair<Point3, Point3> box(const Value& part) { return oli::sd_inq_exact_box(part).value(); }
  static std::string path(const Value& obj) { return to_display(oli::sd_inq_obj_pathname(obj)); }

  // Nothing of a build's helpers is left: no helper part or flange part at the
  // root and no temporary workplane.
  static void expect_no_helpers() {
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/"))) {
      const std::string name = oli::sd_inq_obj_basename(c).as_text();
      for (const char* p : {"qel_", "Speiche_", "Qel_temp_wp", "Flange"}) EXPECT_NE(name.rfind(p, 0), 0u) << name;
    }
  }
};

// ---------------------------------------------------------------------------

TEST_F(FlangeValveTest, RegistersThreeDialogsWithTheirGuiUpdatesAndFlangeTypes) {
  struct Case {
    const char* command;
    const char* title;
    std::size_t keys, items;
    const char* first_separator;
  };
  for (const Case& c : {Case{"fv_flange_valve_handwheel", "Flange Valve Handwheel", 104, 39, "title-324"},
                        Case{"fv_flange_valve_handle", "Flange Valve Handle", 104, 39, "title-335"},
                        Case{"fv_flange_valve_gearbox", "Flange Valve Gearbox", 108, 40, "title-346"}}) {
    SCOPED_TRACE(c.command);
    ASSERT_TRUE(dialog::is_command(c.command));
    EXPECT_EQ(dialog::dialog_title(c.command), c.title);
    EXPECT_EQ(dialog::gui_keys(c.command).size(), c.keys);
    const Value panel = dialog::panel_description(c.command);
    ASSERT_TRUE(panel.is_list() && panel.as_list().size() == 2);
    EXPECT_EQ(panel.as_list()[1].as_list().size(), c.items);
    EXPECT_NE(to_display(panel).find(oli::sd_string_upcase(c.first_separator)), std::string::npos);
    // Seven flange types, each once.
    const Value types = plist_get(dialog::range_plist(c.command), Value::kw("flange_normreihe"));
    ASSERT_TRUE(types.is_list());
    std::vector<std::string> names;
    for (const auto& t : types.as_list()) names.push_back(t.as_text());
    EXPECT_EQ(names.size(), 7u);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  }
  const auto& keys = dialog::gui_keys("fv_flange_valve_gearbox");
  for (const char* k : {"pers::fv_flange_valve_gearbox-top-opt->wheel_at_x",
                        "pers::on-fv_flange_valve_gearbox-add-gasket-p->top-prompt",
                        "pers::fv_flange_valve_gearbox->complete-button-focus"})
    EXPECT_NE(std::find(keys.begin(), keys.end(), k), keys.end()) << k;
  EXPECT_EQ(settings().get("din_blind_stainless_ranges").as_list().size(), 4u);
  EXPECT_EQ(settings().get("ansi_ranges").as_list().size(), 7u);
}

// DIN DN50 60.3 x 2.9 with EN 1092-1 PN25 flanges (h 48, f 20, four holes 18
// on K 125), L 300 along +x from the origin.
TEST_F(FlangeValveTest, EachKindBuildsItsValveWithBothFlangesAndTheirMarks) {
  struct Case {
    std::string journal;
    const char* typ;
    double volume;
    Point3 lo, hi;
    std::vector<std::pair<const char*, double>> stored;
  };
  const Case cases[] = {
      {"fv_flange_valve_handwheel :wheel_at_h 300 :wheel_dia 300 :pipelen 300", "F_VALVE_WHEEL", 1569085,
       {0, -82.5, -150}, {300, 300, 150}, {{"WHEEL_HANDLE_H", 300}, {"WHEEL_HANDLE_DIA", 300}}},
      {"fv_flange_valve_handle :wheel_at_h 150 :wheel_rad 200 :pipelen 300", "F_VALVE_HANDLE", 1415190,
       {0, -82.5, -82.5}, {350, 146, 82.5}, {{"VALVE_HANDLE_H", 150}, {"VALVE_HANDLE_RAD", 200}}},
      {"fv_flange_valve_gearbox :wheel_at_h 150 :wheel_dia 200 :wheel_at_x 100 :pipelen 300", "F_VALVE_GEARBOX",
       1711799, {0, -82.5, -105}, {300, 250, 82.5},
       {{"VALVE_GEARBOX_H", 150}, {"VALVE_GEARBOX_DIA", 200}, {"VALVE_GEARBOX_X", 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typ);
    ui_log().clear();
    ASSERT_EQ(run(c.journal + "\n:origin 0,0,0\n:zdir\ndir 1,0,0"), 0);
    for (const auto& m : ui_log().messages) ADD_FAILURE() << m;
    const auto valves = parts_of_kind(c.typ);
    ASSERT_EQ(valves.size(), 1u);
    const Value v = valves[0];
    EXPECT_NEAR(oli::part_volume(v), c.volume, c.volume * 0.005);
    const auto [lo, hi] = box(v);
    for (auto [got, want] : {std::pair{lo.x, c.lo.x}, {lo.y, c.lo.y}, {lo.z, c.lo.z}, {hi.x, c.hi.x},
                             {hi.y, c.hi.y}, {hi.z, c.hi.z}})
      EXPECT_NEAR(got, want, 0.05);
    EXPECT_EQ(fv(v, "Standard"), Value("DIN"));
    EXPECT_EQ(fv(v, "Dia1"), Value("DN50"));
    EXPECT_EQ(fv(v, "Dy"), Value(60.3));
    EXPECT_EQ(fv(v, "t"), Value(2.9));
    EXPECT_EQ(oli::sd_inq_item_attribute(v, "FV_INFO", "Len"), Value());
    // The sealing faces lie in the valve's end planes.
    std::vector<double> faces;
    for (const auto& f : fv::marked_faces(v)) faces.push_back(oli::sd_get_pnt_on_face(f).as_point3().x);
    std::sort(faces.begin(), faces.end());
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_NEAR(faces[0], 0, 1e-6);
    EXPECT_NEAR(faces[1], 300, 1e-6);
    // Four holes per flange on the back faces (x 20 and 280), at 45 degrees
    // and so on from u (+y), aligned with a mating flange's.
    const auto screws = marked_edges(v, "FV_SCREW_INFO", "M");
    ASSERT_EQ(screws.size(), 8u);
    for (const auto& s : screws) {
      EXPECT_EQ(oli::sd_inq_item_attribute(s.edge, "FV_SCREW_INFO", "M"), Value(16));
      EXPECT_TRUE(std::abs(s.center.x - 20) < 1e-6 || std::abs(s.center.x - 280) < 1e-6) << s.center.x;
      EXPECT_NEAR(std::abs(s.center.y), 62.5 / std::sqrt(2.0), 1e-6);
      EXPECT_NEAR(std::abs(s.center.z), 62.5 / std::sqrt(2.0), 1e-6);
    }
    EXPECT_GE(marked_edges(v, "FV_ROTATE_INFO", "Rotaxis").size(), 2u);
    for (const auto& [key, value] : c.stored)
      EXPECT_EQ(oli::sd_get_persistent_data("Fluvane", key, Value()), Value(value)) << key;
    expect_no_helpers();
    EXPECT_EQ(top_workplanes(), 0);
    ASSERT_EQ(run("complete"), 0);
    ASSERT_FALSE(dialog::running());
  }
}

// The same gearbox valve wherever it is placed (volume within 0.01 %).
TEST_F(FlangeValveTest, GearboxValveIsTheSameAtAnyPlacement) {
  ASSERT_EQ(run("fv_flange_valve_gearbox :wheel_at_h 150 :wheel_dia 200 :wheel_at_x 100 :pipelen 300"), 0);
  const Point3 places[] = {{0, 0, 0}, {0, 500, 0}, {0, 1000, 0}, {0, 2000, 0}, {123.4, 567.8, -91.2}};
  for (const Point3& p : places) {
    SCOPED_TRACE(to_display(Value(p)));
    ui_log().clear();
    ASSERT_EQ(run(":origin " + to_display(Value(p.x)) + "," + to_display(Value(p.y)) + "," + to_display(Value(p.z)) +
                  "\n:zdir\ndir 1,0,0\n:next"),
              0);
    for (const auto& m : ui_log().messages) ADD_FAILURE() << m;
  }
  const auto valves = parts_of_kind("F_VALVE_GEARBOX");
  ASSERT_EQ(valves.size(), std::size(places));
  // The spokes reach the rim's tube centre (fv/valve.cpp), a little more than
  // spokes that only touch the rim.
  const double first = oli::part_volume(valves[0]);
  EXPECT_NEAR(first, 1711799, 1711799 * 0.005);
  for (std::size_t i = 0; i < valves.size(); ++i) {
    EXPECT_NEAR(oli::part_volume(valves[i]), first, first * 1e-4);
    const auto [lo, hi] = box(valves[i]);
    EXPECT_NEAR(hi.y - lo.y, 332.5, 1e-3);
    EXPECT_NEAR(hi.z - lo.z, 187.5, 1e-3);
  }
}

}  // namespace
