// The welded valves (handwheel, handle, gearbox), driven by journals as a
// designer would: valves at the open ends of straights with their solids and
// marks, the body forms, turning, Delete Last, Next and Cancel, take-over, and
// refused input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "fv/valve.hpp"
#include "host/dialog/engine.hpp"
#include "host/geom/io.hpp"
#include "host/inquiry.hpp"
#include "host/journal.hpp"
#include "host/kernel.hpp"
#include "host/modelfile.hpp"
#include "host/module.hpp"
#include "host/persistent.hpp"
#include "host/seltype.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "module_journal_test.hpp"
#include "step_colours.hpp"

namespace fs = std::filesystem;
using namespace host;

namespace {

class WeldingValveTest : public ModuleJournalTest {
protected:
  WeldingValveTest()
      : ModuleJournalTest("valves", {"fv_common", "fv_polygon_pipe", "fv_straight", "fv_welding_valves"}) {}

  // A straight of /Piping1 as the pipe run builds it, without a colour mark.
  static Value straight(const std::string& name, Point3 origin, Point3 dir, double length,
                        const std::string& standard = "DIN", const std::string& dia = "DN50", double dy = 60.3,
                        double t = 2.9) {
    return ModuleJournalTest::straight(
        "Piping1", name, origin, dir, length,
        PipeMarks{.standard = standard, .dia = dia, .dy = dy, .t = t, .color_mark = false});
  }

  static std::vector<Value> valves_in(const std::string& assy) {
    std::vector<Value> out;
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj(assy))) {
      const Value typ = oli::sd_inq_item_attribute(c, "FV_INFO", "Typ");
      if (typ.is_text() && typ.as_text().rfind("W_VALVE_", 0) == 0) out.push_back(c);
    }
    return out;
  }

  static std::pair<Point3, Point3> box(const Value& part) {
    return *oli::sd_inq_exact_box(part, Space::global());
  }

  // Nothing of a build's helpers is left: no helper part at the root and no
  // temporary workplane.
  static void expect_no_helpers() {
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/"))) {
      const std::string name = oli::sd_inq_obj_basename(c).as_text();
      EXPECT_NE(name.rfind("qel_", 0), 0u) << name;
      EXPECT_NE(name.rfind("Speiche_", 0), 0u) << name;
      EXPECT_NE(name.rfind("Qel_temp_wp", 0), 0u) << name;
    }
  }
};

// ---------------------------------------------------------------------------

TEST_F(WeldingValveTest, RegistersThreeDialogsWithTheirGuiUpdates) {
  struct Case {
    const char* command;
    const char* title;
    std::size_t keys;
  };
  for (const Case& c : {Case{"fv_welding_valve_handwheel", "Welding Valve Handwheel", 83},
                        Case{"fv_welding_valve_handle", "Welding Valve Handle", 83},
                        Case{"fv_welding_valve_gearbox", "Welding Valve Gearbox", 87}}) {
    SCOPED_TRACE(c.command);
    ASSERT_TRUE(dialog::is_command(c.command));
    EXPECT_EQ(dialog::dialog_title(c.command), c.title);
    EXPECT_EQ(dialog::gui_keys(c.command).size(), c.keys);
  }
  const auto& keys = dialog::gui_keys("fv_welding_valve_handle");
  for (const char* k : {"pers::fv_welding_valve_handle-top-opt->wheel_rad", "pers::fv_welding_valve_handle-top-opt->next",
                        "pers::fv_welding_valve_handle-plan-face-cancelled->top-opt"})
    EXPECT_NE(std::find(keys.begin(), keys.end(), k), keys.end()) << k;
}

// Three straights end at x 1000; each gets one valve kind at its open end.
TEST_F(WeldingValveTest, EachKindAtTheOpenEndOfAStraight) {
  straight("Straight1", {0, 0, 0}, {1, 0, 0}, 1000);
  straight("Straight2", {0, 2000, 0}, {1, 0, 0}, 1000);
  straight("Straight3", {0, 4000, 0}, {1, 0, 0}, 1000);
  struct Case {
    std::string journal;
    const char* typ;
    double volume;
    double tol;
    Point3 size;  // x, y, z extent
  };
  const Case cases[] = {
      {"fv_welding_valve_handwheel :wheel_at_h 300 :wheel_dia 300 :pipelen 300\n"
       ":connection_part pick /Piping1/Straight1 @ 1000,30.15,0",
       "W_VALVE_WHEEL", 884546, 1, {300, 350, 300}},
      {"fv_welding_valve_handle :wheel_at_h 150 :wheel_rad 200 :pipelen 300\n"
       ":connection_part pick /Piping1/Straight2 @ 1000,2030.15,0",
       "W_VALVE_HANDLE", 730650, 1, {350, 196, 100}},
      {"fv_welding_valve_gearbox :wheel_at_h 150 :wheel_dia 200 :wheel_at_x 100 :pipelen 300\n"
       ":connection_part pick /Piping1/Straight3 @ 1000,4030.15,0",
       "W_VALVE_GEARBOX", 1027200, 500, {300, 300, 155}},
  };
  const Point3 first_colour{0, 150 / 255.0, 60 / 255.0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typ);
    ASSERT_EQ(run(c.journal + "\ncomplete"), 0);
    ASSERT_FALSE(dialog::running());
    std::vector<Value> made;
    for (const Value& v : valves_in("/Piping1"))
      if (fv(v, "Typ") == Value(c.typ)) made.push_back(v);
    ASSERT_EQ(made.size(), 1u);
    const Value valve = made[0];
    EXPECT_NEAR(oli::part_volume(valve), c.volume, c.tol);
    const auto [lo, hi] = box(valve);
    EXPECT_NEAR(lo.x, 1000, 1e-3);
    EXPECT_NEAR(hi.x - lo.x, c.size.x, 1e-3);
    EXPECT_NEAR(hi.y - lo.y, c.size.y, 1e-3);
    EXPECT_NEAR(hi.z - lo.z, c.size.z, 1e-3);
    EXPECT_EQ(fv(valve, "Standard"), Value("DIN"));
    EXPECT_EQ(fv(valve, "Dia1"), Value("DN50"));
    EXPECT_EQ(fv(valve, "Dy"), Value(60.3));
    EXPECT_EQ(fv(valve, "t"), Value(2.9));
    for (const char* edge : {"edge1", "edge2"})
      EXPECT_FALSE(oli::sd_edge_name_to_elem(edge, valve).is_nil()) << edge;
    const Value colour = oli::sd_inq_part_color(valve);
    ASSERT_TRUE(colour.is_point3());
    EXPECT_NEAR(colour.as_point3().y, first_colour.y, 1e-9);
    expect_no_helpers();
  }
  // The named ends survive a save and a load.
  const fs::path file = fs::temp_directory_path() / ("fluvane_valves_" + std::to_string(::getpid()) + ".fvm");
  save_model(file.string());
  load_model(file.string());
  fs::remove(file);
  for (const Value& v : valves_in("/Piping1")) {
    const Value e1 = oli::sd_edge_name_to_elem("edge1", v), e2 = oli::sd_edge_name_to_elem("edge2", v);
    ASSERT_FALSE(e1.is_nil());
    ASSERT_FALSE(e2.is_nil());
    const auto c1 = oli::sd_inq_geo_props(e1), c2 = oli::sd_inq_geo_props(e2);
    EXPECT_NEAR(std::abs(k2::sd_circle_center(*c1).x - k2::sd_circle_center(*c2).x), 300, 1e-6);
  }
}

