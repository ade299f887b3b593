// The stretch command fv_stretch_simple_straight, driven by journals on runs
// the pipe-run command builds: the middle straight of a U moved to a point, by
// a drag of its polestar, to a pipe and back to a workplane, its elbows
// following and the legs changing length, and the runs it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "host/dialog/engine.hpp"
#include "host/dialog/preview.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/tree.hpp"
#include "host/geom/frame.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "module_journal_test.hpp"

using namespace host;

namespace {

class StretchTest : public ModuleJournalTest {
 protected:
  StretchTest() : ModuleJournalTest("stretch", {"fv_common", "fv_polygon_pipe", "fv_modify"}) {}

  // A run through the points with bends of radius 150; answers its assembly.
  Value route(const std::string& points) {
    const List before = oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/"));
    const auto space = points.find(' ');
    EXPECT_EQ(run("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :filrad 150 :pnt1 " +
                  points.substr(0, space) + " :pntx" + points.substr(space) + "\ncomplete"),
              0);
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")))
      if (oli::sd_inq_assembly_p(c) && std::find(before.begin(), before.end(), c) == before.end()) return c;
    ADD_FAILURE() << "no run built";
    return {};
  }
  static std::vector<Value> of_kind(const Value& assy, const char* kind) {
    std::vector<Value> out;
    for (const auto& c : oli::sd_inq_obj_children(assy))
      if (oli::sd_inq_item_attribute(c, "FV_INFO", "Typ") == Value(kind)) out.push_back(c);
    return out;
  }
  static std::string path(const Value& v) { return oli::sd_inq_obj_pathname(v).as_text(); }
};

TEST_F(StretchTest, MiddleStraightMovesToAPointAndBackToAWorkplaneWithItsElbowsAndLegs) {
  EXPECT_EQ(dialog::gui_keys("fv_stretch_simple_straight").size(), 39u);
  const Value assy = route("0,0,1000 0,0,0 1000,0,0 1000,0,1000");
  auto straights = of_kind(assy, "STRAIGHT");
  ASSERT_EQ(straights.size(), 3u);
  const double area = M_PI / 4 * (60.3 * 60.3 - 54.5 * 54.5);
  Value middle;
  for (const auto& s : straights)
    if (std::abs(oli::part_volume(s) - 700 * area) < 1) middle = s;
  ASSERT_FALSE(middle.is_nil()) << "the middle straight runs 150..850";

  ASSERT_EQ(run("fv_stretch_simple_straight\n:aface\npick " + path(middle) + " @ 500,0,30.15"), 0);
  const Point3 anchor = dialog::top()->get("anchor1").as_point3();
  EXPECT_NEAR(std::hypot(anchor.x - 500, anchor.y, anchor.z), 0, 1e-6) << "the anchor is the middle";
  ASSERT_EQ(run(":to_pnt 500,0,300"), 0);
  auto box = *oli::sd_inq_exact_box(middle);
  EXPECT_NEAR(box.first.z, 300 - 30.15, 1e-6);
  for (const auto& e : of_kind(assy, "ELBOW")) EXPECT_NEAR(oli::sd_inq_exact_box(e)->first.z, 300 - 30.15, 1e-6);
  for (const auto& s : straights)
    if (s != middle) { EXPECT_NEAR(oli::part_volume(s), 287622, 5) << "the legs are 550 long"; }

  // A new anchor position moves it to z 200, a workplane at z 0 back.
  ASSERT_EQ(run(":newpos 500,0,200"), 0);
  EXPECT_NEAR(oli::sd_inq_exact_box(middle)->first.z, 200 - 30.15, 1e-6);
  elan_ui::create_workplane_pt_dir({0, 0, 0}, {0, 0, 1}, {.name = "Floor", .owner = {}});
  ASSERT_EQ(run(":to_wp\npick /Floor\ncomplete"), 0);
  EXPECT_NEAR(oli::sd_inq_exact_box(middle)->first.z, -30.15, 1e-6);
  for (const auto& s : straights)
    if (s != middle) { EXPECT_NEAR(oli::part_volume(s), 850 * area, 5); }
}

TEST_F(StretchTest, DragOfThePolestarMovesTheStraightAndThePolestarFollows) {
  EXPECT_EQ(dialog::gui_keys("fv_stretch_simple_straight").size(), 39u);
  const Value assy = route("0,0,1000 0,0,0 1000,0,0 1000,0,1000");
  const double area = M_PI / 4 * (60.3 * 60.3 - 54.5 * 54.5);
  const auto straights = of_kind(assy, "STRAIGHT");
  Value middle;
  for (const auto& s : straights)
    if (std::abs(oli::part_volume(s) - 700 * area) < 1) middle = s;
  ASSERT_FALSE(middle.is_nil());
  const auto legs_are = [&](double length) {
    for (const auto& s : straights)
      if (s != middle) { EXPECT_NEAR(oli::part_volume(s), length * area, 5) << "legs of " << length; }
  };
  const auto polestar_at = [](const Point3& at) {
    const auto stars = preview::polestars();
    ASSERT_EQ(stars.size(), 1u);
    EXPECT_NEAR(oli::sd_vec_length(oli::sd_vec_subtract(stars[0].origin, at)), 0, 1e-6);
    ASSERT_EQ(stars[0].components.size(), 1u) << "one line along the move";
    const Value dir = plist_get(stars[0].components[0].as_plist(), Value::kw("dir"));
    ASSERT_TRUE(dir.is_point3());
    EXPECT_NEAR(std::abs(dir.as_point3().z), 1, 1e-9);
  };

  ASSERT_EQ(run("fv_stretch_simple_straight\n:aface\npick " + path(middle) + " @ 500,0,30.15"), 0);
  polestar_at({500, 0, 0});
  ASSERT_EQ(run(":to_pnt 500,0,300"), 0);
  polestar_at({500, 0, 300});
  legs_are(550);
  EXPECT_TRUE(dialog::top()->get("to_pnt").is_nil()) << "the target field is empty again";

  ASSERT_EQ(run(":polestar_pick1\ndrag 0,0,-100"), 0);
  EXPECT_NEAR(oli::sd_inq_exact_box(middle)->first.z, 200 - 30.15, 1e-6);
  for (const auto& e : of_kind(assy, "ELBOW")) EXPECT_NEAR(oli::sd_inq_exact_box(e)->first.z, 200 - 30.15, 1e-6);
  ASSERT_TRUE(dialog::top()->get("anchor1").is_point3());
  EXPECT_NEAR(oli::sd_vec_length(oli::sd_vec_subtract(dialog::top()->get("anchor1").as_point3(), {500, 0, 200})), 0,
              1e-6);
  polestar_at({500, 0, 200});
  EXPECT_TRUE(preview::quickviews().empty()) << "the preview ends with the drag";
  legs_are(650);

  // A typed anchor moves only the polestar; the next drag moves the straight
  // by its translation from where it stands.
  ASSERT_EQ(run(":anchor1 500,0,250"), 0);
  polestar_at({500, 0, 250});
  EXPECT_NEAR(oli::sd_inq_exact_box(middle)->first.z, 200 - 30.15, 1e-6);
  ASSERT_EQ(run(":polestar_pick1\ndrag 0,0,50"), 0);
  EXPECT_NEAR(oli::sd_inq_exact_box(middle)->first.z, 250 - 30.15, 1e-6);
  polestar_at({500, 0, 300});

  elan_ui::create_workplane_pt_dir({0, 0, 0}, {0, 0, 1}, {.name = "Floor", .owner = {}});
  ASSERT_EQ(run(":to_wp\npick /Floor"), 0);
  EXPECT_NEAR(oli::sd_inq_exact_box(middle)->first.z, -30.15, 1e-6);
  legs_are(850);
  ASSERT_EQ(run("complete"), 0);
  EXPECT_TRUE(preview::polestars().empty());
  EXPECT_TRUE(preview::quickviews().empty());
}

TEST_F(StretchTest, ToPipeBringsTheAxisLevelWithAPipeSquareToTheMove) {
  const Value assy = route("0,0,1000 0,0,0 1000,0,0 1000,0,1000");
  Value middle;
  for (const auto& s : of_kind(assy, "STRAIGHT"))
    if (oli::sd_inq_exact_box(s)->second.x > 500 && oli::sd_inq_exact_box(s)->first.x < 500) middle = s;
  ASSERT_FALSE(middle.is_nil());
  // Along y at z 400 (square to the move), and one rising along z.
  const Value level = straight("Other", "Level", {500, -1000, 400}, {0, 1, 0}, 500);
  const Value rising = straight("Other", "Rising", {3000, 0, 0}, {0, 0, 1}, 500);
  ASSERT_EQ(run("fv_stretch_simple_straight\n:aface\npick " + path(middle) + " @ 500,0,30.15"), 0);
  struct Case {
    std::string pick;
    const char* message;  // nullptr: the move is made
    double z;             // the straight's axis afterwards
  };
  const Case cases[] = {
      {path(rising) + " @ 3030.15,0,200", "Selected object ist not perpendicular to the running direction !", 0},
      {path(level) + " @ 500,-800,430.15", nullptr, 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pick);
    ui_log().clear();
    ASSERT_EQ(run(":to_pipe\npick " + c.pick), 0);
    if (c.message) { EXPECT_TRUE(messages_contain(c.message)); }
    EXPECT_NEAR(oli::sd_inq_exact_box(middle)->first.z, c.z - 30.15, 1e-6);
    EXPECT_TRUE(dialog::top()->get("to_pipe").is_nil());
  }
  ASSERT_EQ(run("cancel"), 0);
  EXPECT_NEAR(oli::sd_inq_exact_box(middle)->first.z, 400 - 30.15, 1e-6) << "Cancel takes nothing back";
}

TEST_F(StretchTest, RefusesARunItCannotStretchWhole) {
  struct Case {
    const char* points;
    const char* message;
  };
  for (const Case c :
       {Case{"0,0,0 1000,0,0 2000,0,0",
             "You can only move straight pipes which are connected :\n- Both ends to elbows or \n- one end"},
        Case{"0,0,1000 0,0,0 1000,0,0 1000,1000,0", "elbows on both sides must have the same direction !"}}) {
    SCOPED_TRACE(c.points);
    const Value assy = route(c.points);
    Value middle;
    double best = 1e18;
    // The straight nearest (500,0,0) is the middle one.
    for (const auto& s : of_kind(assy, "STRAIGHT")) {
      const auto b = *oli::sd_inq_exact_box(s);
      const double dx = (b.first.x + b.second.x) / 2 - 500, dz = (b.first.z + b.second.z) / 2;
      if (dx * dx + dz * dz < best) best = dx * dx + dz * dz, middle = s;
    }
    const double before = oli::part_volume(middle);
    ui_log().clear();
    ASSERT_EQ(run("fv_stretch_simple_straight\n:aface\npick " + path(middle) + " @ 500,0,30.15"), 0);
    EXPECT_GT(run(":to_pnt 500,0,300"), 0) << "no target before an accepted straight";
    ASSERT_EQ(run("cancel"), 0);
    EXPECT_TRUE(messages_contain(c.message));
    EXPECT_NEAR(oli::sd_inq_exact_box(middle)->first.z, -30.15, 1e-6) << "nothing moved";
    EXPECT_NEAR(oli::part_volume(middle), before, 1e-6);
  }
}

TEST_F(StretchTest, StraightWithOneElbowAndAFreeEndMovesAlsoWithACapThere) {
  const Value assy = route("0,0,1000 0,0,0 1000,0,0");
  Value free_leg, leg;
  for (const auto& s : of_kind(assy, "STRAIGHT"))
    (oli::sd_inq_exact_box(s)->second.x > 500 ? free_leg : leg) = s;
  ASSERT_FALSE(free_leg.is_nil());
  ASSERT_FALSE(leg.is_nil());
  const double area = M_PI / 4 * (60.3 * 60.3 - 54.5 * 54.5);

  ASSERT_EQ(run("fv_stretch_simple_straight\n:aface\npick " + path(free_leg) + " @ 500,0,30.15\n:to_pnt 0,0,300\ncomplete"),
            0);
  EXPECT_NEAR(oli::sd_inq_exact_box(free_leg)->first.z, 300 - 30.15, 1e-6);
  EXPECT_NEAR(oli::part_volume(leg), 550 * area, 5);

  // A cap is no neighbour the connection lookup reports: that end counts as
  // free and the straight moves away from the cap.
  const Value cap = straight(oli::sd_inq_obj_basename(assy).as_text(), "Cap", {1000, 0, 300}, {1, 0, 0}, 20);
  oli::sd_attach_item_attribute(cap, "FV_INFO", List{"Typ", "CAP"});
  ui_log().clear();
  ASSERT_EQ(run("fv_stretch_simple_straight\n:aface\npick " + path(free_leg) + " @ 500,0,330.15\n:to_pnt 0,0,0\ncancel"),
            0);
  EXPECT_FALSE(messages_contain("- one end to an elbow and the other end is free !"));
  EXPECT_NEAR(oli::sd_inq_exact_box(free_leg)->first.z, -30.15, 1e-6);
  EXPECT_NEAR(oli::sd_inq_exact_box(cap)->first.z, 300 - 30.15, 1e-6) << "the cap stays";
}

// The split's reference planes on an elbow: one per end, normal to that end's
// axis, through the corner of the run; a distance from one cuts the next leg.
TEST_F(StretchTest, SplitReferencePlanesOnAnElbowStandAtTheRunsCorner) {
  const Value assy = route("0,0,1000 0,0,0 1000,0,0");
  const Value before = elan_ui::create_workplane_pt_dir({0, 0, -500}, {0, 0, 1}, {.name = "Base", .owner = {}});
  const auto elbows = of_kind(assy, "ELBOW");
  ASSERT_EQ(elbows.size(), 1u);
  // Outside of the bend at 45 degrees: torus centre (150, 0, 150), 180.15 out.
  const double o = 150 - 180.15 * std::sqrt(0.5);
  ASSERT_EQ(run("fv_split_pipe_with_ref\n:create_refplanes\npick " + path(elbows[0]) + " @ " + std::to_string(o) +
                ",0," + std::to_string(o)),
            0);
  EXPECT_EQ(oli::sd_inq_curr_wp(), before);
  Value across_x;
  int planes = 0;
  for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/"))) {
    if (!oli::sd_inq_workplane_p(c) || c == before) continue;
    ++planes;
    const auto& f = wp_frame(c);
    EXPECT_NEAR(std::hypot(f.origin().x, f.origin().y, f.origin().z), 0, 1e-6) << "through the corner";
    if (std::abs(std::abs(f.w().x) - 1) < 1e-9) across_x = c;
    else EXPECT_NEAR(std::abs(f.w().z), 1, 1e-9);
  }
  EXPECT_EQ(planes, 2);
  ASSERT_FALSE(across_x.is_nil());
  Value leg;
  for (const auto& s : of_kind(assy, "STRAIGHT"))
    if (oli::sd_inq_exact_box(s)->second.x > 500) leg = s;
  ASSERT_EQ(run(":use-refplane\npick " + path(across_x) + "\npick " + path(leg) + " @ 500,0,30.15\n300\n:next\ncomplete"),
            0);
  const double area = M_PI / 4 * (60.3 * 60.3 - 54.5 * 54.5);
  // The leg ran 150..1000; cut at x 300 it keeps 300..1000 and loses 150..300.
  EXPECT_NEAR(oli::part_volume(leg), 700 * area, 5) << "cut 300 from the corner";
  EXPECT_EQ(of_kind(assy, "STRAIGHT").size(), 3u);
  EXPECT_EQ(top_workplanes(), 1);
}

}  // namespace
