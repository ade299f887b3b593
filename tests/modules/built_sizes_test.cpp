// What is built keeps its size, and what meets it is built to it: a pipe run
// whose type or diameter changes while a leg stands, every command that
// connects a part to the end of a part of a typed size, and the take-overs of
// the size a part was built with.
#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/dialog/engine.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/model.hpp"
#include "host/module.hpp"
#include "host/tree.hpp"
#include "host/vec.hpp"
#include "module_journal_test.hpp"

namespace {

using host::List;
using host::Point3;
using host::Value;

constexpr double kPi = 3.14159265358979323846;
double tube(double dy, double t, double len) { return kPi * (dy * dy - (dy - 2 * t) * (dy - 2 * t)) / 4 * len; }

std::set<host::Handle> parts_now() {
  std::set<host::Handle> out;
  for (const host::Handle& h : host::model().tree(host::model().root()))
    if (oli::sd_inq_part_p(Value(h)) && !oli::sd_inq_empty_part_p(Value(h))) out.insert(h);
  return out;
}

std::vector<Value> parts_since(const std::set<host::Handle>& before) {
  std::vector<Value> out;
  for (const host::Handle& h : parts_now())
    if (!before.count(h)) out.emplace_back(h);
  return out;
}

std::optional<double> number(const Value& part, const char* key) {
  const Value v = oli::sd_inq_item_attribute(part, "FV_INFO", key);
  if (v.is_number()) return v.as_number();
  return std::nullopt;
}

// The outside diameter of a part's end at p: twice its largest circle centred there.
double diameter_at(const Value& part, const Point3& p) {
  double r = 0;
  for (const Value& c : oli::get_selection_in_part(host::SelType::Circle3d, part))
    if (auto g = oli::sd_inq_geo_props(c); g && oli::sd_vec_equal_p(g->center, p, 1e-6)) r = std::max(r, g->radius);
  return 2 * r;
}

class BuiltSizes : public ModuleJournalTest {
 protected:
  BuiltSizes() : ModuleJournalTest("sizes", host::standard_modules()) {}