// A STEP file shows the handle valve as the model page does: the valve in
// its colour and the lever's grip with its own blue faces.
TEST_F(WeldingValveTest, StepFileCarriesTheValveColourAndTheBlueGrip) {
  straight("Straight1", {0, 0, 0}, {1, 0, 0}, 1000);
  ASSERT_EQ(run("fv_welding_valve_handle :wheel_at_h 150 :wheel_rad 200 :pipelen 300\n"
                ":connection_part pick /Piping1/Straight1 @ 1000,30.15,0\ncomplete"),
            0);
  const auto valves = valves_in("/Piping1");
  ASSERT_EQ(valves.size(), 1u);
  const Value valve = valves[0];
  std::size_t blue = 0;
  for (const Value& f : oli::get_selection_in_part(SelType::Face, valve))
    if (oli::sd_inq_face_color(f) == Value(Point3{0, 0, 1})) ++blue;
  ASSERT_GT(blue, 0u) << "the grip keeps its blue faces through the unions";
  const fs::path file = fs::temp_directory_path() / ("fluvane_valves_" + std::to_string(::getpid()) + ".step");
  export_step(file.string());
  const auto read = steptest::read_colours(file.string());
  fs::remove(file);
  const std::string name = oli::sd_inq_obj_basename(valve).as_text();
  ASSERT_TRUE(read.count(name));
  const auto& got = read.at(name);
  ASSERT_TRUE(got.part);
  const Point3 colour = oli::sd_inq_part_color(valve).as_point3();
  EXPECT_NEAR((*got.part)[0], colour.x, 1e-3);
  EXPECT_NEAR((*got.part)[1], colour.y, 1e-3);
  EXPECT_NEAR((*got.part)[2], colour.z, 1e-3);
  EXPECT_EQ(got.faces.size(), blue);
  for (const auto& f : got.faces) {
    EXPECT_NEAR(f.rgb[0], 0, 1e-3);
    EXPECT_NEAR(f.rgb[1], 0, 1e-3);
    EXPECT_NEAR(f.rgb[2], 1, 1e-3);
  }
}

