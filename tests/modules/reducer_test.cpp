// The reducer command fv_reducer, driven by journals as a designer would: a
// concentric reducer at the open end of a straight, rebuilt on every input
// (Edit, length, eccentric, rotation), its marks, the remembered diameters,
// the wall choices and the inputs it refuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fv/tables.hpp"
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
#include "module_journal_test.hpp"
#include "host/vec.hpp"

namespace fs = std::filesystem;
using namespace host;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The analytic volume of a DN50 x DN80 reducer (60.3 x 2.9 to 88.9 x 3.2) of
// length len: two tubes and a hollow frustum between them.
double reducer_volume(double len) {
  const double l2 = 0.5 * std::sqrt(60.3 * 2.9), l3 = 0.5 * std::sqrt(88.9 * 3.2);
  auto tube = [](double ro, double ri, double h) { return kPi * (ro * ro - ri * ri) * h; };
  auto frustum = [](double r1, double r2, double h) { return kPi * h * (r1 * r1 + r1 * r2 + r2 * r2) / 3; };
  const double h = len - l2 - l3;
  return tube(30.15, 27.25, l2) + tube(44.45, 41.25, l3) + frustum(30.15, 44.45, h) - frustum(27.25, 41.25, h);
}

class ReducerTest : public ModuleJournalTest {
protected:
  ReducerTest() : ModuleJournalTest("reducer", {"fv_common", "fv_polygon_pipe", "fv_reduction"}) {}

  // A DN50 pipe piece (60.3 x 2.9) of 1000 along +X from y0 in /Piping1,
  // marked as the pipe run marks a straight (another kind or key when asked),
  // coloured red. The default is the straight of the main road.
  static Value straight(const std::string& name = "Straight1", double y0 = 0, const std::string& kind = "STRAIGHT",
                        const std::string& dia = "DN50") {
    return ModuleJournalTest::straight("Piping1", name, {0, y0, 0}, {1, 0, 0}, 1000,
                                       PipeMarks{.dia = dia, .typ = kind, .inst_color = Point3{1, 0, 0}});
  }

  static std::vector<Value> reducers_in(const std::string& assy) {
    std::vector<Value> out;
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj(assy)))
      if (oli::sd_inq_item_attribute(c, "FV_INFO", "Typ") == Value("REDUCER")) out.push_back(c);
    return out;
  }

  static Value only_reducer(const std::string& assy = "/Piping1") {
    auto r = reducers_in(assy);
    EXPECT_EQ(r.size(), 1u);
    return r.empty() ? Value() : r.front();
  }

  static std::vector<std::pair<Point3, double>> circles_of(const Value& part) {
    std::vector<std::pair<Point3, double>> out;
    for (const auto& e : oli::get_selection_in_part(SelType::Circle3d, part, true))
      if (auto rec = oli::sd_inq_geo_props(e)) out.emplace_back(k2::sd_circle_center(*rec), k2::sd_circle_radius(*rec));
    return out;
  }

  static std::size_t workplanes() { return oli::get_selection_all_at_top().size(); }

  // The connected DN50 x DN80 reducer of the main road.
  static constexpr const char* kConnect =
      "fv_reducer\n:normreihe \"DIN\"\n:dia1 \"DN50\"\n:connection_part\npick /Piping1/Straight1 @ "
      "1000,30.15,0\n:dia2 \"DN80\"";
};

// ---------------------------------------------------------------------------

