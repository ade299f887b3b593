// The cap command fv_cap, driven by journals as a designer would: caps on the
// open ends of straights and at a point and direction, their solids and
// marks, every cap kind's profile, take-over and Edit, and refused input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/dialog/engine.hpp"
#include "host/inquiry.hpp"
#include "host/journal.hpp"
#include "host/kernel.hpp"
#include "host/module.hpp"
#include "host/persistent.hpp"
#include "host/registry.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "module_journal_test.hpp"

namespace fs = std::filesystem;
using namespace host;

namespace {

struct Box {
  Point3 lo, hi;
};

Box box_of(const Value& part) {
  auto b = oli::sd_inq_exact_box(part);
  if (!b) return {};
  return {b->first, b->second};
}

class CapTest : public ModuleJournalTest {
protected:
  CapTest() : ModuleJournalTest("cap", {"fv_common", "fv_polygon_pipe", "fv_straight", "fv_elbow", "fv_cap"}) {}

  static Value straight(const std::string& assy_name, const std::string& name, Point3 origin, Point3 dir,
                        double length, const std::string& dia = "DN50", double dy = 60.3, double t = 2.9) {
    return ModuleJournalTest::straight(assy_name, name, origin, dir, length, "DIN", dia, dy, t);
  }

  static std::vector<Value> caps_in(const std::string& assy) {
    std::vector<Value> out;
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj(assy)))
      if (oli::sd_inq_item_attribute(c, "FV_INFO", "Typ") == Value("CAP")) out.push_back(c);
    return out;
  }

  static bool workplane_named(const std::string& name) {
    return oli::sd_inq_workplane_p(oli::sd_pathname_to_obj("/" + name));
  }

  // The circular edges of a part as (radius, height along axis), for an axis
  // through origin along dir.
  static std::vector<std::pair<double, double>> rings(const Value& part, Point3 origin, Point3 dir) {
    std::vector<std::pair<double, double>> out;
    for (const auto& e : oli::get_selection_in_part(SelType::Circle3d, part, true))
      if (auto rec = oli::sd_inq_geo_props(e)) {
        const Point3 c = k2::sd_circle_center(*rec);
        const Point3 d = oli::sd_vec_subtract(c, origin);
        out.emplace_back(k2::sd_circle_radius(*rec), d.x * dir.x + d.y * dir.y + d.z * dir.z);
      }
    return out;
  }
  static bool has_ring(const Value& part, Point3 origin, Point3 dir, double radius, double height,
                       double tol = 1e-3) {
    for (const auto& [r, h] : rings(part, origin, dir))
      if (std::abs(r - radius) < tol && std::abs(h - height) < tol) return true;
    return false;
  }

  static dialog::Run& top() { return *dialog::top(); }
};

// ---------------------------------------------------------------------------

TEST_F(CapTest, RegistersTheDialogWithItsPanelAndSeventyFiveGuiUpdates) {
  ASSERT_TRUE(dialog::is_command("fv_cap"));
  EXPECT_EQ(dialog::dialog_title("fv_cap"), "CAP");
  EXPECT_EQ(dialog::gui_keys("fv_cap").size(), 75u);
  const Value ui = plist_get(dialog::dialog_ui_data("fv_cap"), Value::kw("variables-ui"));
  EXPECT_EQ(ui.as_plist().size(), 23u);
  EXPECT_EQ(plist_get(dialog::dialog_ui_data("fv_cap"), Value::kw("panel-name")), Value("FV_CAP"));
  const std::string kinds = to_display(plist_get(dialog::range_plist("fv_cap"), Value::kw("normreihe")));
  EXPECT_NE(kinds.find("\"SMS 482 (ANSI)\""), std::string::npos) << kinds;
  load_module(default_module_dir(), "fv_cap");
  EXPECT_EQ(dialog::gui_keys("fv_cap").size(), 75u);
  EXPECT_EQ(std::count(dialog::actions().begin(), dialog::actions().end(), dialog::actions().back()), 1);

  // First use: "DIN 2617" with its DN50 row and the marked wall; the panel
  // variables the kind does not need are hidden.
  ASSERT_EQ(run("fv_cap"), 0);
  dialog::Run& r = top();
  EXPECT_EQ(r.fw.variable_keywords.size(), 17u);
  EXPECT_EQ(r.get("normreihe"), Value("DIN 2617"));
  EXPECT_EQ(r.get("datafilname"), Value("pipdat171.dat"));
  EXPECT_EQ(r.get("dia1"), Value("DN50"));
  EXPECT_EQ(r.get("t1"), Value(2.9));
  EXPECT_EQ(r.get("dy"), Value(60.3));
  EXPECT_EQ(r.get("cylh"), Value(25));
  const std::string walls = to_display(plist_get(dialog::range_plist("fv_cap"), Value::kw("t1_do")));
  EXPECT_NE(walls.find("\"2.9 (S)\""), std::string::npos) << walls;
  EXPECT_EQ(r.get("pipe_owner"), oli::sd_pathname_to_obj("/"));
  EXPECT_EQ(oli::sd_get_persistent_data("Fluvane", "TYPE_CAP"), Value("DIN 2617"));
  ASSERT_EQ(run(":normreihe \"Tank\""), 0);
  // "Tank": the default "DN300" is the table key "300", with its marked row.
  EXPECT_EQ(r.get("dia1"), Value("300"));
  EXPECT_EQ(r.get("t1"), Value(5.0));
  EXPECT_EQ(r.get("dy"), Value(323.9));
  ASSERT_EQ(run("cancel"), 0);
  EXPECT_EQ(oli::sd_get_persistent_data("Fluvane", "CAP_DIA1_Tank"), Value("300"));
  // Cancel stores the kind and its table as the dialog's values, as OK does.
  EXPECT_EQ(to_display(dialog::session_values("fv_cap")), "(:normreihe \"Tank\" :datafilname \"pipdat40.dat\")");

  // A stored kind that is none of the ten falls back to "DIN 2617".
  oli::sd_set_persistent_data("Fluvane", "TYPE_CAP", Value("../../etc"));
  ASSERT_EQ(run("fv_cap"), 0);
  EXPECT_EQ(top().get("normreihe"), Value("DIN 2617"));
  EXPECT_EQ(run("cancel"), 0);
}

