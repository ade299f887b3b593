// A dialog that goes on after a command ran on top of it (or a load, a
// delete) acts on the model as it stands now: what it holds is read again,
// what is gone is forgotten and its buttons are disabled.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fv/parts.hpp"
#include "fv/plant_parts.hpp"
#include "fv/standing.hpp"
#include "host/dialog/engine.hpp"
#include "host/inquiry.hpp"
#include "host/modelfile.hpp"
#include "host/module.hpp"
#include "host/seltype.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "module_journal_test.hpp"

using namespace host;

namespace {

const std::vector<std::string> kModules{"fv_common", "fv_polygon_pipe", "fv_straight",     "fv_elbow",
                                        "fv_tee",    "fv_reduction",    "fv_nozzle",       "fv_pipe_hangers",
                                        "fv_labeling", "fv_modify",      "fv_flange",       "fv_welding_valves"};

class ResumedDialogs : public ModuleJournalTest {
 protected:
  ResumedDialogs() : ModuleJournalTest("resumed", kModules) {}
  static Value at(const std::string& path) { return oli::sd_pathname_to_obj(path); }
  // The nozzle's end centres, the one on the pipe's axis first.
  static std::vector<Point3> ends(const std::string& path) { return fv::circle_centres(at(path)); }
  static bool has_hole(const std::string& pipe, double radius) {
    for (const Value& f : oli::get_selection_in_part(SelType::Cylinder, at(pipe)))
      if (const auto g = oli::sd_inq_geo_props(f, Space::global()); g && std::abs(g->radius - radius) < 1e-6)
        return true;
    return false;
  }
};

// A DN150 U whose middle straight runs along x from 300 to 1700 at z 0.
constexpr const char* kU =
    "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN150\" :filrad 300 :pnt1 0,0,1000 :pntx 0,0,0 "
    "2000,0,0 2000,0,1000\ncomplete\n";
// A DN50 nozzle inserted at x 1000 towards +y, its dialog left open.
constexpr const char* kNozzleOpen =
    "fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 300 :insert_to_part pick /Piping1/Straight2 @ "
    "1000,84.15,0\n";

// The middle straight stretched 300 up while the nozzle dialog waits: the
// nozzle went with it, and Rot +, Tilt + and Punch Hole work where it stands
// now, on the pipe's axis at z 300.
TEST_F(ResumedDialogs, TheNozzleDialogWorksWhereAStretchOnTopOfItLeftThePipe) {
  ASSERT_EQ(run(std::string(kU) + kNozzleOpen +
                "fv_stretch_simple_straight :aface pick /Piping1/Straight2 @ 1000,0,84.15 :to_pnt 1000,0,300\n"
                "complete\n"),
            0);
  const std::string nozzle = "/Piping1/Straight4";
  ASSERT_FALSE(at(nozzle).is_nil());
  ASSERT_EQ(run(":delang 45 :rotp\n"), 0);
  std::vector<Point3> e = ends(nozzle);
  ASSERT_EQ(e.size(), 2u);
  const Point3 base{1000, 0, 300};
  const bool first = oli::sd_vec_equal_p(e[0], base, 1e-6);
  ASSERT_TRUE(first || oli::sd_vec_equal_p(e[1], base, 1e-6)) << "its base stays on the pipe's axis";
  const Point3 out = oli::sd_vec_subtract(first ? e[1] : e[0], base);
  EXPECT_NEAR(out.x, 0, 1e-6) << "turned about the pipe's axis, not the old one";
  EXPECT_NEAR(std::hypot(out.y, out.z), 300, 1e-6);
  EXPECT_NEAR(std::abs(out.z), 300 * std::sqrt(0.5), 1e-6);
  ASSERT_EQ(run(":delang2 15 :tiltp\n:punch-hole\ncomplete\n"), 0);
  EXPECT_TRUE(has_hole("/Piping1/Straight2", 30.15)) << "the hole is punched where the nozzle stands";
}

// A tee put into the pipe at x 600 while the nozzle dialog waits: the nozzle
// stands on the piece beyond it (from 743 to 1700), whose room Move judges:
// from 1000, 300 towards the tee is refused where the whole straight had
// room for it; Punch Hole punches that piece.
TEST_F(ResumedDialogs, TheNozzleDialogJudgesThePieceATeeOnTopOfItLeftItOn) {
  ASSERT_EQ(run(std::string(kU) + kNozzleOpen +
                "fv_tee :normreihe \"DIN\" :dia1 \"DN150\" :dia2 \"DN150\" :insert_to_part pick /Piping1/Straight2 @ "
                "600,0,84.15\ncomplete\n"),
            0);
  const auto on = fv::nozzle_on(at("/Piping1/Straight4"));
  ASSERT_TRUE(on);
  const std::string piece = oli::sd_inq_obj_pathname(on->on).as_text();
  const auto base_x = [&] { return fv::nozzle_on(at("/Piping1/Straight4"))->at.x; };
  ui_log().clear();
  // Move - runs along the piece's own direction: towards the tee, or away and back and towards it.
  int refused = run(":delmove 300 :movem\n");
  if (std::abs(base_x() - 1300) < 1e-6) refused += run(":movep\n:movep\n");
  EXPECT_EQ(refused, 1) << "the step into the tee";
  EXPECT_TRUE(messages_contain("the nozzle is not moved"));
  EXPECT_NEAR(base_x(), 1000, 1e-6);
  ASSERT_EQ(run(":punch-hole\ncomplete\n"), 0);
  EXPECT_TRUE(has_hole(piece, 30.15));
}

// The nozzle's straight united into the one before it while the dialog
// waits: Punch Hole punches the united straight.
TEST_F(ResumedDialogs, TheNozzleDialogPunchesTheStraightAUnionOnTopOfItMade) {
  ASSERT_EQ(run("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN150\" :pnt1 0,0,0 :pntx 1000,0,0\n"
                "complete\n"
                "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN150\" :pnt1 1000,0,0 :pntx 2500,0,0\n"
                "complete\n"
                "fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 300 :insert_to_part pick "
                "/Piping2/Straight1 @ 1800,84.15,0\n"
                "fv_unite_pipe :aface1 pick /Piping1/Straight1 @ 500,84.15,0 :aface2 pick /Piping2/Straight1 @ "
                "1500,84.15,0\ncomplete\n"),
            0);
  ui_log().clear();
  ASSERT_EQ(run(":punch-hole\ncomplete\n"), 0);
  EXPECT_TRUE(has_hole("/Piping1/Straight1", 30.15));
  for (const auto& m : ui_log().messages) EXPECT_EQ(m.find("#<handle"), std::string::npos) << m;
}

// The branch drawn with the nozzle dialog's own Polygon Pipe starts at the
// nozzle's end and leaves the nozzle as it was: Punch Hole then punches it.
TEST_F(ResumedDialogs, TheNozzlesOwnPolygonPipeLeavesTheNozzleToItsDialog) {
  ASSERT_EQ(run(std::string(kU) + kNozzleOpen +
                ":go_to_dialog\n:normreihe \"DIN\" :pipe_dia1 \"DN50\" :connection_part pick /Piping1/Straight4 @ "
                "1000,300,30.15 :pntx 1000,800,0\ncomplete\n"),
            0);
  const Value nozzle = at("/Piping1/Straight4");
  ASSERT_FALSE(nozzle.is_nil());
  const auto before = fv::nozzle_on(nozzle);
  ASSERT_TRUE(before) << "the nozzle still stands on its pipe";
  ui_log().clear();
  ASSERT_EQ(run(":punch-hole\ncomplete\n"), 0);
  EXPECT_EQ(at("/Piping1/Straight4"), nozzle) << "the same nozzle";
  EXPECT_TRUE(has_hole("/Piping1/Straight2", 30.15));
}

// The nozzle deleted while its dialog waits: nothing works on it any more,
// and its buttons say so.
TEST_F(ResumedDialogs, TheNozzleDialogAfterItsNozzleWasDeletedDisablesItsButtons) {
  ASSERT_EQ(run(std::string(kU) + kNozzleOpen + "op elan::delete_3d /Piping1/Straight4\n"), 0);
  for (const char* b : {":movep", ":rotp", ":tiltp", ":punch-hole", ":del_last"}) {
    SCOPED_TRACE(b);
    ui_log().clear();
    EXPECT_EQ(run(std::string(b) + "\n"), 1);
    EXPECT_TRUE(messages_contain("is disabled"));
  }
}

// A DN100 U whose middle straight runs along x from 200 to 1800 at z 0.
constexpr const char* kDn100U =
    "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :filrad 200 :pnt1 0,0,1000 :pntx 0,0,0 "
    "2000,0,0 2000,0,1000\ncomplete\n";
constexpr const char* kStretchUp =
    "fv_stretch_simple_straight :aface pick /Piping1/Straight2 @ 800,0,57.15 :to_pnt 800,0,300\ncomplete\n";

// A horizontal hanger's dialog after its straight was stretched to z 300
// (the hanger carried): Rot + turns it about the pipe where it stands now,
// and it still stands on the pipe, at x 1000.
TEST_F(ResumedDialogs, TheHangerDialogTurnsItsHangerAboutThePipeWhereAStretchLeftIt) {
  ASSERT_EQ(run(std::string(kDn100U) + "fv_pipe_hanger_horizontal :pipe pick /Piping1/Straight2 @ 1000,0,57.15\n" +
                kStretchUp),
            0);
  ASSERT_EQ(run(":delang 30 :rotp\ncomplete\n"), 0);
  const auto on = fv::straight_under(at("/Piping1/Support1"), fv::Dependant::Support);
  ASSERT_TRUE(on) << "the turned hanger stands on a pipe";
  EXPECT_EQ(on->on, at("/Piping1/Straight2"));
  EXPECT_TRUE(oli::sd_vec_equal_p(on->at, {1000, 0, 300}, 1e-3)) << to_display(Value(on->at));
}

// An anchor's position picked on the straight's end rim, then the straight
// stretched up 300 (the ring under construction carried with it): Next
// builds the anchor on the end where it stands now, none where it was.
TEST_F(ResumedDialogs, AnAnchorPickedBeforeAStretchIsBuiltWhereTheEndStandsNow) {
  ASSERT_EQ(run(std::string(kDn100U) + "fv_put_anchor :anchoredge pick /Piping1/Straight2 @ 200,0,57.15\n" +
                kStretchUp),
            0);
  ui_log().clear();
  EXPECT_EQ(run(":all-fix :next\n"), 0) << messages();
  ASSERT_EQ(run("cancel\n"), 0);
  int anchors = 0;
  for (const Value& p : fv::parts_below(at("/"), fv::Reading::Everything)) {
    if (!oli::sd_inq_item_attribute(p, "FV_ANCHOR", "Id").is_text()) continue;
    ++anchors;
    const auto box = oli::sd_inq_exact_box(p, Space::global());
    ASSERT_TRUE(box);
    EXPECT_NEAR((box->first.x + box->second.x) / 2, 200, 1e-3);
    EXPECT_NEAR((box->first.z + box->second.z) / 2, 300, 1e-3) << "on the end where it stands now";
  }
  EXPECT_EQ(anchors, 1);
}

// A model loaded while a component's dialog waits: the part it built is gone
// with the model it stood in, and every button that acts on it says it is
// disabled; no message names an object by its internal handle.
TEST_F(ResumedDialogs, AfterALoadAComponentsButtonsActOnNothingThatIsGone) {
  const std::string file =
      (std::filesystem::temp_directory_path() / ("fluvane_resumed_" + std::to_string(::getpid()) + ".fvm")).string();
  const std::string straight =
      "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :pnt1 0,0,0 :pntx 2000,0,0\ncomplete\n";
  const struct {
    const char* name;
    std::string open;
    std::vector<const char*> disabled;  // presses refused "... is disabled"
    std::vector<const char*> quiet;     // inputs that build nothing and name nothing gone
  } rows[] = {
      {"an inserted tee",
       straight + "fv_tee :normreihe \"DIN\" :dia1 \"DN100\" :dia2 \"DN100\" :insert_to_part pick /Piping1/Straight1 @ "
                  "1000,0,57.15\n",
       {":movep", ":movem", ":rotp", ":del_last"},
       {}},
      {"a reducer on a straight's end",
       straight + "fv_reducer :normreihe \"DIN\" :dia1 \"DN100\" :connection_part pick /Piping1/Straight1 @ "
                  "2000,57.15,0 :dia2 \"DN80\"\n",
       {":rotp", ":rotm"},
       {":dia2 \"DN65\""}},
      {"an inserted nozzle", straight + "fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 300 :insert_to_part "
                                        "pick /Piping1/Straight1 @ 1000,57.15,0\n",
       {":movep", ":rotp", ":tiltp", ":punch-hole", ":del_last"},
       {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    SetUp();
    ASSERT_EQ(run(row.open), 0);
    save_model(file);
    load_model(file);
    for (const char* press : row.disabled) {
      SCOPED_TRACE(press);
      ui_log().clear();
      EXPECT_EQ(run(std::string(press) + "\n"), 1);
      EXPECT_TRUE(messages_contain("is disabled"));
      for (const auto& m : ui_log().messages) EXPECT_EQ(m.find("#<handle"), std::string::npos) << m;
    }
    for (const char* input : row.quiet) {
      SCOPED_TRACE(input);
      const std::size_t parts = fv::parts_below(at("/"), fv::Reading::Everything).size();
      ui_log().clear();
      EXPECT_EQ(run(std::string(input) + "\n"), 0);
      EXPECT_EQ(fv::parts_below(at("/"), fv::Reading::Everything).size(), parts) << "nothing built where the model was";
      for (const auto& m : ui_log().messages) EXPECT_EQ(m.find("#<handle"), std::string::npos) << m;
    }
  }
  std::filesystem::remove(file);
}

}  // namespace

namespace {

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

// The model saved and loaded in place (every handle new), or deleted whole.
void load_or_delete(bool load, const std::string& file) {
  if (load) {
    save_model(file);
    load_model(file);
  } else {
    elan::delete_3d(Value(oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/"))));
  }
}

bool no_handle_named() {
  for (const auto& m : host::ui_log().messages)
    if (m.find("#<handle") != std::string::npos) return false;
  return true;
}

}  // namespace

// A component built and its dialog left open, then the model changed under
// it: moved as a whole (a command on top), saved and loaded, or deleted.
// Each button that acts on the part built then turns it where it stands
// now (the same turn as where it was, once the model is moved back), or,
// the part gone, says it is disabled; no message names an internal handle.
TEST_F(ResumedDialogs, EveryComponentsTurnActsOnThePartWhereItStandsNow) {
  const std::string file =
      (std::filesystem::temp_directory_path() / ("fluvane_turned_" + std::to_string(::getpid()) + ".fvm")).string();
  const std::string free = " :origin 0,0,0 :zdir dir 1,0,0\n";
  const struct {
    const char* name;
    std::string open;
    bool kept_for_next;  // with nothing built the turn is kept for the next build
  } rows[] = {
      {"an elbow", "fv_elbow :normreihe \"DIN\" :dia1 \"DN50\" :ang1 90" + free, true},
      {"a tee", "fv_tee :normreihe \"DIN\" :dia1 \"DN50\" :dia2 \"DN50\"" + free, false},
      {"a flange", "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN16\" :dia1 \"DN50\"" + free, false},
      {"a welding valve", "fv_welding_valve_handle :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 300" + free, false},
  };
  for (const auto& row : rows)
    for (const char* press : {":delang 45 :rotp\n", ":delang 45 :rotm\n"}) {
      SCOPED_TRACE(std::string(row.name) + " " + press);
      TearDown();
      SetUp();
      ASSERT_EQ(run(row.open), 0) << messages();
      ASSERT_FALSE(fv::parts_below(at("/"), fv::Reading::Everything).empty());
      ASSERT_EQ(run(press), 0);
      const std::string turned = boxes();
      ASSERT_EQ(run("cancel\n"), 0);

      TearDown();
      SetUp();
      ASSERT_EQ(run(row.open), 0);
      move_all(300);
      ui_log().clear();
      EXPECT_EQ(run(press), 0);
      move_all(-300);
      EXPECT_EQ(boxes(), turned) << "turned about the axis where the part stands";
      EXPECT_TRUE(no_handle_named());
      ASSERT_EQ(run("cancel\n"), 0);

      for (const bool load : {true, false}) {
        SCOPED_TRACE(load ? "after a load" : "after a delete");
        TearDown();
        SetUp();
        ASSERT_EQ(run(row.open), 0);
        load_or_delete(load, file);
        ui_log().clear();
        EXPECT_EQ(run(press), row.kept_for_next ? 0 : 1);
        if (!row.kept_for_next) {
          EXPECT_TRUE(messages_contain("is disabled"));
        }
        EXPECT_TRUE(fv::parts_below(at("/"), fv::Reading::Everything).size() == (load ? 1u : 0u));
        EXPECT_TRUE(no_handle_named());
      }
    }
  std::filesystem::remove(file);
}

// Every registered dialog with buttons (or that reads what it holds again),
// left open with what it built or picked, then the model changed under it:
// moved as a whole, saved and loaded, or deleted. Each button, and OK,
// pressed then acts on the model as it stands (moved back, the model is what
// the same press left where nothing moved), or says it is disabled; no
// message names an object by its internal handle. The buttons are read from
// the dialogs' definitions: a dialog added later fails here until it has its row.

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
const std::string kDn50U =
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
      {"fv_put_dimension_on_straight", kDn50U + "fv_put_dimension_on_straight :assy pick /Piping1", {}},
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
      {"fv_stretch_simple_straight", kDn50U + "fv_stretch_simple_straight :aface pick /Piping1/Straight2 @ 1000,0,30.15", {}},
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

class ResumedButtons : public ModuleJournalTest {
 protected:
  ResumedButtons() : ModuleJournalTest("resumed_buttons", standard_modules()) {}
  void fresh() {
    TearDown();
    SetUp();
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
      if (behind) {
        EXPECT_TRUE(messages_contain(b.title + " is disabled")) << messages();
        EXPECT_EQ(boxes(), moved);
      }
      move_all(-300);
      if (!row.typed && !behind) {
        EXPECT_EQ(boxes(), where) << "acted where the part stands now";
      }
      if (!behind) {
        EXPECT_EQ(dialog::stack().size(), stack);
      }
      EXPECT_TRUE(no_handle_named()) << messages();

      for (const bool load : {true, false}) {
        SCOPED_TRACE(load ? "after a load" : "after a delete");
        fresh();
        ASSERT_EQ(run(row.open), 0);
        load_or_delete(load, file);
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
