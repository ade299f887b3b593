// One refused statement for every command: alone in a journal it makes
// `fluvane run` and the shell fed from the file end with 1 and names the
// position of the statement that met it; the same journal with the input
// corrected ends with 0. The refusal changes nothing of the model, and the
// journal goes on to the corrected input, which the dialog still waits for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app_test_util.hpp"
#include "host/dialog/engine.hpp"
#include "host/journal.hpp"
#include "host/modelfile.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"

namespace {

namespace fs = std::filesystem;
using testing_app::AppTest;
using testing_app::Result;

// One test case. Its strings are joined into two journals: setup, refused, corrected and tail with
// the refusal, and setup, corrected and tail without it. The corrected input therefore has to work
// both after the refusal and straight after the setup.
struct Row {
  // Doubles as the test's name, so it must be unique in the table and hold only letters, digits
  // and underscores, as GoogleTest demands of parameter names.
  const char* command;
  std::string setup;      // the journal's lines before the refused statement
  std::string refused;    // the refused statement, with what ends it where that is another statement
  // Usually entered into the dialog that met the refusal. Where that dialog is not open, as for
  // fv_show_temp_pressure_color and fv_centerline_model, it puts the cause right and starts the
  // command again.
  std::string corrected;  // the same input corrected
  std::string tail;       // what follows both; "@OUT@" names the folder a journal writes into
  // Compared as a prefix in the test's own process and as a substring in the program's output, so
  // a message that goes on with more text still matches.
  const char* message;    // the refusal's text (its start)
  // Columns count from 1 and point at the word that was refused. In ":pntx 0,0,0" the keyword and
  // its blank take six characters, so the bad point is met at column 7; a refused keyword or
  // command at the start of its line is met at column 1.
  int line, column;       // where it is met: the line of `refused` (from 1) and its column
};

// Ends every entry with a newline, the last one too, so pieces can be joined with + and each entry
// adds exactly one to count_lines: kRun counts as 2 lines, kUserValve as 5. A newline inside an
// entry would add to that count.
std::string lines(std::initializer_list<const char*> l) {
  std::string s;
  for (const char* x : l) s += std::string(x) + "\n";
  return s;
}

// A DIN DN50 run from 0,0,0 to 1000,0,0: /Piping1/Straight1, its open end picked at 1000,30.15,0.
const std::string kRun =
    lines({"qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pnt1 0,0,0 :pntx 1000,0,0", "complete"});
// The run with an EN 1092-1 PN25 flange at its open end: its rim, a cylinder, at 1028,82.5,0.
const std::string kFlanged =
    kRun + lines({"fv_flange :normreihe \"EN 1092-1\" :pclass \"PN25\" :connection_part pick /Piping1/Straight1 @ "
                  "1000,30.15,0",
                  "complete"});
// A designer's cone, the thermo element.
const std::string kCone =
    lines({"op elan_ui::create_part :owner / :name \"Thermo\"",
           "op elan_ui::create_workplane :new :name \"Cone_wp\" :pt_dir :origin 500,1500,0 :normal 0,1,0",
           "op ppg_ui::polygon 0,0 20,0 5,60 0,60 0,0",
           "op elan::turn :keep_wp :no :keep_profile :no :sel_part /Thermo :axis :two_pta 500,1500,0 500,1500,60 "
           ":rotation_angle 6.283185307179586"});
// A designer's tube r 57.15 x 300 at y -500: a valve body to recognise.
const std::string kUserValve =
    lines({"op elan_ui::create_part :owner / :name \"UserValve\"",
           "op elan_ui::create_workplane :new :name \"Model_wp\" :pt_dir :origin 0,-500,0 :normal 1,0,0",
           "op ppg_ui::circle :cen_rad 0,0 57.15", "op ppg_ui::circle :cen_rad 0,0 53.55",
           "op elan::extrude :auto_direction :yes :keep_wp :no :sel_part /UserValve :distance 300"});
// A designer's block 400 x 300 x 300 on z 100: a pump body to recognise.
const std::string kUserPump =
    lines({"op elan_ui::create_part :owner / :name \"UserPump\"",
           "op elan_ui::create_workplane :new :name \"Model_wp\" :pt_dir :origin 0,0,100 :normal 0,0,1",
           "op ppg_ui::rectangle -200,-1150 200,-850",
           "op elan::extrude :auto_direction :yes :keep_wp :no :sel_part /UserPump :distance 300"});
// Must stay below kUserPump: strings at this level are initialised from top to bottom, and an
// earlier place would read one that is not constructed yet. The picks lie in the middle of the two
// end faces: x is -200 and 200, y -1000 is halfway between -1150 and -850, and z 250 is 100 plus
// half the height of 300.
const std::string kRecognisedPump =
    kUserPump + lines({"fv_recognize_pump :face1 pick /UserPump @ -200,-1000,250 :dia1 \"DN100\" :face2 pick "
                       "/UserPump @ 200,-1000,250 :dia2 \"DN80\"",
                       "complete"});
// A designer's clamp ring with a lug in /Support1, at x 0 to 40 round y 1500.
const std::string kClamp =
    lines({"op elan_ui::create_assembly :owner / :name \"Support1\"",
           "op elan_ui::create_part :owner /Support1 :name \"Clamp\"",
           "op elan_ui::create_workplane :new :name \"Model_wp\" :pt_dir :origin 0,1500,0 :normal 1,0,0",
           "op ppg_ui::circle :cen_rad 0,0 50", "op ppg_ui::circle :cen_rad 0,0 30.15",
           "op elan::extrude :auto_direction :yes :keep_wp :no :sel_part /Support1/Clamp :distance 40",
           "op elan_ui::create_part :owner / :name \"Lug\"",
           "op elan_ui::create_workplane :new :name \"Model_wp\" :pt_dir :origin 0,0,40 :normal 0,0,1",
           "op ppg_ui::rectangle 10,1490 30,1510",
           "op elan::extrude :auto_direction :yes :keep_wp :no :sel_part /Lug :distance 40",
           "op elan::unite_3d :keep_tools :no :blank /Support1/Clamp :tools /Lug"});
// Three DN50 straights of 400: /Straight1 and /Straight2 end to end at x 400, /Straight3 at y 500.
const std::string kTouching = lines(
    {"fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 400 :origin 0,0,0 :zdir dir 1,0,0 :next :pipelen 400 "
     ":origin 400,0,0 :zdir dir 1,0,0 :next :pipelen 400 :origin 0,500,0 :zdir dir 1,0,0",
     "complete"});
// As kTouching with a gap of 200 between /Straight1 and /Straight2.
const std::string kGap = lines(
    {"fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 400 :origin 0,0,0 :zdir dir 1,0,0 :next :pipelen 400 "
     ":origin 600,0,0 :zdir dir 1,0,0 :next :pipelen 400 :origin 0,500,0 :zdir dir 1,0,0",
     "complete"});

// Builds the whole table anew on each call; rows_run() takes its test cases from it and the
// RefusalTable test its command names. The order matters to the sanitizer build, which picks rows
// by index.
std::vector<Row> rows() {
  // Shared by the four hanger and rod rows, which enter a distance before any pipe is picked and
  // expect the same answer.
  const char* const kNoStraight = "Please select a straight pipe !";
  return {
      {"qel_create_polygon_pipe",
       "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pnt1 0,0,0\n", ":pntx 0,0,0",
       ":pntx 1000,0,0", "complete", "Same start & end points !", 1, 7},
      {"qel_fv_set_language", "qel_fv_set_language\n", ":setlang \"Klingon\"", ":setlang \"English\"", "complete",
       "\"Klingon\" is not in the range of Language", 1, 10},
      {"fv_straight", kRun + "fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 500\n", ":pipe_press 20000",
       ":pipe_press 16", ":origin 0,500,0 :zdir dir 1,0,0\ncomplete",
       "The pressure 20000 is not between 0 and 10000 bar !", 1, 13},
      {"fv_elbow", kRun + "fv_elbow :normreihe \"ANSI\"\n", ":connection_part pick /Piping1/Straight1 @ 1000,30.15,0",
       ":normreihe \"DIN\" :connection_part pick /Piping1/Straight1 @ 1000,30.15,0", "complete",
       "Selected part is for DN50 but it is not available for the selected elbow type !", 1, 18},
      {"fv_tee", kRun + "fv_tee :normreihe \"DIN\" :dia1 \"DN50\" :dia2 \"DN50\"\n",
       ":insert_to_part pick /Piping1/Straight1 @ 30,30.15,0", ":insert_to_part pick /Piping1/Straight1 @ 500,30.15,0",
       "complete", "There is not enough space to insert a tee on this straight at the selected position", 1, 17},
      {"fv_reducer", kRun + "fv_reducer :normreihe \"ANSI\"\n",
       ":connection_part pick /Piping1/Straight1 @ 1000,30.15,0",
       ":normreihe \"DIN\" :dia1 \"DN50\" :dia2 \"DN80\" :connection_part pick /Piping1/Straight1 @ 1000,30.15,0",
       "complete", "Selected part has DN50 but it is not available for the selected reducer type !", 1, 18},
      {"fv_cap", kRun + "fv_cap :normreihe \"Flat SMS 484\" :origin 0,500,0\n", ":cylh -5", ":cylh 5",
       ":zdir dir 1,0,0\ncomplete", "Negative values not allowed !", 1, 7},
      {"fv_flange", "fv_flange :normreihe \"ANSI Slip On\" :pclass \"150\" :origin 0,500,0\n", ":zdir dir 1,0,0",
       ":normreihe \"EN 1092-1\" :pclass \"PN16\" :origin 0,500,0 :zdir dir 1,0,0", "complete",
       "Flange ANSI Types - Not ready yet !", 1,
       7},
      {"fv_flange_add_screws",
       kRun +
           "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN25\" :connection_part pick /Piping1/Straight1 @ "
           "1000,30.15,0 pick /Piping1/Flange1 @ 1040,0,82.5\ncomplete\nfv_flange_add_screws :rotpart1 pick "
           "/Piping1/Flange1\n",
       ":rotpart2 pick /Piping1/Flange1", ":rotpart2 pick /Piping1/Flange2", ":bolt-type-p\ncomplete",
       "You should select 2 different flanges !", 1, 11},
      {"fv_welding_valve_handwheel",
       kRun + "fv_welding_valve_handwheel :wheel_at_h 300 :wheel_dia 300 :pipelen 40\n",
       ":connection_part pick /Piping1/Straight1 @ 1000,30.15,0",
       ":pipelen 300 :connection_part pick /Piping1/Straight1 @ 0,30.15,0", "complete",
       "The valve length 40.0 lets its ball cover the end circles", 1, 18},
      {"fv_welding_valve_handle",
       kRun + "fv_welding_valve_handle :pipelen 300 :wheel_at_h 150 :wheel_rad 200 :pipe_color color none\n",
       ":connection_part pick /Piping1/Straight1 @ 1000,30.15,0",
       ":pipe_color color 1,0,0 :connection_part pick /Piping1/Straight1 @ 0,30.15,0", "complete",
       "Please choose a colour for the valve !", 1, 18},
      {"fv_welding_valve_gearbox", kRun + "fv_welding_valve_gearbox :pipelen 300 :wheel_at_h 150 :wheel_dia 200\n",
       ":wheel_at_x 5", ":wheel_at_x 100", ":connection_part pick /Piping1/Straight1 @ 1000,30.15,0\ncomplete",
       "The wheel distance X 5.0 must be bigger than 5.0 !", 1, 13},
      {"fv_flange_valve_handwheel", kRun + "fv_flange_valve_handwheel :pclass \"PN25\" :pipelen 300\n",
       ":connection_part pick /Piping1/Straight1 @ 1000,30.15,0", ":origin 0,500,0 :zdir dir 1,0,0", "complete",
       "You may connect a Flange Valve only to a flange !", 1, 18},
      {"fv_flange_valve_handle", "fv_flange_valve_handle :pclass \"PN25\" :pipelen 300\n",
       ":flange_normreihe \"ANSI Slip On\"", ":flange_normreihe \"EN 1092-1\"",
       ":origin 0,500,0 :zdir dir 1,0,0\ncomplete", "Flange ANSI Types - Not ready yet !", 1, 19},
      {"fv_flange_valve_gearbox",
       "fv_flange_valve_gearbox :pclass \"PN64\" :pipelen 300 :pipe_dia1 \"DN500\" :origin 0,500,0\n",
       ":zdir dir 1,0,0", ":pipe_dia1 \"DN50\" :origin 0,500,0 :zdir dir 1,0,0", "complete",
       "The flange table pipdat18f.dat has no flange for DN500 - no valve is built !", 1, 7},
      {"fv_nozzle", kRun + "fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN25\" :pipelen 200\n",
       ":insert_to_part pick /Piping1/Straight1 @ 10,0,30.15", ":insert_to_part pick /Piping1/Straight1 @ 500,0,30.15",
       "complete", "There is not enough space to insert a nozzle on this straight at the selected position", 1, 17},
      {"fv_pump", "fv_pump :pump_table table-select \"FV_PUMP_D\" 5 9 :origin 0,0,0 :zdir dir 0,0,1\n",
       ":basedir dir 0,0,1", ":basedir dir 1,0,0", "complete", "The X direction must not run along the Z direction !",
       1, 10},
      {"fv_pipe_hanger_horizontal", kRun + "fv_pipe_hanger_horizontal\n", ":dist 100",
       ":pipe pick /Piping1/Straight1 @ 400,0,30.15", "complete", kNoStraight, 1, 7},
      {"fv_pipe_hanger_vertical", kRun + "fv_pipe_hanger_vertical\n", ":dist 100",
       ":pipe pick /Piping1/Straight1 @ 400,0,30.15", "complete", kNoStraight, 1, 7},
      {"fv_pipe_rod_horizontal", kRun + "fv_pipe_rod_horizontal\n", ":dist 100",
       ":pipe pick /Piping1/Straight1 @ 400,0,30.15", "complete", kNoStraight, 1, 7},
      {"fv_pipe_rod_vertical", kRun + "fv_pipe_rod_vertical\n", ":dist 100",
       ":pipe pick /Piping1/Straight1 @ 400,0,30.15", "complete", kNoStraight, 1, 7},
      {"fv_put_anchor", kRun + "fv_put_anchor\n", ":next",
       ":anchoredge pick /Piping1/Straight1 @ 1000,30.15,0 :x-fix :next", "complete",
       "Please select a position to create a anchor !", 1, 1},
      {"fv_put_guide", kFlanged + "fv_put_guide\n", ":pipe pick /Piping1/Flange1 @ 1028,82.5,0",
       ":pipe pick /Piping1/Straight1 @ 400,0,30.15", "complete",
       "You can only put a guide on a straight pipe object !", 1, 7},
      {"fv_position_thermo_element", kRun + kCone + "fv_position_thermo_element\n",
       ":thermopart pick /Piping1/Straight1", ":thermopart pick /Thermo", "cancel",
       "Conical face expected on selected part but not found !", 1, 13},
      {"fv_profile_head_plate",
       lines({"op elan_ui::create_assembly :owner / :name \"Steel\"",
              "op elan_ui::create_part :owner /Steel :name \"Profile\"",
              "op elan_ui::create_workplane :new :name \"Prof_wp\" :pt_dir :origin 0,0,0 :normal 0,0,1",
              "op ppg_ui::rectangle -50,-30 50,30",
              "op elan::extrude :auto_direction :yes :keep_wp :no :sel_part /Steel/Profile :distance 1000",
              "fv_profile_head_plate :plate_t 12 :aface pick /Steel/Profile @ 10,10,1000"}),
       ":tot_wid1 50", ":tot_wid1 150", "complete", "The total width must be larger than the profile's width !", 1,
       11},
      {"fv_split_pipe_at_pos", kFlanged + "fv_split_pipe_at_pos\n", ":aface pick /Piping1/Flange1 @ 1028,82.5,0",
       ":aface pick /Piping1/Straight1 @ 400,0,30.15", "complete", "Not a straight pipe element from Fluvane !", 1, 8},
      {"fv_split_pipe_with_ref",
       kRun + lines({"op elan_ui::create_workplane :new :name \"Reference\" :pt_dir :origin 0,0,0 :normal 1,0,0",
                     "fv_split_pipe_with_ref :aface pick /Piping1/Straight1 @ 100,0,30.15"}),
       ":dist 300", ":use-refplane pick /Reference :dist 300", ":next\ncomplete",
       "Please select a reference plane to measure from !", 1, 7},
      {"fv_unite_pipe", kTouching + "fv_unite_pipe :aface1 pick /Straight1 @ 200,0,30.15\n",
       ":aface2 pick /Straight3 @ 200,500,30.15", ":aface2 pick /Straight2 @ 600,0,30.15", "complete",
       "Both parts must have a common endpoint !", 1, 9},
      {"fv_bridge_unite_pipe", kGap + "fv_bridge_unite_pipe :aface1 pick /Straight1 @ 200,0,30.15\n",
       ":aface2 pick /Straight3 @ 200,500,30.15", ":aface2 pick /Straight2 @ 800,0,30.15", "complete",
       "Both parts must be co-axial !", 1, 9},
      // A selection of several parts is refused as it ends: at the keyword that ends it.
      {"fv_object_rotate",
       kRun + "fv_tee :normreihe \"DIN\" :dia1 \"DN50\" :dia2 \"DN50\" :connection_part pick /Piping1/Straight1 @ "
              "1000,30.15,0\ncomplete\nfv_object_rotate\n",
       ":rotparts pick /Piping1/Straight1 :rotparts", ":rotparts pick /Piping1/Tee1", ":rotang 90 :rotp\ncomplete",
       "You can only select Flange, Tee or valves created by Fluvane !", 1, 35},
      {"fv_stretch_simple_straight",
       kRun + lines({"qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :filrad 150 :pnt1 0,3000,1000 "
                     ":pntx 0,3000,0 1000,3000,0 1000,3000,1000",
                     "complete", "fv_stretch_simple_straight"}),
       ":aface pick /Piping1/Straight1 @ 500,0,30.15", ":aface pick /Piping2 @ 500,3000,30.15",
       ":to_pnt 500,3000,300\ncomplete", "You can only move straight pipes which are connected :", 1, 8},
      // The recognitions check their picks at OK.
      {"fv_recognize_valve",
       kUserValve + "fv_recognize_valve :valve_type \"Gearbox\" :pipe_dia1 \"DN100\" :pipe_t1 3.6 :a_part pick "
                    "/UserValve :edge1 pick /UserValve @ 0,-500,57.15\n",
       ":edge2 pick /UserValve @ 0,-500,57.15\ncomplete", ":edge2 pick /UserValve @ 300,-500,57.15\ncomplete", "",
       "Edge 1 and Edge 2 must be two different edges !", 2, 1},
      {"fv_recognize_clamp", kClamp + "fv_recognize_clamp :face1 pick /Support1/Clamp @ 0,1540,0\n",
       ":face2 pick /Support1/Clamp @ 0,1540,0\ncomplete", ":face2 pick /Support1/Clamp @ 40,1540,0\ncomplete", "",
       "Face 1 and Face 2 must be two different faces !", 2, 1},
      {"fv_recognize_pump", kUserPump + "fv_recognize_pump :face1 pick /UserPump @ -200,-1000,250 :dia1 \"DN100\"\n",
       ":face2 pick /UserPump @ -200,-1000,250\ncomplete",
       ":face2 pick /UserPump @ 200,-1000,250 :dia2 \"DN80\"\ncomplete", "",
       "Gasketface 1 and Gasketface 2 must be two different faces !", 2, 1},
      {"fv_recognize_suspension",
       lines({"op elan_ui::create_part :owner / :name \"foot_a\"",
              "op elan_ui::create_workplane :new :name \"Foot_wp\" :pt_dir :origin 0,0,0 :normal 0,0,1",
              "op ppg_ui::circle :cen_rad 0,0 50",
              "op elan::extrude :auto_direction :yes :keep_wp :no :sel_part /foot_a :distance 20",
              "op elan_ui::create_part :owner / :name \"Other\"",
              "op elan_ui::create_workplane :new :name \"Foot_wp\" :pt_dir :origin 500,0,0 :normal 0,0,1",
              "op ppg_ui::circle :cen_rad 0,0 40",
              "op elan::extrude :auto_direction :yes :keep_wp :no :sel_part /Other :distance 40",
              "fv_recognize_suspension :upedge pick /foot_a @ 50,0,20"}),
       ":lowface pick /Other @ 500,0,0\ncomplete", ":lowface pick /foot_a @ 0,0,0\ncomplete", "",
       "Upper Edge and Lower face must belong to the same object !", 2, 1},
      {"fv_add_suspension_foot", kRecognisedPump + "fv_add_suspension_foot\n", ":damperpart \"foot_x\"",
       ":damperpart \"foot_a\"", ":aface pick /UserPump @ 0,-1000,100 :apos -150,-1100,100\ncomplete",
       "\"foot_x\" is not in the range of Damper part", 1, 13},
      {"fv_move_clamp",
       lines({"fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 1000 :origin 0,500,0 :zdir dir 1,0,0",
              "complete"}) +
           kClamp +
           lines({"fv_recognize_clamp :face1 pick /Support1/Clamp @ 0,1540,0 :face2 pick /Support1/Clamp @ 40,1540,0",
                  "complete",
                  "fv_move_clamp :apart pick /Support1/Clamp :cylface pick /Straight1 @ 400,500,30.15 :planface "
                  "pick /Support1_1/Clamp @ 400,500,80"}),
       "dir 1,0,0", ":hordir dir 0,0,-1", "complete",
       "The rod/spring direction runs along the pipe axis - select another direction !", 1, 1},
      {"fv_change_part_color", kRun + "fv_change_part_color :nocolor :off :pipe_color color none\n",
       ":a_assy pick /Piping1", ":pipe_color color 0,0,1 :a_assy pick /Piping1", "complete",
       "Please choose a color or switch on 'No color' !", 1, 9},
      {"fv_modify_pressure", kRun + "fv_modify_pressure\n", ":takeover-p pick /Piping1/Straight1",
       ":pressure 16 :a_part pick /Piping1/Straight1", "complete",
       "This part does not have a pressure value assigned !", 1, 13},
      {"fv_modify_temperature", kRun + "fv_modify_temperature\n", ":takeover-p pick /Piping1/Straight1",
       ":tempcolor table-select \"FV_SEL_TABLE_D\" 5 :a_part pick /Piping1/Straight1", "complete",
       "This part does not have a temperature value assigned !", 1, 13},
      // The colour groups take assemblies: a pick of a straight is refused as a pick.
      {"fv_show_pressure_color", kRun + "fv_show_pressure_color\n", ":a_assy pick /Piping1/Straight1 @ 500,0,30.15",
       ":a_assy pick /Piping1", "complete\ncomplete", "No element of the wanted kind at or below '/Piping1/Straight1'",
       1, 9},
      {"fv_show_temp_color", kRun + "fv_show_temp_color\n", ":a_assy pick /Piping1/Straight1 @ 500,0,30.15",
       ":a_assy pick /Piping1", "complete\ncomplete", "No element of the wanted kind at or below '/Piping1/Straight1'",
       1, 9},
      {"fv_show_normal_color", kRun + "fv_show_normal_color\n", ":a_assy pick /Piping1/Straight1 @ 500,0,30.15",
       ":a_assy pick /Piping1", "complete\ncomplete", "No element of the wanted kind at or below '/Piping1/Straight1'",
       1, 9},
      {"fv_show_temp_pressure_color", kRun, "fv_show_temp_pressure_color",
       "set *check_what* 3\nfv_show_temp_pressure_color", "complete",
       "You should set one of the type 'Temperature' or 'Pressure' before calling this dialog !", 1, 1},
      {"fv_add_isolation", kRun + "fv_add_isolation\n", ":a_assy pick /Piping1/Straight1 @ 500,0,30.15",
       ":a_assy pick /Piping1", "complete", "No element of the wanted kind at or below '/Piping1/Straight1'", 1, 9},
      {"fv_put_label_marker", kFlanged + "fv_put_label_marker :marker_size 300\n",
       ":on_part pick /Piping1/Flange1 @ 1028,82.5,0", ":on_part pick /Piping1/Straight1 @ 425,0,30.15", "complete",
       "Part does not have 2 endpoints!", 1, 10},
      {"fv_scale_label_marker",
       kRun + "fv_put_label_marker :marker_size 300 :on_part pick /Piping1/Straight1 @ 425,0,30.15\ncomplete\n"
              "fv_scale_label_marker\n",
       ":scale-now", ":scale-num 2 :scale-now", "complete", "The scale factor must be a number greater than 0 !", 1, 1},
      {"fv_rename_to_kks",
       kRun + lines({"op elan_ui::create_assembly :owner / :name \"XYZ12QR345\"",
                     "fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipe_owner pick /XYZ12QR345 :pipelen 500 :origin "
                     "0,800,0 :zdir dir 1,0,0",
                     "complete", "fv_rename_to_kks"}),
       ":a_assy pick /Piping1", ":a_assy pick /XYZ12QR345", "complete",
       "Selected assembly doesn't have a standard KKS name in form of 'AAAnnAAnnn' !", 1, 9},
      // Straight2 runs from the elbow to a free end: the pair it is dimensioned between.
      {"fv_put_dimension_on_straight",
       lines({"qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pnt1 0,0,0 :pntx 1000,0,0 1000,1000,0",
              "complete",
              "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN25\" :connection_part pick /Piping1/Straight1 @ "
              "0,30.15,0",
              "complete", "fv_put_dimension_on_straight"}),
       ":pipes pick /Piping1/Flange1 @ -28,82.5,0 :pipes", ":pipes pick /Piping1/Straight2 @ 1030.15,700,0",
       "complete", "Part is not a straight pipe from Fluvane", 1, 43},
      {"fv_del_3d_dim",
       lines({"qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pnt1 0,0,0 :pntx 1000,0,0 1000,1000,0",
              "complete", "fv_put_dimension_on_straight :assy pick /Piping1", "complete", "fv_del_3d_dim"}),
       ":a_dim pick /Piping1/Straight1 @ 500,0,30.15", ":assy pick /Piping1", "complete",
       "No element of the wanted kind at or below '/Piping1/Straight1'", 1, 8},
      {"fv_inquire_part", kRun + kCone + "fv_inquire_part\n", ":part pick /Thermo", ":part pick /Piping1/Straight1",
       "complete", "Not a Fluvane object !", 1, 7},
      {"fv_centerline_model", kRun + "op elan_ui::create_assembly :owner / :name \"Piping1_centerline\"\n",
       "fv_centerline_model :assy pick /Piping1\ncancel",
       "delete /Piping1_centerline\nfv_centerline_model :assy pick /Piping1", "complete",
       "'/Piping1_centerline' was not made by Convert to Centerline Model", 1, 27},
      {"fv_export_to_stresslink", kRun + "fv_export_to_stresslink\n", ":a_assy pick /Piping1",
       ":fname \"@OUT@/plant\" :a_assy pick /Piping1", ":start_part pick /Piping1/Straight1 @ 10,30.15,0\ncomplete",
       "Please enter the file name first !", 1, 9},
  };
}

// Counts newlines, not lines of text: "a\nb" gives 1 and "a\nb\n" gives 2. The positions computed
// from it are right only for text that ends with a newline, which with_newline sees to.
int count_lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

// Empty text stays empty, so a row without a tail adds no blank line to the journal. The test for
// empty also has to come first, because back() on an empty string is undefined.
std::string with_newline(std::string s) { return s.empty() || s.back() == '\n' ? s : s + "\n"; }

// Replaces each "@OUT@" by the folder "out" inside `dir`. The search starts again from the front
// after every replacement, so it ends only if the path of `dir` does not hold the marker itself.
// The 5 is the marker's length.
std::string in_dir(std::string s, const fs::path& dir) {
  const std::string out = (dir / "out").string();
  for (auto at = s.find("@OUT@"); at != std::string::npos; at = s.find("@OUT@")) s.replace(at, 5, out);
  return s;
}

// Turns the current row into journal text and expected positions. The accessors read GetParam()
// and dir_ on every call, so they can be used only while a test is running.
class Refusal : public AppTest, public ::testing::WithParamInterface<Row> {
protected:
  // Closes dialogs that are still open. The dialog state is reached through free functions and is
  // not owned by the fixture, so an open dialog would carry over into the next test of this
  // process. An ASSERT that fails returns from the test body before its own cancel loop; this
  // still runs then.
  void TearDown() override {
    // One cancel may not be enough where a dialog stands inside another. The limit of 10 keeps a
    // dialog that does not close from hanging the whole test run.
    for (int i = 0; i < 10 && host::dialog::running(); ++i) {
      host::Input cancel;
      cancel.kind = host::InputKind::Cancel;
      host::dialog::feed(cancel);
    }
    // Comes last, so that the base class cleans up after the dialogs have had their cancels.
    AppTest::TearDown();
  }
  // The marker is replaced first and the newline added last. Since all four parts end with a
  // newline or are empty, they can be joined in any combination without two statements running
  // together on one line.
  std::string setup() const { return with_newline(in_dir(GetParam().setup, dir_)); }
  std::string refused() const { return with_newline(in_dir(GetParam().refused, dir_)); }
  std::string corrected() const { return with_newline(in_dir(GetParam().corrected, dir_)); }
  std::string tail() const { return with_newline(in_dir(GetParam().tail, dir_)); }
  // Where the refusal is met, as a journal error names it.
  std::string place(const std::string& file) const {
    return file + ":" + std::to_string(count_lines(setup()) + GetParam().line) + ":" +
           std::to_string(GetParam().column) + ": " + GetParam().message;
  }
};

// Checks a row twice: statement by statement in this process, where the model and the log can be
// looked at, then through the program itself, where only the exit status and the output show. In
// the first half one runner takes setup, refused and corrected in turn, so the dialog opened by
// the setup stays open between the steps.
TEST_P(Refusal, CountsAsAJournalErrorAtItsPlaceAndChangesNothing) {
  // In this process: the model after the refused statement is the model before it.
  const fs::path state = dir_ / "state.json";
  host::HostOptions o;
  o.state_file = state.string();
  // Has to come before the first run_text; the state file lies in the test's own folder, so rows
  // do not share a model.
  host::start_host(o);
  host::JournalRunner runner;  // stopping at errors: a refusal does not stop a journal
  // An ASSERT, since after a faulty setup the error counts and the model comparison below would
  // say nothing about the refused statement.
  ASSERT_EQ(runner.run_text(setup(), "refused.jou"), 0) << "the setup runs without an error";
  // Taken after the setup, often with the row's dialog already open and partly filled in, so a
  // difference found later can come only from the refused statement.
  const auto before = host::inspect_model();
  // The log keeps the messages of the setup, so the number shown so far is remembered and only
  // what follows is searched.
  const std::size_t shown = host::ui_log().messages.size();
  EXPECT_EQ(runner.run_text(refused(), "refused.jou", count_lines(setup()) + 1), 1);
  const auto& messages = host::ui_log().messages;
  // rfind with position 0 can match only at the very start, which makes it a test for a prefix:
  // the position must open the message, and text after the row's message is allowed. The cast
  // gives the iterator the signed offset it takes.
  EXPECT_TRUE(std::any_of(messages.begin() + static_cast<long>(shown), messages.end(),
                          [&](const std::string& m) { return m.rfind(place("refused.jou"), 0) == 0; }))
      << "the refusal at " << place("refused.jou") << "; shown: " << (messages.empty() ? "" : messages.back());
  // Compared before the corrected input runs, because that is allowed to change the model.
  EXPECT_EQ(host::inspect_model(), before) << "the refused statement changed the model";
  // A runner that had stopped could not show that the journal goes on, which the next step checks
  // with the same runner.
  EXPECT_FALSE(runner.stopped());
  EXPECT_EQ(runner.run_text(corrected() + tail(), "refused.jou", count_lines(setup() + refused()) + 1), 0)
      << "the journal goes on to the corrected input";
  // Some commands may still wait for input after the tail, so up to ten cancels close what is open
  // before the runs of the program begin.
  for (int i = 0; i < 10 && host::dialog::running(); ++i) runner.run_text("cancel");

  // A run and a shell fed from the file: 1 after the refusal, 0 with the input corrected.
  write("refused.jou", setup() + refused() + corrected() + tail());
  // The same journal without the refused lines. Its line numbers differ from those of refused.jou,
  // which does no harm because no position is looked for in its output.
  write("corrected.jou", setup() + corrected() + tail());
  // One way to hand a journal to the program: `args` goes before the --state option, `input`
  // becomes its standard input, and `file` is the name its errors give to the source of the
  // statements.
  struct Way {
    const char* name;
    std::string args;
    fs::path input;
    std::string file;
  };
  // `run` names the journal as an argument and gets an empty standard input. The shell reads the
  // journal from standard input and knows no file name, so the same refusal is expected there as
  // "<shell>:2:7: ..." instead of "refused.jou:2:7: ...".
  for (const Way& w : {Way{"run", "run refused.jou", "/dev/null", "refused.jou"},
                       Way{"shell", "shell", dir_ / "refused.jou", "<shell>"}}) {
    // Adds the way to each failure message, since both ways go through the same lines below.
    SCOPED_TRACE(w.name);
    // Both runs use the path that the host in this process was started with. Removing the file
    // makes each of them begin without a model; otherwise the setup could meet parts that exist
    // already and get other names than the row expects.
    fs::remove(state);
    // Clears what an earlier run exported, so each run writes into the same situation. A folder
    // that is not there is no error.
    fs::remove_all(dir_ / "out");
    const Result r = fluvane(w.args + " --state " + q(state), {}, w.input);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    // The position and the text are expected on standard output, the count of errors on standard
    // error.
    EXPECT_NE(r.out.find(place(w.file)), std::string::npos) << r.out;
    // The words before the number keep a count such as 11 from passing, as "1 journal error(s)"
    // alone would be found in it.
    EXPECT_NE(r.err.find("fluvane: 1 journal error(s)"), std::string::npos) << r.err;
  }
  // The same two ways for the corrected journal. `file` stays empty because no position is checked
  // here.
  for (const Way& w :
       {Way{"run", "run corrected.jou", "/dev/null", ""}, Way{"shell", "shell", dir_ / "corrected.jou", ""}}) {
    SCOPED_TRACE(std::string(w.name) + " corrected");
    fs::remove(state);
    fs::remove_all(dir_ / "out");
    const Result r = fluvane(w.args + " --state " + q(state), {}, w.input);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // Leaves out the number, so a report of any count of errors fails, even if the exit status
    // were 0.
    EXPECT_EQ(r.err.find("journal error"), std::string::npos) << r.err;
  }
}

// The sanitizer build takes every sixth command: each row runs five journals.
std::vector<Row> rows_run() {
  std::vector<Row> all = rows();
#ifdef FV_SANITIZED_BUILD
  std::vector<Row> sample;
  // Takes the rows with index 0, 6, 12 and so on: qel_create_polygon_pipe, fv_cap,
  // fv_flange_valve_handwheel and further. A row inserted into the table shifts which of the later
  // commands are in the sample.
  for (std::size_t i = 0; i < all.size(); i += 6) sample.push_back(all[i]);
  return sample;
#else
  return all;
#endif
}

// The last argument names each test after its command instead of its index, so one command can be
// run alone by a filter that ends in, for example, "/fv_cap".
INSTANTIATE_TEST_SUITE_P(EveryCommand, Refusal, ::testing::ValuesIn(rows_run()),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.command); });

