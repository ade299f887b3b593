// Every registered dialog with buttons (or that reads what it holds again),
// left open with what it built or picked, then the model changed under it:
// moved as a whole (what a command started on top of it does to the part),
// saved and loaded, or deleted. Each button, and OK, pressed then acts on the
// model as it stands (moved back, the model is what the same press left where
// nothing moved), or says it is disabled; no message names an object by its
// internal handle. The buttons are read from the dialogs' definitions: a
// dialog added later fails here until it has its row.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fv/parts.hpp"
#include "fv/plant_parts.hpp"
#include "host/dialog/engine.hpp"
#include "host/inquiry.hpp"
#include "host/modelfile.hpp"
#include "host/module.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "module_journal_test.hpp"

using namespace host;

namespace {

// A DN50 run along x from 0 to 2000 at z 0, its straight /Piping1/Straight1.
const std::string kRun =
    "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pnt1 0,0,0 :pntx 2000,0,0\ncomplete\n";
// A bolted pair's two flanges at the run's end.
const std::string kPair =
    kRun +
    "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN16\" :connection_part pick /Piping1/Straight1 @ 2000,30.15,0\n"
    "complete\n"
    "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN16\" :add-gasket-p :on :gasket-t 2 :connection_part pick "
    "/Piping1/Flange1 @ 2038,0,65\ncomplete\n";
// A ring recognised as a clamp round the run at x 500.
const std::string kRing =
    kRun +
    "op elan_ui::create_part :owner /Piping1 :name \"Clamp\"\n"
    "op elan_ui::create_workplane :new :name \"Model_wp\" :pt_dir :origin 500,0,0 :normal 1,0,0\n"
    "op ppg_ui::circle :cen_rad 0,0 50.15\n"
    "op ppg_ui::circle :cen_rad 0,0 30.15\n"
    "op elan::extrude :auto_direction :yes :keep_wp :no :sel_part /Piping1/Clamp :distance 40\n";
// A profile 100 x 60 in cross-section, 1000 long along z.
const std::string kProfile =
    "op elan_ui::create_part :owner / :name \"Profile\"\n"
    "op elan_ui::create_workplane :new :name \"Prof_wp\" :pt_dir :origin 0,0,0 :normal 0,0,1\n"
    "op ppg_ui::rectangle -50,-30 50,30\n"
    "op elan::extrude :auto_direction :yes :keep_wp :no :sel_part /Profile :distance 1000\n";
// A DN50 U whose middle straight /Piping1/Straight2 runs along x from 200 to 1800 at z 0.
const std::string kU =
    "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :filrad 200 :pnt1 0,0,1000 :pntx 0,0,0 "
    "2000,0,0 2000,0,1000\ncomplete\n";
const std::string kMarker = kRun + "fv_put_label_marker :marker_size 300 :on_part pick /Piping1/Straight1 @ 500,0,30.15\n";

// A dialog left open: the model it works in and the journal that opens it
// there; a button's press when it is more than its keyword.
struct Row {
  const char* command;
  std::string open;
  std::map<std::string, std::string> presses;
  // What a button (or OK, "complete") says, by its dialog's own refusal, when
  // what it acts on is gone (a pick forgotten): asked again rather than "... is disabled".
  std::map<std::string, std::string> asks = {};
  // The press builds at a placement typed in model coordinates, which no
  // motion of the model carries.
  bool typed = false;
  // Buttons that act on a route the model's motion left behind: disabled.
  std::vector<std::string> left_behind = {};
};

std::string stress_file() {
  return (std::filesystem::temp_directory_path() / ("fluvane_buttons_" + std::to_string(::getpid()) + "_stress"))
      .string();
}

std::vector<Row> rows() {
  const std::string end = " :connection_part pick /Piping1/Straight1 @ 2000,30.15,0";
  const std::string insert = " :insert_to_part pick /Piping1/Straight1 @ 1000,0,30.15";
  const std::string valve = " :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 300" + end;
  const std::string flanged =
      kRun + "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN16\"" + end + "\ncomplete\n";
  const std::string on_flange = " :pipelen 300 :connection_part pick /Piping1/Flange1 @ 2038,0,65";
  return {
      {"fv_add_isolation", kRun + "fv_add_isolation", {}},
      {"fv_cap", kRun + "fv_cap" + end, {}},
      {"fv_change_part_color", kRun + "fv_change_part_color", {}},
      {"fv_elbow", kRun + "fv_elbow :normreihe \"DIN\" :dia1 \"DN50\" :ang1 90" + end, {}},
      {"fv_flange", kRun + "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN16\"" + end, {}},
      {"fv_flange_add_screws", kPair + "fv_flange_add_screws :rotpart1 pick /Piping1/Flange2 :rotpart2 pick /Piping1/Flange1", {}},
      {"fv_flange_valve_gearbox", flanged + "fv_flange_valve_gearbox :wheel_at_h 150 :wheel_dia 200 :wheel_at_x 100" + on_flange, {}},
      {"fv_flange_valve_handle", flanged + "fv_flange_valve_handle :wheel_at_h 150 :wheel_rad 200" + on_flange, {}},
      {"fv_flange_valve_handwheel", flanged + "fv_flange_valve_handwheel :wheel_at_h 300 :wheel_dia 300" + on_flange, {}},
      {"fv_modify_pressure", kRun + "fv_modify_pressure :pressure 16", {}},
      {"fv_modify_temperature", kRun + "fv_modify_temperature :tempcolor table-select \"FV_SEL_TABLE_D\" 0", {}},
      {"fv_nozzle", kRun + "fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN25\" :pipelen 200" + insert, {}},
      {"fv_object_rotate", kPair + "fv_object_rotate :rotparts pick /Piping1/Flange1 :rotang 45", {}},
      {"fv_pipe_hanger_horizontal", kRun + "fv_pipe_hanger_horizontal :pipe pick /Piping1/Straight1 @ 1000,0,30.15", {}},
      {"fv_pipe_hanger_vertical", kRun + "fv_pipe_hanger_vertical :pipe pick /Piping1/Straight1 @ 1000,0,30.15", {}},
      {"fv_pipe_rod_horizontal", kRun + "fv_pipe_rod_horizontal :pipe pick /Piping1/Straight1 @ 1000,0,30.15", {}},
      {"fv_pipe_rod_vertical", kRun + "fv_pipe_rod_vertical :pipe pick /Piping1/Straight1 @ 1000,0,30.15", {}},
      {"fv_position_thermo_element", kRun + "fv_position_thermo_element :pipe pick /Piping1/Straight1 @ 1000,0,30.15", {}},
      {"fv_profile_head_plate", kProfile + "fv_profile_head_plate :plate_t 12 :aface pick /Profile @ 10,10,1000", {}},
      {"fv_pump",
       kRun + "fv_pump :pump_table table-select \"FV_PUMP_D\" 5 9 :origin 0,1000,0 :zdir dir 0,0,1 :basedir dir 1,0,0",
       {},
       {},
       true},
      {"fv_put_anchor",
       kRun + "fv_put_anchor :anchoredge pick /Piping1/Straight1 @ 0,30.15,0 :all-fix :on",
       {},
       {{"next", "Please select a position to create a anchor !"}}},
      {"fv_put_dimension_on_straight", kU + "fv_put_dimension_on_straight :assy pick /Piping1", {}},
      {"fv_put_guide", kRun + "fv_put_guide :pipe pick /Piping1/Straight1 @ 400,0,30.15", {}},
      {"fv_put_label_marker", kMarker, {}},
      {"fv_recognize_clamp",
       kRing + "fv_recognize_clamp :face1 pick /Piping1/Clamp @ 500,50.15,0 :face2 pick /Piping1/Clamp @ 540,50.15,0",
       {},
       {{"next", "Please select faces first"}, {"complete", "Please enter a value for: Face 1, Face 2"}}},
      {"fv_reducer", kRun + "fv_reducer :normreihe \"DIN\" :dia1 \"DN50\" :dia2 \"DN40\"" + end, {}},
      {"fv_scale_label_marker", kMarker + "complete\nfv_scale_label_marker :scale-num 2", {}},
      {"fv_show_temp_pressure_color",
       kRun + "fv_modify_pressure :pressure 16 :all-p\ncomplete\nfv_show_pressure_color :all-p\ncomplete\ncomplete\n"
              "fv_show_temp_pressure_color",
       {}},
      {"fv_split_pipe_at_pos", kRun + "fv_split_pipe_at_pos :aface pick /Piping1/Straight1 @ 800,0,30.15", {}},
      {"fv_split_pipe_with_ref", kRun + "fv_split_pipe_with_ref :aface pick /Piping1/Straight1 @ 100,0,30.15", {}},
      {"fv_straight", kRun + "fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 400" + end, {}},
      {"fv_stretch_simple_straight", kU + "fv_stretch_simple_straight :aface pick /Piping1/Straight2 @ 1000,0,30.15", {}},
      {"fv_tee", kRun + "fv_tee :normreihe \"DIN\" :dia1 \"DN50\" :dia2 \"DN50\"" + insert, {}},
      {"fv_welding_valve_gearbox", kRun + "fv_welding_valve_gearbox" + valve, {}},
      {"fv_welding_valve_handle", kRun + "fv_welding_valve_handle" + valve, {}},
      {"fv_welding_valve_handwheel", kRun + "fv_welding_valve_handwheel" + valve, {}},
      {"fv_move_clamp",
       kRing + "fv_recognize_clamp :face1 pick /Piping1/Clamp @ 500,50.15,0 :face2 pick /Piping1/Clamp @ 540,50.15,0\n"
               "complete\n"
               "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pnt1 0,1000,0 :pntx 2000,1000,0\n"
               "complete\n"
               "fv_move_clamp :apart pick /Piping1/Clamp :cylface pick /Piping2/Straight1 @ 1000,1000,30.15",
       {}},
      {"fv_export_to_stresslink",
       kRun + "fv_export_to_stresslink :fname \"" + stress_file() + "\" confirm :overwrite :if-asked :a_assy pick /Piping1 :start_part pick "
              "/Piping1/Straight1 @ 0,30.15,0",
       {},
       {{"complete", "Please enter a value for: Assembly, Start_Part"}}},
      {"fv_unite_pipe",
       "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pnt1 0,0,0 :pntx 1000,0,0\ncomplete\n"
       "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pnt1 1000,0,0 :pntx 2500,0,0\ncomplete\n"
       "fv_unite_pipe :aface1 pick /Piping1/Straight1 @ 500,30.15,0 :aface2 pick /Piping2/Straight1 @ 1500,30.15,0",
       {}},
      {"fv_bridge_unite_pipe",
       "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pnt1 0,0,0 :pntx 1000,0,0\ncomplete\n"
       "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pnt1 1300,0,0 :pntx 2500,0,0\ncomplete\n"
       "fv_bridge_unite_pipe :aface1 pick /Piping1/Straight1 @ 500,30.15,0 :aface2 pick /Piping2/Straight1 @ "
       "1800,30.15,0",
       {}},
      {"qel_create_polygon_pipe",
       kRun + "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :connection_part pick /Piping1/Straight1 @ "
              "2000,30.15,0 :pntx 2000,1000,0",
       {},
       {},
       false,
       {"back", "next"}},
  };
}

// What a press left of the model: every part's box, to a thousandth (the
// pipe run's construction wire, drawn afresh when its route starts again, left out).
std::string boxes() {
  std::string out;
  for (const Value& p : fv::parts_below(oli::sd_pathname_to_obj("/"), fv::Reading::Everything)) {
    if (oli::sd_inq_obj_basename(p).as_text().starts_with("Temp_wire")) continue;
    out += oli::sd_inq_obj_pathname(p).as_text();
    if (const auto b = oli::sd_inq_exact_box(p, Space::global()))
      for (const Point3& c : {b->first, b->second})
        for (double x : {c.x, c.y, c.z}) out += " " + std::to_string(std::lround(x * 1000));
    out += "\n";
  }
  return out;
}

// Every part and assembly of the model moved by z, as a command on top of a dialog moves what it works on.
void move_all(double z) {
  List what;
  for (const Value& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")))
    if (oli::sd_inq_part_p(c) || oli::sd_inq_assembly_p(c)) what.push_back(c);
  if (!what.empty()) elan::position_pa_translate(Value(what), {0, 0, 1}, z);
}

class ResumedButtons : public ModuleJournalTest {
 protected:
  ResumedButtons() : ModuleJournalTest("resumed_buttons", standard_modules()) {}
  void fresh() {
    TearDown();
    SetUp();
  }
  static bool no_handle_named() {
    for (const auto& m : ui_log().messages)
      if (m.find("#<handle") != std::string::npos) return false;
    return true;
  }
};

struct Button {
  std::string name, title;
};
// The panel's buttons of a command, in panel order.
std::vector<Button> buttons_of(const std::string& command) {
  std::vector<Button> out;
  for (const auto& v : dialog::definition(command)->vars)
    if (v.kind == dialog::Kind::Button && v.on_panel) out.push_back({v.name, v.title});
  return out;
}

// A dialog with buttons, or one that reads what it holds again, has its row; every row names a dialog.
TEST_F(ResumedButtons, EveryDialogWithButtonsHasItsRow) {
  const std::vector<Row> table = rows();
  for (const auto& cmd : dialog::commands()) {
    if (buttons_of(cmd).empty() && !dialog::definition(cmd)->reread) continue;
    EXPECT_TRUE(std::any_of(table.begin(), table.end(), [&](const Row& r) { return r.command == cmd; }))
        << cmd << " has buttons and no row of its own";
  }
  for (const Row& r : table) EXPECT_TRUE(dialog::is_command(r.command)) << r.command;
}

TEST_F(ResumedButtons, EveryButtonActsOnTheModelAsItStandsNow) {
  const std::string file =
      (std::filesystem::temp_directory_path() / ("fluvane_buttons_" + std::to_string(::getpid()) + ".fvm")).string();
  for (const Row& row : rows()) {
    std::vector<Button> presses = buttons_of(row.command);
    presses.push_back({"complete", "OK"});
    for (const Button& b : presses) {
      const std::string press = row.presses.count(b.name) ? row.presses.at(b.name)
                                : b.name == "complete"    ? b.name
                                                          : ":" + b.name;
      SCOPED_TRACE(std::string(row.command) + " " + press);
      fresh();
      if (run(row.open) != 0 || !dialog::top()) {
        ADD_FAILURE() << "the dialog does not open: " << messages();
        continue;
      }
      ui_log().clear();
      const int refused = run(press);
      const std::string where = boxes();
      const std::size_t stack = dialog::stack().size();

      fresh();
      ASSERT_EQ(run(row.open), 0);
      move_all(300);
      const std::string moved = boxes();
      ui_log().clear();
      const bool behind = std::find(row.left_behind.begin(), row.left_behind.end(), b.name) != row.left_behind.end();
      EXPECT_EQ(run(press), behind ? 1 : refused) << messages();
      if (behind) EXPECT_TRUE(messages_contain(b.title + " is disabled")) << messages();
      if (behind) EXPECT_EQ(boxes(), moved);
      move_all(-300);
      if (!row.typed && !behind) EXPECT_EQ(boxes(), where) << "acted where the part stands now";
      if (!behind) EXPECT_EQ(dialog::stack().size(), stack);
      EXPECT_TRUE(no_handle_named()) << messages();

      for (const bool load : {true, false}) {
        SCOPED_TRACE(load ? "after a load" : "after a delete");
        fresh();
        ASSERT_EQ(run(row.open), 0);
        if (load) {
          save_model(file);
          load_model(file);
        } else {
          elan::delete_3d(Value(oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/"))));
        }
        ui_log().clear();
        const int e = run(press);
        if (e > 0) {
          const auto ask = row.asks.find(b.name);
          EXPECT_TRUE(messages_contain(ask == row.asks.end() ? b.title + " is disabled" : ask->second)) << messages();
        }
        EXPECT_TRUE(no_handle_named()) << messages();
      }
    }
  }
  std::filesystem::remove(file);
  for (const char* ext : {".mbf", ".log"}) std::filesystem::remove(stress_file() + ext);
}

}  // namespace
