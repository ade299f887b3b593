// The recognition module fv_recognize, driven by journals as a designer would:
// hand-modelled valves, clamps, pumps and suspensions marked, damper feet from
// part packages united into a pump, and recognised clamps moved or
// share-copied onto a straight pipe.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/dialog/engine.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/journal.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/modelfile.hpp"
#include "host/module.hpp"
#include "host/registry.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "module_journal_test.hpp"

namespace fs = std::filesystem;
using namespace host;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Base of the valve, clamp, pump, suspension, damper and move fixtures. It adds geometry builders
// and read-back helpers to the journal fixture, so a test models a part directly, runs a journal
// on it and then inspects attributes, element names and boxes instead of dialog internals.
class RecognizeTest : public ModuleJournalTest {
protected:
  // The straight-pipe module is loaded next to the recognition module because the clamp-moving
  // tests derived from this fixture need a pipe as target.
  RecognizeTest() : ModuleJournalTest("recognize", {"fv_common", "fv_straight", "fv_recognize"}) {}

  // Folder for the damper packages the tests write. Its name carries the process id, so test
  // processes running at the same time do not share files; tests inside one process reuse the same
  // path one after another.
  fs::path dir;
  void SetUp() override {
    ModuleJournalTest::SetUp();
    dir = fs::temp_directory_path() / ("fluvane_recognize_" + std::to_string(::getpid()));
    // An earlier process with the same id may have left files here, and a leftover .pkg would show
    // up in the package lists that tests compare exactly, so the folder is emptied before it is
    // created.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    ModuleJournalTest::TearDown();
    fs::remove_all(dir);
  }

  // A ring (outer r_out, inner r_in; r_in 0: a solid cylinder) extruded len
  // from origin along axis into a new part owner/name.
  static Value ring(const std::string& owner, const std::string& name, Point3 origin, Point3 axis, double r_out,
                    double r_in, double len) {
    // A missing owner is created directly under the root, with substr(1) dropping the leading
    // slash: "/Support1" becomes the assembly "Support1". A deeper path that does not exist yet
    // would not work here, so callers pass "/" or a single level.
    Value own = oli::sd_pathname_to_obj(owner);
    if (own.is_nil()) own = elan_ui::create_assembly(oli::sd_pathname_to_obj("/"), owner.substr(1));
    Value part = elan_ui::create_part(own, name);
    // The workplane stands at origin with axis as its normal, so circles about its 0,0 are centred
    // on the axis and the extrusion runs from origin to origin + len * axis for a unit axis.
    Value wp = elan_ui::create_workplane_pt_dir(origin, axis, {.name = "Ring_wp", .owner = {}});
    ppg_ui::circle({0, 0}, r_out);
    if (r_in > 0) ppg_ui::circle({0, 0}, r_in);
    elan::extrude({.part = part, .wp = wp, .distance = len, .keep_wp = false});
    return part;
  }

  // A box lo..hi (axis-parallel) as a new top-level part.
  static Value box(const std::string& name, Point3 lo, Point3 hi) {
    Value part = elan_ui::create_part(oli::sd_pathname_to_obj("/"), name);
    // The workplane sits at height lo.z on the z axis, so the rectangle can take the model's x and
    // y unchanged. The extrusion then covers hi.z - lo.z, for example 400 - 100 = 300 for the
    // pump, which is why lo has to be the lower corner.
    Value wp = elan_ui::create_workplane_pt_dir({0, 0, lo.z}, {0, 0, 1}, {.name = "Box_wp", .owner = {}});
    ppg_ui::rectangle({lo.x, lo.y}, {hi.x, hi.y});
    elan::extrude({.part = part, .wp = wp, .distance = hi.z - lo.z, .keep_wp = false});
    return part;
  }

  // Reads one key of an attribute on a part, face or edge. The tests take a nil result as "not
  // marked", so it serves for checking both presence and absence.
  static Value info(const Value& item, const char* attr, const char* key) {
    return oli::sd_inq_item_attribute(item, attr, key);
  }

  // (element id, names) of the named circles of a part.
  static std::vector<std::string> circle_names(const Value& part) {
    // One entry is added per name and circle, so a name left on a second circle appears twice.
    // Comparing with exactly {"edge1", "edge2"} therefore also proves that no stale name survived.
    // Sorting makes the result independent of the selection order.
    std::vector<std::string> out;
    for (const auto& c : oli::get_selection_in_part(SelType::Circle3d, part))
      for (const auto& n : model().element_names(handle_of(c))) out.push_back(n);
    std::sort(out.begin(), out.end());
    return out;
  }

  // The geometry record is dereferenced unchecked, so the argument has to be an existing circular
  // edge.
  static Point3 circle_centre(const Value& edge) { return k2::sd_circle_center(*oli::sd_inq_geo_props(edge)); }