// A command without a row would escape the table; the placeholder of the
// vertical end hanger has no input to refuse (it says that it is not made yet).
TEST(RefusalTable, EveryCommandHasARow) {
  // This test has no fixture and so no folder of its own. The process id in the name keeps test
  // processes that run at the same time from sharing a state file.
  const fs::path state = fs::temp_directory_path() / ("fv_refusal_rows_" + std::to_string(::getpid()) + ".state");
  host::HostOptions o;
  o.state_file = state.string();
  host::start_host(o);
  std::vector<std::string> in_table;
  // Reads rows() and not rows_run(), so the sanitizer build checks the full table too and not only
  // its sample.
  for (const auto& r : rows()) in_table.emplace_back(r.command);
  for (const auto& c : host::dialog::commands()) {
    if (c == "fv_hanger_vertical_end") continue;
    // An EXPECT, so a single run lists every command that lacks a row and still reaches the
    // removal of the files below.
    EXPECT_NE(std::find(in_table.begin(), in_table.end(), c), in_table.end()) << c << " has no refused statement";
  }
  fs::remove(state);
  // The lock file that goes with the state file is removed as well; no fixture clears the
  // temporary folder. Removing a file that does not exist is no error.
  fs::remove(state.string() + ".lock");
}

// A refusal written to the output box counts as one shown as a message does:
// alone in a journal, `fluvane run` ends with 1 and prints the line after the
// position of the statement that met it, the box holds the line as written,
// the event counts once, and the command built only what it carried out.
struct BoxRow {
  // Names the test, so it must be unique and hold only letters, digits and underscores. It is not
  // a command: one command may have several rows here.
  const char* name;
  std::string setup;    // the journal's lines before the statement that meets the refusal
  std::string refused;  // that statement; "@DIR@" names the test's folder, "@DIR@/out" one each run empties
  std::string tail;     // what follows it
  std::string line;     // the output-box line, as written
  int line_no, column;  // where it is met: the line of `refused` (from 1) and its column
  // Counted over `refused` and `tail` together, as the test runs both in one go.
  int errors;           // the journal's errors: one for each refused event
  std::vector<const char*> present, absent;  // what the command made and what it did not
  // False means that the model is not compared, because the command goes on and builds or changes
  // something despite the refusal.
  bool unchanged;                            // nothing of the model changes
};