// A valve is built once per sizes in a session: a valve of the same sizes
// elsewhere is the first one's solid moved (the same stored body, names and
// face colours under another placement), and an equal actuator on another
// body is the one built before. Either is what a build from nothing gives.
TEST_F(WeldingValveTest, EqualSizesBuildTheSameSolidMoved) {
  const auto stored = [](const Value& part) {
    return host::geom::encode_body(*model().get(part.as_handle())->contents->body);
  };
  const auto faces = [](const Value& part) {
    const PartContents& c = *model().get(part.as_handle())->contents;
    return std::make_pair(c.elem_names.view(), c.elem_attrs.view().size());
  };
  const auto valve = [&](const std::string& command, const std::string& sizes, const char* at, const char* dir) {
    const auto before = valves_in("/");
    EXPECT_EQ(run(command + " :normreihe \"DIN\" :pipe_dia1 \"DN50\" " + sizes + " :origin " + at + " :zdir dir " +
                  dir + "\ncomplete"),
              0);
    for (const Value& v : valves_in("/"))
      if (std::find(before.begin(), before.end(), v) == before.end()) return v;
    ADD_FAILURE() << "no valve built";
    return Value();
  };
  const struct Case {
    const char* command;
    const char* first;   // sizes of the first valve
    const char* second;  // sizes of the second: equal, or an equal actuator on another body
    bool same_body;
  } cases[] = {
      {"fv_welding_valve_handwheel", ":pipelen 300 :wheel_at_h 300 :wheel_dia 300", ":pipelen 300 :wheel_at_h 300 :wheel_dia 300", true},
      {"fv_welding_valve_handle", ":pipelen 300 :wheel_at_h 150 :wheel_rad 200", ":pipelen 300 :wheel_at_h 150 :wheel_rad 200", true},
      {"fv_welding_valve_gearbox", ":pipelen 300 :wheel_at_h 150 :wheel_dia 200 :wheel_at_x 100",
       ":pipelen 300 :wheel_at_h 150 :wheel_dia 200 :wheel_at_x 100", true},
      // Short valves share the ball's radius, and with it the actuator.
      {"fv_welding_valve_handwheel", ":pipelen 200 :wheel_at_h 300 :wheel_dia 300", ":pipelen 220 :wheel_at_h 300 :wheel_dia 300", false},
      {"fv_welding_valve_handle", ":pipelen 200 :wheel_at_h 150 :wheel_rad 200", ":pipelen 220 :wheel_at_h 150 :wheel_rad 200", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.second);
    model().reset();
    fv::forget_kept_valves();
    const Value first = valve(c.command, c.first, "0,0,0", "1,0,0");
    const Value second = valve(c.command, c.second, "1000,2000,300", "0.3,0.5,0.7");
    ASSERT_FALSE(first.is_nil());
    ASSERT_FALSE(second.is_nil());
    EXPECT_EQ(stored(first) == stored(second), c.same_body);
    EXPECT_NE(model().get(first.as_handle())->placement, model().get(second.as_handle())->placement);
    // The same as built from nothing.
    fv::forget_kept_valves();
    const Value fresh = valve(c.command, c.second, "-500,40,7", "0,0,-1");
    ASSERT_FALSE(fresh.is_nil());
    EXPECT_EQ(stored(second), stored(fresh));
    EXPECT_EQ(faces(second), faces(fresh));
    EXPECT_NEAR(oli::part_volume(second), oli::part_volume(fresh), 1e-6 * oli::part_volume(fresh));
    for (const char* edge : {"edge1", "edge2"}) EXPECT_FALSE(oli::sd_edge_name_to_elem(edge, second).is_nil()) << edge;
    expect_no_helpers();
  }
}

TEST_F(WeldingValveTest, ValveAndFlangesMeetAtTheirWeldEnds) {
  // Pipe, flange and counter-flange; the valve on the counter-flange's weld
  // end, and a flange welded on the valve's far end.
  ASSERT_NO_THROW(load_module(default_module_dir(), "fv_flange"));
  straight("Straight1", {0, 0, 0}, {1, 0, 0}, 1000);
  ASSERT_EQ(run("fv_flange\n:connection_part\npick /Piping1/Straight1 @ 1000,0,30\n"
                "pick /Piping1/Flange1 @ 1040,0,80\ncomplete"),
            0);
  const auto flanges = [] {
    std::vector<Value> out;
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/Piping1")))
      if (oli::sd_inq_item_attribute(c, "FV_INFO", "Typ") == Value("Flange")) out.push_back(c);
    return out;
  };
  const auto path = [](const Value& obj) { return to_display(oli::sd_inq_obj_pathname(obj)); };
  ASSERT_EQ(flanges().size(), 2u);
  const Value counter = flanges()[0] == oli::sd_pathname_to_obj("/Piping1/Flange1") ? flanges()[1] : flanges()[0];
  const auto weld = oli::sd_inq_geo_props(oli::sd_edge_name_to_elem("edge1", counter));
  ASSERT_TRUE(weld);
  const double e = k2::sd_circle_center(*weld).x;
  ASSERT_GT(e, 1048);

  ASSERT_EQ(run("fv_welding_valve_handwheel :wheel_at_h 300 :wheel_dia 300 :pipelen 300\n:connection_part pick " +
                path(counter) + " @ " + std::to_string(e) + ",30.15,0\ncomplete"),
            0);
  const auto valves = valves_in("/Piping1");
  ASSERT_EQ(valves.size(), 1u);
  const Value valve = valves[0];
  EXPECT_NEAR(oli::part_volume(valve), 884546, 1);
  auto [lo, hi] = box(valve);
  EXPECT_NEAR(lo.x, e, 1e-3) << "the valve starts at the counter-flange's weld end";
  EXPECT_NEAR(hi.x, e + 300, 1e-3);
  EXPECT_EQ(fv(valve, "Dia1"), Value("DN50"));

  ASSERT_EQ(run("fv_flange\n:connection_part\npick " + path(valve) + " @ " + std::to_string(e + 290) +
                ",0,30\ncomplete"),
            0);
  ASSERT_EQ(flanges().size(), 3u);
  Value last;
  for (const auto& f : flanges())
    if (f != counter && f != oli::sd_pathname_to_obj("/Piping1/Flange1")) last = f;
  std::tie(lo, hi) = box(last);
  EXPECT_NEAR(std::min(lo.x, hi.x), e + 300, 1e-6) << "welded on the valve's far end";
  EXPECT_NEAR(std::max(lo.x, hi.x), e + 348, 1e-6);
  expect_no_helpers();
}