TEST_F(ReducerTest, RegistersTheDialogWithItsHundredGuiUpdates) {
  ASSERT_TRUE(dialog::is_command("fv_reducer"));
  EXPECT_EQ(dialog::gui_keys("fv_reducer").size(), 100u);
  EXPECT_EQ(dialog::dialog_title("fv_reducer"), "REDUCER");
  const auto& keys = dialog::gui_keys("fv_reducer");
  for (const char* k : {"pers::on-fv_reducer-excenp->top-prompt", "pers::fv_reducer-top-opt->rotm",
                        "pers::fv_reducer-l_do-cancelled->top-opt", "pers::off-fv_reducer-editp->top-prompt"})
    EXPECT_NE(std::find(keys.begin(), keys.end(), k), keys.end()) << k;
  const PList& data = dialog::dialog_ui_data("fv_reducer");
  EXPECT_EQ(plist_get(data, Value::kw("variables-ui")).as_plist().size(), 35u);
  EXPECT_EQ(to_display(plist_get(data, Value::kw("mutual-exclusion"))), "((:concenp :excenp))");
  EXPECT_EQ(dialog::panel_description("fv_reducer").as_list()[1].as_list().size(), 33u);

  // A shape switch refreshes the rotation's enable state, not its values; a
  // keyword that is no input variable is an error.
  const std::string update = "pers::fv_reducer-update-dependent-variables";
  ui_log().calls.clear();
  functions().call(update, List{Value::kw("excenp")});
  std::vector<std::string> calls;
  for (const auto& c : ui_log().calls) calls.push_back(c.str());
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "pers::update-variable-ui \"FV_REDUCER\" :excenp :sensitivityp T",
                       "pers::update-variable-ui \"FV_REDUCER\" :delang :valuep NIL :sensitivityp T :optionalp T",
                       "pers::update-variable-ui \"FV_REDUCER\" :rotp :valuep NIL :sensitivityp T",
                       "pers::update-variable-ui \"FV_REDUCER\" :rotm :valuep NIL :sensitivityp T"}));
  for (const char* k : {"a-title", "dy_do", "title-265"})
    EXPECT_THROW(functions().call(update, List{Value::kw(k)}), HostError) << k;
}

TEST_F(ReducerTest, ConcentricReducerAtTheOpenEndOfAStraight) {
  straight();
  const std::size_t wps = workplanes();
  ASSERT_EQ(run(kConnect), 0);
  dialog::Run& r = *dialog::top();
  EXPECT_EQ(r.get("dy"), Value(60.3));
  EXPECT_EQ(r.get("dy2"), Value(88.9));
  EXPECT_EQ(r.get("t1"), Value(2.9));
  EXPECT_EQ(r.get("t2"), Value(3.2));
  EXPECT_EQ(r.get("l"), Value(90.0));
  const Value range = plist_get(dialog::range_plist("fv_reducer"), Value::kw("t1_do"));
  EXPECT_NE(to_display(range).find("\"2.9 - 3.2 (S)\""), std::string::npos) << to_display(range);

  const Value red = only_reducer();
  EXPECT_EQ(oli::sd_inq_obj_basename(red), Value("Reducer1"));
  EXPECT_NEAR(oli::part_volume(red), 62277.6, 0.1);
  EXPECT_NEAR(oli::part_volume(red), reducer_volume(90), 1e-3);
  const auto box = oli::sd_inq_exact_box(red, Space::global());
  ASSERT_TRUE(box);
  EXPECT_NEAR(box->first.x, 1000, 1e-6);
  EXPECT_NEAR(box->second.x, 1090, 1e-6);
  // The end stretches: l2 6.612 and l3 8.433 long.
  std::vector<double> stations;
  for (const auto& [c, rad] : circles_of(red)) {
    EXPECT_NEAR(std::hypot(c.y, c.z), 0, 1e-6);
    stations.push_back(std::round((c.x - 1000) * 1000) / 1000);
  }
  for (double x : {0.0, 6.612, 81.567, 90.0})
    EXPECT_NE(std::find(stations.begin(), stations.end(), x), stations.end()) << x;

  const List expected{"Typ",  "REDUCER", "Standard", "DIN 2616", "Concentric", Value(true), "Dia1", "DN50",
                      "Dia2", "DN80",    "Dy1",      60.3,       "Dy2",        88.9,        "t1",   2.9,
                      "t2",   3.2,       "L",        90.0,       "Edited",     Value(0)};
  for (std::size_t i = 0; i < expected.size(); i += 2)
    EXPECT_EQ(fv(red, expected[i].as_text().c_str()), expected[i + 1]) << expected[i].as_text();
  EXPECT_EQ(oli::sd_inq_part_color(red), Value(Point3{1, 0, 0})) << "the straight's colour";
  EXPECT_EQ(oli::sd_inq_item_attribute(red, "FV_COLOR", "C"), oli::sd_rgb_to_color({1, 0, 0})) << "as its own";
  EXPECT_EQ(workplanes(), wps) << "no workplane left";

  // Edit in the same run: a typed length replaces the reducer; leaving Edit
  // puts the table length back.
  ASSERT_EQ(run(":editp :on\n:l 120"), 0);
  Value edited = only_reducer();
  EXPECT_NEAR(oli::part_volume(edited), 82911.8, 0.1);
  EXPECT_EQ(fv(edited, "L"), Value(120.0));
  EXPECT_EQ(fv(edited, "Edited"), Value(1));
  ASSERT_EQ(run(":editp :off"), 0);
  Value back = only_reducer();
  EXPECT_EQ(fv(back, "L"), Value(90.0));
  EXPECT_EQ(fv(back, "Edited"), Value(0));
  EXPECT_EQ(workplanes(), wps);

  // A workplane of the designer's that carries the temporary name is left alone.
  const Value own = elan_ui::create_workplane_pt_dir({0, 0, 500}, {0, 0, 1}, {.name = "Qel_temp_wp", .owner = {}});
  ASSERT_EQ(run(":excenp"), 0);
  EXPECT_EQ(dialog::top()->get("excenp"), Value(true)) << "the paired switch";
  EXPECT_FALSE(dialog::top()->get("concenp").truthy());
  EXPECT_TRUE(fv(only_reducer(), "Concentric").is_nil());
  EXPECT_EQ(oli::sd_pathname_to_obj("/Qel_temp_wp"), own);
  EXPECT_EQ(workplanes(), wps + 1);

  ASSERT_EQ(run("complete"), 0);
  EXPECT_FALSE(dialog::running());
  EXPECT_EQ(reducers_in("/Piping1").size(), 1u) << "OK keeps the reducer";
}