  // Counts direct children of the root only; a part inside an assembly does not change the number.
  // Tests compare it before and after to show that nothing was loaded or copied there.
  static int root_children() { return static_cast<int>(oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")).size()); }

  // Searches the output box, which is a separate list from the messages of the log. Some refusals
  // are accepted in either place, so those tests ask both.
  static bool output_contains(const std::string& text) {
    for (const auto& m : ui_log().output_box)
      if (m.find(text) != std::string::npos) return true;
    return false;
  }
};

// ---------------------------------------------------------------------------
// Start-up

TEST_F(RecognizeTest, RegistersSixDialogsWithTheirGuiUpdatesAndTheDamperFolder) {
  // Command name and the number of GUI update keys it has to register. The same table is walked
  // again after the reload at the end of the test.
  const std::pair<const char*, std::size_t> commands[] = {
      {"fv_recognize_valve", 43},     {"fv_recognize_clamp", 28}, {"fv_recognize_pump", 29},
      {"fv_recognize_suspension", 17}, {"fv_add_suspension_foot", 20}, {"fv_move_clamp", 45}};
  std::size_t total = 0;
  for (const auto& [name, keys] : commands) {
    ASSERT_TRUE(dialog::is_command(name)) << name;
    EXPECT_EQ(dialog::gui_keys(name).size(), keys) << name;
    total += dialog::gui_keys(name).size();
  }
  // 43 + 28 + 29 + 17 + 20 + 45 = 182. A changed row in the table has to be matched here as well.
  EXPECT_EQ(total, 182u);
  EXPECT_EQ(dialog::dialog_title("fv_recognize_suspension"), "Recognize Pump Suspension");
  // The damper-feet dialog has no complete-button focus.
  const auto& damper = dialog::gui_keys("fv_add_suspension_foot");
  EXPECT_EQ(std::find(damper.begin(), damper.end(), "pers::fv_add_suspension_foot->complete-button-focus"),
            damper.end());
  // The package list is also reachable as a plain function, which the prefix test calls without
  // opening a dialog.
  EXPECT_TRUE(functions().defined("make_pkgfiles_list"));

  // The folder comes from the site setting; a value set after the load holds
  // until the module loads again.
  const std::string site = settings().text("damper_parts_directory");
  EXPECT_FALSE(site.empty());
  EXPECT_EQ(settings().text("*damper_parts_directory*"), site);
  settings().set("*damper_parts_directory*", Value(dir.string()));
  EXPECT_EQ(settings().text("*damper_parts_directory*"), dir.string());
  // The second load must put the site folder back into the working setting, and it must replace
  // the registrations rather than add to them: the key counts stay as they were and each command
  // is found once among the actions.
  load_module(default_module_dir(), "fv_recognize");
  EXPECT_EQ(settings().text("*damper_parts_directory*"), site);
  for (const auto& [name, keys] : commands) {
    EXPECT_EQ(dialog::gui_keys(name).size(), keys) << name << " after a reload";
    EXPECT_EQ(std::count(dialog::actions().begin(), dialog::actions().end(), Value(name)), 1) << name;
  }
}

// ---------------------------------------------------------------------------
// Recognize user valve

TEST_F(RecognizeTest, ValveTubeBecomesAWeldedGearboxValveWithNamedEnds) {
  // run() returns the number of refused inputs and errors, so 0 means the whole journal was
  // accepted. The tube has an outer radius of 57.15 and an inner one of 53.55, that is 114.3
  // outside with a wall of 3.6, and reaches from x 0 to x 300.
  ASSERT_EQ(run("op elan_ui::create_part :owner / :name \"Valve\"\n"
                "op elan_ui::create_workplane :new :name \"V_wp\" :pt_dir :origin 0,0,0 :normal 1,0,0\n"
                "op ppg_ui::circle :cen_rad 0,0 57.15\n"
                "op ppg_ui::circle :cen_rad 0,0 53.55\n"
                "op elan::extrude :auto_direction :yes :keep_wp :no :sel_part /Valve :distance 300\n"),
            0);
  // Drops what the modelling logged, so that the check for no messages below speaks of the
  // recognition alone.
  ui_log().clear();
  const Value part = oli::sd_pathname_to_obj("/Valve");
  // Neither :welded nor :flange is given, so the W_ in the resulting type also shows that welded
  // is the start value. The two picks at z 57.15 lie on the outer circles of the two ends.
  ASSERT_EQ(run("fv_recognize_valve\n:valve_type \"Gearbox\"\n:pipe_dia1 \"DN100\"\n:pipe_t1 3.6\n"
                ":a_part\npick /Valve\n:edge1\npick /Valve @ 0,0,57.15\n:edge2\npick /Valve @ 300,0,57.15\ncomplete"),
            0);
  EXPECT_FALSE(dialog::running());
  EXPECT_EQ(info(part, "FV_INFO", "Typ"), Value("W_VALVE_GEARBOX"));
  EXPECT_EQ(info(part, "FV_INFO", "Standard"), Value("Userpart"));
  EXPECT_EQ(info(part, "FV_INFO", "Dia1"), Value("DN100"));
  // Taken from the picked circles: 2 * 57.15 = 114.3.
  EXPECT_EQ(info(part, "FV_INFO", "Dy"), Value(114.3));
  EXPECT_EQ(info(part, "FV_INFO", "t"), Value(3.6));
  EXPECT_EQ(circle_names(part), (std::vector<std::string>{"edge1", "edge2"}));
  EXPECT_TRUE(oli::sd_vec_equal_p(circle_centre(oli::sd_edge_name_to_elem("edge1", part)), {0, 0, 0}));
  EXPECT_TRUE(oli::sd_vec_equal_p(circle_centre(oli::sd_edge_name_to_elem("edge2", part)), {300, 0, 0}));
  // The streamed front() is evaluated only when the expectation fails, and then the list has at
  // least one entry, so an empty list is never accessed.
  EXPECT_TRUE(ui_log().messages.empty()) << ui_log().messages.front();

  // Recognised again with the inner circles: only those two carry the names,
  // and the earlier "Dia1" and "t" are the start values of the fields.
  ASSERT_EQ(run("fv_recognize_valve\n:flange\n:a_part\npick /Valve\n"
                ":edge1\npick /Valve @ 300,0,53.55\n:edge2\npick /Valve @ 0,0,53.55\ncomplete"),
            0);
  EXPECT_EQ(info(part, "FV_INFO", "Typ"), Value("F_VALVE_WHEEL"));
  EXPECT_EQ(info(part, "FV_INFO", "Dia1"), Value("DN100"));
  EXPECT_EQ(info(part, "FV_INFO", "t"), Value(3.6));
  // 2 * 53.55 = 107.1, measured on the newly picked inner circles, although Dia1 still says DN100.
  // The two values are kept independently.
  EXPECT_EQ(info(part, "FV_INFO", "Dy"), Value(2 * 53.55));
  // The outer circles were named by the first run. Had their names stayed, the list would hold
  // four entries.
  EXPECT_EQ(circle_names(part), (std::vector<std::string>{"edge1", "edge2"}));
  EXPECT_TRUE(oli::sd_vec_equal_p(circle_centre(oli::sd_edge_name_to_elem("edge1", part)), {300, 0, 0}));
  // Inner and outer circle of one end share their centre, so the centre check alone could not tell
  // them apart; the radius shows that the inner one carries the name.
  EXPECT_DOUBLE_EQ(k2::sd_circle_radius(*oli::sd_inq_geo_props(oli::sd_edge_name_to_elem("edge1", part))), 53.55);
}

// Runs the six combinations of connection and actuator on one body. The connection chooses the
// prefix W_ or F_, the actuator the ending WHEEL, HANDLE or GEARBOX.
TEST_F(RecognizeTest, EachWeldingOrFlangeAndActuatorGivesItsKind) {
  struct Case {
    const char* inputs;
    const char* typ;
  };
  const Case cases[] = {{":welded\n:valve_type \"Handwheel\"", "W_VALVE_WHEEL"},
                        {":welded\n:valve_type \"Handle\"", "W_VALVE_HANDLE"},
                        {":welded\n:valve_type \"Gearbox\"", "W_VALVE_GEARBOX"},
                        {":flange\n:valve_type \"Handwheel\"", "F_VALVE_WHEEL"},
                        {":flange\n:valve_type \"Handle\"", "F_VALVE_HANDLE"},
                        {":flange\n:valve_type \"Gearbox\"", "F_VALVE_GEARBOX"}};
  const Value part = ring("/", "Body", {0, 0, 0}, {1, 0, 0}, 50, 45, 200);
  for (const auto& c : cases) {
    ASSERT_EQ(run(std::string("fv_recognize_valve\n") + c.inputs +
                  "\n:a_part\npick /Body\n:edge1\npick /Body @ 0,0,50\n:edge2\npick /Body @ 200,0,50\ncomplete"),
              0)
        << c.typ;
    EXPECT_EQ(info(part, "FV_INFO", "Typ"), Value(c.typ));
    // Every run starts from the defaults.
    EXPECT_EQ(info(part, "FV_INFO", "Dia1"), Value("DN400")) << c.typ;
    EXPECT_EQ(info(part, "FV_INFO", "t"), Value(8.8)) << c.typ;
    // A recognised part supplies its earlier diameter and thickness as start values. Removing the
    // record lets the next round begin from DN400 and 8.8 again, which the checks above depend on.
    oli::sd_detach_item_attribute(part, "FV_INFO");
  }
  // The actuator range holds the three names only.
  ASSERT_EQ(run("fv_recognize_valve"), 0);
  EXPECT_EQ(dialog::top()->get("valve_type"), Value("Handwheel"));
  // The refused value counts as one error and leaves the field as it was; the dialog goes on and
  // takes a valid name afterwards.
  ASSERT_EQ(run(":valve_type \"none\""), 1);
  EXPECT_EQ(dialog::top()->get("valve_type"), Value("Handwheel"));
  ASSERT_EQ(run(":valve_type \"Handle\""), 0);
  EXPECT_EQ(dialog::top()->get("valve_type"), Value("Handle"));
}

// Edge 1 is an outer circle of radius 50, Edge 2 an inner one of radius 40. The difference is
// reported once, yet the run returns 0 and the valve is marked.
TEST_F(RecognizeTest, ValveEdgesOfTwoRadiiOnlyWarn) {
  const Value part = ring("/", "Body", {0, 0, 0}, {1, 0, 0}, 50, 40, 200);
  ASSERT_EQ(run("fv_recognize_valve\n:a_part\npick /Body\n:edge1\npick /Body @ 0,0,50\n:edge2\npick /Body @ 200,0,40\n"
                "complete"),
            0);
  EXPECT_EQ(std::count(ui_log().messages.begin(), ui_log().messages.end(),
                       "Selected edges do not have the same diameter "),
            1);
  // 2 * 50 = 100: with unequal edges the diameter is that of Edge 1, not the 80 of Edge 2.
  EXPECT_EQ(info(part, "FV_INFO", "Dy"), Value(100.0));
  EXPECT_FALSE(dialog::running());
}

TEST_F(RecognizeTest, ValveInputsThatCannotMarkAreRefusedAndTheDialogStaysOpen) {
  // One refused journal. The message is searched for in the log; the marks, the names and the open
  // dialog are checked alike for each row.
  struct Case {
    const char* name;
    const char* inputs;
    const char* message;
    bool typed = false;  // refused where it is typed, not at OK
  };
  // Either way the refusal counts.
  const Case cases[] = {
      {"Edge 2 missing", ":edge1\npick /Body @ 0,0,50", "Please enter a value for: Edge 2"},
      {"the same edge twice", ":edge1\npick /Body @ 0,0,50\n:edge2\npick /Body @ 0,0,50",
       "Edge 1 and Edge 2 must be two different edges !"},
      {"an edge of another part", ":edge1\npick /Body @ 0,0,50\n:edge2\npick /Other @ 0,500,50",
       "Both edges must belong to the selected part !"},
      {"thickness 0", ":edge1\npick /Body @ 0,0,50\n:edge2\npick /Body @ 200,0,50\n:pipe_t1 0",
       "Thickness must be greater than 0 !", true},
      // Against the edges, which later picks may change, the thickness is judged at OK, in either order.
      {"a wall of half the edges' diameter", ":edge1\npick /Body @ 0,0,50\n:edge2\npick /Body @ 200,0,50\n:pipe_t1 50",
       "The wall thickness must be greater than 0 and less than half the outside diameter !"},
      {"a wall typed before the edges", ":pipe_t1 50\n:edge1\npick /Body @ 0,0,50\n:edge2\npick /Body @ 200,0,50",
       "The wall thickness must be greater than 0 and less than half the outside diameter !"},
  };
  const Value part = ring("/", "Body", {0, 0, 0}, {1, 0, 0}, 50, 45, 200);
  // Same radii as the first body and only shifted to y 500, so the pick on it can fail for its
  // owner alone and not for a different diameter.
  ring("/", "Other", {0, 500, 0}, {1, 0, 0}, 50, 45, 200);
  // A successful recognition moves the names to the picked circles. This name on one of the body's
  // circles reveals a run that clears names before it has checked its inputs.
  elan::define_element_name(oli::get_selection_in_part(SelType::Circle3d, part)[1], "keep");
  for (const auto& c : cases) {
    ui_log().clear();
    // complete is added only for the rows judged at OK. A row refused while typing must reach its
    // count of 1 without it.
    ASSERT_EQ(run(std::string("fv_recognize_valve\n:a_part\npick /Body\n") + c.inputs + (c.typed ? "" : "\ncomplete")), 1)
        << c.name;
    EXPECT_TRUE(messages_contain(c.message)) << c.name;
    // The refused 0 does not enter the field, which still shows the start value.
    if (c.typed) EXPECT_EQ(dialog::top()->get("pipe_t1"), Value(8.8)) << c.name;
    ASSERT_TRUE(dialog::running()) << c.name << ": the dialog stays open";
    EXPECT_EQ(dialog::top()->get("a_part"), part) << c.name;
    EXPECT_TRUE(info(part, "FV_INFO", "Typ").is_nil()) << c.name;
    EXPECT_EQ(circle_names(part), std::vector<std::string>{"keep"}) << c.name << ": no name removed";
    // The refusal left the dialog open with its inputs; it is closed so that the next row begins
    // with a fresh one.
    ASSERT_EQ(run("cancel"), 0);
  }
}

// ---------------------------------------------------------------------------
// Recognize clamp

TEST_F(RecognizeTest, ClampSideFacesAndTheRodOrHangerRecord) {
  // One way to finish the dialog. The info list gives expected record entries, where an empty
  // Value means that the key must be absent: a rod has no Springs entry, a hanger has 2.
  struct Case {
    const char* kind;
    const char* end;
    std::vector<std::pair<const char*, Value>> info;
  };
  const Case cases[] = {
      {":rodp", "complete", {{"Typ", Value("VRod")}, {"Dir", Value(1)}, {"Springs", Value()}}},
      {":hangerp", "complete", {{"Typ", Value("VHanger")}, {"Springs", Value(2)}, {"Dir", Value(1)}}},
      {":rodp", ":next", {{"Typ", Value("VRod")}, {"Dir", Value(1)}}},
  };
  for (const auto& c : cases) {
    // A new clamp for each row, in an assembly that is deleted at the end of the row, so the path
    // /Support/Clamp stays valid and no marks are carried over.
    const Value part = ring("/Support", "Clamp", {0, 0, 0}, {1, 0, 0}, 50, 30.15, 40);
    // An earlier recognition of another face is replaced.
    const Value old = oli::get_selection_in_part(SelType::Cylinder, part)[0];
    oli::sd_attach_item_attribute(old, "FV_FACE", List{"Dia", Value(0)});
    // The picks lie 40 from the axis, between the bore of 30.15 and the outside of 50, and so on
    // the ring-shaped end faces at x 0 and x 40.
    ASSERT_EQ(run(std::string("fv_recognize_clamp\n") + c.kind +
                  "\n:face1\npick /Support/Clamp @ 0,40,0\n:face2\npick /Support/Clamp @ 40,40,0\n" + c.end),
              0)
        << c.kind << c.end;
    int marked = 0;
    for (const auto& f : oli::get_selection_in_part(SelType::Face, part))
      if (!info(f, "FV_FACE", "Dia").is_nil()) {
        ++marked;
        EXPECT_EQ(info(f, "FV_FACE", "Dia"), Value(0));
        EXPECT_TRUE(oli::sd_inq_geo_props(f)->kind == GeoRecord::Kind::Plane);
      }
    EXPECT_EQ(marked, 2) << c.kind << c.end;
    for (const auto& [key, value] : c.info) EXPECT_EQ(info(part, "FV_INFO", key), value) << c.kind << " " << key;
    // Next marks the clamp like OK does, then empties the two faces for the following clamp and
    // keeps the chosen kind.
    if (std::string(c.end) == ":next") {
      ASSERT_TRUE(dialog::running()) << "Next keeps the dialog open";
      EXPECT_TRUE(dialog::top()->get("face1").is_nil());
      EXPECT_TRUE(dialog::top()->get("face2").is_nil());
      EXPECT_EQ(dialog::top()->get("rodp"), Value(true));
      ASSERT_EQ(run("cancel"), 0);
    } else {
      EXPECT_FALSE(dialog::running());
    }
    elan::delete_3d(oli::sd_pathname_to_obj("/Support"));
  }
}

// The rows cover both ways to finish, since :next has to check as strictly as complete. The pick
// 40,540,0 lies on the end face of B, 40 from its axis at y 500.
TEST_F(RecognizeTest, ClampFacesOfTwoPartsOrOneFaceTwiceMarkNothing) {
  const Value a = ring("/", "A", {0, 0, 0}, {1, 0, 0}, 50, 30.15, 40);
  const Value b = ring("/", "B", {0, 500, 0}, {1, 0, 0}, 50, 30.15, 40);
  struct Case {
    const char* faces;
    const char* end;
    const char* message;
  };
  const Case cases[] = {
      {":face1\npick /A @ 0,40,0\n:face2\npick /B @ 40,540,0", "complete", "Both faces must belong to the same object !"},
      {":face1\npick /A @ 0,40,0\n:face2\npick /B @ 40,540,0", ":next", "Both faces must belong to the same object !"},
      {":face1\npick /A @ 0,40,0\n:face2\npick /A @ 0,40,0", "complete", "Face 1 and Face 2 must be two different faces !"},
      {":face1\npick /A @ 0,40,0", ":next", "Please select faces first"},
  };
  for (const auto& c : cases) {
    ui_log().clear();
    ASSERT_EQ(run(std::string("fv_recognize_clamp\n") + c.faces + "\n" + c.end), 1) << c.faces;
    EXPECT_TRUE(messages_contain(c.message)) << c.faces;
    ASSERT_TRUE(dialog::running()) << c.faces;
    // Both parts are examined on all their faces, because a check made after the first mark was
    // written would leave a half-marked clamp behind.
    for (const Value& p : {a, b}) {
      EXPECT_TRUE(info(p, "FV_INFO", "Typ").is_nil());
      for (const auto& f : oli::get_selection_in_part(SelType::Face, p)) EXPECT_TRUE(info(f, "FV_FACE", "Dia").is_nil());
    }
    EXPECT_FALSE(dialog::top()->get("face1").is_nil()) << "the faces are kept";
    ASSERT_EQ(run("cancel"), 0);
  }
}

// ---------------------------------------------------------------------------
// Recognize pump

TEST_F(RecognizeTest, PumpGasketFacesAndTheRecognisedAgainReplacesTheOldMarks) {
  // Block with side faces at x -200 and 200 and at y -150 and 150. The first recognition uses the
  // x pair, the second the y pair, so old and new marks cannot fall on the same face.
  const Value pump = box("Pump", {-200, -150, 100}, {200, 150, 400});
  ASSERT_EQ(run("fv_recognize_pump\n:face1\npick /Pump @ -200,0,250\n:dia1 \"DN100\"\n"
                ":face2\npick /Pump @ 200,0,250\n:dia2 \"DN80\"\ncomplete"),
            0);
  EXPECT_FALSE(dialog::running());
  // Collects the marked faces in order of position, so entry 0 is the one on the negative side. It
  // reads the model anew at each call and is used after each recognition and after the refusal.
  auto marks = [&] {
    std::vector<std::pair<double, Value>> out;  // (x or y of the face, "Dia")
    for (const auto& f : oli::get_selection_in_part(SelType::Plane, pump))
      if (!info(f, "FV_FACE_INFO", "MIRRORFACE").is_nil()) {
        EXPECT_EQ(info(f, "FV_FACE_INFO", "MIRRORFACE"), Value("1"));
        const Point3 c = elan::get_vol_prop_face_centroid(f).as_point3();
        // The faces at x -200 and 200 are told by x. On the faces at y -150 and 150 the centroid
        // has x 0, so y is taken instead.
        out.emplace_back(std::abs(c.x) > 1 ? c.x : c.y, info(f, "FV_FACE_INFO", "Dia"));
      }
    std::sort(out.begin(), out.end(), [](const auto& p, const auto& q) { return p.first < q.first; });
    return out;
  };
  auto m = marks();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].second, Value("DN100"));
  EXPECT_EQ(m[1].second, Value("DN80"));
  for (const auto& [key, value] : std::vector<std::pair<const char*, Value>>{
           {"Typ", Value("PUMP")}, {"Dia1", Value("DN100")}, {"Dia2", Value("DN80")}, {"Standard", Value("EN 1092-1")}})
    EXPECT_EQ(info(pump, "FV_INFO", key), value) << key;