TEST_F(CapTest, DinCapClosesTheFarEndOfAStraight) {
  const Value pipe = ModuleJournalTest::straight("Piping1", "Straight1", {0, 0, 0}, {1, 0, 0}, 1000,
                                                 PipeMarks{.inst_color = Point3{1, 0, 0}});
  ASSERT_EQ(run("fv_cap\n:normreihe \"DIN 2617\"\n:connection_part\npick /Piping1/Straight1 @ 1000,30.15,0"), 0);

  auto caps = caps_in("/Piping1");
  ASSERT_EQ(caps.size(), 1u) << "the cap goes into the straight's assembly";
  const Value cap = caps[0];
  EXPECT_EQ(oli::sd_inq_obj_basename(cap), Value("Cap1"));
  const Box b = box_of(cap);
  EXPECT_NEAR(b.lo.x, 1000, 1e-6);
  EXPECT_NEAR(b.hi.x, 1026.385, 1e-3);
  EXPECT_NEAR(b.hi.y, 30.15, 1e-3);
  EXPECT_NEAR(oli::part_volume(cap), 16308.1, 0.1);
  EXPECT_EQ(fv(cap, "Typ"), Value("CAP"));
  EXPECT_EQ(fv(cap, "Standard"), Value("DIN 2617"));
  EXPECT_EQ(fv(cap, "Dia1"), Value("DN50"));
  EXPECT_EQ(fv(cap, "Dy"), Value(60.3));
  EXPECT_EQ(fv(cap, "t"), Value(2.9));
  EXPECT_EQ(fv(cap, "Edited"), Value(0));
  // The colour of the pipe it closes is its own: the record holds it.
  EXPECT_EQ(oli::sd_inq_part_color(cap), oli::sd_inq_part_color(pipe));
  EXPECT_EQ(oli::sd_inq_item_attribute(cap, "FV_COLOR", "C"), oli::sd_rgb_to_color(oli::sd_inq_part_color(pipe).as_point3()));
  EXPECT_FALSE(workplane_named("Qel_temp_wp"));
  EXPECT_FALSE(workplane_named("Qel_temp_wp2"));
  dialog::Run& r = top();
  EXPECT_TRUE(r.get("origin").is_nil());
  EXPECT_TRUE(r.get("zdir").is_nil());
  EXPECT_TRUE(r.get("connection_part").is_nil());
  ui_log().calls.clear();
  EXPECT_EQ(run("complete"), 0);
  // OK reports the assembly that received the cap as modified.
  bool modified = false;
  for (const auto& c : ui_log().calls)
    if (c.op == "set-path-modified" && c.args == List{Value(List{oli::sd_pathname_to_obj("/Piping1")})}) modified = true;
  EXPECT_TRUE(modified);
}