// A short valve's actuator reaches beyond its ends (a lever W >= 1.5 L, a
// wheel D >= 3 L): a part connected at either end stands outside the valve,
// beyond that end, whatever the actuator reaches.
TEST_F(WeldingValveTest, PartsAtTheEndsOfAShortValveStandOutsideIt) {
  for (const std::string& m : standard_modules()) {
    if (m == "fv_common" || m == "fv_polygon_pipe" || m == "fv_straight" || m == "fv_welding_valves") continue;
    ASSERT_NO_THROW(load_module(default_module_dir(), m));
  }
  // Every command that connects to a picked end is below, or refuses a valve
  // end, or goes on from it to points typed (the pipe run).
  const std::vector<std::string> others = {"fv_straight", "qel_create_polygon_pipe"};
  struct Valve {
    const char* journal;
    double length;
  };
  const Valve valves[] = {
      {"fv_welding_valve_handle :wheel_at_h 150 :wheel_rad 250 :pipelen 100", 100},
      {"fv_welding_valve_handwheel :wheel_at_h 300 :wheel_dia 400 :pipelen 130", 130},
      {"fv_welding_valve_gearbox :wheel_at_h 200 :wheel_dia 400 :wheel_at_x 100 :pipelen 130", 130},
  };
  struct Part {
    const char* journal;  // the command, before and after its pick of the valve
    const char* after;
    const char* typ;
  };
  const Part parts[] = {
      {"fv_cap :normreihe \"DIN 2617\"", "", "CAP"},
      {"fv_elbow :normreihe \"DIN\" :ang1 90", "", "ELBOW"},
      {"fv_flange :normreihe \"EN 1092-1\" :pclass \"PN16\"", "", "Flange"},
      {"fv_tee :normreihe \"DIN\"", "", "TEE"},
      {"fv_reducer :normreihe \"DIN\"", " :dia2 \"DN80\"", "REDUCER"},
  };
  for (const std::string& command : dialog::commands()) {
    const auto* d = dialog::definition(command);
    if (!std::any_of(d->vars.begin(), d->vars.end(), [](const dialog::Var& v) { return v.name == "connection_part"; }))
      continue;
    const bool placed = std::any_of(std::begin(parts), std::end(parts), [&](const Part& p) {
      return std::string(p.journal).rfind(command + " ", 0) == 0;
    });
    const bool valve = command.find("_valve_") != std::string::npos;  // valves connect to no valve
    EXPECT_TRUE(placed || valve || std::find(others.begin(), others.end(), command) != others.end()) << command;
  }
  for (const Valve& v : valves) {
    for (const Part& p : parts) {
      for (const double end : {0.0, v.length}) {
        SCOPED_TRACE(std::string(v.journal) + " | " + p.journal + " at x " + std::to_string(end));
        model().reset();
        ui_log().clear();
        ASSERT_EQ(run(std::string(v.journal) + " :normreihe \"DIN\" :pipe_dia1 \"DN100\" :origin 0,0,0 :zdir dir 1,0,0\ncomplete"), 0);
        const auto made = valves_in("/");
        ASSERT_EQ(made.size(), 1u);
        const std::string at = std::to_string(end) + ",0,57.15";
        ASSERT_EQ(run(std::string(p.journal) + " :connection_part pick " + to_display(oli::sd_inq_obj_pathname(made[0])) +
                      " @ " + at + p.after + "\ncomplete"),
                  0)
            << (ui_log().messages.empty() ? "" : ui_log().messages.back());
        Value part;
        for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")))
          if (fv(c, "Typ") == Value(p.typ)) part = c;
        ASSERT_FALSE(part.is_nil()) << (ui_log().messages.empty() ? "" : ui_log().messages.back());
        const auto [lo, hi] = box(part);
        if (end == 0) {
          EXPECT_LT(hi.x, 1e-6) << "beyond the valve's first end";
        } else {
          EXPECT_GT(lo.x, end - 1e-6) << "beyond the valve's second end";
        }
      }
    }
  }
  expect_no_helpers();
}

TEST_F(WeldingValveTest, BodyIsABallForShortValvesAndACapsuleForLongOnes) {
  struct Case {
    double dy, length, radius;
  };
  for (const Case& c : {Case{60.3, 200, 39.195}, Case{60.3, 300, 50}, Case{60, 225, 37.5}, Case{88.9, 300, 57.785},
                        Case{60.3, 150, 39.195}})
    EXPECT_NEAR(fv::valve_body_radius(c.dy, c.length), c.radius, 1e-9) << c.dy << " x " << c.length;

  // A DN80 straight picked while the dialog holds DN50 switches it to DN80.
  straight("Straight80", {0, 0, 0}, {1, 0, 0}, 500, "DIN", "DN80", 88.9, 3.2);
  ASSERT_EQ(run("fv_welding_valve_handwheel :pipe_dia1 \"DN50\" :pipelen 300\n"
                ":connection_part pick /Piping1/Straight80 @ 500,44.45,0\ncomplete"),
            0);
  const auto valves = valves_in("/Piping1");
  ASSERT_EQ(valves.size(), 1u);
  EXPECT_EQ(fv(valves[0], "Dia1"), Value("DN80"));
  EXPECT_EQ(fv(valves[0], "Dy"), Value(88.9));
  EXPECT_EQ(fv(valves[0], "t"), Value(3.2));
  // The ball of radius 57.785 bulges 57.785 to the side opposite the wheel.
  const auto [lo, hi] = box(valves[0]);
  EXPECT_NEAR(lo.y, -57.785, 1e-3);
}

