// The flanged valves (handwheel, handle, gearbox), driven by journals as a
// designer would: free valves with their solids, flanges and marks, the same
// valve at any placement, the connection to a flange built by fv_flange with
// its gasket, turning, Delete Last, Next and Cancel, the flange table choices,
// and refused input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <cmath>
#include <string>
#include <vector>

#include "../host/fork_count.hpp"
#include "fv/flange_body.hpp"
#include "fv/kept_parts.hpp"
#include "fv/placement_dialog.hpp"
#include "fv/tables.hpp"
#include "fv/valve.hpp"
#include "host/dialog/engine.hpp"
#include "host/files.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/persistent.hpp"
#include "host/registry.hpp"
#include "host/session.hpp"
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

  // Nothing of a build's helpers is left: every part at the root is a marked
  // component, and no temporary workplane is left.
  static void expect_no_helpers() {
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/"))) {
      const std::string name = oli::sd_inq_obj_basename(c).as_text();
      if (oli::sd_inq_part_p(c)) { EXPECT_FALSE(fv(c, "Typ").is_nil()) << name; }
      EXPECT_NE(name.rfind("Qel_temp_wp", 0), 0u) << name;
    }
  }

  // A flange of fv_flange (EN 1092-1 PN25) at the origin along dir.
  Value flange(const std::string& dia, const Point3& dir) {
    const auto before = parts_of_kind("Flange");
    EXPECT_EQ(run("fv_flange\n:dia1 \"" + dia + "\"\n:origin 0,0,0\n:zdir\ndir " + to_display(Value(dir.x)) + "," +
                  to_display(Value(dir.y)) + "," + to_display(Value(dir.z)) + "\ncomplete"),
              0);
    const auto after = parts_of_kind("Flange");
    EXPECT_EQ(after.size(), before.size() + 1);
    return after.empty() ? Value() : after.back();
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
    // The valve's ends keep their names through the unions, on the sealing faces.
    for (const auto& [name, x] : {std::pair{"edge1", 0.0}, std::pair{"edge2", 300.0}}) {
      const Value e = oli::sd_edge_name_to_elem(name, v);
      ASSERT_FALSE(e.is_nil()) << name;
      const auto g = oli::sd_inq_geo_props(e, Space::global());
      ASSERT_TRUE(g.has_value()) << name;
      EXPECT_LT(oli::sd_vec_length(oli::sd_vec_subtract(g->center, Point3{x, 0, 0})), 1e-6) << name;
    }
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

// A gearbox whose rim runs through the valve's ball or flanges leaves each
// sealing face whole: one marked face per end, two neck circles marked per
// flange, and a flange of fv_flange meets either end. The sizes that split
// the faces (the merge of the rim's torus pieces gave up, and with it every
// other merge of the union; the rim piercing a raised face at its rim, where
// the merged face was taken for one inside the valve; the rim through the
// pipe beside its seam, where the pipe's merge gave up; the gearbox cutting
// the ball's cap across its seam, where the merge spoilt the ball), and a
// sample of plausible sizes.
TEST_F(FlangeValveTest, EveryValveKeepsOneSealingFacePerEndWhateverItsActuatorCrosses) {
  struct Size {
    std::string dn;
    double l, h, d, x;
  };
  std::vector<Size> sizes{{"DN150", 460, 265, 400, 73}, {"DN10", 1000, 150, 200, 100},
                          {"DN10", 1000, 160, 200, 100}, {"DN10", 1000, 175, 200, 100},
                          {"DN40", 250, 151, 340, 43},   {"DN125", 1050, 119, 590, 11},
                          {"DN250", 833, 166, 589, 45}};
  std::mt19937 rng(56);
  const char* dns[] = {"DN10", "DN15", "DN20", "DN25", "DN32", "DN40", "DN50", "DN65", "DN80", "DN100", "DN125", "DN150"};
  auto pick = [&](double a, double b) { return std::round(std::uniform_real_distribution<double>(a, b)(rng)); };
  for (int k = 0; k < 8; ++k) {
    const std::string dn = dns[rng() % std::size(dns)];
    const double l = pick(250, 1000), h = pick(80, 400), d = pick(100, 500);
    sizes.push_back({dn, l, h, d, pick(10, 150)});
  }
#ifdef FV_SANITIZED_BUILD
  sizes.resize(2);  // a sample: each valve takes seconds under the sanitizers
#endif
  for (const Size& z : sizes) {
    const std::string what = z.dn + " L" + to_display(Value(z.l)) + " H" + to_display(Value(z.h)) + " D" +
                             to_display(Value(z.d)) + " X" + to_display(Value(z.x));
    SCOPED_TRACE(what);
    model().reset();
    ui_log().clear();
    fv::forget_kept_parts();
    ASSERT_EQ(run("fv_flange_valve_gearbox :pclass \"PN16\" :pipe_dia1 \"" + z.dn + "\" :pipelen " +
                  to_display(Value(z.l)) + " :wheel_at_h " + to_display(Value(z.h)) + " :wheel_dia " +
                  to_display(Value(z.d)) + " :wheel_at_x " + to_display(Value(z.x))),
              0);
    // A gearbox that would sink into the valve body is refused at the build, with its message.
    const double dy = dialog::top()->get("pipe_dy").as_number();
    const auto sinks = fv::actuator_size_problem(fv::ValveActuator::Gearbox, fv::ActuatorSizes{z.h, z.d, z.x, 5},
                                                 fv::valve_body_radius(dy, z.l));
    run(":origin 0,0,0 :zdir dir 1,0,0\ncomplete");
    if (sinks) {
      EXPECT_TRUE(messages_contain(*sinks)) << *sinks;
      EXPECT_TRUE(parts_of_kind("F_VALVE_GEARBOX").empty());
      continue;
    }
    for (const auto& m : ui_log().messages) ADD_FAILURE() << m;
    const auto valves = parts_of_kind("F_VALVE_GEARBOX");
    ASSERT_EQ(valves.size(), 1u);
    std::vector<double> ends;
    for (const auto& f : fv::marked_faces(valves[0])) ends.push_back(oli::sd_get_pnt_on_face(f).as_point3().x);
    std::sort(ends.begin(), ends.end());
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_NEAR(ends[0], 0, 1e-6);
    EXPECT_NEAR(ends[1], z.l, 1e-6);
    EXPECT_EQ(marked_edges(valves[0], "FV_ROTATE_INFO", "Rotaxis").size(), 4u);
    for (const double x : {0.0, z.l}) {
      ui_log().clear();
      const int errors = run("fv_flange :normreihe \"EN 1092-1\" :pclass \"PN16\" :connection_part pick " +
                             path(valves[0]) + " @ " + to_display(Value(x)) + ",0,0\ncomplete");
      // An actuator across the flange leaves its sealing face no ring: the gasket asked for is refused.
      EXPECT_EQ(errors, messages_contain(fv::kNoGasketRing) ? 1 : 0) << x;
      EXPECT_FALSE(messages_contain("Cannot find marked faces on Valve to make connection !")) << x;
    }
    EXPECT_EQ(parts_of_kind("Flange").size(), 2u);
  }
}

// A gearbox valve built afresh decides every union in the process itself:
// its flanges' hubs on the pipe merge there, with no child process whose time
// limit a slow machine could overrun and so take another frame's result.
TEST_F(FlangeValveTest, GearboxValveIsBuiltWithoutAChildProcess) {
  fv::forget_kept_parts();
  const long forks = testsupport::forks();
  ASSERT_EQ(run("fv_flange_valve_gearbox :wheel_at_h 150 :wheel_dia 200 :wheel_at_x 100 :pipelen 300\n:origin "
                "0,0,0\n:zdir\ndir 1,0,0\ncomplete"),
            0);
  EXPECT_EQ(testsupport::forks(), forks);
  const auto valves = parts_of_kind("F_VALVE_GEARBOX");
  ASSERT_EQ(valves.size(), 1u);
  EXPECT_NEAR(oli::part_volume(valves[0]), 1711799, 1711799 * 0.005);
}

// Face to face with a flange of fv_flange (sealing face at x 48): the valve
// from x 49.5, a gasket 1.5 thick between; a flange of another size switches
// the diameter; anything but a flange is refused.
TEST_F(FlangeValveTest, ConnectsFaceToFaceToAFlangeWithAGasket) {
  const Value f50 = flange("DN50", {1, 0, 0});
  ASSERT_EQ(run("fv_flange_valve_handwheel :wheel_at_h 300 :wheel_dia 300 :pipelen 300\n:connection_part\npick " +
                path(f50) + " @ 48,0,40"),
            0);
  auto valves = parts_of_kind("F_VALVE_WHEEL");
  ASSERT_EQ(valves.size(), 1u);
  auto [lo, hi] = box(valves[0]);
  EXPECT_NEAR(lo.x, 49.5, 1e-6);
  EXPECT_NEAR(hi.x, 349.5, 1e-6);
  const auto gaskets = parts_of_kind("Gasket");
  ASSERT_EQ(gaskets.size(), 1u);
  const auto [glo, ghi] = box(gaskets[0]);
  EXPECT_NEAR(glo.x, 48, 1e-6);
  EXPECT_NEAR(ghi.x, 49.5, 1e-6);
  EXPECT_EQ(fv(gaskets[0], "D"), Value(54.5));
  EXPECT_NEAR(oli::part_volume(gaskets[0]), 8757.6, 0.1);
  // The valve's bolt holes line up with the flange's.
  std::vector<Point3> theirs, ours;
  for (const auto& c : marked_edges(f50, "FV_SCREW_INFO", "M")) theirs.push_back({0, c.center.y, c.center.z});
  for (const auto& c : marked_edges(valves[0], "FV_SCREW_INFO", "M")) ours.push_back({0, c.center.y, c.center.z});
  ASSERT_EQ(theirs.size(), 4u);
  for (const auto& t : theirs)
    EXPECT_TRUE(std::any_of(ours.begin(), ours.end(), [&](const Point3& o) { return oli::sd_vec_equal_p(o, t); }));
  ASSERT_EQ(run("complete"), 0);

  // A DN80 flange along +y switches the valve to DN80, remembered for DIN;
  // without a gasket the valve stands on the sealing face.
  const Value f80 = flange("DN80", {0, 1, 0});
  ASSERT_EQ(run("fv_flange_valve_handwheel :add-gasket-p :off\n:connection_part\npick " + path(f80) + " @ 0,58,60"),
            0);
  EXPECT_EQ(dialog::top()->get("pipe_dia1"), Value("DN80"));
  EXPECT_EQ(oli::sd_get_persistent_data("Fluvane", "PIPE_DIA1_DIN", Value()), Value("DN80"));
  valves = parts_of_kind("F_VALVE_WHEEL");
  ASSERT_EQ(valves.size(), 2u);
  std::tie(lo, hi) = box(valves[1]);
  EXPECT_NEAR(lo.y, 58, 1e-6);
  EXPECT_EQ(fv(valves[1], "Dia1"), Value("DN80"));
  EXPECT_EQ(parts_of_kind("Gasket").size(), 1u);

  // A straight is refused: nothing built, the dialog stays.
  straight("Piping1", "Straight1", {0, 0, 500}, {1, 0, 0}, 1000);
  ui_log().clear();
  run(":connection_part\npick /Piping1/Straight1 @ 1000,0,530");
  EXPECT_TRUE(messages_contain("You may connect a Flange Valve only to a flange !"));
  EXPECT_EQ(parts_of_kind("F_VALVE_WHEEL").size(), 2u);
  EXPECT_TRUE(parts_of_kind("F_VALVE_WHEEL", "/Piping1").empty());
  EXPECT_TRUE(dialog::running());
}

// Connect, Next, a free valve, Delete Last, another free valve, OK: two
// valves and the first one's gasket. Rot + then Rot - give the valve back;
// Cancel deletes nothing.
TEST_F(FlangeValveTest, NextDeleteLastRotateAndCancel) {
  const Value f50 = flange("DN50", {1, 0, 0});
  ASSERT_EQ(run("fv_flange_valve_handle :wheel_at_h 150 :wheel_rad 200 :pipelen 300\n:connection_part\npick " +
                path(f50) + " @ 48,0,40\n:next"),
            0);
  ASSERT_EQ(run(":origin 0,1000,0\n:zdir\ndir 1,0,0\n:del_last\n:origin 0,2000,0\n:zdir\ndir 1,0,0\ncomplete"), 0);
  ASSERT_FALSE(dialog::running());
  auto valves = parts_of_kind("F_VALVE_HANDLE");
  ASSERT_EQ(valves.size(), 2u);
  EXPECT_EQ(parts_of_kind("Gasket").size(), 1u);
  EXPECT_NEAR(box(valves[1]).first.y, 2000 - 82.5, 1e-6);

  ASSERT_EQ(run("fv_flange_valve_handle\n:origin 0,4000,0\n:zdir\ndir 1,0,0"), 0);
  valves = parts_of_kind("F_VALVE_HANDLE");
  ASSERT_EQ(valves.size(), 3u);
  const auto before = box(valves[2]);
  ASSERT_EQ(run(":delang 30\n:rotp"), 0);
  EXPECT_GT(std::abs(box(valves[2]).second.z - before.second.z), 1);
  ASSERT_EQ(run(":rotm"), 0);
  EXPECT_TRUE(oli::sd_vec_equal_p(box(valves[2]).first, before.first));
  EXPECT_TRUE(oli::sd_vec_equal_p(box(valves[2]).second, before.second));
  ASSERT_EQ(run("cancel"), 0);
  EXPECT_EQ(parts_of_kind("F_VALVE_HANDLE").size(), 3u);
  EXPECT_EQ(parts_of_kind("Gasket").size(), 1u);
}

// Other tables: the flange row follows diameter, class and type; hole size,
// hole count and plate come from it, the sealing faces stay at the valve's ends
// (each flange moved by its width W: 62 for PN64, 58 and 65 for DN80 and
// DN100, 63.5 for the ANSI welding neck).
TEST_F(FlangeValveTest, FlangeRowFollowsDiameterClassAndType) {
  struct Case {
    std::string setup;
    double f;  // back face of the plate from the sealing face
    Value screw;
    std::size_t holes;
    double volume;  // 0: not compared
  };
  const Case cases[] = {
      {":pclass \"PN64\"", 26, Value(20), 8, 1832296},
      {":pclass \"PN25\"\n:pipe_dia1 \"DN80\"", 24, Value(16), 16, 0},
      {":pclass \"PN25\"\n:pipe_dia1 \"DN100\"", 24, Value(20), 16, 0},
      {":normreihe \"ANSI\"\n:pipe_dia1 \"2\"\n:flange_normreihe \"ANSI Welding Neck\"\n:pclass \"150\"", 19.1,
       Value("ANSI"), 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup);
    ui_log().clear();
    ASSERT_EQ(run("fv_flange_valve_handle :wheel_at_h 150 :wheel_rad 200 :pipelen 300\n" + c.setup +
                  "\n:origin 0,0,0\n:zdir\ndir 1,0,0\ncomplete"),
              0);
    for (const auto& m : ui_log().messages) ADD_FAILURE() << m;
    const auto valves = parts_of_kind("F_VALVE_HANDLE");
    ASSERT_EQ(valves.size(), 1u);
    const Value v = valves[0];
    if (c.volume > 0) { EXPECT_NEAR(oli::part_volume(v), c.volume, c.volume * 0.005); }
    const auto screws = marked_edges(v, "FV_SCREW_INFO", "M");
    EXPECT_EQ(screws.size(), c.holes);
    for (const auto& e : screws) {
      EXPECT_EQ(oli::sd_inq_item_attribute(e.edge, "FV_SCREW_INFO", "M"), c.screw);
      EXPECT_NEAR(std::min(e.center.x, 300 - e.center.x), c.f, 1e-6);
    }
    EXPECT_EQ(fv::marked_faces(v).size(), 2u);
    for (const auto& p : valves) elan::delete_3d(p);
  }
}

// Refused input: a message, nothing built, the dialog stays open.
TEST_F(FlangeValveTest, BadInputGivesAMessageAndBuildsNothing) {
  namespace fs = std::filesystem;
  const fs::path data = fs::temp_directory_path() / ("fluvane_fvalves_" + std::to_string(::getpid()));
  fs::remove_all(data);
  fs::copy(settings().text("fv_data_path"), data);
  fs::remove(data / "pipdat18e.dat");
  {
    std::ifstream in(data / "pipdat18d.dat");
    std::stringstream text;
    text << in.rdbuf();
    std::string t = text.str();
    const std::string row = "DN50   60.3   2.9   165  75   102  48   8   20  2  6   4   18  125";
    const std::size_t at = t.find(row);
    ASSERT_NE(at, std::string::npos);
    t.replace(at, row.size(), "DN50   60.3   2.9   165  75   102  48   8   20  2  6   0   18  125");
    std::ofstream(data / "pipdat18c.dat") << t.substr(0, t.find("PN25")) << "PN16" << t.substr(t.find("PN25") + 4);
  }
  struct Case {
    const char* command;
    std::string input;
    const char* message;
    bool place;  // a placement follows: the refusal must hold for the build
    const char* at_ok = nullptr;  // then OK's one message
  };
  const Case cases[] = {
      {"fv_flange_valve_handwheel", ":pipelen \"abc\"", "is not a valid input for Length", false},
      {"fv_flange_valve_handwheel", ":wheel_dia 10", "The wheel diameter 10", false},
      {"fv_flange_valve_handwheel", ":wheel_dia 19.9", "The wheel diameter 19.9 must be bigger than 20.0 !", false},
      {"fv_flange_valve_gearbox", ":wheel_at_x 5", "The wheel distance X 5", false},
      {"fv_flange_valve_handwheel", ":flange_normreihe \"ANSI Welding Neck\"", "has no flange for DN50", true,
       "has no flange for DN50 - no valve is built !"},
      {"fv_flange_valve_handwheel", ":flange_normreihe \"ANSI Slip On\"", "Flange ANSI Types - Not ready yet !",
       false},
      {"fv_flange_valve_handwheel", ":flange_normreihe \"EN 1092-1 (Stainless)\"", "EN 1092-1 (Stainless)", false},
      // The table that cannot be read is named as its reader names it, the row the table refuses once.
      {"fv_flange_valve_handwheel", ":pclass \"PN40\"", "Cannot find flange data file", true,
       "Cannot find flange data file :\n\n@/pipdat18e.dat"},
      {"fv_flange_valve_handwheel", ":pclass \"PN16\"", "no valid number of bolt holes", true,
       "The flange row DN50 has no valid number of bolt holes (0.0) !"},
  };
  settings().set("fv_data_path", Value(data.string()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ASSERT_EQ(run(std::string(c.command) + " :pipelen 300"), 0);
    const Value before = dialog::top()->get(c.input.substr(1, c.input.find(' ') - 1));
    ui_log().clear();
    run(c.input + (c.place ? "\n:origin 0,0,0\n:zdir\ndir 1,0,0" : ""));
    EXPECT_TRUE(messages_contain(c.message));
    EXPECT_TRUE(dialog::running());
    // A refused value gives way to the one before; a refused class builds nothing.
    if (!c.place) { EXPECT_EQ(dialog::top()->get(c.input.substr(1, c.input.find(' ') - 1)), before); }
    for (const char* typ : {"F_VALVE_WHEEL", "F_VALVE_GEARBOX"}) EXPECT_TRUE(parts_of_kind(typ).empty()) << typ;
    EXPECT_EQ(top_workplanes(), 0);
    if (c.place) {
      // OK at the placement refused is refused too, with why in one message, and keeps the dialog.
      ui_log().clear();
      EXPECT_EQ(run("complete"), 1) << messages();
      std::string at_ok = c.at_ok;
      if (const auto at = at_ok.find('@'); at != std::string::npos) at_ok.replace(at, 1, data.string());
      ASSERT_EQ(ui_log().messages.size(), 1u) << messages();
      EXPECT_NE(ui_log().messages[0].find(at_ok), std::string::npos) << messages();
      EXPECT_TRUE(dialog::running());
    }
    run("cancel");
  }
  fs::remove_all(data);
}

// The connection holds for its own placement only: a free valve after it gets
// no gasket. A blind flange's sealing face has one circle: the valve stands
// against it, without a gasket, after a message.
TEST_F(FlangeValveTest, GasketOnlyForAFlangeConnectionWithARing) {
  const Value f50 = flange("DN50", {1, 0, 0});
  ASSERT_EQ(run("fv_flange_valve_handwheel\n:pclass \"PN25\"\n:connection_part\npick " + path(f50) +
                " @ 48,0,40\n:origin 0,1000,0\n:zdir\ndir 1,0,0"),
            0);
  EXPECT_EQ(parts_of_kind("F_VALVE_WHEEL").size(), 2u);
  EXPECT_EQ(parts_of_kind("Gasket").size(), 1u);
  ASSERT_EQ(run("complete"), 0);

  ASSERT_EQ(run("fv_flange\n:normreihe \"DIN Blind\"\n:dia1 \"DN50\"\n:origin 0,3000,0\n:zdir\ndir 1,0,0\ncomplete"), 0);
  Value blind;
  for (const auto& f : parts_of_kind("Flange"))
    if (box(f).first.y > 2000) blind = f;
  ASSERT_FALSE(blind.is_nil());
  ui_log().clear();
  ASSERT_EQ(run("fv_flange_valve_handwheel\n:connection_part\npick " + path(blind) + " @ 20,3000,30"), 1)
      << "the gasket asked for is refused";
  EXPECT_TRUE(messages_contain(fv::kNoGasketRing));
  EXPECT_EQ(parts_of_kind("F_VALVE_WHEEL").size(), 3u);
  EXPECT_EQ(parts_of_kind("Gasket").size(), 1u);
}

// A gasket has a thickness: zero and negative entries are refused by both
// commands that make gaskets, and the part met face to face and its gasket
// keep the thickness entered before.
TEST_F(FlangeValveTest, GasketThicknessMustBePositive) {
  const Value f50 = flange("DN50", {1, 0, 0});
  struct Case {
    const char* command;
    const char* typ;
    const char* entry;
  };
  const Case cases[] = {
      {"fv_flange", "Flange", "-1"},
      {"fv_flange", "Flange", "0"},
      {"fv_flange_valve_handwheel :pipelen 300", "F_VALVE_WHEEL", "-5"},
      {"fv_flange_valve_handwheel :pipelen 300", "F_VALVE_WHEEL", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.entry);
    ui_log().clear();
    run(std::string(c.command) + "\n:gasket-t " + c.entry);
    EXPECT_TRUE(messages_contain("is not a valid input for Gasket t"));
    EXPECT_EQ(dialog::top()->get("gasket-t"), Value(1.5));
    ASSERT_EQ(run(":connection_part\npick " + path(f50) + " @ 48,0,40\ncomplete"), 0);
    const auto gaskets = parts_of_kind("Gasket");
    ASSERT_EQ(gaskets.size(), 1u);
    EXPECT_NEAR(box(gaskets[0]).first.x, 48, 1e-6);
    EXPECT_NEAR(box(gaskets[0]).second.x, 49.5, 1e-6);
    Value made;
    for (const auto& p : parts_of_kind(c.typ))
      if (p != f50) made = p;
    ASSERT_FALSE(made.is_nil());
    EXPECT_NEAR(box(made).first.x, 49.5, 1e-6) << "beyond the gasket";
    elan::delete_3d(made);
    elan::delete_3d(gaskets[0]);
  }
}

// A valve against a flange stands off its sealing face by the gasket made
// between them, and by nothing when none is made: a blind flange's face has
// no ring for a gasket.
TEST_F(FlangeValveTest, ValveStandsOffTheFaceByTheGasketMadeOnly) {
  struct Case {
    const char* flange_type;
    bool add_gasket;
    bool gasket_made;
  };
  const Case cases[] = {
      {"EN 1092-1", true, true},
      {"EN 1092-1", false, false},
      {"DIN Blind", true, false},
      {"DIN Blind", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.flange_type) + (c.add_gasket ? " with gasket" : " without gasket"));
    ASSERT_EQ(run(std::string("fv_flange\n:normreihe \"") + c.flange_type +
                  "\"\n:pclass \"PN25\"\n:dia1 \"DN50\"\n:origin 0,0,0\n:zdir\ndir 1,0,0\ncomplete"),
              0);
    const auto flanges = parts_of_kind("Flange");
    ASSERT_EQ(flanges.size(), 1u);
    const List faces = fv::marked_faces(flanges[0]);
    ASSERT_EQ(faces.size(), 1u);
    const double face = oli::sd_get_pnt_on_face(faces[0]).as_point3().x;
    run(std::string("fv_flange_valve_handwheel :pclass \"PN25\" :pipelen 300 :add-gasket-p ") +
        (c.add_gasket ? ":on" : ":off") + "\n:connection_part\npick " + path(flanges[0]) + " @ 20,0,30\ncomplete");
    const auto valves = parts_of_kind("F_VALVE_WHEEL");
    ASSERT_EQ(valves.size(), 1u);
    EXPECT_NEAR(box(valves[0]).first.x, face + (c.gasket_made ? 1.5 : 0), 1e-6);
    EXPECT_EQ(parts_of_kind("Gasket").size(), c.gasket_made ? 1u : 0u);
    for (const char* typ : {"F_VALVE_WHEEL", "Flange", "Gasket"})
      for (const auto& p : parts_of_kind(typ)) elan::delete_3d(p);
  }
}

// Each flange stands inside the valve's length from its end: a length below
// twice the flange's (DN50 PN25: 48) is refused at the build, nothing built
// and the placement kept (typed, it is taken: the diameter, type or class may
// change before the build); a length that holds both builds there. So is a
// length whose ball (DN300: 1.3 Dy/2 at L/2) would stand out of the sealing
// faces outside the bore and leave each in pieces (DN300 PN40 from 230 to
// 285.29, where its circle in the end planes reaches the bore's). A length
// typed before the pick of a flange is judged with that flange's diameter:
// the valve is the one the diameter typed before the length gives.
TEST_F(FlangeValveTest, ValveLengthMustHoldBothFlangesAndTheBall) {
  struct Case {
    const char* pclass;
    const char* dia;
    double before;       // the length the dialog holds
    const char* length;  // typed
    std::string refused; // the message, empty when taken
  };
  const std::string flanges = " is shorter than its two flanges (2 x 48.0) - no valve is built !";
  const std::string ball = " lets its ball stand out of the sealing faces: it must be at least 285.29 - no valve is built !";
  const Case cases[] = {{"PN25", "DN50", 120, "40", "The valve length 40.0" + flanges},
                        {"PN25", "DN50", 120, "90", "The valve length 90.0" + flanges},
                        {"PN25", "DN50", 120, "95.9", "The valve length 95.9" + flanges},
                        {"PN25", "DN50", 120, "96", ""},
                        {"PN40", "DN300", 400, "276", "The valve length 276.0" + ball},
                        {"PN40", "DN300", 400, "285.2", "The valve length 285.2" + ball},
                        {"PN40", "DN300", 400, "285.3", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.dia) + " L" + c.length);
    ASSERT_EQ(run(std::string("fv_flange_valve_handwheel :pclass \"") + c.pclass + "\" :pipe_dia1 \"" + c.dia +
                  "\" :pipelen " + to_display(Value(c.before))),
              0);
    ui_log().clear();
    EXPECT_EQ(run(std::string(":pipelen ") + c.length), 0);
    run(":origin 0,0,0\n:zdir\ndir 1,0,0");
    if (!c.refused.empty()) {
      EXPECT_TRUE(messages_contain(c.refused));
      EXPECT_TRUE(parts_of_kind("F_VALVE_WHEEL").empty());
      ASSERT_EQ(run(":pipelen " + to_display(Value(c.before))), 0) << "the placement waits";
    }
    const auto valves = parts_of_kind("F_VALVE_WHEEL");
    ASSERT_EQ(valves.size(), 1u);
    // The sealing faces at the valve's ends.
    std::vector<double> faces;
    for (const auto& f : fv::marked_faces(valves[0])) faces.push_back(oli::sd_get_pnt_on_face(f).as_point3().x);
    std::sort(faces.begin(), faces.end());
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_NEAR(faces[0], 0, 1e-6);
    EXPECT_NEAR(faces[1], c.refused.empty() ? std::stod(c.length) : c.before, 1e-6);
    run("cancel");
    elan::delete_3d(valves[0]);
  }
  ASSERT_EQ(run("fv_flange_valve_handwheel :pclass \"PN25\" :pipe_dia1 \"DN50\" :pipelen 96"), 0);
  ui_log().clear();
  ASSERT_EQ(run(":pipe_dia1 \"DN100\"\n:origin 0,0,0\n:zdir\ndir 1,0,0"), 1);
  EXPECT_TRUE(messages_contain("The valve length 96.0 is shorter than its two flanges (2 x ")) << ui_log().messages.back();
  EXPECT_TRUE(parts_of_kind("F_VALVE_WHEEL").empty());
  EXPECT_TRUE(dialog::top()->get("origin").is_point3()) << "the placement waits for a length that holds them";
  run("cancel");
  // L 120 before the pick of a DN80 PN40 flange, whichever diameter the panel held (DN300 PN40: 2 x 75.0).
  model().reset();
  std::vector<double> volumes;
  for (const char* held : {"DN300", "DN80"}) {
    SCOPED_TRACE(held);
    ASSERT_EQ(run("fv_flange :normreihe \"EN 1092-1\" :pclass \"PN40\" :dia1 \"DN80\" :origin 0,0,0 :zdir dir 1,0,0\ncomplete"),
              0);
    const auto flanges = parts_of_kind("Flange");
    ASSERT_EQ(flanges.size(), 1u);
    ui_log().clear();
    ASSERT_EQ(run(std::string("fv_flange_valve_handwheel :pclass \"PN40\" :pipe_dia1 \"") + held +
                  "\" :pipelen 120 :add-gasket-p :off :connection_part pick " + path(flanges[0]) + " @ 0,0,60\ncomplete"),
              0);
    for (const auto& m : ui_log().messages) ADD_FAILURE() << m;
    const auto valves = parts_of_kind("F_VALVE_WHEEL");
    ASSERT_EQ(valves.size(), 1u);
    std::vector<double> faces;
    for (const auto& f : fv::marked_faces(valves[0])) faces.push_back(oli::sd_get_pnt_on_face(f).as_point3().x);
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_NEAR(std::abs(faces[1] - faces[0]), 120, 1e-6);
    EXPECT_EQ(fv(valves[0], "Dia1"), Value("DN80"));
    volumes.push_back(oli::part_volume(valves[0]));
    model().reset();
  }
  EXPECT_NEAR(volumes[0], volumes[1], 1e-6 * volumes[1]) << "the same valve";
}