TEST_F(ReducerTest, EccentricReducerKeepsItsFlatSideAndTurnsIt) {
  straight();
  ASSERT_EQ(run(kConnect), 0);
  ASSERT_EQ(run(":excenp :on"), 0);
  dialog::Run& r = *dialog::top();
  EXPECT_FALSE(r.get("concenp").truthy());
  Value red = only_reducer();
  EXPECT_TRUE(fv(red, "Concentric").is_nil());
  // Every section of the ruled transition is a circle: the volume stays.
  EXPECT_NEAR(oli::part_volume(red), reducer_volume(90), 1e-3);
  auto box = oli::sd_inq_exact_box(red, Space::global());
  ASSERT_TRUE(box);
  // The flat side lies on the side picked (+y), at dy/2 from the axis.
  const Point3 lo{1000, -58.75, -44.45}, hi{1090, 30.15, 44.45};
  EXPECT_NEAR(oli::sd_vec_length(oli::sd_vec_subtract(box->first, lo)), 0, 1e-5) << to_display(Value(box->first));
  EXPECT_NEAR(oli::sd_vec_length(oli::sd_vec_subtract(box->second, hi)), 0, 1e-5) << to_display(Value(box->second));
  // The first-end circles stay on the axis, the second end lies 14.3 off it, away from the pick.
  for (const auto& [c, rad] : circles_of(red)) {
    if (c.x < 1000 + 6.7) {
      EXPECT_NEAR(c.y, 0, 1e-6);
    } else if (c.x > 1081) {
      EXPECT_NEAR(c.y, -14.3, 1e-6);
    }
    EXPECT_NEAR(c.z, 0, 1e-6);
  }

  // A quarter turn about the axis (right-hand, +x) takes the flat side from +y to +z.
  ASSERT_EQ(run(":rotp"), 0);
  red = only_reducer();
  EXPECT_NEAR(oli::part_volume(red), reducer_volume(90), 1e-3);
  box = oli::sd_inq_exact_box(red, Space::global());
  ASSERT_TRUE(box);
  EXPECT_NEAR(box->first.y, -44.45, 1e-5);
  EXPECT_NEAR(box->second.y, 44.45, 1e-5);
  EXPECT_NEAR(box->first.z, -58.75, 1e-5);
  EXPECT_NEAR(box->second.z, 30.15, 1e-5);
}