  // Other faces, diameters left at their start value: the old marks are gone.
  ASSERT_EQ(run("fv_recognize_pump\n:face1\npick /Pump @ 0,-150,250\n:face2\npick /Pump @ 0,150,250\ncomplete"), 0);
  m = marks();
  ASSERT_EQ(m.size(), 2u);
  // The value -150 shows that the mark sits on a y face; a remaining mark of the first run would
  // come first with -200.
  EXPECT_DOUBLE_EQ(m[0].first, -150);
  EXPECT_EQ(m[0].second, Value("DN400"));
  EXPECT_EQ(info(pump, "FV_INFO", "Dia2"), Value("DN400"));

  // Faces of two parts: refused, the dialog stays open.
  box("Other", {1000, 0, 0}, {1100, 100, 100});
  ui_log().clear();
  ASSERT_EQ(run("fv_recognize_pump\n:face1\npick /Pump @ -200,0,250\n:face2\npick /Other @ 1100,50,50\ncomplete"), 1);
  EXPECT_TRUE(messages_contain("Both faces must belong to the same object !"));
  EXPECT_TRUE(dialog::running());
  // The refused run names a face of this pump as Face 1, yet the two earlier marks are still
  // there: nothing was removed before the owners were compared.
  EXPECT_EQ(marks().size(), 2u);
}