// A short valve's ball (1.3 Dy/2) covers the pipe piece's end circles below
// about 0.83 Dy, and with them the names "edge1" and "edge2" that connect the
// valve: such a length is refused at the build, naming the shortest, for
// every actuator, nothing built and the placement kept (it is taken where it
// is typed: the diameter may change before the build); a length that holds
// the ends builds both named. A length typed before the pick that switches
// the diameter is judged with the end's diameter: the valve is the one the
// diameter typed before the length gives.
TEST_F(WeldingValveTest, ValveLengthMustKeepTheEndCircles) {
  struct Case {
    const char* command;
    const char* dia;
    const char* length;  // typed
    std::string refused; // the message, empty when taken
  };
  const std::string dn100 = " lets its ball cover the end circles: it must be at least 94.95 - no valve is built !";
  const std::string dn50 = " lets its ball cover the end circles: it must be at least 50.1 - no valve is built !";
  const Case cases[] = {{"fv_welding_valve_handwheel", "DN100", "80", "The valve length 80.0" + dn100},
                        {"fv_welding_valve_handwheel", "DN100", "94.94", "The valve length 94.94" + dn100},
                        {"fv_welding_valve_handwheel", "DN100", "94.95", ""},
                        {"fv_welding_valve_gearbox", "DN100", "80", "The valve length 80.0" + dn100},
                        {"fv_welding_valve_handle", "DN100", "94.95", ""},
                        {"fv_welding_valve_handwheel", "DN50", "45", "The valve length 45.0" + dn50},
                        {"fv_welding_valve_handle", "DN50", "50.09", "The valve length 50.09" + dn50},
                        {"fv_welding_valve_gearbox", "DN50", "50.1", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.dia + " L" + c.length);
    ASSERT_EQ(run(std::string(c.command) + " :pipe_dia1 \"" + c.dia + "\" :pipelen 120"), 0);
    ui_log().clear();
    EXPECT_EQ(run(std::string(":pipelen ") + c.length), 0);
    run(":origin 0,0,0 :zdir dir 1,0,0");
    if (!c.refused.empty()) {
      EXPECT_TRUE(messages_contain(c.refused)) << ui_log().messages.size();
      EXPECT_TRUE(valves_in("/").empty());
      ASSERT_EQ(run(":pipelen 120"), 0) << "the placement waits";
    }
    const auto valves = valves_in("/");
    ASSERT_EQ(valves.size(), 1u);
    const double length = c.refused.empty() ? std::stod(c.length) : 120;
    for (const auto& [name, x] : {std::pair{"edge1", 0.0}, std::pair{"edge2", length}}) {
      const Value e = oli::sd_edge_name_to_elem(name, valves[0]);
      ASSERT_FALSE(e.is_nil()) << name;
      EXPECT_LT(oli::sd_vec_length(oli::sd_vec_subtract(oli::sd_inq_geo_props(e)->center, Point3{x, 0, 0})), 1e-6)
          << name;
      EXPECT_NEAR(oli::sd_inq_geo_props(e)->radius, fv(valves[0], "Dy").as_number() / 2, 1e-6) << name;
    }
    run("cancel");
    elan::delete_3d(valves[0]);
  }
  ASSERT_EQ(run("fv_welding_valve_handwheel :pipe_dia1 \"DN50\" :pipelen 60"), 0);
  ui_log().clear();
  ASSERT_EQ(run(":pipe_dia1 \"DN100\" :origin 0,0,0 :zdir dir 1,0,0"), 1);
  EXPECT_TRUE(messages_contain("The valve length 60.0" + dn100));
  EXPECT_TRUE(valves_in("/").empty());
  EXPECT_TRUE(dialog::top()->get("origin").is_point3()) << "the placement waits for a length that keeps the ends";
  ASSERT_EQ(run(":pipelen 95"), 0);
  EXPECT_EQ(valves_in("/").size(), 1u);
  run("cancel");
  // L 60 before the pick at a DN50 end, whichever diameter the panel held.
  model().reset();
  straight("Straight1", {0, 0, 0}, {1, 0, 0}, 1000);
  std::vector<double> volumes;
  for (const char* held : {"DN80", "DN50"}) {
    SCOPED_TRACE(held);
    ui_log().clear();
    ASSERT_EQ(run(std::string("fv_welding_valve_handwheel :pipe_dia1 \"") + held +
                  "\" :pipelen 60 :connection_part pick /Piping1/Straight1 @ 1000,30.15,0\ncomplete"),
              0);
    for (const auto& m : ui_log().messages) ADD_FAILURE() << m;
    const auto valves = valves_in("/Piping1");
    ASSERT_EQ(valves.size(), 1u);
    for (const auto& [name, x] : {std::pair{"edge1", 1000.0}, std::pair{"edge2", 1060.0}}) {
      const Value e = oli::sd_edge_name_to_elem(name, valves[0]);
      ASSERT_FALSE(e.is_nil()) << name;
      EXPECT_NEAR(oli::sd_inq_geo_props(e)->center.x, x, 1e-6) << name;
    }
    EXPECT_EQ(fv(valves[0], "Dia1"), Value("DN50"));
    volumes.push_back(oli::part_volume(valves[0]));
    elan::delete_3d(valves[0]);
  }
  EXPECT_NEAR(volumes[0], volumes[1], 1e-6 * volumes[1]) << "the same valve";
  expect_no_helpers();
}