// The same body wherever and however it lies: free placements in several
// directions, both shapes, the pair either way round.
TEST_F(ReducerTest, BodiesHaveTheirVolumeAtEveryPlacement) {
  struct Case {
    const char* origin;
    const char* dir;
  };
  const Case cases[] = {{"0,0,0", "0,0,1"},          {"1250.5,-300,75", "1,1,1"},
                        {"-4000,2500,-900", "-0.3,0.8,0.2"}, {"10,20,30", "0,-1,0"}};
  for (const char* shape : {"concenp", "excenp"})
    for (const char* pair : {":dia1 \"DN50\"\n:dia2 \"DN80\"", ":dia1 \"DN80\"\n:dia2 \"DN50\""})
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(shape) + " " + pair + " at " + c.origin + " along " + c.dir);
        ASSERT_EQ(run(std::string("fv_reducer\n:") + shape + " :on\n" + pair + "\n:origin " + c.origin +
                      "\n:zdir\ndir " + c.dir),
                  0);
        const Value red = only_reducer("/");
        EXPECT_NEAR(oli::part_volume(red), reducer_volume(90), 1e-3);
        EXPECT_EQ(fv(red, "Concentric").truthy(), std::string(shape) == "concenp");
        run("complete");
        elan::delete_3d(red);
      }
}

TEST_F(ReducerTest, ThePairTheOtherWayRound) {
  ASSERT_EQ(run("fv_reducer\n:excenp :on\n:dia1 \"DN80\"\n:dia2 \"DN50\"\n:origin 0,0,0\n:zdir\ndir 1,0,0"), 0);
  const Value range = plist_get(dialog::range_plist("fv_reducer"), Value::kw("t1_do"));
  EXPECT_NE(to_display(range).find("\"3.2 - 2.9 (S)\""), std::string::npos) << to_display(range);
  const Value red = only_reducer("/");
  EXPECT_EQ(fv(red, "Dy1"), Value(88.9));
  EXPECT_EQ(fv(red, "t2"), Value(2.9));
  // The smaller end lies 14.3 above the axis; the flat side at 44.45 from it.
  const auto box = oli::sd_inq_exact_box(red, Space::global());
  ASSERT_TRUE(box);
  EXPECT_NEAR(box->second.z, 44.45, 1e-5);
  EXPECT_NEAR(box->first.z, -44.45, 1e-5);
  bool small_end = false;
  for (const auto& [c, rad] : circles_of(red))
    if (c.x > 81 && std::abs(rad - 30.15) < 1e-6) small_end = std::abs(c.z - 14.3) < 1e-6;
  EXPECT_TRUE(small_end);
}