// Short face-to-face lengths are ordinary for flanged valves: where the ball
// covers a flange's neck (DN100 PN16 below about 178, its flanges 52 long)
// no circle of the neck's diameter is left, and the axis circles are the
// ones where the ball meets each flange; a counter flange with its gasket at
// either end is then bolted to the valve.
TEST_F(FlangeValveTest, ShortValvesKeepTheAxisCirclesOfBothFlanges) {
  settings().set("qel_wt1::wt_path", join_path(default_install_dir(), "screws"));
  struct Case {
    const char* command;
    double length;
  };
  const Case cases[] = {{"fv_flange_valve_handwheel :wheel_at_h 300 :wheel_dia 300", 104},
                        {"fv_flange_valve_handwheel :wheel_at_h 300 :wheel_dia 300", 130},
                        {"fv_flange_valve_handwheel :wheel_at_h 300 :wheel_dia 300", 150},
                        {"fv_flange_valve_gearbox :wheel_at_h 150 :wheel_dia 200 :wheel_at_x 100", 178},
                        {"fv_flange_valve_handwheel :wheel_at_h 300 :wheel_dia 300", 180},
                        {"fv_flange_valve_handle :wheel_at_h 150 :wheel_rad 200", 200},
                        // Actuators reaching beyond the valve's ends: a lever W >= 1.5 L, a wheel D >= 3 L.
                        {"fv_flange_valve_handle :wheel_at_h 150 :wheel_rad 250", 110},
                        {"fv_flange_valve_handwheel :wheel_at_h 300 :wheel_dia 400", 130}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " L" + to_display(Value(c.length)));
    model().reset();
    ui_log().clear();
    ASSERT_EQ(run(std::string(c.command) + " :pclass \"PN16\" :pipe_dia1 \"DN100\" :pipelen " +
                  to_display(Value(c.length)) + " :origin 0,0,0 :zdir dir 1,0,0\ncomplete"),
              0);
    for (const auto& m : ui_log().messages) ADD_FAILURE() << m;
    auto valves = parts_of_kind("F_VALVE_WHEEL"), others = parts_of_kind("F_VALVE_GEARBOX");
    valves.insert(valves.end(), others.begin(), others.end());
    others = parts_of_kind("F_VALVE_HANDLE");
    valves.insert(valves.end(), others.begin(), others.end());
    ASSERT_EQ(valves.size(), 1u);
    // Each flange's axis circles lie on the valve's axis within that flange (52 from its end).
    int near = 0, far = 0;
    for (const auto& a : marked_edges(valves[0], "FV_ROTATE_INFO", "Rotaxis")) {
      EXPECT_LT(std::hypot(a.center.y, a.center.z), 1e-6);
      if (a.center.x > -1e-6 && a.center.x < 52 + 1e-6) ++near;
      else if (a.center.x > c.length - 52 - 1e-6 && a.center.x < c.length + 1e-6) ++far;
      else ADD_FAILURE() << "an axis circle at " << a.center.x;
    }
    EXPECT_GE(near, 1);
    EXPECT_GE(far, 1);
    for (const double x : {0.0, c.length}) {
      SCOPED_TRACE(x);
      ui_log().clear();
      const auto flanges = parts_of_kind("Flange").size();
      ASSERT_EQ(run("fv_flange :normreihe \"EN 1092-1\" :pclass \"PN16\" :add-gasket-p :on :gasket-t 2 :connection_part pick " +
                    path(valves[0]) + " @ " + to_display(Value(x)) + ",0,100\ncomplete"),
                0);
      const auto now = parts_of_kind("Flange");
      ASSERT_EQ(now.size(), flanges + 1);
      // The counter flange and its gasket stand outside the valve, beyond its end.
      const auto gaskets = parts_of_kind("Gasket");
      ASSERT_FALSE(gaskets.empty());
      for (const Value& p : {now.back(), gaskets.back()}) {
        const auto [lo, hi] = box(p);
        if (x == 0) {
          EXPECT_LT(hi.x, 1e-6) << path(p);
        } else {
          EXPECT_GT(lo.x, x - 1e-6) << path(p);
        }
      }
      ASSERT_EQ(run("fv_flange_add_screws :rotpart1 pick " + path(now.back()) + " :rotpart2 pick " + path(valves[0]) +
                    " :bolt-type-p\ncomplete"),
                0);
      for (const auto& m : ui_log().messages) ADD_FAILURE() << m;
      int bolts = 0;
      for (const auto& p : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")))
        if (!oli::sd_inq_item_attribute(p, "QEL-TABLE-INFO", "Dia2510").is_nil()) ++bolts;
      EXPECT_EQ(bolts, x == 0 ? 8 : 16) << "eight stud bolts at each end";
    }
    EXPECT_EQ(parts_of_kind("Gasket").size(), 2u);
  }
}

