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
#include "turned_layout.hpp"

using namespace host;

namespace {

// The tests feed journal text to run, whose answer they take as the number of errors, then measure
// the parts through their boxes and volumes. The helpers below find parts by what they are and
// where they stand, so most tests need no part names.
class StretchTest : public ModuleJournalTest {
 protected:
  // Derived fixtures pass a longer module list here; the default has just what it takes to build a
  // run and stretch it.
  explicit StretchTest(std::vector<std::string> modules = {"fv_common", "fv_polygon_pipe", "fv_modify"})
      : ModuleJournalTest("stretch", std::move(modules)) {}

  // A run through the points with bends of radius 150; answers its assembly.
  Value route(const std::string& points) {
    // The top-level objects are noted first, because the new run is recognised below only by not
    // having been there before. The text needs at least two points with a space between them:
    // "0,0,1000 0,0,0 1000,0,0" gives 0,0,1000 to :pnt1 and the rest to :pntx. Without a space,
    // substr would throw.
    const List before = oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/"));
    const auto space = points.find(' ');
    // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and cannot stand
    // in a function that answers one.
    EXPECT_EQ(run("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :filrad 150 :pnt1 " +
                  points.substr(0, space) + " :pntx" + points.substr(space) + "\ncomplete"),
              0);
    // Only direct children of the root are looked at, and the first new assembly wins, so the
    // command is expected to put its run at the top level.
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")))
      if (oli::sd_inq_assembly_p(c) && std::find(before.begin(), before.end(), c) == before.end()) return c;
    // The test is marked as failed but goes on with a nil assembly; callers have no check of their
    // own for it.
    ADD_FAILURE() << "no run built";
    return {};
  }
  // Looks one level deep only, and keeps the order of the children. The kind is read from the
  // part's FV_INFO attribute, not from its name.
  static std::vector<Value> of_kind(const Value& assy, const char* kind) {
    std::vector<Value> out;
    for (const auto& c : oli::sd_inq_obj_children(assy))
      if (oli::sd_inq_item_attribute(c, "FV_INFO", "Typ") == Value(kind)) out.push_back(c);
    return out;
  }
  static std::string path(const Value& v) { return oli::sd_inq_obj_pathname(v).as_text(); }
  // The straight of the run that spans x.
  static Value straight_across(const Value& assy, double x) {
    // Both bounds are strict. In the U used here x = 500 lies inside the middle straight
    // (150..850) only, as the legs span no more than 30.15 to either side of x = 0 and x = 1000.
    // Answers nil when no straight qualifies, so callers check for that.
    for (const auto& s : of_kind(assy, "STRAIGHT"))
      if (oli::sd_inq_exact_box(s)->second.x > x && oli::sd_inq_exact_box(s)->first.x < x) return s;
    return {};
  }
};

TEST_F(StretchTest, MiddleStraightMovesToAPointAndBackToAWorkplaneWithItsElbowsAndLegs) {
  EXPECT_EQ(dialog::gui_keys("fv_stretch_simple_straight").size(), 39u);
  const Value assy = route("0,0,1000 0,0,0 1000,0,0 1000,0,1000");
  auto straights = of_kind(assy, "STRAIGHT");
  ASSERT_EQ(straights.size(), 3u);
  // Cross-section of the pipe wall, from outer diameter 60.3 and inner 54.5: about 522.95. A
  // straight's volume divided by it is its length, which is how the tests measure lengths.
  const double area = M_PI / 4 * (60.3 * 60.3 - 54.5 * 54.5);
  Value middle;
  // Each bend takes 150 off the straights that meet it, so the middle is 1000 - 2 * 150 = 700 long
  // and the legs are 1000 - 150 = 850. Their volumes differ by some 78000, so a tolerance of 1
  // cannot confuse them.
  for (const auto& s : straights)
    if (std::abs(oli::part_volume(s) - 700 * area) < 1) middle = s;
  ASSERT_FALSE(middle.is_nil()) << "the middle straight runs 150..850";

  // The pick lies on the outside of the pipe, half the outer diameter (30.15) above its axis.
  ASSERT_EQ(run("fv_stretch_simple_straight\n:aface\npick " + path(middle) + " @ 500,0,30.15"), 0);
  // Read while the dialog is still open. The anchor has to lie on the axis at z 0, not at the
  // picked point on the surface.
  const Point3 anchor = dialog::top()->get("anchor1").as_point3();
  EXPECT_NEAR(std::hypot(anchor.x - 500, anchor.y, anchor.z), 0, 1e-6) << "the anchor is the middle";
  ASSERT_EQ(run(":to_pnt 500,0,300"), 0);
  // The lowest z of a level pipe is its axis minus 30.15, hence this form in all the height
  // checks.
  auto box = *oli::sd_inq_exact_box(middle);
  EXPECT_NEAR(box.first.z, 300 - 30.15, 1e-6);
  // An elbow's lowest point is at its level end, which has the height of the straight it joins, so
  // the same number proves that the elbow followed.
  for (const auto& e : of_kind(assy, "ELBOW")) EXPECT_NEAR(oli::sd_inq_exact_box(e)->first.z, 300 - 30.15, 1e-6);
  // With the axis at z 300 the bends end at z 450, leaving 1000 - 450 = 550 of each leg: 550 *
  // 522.95 = 287622.
  for (const auto& s : straights)
    if (s != middle) { EXPECT_NEAR(oli::part_volume(s), 287622, 5) << "the legs are 550 long"; }

  // A new anchor position moves it to z 200, a workplane at z 0 back.
  ASSERT_EQ(run(":newpos 500,0,200"), 0);
  // 200 is an absolute height; added to the 300 already reached it would give 500.
  EXPECT_NEAR(oli::sd_inq_exact_box(middle)->first.z, 200 - 30.15, 1e-6);
  elan_ui::create_workplane_pt_dir({0, 0, 0}, {0, 0, 1}, {.name = "Floor", .owner = {}});
  ASSERT_EQ(run(":to_wp\npick /Floor\ncomplete"), 0);
  EXPECT_NEAR(oli::sd_inq_exact_box(middle)->first.z, -30.15, 1e-6);
  // Back at z 0 the legs must have their first length of 850 again, so shortening and lengthening
  // cancel out.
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
  // A volume tolerance of 5 is about 0.01 of length here. The middle is left out because its own
  // length never changes in this test.
  const auto legs_are = [&](double length) {
    for (const auto& s : straights)
      if (s != middle) { EXPECT_NEAR(oli::part_volume(s), length * area, 5) << "legs of " << length; }
  };
  // An ASSERT that fails in here leaves only the lambda; the test itself goes on. The sign of the
  // line's direction is left open, since either way along z describes the same move.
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
  // An emptied field lets the same dialog take the next target without a restart.
  EXPECT_TRUE(dialog::top()->get("to_pnt").is_nil()) << "the target field is empty again";

  // The drag is relative: from z 300 by -100 to z 200, where the legs are 1000 - 200 - 150 = 650
  // long.
  ASSERT_EQ(run(":polestar_pick1\ndrag 0,0,-100"), 0);
  EXPECT_NEAR(oli::sd_inq_exact_box(middle)->first.z, 200 - 30.15, 1e-6);
  for (const auto& e : of_kind(assy, "ELBOW")) EXPECT_NEAR(oli::sd_inq_exact_box(e)->first.z, 200 - 30.15, 1e-6);
  // Checked first, because the next line reads the anchor as a point without asking.
  ASSERT_TRUE(dialog::top()->get("anchor1").is_point3());
  EXPECT_NEAR(oli::sd_vec_length(oli::sd_vec_subtract(dialog::top()->get("anchor1").as_point3(), {500, 0, 200})), 0,
              1e-6);
  polestar_at({500, 0, 200});
  EXPECT_TRUE(preview::quickviews().empty()) << "the preview ends with the drag";
  legs_are(650);

  // A typed anchor moves only the polestar; the next drag moves the straight
  // by its translation from where it stands.
  ASSERT_EQ(run(":anchor1 500,0,250"), 0);
  // From here the polestar is 50 above the straight's axis: 250 against 200. The drag by 50 takes
  // both along, to 300 and 250, so the gap remains.
  polestar_at({500, 0, 250});
  EXPECT_NEAR(oli::sd_inq_exact_box(middle)->first.z, 200 - 30.15, 1e-6);
  ASSERT_EQ(run(":polestar_pick1\ndrag 0,0,50"), 0);
  EXPECT_NEAR(oli::sd_inq_exact_box(middle)->first.z, 250 - 30.15, 1e-6);
  polestar_at({500, 0, 300});

  elan_ui::create_workplane_pt_dir({0, 0, 0}, {0, 0, 1}, {.name = "Floor", .owner = {}});
  // The move to a workplane has to be measured from the straight, not from the anchor: the
  // straight is at 250 and the anchor at 300, so a step taken from the anchor would end at z -50
  // instead of 0.
  ASSERT_EQ(run(":to_wp\npick /Floor"), 0);
  EXPECT_NEAR(oli::sd_inq_exact_box(middle)->first.z, -30.15, 1e-6);
  legs_are(850);
  ASSERT_EQ(run("complete"), 0);
  // Closing the dialog must leave no handle and no preview behind in the view.
  EXPECT_TRUE(preview::polestars().empty());
  EXPECT_TRUE(preview::quickviews().empty());
}

TEST_F(StretchTest, ToPipeBringsTheAxisLevelWithAPipeSquareToTheMove) {
  const Value assy = route("0,0,1000 0,0,0 1000,0,0 1000,0,1000");
  const Value middle = straight_across(assy, 500);
  ASSERT_FALSE(middle.is_nil());
  // Along y at z 400 (square to the move), and one rising along z.
  const Value level = straight("Other", "Level", {500, -1000, 400}, {0, 1, 0}, 500);
  // An axis along the move has no single height to bring the straight level with, so this pipe
  // serves as the refused target.
  const Value rising = straight("Other", "Rising", {3000, 0, 0}, {0, 0, 1}, 500);
  ASSERT_EQ(run("fv_stretch_simple_straight\n:aface\npick " + path(middle) + " @ 500,0,30.15"), 0);
  struct Case {
    std::string pick;
    const char* message;  // nullptr: the move is made
    double z;             // the straight's axis afterwards
  };
  // The order matters, as all cases share one open dialog: the refusal comes first and must leave
  // the straight at z 0, then the accepted pipe shows that the dialog still works after it.
  const Case cases[] = {
      {path(rising) + " @ 3030.15,0,200", "Selected object ist not perpendicular to the running direction !", 0},
      {path(level) + " @ 500,-800,430.15", nullptr, 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pick);
    // Emptied per case so that a message found below belongs to this pick.
    ui_log().clear();
    ASSERT_EQ(run(":to_pipe\npick " + c.pick), c.message ? 1 : 0);
    if (c.message) { EXPECT_TRUE(messages_contain(c.message)); }
    EXPECT_NEAR(oli::sd_inq_exact_box(middle)->first.z, c.z - 30.15, 1e-6);
    // The field is empty after a refusal as well as after a move, so another pipe can be picked at
    // once.
    EXPECT_TRUE(dialog::top()->get("to_pipe").is_nil());
  }
  ASSERT_EQ(run("cancel"), 0);
  EXPECT_NEAR(oli::sd_inq_exact_box(middle)->first.z, 400 - 30.15, 1e-6) << "Cancel takes nothing back";
}

// A target level with the straight within the tolerance for typed positions
// is a step of no length: nothing moves; one beyond it moves the straight.
TEST_F(StretchTest, ATargetLevelWithTheStraightAsTypedMovesNothing) {
  const Value assy = route("0,0,1000 0,0,0 1000,0,0 1000,0,1000");
  const Value middle = straight_across(assy, 500);
  ASSERT_FALSE(middle.is_nil());
  // The pipe's axis is 0.0008 above the straight's, so a pick on top of it is at 30.15 + 0.0008 =
  // 30.1508.
  straight("Other", "Level", {500, -1000, 0.0008}, {0, 1, 0}, 500);
  ASSERT_EQ(run("fv_stretch_simple_straight\n:aface\npick " + path(middle) + " @ 500,0,30.15"), 0);
  struct Case {
    const char* target;
    double z;  // the straight's axis afterwards
  };
  // Only the height counts: x 200 and y 300 are off the straight's axis and have no effect. Steps
  // of 0.0005 and 0.0008 are ignored, 0.002 is carried out. The cases run in this order in one
  // dialog, each starting at z 0.
  const Case cases[] = {
      {":to_pnt 200,300,0.0005", 0},
      {":to_pipe\npick /Other/Level @ 500,-800,30.1508", 0},
      {":to_pnt 200,300,0.002", 0.002},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    ASSERT_EQ(run(c.target), 0);
    // The tolerance must be far below the steps tested; with the usual 1e-6 replaced by 1e-3 a
    // wrongly made move of 0.0005 would pass.
    EXPECT_NEAR(oli::sd_inq_exact_box(middle)->first.z, c.z - 30.15, 1e-9);
  }
  ASSERT_EQ(run("cancel"), 0);
}

// The same U and target pipes typed to 4 decimals wherever the layout stands:
// a target whose ends differ in height along the move by 0.0001 is level, one
// whose ends differ by 0.5 over its 500 (1e-3 rad, beyond what typed
// directions allow) is refused.
TEST_F(StretchTest, ToPipeDecidesAlikeWhereverTheLayoutStands) {
  const double area = M_PI / 4 * (60.3 * 60.3 - 54.5 * 54.5);
  for (const Turn& t : kTurns) {
    SCOPED_TRACE(t.name);
    const Value assy = route(t.text({0, 0, 1000}) + " " + t.text({0, 0, 0}) + " " + t.text({1000, 0, 0}) + " " +
                             t.text({1000, 0, 1000}));
    // Found by volume, since boxes follow the global axes and say little about a straight in a
    // turned layout.
    Value middle;
    for (const auto& s : of_kind(assy, "STRAIGHT"))
      if (std::abs(oli::part_volume(s) - 700 * area) < 1) middle = s;
    ASSERT_FALSE(middle.is_nil());
    // Both ends are turned first and the direction and length taken from them, so the small height
    // differences of the layout survive the turn. Inside the lambda run is this vector and hides
    // the fixture's method.
    auto typed_straight = [&](const char* name, const Point3& a, const Point3& b) {
      const Point3 from = t.at(a), run = oli::sd_vec_subtract(t.at(b), from);
      return straight("Other", name, from, run, oli::sd_vec_length(run));
    };
    typed_straight("Level", {500, -1000, 400}, {500, -500, 400.0001});
    typed_straight("Sloped", {700, -1000, 600}, {700, -500, 600.5});
    ASSERT_EQ(run("fv_stretch_simple_straight\n:aface\npick " + path(middle) + " @ " + t.text({500, 0, 30.15})), 0);
    // Height of the axis in the layout's own coordinates: the circle centres are turned back and
    // their z averaged. With no circles the division gives NaN, and the comparison below fails.
    auto axis_height = [&] {
      double z = 0;
      const List circles = oli::get_selection_in_part(SelType::Circle3d, middle, true);
      for (const auto& c : circles) z += t.back(k2::sd_circle_center(*oli::sd_inq_geo_props(c))).z;
      return z / circles.size();
    };
    struct Case {
      const char* pick;
      Point3 at;
      bool refused;
      double z;  // the straight's axis afterwards
    };
    // Sloped comes first and must leave the straight at 0. Its pick is at mid-length, 600.25 +
    // 30.15 = 630.4. For Level the height expected is the mean of its ends, (400 + 400.0001) / 2 =
    // 400.00005, checked to 1e-3 as the input is rounded text.
    for (const Case& c : {Case{"/Other/Sloped", {700, -750, 630.4}, true, 0},
                          Case{"/Other/Level", {500, -750, 430.15}, false, 400.00005}}) {
      SCOPED_TRACE(c.pick);
      ui_log().clear();
      ASSERT_EQ(run(":to_pipe\npick " + std::string(c.pick) + " @ " + t.text(c.at)), c.refused ? 1 : 0);
      EXPECT_EQ(messages_contain("Selected object ist not perpendicular to the running direction !"), c.refused);
      EXPECT_NEAR(axis_height(), c.z, 1e-3);
    }
    ASSERT_EQ(run("complete"), 0);
    // Both are removed so that the next turn can build its run and a new /Other in an empty space.
    elan::delete_3d(assy);
    elan::delete_3d(oli::sd_pathname_to_obj("/Other"));
  }
}

TEST_F(StretchTest, RefusesARunItCannotStretchWhole) {
  struct Case {
    const char* points;
    const char* message;
  };
  // The first run has three points in one line, so there is no bend at its inner point. In the
  // second the legs leave the straight along z and along y, so no single move suits both.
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
      // Distance is taken between box centres in x and z only. In the bent run the legs are
      // already 500 away in x, while the middle straight is at 0.
      const auto b = *oli::sd_inq_exact_box(s);
      const double dx = (b.first.x + b.second.x) / 2 - 500, dz = (b.first.z + b.second.z) / 2;
      if (dx * dx + dz * dz < best) best = dx * dx + dz * dz, middle = s;
    }
    const double before = oli::part_volume(middle);
    ui_log().clear();
    ASSERT_EQ(run("fv_stretch_simple_straight\n:aface\npick " + path(middle) + " @ 500,0,30.15"), 1);
    // The refusal happens at the pick, so the target must fail too rather than act on the refused
    // straight.
    EXPECT_GT(run(":to_pnt 500,0,300"), 0) << "no target before an accepted straight";
    ASSERT_EQ(run("cancel"), 0);
    EXPECT_TRUE(messages_contain(c.message));
    EXPECT_NEAR(oli::sd_inq_exact_box(middle)->first.z, -30.15, 1e-6) << "nothing moved";
    EXPECT_NEAR(oli::part_volume(middle), before, 1e-6);
  }
}