// ---------------------------------------------------------------------------
// Recognize pump suspension

TEST_F(RecognizeTest, SuspensionMarksTheUpperCircleAndTheLowerFaceOnly) {
  // A solid cylinder has just two circles, at z 50 and z 0, and one lower face, so the picks and
  // the expected marks are unambiguous.
  const Value foot = ring("/", "Foot", {0, 0, 0}, {0, 0, 1}, 40, 0, 50);
  ASSERT_EQ(run("fv_recognize_suspension\n:upedge\npick /Foot @ 40,0,50\n:lowface\npick /Foot @ 0,0,0\ncomplete"), 0);
  EXPECT_FALSE(dialog::running());
  // Edges are walked before faces, so the expected order is fixed, and a surplus mark of either
  // sort would lengthen the list.
  std::vector<std::string> marks;
  for (const auto& e : oli::get_selection_in_part(SelType::Edge3d, foot))
    if (!info(e, "FV_SUSPENSION", "Edge").is_nil()) {
      EXPECT_EQ(info(e, "FV_SUSPENSION", "Edge"), Value("UP"));
      EXPECT_DOUBLE_EQ(circle_centre(e).z, 50);
      marks.push_back("edge");
    }
  for (const auto& f : oli::get_selection_in_part(SelType::Face, foot))
    if (!info(f, "FV_SUSPENSION", "Face").is_nil()) {
      EXPECT_EQ(info(f, "FV_SUSPENSION", "Face"), Value("LOW"));
      marks.push_back("face");
    }
  EXPECT_EQ(marks, (std::vector<std::string>{"edge", "face"}));
  // A suspension is marked on its edge and face alone. The part itself gets no type.
  EXPECT_TRUE(info(foot, "FV_INFO", "Typ").is_nil());

  // Recognised again with the other circle: it alone carries the mark.
  ASSERT_EQ(run("fv_recognize_suspension\n:upedge\npick /Foot @ 40,0,0\n:lowface\npick /Foot @ 0,0,0\ncomplete"), 0);
  int marked = 0;
  for (const auto& e : oli::get_selection_in_part(SelType::Edge3d, foot))
    if (!info(e, "FV_SUSPENSION", "Edge").is_nil()) {
      ++marked;
      EXPECT_DOUBLE_EQ(circle_centre(e).z, 0);
    }
  EXPECT_EQ(marked, 1);

  // Edge and face of two parts, or the face missing: nothing written.
  ring("/", "Other", {500, 0, 0}, {0, 0, 1}, 40, 0, 50);
  ui_log().clear();
  ASSERT_EQ(run("fv_recognize_suspension\n:upedge\npick /Other @ 540,0,50\n:lowface\npick /Foot @ 0,0,0\ncomplete"), 1);
  EXPECT_TRUE(messages_contain("Upper Edge and Lower face must belong to the same object !"));
  EXPECT_TRUE(dialog::running());
  // cancel closes the dialog left open by the refusal before the new one starts in the same
  // journal; the count of 1 comes from the missing face.
  ASSERT_EQ(run("cancel\nfv_recognize_suspension\n:upedge\npick /Other @ 540,0,50\ncomplete"), 1);
  EXPECT_TRUE(messages_contain("Please enter a value for: Lower face"));
  for (const auto& e : oli::get_selection_in_part(SelType::Edge3d, oli::sd_pathname_to_obj("/Other")))
    EXPECT_TRUE(info(e, "FV_SUSPENSION", "Edge").is_nil());
}

