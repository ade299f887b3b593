// Where a part the designer places freely lands after a command that made
// helpers, results or a component of its own, and that running that command
// again leaves it; the one part of a rebuilding dialog keeping its name.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "host/model.hpp"
#include "host/module.hpp"
#include "host/tree.hpp"
#include "module_journal_test.hpp"

namespace {

using host::Value;

// A DN50 run /Piping1: Straight1 along x from the origin, an elbow, Straight2 along y to 1000,1000,0.
const char* const kRun =
    "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pnt1 0,0,0 :pntx 1000,0,0 1000,1000,0\n"
    "complete\n";

// A hand-modelled clamp ring with a lug in the designer's /Clamps, recognised as a rod.
const char* const kUserClamp =
    "op elan_ui::create_assembly :owner / :name \"Clamps\"\n"
    "op elan_ui::create_part :owner /Clamps :name \"Clamp\"\n"
    "op elan_ui::create_workplane :new :name \"Model_wp\" :pt_dir :origin 0,1500,0 :normal 1,0,0\n"
    "op ppg_ui::circle :cen_rad 0,0 50\n"
    "op ppg_ui::circle :cen_rad 0,0 30.15\n"
    "op elan::extrude :auto_direction :yes :keep_wp :no :sel_part /Clamps/Clamp :distance 40\n"
    "op elan_ui::create_part :owner / :name \"Lug\"\n"
    "op elan_ui::create_workplane :new :name \"Model_wp\" :pt_dir :origin 0,0,40 :normal 0,0,1\n"
    "op ppg_ui::rectangle 10,1490 30,1510\n"
    "op elan::extrude :auto_direction :yes :keep_wp :no :sel_part /Lug :distance 40\n"
    "op elan::unite_3d :keep_tools :no :blank /Clamps/Clamp :tools /Lug\n"
    "fv_recognize_clamp :face1 pick /Clamps/Clamp @ 0,1540,0 :face2 pick /Clamps/Clamp @ 40,1540,0\n"
    "complete\n";

// A command that makes helpers, results or a component, and what runs it (or
// its deletion) again.
struct Maker {
  // Becomes the test's suffix, so it must be unique and hold only letters, digits or underscores.
  // The test also compares it with "CenterlineModel" to work out the expected refusals, so that
  // row cannot be renamed alone.
  const char* name;
  // Empty for every row but MovedClampCopy, which needs the clamp it picks.
  std::string before_run;  // designer's objects made before the run
  std::string make;
  // Looked up right after make, so a row whose command quietly built nothing fails there instead
  // of passing the later checks.
  std::string made;  // an object the run leaves
  // Repeats make, runs it at another spot, or, for Dimension, deletes what make built. The placed
  // part has to survive all three.
  std::string again;
};

// Built on first call and kept, so the references the tests hold stay valid. Being a function
// rather than a global, it is ready when the suite below asks for its size during static
// initialisation.
const std::vector<Maker>& makers() {
  // Picks Straight1 at distance x along its axis, 30.15 off it in z. With "fv_put_guide" and 50
  // this gives "fv_put_guide :pipe pick /Piping1/Straight1 @ 50.000000,0,30.15", then complete.
  const auto on_straight = [](const char* command, double x) {
    return std::string(command) + " :pipe pick /Piping1/Straight1 @ " + std::to_string(x) + ",0,30.15\ncomplete\n";
  };
  const auto valve = [](const char* at) {
    return std::string("fv_welding_valve_handwheel :pipelen 300 :wheel_at_h 300 :wheel_dia 300 :connection_part pick ") +
           at + "\ncomplete\n";
  };
  const std::string anchor = "fv_put_anchor :anchoredge pick /Piping1/Straight1 @ 0,30.15,0 :all-fix :on :next\ncomplete\n";
  // Stops after "@ " on purpose: each use appends its own point and the closing complete, 400
  // along the pipe for the first copy and 600 for the second.
  const std::string moved = "fv_move_clamp :apart pick /Clamps/Clamp :cylface pick /Piping1/Straight1 @ ";
  static const std::vector<Maker> m = {
      {"CenterlineModel", "", "fv_centerline_model :usedia 2 :assy pick /Piping1\ncomplete\n",
       "/Piping1_centerline/Straight_1", "fv_centerline_model :usedia 2 :assy pick /Piping1\ncomplete\n"},
      {"Dimension", "", "fv_put_dimension_on_straight :assy pick /Piping1\ncomplete\n", "/Piping1/Dummy/Dummy_1",
       "fv_del_3d_dim :assy pick /Piping1\ncomplete\n"},
      {"Insulation", "", "fv_add_isolation :all-p\ncomplete\n", "/Isolations/Isolation_1",
       "fv_add_isolation :all-p\ncomplete\n"},
      {"Marker", "", "fv_put_label_marker :marker_size 300 :on_part pick /Piping1/Straight1 @ 425,0,30.15\ncomplete\n",
       "/Markers/Marker1",
       "fv_put_label_marker :marker_size 300 :on_part pick /Piping1/Straight1 @ 525,0,30.15\ncomplete\n"},
      {"HangerHorizontal", "", on_straight("fv_pipe_hanger_horizontal", 400), "/Piping1/Support1",
       on_straight("fv_pipe_hanger_horizontal", 600)},
      {"HangerVertical", "", on_straight("fv_pipe_hanger_vertical", 400), "/Piping1/Support1",
       on_straight("fv_pipe_hanger_vertical", 600)},
      {"RodHorizontal", "", on_straight("fv_pipe_rod_horizontal", 400), "/Piping1/Support1",
       on_straight("fv_pipe_rod_horizontal", 600)},
      {"RodVertical", "", on_straight("fv_pipe_rod_vertical", 400), "/Piping1/Support1",
       on_straight("fv_pipe_rod_vertical", 600)},
      {"Anchor", "", anchor, "/Anchors_and_guides", anchor},
      {"Guide", "", on_straight("fv_put_guide", 50), "/Anchors_and_guides/Guide_1", on_straight("fv_put_guide", 250)},
      {"MovedClampCopy", kUserClamp, moved + "400,0,30.15\ncomplete\n", "/Piping1/Clamps_1/Clamp",
       moved + "600,0,30.15\ncomplete\n"},
      {"WeldedValve", "", valve("/Piping1/Straight2 @ 1000,1000,30.15"), "/Piping1/WValve1",
       valve("/Piping1/Straight1 @ 0,0,30.15")},
  };
  return m;
}

// A command placing a part freely: no connection pick, no owner pick.
struct Placer {
  const char* name;
  // All six journals use the origin 0,3000,0, well clear of the run, which reaches y 1000, and of
  // the clamp modelled around y 1500.
  std::string place;
};

const std::vector<Placer>& placers() {
  static const std::vector<Placer> p = {
      {"straight", "fv_straight :normreihe \"DIN\" :dia1 \"DN65\" :pipelen 500 :origin 0,3000,0 :zdir dir 1,0,0\n"
                   "complete\n"},
      {"elbow", "fv_elbow :normreihe \"DIN\" :dia1 \"DN50\" :ang1 45 :origin 0,3000,0 :zdir dir 0,0,1\ncomplete\n"},
      {"tee", "fv_tee :normreihe \"DIN\" :dia1 \"DN50\" :dia2 \"DN50\" :origin 0,3000,0 :zdir dir 1,0,0\ncomplete\n"},
      {"reducer", "fv_reducer :normreihe \"DIN\" :dia1 \"DN100\" :dia2 \"DN65\" :origin 0,3000,0 :zdir dir 1,0,0\n"
                  "complete\n"},
      {"cap", "fv_cap :normreihe \"Flat SMS 484\" :origin 0,3000,0 :zdir dir 0,0,1\ncomplete\n"},
      {"flange", "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN25\" :dia1 \"DN50\" :origin 0,3000,0 "
                 ":zdir dir 1,0,0\ncomplete\n"},
  };
  return p;
}

// Handles of the parts in the whole tree, assemblies left out. Taking the set before and after a
// placement and comparing gives the new parts without knowing their names.
std::set<host::Handle> parts_now() {
  std::set<host::Handle> out;
  for (const host::Handle& h : host::model().tree(host::model().root()))
    if (oli::sd_inq_part_p(Value(h))) out.insert(h);
  return out;
}

// The parameter is an index into makers(), used both in the body and for the test's name.
class DefaultOwnerAfter : public ModuleJournalTest, public ::testing::WithParamInterface<std::size_t> {
protected:
  DefaultOwnerAfter() : ModuleJournalTest("owner", host::standard_modules()) {}
};

TEST_P(DefaultOwnerAfter, APartPlacedFreelyLandsWhereTheRunWentAndStays) {
  const Maker& m = makers()[GetParam()];
  for (const Placer& p : placers()) {
    // Each placer starts from an empty model; otherwise a second run would stand beside the first
    // while the checks still look at /Piping1.
    host::model().reset();
    // The designer's objects come before the run, so the run is the last thing built ahead of the
    // command under test.
    ASSERT_EQ(run(m.before_run + kRun), 0) << p.name;
    ASSERT_EQ(run(m.make), 0) << p.name;
    ASSERT_FALSE(oli::sd_pathname_to_obj(m.made).is_nil()) << p.name << " " << m.made;
    // Taken after make, so the helpers and results of that command do not count as placed parts.
    const std::set<host::Handle> before = parts_now();
    ASSERT_EQ(run(p.place), 0) << p.name;
    std::vector<std::string> placed;
    for (const host::Handle& h : parts_now())
      if (!before.count(h)) {
        placed.push_back(oli::sd_inq_obj_pathname(Value(h)).as_text());
        // The owner must be the run itself, not an assembly the command made, such as /Markers or
        // /Isolations.
        EXPECT_EQ(oli::sd_inq_parent_obj(Value(h)), oli::sd_pathname_to_obj("/Piping1")) << p.name << " " << placed.back();
        EXPECT_FALSE(oli::sd_inq_made_by_command_p(Value(h))) << p.name << " " << placed.back();
      }
    // Without a new part the loops over placed would check nothing and the test would pass.
    ASSERT_FALSE(placed.empty()) << p.name;
    // The centre-line model leaves out each placed part that is no straight or elbow: its refusal.
    int left_out = 0;
    if (std::string(m.name) == "CenterlineModel")
      for (const std::string& path : placed) {
        const Value typ = oli::sd_inq_item_attribute(oli::sd_pathname_to_obj(path), "FV_INFO", "Typ");
        // Adds 1 for each part of another type: a single placed tee makes left_out 1, and the
        // second centre-line run must then report exactly one error.
        left_out += typ != Value("STRAIGHT") && typ != Value("ELBOW");
      }
    // Other commands leave left_out at 0, so their second run must be free of errors.
    ASSERT_EQ(run(m.again), left_out) << p.name;
    // Looked up by path, not handle, so a part that was renamed or moved to another owner fails as
    // well as a deleted one.
    for (const std::string& path : placed) EXPECT_FALSE(oli::sd_pathname_to_obj(path).is_nil()) << p.name << " " << path;
  }
}

// The range excludes its end, so a row added to makers() gets its test with no change here.
INSTANTIATE_TEST_SUITE_P(Commands, DefaultOwnerAfter, ::testing::Range<std::size_t>(0, makers().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& i) { return makers()[i.param].name; });

// A dialog that rebuilds its one part after an input: the part keeps the name it was first built with.
struct Rebuild {
  const char* name;
  std::string start;                 // the journal up to the first build, the dialog left open
  // Each value differs from the one before it, as 200, 300, 250 for the nozzle, because an input
  // that rebuilds nothing fails the test.
  std::vector<std::string> inputs;   // each rebuilds the part
  // The nozzle's path is /Straight2 because the pipe it stands on already holds /Straight1.
  const char* path;                  // where the one part stands throughout
};

// The hanger row picks its freely placed second pipe as /Piping1/Straight2, so it also depends on
// that pipe landing in the run's assembly.
const std::vector<Rebuild>& rebuilds() {
  static const std::vector<Rebuild> r = {
      {"reducer",
       "fv_straight :normreihe \"DIN\" :dia1 \"DN100\" :pipelen 1000 :origin 0,0,0 :zdir dir 1,0,0\ncomplete\n"
       "fv_reducer :normreihe \"DIN\" :dia1 \"DN100\" :connection_part pick /Straight1 @ 1000,57.15,0 :dia2 \"DN65\"\n",
       {":excenp :on\n", ":rotp\n", ":concenp :on\n"},
       "/Reducer1"},
      {"nozzle",
       "fv_straight :normreihe \"DIN\" :dia1 \"DN100\" :pipelen 1000 :origin 0,0,0 :zdir dir 1,0,0\ncomplete\n"
       "fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 200 :insert_to_part pick /Straight1 @ 400,0,57.15\n",
       {":pipelen 300\n", ":pipelen 250\n"},
       "/Straight2"},
      {"hanger moved by a reference plane",
       "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pnt1 0,0,0 :pntx 1000,0,0\ncomplete\n"
       "fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 1000 :origin -100,-500,0 :zdir dir 0,1,0\n"
       "complete\n"
       "fv_pipe_hanger_horizontal :pipe pick /Piping1/Straight1 @ 400,0,30.15\n"
       ":create_refplanes pick /Piping1/Straight2 @ -100,0,30.15\n",
       {":dist 250\n", ":dist 300\n"},
       "/Piping1/Support1"},
      {"head plate",
       "op elan_ui::create_assembly :owner / :name \"Steel\"\n"
       "op elan_ui::create_part :owner /Steel :name \"Profile\"\n"
       "op elan_ui::create_workplane :new :name \"Prof_wp\" :pt_dir :origin 0,0,0 :normal 0,0,1\n"
       "op ppg_ui::rectangle -50,-30 50,30\n"
       "op elan::extrude :auto_direction :yes :keep_wp :no :sel_part /Steel/Profile :distance 1000\n"
       "fv_profile_head_plate :plate_t 12 :delta_wid1 10 :delta_h1 15 :aface pick /Steel/Profile @ 10,10,1000\n",
       {":plate_t 20\n", ":plate_t 25\n"},
       "/Steel/HeadPlate1"},
  };
  return r;
}

class RebuiltPart : public ModuleJournalTest {
protected:
  RebuiltPart() : ModuleJournalTest("rebuilt", host::standard_modules()) {}
};

TEST_F(RebuiltPart, KeepsItsFirstNameThroughEveryRebuild) {
  for (const Rebuild& c : rebuilds()) {
    host::model().reset();
    ASSERT_EQ(run(c.start), 0) << c.name;
    Value part = oli::sd_pathname_to_obj(c.path);
    ASSERT_FALSE(part.is_nil()) << c.name;
    const Value owner = oli::sd_inq_parent_obj(part);
    // Counted with the first build in place; a rebuild that left the old part behind would raise
    // the number.
    const std::size_t parts = oli::sd_inq_obj_children(owner).size();
    for (const std::string& input : c.inputs) {
      ASSERT_EQ(run(input), 0) << c.name << " " << input;
      const Value now = oli::sd_pathname_to_obj(c.path);
      ASSERT_FALSE(now.is_nil()) << c.name << " after " << input;
      // The path alone cannot show a rebuild, since an ignored input would leave it valid too; a
      // new handle does.
      EXPECT_NE(now, part) << c.name << " was not rebuilt by " << input;
      EXPECT_EQ(oli::sd_inq_obj_children(owner).size(), parts) << c.name << " after " << input;
      // Moves the comparison on, so each input must replace the part the previous one built, not
      // merely the first.
      part = now;
    }
    // Only now is the dialog closed; the part must outlast it under the same path.
    ASSERT_EQ(run("complete\n"), 0) << c.name;
    EXPECT_FALSE(oli::sd_pathname_to_obj(c.path).is_nil()) << c.name;
  }
}

}  // namespace