TEST_F(StretchTest, StraightWithOneElbowAndAFreeEndMoves) {
  const Value assy = route("0,0,1000 0,0,0 1000,0,0");
  Value free_leg, leg;
  // The leg along z reaches no further than x 30.15, so reaching beyond 500 marks the straight
  // with the free end.
  for (const auto& s : of_kind(assy, "STRAIGHT"))
    (oli::sd_inq_exact_box(s)->second.x > 500 ? free_leg : leg) = s;
  ASSERT_FALSE(free_leg.is_nil());
  ASSERT_FALSE(leg.is_nil());
  const double area = M_PI / 4 * (60.3 * 60.3 - 54.5 * 54.5);

  // The target is at x 0 although the pick was at x 500; only its height of 300 counts. The leg
  // along z is then 1000 - 300 - 150 = 550 long.
  ASSERT_EQ(run("fv_stretch_simple_straight\n:aface\npick " + path(free_leg) + " @ 500,0,30.15\n:to_pnt 0,0,300\ncomplete"),
            0);
  EXPECT_NEAR(oli::sd_inq_exact_box(free_leg)->first.z, 300 - 30.15, 1e-6);
  EXPECT_NEAR(oli::part_volume(leg), 550 * area, 5);
}

// Runs with the fittings the designer puts at their ends: every joint of the
// model is closed after a stretch, or the stretch is refused with a message.
class StretchJointsTest : public StretchTest {
 protected:
  StretchJointsTest()
      : StretchTest({"fv_common", "fv_polygon_pipe", "fv_straight", "fv_elbow", "fv_tee", "fv_cap", "fv_flange",
                     "fv_modify"}) {}