// ---------------------------------------------------------------------------
// Add damper feet

class DamperFeetTest : public RecognizeTest {
protected:
  // A recognised foot (cylinder r 40 x 50, upper circle and lower face marked)
  // saved as a package; the foot itself is deleted again. marked false: the
  // same foot without marks.
  void save_foot(const std::string& file, bool marked = true) {
    const Value foot = ring("/", "Foot", {0, 0, 0}, {0, 0, 1}, 40, 0, 50);
    if (marked) {
      // The marks have to be on the part before it is saved, since placing a foot later looks for
      // the marked circle on the part loaded from the package.
      ASSERT_EQ(run("fv_recognize_suspension\n:upedge\npick /Foot @ 40,0,50\n:lowface\npick /Foot @ 0,0,0\ncomplete"),
                0);
    }
    save_package(foot, (dir / file).string());
    // The foot must not stay in the model: the tests count the children of the root and expect the
    // pump alone.
    elan::delete_3d(foot);
  }

  // The pump body: a recognised box 400 x 300 x 300 standing on z 100.
  Value pump() {
    const Value p = box("Pump", {-200, -150, 100}, {200, 150, 400});
    // EXPECT instead of ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a function that returns one.
    EXPECT_EQ(run("fv_recognize_pump\n:face1\npick /Pump @ -200,0,250\n:face2\npick /Pump @ 200,0,250\ncomplete"), 0);
    return p;
  }

  // Number of model checkpoints set since the log was last cleared. The tests expect one for each
  // placed foot and none when placing fails.
  int checkpoints() const {
    return static_cast<int>(std::count_if(ui_log().calls.begin(), ui_log().calls.end(),
                                          [](const UiCall& c) { return c.op == "set-model-checkpoint"; }));
  }
};

// The whole path of a foot: marked, saved as a package, loaded by the dialog at each given
// position and united into the body, so that one part remains.
TEST_F(DamperFeetTest, TwoFeetFromThePackagesAreUnitedIntoThePumpBody) {
  save_foot("foot_a.pkg");
  save_foot("foot_b.pkg");
  // A file without the .pkg ending in the same folder, which must not appear among the choices.
  std::ofstream(dir / "notes.txt") << "not a package\n";
  const Value body = pump();
  // A folder set after the load holds at the next start.
  settings().set("*damper_parts_directory*", Value(dir.string()));
  ui_log().clear();
  ASSERT_EQ(run("fv_add_suspension_foot"), 0);
  const Value range = plist_get(dialog::range_plist("fv_add_suspension_foot"), Value::kw("damperpart"));
  // The order is part of the expectation: foot_b comes before foot_a, and the first entry is the
  // one the field shows at the start.
  EXPECT_EQ(range, (List{Value("foot_b"), Value("foot_a")}));
  // The field shows the package a position places.
  EXPECT_EQ(dialog::top()->get("damperpart"), Value("foot_b"));
  // The face is given once and holds for both positions. Each :apos places a foot by itself, with
  // its upper circle at the given point on the bottom face.
  ASSERT_EQ(run(":damperpart \"foot_a\"\n:aface\npick /Pump @ 0,0,100\n:apos -150,-100,100\n:apos 150,100,100\ncomplete"),
            0);
  EXPECT_FALSE(dialog::running());
  // The body has 400 * 300 * 300 = 36000000, a foot pi * 40 * 40 * 50, about 251327. The feet only
  // touch the bottom face, so the volumes add up without an overlap.
  EXPECT_NEAR(oli::part_volume(body), 36000000 + 2 * kPi * 40 * 40 * 50, 1.0);
  EXPECT_EQ(root_children(), 1) << "no loaded part left";
  EXPECT_EQ(info(body, "FV_INFO", "Typ"), Value("PUMP"));
  EXPECT_EQ(checkpoints(), 2);
  // Each foot stands with its lower face 50 below the bottom face.
  const auto bb = oli::sd_inq_exact_box(body);
  ASSERT_TRUE(bb);
  // The feet are 50 high and hang from z 100, so the lowest point is 100 - 50 = 50. In x the foot
  // at -150 reaches only -190, and the box still ends at the pump's own side, -200.
  EXPECT_NEAR(bb->first.z, 50, 1e-6);
  EXPECT_NEAR(bb->first.x, -200, 1e-6);
  EXPECT_TRUE(ui_log().messages.empty()) << ui_log().messages.front();
}

// Each row prepares the folder in a different way and ends with the pump unchanged: nothing
// united, no loaded part left under the root and no checkpoint set.
TEST_F(DamperFeetTest, FeetThatCannotBePlacedMoveNothing) {
  struct Case {
    const char* name;
    const char* setup;  // the folder's packages
    const char* inputs;
    const char* message;
    int errors;  // refusals and errors shown
  };
  const Case cases[] = {
      {"an empty folder", "", ":aface\npick /Pump @ 0,0,100\n:apos 0,0,100", "No pkg files found inside directory", 2},
      // The disabled keyword and the value typed with it are one refused input.
      {"a position before a face", "marked", ":apos 0,0,100", "Position is disabled", 1},
      {"an unmarked package", "unmarked", ":aface\npick /Pump @ 0,0,100\n:apos 0,0,100",
       "Cannot find marked circular edge on loaded part !", 1},
      {"a corrupt package", "corrupt", ":aface\npick /Pump @ 0,0,100\n:apos 0,0,100", "Package file '", 1},
      {"a model file", "model", ":aface\npick /Pump @ 0,0,100\n:apos 0,0,100", "not a Fluvane package file", 1},
  };
  // One pump serves all rows. A foot united by mistake in one row would also spoil the volume
  // check of the rows after it.
  const Value body = pump();
  const double volume = oli::part_volume(body);
  for (const auto& c : cases) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string kind = c.setup;
    if (kind == "marked") save_foot("foot.pkg");
    if (kind == "unmarked") save_foot("foot.pkg", false);
    // The text breaks off inside the JSON, so the file starts like a package but cannot be parsed.
    if (kind == "corrupt") std::ofstream(dir / "foot.pkg") << "{\"format\": \"fluvane-package\", \"version\": 1, \"con";
    // A complete model saved under a package name: the ending alone brings it into the list, and
    // its content is refused when it is loaded.
    if (kind == "model") save_model((dir / "foot.pkg").string());
    settings().set("*damper_parts_directory*", Value(dir.string()));
    // Cleared after save_foot, which runs a dialog of its own, so that the messages and
    // checkpoints counted below belong to this row.
    ui_log().clear();
    ASSERT_EQ(run(std::string("fv_add_suspension_foot\n") + c.inputs), c.errors) << c.name;
    // The messages are joined into one text, used both for the search and as the failure output.
    const std::string all = [] {
      std::string t;
      for (const auto& m : ui_log().messages) t += m + "\n";
      return t;
    }();
    EXPECT_NE(all.find(c.message), std::string::npos) << c.name << ": " << all;
    EXPECT_EQ(root_children(), 1) << c.name << ": only the pump";
    EXPECT_DOUBLE_EQ(oli::part_volume(body), volume) << c.name;
    EXPECT_EQ(checkpoints(), 0) << c.name;
    ASSERT_EQ(run("cancel"), 0);
  }
}