  static std::vector<Value> run_parts(const char* kind) {
    std::vector<Value> out;
    const Value owner = oli::sd_pathname_to_obj("/Piping1");
    if (owner.is_nil()) return out;
    for (const Value& p : oli::sd_inq_obj_children(owner))
      if (fv(p, "Typ") == Value(kind)) out.push_back(p);
    return out;
  }
  // Every straight and elbow of /Piping1 is DIN DN100 114.3 x t.
  static void expect_run_of(double t) {
    for (const char* kind : {"STRAIGHT", "ELBOW"})
      for (const Value& p : run_parts(kind)) {
        SCOPED_TRACE(oli::sd_inq_obj_pathname(p).as_text());
        EXPECT_EQ(fv(p, "Dia1"), Value("DN100"));
        EXPECT_EQ(number(p, "Dy"), 114.3);
        EXPECT_EQ(number(p, "t"), t);
      }
  }
};

// ---------------------------------------------------------------------------
// A pipe run's size while a leg stands

const char* const kRun100 =
    "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :pnt1 0,0,0 :pntx 1000,0,0 1000,1000,0\n";

TEST_F(BuiltSizes, ARunTakesNoOtherTypeOrDiameterWhileALegStandsAndBackRestoresItsLegs) {
  const char* const changes[] = {":pipe_dia1 \"DN80\"", ":normreihe \"ANSI\""};
  for (const char* change : changes) {
    SCOPED_TRACE(change);
    host::model().reset();
    ASSERT_EQ(run(kRun100), 0) << messages();
    host::ui_log().clear();
    EXPECT_EQ(run(change), 1);
    EXPECT_TRUE(messages_contain("The run is built DIN DN100 of 114.3 outside diameter: its pipe type and diameter "
                                 "stay until the run ends (OK or Next) or goes back to its start point, since another "
                                 "size meets its last leg only through a reducer !"))
        << messages();
    ASSERT_EQ(run(":pntx 2000,1000,0"), 0) << messages();
    ASSERT_EQ(run_parts("STRAIGHT").size(), 3u);
    ASSERT_EQ(run_parts("ELBOW").size(), 2u);
    expect_run_of(3.6);
    // Back rebuilds the last leg whole, in the size it was built with.
    ASSERT_EQ(run(":back\ncomplete"), 0) << messages();
    ASSERT_EQ(run_parts("STRAIGHT").size(), 2u);
    expect_run_of(3.6);
    const Value leg2 = oli::sd_pathname_to_obj("/Piping1/Straight2");
    ASSERT_FALSE(leg2.is_nil());
    EXPECT_NEAR(oli::part_volume(leg2), tube(114.3, 3.6, 1000 - 152.4), 1e-3);
  }
}

TEST_F(BuiltSizes, AWallChangedMidRunLeavesEveryLegBuiltItsOwn) {
  ASSERT_EQ(run("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :pnt1 0,0,0 :pntx 1000,0,0\n"
                ":pipe_t1 8.8\n:pntx 1000,1000,0"),
            0)
      << messages();
  // The first leg, cut back at the corner, keeps its 3.6; the elbow and the new leg are 8.8.
  const Value leg1 = oli::sd_pathname_to_obj("/Piping1/Straight1");
  ASSERT_FALSE(leg1.is_nil());
  EXPECT_EQ(number(leg1, "t"), 3.6);
  EXPECT_NEAR(oli::part_volume(leg1), tube(114.3, 3.6, 1000 - 152.4), 1e-3);
  EXPECT_EQ(number(oli::sd_pathname_to_obj("/Piping1/Elbow1"), "t"), 8.8);
  EXPECT_EQ(number(oli::sd_pathname_to_obj("/Piping1/Straight2"), "t"), 8.8);
  // Back gives the first leg back whole, still 3.6.
  ASSERT_EQ(run(":back\ncomplete"), 0) << messages();
  const Value back = oli::sd_pathname_to_obj("/Piping1/Straight1");
  ASSERT_FALSE(back.is_nil());
  EXPECT_EQ(number(back, "t"), 3.6);
  EXPECT_NEAR(oli::part_volume(back), tube(114.3, 3.6, 1000), 1e-3);
}

TEST_F(BuiltSizes, ARunTakesAnotherSizeOnceNoLegStands) {
  struct Case {
    const char* what;
    const char* before;  // what ends the run or takes its legs back
  };
  const Case cases[] = {{"after Next", ":next :pnt1 0,3000,0"}, {"back at its start", ":back :back"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host::model().reset();
    ASSERT_EQ(run(kRun100), 0) << messages();
    // The diameter it has is taken again and changes nothing.
    ASSERT_EQ(run(":pipe_dia1 \"DN100\""), 0) << messages();
    ASSERT_EQ(run(c.before), 0) << messages();
    ASSERT_EQ(run(":pipe_dia1 \"DN80\" :pntx 500,3000,0\ncomplete"), 0) << messages();
    const std::vector<Value> straights = run_parts("STRAIGHT");
    ASSERT_FALSE(straights.empty());
    EXPECT_EQ(number(straights.back(), "Dy"), 88.9);
  }
}

// ---------------------------------------------------------------------------
// Parts connected to an end of a typed size

// Two straights ending at x = 500, typed 100 x 5 (DN100) and with a typed wall
// 114.3 x 5.0 (DN100), and an elbow typed 100 x 5 R 200 (DN80).
const char* const kTypedEnds =
    "fv_straight :normreihe \"DIN\" :dia1 \"DN100\" :editp :on :dy 100 :t1 5 :pipelen 500 :origin 0,0,0 "
    ":zdir dir 1,0,0\ncomplete\n"
    "fv_straight :normreihe \"DIN\" :dia1 \"DN100\" :editp :on :t1 5 :pipelen 500 :origin 0,2000,0 "
    ":zdir dir 1,0,0\ncomplete\n"
    "fv_elbow :normreihe \"DIN\" :dia1 \"DN80\" :editp :on :dy 100 :t1 5 :rad 200 :ang1 90 :origin 0,4000,0 "
    ":zdir dir 1,0,0\ncomplete\n";

struct Connector {
  const char* command;
  std::string start;  // the command with its own inputs before the pick
  std::string after;  // inputs it needs after the pick
  // At the end typed 100 x 5: its part, or refused naming the end.
  bool builds_typed;
  // At the end of a typed wall 114.3 x 5.0: its part, with that wall where it has one.
  bool has_wall;
};

const std::vector<Connector>& connectors() {
  const std::string valve = " :pipelen 300 :wheel_at_h 300 ";
  static const std::vector<Connector> c = {
      {"fv_straight", "fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 300", "", true, true},
      {"fv_elbow", "fv_elbow :normreihe \"DIN\" :dia1 \"DN50\" :ang1 90", "", true, true},
      {"fv_cap", "fv_cap :normreihe \"DIN 2617\"", "", true, true},
      {"fv_welding_valve_handwheel", "fv_welding_valve_handwheel" + valve + ":wheel_dia 300", "", true, true},
      {"fv_welding_valve_handle", "fv_welding_valve_handle :pipelen 300 :wheel_at_h 150 :wheel_rad 200", "", true,
       true},
      {"fv_welding_valve_gearbox", "fv_welding_valve_gearbox :pipelen 300 :wheel_at_h 150 :wheel_dia 200 :wheel_at_x 100",
       "", true, true},
      {"fv_tee", "fv_tee :normreihe \"DIN\" :dia1 \"DN50\"", "", false, true},
      {"fv_reducer", "fv_reducer :normreihe \"DIN\" :dia1 \"DN50\"", " :dia2 \"DN80\"", false, true},
      {"fv_flange", "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN16\"", "", false, false},
      {"qel_create_polygon_pipe", "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\"", "", false, true},
  };
  return c;
}

// A flanged valve meets a flange face to face: no weld, no size of its own to build.
const char* const kFaceToFaceOnly[] = {"fv_flange_valve_handwheel", "fv_flange_valve_handle",
                                       "fv_flange_valve_gearbox"};

TEST_F(BuiltSizes, EveryCommandConnectingToAPartIsCoveredHere) {
  for (const std::string& command : host::dialog::commands()) {
    bool connects = false;
    for (const auto& v : host::dialog::variables(command)) connects |= v.keyword == ":connection_part";
    if (!connects) continue;
    const bool covered =
        std::any_of(connectors().begin(), connectors().end(), [&](const Connector& c) { return command == c.command; }) ||
        std::any_of(std::begin(kFaceToFaceOnly), std::end(kFaceToFaceOnly), [&](const char* c) { return command == c; });
    EXPECT_TRUE(covered) << command << " connects to parts: give it its row";
  }
}

TEST_F(BuiltSizes, APartConnectedToATypedEndTakesItsSizeOrIsRefusedNamingIt) {
  for (const Connector& c : connectors()) {
    SCOPED_TRACE(c.command);
    host::model().reset();
    ASSERT_EQ(run(kTypedEnds), 0) << messages();
    // The end typed 100 x 5.
    auto before = parts_now();
    host::ui_log().clear();
    const int errors = run(c.start + " :connection_part pick /Straight1 @ 500,0,47.5" + c.after + "\ncomplete");
    const std::vector<Value> made = parts_since(before);
    if (c.builds_typed) {
      EXPECT_EQ(errors, 0) << messages();
      ASSERT_EQ(made.size(), 1u);
      EXPECT_EQ(number(made[0], "Dy"), 100.0);
      EXPECT_EQ(number(made[0], "t"), 5.0);
      EXPECT_NEAR(diameter_at(made[0], {500, 0, 0}), 100, 1e-6) << "the outside diameter at the weld";
    } else {
      EXPECT_GE(errors, 1);
      EXPECT_TRUE(made.empty());
      EXPECT_TRUE(messages_contain("The end of Straight1 is 100.0 x 5.0 (DN100), a size the ")) << messages();
    }
    run("cancel");
    // The end of a typed wall on the table's outside diameter.
    before = parts_now();
    host::ui_log().clear();
    EXPECT_EQ(run(c.start + " :connection_part pick /Straight2 @ 500,2000,54.65" + c.after +
                  (std::string(c.command) == "qel_create_polygon_pipe" ? " :pntx 500,3000,0" : "") + "\ncomplete"),
              0)
        << messages();
    for (const Value& p : parts_since(before)) {
      SCOPED_TRACE(oli::sd_inq_obj_pathname(p).as_text());
      EXPECT_EQ(number(p, "Dy") ? number(p, "Dy") : number(p, "Dy1"), 114.3);
      if (c.has_wall) {
        EXPECT_EQ(number(p, "t") ? number(p, "t") : number(p, "t1"), 5.0);
      }
    }
    EXPECT_FALSE(parts_since(before).empty());
    run("cancel");
  }
}

TEST_F(BuiltSizes, AStraightAndARunAtATypedElbowsEnd) {
  ASSERT_EQ(run(kTypedEnds), 0) << messages();
  // The elbow's far end: its bend centre at (0, 4200), the end at (200, 4200) facing +y.
  auto before = parts_now();
  ASSERT_EQ(run("fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 400 :connection_part pick /Elbow1 @ "
                "200,4200,47.5\ncomplete"),
            0)
      << messages();
  std::vector<Value> made = parts_since(before);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(number(made[0], "Dy"), 100.0);
  EXPECT_EQ(number(made[0], "t"), 5.0);
  EXPECT_EQ(number(made[0], "Edited"), 1.0);
  EXPECT_NEAR(oli::part_volume(made[0]), tube(100, 5, 400), 1e-3);
  // A run cannot be built 100 x 5: it starts neither at the elbow nor at the
  // straight, which stays as it was built.
  for (const char* end : {"/Elbow1 @ 0,4000,47.5", "/Straight1 @ 500,0,47.5"}) {
    SCOPED_TRACE(end);
    before = parts_now();
    host::ui_log().clear();
    EXPECT_GE(run(std::string("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :connection_part pick ") +
                  end + "\ncancel"),
              1);
    const std::string part = std::string(end).substr(1, std::string(end).find(' ') - 1);
    EXPECT_TRUE(messages_contain("The end of " + part + " is 100.0 x 5.0 (DN" +
                                 (part == "Elbow1" ? "80" : "100") +
                                 "), a size the pipe table does not have: no run starts there !"))
        << messages();
    EXPECT_TRUE(parts_since(before).empty());
  }
  EXPECT_EQ(number(oli::sd_pathname_to_obj("/Straight1"), "Dy"), 100.0);
}

// ---------------------------------------------------------------------------
// Take-over of the size a part was built with

TEST_F(BuiltSizes, ATakeOverTakesTheSizeAPartWasBuiltWithOrSaysWhatItCouldNot) {
  // A straight typed 70 x 4 with a typed length; one of a typed wall 88.9 x 5.0.
  ASSERT_EQ(run("fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :editp :on :dy 70 :t1 4 :pipelen 300 :origin 0,0,0 "
                ":zdir dir 1,0,0\ncomplete\n"
                "fv_straight :normreihe \"DIN\" :dia1 \"DN80\" :editp :on :t1 5 :pipelen 300 :origin 0,500,0 "
                ":zdir dir 1,0,0\ncomplete"),
            0)
      << messages();
  const Value s70 = oli::sd_pathname_to_obj("/Straight1");
  EXPECT_EQ(number(s70, "Edited"), 1.0) << "a typed-length straight records its typed sizes";
  // The same straight as another command or an older file records it: no "Edited".
  straight("Old", "Plain70", {0, 1000, 0}, {1, 0, 0}, 300, "DIN", "DN50", 70, 4);
  struct Case {
    std::string take_over;  // the command and its take-over pick
    const char* source;
    const char* then;       // what it needs after (the take-over empties a straight's length)
    double dy, t;           // the size of what is built
    const char* refusal;    // what could not be taken (the take-over is done in part), or nullptr
  };
  const std::string place = " :origin 0,3000,0 :zdir dir 0,0,1";
  const std::string valve = "fv_welding_valve_handle :pipelen 300 :wheel_at_h 150 :wheel_rad 200";
  const Case cases[] = {
      {"fv_straight :same_like_other pick ", "/Straight1", " :pipelen 200", 70, 4, nullptr},
      {"fv_straight :same_like_other pick ", "/Old/Plain70", " :pipelen 200", 70, 4, nullptr},
      {"fv_elbow :ang1 90 :same_like_other pick ", "/Straight1", "", 70, 4, nullptr},
      {valve + " :same_like_other pick ", "/Straight1", "", 70, 4, nullptr},
      {valve + " :same_like_other pick ", "/Straight2", "", 88.9, 5, nullptr},
      {"fv_tee :same_like_other pick ", "/Straight2", "", 88.9, 5, nullptr},
      {"fv_tee :same_like_other pick ", "/Straight1", "", 60.3, 2.9,
       "Straight1 is 70.0 x 4.0 (DN50), a size the tee table does not have: its size is not taken over !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.take_over + c.source);
    const auto before = parts_now();
    host::ui_log().clear();
    EXPECT_EQ(run(c.take_over + c.source + c.then + place + "\ncomplete"), c.refusal ? 1 : 0) << messages();
    const std::vector<Value> made = parts_since(before);
    ASSERT_EQ(made.size(), 1u) << messages();
    EXPECT_EQ(number(made[0], "Dy") ? number(made[0], "Dy") : number(made[0], "Dy1"), c.dy);
    EXPECT_EQ(number(made[0], "t") ? number(made[0], "t") : number(made[0], "t1"), c.t);
    if (c.refusal) {
      EXPECT_TRUE(messages_contain(c.refusal)) << messages();
    }
    for (const Value& p : made) elan::delete_3d(p);
  }
  // A flange takes the diameter over and says that the size is not its own.
  host::ui_log().clear();
  EXPECT_EQ(run("fv_flange :normreihe \"EN 1092-1\" :pclass \"PN16\" :same_like_other pick /Straight1\ncancel"), 1);
  EXPECT_TRUE(messages_contain("Straight1 is 70.0 x 4.0 (DN50), a size the flange table does not have: its size is "
                               "not taken over !"))
      << messages();
}

// ---------------------------------------------------------------------------
// The key an end is called by: its table's for its size

namespace ends {

// A DN100 tee whose branch is typed 88.9 x 3.2 (the DIN table's DN80); the
// branch end at (105, 105, 0) faces +y.
const char* const kTypedBranch =
    "fv_tee :normreihe \"DIN\" :dia1 \"DN100\" :dia2 \"DN100\" :editp :on :dy2 88.9 :t2 3.2 :origin 0,0,0 "
    ":zdir dir 1,0,0\ncomplete\n";

}  // namespace ends

TEST_F(BuiltSizes, AnEndOfASizeATableHoldsIsMetUnderThatTablesKey) {
  struct Case {
    const char* what;
    std::string command;  // connecting to the branch
    const char* after;
    const char* dia;      // the key it takes
  };
  const Case cases[] = {
      {"flange", "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN16\"", "", "DN80"},
      {"reducer", "fv_reducer :normreihe \"DIN\" :dia1 \"DN50\"", " :dia2 \"DN50\"", "DN80"},
      {"tee", "fv_tee :normreihe \"DIN\" :dia1 \"DN50\"", "", "DN80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host::model().reset();
    ASSERT_EQ(run(ends::kTypedBranch), 0) << messages();
    const Value tee = oli::sd_pathname_to_obj("/Tee1");
    ASSERT_FALSE(tee.is_nil());
    EXPECT_EQ(fv(tee, "Dia2"), Value("DN80")) << "the branch records its table's key";
    // The same tee as it was recorded before: its dialog's key at the branch.
    oli::sd_attach_item_attribute(tee, "FV_INFO",
                                  List{"Typ", "TEE", "Standard", "DIN 2615", "Dia1", "DN100", "Dy1", Value(114.3),
                                       "t1", Value(3.6), "Dia2", "DN100", "Dy2", Value(88.9), "t2", Value(3.2),
                                       "Edited", Value(1)});
    const auto before = parts_now();
    host::ui_log().clear();
    EXPECT_EQ(run(c.command + " :connection_part pick /Tee1 @ 105,105,44.45" + c.after + "\ncomplete"), 0)
        << messages();
    const std::vector<Value> made = parts_since(before);
    ASSERT_EQ(made.size(), 1u) << messages();
    EXPECT_EQ(fv(made[0], "Dia1"), Value(c.dia));
    EXPECT_EQ(number(made[0], "Dy") ? number(made[0], "Dy") : number(made[0], "Dy1"), 88.9);
    EXPECT_NEAR(diameter_at(made[0], {105, 105, 0}), 88.9, 1e-6) << "the outside diameter at the weld";
  }
}

// A ring the designer drew of a table row's size is that row: its key, its
// sizes as the table gives them, no typed size; what meets it takes that row.
TEST_F(BuiltSizes, ARingOfATableRowsSizeIsThatRow) {
  ASSERT_EQ(run("op elan_ui::create_workplane :new :name \"RingWp\" :pt_dir :origin 0,500,0 :normal 1,0,0\n"
                "op ppg_ui::circle :cen_rad 0,0 44.45\nop ppg_ui::circle :cen_rad 0,0 41.25\n"
                "fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :wp pick /RingWp @ 0,500,0 :distance drag 400\n"
                "complete\n"),
            0)
      << messages();
  const Value ring = oli::sd_pathname_to_obj("/Straight1");
  ASSERT_FALSE(ring.is_nil());
  EXPECT_EQ(fv(ring, "Dia1"), Value("DN80"));
  EXPECT_EQ(fv(ring, "Dy"), Value(88.9));
  EXPECT_EQ(fv(ring, "t"), Value(3.2));
  EXPECT_EQ(number(ring, "Edited"), 0.0);
  // An elbow takes the DN80 row, radius included.
  ASSERT_EQ(run("fv_elbow :normreihe \"DIN\" :dia1 \"DN50\" :ang1 90 :connection_part pick /Straight1 @ "
                "400,544.45,0\ncomplete\n"),
            0)
      << messages();
  const Value elbow = oli::sd_pathname_to_obj("/Elbow1");
  ASSERT_FALSE(elbow.is_nil());
  EXPECT_EQ(fv(elbow, "Dia1"), Value("DN80"));
  EXPECT_EQ(number(elbow, "Rad"), 114.3);
  EXPECT_EQ(number(elbow, "Edited"), 0.0);
  // A run starts at its other end.
  host::ui_log().clear();
  EXPECT_EQ(run("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :connection_part pick /Straight1 @ "
                "0,544.45,0\n:pntx -500,500,0\ncomplete"),
            0)
      << messages();
  for (const Value& p : run_parts("STRAIGHT")) EXPECT_EQ(number(p, "Dy"), 88.9);
  EXPECT_FALSE(run_parts("STRAIGHT").empty());
}

// A cap's table is of a norm of its own: it meets an end by its rows of the
// end's outside diameter, never by the number in the end's key (an ANSI 10"
// end is no DN10), and refuses an end none of its rows has.
TEST_F(BuiltSizes, ACapMeetsAnEndOfAnotherStandardByItsOutsideDiameter) {
  struct Case {
    const char* ansi;      // the straight's key
    const char* cap;       // its kind
    const char* dia;       // the cap's key, or nullptr: refused
    double dy;
  };
  const Case cases[] = {
      {"10", "DIN 2617", nullptr, 273.1},  // DIN 2617 DN250 is 273.0
      {"12", "DIN 2617", "DN300", 323.9},
      {"20", "SMS 483", "DN500", 508.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cap) + " on " + c.ansi);
    host::model().reset();
    ASSERT_EQ(run(std::string("fv_straight :normreihe \"ANSI\" :dia1 \"") + c.ansi +
                  "\" :pipelen 500 :origin 0,0,0 :zdir dir 1,0,0\ncomplete"),
              0)
        << messages();
    const auto before = parts_now();
    host::ui_log().clear();
    const int errors = run(std::string("fv_cap :normreihe \"") + c.cap + "\" :connection_part pick /Straight1 @ 500,0," +
                           host::shown_length(c.dy / 2) + "\ncomplete");
    const std::vector<Value> made = parts_since(before);
    if (!c.dia) {
      EXPECT_EQ(errors, 1);
      EXPECT_TRUE(made.empty());
      EXPECT_TRUE(messages_contain(std::string("Selected part is for ") + c.ansi +
                                   " but it is not available for the selected cap type !"))
          << messages();
      continue;
    }
    EXPECT_EQ(errors, 0) << messages();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(fv(made[0], "Dia1"), Value(c.dia));
    EXPECT_EQ(number(made[0], "Dy"), c.dy);
  }
}

// The spherical cap table gives the pipes' outside diameters rounded to whole
// millimetres (324 for 323.9): a row meant for the pipe at its end is the
// table's cap there, built to the pipe's outside diameter; placed freely it
// is the table's.
TEST_F(BuiltSizes, ACapTableThatRoundsThePipesDiameterMeetsThePipeWithItsRow) {
  ASSERT_EQ(run("fv_straight :normreihe \"DIN\" :dia1 \"DN300\" :editp :on :t1 4 :pipelen 500 :origin 0,0,0 "
                ":zdir dir 1,0,0\ncomplete\n"
                "fv_straight :normreihe \"DIN\" :dia1 \"DN100\" :editp :on :t1 3 :pipelen 500 :origin 0,1000,0 "
                ":zdir dir 1,0,0\ncomplete\n"),
            0)
      << messages();
  struct Case {
    const char* pick;
    const char* dia;
    double dy, t;
  };
  const Case cases[] = {{"/Straight1 @ 500,0,161.95", "300", 323.9, 4}, {"/Straight2 @ 500,1000,57.15", "100", 114.3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pick);
    const auto before = parts_now();
    ASSERT_EQ(run(std::string("fv_cap :normreihe \"Cap(Kalott)\" :connection_part pick ") + c.pick + "\ncomplete"), 0)
        << messages();
    const std::vector<Value> made = parts_since(before);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(fv(made[0], "Dia1"), Value(c.dia));
    EXPECT_EQ(number(made[0], "Dy"), c.dy);
    EXPECT_EQ(number(made[0], "t"), c.t);
    EXPECT_EQ(number(made[0], "Edited"), 0.0);
  }
  const auto before = parts_now();
  ASSERT_EQ(run("fv_cap :normreihe \"Cap(Kalott)\" :dia1 \"300\" :origin 0,3000,0 :zdir dir 1,0,0\ncomplete"), 0)
      << messages();
  const std::vector<Value> made = parts_since(before);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(number(made[0], "Dy"), 324.0);
  EXPECT_EQ(number(made[0], "Edited"), 0.0);
}

}  // namespace