// Every length a flanged valve accepts keeps the axis circles of both its
// flanges: from the shortest (twice the flange, the ball inside the bore and
// off the end circles) to where the ball no longer reaches a flange, for
// every size of every class of the EN 1092-1 and ASME welding-neck flanges.
// A test takes one class and every fourth size.
struct LengthsCase {
  const char* type;    // pipe type and flange type
  const char* ftype;
  int code;            // the flange type's record code
  const char* pclass;
  int chunk;
};
void PrintTo(const LengthsCase& c, std::ostream* os) { *os << c.ftype << " " << c.pclass << " " << c.chunk; }

class FlangeValveLengths : public FlangeValveTest, public ::testing::WithParamInterface<LengthsCase> {};

TEST_P(FlangeValveLengths, EveryAcceptedLengthKeepsTheAxisCirclesOfBothFlanges) {
  const LengthsCase c = GetParam();
  constexpr int kChunks = 4;
  const std::string start = std::string("fv_flange_valve_handle :normreihe \"") + c.type + "\" :flange_normreihe \"" +
                            c.ftype + "\" :pclass \"" + c.pclass + "\"";
  ASSERT_EQ(run(start), 0);
  std::vector<std::string> keys;
  const auto& straights = fv::all_straights_driver();
  for (const auto& k : fv::all_flanges_driver())
    if (std::find(straights.begin(), straights.end(), k) != straights.end()) keys.push_back(k);
  run("cancel");
  ASSERT_GT(keys.size(), 8u);
  // Where the length moves the ball against the flanges: the steps between the shortest and the longest.
  const double steps[] = {0, 0.01, 0.05, 0.15, 0.4, 1};
  int built = 0;
  for (std::size_t i = c.chunk; i < keys.size(); i += kChunks) {
    const std::string& key = keys[i];
    ASSERT_EQ(run(start + " :pipe_dia1 \"" + key + "\""), 0);
    const auto dims = fv::flange_lookup(c.code, key);
    ASSERT_TRUE(dims) << key;
    const double w = fv::flange_length(*dims), dy = dialog::top()->get("pipe_dy").as_number(),
                 t = dialog::top()->get("pipe_t1").as_number();
    run("cancel");
    const double ball = fv::valve_body_radius(dy, 0);
    const double shortest =
        std::ceil(std::max({2 * w, fv::ball_reach_length(dy, (dy - 2 * t) / 2),
                            fv::ball_reach_length(dy, dy / 2 - tol::typed)}) * 100) / 100;
    const double longest = std::max(2 * (w + ball), 4 * w) + 30;
    const double h = std::max(150.0, std::ceil(std::max(ball, longest / 6)) + 60);
    for (const double step : steps) {
      const double l = std::round((shortest + step * (longest - shortest)) * 100) / 100;
      SCOPED_TRACE(std::string(c.ftype) + " " + c.pclass + " " + key + " L" + to_display(Value(l)));
      model().reset();
      ui_log().clear();
      run(start + " :pipe_dia1 \"" + key + "\" :wheel_at_h " + to_display(Value(h)) + " :wheel_rad 200 :pipelen " +
          to_display(Value(l)) + " :origin 0,0,0 :zdir dir 1,0,0\ncomplete");
      const auto valves = parts_of_kind("F_VALVE_HANDLE");
      for (const auto& m : ui_log().messages) ADD_FAILURE() << m;
      EXPECT_EQ(valves.size(), 1u);
      if (valves.size() != 1) continue;
      ++built;
      int near = 0, far = 0;
      for (const auto& a : marked_edges(valves[0], "FV_ROTATE_INFO", "Rotaxis")) {
        EXPECT_LT(std::hypot(a.center.y, a.center.z), 1e-6);
        if (a.center.x > -1e-6 && a.center.x < w + 1e-6) ++near;
        if (a.center.x > l - w - 1e-6 && a.center.x < l + 1e-6) ++far;
      }
      EXPECT_GE(near, 1) << "the first flange's axis";
      EXPECT_GE(far, 1) << "the second flange's axis";
#ifdef FV_SANITIZED_BUILD
      break;  // a sample: the shortest of each size
#endif
    }
  }
  EXPECT_GT(built, 0);
}