TEST_F(DamperFeetTest, PackageNamesStartWithThePrefixIgnoringCase) {
  // The files contain just "x" and are no valid packages, so the list has to be made from the
  // names alone. foot_3.txt has the prefix but the wrong ending.
  for (const char* f : {"foot_1.pkg", "FOOT_2.pkg", "base.pkg", "foot_3.txt"}) std::ofstream(dir / f) << "x";
  struct Case {
    const char* prefix;
    List names;
  };
  // The names come in descending byte order: f (102), b (98), F (70), so FOOT_2 stands after base
  // although the prefix ignores case. An empty prefix matches every package, an unknown one gives
  // an empty list.
  const Case cases[] = {{"Foot", List{Value("foot_1"), Value("FOOT_2")}},
                        {"", List{Value("foot_1"), Value("base"), Value("FOOT_2")}},
                        {"none", List{}}};
  for (const auto& c : cases) {
    // The result is a list of two lists: the names for the field, and pairs of name and full path
    // in the same order.
    const Value lists = functions().call("make_pkgfiles_list", List{Value(dir.string()), Value(c.prefix)});
    ASSERT_EQ(lists.as_list().size(), 2u);
    EXPECT_EQ(lists.as_list()[0], Value(c.names)) << c.prefix;
    const List& pairs = lists.as_list()[1].as_list();
    ASSERT_EQ(pairs.size(), c.names.size());
    for (std::size_t i = 0; i < pairs.size(); ++i)
      EXPECT_EQ(pairs[i], (List{c.names[i], Value((dir / (c.names[i].as_text() + ".pkg")).string())})) << c.prefix;
  }
}

// ---------------------------------------------------------------------------
// Move Clamp

class MoveClampTest : public RecognizeTest {
protected:
  // Common state of the clamp tests: the target pipe, the clamp made last by make_clamp, and the
  // workplane that has to be current again when the dialog ends.
  Value pipe, clamp, start_wp;
  void SetUp() override {
    RecognizeTest::SetUp();
    pipe = straight("Piping1", "Straight1", {0, 500, 0}, {1, 0, 0}, 1000);
    // Placed at z -300, away from the clamp and the pipe, so it cannot be mistaken for a workplane
    // that the move sets up.
    start_wp = elan_ui::create_workplane_pt_dir({0, 0, -300}, {0, 0, 1}, {.name = "Start", .owner = {}});
  }
  // A recognised clamp ring 30.15/50 x 40 along x at the origin in /Support1,
  // with a lug on top when asked.
  void make_clamp(bool lug = false, const std::string& owner = "/Support1") {
    clamp = ring(owner, "Clamp", {0, 0, 0}, {1, 0, 0}, 50, 30.15, 40);
    // The lug starts at z 40, inside the ring's outer radius of 50, so the two overlap and unite
    // to one solid. Its lower corners are about 41 from the axis and stay clear of the bore of
    // 30.15. The top at z 80 is the farthest point of the clamp.
    if (lug) elan::unite_3d(clamp, box("Lug", {10, -10, 40}, {30, 10, 80}));
    // The path is asked from the clamp because the owner may be the root, where joining owner and
    // name by hand would give "//Clamp".
    const std::string path = oli::sd_inq_obj_pathname(clamp).as_text();
    ASSERT_EQ(run("fv_recognize_clamp\n:face1\npick " + path + " @ 0,40,0\n:face2\npick " + path + " @ 40,40,0\ncomplete"),
              0);
    // Building the ring and the lug used workplanes of their own. The start workplane is made
    // current last, since the tests compare with it after OK and Cancel.
    elan::current_wp(start_wp);
    ui_log().clear();
  }
  static std::pair<Point3, Point3> box_of(const Value& part) { return *oli::sd_inq_exact_box(part); }
  // Compares both corners of the exact box to 1e-6, which fixes the position of the part and, for
  // a clamp with a lug, the side the lug points to.
  static void expect_box(const Value& part, Point3 lo, Point3 hi, const std::string& what) {
    const auto [a, b] = box_of(part);
    EXPECT_TRUE(oli::sd_vec_equal_p(a, lo, 1e-6) && oli::sd_vec_equal_p(b, hi, 1e-6))
        << what << ": " << to_display(Value(a)) << " .. " << to_display(Value(b));
  }
};

TEST_F(MoveClampTest, ShareCopyOfTheClampAssemblySitsOnThePipeAtThePick) {
  make_clamp();
  // The clamp is 40 wide and its middle between the marked faces is at x 20. That middle goes to
  // the picked x 400, so the copy spans 380 to 420, with its axis on the pipe axis at y 500 and z
  // 0.
  ASSERT_EQ(run("fv_move_clamp\n:apart\npick /Support1/Clamp\n:cylface\npick /Piping1/Straight1 @ 400,500,30.15"), 0);
  const Value copy = oli::sd_pathname_to_obj("/Piping1/Support1_1/Clamp");
  ASSERT_FALSE(copy.is_nil()) << "the assembly is share-copied into the run of the pipe it stands on";
  expect_box(copy, {380, 450, -50}, {420, 550, 50}, "copy");
  expect_box(clamp, {0, -50, -50}, {40, 50, 50}, "source");
  EXPECT_EQ(info(copy, "FV_INFO", "Typ"), Value("VRod"));
  // The placement empties the clamp field while the dialog stays open, ready for another clamp.
  EXPECT_TRUE(dialog::top()->get("apart").is_nil());
  ASSERT_EQ(run("complete"), 0);
  EXPECT_EQ(oli::sd_inq_curr_wp(), start_wp);

  // Move: the source itself goes onto the pipe.
  ASSERT_EQ(run("fv_move_clamp\n:movep\n:apart\npick /Support1/Clamp\n:cylface\npick /Piping1/Straight1 @ 700,500,30.15\n"
                "cancel"),
            0);
  expect_box(clamp, {680, 450, -50}, {720, 550, 50}, "moved source");
  EXPECT_EQ(oli::sd_inq_curr_wp(), start_wp) << "Cancel restores the start workplane";
  EXPECT_TRUE(oli::sd_pathname_to_obj("/Support1_2").is_nil());
}

TEST_F(MoveClampTest, TheScrewFaceTurnsTheCopyToTheRodDirection) {
  make_clamp(true);
  ASSERT_EQ(run("fv_move_clamp\n:apart\npick /Support1/Clamp\n:cylface\npick /Piping1/Straight1 @ 400,500,30.15"), 0);
  const Value copy = oli::sd_pathname_to_obj("/Piping1/Support1_1/Clamp");
  ASSERT_FALSE(copy.is_nil());
  // The lug's top face: the planar face farthest from the pipe axis.
  auto lug_top = [&] {
    Value best;
    double far = 0;
    for (const auto& f : oli::get_selection_in_part(SelType::Plane, copy)) {
      const Point3 c = elan::get_vol_prop_face_centroid(f).as_point3();
      if (const double d = std::hypot(c.y - 500, c.z); d > far) far = d, best = f;
    }
    return best;
  };
  // An annular end face runs square to the pipe: refused, no direction asked.
  ASSERT_EQ(run(":planface\npick /Piping1/Support1_1/Clamp @ 380,500,40"), 1);
  EXPECT_TRUE(messages_contain("The screw face is square to the pipe axis"));
  ASSERT_TRUE(dialog::running());
  EXPECT_NE(dialog::top()->waiting_for(), "hordir");
  EXPECT_TRUE(dialog::top()->get("planface").is_nil());

  // The pick point is computed from the copy, so the journal does not depend on how the clamp was
  // clocked when it was placed.
  const Point3 at = elan::get_vol_prop_face_centroid(lug_top()).as_point3();
  ASSERT_EQ(run(":planface\npick /Piping1/Support1_1/Clamp @ " + to_display(Value(at))), 0);
  EXPECT_EQ(dialog::top()->waiting_for(), "hordir") << "the direction follows the screw face";
  ASSERT_EQ(run("dir 0,0,-1\ncomplete"), 0);
  const Point3 n = k2::sd_plane_normal(*oli::sd_inq_geo_props(lug_top()));
  EXPECT_TRUE(oli::sd_vec_equal_p(n, {0, 0, -1}, 1e-6)) << to_display(Value(n));
  // The top was 80 above the axis and is now 80 below it, z -80. The source is checked next and
  // still has its lug at z 80, so only the copy was turned.
  EXPECT_NEAR(box_of(copy).first.z, -80, 1e-6) << "the lug hangs below the pipe";
  expect_box(clamp, {0, -50, -50}, {40, 50, 80}, "source");
  EXPECT_FALSE(dialog::running());
  EXPECT_EQ(oli::sd_inq_curr_wp(), start_wp);
}