TEST_F(CapTest, APlanarFaceGivesTheDirectionAndAWorkplaneBuildsNothing) {
  straight("Piping1", "Straight1", {0, 0, 0}, {0, 1, 0}, 300);
  // The end face of the straight at y = 300: its outward normal is +y.
  ASSERT_EQ(run("fv_cap\n:origin 0,300,0\n:plan-face\npick /Piping1/Straight1 @ 28.7,300,0"), 0);
  auto caps = caps_in("/Piping1");
  ASSERT_EQ(caps.size(), 1u);
  const Box b = box_of(caps[0]);
  EXPECT_NEAR(b.lo.y, 300, 1e-6);
  EXPECT_NEAR(b.hi.y, 326.385, 1e-3);
  // A workplane picked after the build moves and builds nothing; one without
  // a profile is refused.
  elan_ui::create_workplane_pt_dir({0, 0, 0}, {0, 0, 1}, {.name = "Wp_empty", .owner = {}});
  elan_ui::create_workplane_pt_dir({0, 0, 0}, {0, 0, 1}, {.name = "Wp_profile", .owner = {}});
  ppg_ui::circle({0, 0}, 10);
  ui_log().messages.clear();
  run(":wp\npick /Wp_empty @ 0,0,0");
  EXPECT_TRUE(messages_contain("The workplane carries no profile !"));
  EXPECT_TRUE(top().get("wp").is_nil());
  ASSERT_EQ(run("pick /Wp_profile @ 0,0,0"), 0);
  EXPECT_EQ(oli::sd_inq_obj_basename(top().get("wp").as_list()[0]), Value("Wp_profile"));
  EXPECT_EQ(caps_in("/Piping1").size(), 1u);
  EXPECT_NEAR(box_of(caps[0]).lo.y, 300, 1e-6);
  // Cancel keeps what was built.
  ASSERT_EQ(run("cancel"), 0);
  EXPECT_EQ(caps_in("/Piping1").size(), 1u);
}

TEST_F(CapTest, SemiphereClosesTheNearEndAndPlainKeyedKindsTakeTheirRows) {
  straight("Piping1", "Straight1", {0, 0, 0}, {1, 0, 0}, 1000);
  ASSERT_EQ(run("fv_cap\n:normreihe \"Semiphere\"\n:connection_part\npick /Piping1/Straight1 @ 0,30.15,0"), 0);
  auto caps = caps_in("/Piping1");
  ASSERT_EQ(caps.size(), 1u);
  Box b = box_of(caps[0]);
  EXPECT_NEAR(b.lo.x, -30.15, 1e-3);
  EXPECT_NEAR(b.hi.x, 0, 1e-6);
  EXPECT_NEAR(oli::part_volume(caps[0]), 15021.4, 0.1);
  EXPECT_TRUE(has_ring(caps[0], {0, 0, 0}, {-1, 0, 0}, 27.25, 0));
  ASSERT_EQ(run("complete"), 0);

  // "Cap(Kalott)": the DN300 straight's key matches the table key "300"; the
  // row 300 324 4 (its column 4 read into nothing), the straight's size.
  straight("Piping2", "Big", {0, 1000, 0}, {1, 0, 0}, 500, "DN300", 324, 4);
  ASSERT_EQ(run("fv_cap\n:normreihe \"Cap(Kalott)\"\n:connection_part\npick /Piping2/Big @ 500,1161.95,0"), 0);
  caps = caps_in("/Piping2");
  ASSERT_EQ(caps.size(), 1u);
  EXPECT_EQ(fv(caps[0], "Dia1"), Value("300"));
  EXPECT_EQ(fv(caps[0], "Dy"), Value(324.0));
  EXPECT_EQ(fv(caps[0], "t"), Value(4.0));
  EXPECT_EQ(fv(caps[0], "Standard"), Value("Cap(Kalott)"));
  b = box_of(caps[0]);
  EXPECT_NEAR(b.hi.x - 500, 46.276, 1e-3);
  EXPECT_TRUE(has_ring(caps[0], {500, 1000, 0}, {1, 0, 0}, 162, 3.478));
  EXPECT_NEAR(oli::part_volume(caps[0]), 348524.5, 0.5);
  EXPECT_FALSE(messages_contain("not available"));
  ASSERT_EQ(run("complete"), 0);

  // "Flat SMS 484" placed by origin and direction: 323.9 x 8, rread 32, Cyl H 25.
  // It goes into the assembly of the current part, the cap built last.
  ASSERT_EQ(run("fv_cap\n:normreihe \"Flat SMS 484\"\n:origin 0,2000,0\n:zdir\ndir 0,0,1"), 0);
  caps = caps_in("/Piping2");
  ASSERT_EQ(caps.size(), 2u);
  if (fv(caps[0], "Standard") != Value("Flat SMS 484")) std::swap(caps[0], caps[1]);
  ASSERT_EQ(fv(caps[0], "Standard"), Value("Flat SMS 484"));
  b = box_of(caps[0]);
  EXPECT_NEAR(b.lo.z, 0, 1e-6);
  EXPECT_NEAR(b.hi.z, 65, 1e-6);
  EXPECT_NEAR(b.hi.x, 161.95, 1e-6);
  EXPECT_NEAR(oli::part_volume(caps[0]), 1100678, 1);
  EXPECT_EQ(fv(caps[0], "Dia1"), Value("300"));
  EXPECT_EQ(fv(caps[0], "t"), Value(8.0));
  EXPECT_TRUE(oli::sd_inq_item_attribute(caps[0], "FV_COLOR", "C") == Value(-1));
  ASSERT_EQ(run("complete"), 0);
}