TEST_F(ReducerTest, StartsWithTheRememberedPairAndWaitsForToDia) {
  struct Case {
    const char* type;
    const char* dia1;
    const char* dia2;
    double l;
  };
  const Case cases[] = {{"DIN", "DN50", "DN80", 90}, {"ANSI", "10", "14", 330.2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    ASSERT_EQ(run(std::string("fv_reducer\n:normreihe \"") + c.type + "\""), 0);
    dialog::Run& r = *dialog::top();
    EXPECT_EQ(r.get("dia1"), Value(c.dia1));
    EXPECT_EQ(r.get("dia2"), Value(c.dia2));
    EXPECT_EQ(r.get("l"), Value(c.l));
    EXPECT_EQ(oli::sd_get_persistent_data("Fluvane", "TYPE"), Value(c.type));
    run("cancel");
  }
  // At the start To Dia is empty again; the pair chosen last is remembered.
  ASSERT_EQ(run("fv_reducer\n:normreihe \"DIN\"\n:dia1 \"DN100\"\n:dia2 \"DN65\"\ncancel\nfv_reducer"), 0);
  dialog::Run& r = *dialog::top();
  EXPECT_EQ(r.get("normreihe"), Value("DIN"));
  EXPECT_EQ(r.get("dia1"), Value("DN100"));
  EXPECT_TRUE(r.get("dia2").is_nil());
  EXPECT_EQ(r.get("concenp"), Value(true));
  EXPECT_EQ(r.get("excenp"), Value(false));
  EXPECT_EQ(oli::sd_get_persistent_data("Fluvane", "RED_DIA2_DIN"), Value("DN65"));
  ASSERT_EQ(run(":dia2 \"DN65\""), 0);
  EXPECT_EQ(r.get("dy2"), Value(76.1));
  run("cancel");
  // A stored type that is none of the five starts with DIN; a typed table
  // file name is display only.
  oli::sd_set_persistent_data("Fluvane", "TYPE", Value("../../etc"));
  ASSERT_EQ(run("fv_reducer\n:datafilname \"pipdat23.dat\"\n:dia2 \"DN80\""), 0);
  EXPECT_EQ(dialog::top()->get("normreihe"), Value("DIN"));
  EXPECT_EQ(dialog::top()->get("dy2"), Value(88.9)) << "the DIN table stays in use";
  run("cancel");
  // Stainless ANSI has no reducer table: no diameter is offered.
  ui_log().messages.clear();
  ASSERT_EQ(run("fv_reducer\n:normreihe \"Stainless ANSI\""), 1);
  EXPECT_TRUE(messages_contain("Cannot find reducer data file :\n\n"));
  EXPECT_TRUE(fv::all_reducers_driver().empty());
  run(":dia2 \"14\"");
  EXPECT_TRUE(messages_contain("\"14\" is not in the range of To Dia ()"));
  EXPECT_TRUE(dialog::top()->get("dy").is_nil());
}

// A connection picked before To Dia is chosen (a fresh start): the reducer
// waits for it, OK names it and keeps the dialog, and To Dia then builds the
// reducer where it was connected.
TEST_F(ReducerTest, AConnectionWithoutToDiaWaitsForItAndSaysSo) {
  straight();
  ASSERT_EQ(run("fv_reducer\n:normreihe \"DIN\"\n:dia1 \"DN50\"\n:connection_part\npick /Piping1/Straight1 @ "
                "1000,30.15,0"),
            0);
  EXPECT_TRUE(reducers_in("/Piping1").empty());
  ui_log().clear();
  EXPECT_EQ(run("complete"), 1);
  EXPECT_TRUE(messages_contain("Please enter a value for: To Dia"));
  ASSERT_NE(dialog::top(), nullptr) << "OK keeps the dialog";
  ASSERT_EQ(run(":dia2 \"DN80\"\ncomplete"), 0);
  EXPECT_EQ(dialog::top(), nullptr);
  const Value red = only_reducer();
  ASSERT_FALSE(red.is_nil());
  EXPECT_EQ(oli::sd_inq_item_attribute(red, "FV_INFO", "Dia2"), Value("DN80"));
}

// A table of our own: three wall pairs for DN80 -> DN50, the middle standard,
// with thicknesses that show the label rounding.
TEST_F(ReducerTest, WallChoicesListTheRowsOfThePairWithTheStandardPreselected) {
  const fs::path dir = fs::temp_directory_path() / ("fluvane_reducer_data_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    std::ofstream f(dir / "pipdat13.dat");
    f << "# reducers\nVOID\nDia1 Dy1 t1 Dia2 Dy2 t2 L S\n"
         "DN80 88.9 3.2 DN50 60.3 2.9 90\n"
         "DN80 88.9 4 DN50 60.3 2.90006 90 S\n"
         "DN80 88.9 8.0 DN50 60.3 2.90004 92\n";
  }
  host::settings().set("fv_data_path", dir.string());
  ASSERT_EQ(run("fv_reducer\n:dia1 \"DN80\"\n:dia2 \"DN50\""), 0);
  const Value range = plist_get(dialog::range_plist("fv_reducer"), Value::kw("t1_do"));
  EXPECT_EQ(to_display(range), "((0 :label \"8.0 - 2.9\") (1 :label \"4.0 - 2.9001 (S)\") (2 :label \"3.2 - 2.9\"))");
  dialog::Run& r = *dialog::top();
  EXPECT_EQ(r.get("t1_do"), Value(1));
  EXPECT_EQ(r.get("t1"), Value(4.0));
  EXPECT_EQ(r.get("t2"), Value(2.90006));
  // The mirrored rows offer the pair the other way round, in file order.
  ASSERT_EQ(run(":dia1 \"DN50\"\n:dia2 \"DN80\"\n:t1_do 2"), 0);
  EXPECT_EQ(to_display(plist_get(dialog::range_plist("fv_reducer"), Value::kw("t1_do"))),
            "((0 :label \"2.9 - 3.2\") (1 :label \"2.9001 - 4.0 (S)\") (2 :label \"2.9 - 8.0\"))");
  EXPECT_EQ(r.get("t2"), Value(8.0));
  EXPECT_EQ(r.get("l"), Value(92.0));
  run("cancel");
  fs::remove_all(dir);
}

// Inputs the reducer refuses: a message, the reducer built before stays, the
// dialog stays open with its values.
TEST_F(ReducerTest, RefusedInputsKeepTheReducerAndTheDialog) {
  straight();
  // A size the table lacks, under a key it lacks.
  ModuleJournalTest::straight("Piping1", "Odd", {0, 500, 0}, {1, 0, 0}, 1000, PipeMarks{.dia = "DN7", .dy = 64, .t = 3});
  straight("Valve", 1000, "F_VALVE_WHEEL");
  straight("Cap", 1500, "CAP");
  straight("Tee", 2000, "TEE");
  struct Case {
    std::string input;
    std::string message;
  };
  const Case cases[] = {
      {":editp :on\n:l 10", "The reducer length (10.0) must be greater than 15.05 (l2 + l3) !"},
      {":connection_part\npick /Piping1/Odd @ 1000,532,0",
       "Selected part has DN7 but it is not available for the selected reducer type !"},
      {":connection_part\npick /Piping1/Valve @ 1000,1030.15,0", "You cannot connect directly to a flange valve !"},
      {":connection_part\npick /Piping1/Cap @ 1000,1530.15,0", "You can only position to Straights,Elbows"},
      {":editp :on\n:l \"long\"", "\"long\" is not a valid input for L"},
      {":rotp", "Rot + is disabled"},
      {":same_like_other\npick /Piping1/Tee\nnil", "Selected part is not a Fluvane object !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    ASSERT_EQ(run(kConnect), 0);
    const Value before = only_reducer();
    ui_log().messages.clear();
    run(c.input);
    EXPECT_TRUE(messages_contain(c.message)) << (ui_log().messages.empty() ? "" : ui_log().messages.back());
    ASSERT_TRUE(dialog::running());
    EXPECT_EQ(only_reducer(), before);
    EXPECT_EQ(fv(before, "L"), Value(90.0));
    EXPECT_EQ(fv(before, "Dia1"), Value("DN50"));
    EXPECT_EQ(dialog::top()->get("dia2"), Value("DN80"));
    EXPECT_EQ(dialog::top()->get("dy"), Value(60.3));
    run("cancel");
    elan::delete_3d(before);
  }
}

TEST_F(ReducerTest, OneReducerPerRun) {
  straight();
  // From Dia entered again empties To Dia and the sizes and builds nothing;
  // the reducer built before stays (on its DN50 end another From Dia is refused).
  ASSERT_EQ(run(std::string(kConnect) + "\n:dia1 \"DN50\""), 0);
  const Value first = only_reducer();
  dialog::Run& r = *dialog::top();
  EXPECT_TRUE(r.get("dia2").is_nil());
  EXPECT_TRUE(r.get("dy").is_nil());
  // Connecting to the reducer of this run keeps it and builds the next one at
  // its free end.
  ASSERT_EQ(run(":connection_part\npick " + to_display(oli::sd_inq_obj_pathname(first)) +
                " @ 1090,44.45,0\n:dia1 \"DN80\"\n:dia2 \"DN100\""),
            0);
  auto all = reducers_in("/Piping1");
  ASSERT_EQ(all.size(), 2u);
  const Value second = all[0] == first ? all[1] : all[0];
  EXPECT_EQ(fv(second, "Dia1"), Value("DN80"));
  const auto box = oli::sd_inq_exact_box(second, Space::global());
  ASSERT_TRUE(box);
  EXPECT_NEAR(box->first.x, 1090, 1e-6);
  ASSERT_EQ(run("complete"), 0);
  // A run that never completes its inputs leaves none.
  ASSERT_EQ(run("fv_reducer\n:origin 0,500,0\n:zdir\ndir 1,0,0\ncancel"), 0);
  EXPECT_EQ(reducers_in("/Piping1").size(), 2u);
  EXPECT_TRUE(reducers_in("/").empty());
}

TEST_F(ReducerTest, TakeOverFromAReducer) {
  ASSERT_EQ(run("fv_reducer\n:normreihe \"ANSI\"\n:dia1 \"14\"\n:dia2 \"10\"\n:t1_do 0\n:origin 0,0,0\n"
                ":zdir\ndir 1,0,0\ncomplete"),
            0);
  const Value table = only_reducer("/");
  EXPECT_EQ(fv(table, "t1"), Value(12.7));
  ASSERT_EQ(run("fv_reducer\n:normreihe \"DIN\"\n:dia2 \"DN80\"\n:editp :on\n:l 150\n:origin 0,500,0\n:zdir\ndir "
                "1,0,0\ncomplete"),
            0);
  auto all = reducers_in("/");
  ASSERT_EQ(all.size(), 2u);
  const Value typed = all[0] == table ? all[1] : all[0];
  EXPECT_EQ(fv(typed, "Edited"), Value(1));

  // From the table reducer: type, pair and its wall pair.
  ASSERT_EQ(run("fv_reducer\n:same_like_other\npick " + to_display(oli::sd_inq_obj_pathname(table))), 0);
  dialog::Run& r = *dialog::top();
  EXPECT_EQ(r.get("normreihe"), Value("ANSI"));
  EXPECT_EQ(r.get("dia1"), Value("14"));
  EXPECT_EQ(r.get("dia2"), Value("10"));
  EXPECT_EQ(r.get("t1"), Value(12.7));
  EXPECT_EQ(r.get("editp"), Value(false));
  run("cancel");
  // From the typed one: Edit on with its sizes, and the message naming its t1.
  ui_log().messages.clear();
  ASSERT_EQ(run("fv_reducer\n:same_like_other\npick " + to_display(oli::sd_inq_obj_pathname(typed)) +
                "\n:origin 0,1000,0\n:zdir\ndir 1,0,0"),
            0);
  EXPECT_TRUE(messages_contain("Edited t1:2.9"));
  dialog::Run& r2 = *dialog::top();
  EXPECT_EQ(r2.get("editp"), Value(true));
  EXPECT_EQ(r2.get("l"), Value(150.0));
  all = reducers_in("/");
  ASSERT_EQ(all.size(), 3u);
  for (const auto& p : all)
    if (p != table && p != typed) {
      EXPECT_EQ(fv(p, "L"), Value(150.0));
      EXPECT_EQ(fv(p, "Edited"), Value(1));
    }
}

// "Polygon Pipe" starts the pipe run over the reducer dialog; Cancel keeps the
// reducer and makes the workplane of the start current again.
TEST_F(ReducerTest, PolygonPipeAndCancelLeaveTheRunAsItWas) {
  straight();
  const Value mine = elan_ui::create_workplane_pt_dir({0, 0, 500}, {0, 0, 1}, {.name = "Mine", .owner = {}});
  ASSERT_EQ(run(kConnect), 0);
  ASSERT_EQ(run(":go_to_dialog"), 0);
  ASSERT_EQ(dialog::stack().size(), 2u);
  EXPECT_EQ(dialog::stack().back(), "qel_create_polygon_pipe");
  run("cancel");
  ASSERT_EQ(dialog::stack(), std::vector<std::string>{"fv_reducer"});
  EXPECT_GT(run(":l_do 120"), 0) << "the table length takes no typed value";
  ASSERT_EQ(run("cancel"), 0);
  EXPECT_FALSE(dialog::running());
  EXPECT_EQ(fv(only_reducer(), "L"), Value(90.0)) << "the table length is not typed";
  EXPECT_EQ(oli::sd_inq_curr_wp(), mine);
}

// Each kind of open end: where the reducer starts, which way it runs and which
// first diameter it takes.
TEST_F(ReducerTest, ConnectsAtEachKindOfOpenEnd) {
  auto outer_circle_at = [](const Value& part, double x) {
    for (const auto& e : oli::get_selection_in_part(SelType::Circle3d, part))
      if (auto g = oli::sd_inq_geo_props(e); g && std::abs(g->center.x - x) < 1e-6 && std::abs(g->radius - 30.15) < 1e-6)
        return e;
    return Value();
  };
  struct Case {
    std::string kind;
    bool named_ends;
    std::string dia1;     // the first diameter afterwards, empty: refused
    std::string message;  // shown when refused
  };
  const Case cases[] = {
      {"ELBOW", false, "DN50", ""},
      {"TEE", false, "DN50", ""},  // the end measures "Dy2": its key "Dia2", not "Dia1"
      {"W_VALVE_WHEEL", true, "DN50", ""},
      {"W_VALVE_HANDLE", false, "", "Cannot find marked edges on Valve to make connection !"},
      {"Flange", false, "", "Cannot find marked edge on Flange to make connection !"},
  };
  double y = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    y += 500;
    const std::string name = "Part" + std::to_string(static_cast<int>(y));
    const Value part = straight(name, y, c.kind);
    if (c.kind == "TEE")
      oli::sd_attach_item_attribute(part, "FV_INFO",
                                    List{"Typ", "TEE", "Dia1", "DN80", "Dy1", 88.9, "Dia2", "DN50", "Dy2", 60.3});
    if (c.named_ends) {
      elan::define_element_name(outer_circle_at(part, 0), "edge1");
      elan::define_element_name(outer_circle_at(part, 1000), "edge2");
    }
    ASSERT_EQ(run("fv_reducer\n:dia1 \"DN50\"\n:connection_part\npick /Piping1/" + name + " @ 990," +
                  std::to_string(y + 30.15) + ",0"),
              c.dia1.empty() ? 1 : 0);
    dialog::Run& r = *dialog::top();
    if (c.dia1.empty()) {
      EXPECT_TRUE(messages_contain(c.message));
      EXPECT_TRUE(r.get("origin").is_nil());
    } else {
      EXPECT_EQ(r.get("dia1"), Value(c.dia1));
      EXPECT_EQ(r.get("origin"), Value(Point3{1000, y, 0}));
      const auto d = oli::sd_vec_normalize(r.get("zdir").as_list()[0].as_point3());
      ASSERT_TRUE(d);
      EXPECT_NEAR(d->x, 1, 1e-9) << "away from the part";
    }
    run("cancel");
  }
}

// Equal ends make a plain tube. Where the kernel cannot build a body, the new
// part goes again and the reducer the designer had stays, unchanged.
TEST_F(ReducerTest, EqualEndsGiveAPlainTubeOrKeepTheReducerBefore) {
  const double tube = kPi * (30.15 * 30.15 - 27.25 * 27.25) * 90;
  for (const char* shape : {"concenp", "excenp"}) {
    SCOPED_TRACE(shape);
    ASSERT_EQ(run(std::string("fv_reducer\n:") + shape +
                  " :on\n:dia1 \"DN50\"\n:dia2 \"DN80\"\n:origin 0,0,0\n:zdir\ndir 1,0,0"),
              0);
    const Value before = only_reducer("/");
    ui_log().messages.clear();
    ASSERT_EQ(run(":editp :on\n:dy2 60.3\n:t2 2.9"), 0);
    const auto all = reducers_in("/");
    ASSERT_EQ(all.size(), 1u);
    std::size_t parts = 0;
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/"))) parts += oli::sd_inq_part_p(c);
    EXPECT_EQ(parts, 1u) << "no unmarked part is left behind";
    if (all[0] == before) {
      EXPECT_FALSE(ui_log().messages.empty()) << "the failure is shown";
      EXPECT_EQ(fv(before, "Dy2"), Value(88.9));
      EXPECT_NEAR(oli::part_volume(before), reducer_volume(90), 1e-3);
    } else {
      EXPECT_EQ(fv(all[0], "Dy2"), Value(60.3));
      EXPECT_NEAR(oli::part_volume(all[0]), tube, 1e-3);
    }
    EXPECT_NE(all[0], before) << "the turned outline and the loft between equal circles build the tube";
    run("cancel");
    elan::delete_3d(all[0]);
  }
}

}  // namespace