// A designer's block /<owner>/Box, 100 x 100 x 50 at y -500.
std::string box_in(const char* owner) {
  // A std::string, so that the paths below can be put together with +.
  const std::string o = owner;
  // The c_str() pointers point into temporary strings. These live until the end of the whole
  // return expression, and lines() has copied the text by then; keeping the pointers in a variable
  // first would leave them dangling. An owner of "/" is dropped from the selected path, which
  // gives "/Box" and not "//Box".
  return lines({("op elan_ui::create_part :owner " + o + " :name \"Box\"").c_str(),
                "op elan_ui::create_workplane :new :name \"Box_wp\" :pt_dir :origin 0,-500,0 :normal 0,0,1",
                "op ppg_ui::rectangle 0,-500 100,-400",
                ("op elan::extrude :auto_direction :yes :keep_wp :no :sel_part " + (o == "/" ? "" : o) +
                 "/Box :distance 50")
                    .c_str()});
}

std::vector<BoxRow> box_rows() {
  // The columns follow the rule of the first table: in ":apart pick /Box" the refused pick starts
  // at column 8, and in the dimension row the repeated ":pipes" that ends the selection starts at
  // column 38. The colour-file row expects 2 errors, but its position is that of the first one,
  // met by the command name at column 1; the second one falls into the tail.
  return {
      {"centerline_model_flange", kFlanged, "fv_centerline_model :assy pick /Piping1", "complete",
       "Object other than Elbow oir straight is ignored !", 1, 27, 1, {"/Piping1_centerline/Straight_1"},
       {"/Piping1_centerline/Straight_2", "/Piping1_centerline/Elbow_1"}, false},
      {"move_clamp_unmarked_part", box_in("/") + "fv_move_clamp :partonlyp\n", ":apart pick /Box", "cancel",
       "Cannot find 2 marked face's center to find rod/hanger center !", 1, 8, 1, {"/Box"}, {"/Box_1"}, true},
      {"dimension_straight_beside_straight", kTouching + "fv_put_dimension_on_straight\n",
       ":pipes pick /Straight1 @ 200,0,30.15 :pipes", "complete", "Not programmed yet ", 1, 38, 1, {}, {}, true},
      // The colour file is read as the command starts and again as it is chosen: each read refuses its line.
      {"modify_temperature_colour_file",
       kRun + "set fv_color_def_files_dir \"@DIR@/colors\"\n", "fv_modify_temperature",
       ":color_file \"bad\"\n:tempcolor table-select \"FV_SEL_TABLE_D\" 0 :a_part pick /Piping1/Straight1\ncomplete",
       "Error in file '@DIR@/colors/bad.txt' - Line Nr. 2 - 5 values expected !", 1, 1, 2, {}, {}, false},
  };
}