std::vector<LengthsCase> lengths_cases() {
  std::vector<LengthsCase> out;
  for (const char* pclass : {"PN10", "PN16", "PN25", "PN40", "PN64", "PN100"})
    for (int chunk = 0; chunk < 4; ++chunk) out.push_back({"DIN", "EN 1092-1", 1, pclass, chunk});
  for (const char* pclass : {"150", "300", "600", "900", "1500", "2500"})
    for (int chunk = 0; chunk < 4; ++chunk) out.push_back({"ANSI", "ANSI Welding Neck", 4, pclass, chunk});
#ifdef FV_SANITIZED_BUILD
  out = {out.front(), out.back()};
#endif
  return out;
}

INSTANTIATE_TEST_SUITE_P(Flanges, FlangeValveLengths, ::testing::ValuesIn(lengths_cases()), [](const auto& info) {
  std::string name = std::string(info.param.code == 1 ? "EN_" : "ANSI_") + info.param.pclass + "_" +
                     std::to_string(info.param.chunk);
  return name;
});

// Where the ball meets the pipe piece's outside on a flange's straight neck,
// whose outside is the pipe piece's own cylinder: the union splits that neck
// at both cylinders' seams, and the merge of its pieces, which fails there,
// must leave the union's own result as it was made. Every length of the neck
// window, 4 mm apart, of the big sizes where a failed merge had widened the
// result's vertices until the second flange's union failed.
struct NeckCase {
  const char* pclass;
  const char* dn;
};
void PrintTo(const NeckCase& c, std::ostream* os) { *os << c.dn << " " << c.pclass; }