TEST_F(CapTest, EditAndTakeOverCarryTheSizesToTheNextCap) {
  // With an origin waiting, Edit on and Dy 60 builds once the direction comes.
  ASSERT_EQ(run("fv_cap\n:origin 0,0,0\n:editp :on\n:dy 60\n:zdir\ndir 0,0,1"), 0);
  auto caps = caps_in("/");
  ASSERT_EQ(caps.size(), 1u);
  EXPECT_EQ(fv(caps[0], "Dy"), Value(60.0));
  EXPECT_EQ(fv(caps[0], "t"), Value(2.9));
  EXPECT_EQ(fv(caps[0], "Edited"), Value(1));
  ASSERT_EQ(run("complete"), 0);

  // Taking it over shows the debug text, switches Edit on and keeps Dy 60.
  ASSERT_EQ(run("fv_cap\n:normreihe \"Semiphere\"\n:same_like_other\npick /Cap1"), 0);
  dialog::Run& r = top();
  EXPECT_TRUE(messages_contain("Edited t1:2.9"));
  EXPECT_EQ(r.get("normreihe"), Value("DIN 2617"));
  EXPECT_TRUE(r.get("editp").truthy());
  EXPECT_EQ(r.get("dy"), Value(60.0));
  EXPECT_TRUE(r.get("origin").is_nil());
  // Edit off: the table's wall and Dy again, and the next cap says so.
  ASSERT_EQ(run(":editp :off\n:origin 200,0,0\n:zdir\ndir 0,0,1"), 0);
  EXPECT_EQ(r.get("dy"), Value(60.3));
  caps = caps_in("/");
  ASSERT_EQ(caps.size(), 2u);
  EXPECT_EQ(fv(caps[1], "Dy"), Value(60.3));
  EXPECT_EQ(fv(caps[1], "Edited"), Value(0));
  // A size changed after a build goes into the next cap only.
  ASSERT_EQ(run(":t1_do 0"), 0);
  EXPECT_EQ(caps_in("/").size(), 2u);
  EXPECT_EQ(fv(caps[1], "t"), Value(2.9));
  ASSERT_EQ(run("complete"), 0);

  // A table cap of another wall: the kind, diameter and wall come over.
  ASSERT_EQ(run("fv_cap\n:normreihe \"Tank\"\n:t1_do 3\n:origin 0,500,0\n:zdir\ndir 0,0,1\ncomplete"), 0);
  caps = caps_in("/");
  ASSERT_EQ(caps.size(), 3u);
  ASSERT_EQ(fv(caps[2], "t"), Value(4.0));
  ASSERT_EQ(run("fv_cap\n:normreihe \"DIN 2617\"\n:same_like_other\npick /Cap3"), 0);
  EXPECT_EQ(top().get("normreihe"), Value("Tank"));
  EXPECT_EQ(top().get("dia1"), Value("300"));
  EXPECT_EQ(top().get("t1_do"), Value(3));
  EXPECT_EQ(top().get("t1"), Value(4.0));
  EXPECT_FALSE(top().get("editp").truthy());
  ASSERT_EQ(run("cancel"), 0);
}