// The counterpart of Refusal for refusals written to the output box. The marker "@DIR@" stands for
// the test's whole folder, as a row here also needs an input file and not just a place to write
// to.
class BoxRefusal : public AppTest, public ::testing::WithParamInterface<BoxRow> {
protected:
  // The base class goes first, because the paths below use dir_. The file is written for every
  // row, though only the colour-file row refers to it.
  void SetUp() override {
    AppTest::SetUp();
    fs::create_directories(dir_ / "colors");
    write("colors/bad.txt", "0,100,0,0,255\n100,200,0,255\n");
  }
  // Works as in_dir does, with the same condition that the folder's path does not hold the marker.
  // It is applied to the expected line as well, since the program writes the full path of the
  // colour file.
  std::string with_dir(std::string s) const {
    for (auto at = s.find("@DIR@"); at != std::string::npos; at = s.find("@DIR@")) s.replace(at, 5, dir_.string());
    return s;
  }
  std::string line() const { return with_dir(GetParam().line); }
  // The caller passes the number of setup lines. For move_clamp_unmarked_part the block takes 4
  // lines and the start of the command 1, so the refusal in the next line is expected as
  // "box.jou:6:8: Cannot find 2 marked face's center ...".
  std::string place(const std::string& file, int setup_lines) const {
    return file + ":" + std::to_string(setup_lines + GetParam().line_no) + ":" + std::to_string(GetParam().column) +
           ": " + line();
  }
};