class FlangeValveNecks : public FlangeValveTest, public ::testing::WithParamInterface<NeckCase> {};

TEST_P(FlangeValveNecks, TheBallOnAFlangesNeckBuildsTheValveWithBothFlanges) {
  const NeckCase c = GetParam();
  const std::string start = std::string("fv_flange_valve_handle :normreihe \"DIN\" :flange_normreihe \"EN 1092-1\" "
                                        ":pclass \"") + c.pclass + "\" :pipe_dia1 \"" + c.dn + "\"";
  ASSERT_EQ(run(start), 0);
  const double dy = dialog::top()->get("pipe_dy").as_number();
  run("cancel");
  const auto dims = fv::flange_lookup(1, c.dn);
  ASSERT_TRUE(dims);
  const double w = fv::flange_length(*dims), ball = fv::valve_body_radius(dy, 0);
  const double meets = std::sqrt(ball * ball - dy * dy / 4);
  const double h = std::ceil(ball) + 60;
  int built = 0;
  for (double l = std::floor(2 * (meets - dims->h1 + w)) - 2; l <= 2 * (meets + w) + 2; l += 4) {
    SCOPED_TRACE("L" + to_display(Value(l)));
    model().reset();
    ui_log().clear();
    run(start + " :wheel_at_h " + to_display(Value(h)) + " :wheel_rad 200 :pipelen " + to_display(Value(l)) +
        " :origin 0,0,0 :zdir dir 1,0,0\ncomplete");
    for (const auto& m : ui_log().messages) ADD_FAILURE() << m;
    const auto valves = parts_of_kind("F_VALVE_HANDLE");
    ASSERT_EQ(valves.size(), 1u);
    ++built;
    int near = 0, far = 0;
    for (const auto& a : marked_edges(valves[0], "FV_ROTATE_INFO", "Rotaxis")) {
      if (a.center.x > -1e-6 && a.center.x < w + 1e-6) ++near;
      if (a.center.x > l - w - 1e-6 && a.center.x < l + 1e-6) ++far;
    }
    EXPECT_GE(near, 1);
    EXPECT_GE(far, 1);
#ifdef FV_SANITIZED_BUILD
    break;
#endif
  }
  EXPECT_GT(built, 0);
}

