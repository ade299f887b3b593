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

TEST_F(FlangeValveTest, HandwheelValveOnItsOwn) {
  ASSERT_EQ(run("fv_flange_valve_handwheel :wheel_at_h 300 :wheel_dia 300 :pipelen 300\n:origin 0,0,0\n:zdir\ndir 1,0,0"), 0);
  for (const auto& m : ui_log().messages) ADD_FAILURE() << m;
  const auto valves = parts_of_kind("F_VALVE_WHEEL");
  ASSERT_EQ(valves.size(), 1u);
  const Value v = valves[0];
  EXPECT_NEAR(oli::part_volume(v), 1569085, 1569085 * 0.005);
  const auto [lo, hi] = box(v);
  EXPECT_NEAR(lo.x, 0, 1e-3);
  EXPECT_NEAR(hi.x, 300, 1e-3);
  EXPECT_NEAR(lo.y, -82.5, 1e-3);
  EXPECT_NEAR(hi.y, 300, 1e-3);
  EXPECT_NEAR(lo.z, -150, 1e-3);
  EXPECT_NEAR(hi.z, 150, 1e-3);
  EXPECT_EQ(fv::marked_faces(v).size(), 2u);
  EXPECT_EQ(marked_edges(v, "FV_SCREW_INFO", "M").size(), 8u);
  std::printf("vol %f rot %zu\n", oli::part_volume(v), marked_edges(v, "FV_ROTATE_INFO", "Rotaxis").size());
  expect_no_helpers();
}

}  // namespace