TEST_F(CapTest, RefusedInputBuildsNothingAndKeepsTheDialogOpen) {
  straight("Piping1", "Straight1", {0, 0, 0}, {1, 0, 0}, 1000);
  const Value tee = straight("Piping1", "Tee1", {0, 500, 0}, {1, 0, 0}, 200);
  oli::sd_attach_item_attribute(tee, "FV_INFO", List{"Typ", "TEE", "Dia1", "DN50", "Dia2", "DN50"});
  const Value valve = straight("Piping1", "Valve1", {0, 800, 0}, {1, 0, 0}, 200);
  oli::sd_attach_item_attribute(valve, "FV_INFO", List{"Typ", "F_VALVE_WHEEL", "Dia1", "DN50"});
  struct Case {
    std::string input, message;
  };
  const std::vector<Case> cases = {
      {":normreihe \"SMS 482 (ANSI)\"", "ANSI caps are not implemented yet ! - DIN selected"},
      {":normreihe \"Flat SMS 484\"\n:cylh -5", "Negative values not allowed !"},
      // Judged at the build, with the sizes it is built with.
      {":normreihe \"Cap(Kalott)\"\n:editp :on\n:dy 60.3\n:t1 2.9\n:userad 20\n:origin 0,0,0\n:zdir\ndir 0,0,1",
       "The radius must be bigger than half the outside diameter (30.15) !"},
      {":same_like_other\npick /Piping1/Tee1", "Selected part is not a Fluvane object !"},
      {":connection_part\npick /Piping1/Valve1 @ 200,830.15,0",
       "You cannot connect directly to a flange valve !\n\nYou should first add a flange !"},
      {":normreihe \"Cap(Kalott)\"\n:connection_part\npick /Piping1/Straight1 @ 1000,30.15,0",
       "Selected part is for DN50 but it is not available for the selected cap type !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    ASSERT_EQ(run("fv_cap"), 0);
    ui_log().messages.clear();
    run(c.input);
    EXPECT_TRUE(messages_contain(c.message));
    EXPECT_TRUE(dialog::running());
    EXPECT_TRUE(caps_in("/Piping1").empty());
    EXPECT_TRUE(caps_in("/").empty());
    EXPECT_FALSE(top().get("dy").is_nil()) << "the sizes stay";
    run("cancel");
  }
  // The refused kind is kept as chosen, so the next start says it again, as a warning: nothing typed is refused.
  ASSERT_EQ(run("fv_cap\n:normreihe \"SMS 482 (ANSI)\"\ncancel"), 1);
  EXPECT_EQ(oli::sd_get_persistent_data("Fluvane", "TYPE_CAP"), Value("SMS 482 (ANSI)"));
  ui_log().messages.clear();
  ASSERT_EQ(run("fv_cap"), 0);
  EXPECT_EQ(top().get("normreihe"), Value("SMS 482 (DIN)"));
  EXPECT_EQ(top().get("datafilname"), Value("pipdat31.dat"));
  EXPECT_TRUE(messages_contain("ANSI caps are not implemented yet ! - DIN selected"));
  ASSERT_EQ(run(":normreihe \"Flat SMS 484\"\n:cylh -5"), 1);
  EXPECT_EQ(top().get("cylh"), Value(0));
  run("cancel");
}

// Every kind builds from its shipped table at its default diameter; the dished
// kinds reach 0.25 dy + 3.9 t on the axis.
TEST_F(CapTest, EveryKindBuildsFromItsShippedTable) {
  const std::vector<std::pair<std::string, bool>> kinds = {
      {"Semiphere", false}, {"SMS 482 (DIN)", true}, {"SMS 483", true},       {"SMS 895", true},
      {"Tank", true},       {"DIN 2617", true},      {"Flat SMS 484", false}, {"Plate(Tallriksgavel)", false},
      {"Cap(Kalott)", false}};
  double y = 0;
  for (const auto& [kind, dished] : kinds) {
    SCOPED_TRACE(kind);
    y += 1000;
    ui_log().messages.clear();
    ASSERT_EQ(run("fv_cap\n:normreihe \"" + kind + "\"\n:origin 0," + std::to_string(y) + ",0\n:zdir\ndir 0,0,1"),
              0);
    const Value dy = top().get("dy"), t = top().get("t1");
    ASSERT_EQ(run("complete"), 0);
    EXPECT_TRUE(ui_log().messages.empty()) << ui_log().messages.front();
    Value cap;
    for (const auto& c : caps_in("/"))
      if (fv(c, "Standard") == Value(kind)) cap = c;
    ASSERT_FALSE(cap.is_nil());
    EXPECT_GT(oli::part_volume(cap), 0);
    EXPECT_EQ(fv(cap, "Dy"), dy);
    if (dished) { EXPECT_NEAR(box_of(cap).hi.z, 0.25 * dy.as_number() + 3.9 * t.as_number(), 1e-6); }
  }
}

// Marks the outer end circle of part centred at c with an element name.
void name_end(const Value& part, const Point3& c, double radius, const char* name) {
  for (const auto& e : oli::get_selection_in_part(SelType::Circle3d, part, true))
    if (auto rec = oli::sd_inq_geo_props(e))
      if (oli::sd_vec_equal_p(k2::sd_circle_center(*rec), c) && std::abs(k2::sd_circle_radius(*rec) - radius) < 1e-6)
        elan::define_element_name(e, name);
}

TEST_F(CapTest, ConnectsToTeesFlangesAndWeldedValvesAtTheirEnds) {
  // A tee end is sized by its measured diameter: 60.3 is "Dy2", so "Dia2".
  const Value tee = straight("Piping1", "Tee1", {0, 0, 0}, {1, 0, 0}, 200);
  oli::sd_attach_item_attribute(tee, "FV_INFO", List{"Typ", "TEE", "Dia1", "DN80", "Dy1", Value(88.9), "Dia2", "DN50",
                                                     "Dy2", Value(60.3)});
  // A flange is closed at its "edge1", wherever it is picked.
  const Value flange = straight("Piping1", "Flange1", {0, 300, 0}, {1, 0, 0}, 50);
  oli::sd_attach_item_attribute(flange, "FV_INFO", List{"Typ", "Flange", "Dia1", "DN50"});
  name_end(flange, {0, 300, 0}, 30.15, "edge1");
  // A welded valve at the marked end nearer the pick, pointing away from the other.
  const Value valve = straight("Piping1", "Valve1", {0, 600, 0}, {1, 0, 0}, 150);
  oli::sd_attach_item_attribute(valve, "FV_INFO", List{"Typ", "W_VALVE_WHEEL", "Dia1", "DN50"});
  name_end(valve, {0, 600, 0}, 30.15, "edge1");
  name_end(valve, {150, 600, 0}, 30.15, "edge2");

  ui_log().messages.clear();
  ASSERT_EQ(run("fv_cap\n:normreihe \"Semiphere\"\n:connection_part\npick /Piping1/Tee1 @ 200,30.15,0\n"
                ":connection_part\npick /Piping1/Flange1 @ 50,330.15,0\n"
                ":connection_part\npick /Piping1/Valve1 @ 150,630.15,0\ncomplete"),
            0);
  EXPECT_TRUE(ui_log().messages.empty()) << ui_log().messages.front();
  const auto caps = caps_in("/Piping1");
  ASSERT_EQ(caps.size(), 3u);
  struct Want {
    double lo_x, hi_x, y;
  };
  const std::vector<Want> want = {{200, 230.15, 0}, {-30.15, 0, 300}, {150, 180.15, 600}};
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    const Box b = box_of(caps[i]);
    EXPECT_NEAR(b.lo.x, want[i].lo_x, 1e-3);
    EXPECT_NEAR(b.hi.x, want[i].hi_x, 1e-3);
    EXPECT_NEAR((b.lo.y + b.hi.y) / 2, want[i].y, 1e-3);
    EXPECT_EQ(fv(caps[i], "Dia1"), Value("DN50"));
  }
}