  // Goes down through nested assemblies and appends to out, so the caller passes an empty list for
  // a fresh result.
  static void parts_below(const Value& o, std::vector<Value>& out) {
    for (const auto& c : oli::sd_inq_obj_children(o)) {
      if (oli::sd_inq_part_p(c)) out.push_back(c);
      if (oli::sd_inq_assembly_p(c)) parts_below(c, out);
    }
  }
  // Two parts meet where a circle of one is a circle of the other: same
  // centre and radius within the host's tolerance.
  static bool meet(const Value& a, const Value& b) {
    // Circles are compared in global space, as the parts may belong to different assemblies. One
    // common circle is enough, and the direction of its axis is not compared.
    for (const auto& ea : oli::get_selection_in_part(SelType::Circle3d, a)) {
      const auto ca = oli::sd_inq_geo_props(ea, Space::global());
      if (!ca) continue;
      for (const auto& eb : oli::get_selection_in_part(SelType::Circle3d, b)) {
        const auto cb = oli::sd_inq_geo_props(eb, Space::global());
        if (cb && oli::sd_vec_equal_p(ca->center, cb->center) && oli::sd_num_equal_p(ca->radius, cb->radius))
          return true;
      }
    }
    return false;
  }
  // Covers the whole model, each pair once because j starts after i. As the runs of earlier cases
  // stay in place, their joints are listed and checked again with each later case.
  static std::vector<std::pair<Value, Value>> joints() {
    std::vector<Value> parts;
    parts_below(oli::sd_pathname_to_obj("/"), parts);
    std::vector<std::pair<Value, Value>> out;
    for (std::size_t i = 0; i < parts.size(); ++i)
      for (std::size_t j = i + 1; j < parts.size(); ++j)
        if (meet(parts[i], parts[j])) out.emplace_back(parts[i], parts[j]);
    return out;
  }
  static std::string xyz(const Point3& p) {
    return std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z);
  }
};