std::vector<NeckCase> neck_cases() {
  std::vector<NeckCase> out;
  for (const char* pclass : {"PN10", "PN16", "PN25"})
    for (const char* dn : {"DN250", "DN350", "DN400", "DN450", "DN500"}) out.push_back({pclass, dn});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Flanges, FlangeValveNecks, ::testing::ValuesIn(neck_cases()), [](const auto& info) {
  return std::string(info.param.dn) + "_" + info.param.pclass;
});

// Take-over: type, diameter and wall of a straight (either form of its
// "Standard"), never its length.
TEST_F(FlangeValveTest, TakeOverCopiesTypeDiameterAndWallButNotTheLength) {
  for (const char* standard : {"DIN", "DIN 2448"}) {
    SCOPED_TRACE(standard);
    const Value s = straight("Piping1", "Source", {0, 0, 0}, {1, 0, 0}, 6000, standard, "DN80", 88.9, 3.2);
    oli::sd_attach_item_attribute(s, "FV_INFO",
                                  List{"Typ", "STRAIGHT", "Standard", Value(standard), "Dia1", "DN80", "Dy", 88.9,
                                       "t", 3.2, "Len", 6000});
    ASSERT_EQ(run("fv_flange_valve_gearbox :pipelen 300 :pipe_dia1 \"DN50\"\n:same_like_other\npick /Piping1/Source"),
              0);
    dialog::Run* r = dialog::top();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->get("normreihe"), Value("DIN"));
    EXPECT_EQ(r->get("pipe_dia1"), Value("DN80"));
    EXPECT_EQ(r->get("pipe_t1"), Value(3.2));
    EXPECT_EQ(r->get("pipe_dy"), Value(88.9));
    EXPECT_EQ(fv::number_of(r->get("pipelen")), 300.0);
    run("cancel");
    elan::delete_3d(s);
  }
}

}  // namespace