// The screw face turns by its outward normal, whichever way its plane's
// stored normal runs (the lug's side faces store theirs inward): the lug's
// top and both its sides, each on a copy of its own.
TEST_F(MoveClampTest, TheScrewFaceTurnsByItsOutwardNormal) {
  make_clamp(true);
  struct Case {
    const char* face;
    Point3 outward;  // on the copy on the pipe at x 400, lug on top
    Point3 dir;
  };
  // Each row needs a quarter turn: the top from +z to -y, the sides from +y and -y to -z. The two
  // sides turn in opposite senses, so taking a stored normal for the outward one would end half a
  // turn off.
  const Case cases[] = {{"the lug's top", {0, 0, 1}, {0, -1, 0}},
                        {"the lug's +y side", {0, 1, 0}, {0, 0, -1}},
                        {"the lug's -y side", {0, -1, 0}, {0, 0, -1}}};
  // Each row leaves its copy in place, so the copies are named Support1_1, Support1_2 and
  // Support1_3 in turn.
  int copy = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    ASSERT_EQ(run("fv_move_clamp\n:apart\npick /Support1/Clamp\n:cylface\npick /Piping1/Straight1 @ 400,500,30.15"), 0);
    const std::string path = "/Piping1/Support1_" + std::to_string(++copy) + "/Clamp";
    const Value part = oli::sd_pathname_to_obj(path);
    ASSERT_FALSE(part.is_nil());
    // Projects the centroid onto the face and asks for the face normal at that parameter point,
    // which respects the face's orientation. Reading the normal of the plane would not do for
    // faces that store it inward.
    auto outward = [](const Value& f) {
      const Point3 at = elan::get_vol_prop_face_centroid(f).as_point3();
      const auto uv = oli::sd_proj_pnt_on_face(f, at);
      return oli::sd_inq_face_pnt_normal(f, uv->u, uv->v).as_point3();
    };
    Value face;
    // Looks for the planar face with the wanted outward normal and a centroid more than 40 from
    // the pipe axis, as the lug's faces have. The face found here is used again after the turn to
    // read its new direction.
    for (const auto& f : oli::get_selection_in_part(SelType::Plane, part))
      if (oli::sd_vec_equal_p(outward(f), c.outward, 1e-9) &&
          std::hypot(elan::get_vol_prop_face_centroid(f).as_point3().y - 500,
                     elan::get_vol_prop_face_centroid(f).as_point3().z) > 40)
        face = f;
    ASSERT_FALSE(face.is_nil()) << "no lug face facing " << to_display(Value(c.outward));
    const Point3 at = elan::get_vol_prop_face_centroid(face).as_point3();
    ASSERT_EQ(run(":planface\npick " + path + " @ " + to_display(Value(at)) + "\ndir " + to_display(Value(c.dir)) +
                  "\ncomplete"),
              0);
    EXPECT_TRUE(oli::sd_vec_equal_p(outward(face), c.dir, 1e-6)) << to_display(Value(outward(face)));
  }
}

// A clamp goes only onto a pipe of its size: its bore holds the pipe's
// outside diameter and no larger size of the pipe's table. A DN50 clamp on a
// DN150 pipe (standing inside it) and a DN100 clamp on a DN50 pipe (loose
// round it) are refused naming both sizes, moved or copied, and nothing is
// placed; a clamp of the pipe's size, with or without a millimetre of play,
// goes on.
TEST_F(MoveClampTest, AClampOfAnotherSizeThanThePipeIsRefusedNamingBoth) {
  make_clamp();
  straight("Piping1", "Big", {0, -1000, 0}, {1, 0, 0}, 1000, "DIN", "DN150", 168.3, 4.5);
  // Models a ring clamp and runs the recognition on it. The picks are made at the mean radius,
  // (57.15 + 80) / 2 = 68.575 for the wide clamp, which is on the end face for any bore.
  auto recognised = [&](const std::string& owner, double r_in, double r_out, double y) {
    const Value part = ring(owner, "Clamp", {0, y, 0}, {1, 0, 0}, r_out, r_in, 40);
    const std::string path = to_display(oli::sd_inq_obj_pathname(part));
    const std::string at = to_display(Value((r_in + r_out) / 2));
    EXPECT_EQ(run("fv_recognize_clamp\n:face1\npick " + path + " @ 0," + to_display(Value(y)) + "," + at +
                  "\n:face2\npick " + path + " @ 40," + to_display(Value(y)) + "," + at + "\ncomplete"),
              0);
    return part;
  };
  // Bores of 114.3 (DN100) and 62.3: the second is 1 mm larger in radius than the 60.3 pipe and
  // must still pass as DN50.
  const Value wide = recognised("/Support2", 57.15, 80, 2000);
  recognised("/Support3", 31.15, 50, 3000);
  // The rings above were built on workplanes of their own, so the start workplane is made current
  // again before the dialogs run.
  elan::current_wp(start_wp);
  struct Case {
    const char* name;
    const char* clamp;
    const char* move;  // "" for a share copy
    const char* pipe;
    const char* refusal;  // empty: placed
  };
  // The refusals name the bore as a diameter, 2 * 30.15 = 60.3. The last row is picked at x 600,
  // clear of the copy that the row before puts at 380 to 420.
  const Case cases[] = {
      {"a DN50 clamp copied onto DN150", "/Support1/Clamp", "", "/Piping1/Big @ 400,-1000,84.15",
       "The clamp '/Support1/Clamp' has a bore of 60.3 mm (DN50), the pipe '/Piping1/Big' is 168.3 x 4.5 (DN150): a "
       "clamp of another size than the pipe is not placed on it !"},
      {"a DN100 clamp copied onto DN50", "/Support2/Clamp", "", "/Piping1/Straight1 @ 400,500,30.15",
       "The clamp '/Support2/Clamp' has a bore of 114.3 mm (DN100), the pipe '/Piping1/Straight1' is 60.3 x 2.9 "
       "(DN50): a clamp of another size than the pipe is not placed on it !"},
      {"a DN100 clamp moved onto DN50", "/Support2/Clamp", ":movep\n", "/Piping1/Straight1 @ 400,500,30.15",
       "The clamp '/Support2/Clamp' has a bore of 114.3 mm (DN100)"},
      {"a DN50 clamp onto DN50", "/Support1/Clamp", "", "/Piping1/Straight1 @ 400,500,30.15", ""},
      {"a DN50 clamp with play onto DN50", "/Support3/Clamp", "", "/Piping1/Straight1 @ 600,500,31.15", ""},
  };
  // Counts what is in the run of the pipes, where copies are put. It is taken before each row, as
  // the accepted rows add to it.
  const auto placed = [] { return oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/Piping1")).size(); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = placed();
    ui_log().clear();
    const bool refused = *c.refusal != 0;
    EXPECT_EQ(run(std::string("fv_move_clamp\n") + c.move + ":apart\npick " + c.clamp + "\n:cylface\npick " + c.pipe),
              refused ? 1 : 0);
    if (refused) {
      EXPECT_TRUE(output_contains(c.refusal) || messages_contain(c.refusal)) << messages();
      EXPECT_EQ(placed(), before) << "no copy";
      EXPECT_TRUE(dialog::top()->get("cylface").is_nil());
    } else {
      EXPECT_EQ(placed(), before + 1) << messages();
    }
    ASSERT_EQ(run("cancel"), 0);
  }
  // The third row tries to move the source itself, so a missing copy is not enough: the clamp must
  // still be centred on y 2000, from 1920 to 2080.
  expect_box(wide, {0, 1920, -80}, {40, 2080, 80}, "the DN100 clamp not moved");
}