// A data folder of small fixture tables in place of the shipped ones.
class CapFixtureTest : public CapTest {
protected:
  fs::path data;

  void SetUp() override {
    CapTest::SetUp();
    data = fs::temp_directory_path() / ("fluvane_cap_data_" + std::to_string(::getpid()));
    fs::create_directories(data);
    write("pipdat31.dat", "DN100 100 2 s\n");
    write("pipdat171.dat",
          "DN100 100 2 s\nDN50 60.3 2.0 s\nDN50 60.3 2.6 S\nDN50 60.3 3.6\nDN65 76.1 2.9\nDN65 76.1 3.2\n");
    write("pipdat42.dat", "100 100 10 4 s\n");
    write("pipdat41.dat", "100 100 4 10 10 s\n200 100 4 10 -10 s\n");
    write("pipdat43.dat", "100 100 5 0 s\n");
    write("pipdat40.dat", "100 100 2 x s\n");
    settings().set("fv_data_path", Value(data.string()));
  }
  void TearDown() override {
    CapTest::TearDown();
    fs::remove_all(data);
  }
  void write(const std::string& name, const std::string& rows) {
    std::ofstream(data / name) << "# fixture\nVOID\nKEY OD T STAT\n" << rows;
  }
};

// The worked examples of each profile, built at the origin along +z: the top
// on the axis and the corners that stay edges of the solid.
TEST_F(CapFixtureTest, ProfilesOfTheWorkedExamples) {
  // Knuckle of "SMS 482 (DIN)" 100 / 2: R 80, r 100 / 6.5, crown centre v -47.2;
  // the fillet meets the wall u = 50 at the height of its centre.
  const double r = 100 / 6.5;
  const double knuckle_v = -47.2 + std::sqrt((80 - r) * (80 - r) - (50 - r) * (50 - r));
  struct Ring {
    double radius, height;
  };
  struct Case {
    std::string kind, dia, extra;
    double top;
    std::vector<Ring> rings;
  };
  const std::vector<Case> cases = {
      {"SMS 482 (DIN)", "DN100", "", 32.8, {{50, 0}, {48, 0}, {50, knuckle_v}}},
      {"DIN 2617", "DN100", "", 32.8, {{50, 0}, {48, 0}, {50, knuckle_v}}},
      {"Flat SMS 484", "100", "", 39, {{50, 0}, {46, 0}, {50, 29}, {40, 39}, {46, 25}, {36, 35}}},
      {"Plate(Tallriksgavel)", "100", "", 14, {{44.4972, 4}, {43.5890, 0}, {60, 0}, {60, 4}}},
      {"Cap(Kalott)", "100", "", 17.0657, {{100 * 100 / 105.0 / 2, 0}, {50, 4.3967}}},
      {"Cap(Kalott)", "100", ":userad 500\n", 7.4568, {{49.50495, 0}, {50, 4.97543}}},
  };
  double dished_volume = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind + " " + c.extra);
    ASSERT_EQ(run("fv_cap\n:normreihe \"" + c.kind + "\"\n:dia1 \"" + c.dia + "\"\n" + c.extra +
                  ":origin 0,0,0\n:zdir\ndir 0,0,1\ncomplete"),
              0);
    const auto caps = caps_in("/");
    ASSERT_EQ(caps.size(), 1u);
    const Value cap = caps[0];
    EXPECT_EQ(fv(cap, "Standard"), Value(c.kind));
    EXPECT_NEAR(box_of(cap).hi.z, c.top, 1e-3);
    EXPECT_NEAR(box_of(cap).lo.z, 0, 1e-6);
    for (const auto& ring : c.rings)
      EXPECT_TRUE(has_ring(cap, {0, 0, 0}, {0, 0, 1}, ring.radius, ring.height, 2e-3))
          << "ring " << ring.radius << " at " << ring.height;
    if (c.kind == "SMS 482 (DIN)") dished_volume = oli::part_volume(cap);
    if (c.kind == "DIN 2617") { EXPECT_NEAR(oli::part_volume(cap), dished_volume, 1e-6) << "the same profile"; }
    elan::delete_3d(cap);
  }
}