TEST_F(StretchJointsTest, EveryJointStaysClosedOrTheStretchIsRefused) {
  const auto deg = [](double a) { return a * M_PI / 180; };
  // A run from the origin along x with a bend of angle a after 1000, 1000
  // along the new direction, and 1000 along x again.
  const auto bent = [&](double a) {
    // For 30 degrees the corners are (1000, 0) and (1866.03, 500), and the run ends at (2866.03,
    // 500). The two outer straights are parallel to each other but not square to the middle one.
    return std::vector<Point3>{{0, 0, 0}, {1000, 0, 0}, {1000 + 1000 * std::cos(deg(a)), 1000 * std::sin(deg(a)), 0},
                               {2000 + 1000 * std::cos(deg(a)), 1000 * std::sin(deg(a)), 0}};
  };
  const char* kFreeEnd = "You can only move straight pipes which are connected :";
  const char* kCannotFollow = "cannot follow";
  struct Case {
    const char* name;
    std::vector<Point3> points;
    std::string fitting;  // journal putting a fitting at the run's start (STRAIGHT: the first straight's path)
    Point3 pick, to;      // on the straight to stretch, and its target
    const char* refusal;  // nullptr: the straight moves
  };
  // A fitting at the free end would be left behind, hence those refusals. With 30 degree elbows
  // the move square to the middle is (-150, 259.8): the outer straights run along x and can take
  // up the -150 by their length, but not the 259.8 across it. Only at 90 degrees do the legs run
  // along the move.
  const Case cases[] = {
      {"U of 90 degree elbows", {{0, 0, 1000}, {0, 0, 0}, {1000, 0, 0}, {1000, 0, 1000}}, "", {500, 0, 30.15},
       {500, 0, 300}, nullptr},
      {"tee at the free end", {{0, 0, 0}, {1000, 0, 0}, {1000, 1000, 0}},
       "fv_tee :normreihe \"DIN\" :dia1 \"DN50\" :dia2 \"DN50\" :connection_part pick STRAIGHT @ 0,30.15,0\ncomplete",
       {500, 0, 30.15}, {500, 300, 0}, kFreeEnd},
      {"cap at the free end", {{0, 0, 0}, {1000, 0, 0}, {1000, 1000, 0}},
       "fv_cap\n:normreihe \"DIN 2617\"\n:connection_part\npick STRAIGHT @ 0,30.15,0\ncomplete", {500, 0, 30.15},
       {500, 300, 0}, kFreeEnd},
      {"flange at the free end", {{0, 0, 0}, {1000, 0, 0}, {1000, 1000, 0}},
       "fv_flange\n:connection_part\npick STRAIGHT @ 0,30.15,0\ncomplete", {500, 0, 30.15}, {500, 300, 0}, kFreeEnd},
      {"30 degree elbows", bent(30), "", {1000 + 500 * std::cos(deg(30)), 500 * std::sin(deg(30)), 30.15},
       {1000 + 500 * std::cos(deg(30)) - 300 * std::sin(deg(30)), 500 * std::sin(deg(30)) + 300 * std::cos(deg(30)), 0},
       kCannotFollow},
      {"45 degree elbows", bent(45), "", {1000 + 500 * std::cos(deg(45)), 500 * std::sin(deg(45)), 30.15},
       {1283, 424, 0}, kCannotFollow},
      {"60 degree elbows", bent(60), "", {1000 + 500 * std::cos(deg(60)), 500 * std::sin(deg(60)), 30.15},
       {1000 + 500 * std::cos(deg(60)) - 300 * std::sin(deg(60)), 500 * std::sin(deg(60)) + 300 * std::cos(deg(60)), 0},
       kCannotFollow},
  };
  double y = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each run 5 m beside the last, so that no two runs touch.
    y += 5000;
    const auto at = [&](Point3 p) { return xyz({p.x, p.y + y, p.z}); };
    std::string points;
    for (const auto& p : c.points) points += (points.empty() ? "" : " ") + at(p);
    const Value assy = route(points);
    Value straight_at_pick, first_straight;
    // The pick is at the top of the pipe, right on the face of its box, so y and z get a margin of
    // 1. In the U no straight starts at the origin and first_straight stays nil, which is harmless
    // as long as that case has no fitting.
    for (const auto& s : of_kind(assy, "STRAIGHT")) {
      const auto b = *oli::sd_inq_exact_box(s);
      if (b.first.x < c.pick.x && c.pick.x < b.second.x && b.first.y - 1 < c.pick.y + y && c.pick.y + y < b.second.y + 1 &&
          b.first.z - 1 < c.pick.z && c.pick.z < b.second.z + 1)
        straight_at_pick = s;
      if (b.first.x < 1 && b.first.y < y + 1 && b.first.z < 1) first_straight = s;
    }
    ASSERT_FALSE(straight_at_pick.is_nil());
    if (!c.fitting.empty()) {
      std::string j = c.fitting;
      // The numbers 8 and 11 are the lengths of the two texts replaced. A fitting's journal must
      // contain both, letter for letter, or replace throws.
      j.replace(j.find("STRAIGHT"), 8, path(first_straight));
      j.replace(j.find("@ 0,30.15,0"), 11, "@ " + at({0, 30.15, 0}));
      ASSERT_EQ(run(j), 0);
    }
    // Taken after the fitting is attached, so that its joint with the run is among those that must
    // hold.
    const auto before = joints();
    ASSERT_GE(before.size(), c.points.size() - 1) << "the run's joints and the fitting's";
    const auto box = *oli::sd_inq_exact_box(straight_at_pick);
    ui_log().clear();
    ASSERT_EQ(run("fv_stretch_simple_straight\n:aface\npick " + path(straight_at_pick) + " @ " + at(c.pick)),
              c.refusal ? 1 : 0);
    // The result is kept and judged later, so that the dialog is closed first whether or not the
    // target was accepted.
    const int errors = run(":to_pnt " + at(c.to));
    ASSERT_EQ(run("complete"), 0);
    if (c.refusal) {
      EXPECT_TRUE(messages_contain(c.refusal));
      EXPECT_GT(errors, 0) << "no target after a refused straight";
      EXPECT_NEAR(oli::sd_inq_exact_box(straight_at_pick)->first.z, box.first.z, 1e-6);
      EXPECT_NEAR(oli::sd_inq_exact_box(straight_at_pick)->first.y, box.first.y, 1e-6);
    } else {
      EXPECT_EQ(errors, 0);
      // Expects a rise of exactly 300 in z, so a new case without a refusal has to move that way
      // too.
      EXPECT_NEAR(oli::sd_inq_exact_box(straight_at_pick)->first.z, box.first.z + 300, 1e-6) << "it moved";
    }
    for (const auto& [a, b] : before)
      EXPECT_TRUE(meet(a, b)) << path(a) << " and " << path(b) << " came apart";
  }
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
  // Making the reference planes must not leave one of them as the current workplane.
  EXPECT_EQ(oli::sd_inq_curr_wp(), before);
  Value across_x;
  int planes = 0;
  for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/"))) {
    if (!oli::sd_inq_workplane_p(c) || c == before) continue;
    ++planes;
    const auto& f = wp_frame(c);
    EXPECT_NEAR(std::hypot(f.origin().x, f.origin().y, f.origin().z), 0, 1e-6) << "through the corner";
    // The plane normal to x is the one that can cut the leg along x; the other has to be normal to
    // z, for the leg along z.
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
  // The two legs and the piece cut off, which remains in the run as a straight of its own.
  EXPECT_EQ(of_kind(assy, "STRAIGHT").size(), 3u);
  // Only Base is left: the two reference planes are gone once the command completes.
  EXPECT_EQ(top_workplanes(), 1);
}