// An actuator stands clear of the valve's centre body: a gearbox whose block
// ends inside it (H 40 on DN50 L 300, capsule radius 50) or whose wheel cuts
// into it (the default gearbox, H 150 D 200 X 100, on the DN300 ball of
// radius 210.54), and a handwheel whose rim and spokes would sink into it,
// are refused with the least height, nothing built; a height above it builds
// the valve with its actuator standing out of the body.
TEST_F(WeldingValveTest, AnActuatorThatWouldSinkIntoTheBodyIsRefused) {
  ASSERT_NO_THROW(load_module(default_module_dir(), "fv_flange"));
  ASSERT_NO_THROW(load_module(default_module_dir(), "fv_flange_valves"));
  struct Case {
    std::string journal;  // the valve's sizes
    double body;          // its centre body's radius
    std::string refused;  // the message, empty when built
  };
  const std::string gearbox = "fv_welding_valve_gearbox :wheel_dia 200 :wheel_at_x 100";
  const std::string sinks = ": the gearbox would sink into the valve body !";
  const Case cases[] = {
      {gearbox + " :pipe_dia1 \"DN50\" :pipelen 300 :wheel_at_h 40", 50, "The height H 40.0 must be bigger than 50.0" + sinks},
      {gearbox + " :pipe_dia1 \"DN50\" :pipelen 300 :wheel_at_h 51", 50, ""},
      {gearbox + " :pipe_dia1 \"DN300\" :pipelen 300 :wheel_at_h 150", 210.535, "The height H 150.0 must be bigger than 300.33" + sinks},
      {gearbox + " :pipe_dia1 \"DN300\" :pipelen 300 :wheel_at_h 301", 210.535, ""},
      {gearbox + " :pipe_dia1 \"DN150\" :pipelen 300 :wheel_at_h 150", 109.395, "The height H 150.0 must be bigger than 172.19" + sinks},
      // Beside the body the wheel cannot sink: only the block must rise above it.
      {"fv_welding_valve_gearbox :wheel_dia 200 :wheel_at_x 130 :pipe_dia1 \"DN150\" :pipelen 300 :wheel_at_h 110", 109.395, ""},
      {"fv_flange_valve_gearbox :pclass \"PN16\" :wheel_dia 200 :wheel_at_x 100 :pipe_dia1 \"DN300\" :pipelen 400 :wheel_at_h 150",
       210.535, "The height H 150.0 must be bigger than 300.33" + sinks},
      {"fv_welding_valve_handwheel :wheel_dia 300 :pipe_dia1 \"DN50\" :pipelen 300 :wheel_at_h 60", 50,
       "The height H 60.0 must be bigger than 60.0: the wheel would sink into the valve body !"},
      {"fv_welding_valve_handwheel :wheel_dia 300 :pipe_dia1 \"DN50\" :pipelen 300 :wheel_at_h 61", 50, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.journal);
    model().reset();
    ui_log().clear();
    run(c.journal + " :origin 0,0,0 :zdir dir 1,0,0\ncomplete");
    std::vector<Value> made;
    for (const auto& p : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")))
      if (const Value t = fv(p, "Typ"); t.is_text() && t.as_text().find("_VALVE_") != std::string::npos) made.push_back(p);
    if (!c.refused.empty()) {
      EXPECT_TRUE(messages_contain(c.refused)) << (ui_log().messages.empty() ? "" : ui_log().messages.back());
      EXPECT_TRUE(made.empty()) << "no bare body marked as a valve";
      continue;
    }
    for (const auto& m : ui_log().messages) ADD_FAILURE() << m;
    ASSERT_EQ(made.size(), 1u);
    const auto [lo, hi] = box(made[0]);
    const double out = std::max({-lo.y, hi.y, -lo.z, hi.z});
    EXPECT_GT(out, c.body + 1) << "the actuator stands out of the body";
  }
  expect_no_helpers();
}

// A valve refused at its placement for its sizes waits there: the size that
// makes them fit builds it, whichever it is (the refused one, or another the
// rule takes part in), and OK while it waits names the refusal again and keeps
// the dialog, for every actuator, welded and flanged.
TEST_F(WeldingValveTest, ARefusedPlacementIsBuiltOnceItsSizesFit) {
  ASSERT_NO_THROW(load_module(default_module_dir(), "fv_flange"));
  ASSERT_NO_THROW(load_module(default_module_dir(), "fv_flange_valves"));
  struct Case {
    std::string journal;  // command and sizes, the placement follows
    std::string refused;
    std::string corrected;
  };
  const std::string dn100 = " :pipe_dia1 \"DN100\" :pipelen 300";
  const std::string wheel = ": the wheel would sink into the valve body !";
  const std::string box = ": the gearbox would sink into the valve body !";
  const std::string gearbox = dn100 + " :wheel_dia 200 :wheel_at_x 100 :wheel_at_h 50";
  const Case cases[] = {
      {"fv_welding_valve_handwheel" + dn100 + " :wheel_dia 300 :wheel_at_h 5",
       "The height H 5.0 must be bigger than 84.3" + wheel, ":wheel_at_h 300"},
      {"fv_welding_valve_handle" + dn100 + " :wheel_rad 200 :wheel_at_h 5",
       "The handle height 5.0 and length 200.0 give a self-crossing lever !", ":wheel_at_h 150"},
      {"fv_welding_valve_gearbox" + gearbox, "The height H 50.0 must be bigger than 74.3" + box, ":wheel_at_h 150"},
      {"fv_flange_valve_gearbox :pclass \"PN16\"" + gearbox, "The height H 50.0 must be bigger than 74.3" + box,
       ":wheel_at_h 150"},
      {"fv_flange_valve_handwheel :pclass \"PN16\"" + dn100 + " :wheel_dia 300 :wheel_at_h 5",
       "The height H 5.0 must be bigger than 84.3" + wheel, ":wheel_at_h 300"},
      // The other sizes of the rule: a smaller ball, a wheel beside the body, a smaller wheel.
      {"fv_welding_valve_handwheel" + dn100 + " :wheel_dia 300 :wheel_at_h 80",
       "The height H 80.0 must be bigger than 84.3" + wheel, ":pipe_dia1 \"DN80\""},
      {"fv_welding_valve_gearbox" + dn100 + " :wheel_dia 200 :wheel_at_x 50 :wheel_at_h 150",
       "The height H 150.0 must be bigger than 172.61" + box, ":wheel_at_x 100"},
      {"fv_flange_valve_handle :pclass \"PN16\"" + dn100 + " :wheel_rad 200 :wheel_at_h 5",
       "The handle height 5.0 and length 200.0 give a self-crossing lever !", ":wheel_at_h 150"},
      {"fv_welding_valve_gearbox" + dn100 + " :wheel_dia 200 :wheel_at_x 50 :wheel_at_h 150",
       "The height H 150.0 must be bigger than 172.61" + box, ":wheel_dia 100"},
  };
  const auto made = [] {
    std::vector<Value> out;
    for (const auto& p : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")))
      if (const Value t = fv(p, "Typ"); t.is_text() && t.as_text().find("_VALVE_") != std::string::npos)
        out.push_back(p);
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.journal + " then " + c.corrected);
    model().reset();
    ui_log().clear();
    EXPECT_EQ(run(c.journal + " :origin 0,0,0 :zdir dir 1,0,0"), 1);
    EXPECT_TRUE(messages_contain(c.refused)) << messages();
    EXPECT_TRUE(made().empty());
    const std::string command = c.journal.substr(0, c.journal.find(' '));
    ui_log().clear();
    EXPECT_EQ(run("complete"), 1) << "OK names why the placement waits";
    EXPECT_TRUE(messages_contain(c.refused)) << messages();
    ASSERT_NE(dialog::top(), nullptr);
    EXPECT_EQ(dialog::top()->command(), command);
    ui_log().clear();
    EXPECT_EQ(run(c.corrected), 0) << messages();
    EXPECT_EQ(made().size(), 1u) << "the corrected size builds at the waiting placement";
    EXPECT_EQ(run("complete"), 0) << messages();
    EXPECT_FALSE(dialog::running());
  }
  expect_no_helpers();
}

// A DN10 valve's stem is wider than its capsule's middle, so the stem's foot
// meets both balls and the cylinder between them: at these sizes the kernel's
// union lost the foot where the stem's seam stood, and the valve was refused.
// Every one is built, a whole check passed, the wheel at its height.
TEST_F(WeldingValveTest, SmallHandwheelValvesAreBuiltWhereverTheStemMeetsTheBody) {
  struct Case {
    double length, h, d;
  };
  const Case cases[] = {{100, 100, 100}, {100, 100, 200}, {100, 250, 200}, {68, 250, 200}, {72, 150, 100},
                        {76, 250, 100},  {80, 100, 100},  {84, 100, 200},  {92, 150, 200}, {96, 250, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE("L " + std::to_string(c.length) + " H " + std::to_string(c.h) + " D " + std::to_string(c.d));
    model().reset();
    ui_log().clear();
    EXPECT_EQ(run("fv_welding_valve_handwheel :pipe_dia1 \"DN10\" :pipelen " + std::to_string(c.length) +
                  " :wheel_at_h " + std::to_string(c.h) + " :wheel_dia " + std::to_string(c.d) +
                  " :origin 0,0,0 :zdir dir 1,0,0\ncomplete"),
              0);
    for (const auto& m : ui_log().messages) ADD_FAILURE() << m;
    const auto valves = valves_in("/");
    ASSERT_EQ(valves.size(), 1u);
    EXPECT_TRUE(k2_ui::check_part(valves[0]));
    const auto [lo, hi] = box(valves[0]);
    EXPECT_NEAR(std::max({hi.y, hi.z, -lo.y, -lo.z}), c.h, 1e-6);
    EXPECT_NEAR(hi.x - lo.x, std::max(c.length, c.d), 1e-6);
  }
  expect_no_helpers();
}

TEST_F(WeldingValveTest, RotateDeleteLastNextAndCancel) {
  ASSERT_EQ(run("fv_welding_valve_handle :origin 0,0,0 :zdir dir 1,0,0"), 0);
  auto valves = valves_in("/");
  ASSERT_EQ(valves.size(), 1u);
  const auto before = box(valves[0]);
  ASSERT_EQ(run(":rotp"), 0);
  const auto turned = box(valves[0]);
  EXPECT_GT(std::abs(turned.second.z - before.second.z), 10) << "Rot + turns the lever about the axis";
  ASSERT_EQ(run(":rotm"), 0);
  const auto back = box(valves[0]);
  EXPECT_NEAR(back.first.y, before.first.y, 1e-6);
  EXPECT_NEAR(back.second.z, before.second.z, 1e-6);

  // Next keeps the valve: Delete Last then has none to remove and is refused.
  ASSERT_EQ(run(":next\n:del_last"), 1);
  EXPECT_TRUE(messages_contain("Delete Last is disabled"));
  EXPECT_EQ(valves_in("/").size(), 1u);
  // A second valve is deleted by Delete Last, the first stays; a third is kept
  // by Cancel.
  ASSERT_EQ(run(":origin 1000,0,0 :zdir dir 1,0,0"), 0);
  EXPECT_EQ(valves_in("/").size(), 2u);
  ASSERT_EQ(run(":del_last"), 0);
  EXPECT_EQ(valves_in("/").size(), 1u);
  ASSERT_EQ(run(":origin 2000,0,0 :zdir dir 1,0,0\ncancel"), 0);
  EXPECT_EQ(valves_in("/").size(), 2u);
  expect_no_helpers();
}

TEST_F(WeldingValveTest, TakeOverCopiesTypeDiameterAndWallButNotTheLength) {
  straight("Long", {0, 0, 0}, {1, 0, 0}, 6000, "ANSI B 36-10-1975", "4", 114.3, 6.02);
  oli::sd_attach_item_attribute(oli::sd_pathname_to_obj("/Piping1/Long"), "FV_INFO",
                                List{"Typ", "STRAIGHT", "Standard", "ANSI B 36-10-1975", "Dia1", "4", "Dy", 114.3, "t",
                                     6.02, "Len", 6000});
  ASSERT_EQ(run("fv_welding_valve_gearbox :pipelen 300 :same_like_other pick /Piping1/Long @ 3000,57.15,0"), 0);
  dialog::Run& r = *dialog::top();
  EXPECT_EQ(r.get("normreihe"), Value("ANSI"));
  EXPECT_EQ(r.get("pipe_dia1"), Value("4"));
  EXPECT_EQ(r.get("pipe_t1"), Value(6.02));
  EXPECT_EQ(r.get("pipe_dy"), Value(114.3));
  EXPECT_EQ(r.get("pipelen"), Value(300.0));
}

TEST_F(WeldingValveTest, BadInputGivesAMessageAndBuildsNothing) {
  straight("Ansi", {0, 0, 0}, {1, 0, 0}, 500, "ANSI", "2", 60.3, 3.91);
  Value plain = straight("Plain", {0, 1000, 0}, {1, 0, 0}, 500);
  oli::sd_detach_item_attribute(plain, "FV_INFO");
  Value cap = straight("Cap", {0, 2000, 0}, {1, 0, 0}, 500);
  oli::sd_attach_item_attribute(cap, "FV_INFO", List{"Typ", "CAP"});
  struct Case {
    const char* command;
    std::string input;
    std::string message;
  };
  const Case cases[] = {
      {"fv_welding_valve_handwheel", ":connection_part pick /Piping1/Ansi @ 500,30.15,0",
       "Selected part is for 2 but it is not available for the selected straight type !"},
      {"fv_welding_valve_handwheel", ":connection_part pick /Piping1/Plain @ 500,1030.15,0",
       "Not a Fluvane object !\nPlease select position and direction manually !"},
      {"fv_welding_valve_handle", ":connection_part pick /Piping1/Cap @ 500,2030.15,0",
       "You can only position to Straights,Elbows, Reducers,Flanges and Tees !"},
      {"fv_welding_valve_handwheel", ":wheel_dia 10", "The wheel diameter 10.0 must be bigger than 20.0 !"},
      // The rim is a tube of radius 5 about the wheel's rim line: below 20 it crosses the wheel's axis.
      {"fv_welding_valve_handwheel", ":wheel_dia 15", "The wheel diameter 15.0 must be bigger than 20.0 !"},
      {"fv_welding_valve_gearbox", ":wheel_at_x 5", "The wheel distance X 5.0 must be bigger than 5.0 !"},
      // Against the body the actuator sizes are judged at the build (the length or diameter may change before it).
      {"fv_welding_valve_handwheel", ":wheel_at_h 40 :origin 0,5000,0 :zdir dir 1,0,0",
       "The height H 40.0 must be bigger than 60.0: the wheel would sink into the valve body !"},
      {"fv_welding_valve_handle", ":wheel_at_h 60 :origin 0,5000,0 :zdir dir 1,0,0", "give a self-crossing lever"},
      // A wheel that would graze a DN600 ball (a length that keeps its ends) sinks into it.
      {"fv_welding_valve_handwheel", ":pipe_dia1 \"DN600\" :pipelen 520 :wheel_at_h 400 :origin 0,3000,0 :zdir dir 1,0,0",
       "The height H 400.0 must be bigger than 406.5: the wheel would sink into the valve body !"},
      // A computed limit is printed as the dialog shows a length.
      {"fv_welding_valve_handwheel", ":pipe_dia1 \"DN50\" :pipelen 1000 :wheel_at_h 150 :origin 0,5000,0 :zdir dir 1,0,0",
       "The height H 150.0 must be bigger than 176.67: the wheel would sink into the valve body !"},
      {"fv_welding_valve_handle", ":pipelen \"long\"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ASSERT_EQ(run(c.command), 0);
    ui_log().messages.clear();
    run(c.input);
    EXPECT_TRUE(dialog::running());
    if (!c.message.empty()) { EXPECT_TRUE(messages_contain(c.message)) << (ui_log().messages.empty() ? "" : ui_log().messages.back()); }
    EXPECT_TRUE(valves_in("/Piping1").empty()) << "the refused input builds nothing";
    // A placement afterwards builds with the sizes kept, never the refused ones.
    run(":origin 0,5000,0 :zdir dir 1,0,0");
    for (const Value& v : valves_in("/Piping1")) EXPECT_GE(box(v).second.x - box(v).first.x, 299.999);
    run(":del_last\ncancel");
    EXPECT_TRUE(valves_in("/Piping1").empty());
  }
  // A refused size is not remembered.
  EXPECT_EQ(oli::sd_get_persistent_data("Fluvane", "WHEEL_HANDLE_DIA", Value(300)), Value(300));
  expect_no_helpers();
}

TEST_F(WeldingValveTest, RemembersSizesPerKindAndFallsBackOnBadStoredValues) {
  ASSERT_EQ(run("fv_welding_valve_handwheel :wheel_dia 250 :wheel_at_h 320 :pipelen 280\ncancel"), 0);
  EXPECT_EQ(oli::sd_get_persistent_data("Fluvane", "WHEEL_HANDLE_DIA"), Value(250.0));
  EXPECT_EQ(oli::sd_get_persistent_data("Fluvane", "WHEEL_HANDLE_H"), Value(320.0));
  EXPECT_EQ(oli::sd_get_persistent_data("Fluvane", "VALVE_WHEEL_LENGTH"), Value(280.0));
  EXPECT_TRUE(oli::sd_get_persistent_data("Fluvane", "VALVE_HANDLE_RAD").is_nil());
  ASSERT_EQ(run("fv_welding_valve_handle"), 0);
  EXPECT_EQ(dialog::top()->get("wheel_rad"), Value(200.0));
  EXPECT_EQ(dialog::top()->get("pipelen"), Value(300.0));
  run("cancel");
  oli::sd_set_persistent_data("Fluvane", "WHEEL_HANDLE_DIA", Value("(+ 1 2)"));
  oli::sd_set_persistent_data("Fluvane", "WHEEL_HANDLE_H", Value(-5));
  ASSERT_EQ(run("fv_welding_valve_handwheel"), 0);
  EXPECT_EQ(dialog::top()->get("wheel_dia"), Value(300.0));
  EXPECT_EQ(dialog::top()->get("wheel_at_h"), Value(300.0));
  EXPECT_EQ(dialog::top()->get("pipelen"), Value(280.0));
}

}  // namespace