// Unlike the first table, there is no corrected input: the refused statement and its tail run as
// one text, and what the command made or left out is checked afterwards.
TEST_P(BoxRefusal, CountsOnceAtItsPlaceAndBuildsOnlyWhatWasCarriedOut) {
  const BoxRow& row = GetParam();
  const std::string setup = with_newline(with_dir(row.setup)), refused = with_newline(with_dir(row.refused)),
                    tail = with_newline(with_dir(row.tail));
  host::HostOptions o;
  o.state_file = (dir_ / "state.json").string();
  host::start_host(o);
  host::JournalRunner runner;
  ASSERT_EQ(runner.run_text(setup, "box.jou"), 0) << "the setup runs without an error";
  const auto before = host::inspect_model();
  // The output box keeps earlier lines, so the search below starts behind those of the setup.
  const std::size_t box = host::ui_log().output_box.size();
  // Counts the errors of both parts. One refusal that was counted as a message and again as a line
  // of the box would give 2 where the row says 1.
  EXPECT_EQ(runner.run_text(refused + tail, "box.jou", count_lines(setup) + 1), row.errors);
  const auto& lines_shown = host::ui_log().output_box;
  // Compares the whole line, including the blank at the end of "Not programmed yet ". The box
  // holds the text without the position, which is expected only in the program's output further
  // down.
  EXPECT_NE(std::find(lines_shown.begin() + static_cast<long>(box), lines_shown.end(), line()), lines_shown.end())
      << line();
  // Closes the dialogs before the model is examined, so the checks below see what the command
  // leaves behind for good.
  for (int i = 0; i < 10 && host::dialog::running(); ++i) runner.run_text("cancel");
  // A path that names nothing gives a nil object, so the same lookup serves both lists.
  for (const char* p : row.present) EXPECT_FALSE(oli::sd_pathname_to_obj(p).is_nil()) << p << " is made";
  for (const char* p : row.absent) EXPECT_TRUE(oli::sd_pathname_to_obj(p).is_nil()) << p << " is not made";
  // Compared after the cancels, so the refusal and the way out of the dialog together must leave
  // the model as the setup made it.
  if (row.unchanged) EXPECT_EQ(host::inspect_model(), before) << "the refusal changed the model";

  write("box.jou", setup + refused + tail);
  fs::remove_all(dir_ / "out");
  // The journal must be carried through to its end to give the full count: the colour-file row
  // meets its second error in the tail. The separate state file keeps this run apart from the
  // model of the host in this process.
  const Result r = fluvane("run box.jou --keep-going --state " + q(dir_ / "run-state.json"));
  // The status stays 1 however many errors there are; the number itself is checked in the text on
  // standard error.
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find(place("box.jou", count_lines(setup))), std::string::npos) << r.out;
  // The row's own number is put into the text, so the colour-file row expects "fluvane: 2 journal
  // error(s)" and the other rows expect 1.
  EXPECT_NE(r.err.find("fluvane: " + std::to_string(row.errors) + " journal error(s)"), std::string::npos) << r.err;
}

// Names each test after the row's `name`, for example "centerline_model_flange".
INSTANTIATE_TEST_SUITE_P(OutputBox, BoxRefusal, ::testing::ValuesIn(box_rows()),
                         [](const ::testing::TestParamInfo<BoxRow>& info) { return std::string(info.param.name); });

}  // namespace