// What the insulation and the centre-line model make for themselves has circles
// at the pipe's free end: it is no part left there, and the end leg moves with
// its elbow as it does on the bare run.
class StretchAfterHelpersTest : public StretchTest {
 protected:
  StretchAfterHelpersTest()
      : StretchTest({"fv_common", "fv_polygon_pipe", "fv_modify", "fv_labeling", "fv_centerline_model"}) {}
};

TEST_F(StretchAfterHelpersTest, AnEndLegMovesWithItsElbowAfterInsulationOrACentreLineModel) {
  struct Case {
    const char* helpers;
    const char* made;  // the helpers' assembly
  };
  // The first case has no helpers and shows how the bare run behaves; the others must give the
  // same result.
  for (const Case& c : {Case{"", nullptr}, Case{"fv_add_isolation :a_assy pick /Piping1\ncomplete", "/Isolations"},
                        Case{"fv_centerline_model :usedia 2 :assy pick /Piping1\ncomplete", "/Piping1_centerline"}}) {
    SCOPED_TRACE(c.helpers);
    // Called by hand for each case, with TearDown at the end of the loop, because the fixed names
    // /Piping1, Straight3 and so on need a model in which no earlier run has taken them.
    SetUp();
    ASSERT_EQ(run("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN65\" :pnt1 0,0,0 :pntx 2000,0,0 "
                  "2000,1600,0 2000,1600,1200\ncomplete"),
              0);
    const Value leg = oli::sd_pathname_to_obj("/Piping1/Straight3"), elbow = oli::sd_pathname_to_obj("/Piping1/Elbow2"),
                middle = oli::sd_pathname_to_obj("/Piping1/Straight2");
    const auto leg_box = *oli::sd_inq_exact_box(leg), elbow_box = *oli::sd_inq_exact_box(elbow);
    // The wall thickness t is read from the part. Pi * t * (D - t) is the ring's area: with D 60.3
    // and t 2.9 it gives the 522.95 of the other tests.
    const double middle_volume = oli::part_volume(middle), t = fv(middle, "t").as_number();
    const double area = M_PI * t * (76.1 - t);
    ASSERT_EQ(run(c.helpers), 0);
    // Without this check a helper command that made nothing would turn the case into a repeat of
    // the bare run.
    if (c.made) ASSERT_FALSE(oli::sd_inq_obj_children(oli::sd_pathname_to_obj(c.made)).empty());
    ui_log().clear();
    ASSERT_EQ(run("fv_stretch_simple_straight :aface pick /Piping1/Straight3 @ 2000,1600,600 :polestar_pick1 drag "
                  "0,100,0\ncomplete"),
              0);
    // The part after << is evaluated only on failure, so front is never called on an empty list.
    EXPECT_TRUE(ui_log().messages.empty()) << ui_log().messages.front();
    const auto moved_leg = *oli::sd_inq_exact_box(leg), moved_elbow = *oli::sd_inq_exact_box(elbow);
    // Leg and elbow must shift as a whole by 100 in y, with both sides of the box moving alike.
    // The unchanged top in z shows that the leg's free end stays at its height.
    for (const auto& [was, now] : {std::pair{leg_box, moved_leg}, std::pair{elbow_box, moved_elbow}}) {
      EXPECT_NEAR(now.first.y - was.first.y, 100, 1e-6);
      EXPECT_NEAR(now.second.y - was.second.y, 100, 1e-6);
      EXPECT_NEAR(now.first.x - was.first.x, 0, 1e-6);
      EXPECT_NEAR(now.second.z - was.second.z, 0, 1e-6);
    }
    EXPECT_NEAR(oli::part_volume(middle) - middle_volume, 100 * area, 1) << "the leg before the elbow grows by 100";
    TearDown();
  }
}

}  // namespace