TEST_F(CapFixtureTest, NoIntersectionLeavesNothingAndClearsThePlacement) {
  // The designer's current part: a cap that cannot be drawn creates no part in its place.
  const Value pipe = straight("Piping", "Straight1", {0, 0, -500}, {0, 0, 1}, 500);
  ASSERT_EQ(run("fv_cap"), 0);
  const Value start_wp = oli::sd_inq_curr_wp();
  ui_log().messages.clear();
  // The plate row with a negative crown height: its crown never reaches v = t.
  ASSERT_EQ(run(":normreihe \"Plate(Tallriksgavel)\"\n:dia1 \"200\"\n:origin 0,0,0\n:zdir\ndir 0,0,1"), 1);
  EXPECT_TRUE(messages_contain("cap.jou:5:1: Qel Internal Error # 72 - No intersection !"));
  EXPECT_TRUE(caps_in("/").empty());
  EXPECT_EQ(oli::sd_inq_curr_part(), pipe);
  EXPECT_FALSE(workplane_named("Qel_temp_wp"));
  EXPECT_FALSE(workplane_named("Qel_temp_wp2"));
  EXPECT_EQ(oli::sd_inq_curr_wp(), start_wp);
  EXPECT_TRUE(top().get("origin").is_nil());
  EXPECT_TRUE(top().get("zdir").is_nil());
  // The next input does not build at the old place.
  ASSERT_EQ(run(":dia1 \"100\""), 0);
  EXPECT_TRUE(caps_in("/").empty());
  // A row whose knuckle radius is no number builds nothing.
  ui_log().messages.clear();
  ASSERT_EQ(run(":normreihe \"Tank\"\n:origin 0,0,0\n:zdir\ndir 0,0,1"), 1);
  EXPECT_TRUE(messages_contain("\"x\" is not a number !"));
  EXPECT_TRUE(caps_in("/").empty());
  run("cancel");
}

