// The reducer command fv_reducer, driven by journals as a designer would: a
// concentric reducer at the open end of a straight, rebuilt on every input
// (Edit, length, eccentric, rotation), its marks, the remembered diameters,
// the wall choices and the inputs it refuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "host/dialog/engine.hpp"
#include "host/inquiry.hpp"
#include "host/journal.hpp"
#include "host/kernel.hpp"
#include "host/module.hpp"
#include "host/persistent.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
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

class ReducerTest : public ::testing::Test {
protected:
  fs::path state;

  void SetUp() override {
    state = fs::temp_directory_path() / ("fluvane_reducer_" + std::to_string(::getpid()) + ".state");
    fs::remove(state);
    HostOptions o;
    o.state_file = state.string();
    o.load_modules = false;
    start_host(o);
    for (const char* m : {"fv_common", "fv_polygon_pipe", "fv_reduction"}) load_module(default_module_dir(), m);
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

  // Runs journal text; answers the number of errors (inputs refused included).
  static int run(const std::string& text) {
    JournalRunner r;
    r.set_stop_on_error(false);
    return r.run_text(text, "reducer.jou");
  }

  // A DIN DN50 straight (60.3 x 2.9) from (0,0,0) to (1000,0,0) in /Piping1,
  // marked as the pipe run marks it, coloured red.
  static Value straight() {
    Value assy = elan_ui::create_assembly(oli::sd_pathname_to_obj("/"), "Piping1");
    Value part = elan_ui::create_part(assy, "Straight1");
    Value wp = elan_ui::create_workplane_pt_dir({0, 0, 0}, {1, 0, 0}, {.name = "Test_wp", .owner = {}});
    ppg_ui::circle({0, 0}, 30.15);
    ppg_ui::circle({0, 0}, 27.25);
    elan::extrude({.part = part, .wp = wp, .distance = 1000, .keep_wp = false});
    oli::sd_attach_item_attribute(part, "FV_INFO",
                                  List{"Typ", "STRAIGHT", "Standard", "DIN", "Dia1", "DN50", "Dy", 60.3, "t", 2.9});
    oli::sd_attach_item_attribute(part, "FV_COLOR", List{"C", Value(-1)});
    elan_ui::set_part_inst_color(part, Value(Point3{1, 0, 0}));
    return part;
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

  static Value fv(const Value& part, const char* key) { return oli::sd_inq_item_attribute(part, "FV_INFO", key); }

  static std::vector<std::pair<Point3, double>> circles_of(const Value& part) {
    std::vector<std::pair<Point3, double>> out;
    for (const auto& e : oli::get_selection_in_part(SelType::Circle3d, part, true))
      if (auto rec = oli::sd_inq_geo_props(e)) out.emplace_back(k2::sd_circle_center(*rec), k2::sd_circle_radius(*rec));
    return out;
  }

  static bool messages_contain(const std::string& text) {
    return std::any_of(ui_log().messages.begin(), ui_log().messages.end(),
                       [&](const std::string& m) { return m.find(text) != std::string::npos; });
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
  EXPECT_EQ(oli::sd_inq_item_attribute(red, "FV_COLOR", "C"), Value(-1));
  EXPECT_EQ(oli::sd_inq_part_color(red), Value(Point3{1, 0, 0})) << "the straight's colour";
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

  ASSERT_EQ(run("complete"), 0);
  EXPECT_FALSE(dialog::running());
  EXPECT_EQ(reducers_in("/Piping1").size(), 1u) << "OK keeps the reducer";
}

}  // namespace