TEST_F(MoveClampTest, TargetsAndClampsThatCannotBeUsed) {
  // Directly under the root the clamp has no assembly, which the dialog's default choice of moving
  // the assembly requires.
  make_clamp(false, "/");
  const Value flange = ring("/", "NotPipe", {0, -800, 0}, {1, 0, 0}, 60, 30, 100);
  // The flange is a recognised object of the wrong type, the next ring has no record at all; the
  // two are refused with different texts.
  oli::sd_attach_item_attribute(flange, "FV_INFO", List{"Typ", "Flange"});
  ring("/", "Loose", {0, -1500, 0}, {1, 0, 0}, 60, 30, 100);
  const int before = root_children();
  struct Case {
    const char* name;
    const char* inputs;
    const char* text;  // in a message or the output box
  };
  const Case cases[] = {
      {"a flange", ":cylface\npick /NotPipe @ 50,-800,60", "Not a recognized Fluvane straigh pipe !"},
      {"a part without marks", ":cylface\npick /Loose @ 50,-1500,60", "Not a recognized Fluvane object"},
  };
  // Assembly chosen, the clamp directly under the root: the part alone.
  ASSERT_EQ(run("fv_move_clamp\n:apart\npick /Clamp"), 0);
  EXPECT_TRUE(messages_contain("You have selected to move the part's assembly but selected part is not under an "
                               "assembly !\n\nIt is automatically changed to 'Part' !"));
  EXPECT_EQ(dialog::top()->get("partonlyp"), Value(true));
  EXPECT_FALSE(dialog::top()->get("assyp").truthy());
  for (const auto& c : cases) {
    ui_log().clear();
    ASSERT_EQ(run(c.inputs), 1) << c.name << ": the pick is refused";
    EXPECT_TRUE(output_contains(c.text) || messages_contain(c.text)) << c.name;
    EXPECT_EQ(root_children(), before) << c.name << ": nothing copied";
    expect_box(clamp, {0, -50, -50}, {40, 50, 50}, c.name);
    EXPECT_TRUE(dialog::top()->get("cylface").is_nil()) << c.name;
  }
  // OK while the point selection holds a pick: the clamp is placed first, a
  // support of its own in the pipe's run.
  ASSERT_EQ(run(":cylface\npick /Piping1/Straight1 @ 400,500,30.15\ncomplete"), 0);
  EXPECT_FALSE(dialog::running());
  const Value copy = oli::sd_pathname_to_obj("/Piping1/Support1/Clamp_1");
  ASSERT_FALSE(copy.is_nil());
  expect_box(copy, {380, 450, -50}, {420, 550, 50}, "copy of the part");

  // A part without marked faces and a screw face before any placement.
  ui_log().clear();
  // The part was never recognised, so it has no two marked faces to take a centre from. The
  // refused part is not kept, and the pipe face stays disabled until a usable clamp is chosen.
  ASSERT_EQ(run("fv_move_clamp\n:partonlyp\n:apart\npick /Loose\n"), 1);
  EXPECT_TRUE(output_contains("Cannot find 2 marked face's center to find rod/hanger center !"));
  EXPECT_TRUE(dialog::top()->get("apart").is_nil());
  ASSERT_EQ(run(":cylface"), 1);
  EXPECT_TRUE(messages_contain("Cylface is disabled")) << "the point stays disabled";
  ASSERT_EQ(run("cancel"), 0);
}

// Move Clamp of every support kind's clamp, hanging and supporting: the
// share copy of its support on a straight beside the support's, picked on
// the same side of it as the support's own pick, stands as the support does,
// moved along. A clamp is clocked by its ring and lug (the lug reaching
// farthest, a vertical kind's rod lug; the middle of its ring's arc where
// its lugs reach as far both ways), not by its centre of mass, which turned
// a vertical hanger's copy 16.7 degrees about the pipe, rod and spring off
// vertical.
class MoveSupportClampTest : public ModuleJournalTest {
protected:
  // Has its own module list, with the pipe hangers added, because the supports here are built by
  // their commands and not modelled by hand.
  MoveSupportClampTest() : ModuleJournalTest("move_clamp", {"fv_common", "fv_straight", "fv_pipe_hangers", "fv_recognize"}) {}
};

TEST_F(MoveSupportClampTest, EverySupportKindsClampLandsAsItsSupportStands) {
  struct Case {
    const char* support;
    double side;  // the height on the pipe where the support and its copy are picked
  };
  const Case cases[] = {
      {"fv_pipe_hanger_horizontal", 30.15},          {"fv_pipe_hanger_vertical", 30.15},
      {"fv_pipe_rod_horizontal", 30.15},             {"fv_pipe_rod_vertical", 30.15},
      {"fv_pipe_rod_vertical :supporting-p", -30.15}, {"fv_pipe_hanger_vertical :supporting-p", -30.15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.support);
    // Each row expects the names Straight1, Straight2, Support1 and Support1_1, so it has to start
    // from an empty model.
    model().reset();
    auto at = [&](double x, double y) { return to_display(Value(Point3{x, y, c.side})); };
    // Two parallel pipes 500 apart in y. The support stands at x 500 on the first, and its clamp
    // is picked onto the second at x 300. The straights belong to no piping run here, so the copy
    // is found directly under the root.
    ASSERT_EQ(run("fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 1000 :origin 0,0,0 :zdir dir 1,0,0\n"
                  "  :next :pipelen 1000 :origin 0,500,0 :zdir dir 1,0,0\ncomplete\n" +
                  std::string(c.support) + " :pipe pick /Straight1 @ " + at(500, 0) + "\ncomplete\n"
                  "fv_move_clamp :apart pick /Support1/Clamp1 :cylface pick /Straight2 @ " + at(300, 500) +
                  "\ncomplete"),
              0);
    const Value support = oli::sd_pathname_to_obj("/Support1"), copy = oli::sd_pathname_to_obj("/Support1_1");
    ASSERT_FALSE(support.is_nil() || copy.is_nil());
    const List parts = oli::get_selection_in_assembly(host::SelType::Part, support);
    const List copies = oli::get_selection_in_assembly(host::SelType::Part, copy);
    ASSERT_EQ(parts.size(), copies.size());
    // A clamp alone could hide a wrong turn; at least one further part, off the pipe axis, makes
    // it visible in the centroids.
    ASSERT_GE(parts.size(), 2u);
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const auto a = oli::part_centroid(parts[i]), b = oli::part_centroid(copies[i]);
      ASSERT_TRUE(a && b);
      // The expected shift is the difference of the two picks: 300 - 500 = -200 in x and 500 in y.
      // Parts are compared in list order, each with its counterpart, so a copy turned about the
      // pipe fails even when its clamp sits at the right place.
      EXPECT_TRUE(oli::sd_vec_equal_p(oli::sd_vec_add(*a, {-200, 500, 0}), *b, 1e-6))
          << to_display(oli::sd_inq_obj_basename(parts[i])) << " at " << to_display(Value(*a)) << ", its copy at "
          << to_display(Value(*b));
    }
  }
}

}  // namespace