TEST_F(CapFixtureTest, StandardWallsAndDiametersTheTableLacks) {
  // Two marked rows: the first of the file is the standard; none marked: the
  // first offered entry.
  ASSERT_EQ(run("fv_cap\n:dia1 \"DN50\""), 0);
  std::string walls = to_display(plist_get(dialog::range_plist("fv_cap"), Value::kw("t1_do")));
  EXPECT_NE(walls.find("\"3.6\""), std::string::npos) << walls;
  EXPECT_NE(walls.find("\"2.6\""), std::string::npos) << walls;
  EXPECT_NE(walls.find("\"2.0 (S)\""), std::string::npos) << walls;
  EXPECT_EQ(top().get("t1"), Value(2.0));
  ASSERT_EQ(run(":dia1 \"DN65\""), 0);
  walls = to_display(plist_get(dialog::range_plist("fv_cap"), Value::kw("t1_do")));
  EXPECT_NE(walls.find("\"3.2 (S)\""), std::string::npos) << walls;
  EXPECT_EQ(top().get("t1"), Value(3.2));
  run("cancel");

  // A remembered diameter the table lacks: the table's first key.
  oli::sd_set_persistent_data("Fluvane", "CAP_DIA1_2617", Value("DN350"));
  ASSERT_EQ(run("fv_cap"), 0);
  EXPECT_EQ(top().get("dia1"), Value("DN100"));
  // A cap whose diameter the table lacks: the range message, and no sizes of
  // another diameter stay to build with.
  const Value other = elan_ui::create_part(oli::sd_pathname_to_obj("/"), "Other");
  oli::sd_attach_item_attribute(other, "FV_INFO",
                                List{"Typ", "CAP", "Standard", "DIN 2617", "Dia1", "DN350", "Dy", Value(355.6), "t",
                                     Value(8.0), "Edited", Value(0)});
  ui_log().messages.clear();
  ASSERT_EQ(run(":same_like_other\npick /Other"), 1);
  EXPECT_TRUE(messages_contain("Desired diameter is 350\n\nBut the diameter range in the file is :65 - 100"));
  EXPECT_TRUE(top().get("dy").is_nil());
  ASSERT_EQ(run(":origin 0,0,0\n:zdir\ndir 0,0,1"), 0);
  EXPECT_EQ(caps_in("/").size(), 1u) << "only the source";

  // A kind whose table is missing offers no rows of the kind before.
  ui_log().messages.clear();
  ASSERT_EQ(run(":normreihe \"SMS 483\""), 2);
  EXPECT_TRUE(messages_contain("Cannot find cap data file :"));
  EXPECT_TRUE(messages_contain("Desired diameter is 50\n\nBut the cap data file has no diameters !"));
  EXPECT_TRUE(to_display(plist_get(dialog::range_plist("fv_cap"), Value::kw("dia1"))).find("DN") == std::string::npos);
  EXPECT_TRUE(top().get("t1").is_nil());
  ASSERT_EQ(run(":origin 0,0,0\n:zdir\ndir 0,0,1"), 0);
  EXPECT_EQ(caps_in("/").size(), 1u);
  run("cancel");
}

}  // namespace

// Sizes typed in Edit that no cap can have, with the texts of the reducer's
// and tee's same mistakes: a size beyond its own limits is refused where it
// is typed and a placement afterwards builds the sizes kept; a diameter and
// a wall that do not fit each other are taken (either may be typed first)
// and the placement builds nothing, with the message.
TEST_F(CapTest, TypedSizesNoCapCanHaveAreRefusedWhereTyped) {
  const std::string diameter = "The outside diameter must be greater than 0 !";
  const std::string wall = "The wall thickness must be greater than 0 and less than half the outside diameter !";
  struct Case {
    std::string input, message;
    bool alone;  // refused where typed
  };
  const std::vector<Case> cases = {
      {":dy -60", diameter, true}, {":dy 0", diameter, true}, {":dy 60\n:t1 0", wall, true},
      {":dy 5", wall, false},      {":dy 60\n:t1 30", wall, false}, {":dy 60\n:t1 40", wall, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    ASSERT_EQ(run("fv_cap\n:normreihe \"Semiphere\"\n:editp :on\n:dy 60\n:t1 3"), 0);
    ui_log().messages.clear();
    EXPECT_EQ(run(c.input), c.alone ? 1 : 0);
    if (c.alone) {
      EXPECT_TRUE(messages_contain(c.message)) << (ui_log().messages.empty() ? "" : ui_log().messages.back());
      EXPECT_EQ(top().get("dy"), Value(60.0));
      EXPECT_EQ(top().get("t1"), Value(3.0));
    }
    EXPECT_TRUE(caps_in("/").empty());
    run(":origin 0,0,0\n:zdir\ndir 0,0,1");
    const auto caps = caps_in("/");
    if (c.alone) {
      ASSERT_EQ(caps.size(), 1u);
      EXPECT_EQ(fv(caps[0], "Dy"), Value(60.0));
      EXPECT_EQ(fv(caps[0], "t"), Value(3.0));
    } else {
      EXPECT_TRUE(messages_contain(c.message)) << (ui_log().messages.empty() ? "" : ui_log().messages.back());
      EXPECT_TRUE(caps.empty()) << "nothing is built from sizes that do not fit";
    }
    run("cancel");
    model().reset();
  }
}
