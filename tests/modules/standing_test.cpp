// What stands on a part follows every edit of it, or the edit is refused
// naming it before anything changes: a table test over every edit and every
// kind of dependant (the stress files before and after holding the same
// supports), the cases designers met, and the check that every command that
// edits a part others stand on goes through the one rule.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fv/find_connected.hpp"
#include "fv/parts.hpp"
#include "fv/plant_parts.hpp"
#include "fv/standing.hpp"
#include "host/dialog/dialog.hpp"
#include "host/dialog/engine.hpp"
#include "host/doc3d.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/part_change.hpp"
#include "host/seltype.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "module_journal_test.hpp"
#include "turned_layout.hpp"

namespace fs = std::filesystem;
using namespace host;

namespace {

const std::vector<std::string> kModules{"fv_common", "fv_polygon_pipe", "fv_straight",  "fv_elbow",
                                        "fv_tee",    "fv_cap",          "fv_flange",    "fv_nozzle",
                                        "fv_pipe_hangers", "fv_recognize", "fv_labeling", "fv_centerline_model",
                                        "stresslink", "fv_modify", "fv_dimension"};

using Box = std::pair<Point3, Point3>;

// A host with the commands that place what stands on parts and the edits.
class EditsTest : public ModuleJournalTest {
 protected:
  EditsTest() : ModuleJournalTest("standing", kModules) {}
  void SetUp() override {
    ModuleJournalTest::SetUp();
    dir = fs::temp_directory_path() / ("fluvane_standing_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    ModuleJournalTest::TearDown();
    fs::remove_all(dir);
  }
  fs::path dir;

  static Value at(const std::string& path) { return oli::sd_pathname_to_obj(path); }
  static std::string path(const Value& v) { return oli::sd_inq_obj_pathname(v).as_text(); }
  static bool alive(const Value& v) {
    const Handle h = handle_of(v);
    return h.valid() && model().alive(h);
  }
  // The box of a part, or of every part below an assembly.
  static std::optional<Box> box_of(const Value& obj) {
    if (oli::sd_inq_part_p(obj)) return oli::sd_inq_exact_box(obj, Space::global());
    // A dimension's: its reference blocks'.
    List parts = fv::parts_below(obj, fv::Reading::Everything);
    if (const Value refs = oli::sd_inq_3d_annotation_reference(obj); refs.is_list())
      for (const Value& f : refs.as_list()) parts.push_back(oli::sd_inq_parent_obj(f));
    std::optional<Box> all;
    for (const Value& p : parts)
      if (const auto b = oli::sd_inq_exact_box(p, Space::global())) {
        if (!all) all = *b;
        all->first = {std::min(all->first.x, b->first.x), std::min(all->first.y, b->first.y),
                      std::min(all->first.z, b->first.z)};
        all->second = {std::max(all->second.x, b->second.x), std::max(all->second.y, b->second.y),
                       std::max(all->second.z, b->second.z)};
      }
    return all;
  }
  // The stress file of a run exported from the start pick.
  std::string exported(const std::string& assy, const std::string& start) {
    static int n = 0;
    const fs::path file = dir / ("run" + std::to_string(++n));
    EXPECT_EQ(run("fv_export_to_stresslink :fname \"" + file.string() + "\" :a_assy pick " + assy +
                  " :start_part pick " + start + "\ncomplete"),
              0)
        << assy;
  std::ifstream in(file.string() + ".mbf");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

class StandingTest : public EditsTest {
 protected:
  static double apart(const Box& a, const Box& b) {
    return std::max(oli::sd_vec_length(oli::sd_vec_subtract(a.first, b.first)),
                    oli::sd_vec_length(oli::sd_vec_subtract(a.second, b.second)));
  }
  // The entry of what the dependant stands on now, among every part of the plant.
  static std::optional<fv::Standing> standing_of(const Value& top) {
    const List own = oli::sd_inq_part_p(top) ? List{top} : fv::parts_below(top, fv::Reading::Everything);
    List bases;
    for (const Value& p : fv::parts_below(at("/")))
      if (std::find(own.begin(), own.end(), p) == own.end()) bases.push_back(p);
    for (const fv::Standing& s : fv::standing_on(bases))
      if (s.top == top) return s;
    return std::nullopt;
  }
  // The supports the stress files of the runs hold, sorted.
  std::vector<std::string> supports_exported(const std::vector<std::pair<std::string, std::string>>& runs) {
    static const std::regex record(R"((CVS=2,HTYP=18,MLV=25|CRH=1|CG,STIFF=Rigid|CFIXD\([01],[01],[01]\)))");
    std::vector<std::string> all;
    for (const auto& [assy, start] : runs) {
      const std::string text = exported(assy, start);
      for (std::sregex_iterator it(text.begin(), text.end(), record), end; it != end; ++it) all.push_back(it->str());
    }
    std::sort(all.begin(), all.end());
    return all;
  }
};

// ---------------------------------------------------------------- plants

// A DN100 U in x and z, its middle straight /Piping1/Straight2 from x 200 to 1800.
constexpr const char* kUpright =
    "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :filrad 200 :pnt1 0,0,1000 :pntx 0,0,0 2000,0,0 "
    "2000,0,1000\ncomplete\n";
// A guide at x 400 and a hanger at x 700 on the U's middle straight, a DN50
// nozzle punched at x 1200 towards +y (/Piping1/Straight4, its end at y 300),
// and the straight insulated.
constexpr const char* kOnTheMiddle =
    "fv_put_guide :pipe pick /Piping1/Straight2 @ 400,0,57.15\ncomplete\n"
    "fv_pipe_hanger_horizontal :pipe pick /Piping1/Straight2 @ 700,0,57.15\ncomplete\n"
    "fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 300 :insert_to_part pick /Piping1/Straight2 @ "
    "1200,57.15,0 :punch-hole\ncomplete\n"
    "fv_add_isolation :apipepart pick /Piping1/Straight2\ncomplete\n";
constexpr const char* kStretchDown =
    "fv_stretch_simple_straight :aface pick /Piping1/Straight2 @ 1000,0,57.15 :to_pnt 1000,0,-250\ncomplete\n";

// A flat DN100 U: its first leg /Piping1/Straight1 along y at x 0 from 1500
// to the elbow at 200, with a guide at y 800, a hanger at 1000, a nozzle
// punched at 600 towards -x carrying a straight, the leg insulated.
constexpr const char* kFlat =
    "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :filrad 200 :pnt1 0,1500,0 :pntx 0,0,0 2000,0,0 "
    "2000,1500,0\ncomplete\n"
    "fv_put_guide :pipe pick /Piping1/Straight1 @ 0,800,57.15\ncomplete\n"
    "fv_pipe_hanger_horizontal :pipe pick /Piping1/Straight1 @ 0,1000,57.15\ncomplete\n"
    "fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 300 :insert_to_part pick /Piping1/Straight1 @ "
    "-57.15,600,0 :punch-hole\ncomplete\n"
    "fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 400 :connection_part pick /Piping1/Straight4 @ "
    "-300,630.15,0\ncomplete\n"
    "fv_add_isolation :apipepart pick /Piping1/Straight1\ncomplete\n";

// A DN100 run /Piping1 along x from 0 to `length` with a guide, a hanger, a
// nozzle punched towards +y carrying a straight (unless `branch` is false),
// insulated.
std::string run_with_dependants(double length, double guide, double hanger, double nozzle, bool branch = true) {
  const auto n = [](double v) { return format("~a", {Value(v)}); };
  return "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :pnt1 0,0,0 :pntx " + n(length) +
         ",0,0\ncomplete\n"
         "fv_put_guide :pipe pick /Piping1/Straight1 @ " + n(guide) + ",0,57.15\ncomplete\n"
         "fv_pipe_hanger_horizontal :pipe pick /Piping1/Straight1 @ " + n(hanger) + ",0,57.15\ncomplete\n"
         "fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 300 :insert_to_part pick /Piping1/Straight1 @ " +
         n(nozzle) + ",57.15,0 :punch-hole\ncomplete\n" +
         (branch ? "fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 300 :connection_part pick /Piping1/Straight2 @ " +
                       n(nozzle + 30.15) + ",300,0\ncomplete\n"
                 : std::string()) +
         "fv_add_isolation :apipepart pick /Piping1/Straight1\ncomplete\n";
}

// Two DN100 runs on one axis: /Piping1 from 0 to 1000, /Piping2 from `from`
// to from + 1500 with a guide, a hanger and a nozzle carrying a straight, insulated.
std::string two_runs(double from) {
  const auto n = [](double v) { return format("~a", {Value(v)}); };
  return "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :pnt1 0,0,0 :pntx 1000,0,0\ncomplete\n"
         "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :pnt1 " + n(from) + ",0,0 :pntx " +
         n(from + 1500) + ",0,0\ncomplete\n"
         "fv_put_guide :pipe pick /Piping2/Straight1 @ " + n(from + 300) + ",0,57.15\ncomplete\n"
         "fv_pipe_hanger_horizontal :pipe pick /Piping2/Straight1 @ " + n(from + 800) + ",0,57.15\ncomplete\n"
         "fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 300 :insert_to_part pick /Piping2/Straight1 @ " +
         n(from + 1100) + ",57.15,0 :punch-hole\ncomplete\n"
         "fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 300 :connection_part pick /Piping2/Straight2 @ " +
         n(from + 1130.15) + ",300,0\ncomplete\n"
         "fv_add_isolation :apipepart pick /Piping2/Straight1\ncomplete\n";
}

// A DN100 straight with an EN PN16 flange at its end, a counter flange with
// a gasket bolted to it.
constexpr const char* kBoltedPair =
    "fv_straight :normreihe \"DIN\" :dia1 \"DN100\" :pipelen 1000 :origin 0,0,0 :zdir dir 1,0,0\ncomplete\n"
    "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN16\" :connection_part pick /Straight1 @ 1000,57.15,0\ncomplete\n"
    "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN16\" :add-gasket-p :on :gasket-t 2 :connection_part pick "
    "/Flange1 @ 1052,75,0\ncomplete\n"
    "fv_flange_add_screws :rotpart1 pick /Flange2 :rotpart2 pick /Flange1 :bolt-type-p\ncomplete\n";

// A DN100 tee at a straight's end with a straight on its branch.
constexpr const char* kTeeWithBranch =
    "fv_straight :normreihe \"DIN\" :dia1 \"DN100\" :pipelen 1000 :origin 0,0,0 :zdir dir 1,0,0\ncomplete\n"
    "fv_tee :normreihe \"DIN\" :dia1 \"DN100\" :dia2 \"DN100\" :connection_part pick /Straight1 @ 1000,57.15,0\n"
    "complete\n"
    "fv_straight :normreihe \"DIN\" :dia1 \"DN100\" :pipelen 500 :connection_part pick /Tee1 @ 1162.15,105,0\n"
    "complete\n";

// A run /Piping1 with a designer's clamp modelled in its own assembly and
// recognised, a guide, a punched nozzle, insulation and a bolted flange
// pair at its end; a second run /Piping2 to move the clamp onto.
// The second run /Piping2 and the designer's clamp, recognised, in /Piping1.
constexpr const char* kSecondRunAndClamp =
    "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :pnt1 0,4000,0 :pntx 2000,4000,0\ncomplete\n"
    "op elan_ui::create_part :owner /Piping1 :name \"Clamp\"\n"
    "op elan_ui::create_workplane :new :name \"Model_wp\" :pt_dir :origin 0,1500,0 :normal 1,0,0\n"
    "op ppg_ui::circle :cen_rad 0,0 77.15\n"
    "op ppg_ui::circle :cen_rad 0,0 57.15\n"
    "op elan::extrude :auto_direction :yes :keep_wp :no :sel_part /Piping1/Clamp :distance 40\n"
    "fv_recognize_clamp :face1 pick /Piping1/Clamp @ 0,1567.15,0 :face2 pick /Piping1/Clamp @ 40,1567.15,0\n"
    "complete\n";
const std::string kRunWithClamp =
    "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :pnt1 0,0,0 :pntx 2000,0,0\ncomplete\n" +
    std::string(kSecondRunAndClamp) +
    "fv_put_guide :pipe pick /Piping1/Straight1 @ 400,0,57.15\ncomplete\n"
    "fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 300 :insert_to_part pick /Piping1/Straight1 @ "
    "1000,57.15,0 :punch-hole\ncomplete\n"
    "fv_add_isolation :apipepart pick /Piping1/Straight1\ncomplete\n"
    "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN16\" :connection_part pick /Piping1/Straight1 @ 2000,57.15,0\n"
    "complete\n"
    "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN16\" :add-gasket-p :on :gasket-t 2 :connection_part pick "
    "/Piping1/Flange1 @ 2052,75,0\ncomplete\n"
    "fv_flange_add_screws :rotpart1 pick /Piping1/Flange2 :rotpart2 pick /Piping1/Flange1 :bolt-type-p\ncomplete\n";
constexpr const char* kMoveTheRun =
    "fv_move_clamp :movep :apart pick /Piping1/Clamp :cylface pick /Piping2/Straight1 @ 1000,4000,57.15\ncomplete\n";

// A designer's cone (radius 20 to 5 over 60) put as a thermo element on the
// straight (in the straight's run) through the construction line from its
// outside at `on`, picked at `line`; a label marker with its tip at `marker`; the straights picked
// in `dimensioned` dimensioned. An empty point or pick leaves that one out.
std::string kinds_on(const std::string& straight, const std::string& on, const std::string& line,
                     const std::string& marker, const std::string& dimensioned) {
  std::string j;
  if (!on.empty())
    j += "op elan_ui::create_part :owner / :name \"Thermo\"\n"
         "op elan_ui::create_workplane :new :name \"Cone_wp\" :pt_dir :origin 0,0,0 :normal 0,1,0\n"
         "op ppg_ui::polygon 0,0 60,0 60,5 0,20 0,0\n"
         "op elan::turn :keep_wp :no :keep_profile :no :sel_part /Thermo :axis :u :rotation_angle 6.283185307179586\n"
         "fv_position_thermo_element :pipe_owner pick " + straight.substr(0, straight.rfind('/')) +
         " :thermopart pick /Thermo :pipe pick " + straight + " @ " + on +
         " :toposline pick / @ " + line + "\ncomplete\n";
  if (!marker.empty())
    j += "fv_put_label_marker :marker_size 300 :on_part pick " + straight + " @ " + marker + "\ncomplete\n";
  if (!dimensioned.empty()) j += "fv_put_dimension_on_straight :pipes " + dimensioned + "\ncomplete\n";
  return j;
}

// A DN100 L: /Piping1/Straight1 along x from 0 to the elbow at 2800, then
// up y to 1000.
constexpr const char* kL =
    "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :filrad 200 :pnt1 0,0,0 :pntx 3000,0,0 "
    "3000,1000,0\ncomplete\n";

// A DN100 run /Piping1 along x from 0 to 2000 with a guide at 400, a hanger
// at 1500, a DN50 nozzle punched at 1000, insulated, a flange at its start.
constexpr const char* kTakenOver =
    "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :pnt1 0,0,0 :pntx 2000,0,0\ncomplete\n"
    "fv_put_guide :pipe pick /Piping1/Straight1 @ 400,0,57.15\ncomplete\n"
    "fv_pipe_hanger_horizontal :pipe pick /Piping1/Straight1 @ 1500,0,57.15\ncomplete\n"
    "fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 300 :insert_to_part pick /Piping1/Straight1 @ "
    "1000,57.15,0 :punch-hole\ncomplete\n"
    "fv_add_isolation :apipepart pick /Piping1/Straight1\ncomplete\n"
    "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN16\" :connection_part pick /Piping1/Straight1 @ 0,57.15,0\n"
    "complete\n";

// ---------------------------------------------------------------- the table

struct Dep {
  fv::Dependant kind;
  const char* top;  // its path before the edit
};
using Exports = std::vector<std::pair<std::string, std::string>>;  // run and start pick
struct Round {
  const char* name;
  fv::Edit edit;
  std::string plant, edit_journal;
  std::vector<Dep> deps;
  std::vector<const char*> edited;  // what the edit changes (none before it: a part it places)
  Exports before, after;            // the runs whose stress files hold the same supports
};

std::vector<Round> rounds() {
  using D = fv::Dependant;
  using E = fv::Edit;
  const Exports u{{"/Piping1", "/Piping1/Straight1 @ 57.15,0,990"}};
  const Exports flat{{"/Piping1", "/Piping1/Straight1 @ 57.15,1490,0"}};
  const Exports run1{{"/Piping1", "/Piping1/Straight1 @ 10,57.15,0"}};
  const Exports two{{"/Piping1", "/Piping1/Straight1 @ 10,57.15,0"}, {"/Piping2", "/Piping2/Straight1 @ 1500,57.15,0"}};
  const std::vector<Dep> on_run{{D::Support, "/Anchors_and_guides/Guide_1"},
                                {D::Support, "/Piping1/Support1"},
                                {D::Nozzle, "/Piping1/Straight2"},
                                {D::Branch, "/Piping1/Straight3"},
                                {D::Shell, "/Isolations/Isolation_1"}};
  const std::vector<Dep> on_second{{D::Support, "/Anchors_and_guides/Guide_1"},
                                   {D::Support, "/Piping2/Support1"},
                                   {D::Nozzle, "/Piping2/Straight2"},
                                   {D::Branch, "/Piping2/Straight3"},
                                   {D::Shell, "/Isolations/Isolation_1"}};
  const std::vector<Dep> on_taken{{D::Support, "/Anchors_and_guides/Guide_1"},
                                  {D::Support, "/Piping1/Support1"},
                                  {D::Nozzle, "/Piping1/Straight2"},
                                  {D::Shell, "/Isolations/Isolation_1"},
                                  {D::Branch, "/Piping1/Flange1"}};
  const std::string tee = "fv_tee :normreihe \"DIN\" :dia1 \"DN100\" :dia2 \"DN100\" :insert_to_part pick "
                          "/Piping1/Straight1 @ 1800,0,57.15";
  const std::vector<Dep> kinds{{D::Thermo, "/Piping1/Thermo"},
                               {D::Marker, "/Markers/Marker1"},
                               {D::Dimension, "/Piping1/Dummy/Dimension1"}};
  const std::vector<Dep> kinds_across{{D::Thermo, "/Piping2/Thermo"},
                                      {D::Marker, "/Markers/Marker1"},
                                      {D::Dimension, "/Piping1/Dummy/Dimension1"}};
  // A DN100 L: /Piping1/Straight1 along x from 0 to the elbow at 2800, dimensioned, with a
  // thermo element at 2000 and a marker at 2400.
  const std::string kinds_l = std::string(kL) + kinds_on("/Piping1/Straight1", "2000,0,57.15", "2000,0,74.295",
                                                         "2400,0,57.15", "pick /Piping1/Straight1 @ 2400,0,57.15");
  const std::string tee_at_1200 = "fv_tee :normreihe \"DIN\" :dia1 \"DN100\" :dia2 \"DN100\" :insert_to_part pick "
                                  "/Piping1/Straight1 @ 1200,0,57.15";
  // A run /Piping1 bent at the origin, its /Piping1/Straight2 from the elbow to x 1000,
  // dimensioned; a run /Piping2 along x from `from`, 1500 long.
  const auto bent_then_straight = [](double from) {
    const auto n = [](double v) { return format("~a", {Value(v)}); };
    return "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :filrad 200 :pnt1 0,1000,0 :pntx 0,0,0 "
           "1000,0,0\ncomplete\n"
           "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :pnt1 " + n(from) + ",0,0 :pntx " +
           n(from + 1500) + ",0,0\ncomplete\n" +
           kinds_on("/Piping1/Straight2", "", "", "", "pick /Piping1/Straight2 @ 500,57.15,0") +
           kinds_on("/Piping2/Straight1", n(from + 1000) + ",0,57.15", n(from + 1000) + ",0,74.295",
                    n(from + 1200) + ",0,57.15", "");
  };
  return {
      {"stretch",
       E::Stretch,
       std::string(kUpright) + kOnTheMiddle,
       kStretchDown,
       {{D::Support, "/Anchors_and_guides/Guide_1"},
        {D::Support, "/Piping1/Support1"},
        {D::Nozzle, "/Piping1/Straight4"},
        {D::Shell, "/Isolations/Isolation_1"}},
       {"/Piping1/Straight2"},
       u,
       u},
      {"stretch with a straight on the nozzle",
       E::Stretch,
       std::string(kUpright) + kOnTheMiddle +
           "fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 300 :connection_part pick /Piping1/Straight4 @ "
           "1230.15,300,0\ncomplete\n",
       kStretchDown,
       {{D::Branch, "/Piping1/Straight5"}},
       {"/Piping1/Straight2"},
       u,
       u},
      {"stretch of the legs",
       E::StretchLeg,
       kFlat,
       "fv_stretch_simple_straight :aface pick /Piping1/Straight2 @ 1000,0,57.15 :to_pnt 1000,250,0\ncomplete\n",
       {{D::Support, "/Anchors_and_guides/Guide_1"},
        {D::Support, "/Piping1/Support1"},
        {D::Nozzle, "/Piping1/Straight4"},
        {D::Branch, "/Piping1/Straight5"},
        {D::Shell, "/Isolations/Isolation_1"}},
       {"/Piping1/Straight1"},
       flat,
       flat},
      {"unite",
       E::Unite,
       two_runs(1000),
       "fv_unite_pipe :aface1 pick /Piping1/Straight1 @ 500,57.15,0 :aface2 pick /Piping2/Straight1 @ 1500,57.15,0\n"
       "complete\n",
       on_second,
       {"/Piping1/Straight1"},
       two,
       run1},
      {"bridge",
       E::Bridge,
       two_runs(1300),
       "fv_bridge_unite_pipe :aface1 pick /Piping1/Straight1 @ 500,57.15,0 :aface2 pick /Piping2/Straight1 @ "
       "1800,57.15,0\ncomplete\n",
       on_second,
       {"/Piping1/Straight1"},
       {{"/Piping1", "/Piping1/Straight1 @ 10,57.15,0"}, {"/Piping2", "/Piping2/Straight1 @ 1800,57.15,0"}},
       run1},
      {"split",
       E::Split,
       run_with_dependants(2500, 400, 1800, 1000),
       "fv_split_pipe_at_pos :aface pick /Piping1/Straight1 @ 700,0,57.15\ncomplete\n",
       on_run,
       {"/Piping1/Straight1"},
       run1,
       {{"/Piping1", "/Piping1/Straight1_1 @ 10,57.15,0"}}},
      {"tee insertion",
       E::TeeInsert,
       run_with_dependants(3000, 400, 2600, 1000),
       tee + "\ncomplete\n",
       on_run,
       {"/Piping1/Straight1"},
       run1,
       run1},
      {"tee moved",
       E::TeeMove,
       run_with_dependants(3000, 400, 2600, 1000),
       tee + " :delmove 100 :movep\ncomplete\n",
       on_run,
       {"/Piping1/Straight1"},
       run1,
       run1},
      {"turned flange pair",
       E::Rotate,
       kBoltedPair,
       "fv_object_rotate :rotparts pick /Flange1 pick /Flange2 :rotang 11.25 :rotp\ncomplete\n",
       {{D::Bolting, "/Stud_bolt1"}, {D::Bolting, "/Nut1"}, {D::Bolting, "/Nut1_8"}},
       {"/Flange1", "/Flange2"},
       {},
       {}},
      {"turned tee",
       E::Rotate,
       kTeeWithBranch,
       "fv_object_rotate :rotparts pick /Tee1 :rotang 90 :rotp\ncomplete\n",
       {{D::Branch, "/Straight2"}},
       {"/Tee1"},
       {},
       {}},
      {"elbow turned while placed",
       E::TurnPlaced,
       "fv_straight :normreihe \"DIN\" :dia1 \"DN100\" :pipelen 1000 :origin 0,0,0 :zdir dir 1,0,0\ncomplete\n"
       "fv_straight :normreihe \"DIN\" :dia1 \"DN100\" :pipelen 500 :origin 1152.4,152.4,0 :zdir dir 0,1,0\n"
       "complete\n",
       "fv_elbow :normreihe \"DIN\" :dia1 \"DN100\" :ang1 90 :connection_part pick /Straight1 @ 1000,57.15,0 :rotp\n"
       "complete\n",
       {{D::Branch, "/Straight2"}},
       {},
       {},
       {}},
      {"run moved with its clamp",
       E::MoveClamp,
       kRunWithClamp,
       kMoveTheRun,
       {{D::Support, "/Anchors_and_guides/Guide_1"},
        {D::Nozzle, "/Piping1/Straight2"},
        {D::Shell, "/Isolations/Isolation_1"},
        {D::Bolting, "/Piping1/Stud_bolt1"},
        {D::Bolting, "/Piping1/Nut1"}},
       {"/Piping1/Straight1"},
       {},
       {}},
      {"straight moved by hand",
       E::Move,
       run_with_dependants(2500, 400, 1800, 1000, false),
       "op elan::position_pa :part_assembly /Piping1/Straight1 :translate :dir_len 0,0,1 300\n",
       {{D::Support, "/Anchors_and_guides/Guide_1"},
        {D::Support, "/Piping1/Support1"},
        {D::Nozzle, "/Piping1/Straight2"},
        {D::Shell, "/Isolations/Isolation_1"}},
       {"/Piping1/Straight1"},
       run1,
       {{"/Piping1", "/Piping1/Straight1 @ 10,57.15,300"}}},
      {"bolted pair moved by hand",
       E::Move,
       kBoltedPair,
       "op elan::position_pa :part_assembly /Straight1 /Flange1 /Gasket1 /Flange2 :translate :dir_len 0,1,0 200\n",
       {{D::Bolting, "/Stud_bolt1"}, {D::Bolting, "/Nut1"}},
       {"/Flange1"},
       {},
       {}},
      {"tee moved by hand from the straight on its branch",
       E::Move,
       kTeeWithBranch,
       "op elan::position_pa :part_assembly /Straight1 /Tee1 :translate :dir_len 0,0,1 200\n",
       {{D::Branch, "/Straight2"}},
       {"/Tee1"},
       {},
       {}},
      {"straight with supports deleted",
       E::Delete,
       run_with_dependants(2500, 400, 1800, 1000, false),
       "delete /Piping1/Straight1\n",
       {{D::Support, "/Anchors_and_guides/Guide_1"}, {D::Support, "/Piping1/Support1"}, {D::Nozzle, "/Piping1/Straight2"}},
       {"/Piping1/Straight1"},
       run1,
       run1},
      {"insulated straight deleted",
       E::Delete,
       "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :pnt1 0,0,0 :pntx 2000,0,0\ncomplete\n"
       "fv_add_isolation :apipepart pick /Piping1/Straight1\ncomplete\n",
       "op elan::delete_3d /Piping1/Straight1\n",
       {{D::Shell, "/Isolations/Isolation_1"}},
       {},
       {},
       {}},
      {"flange of a bolted pair deleted",
       E::Delete,
       kBoltedPair,
       "delete /Flange2\n",
       {{D::Bolting, "/Stud_bolt1"}, {D::Bolting, "/Nut1"}},
       {"/Flange2"},
       {},
       {}},
      {"straight taken over by a run going on along it",
       E::TakeOver,
       kTakenOver,
       "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :connection_part pick /Piping1/Straight1 @ "
       "2000,57.15,0 :pntx 3000,0,0\ncomplete\n",
       on_taken,
       {},
       run1,
       run1},
      // The thermo elements, markers and dimensions of the straights.
      {"stretch of a straight with a thermo element, a marker and a dimension",
       E::Stretch,
       std::string(kUpright) +
           kinds_on("/Piping1/Straight2", "1000,57.15,0", "1000,74.295,0", "1400,57.15,0",
                    "pick /Piping1/Straight2 @ 1400,57.15,0"),
       kStretchDown,
       kinds,
       {"/Piping1/Straight2"},
       {},
       {}},
      {"stretch of a leg with a thermo element, a marker and a dimension",
       E::StretchLeg,
       std::string(kFlat) + kinds_on("/Piping1/Straight1", "0,1300,57.15", "0,1300,74.295", "57.15,1150,0",
                                     "pick /Piping1/Straight1 @ 57.15,1150,0"),
       "fv_stretch_simple_straight :aface pick /Piping1/Straight2 @ 1000,0,57.15 :to_pnt 1000,250,0\ncomplete\n",
       kinds,
       {"/Piping1/Straight1"},
       {},
       {}},
      {"union onto a dimensioned straight of a straight with a thermo element and a marker",
       E::Unite,
       bent_then_straight(1000),
       "fv_unite_pipe :aface1 pick /Piping1/Straight2 @ 500,57.15,0 :aface2 pick /Piping2/Straight1 @ 1500,57.15,0\n"
       "complete\n",
       kinds_across,
       {"/Piping1/Straight2"},
       {},
       {}},
      {"bridge from a dimensioned straight to a straight with a thermo element and a marker",
       E::Bridge,
       bent_then_straight(1300),
       "fv_bridge_unite_pipe :aface1 pick /Piping1/Straight2 @ 500,57.15,0 :aface2 pick /Piping2/Straight1 @ "
       "1800,57.15,0\ncomplete\n",
       kinds_across,
       {"/Piping1/Straight2"},
       {},
       {}},
      {"split of a straight with a thermo element, a marker and a dimension",
       E::Split,
       kinds_l,
       "fv_split_pipe_at_pos :aface pick /Piping1/Straight1 @ 700,0,57.15\ncomplete\n",
       kinds,
       {"/Piping1/Straight1"},
       run1,
       run1},
      {"tee inserted into a straight with a thermo element, a marker and a dimension",
       E::TeeInsert,
       kinds_l,
       tee_at_1200 + "\ncomplete\n",
       kinds,
       {"/Piping1/Straight1"},
       run1,
       run1},
      {"tee moved along a straight with a thermo element, a marker and a dimension",
       E::TeeMove,
       kinds_l,
       tee_at_1200 + " :delmove 100 :movep\ncomplete\n",
       kinds,
       {"/Piping1/Straight1"},
       run1,
       run1},
      {"run with a thermo element, a marker and a dimension moved by hand",
       E::Move,
       kinds_l,
       "op elan::position_pa :part_assembly /Piping1 :translate :dir_len 0,0,1 300\n",
       kinds,
       {"/Piping1/Straight1"},
       {},
       {}},
      {"straight with a thermo element deleted",
       E::Delete,
       kinds_l,
       "delete /Piping1/Straight1\n",
       {{D::Thermo, "/Piping1/Thermo"}},
       {"/Piping1/Straight1"},
       run1,
       run1},
      {"straight with a marker and a dimension deleted",
       E::Delete,
       std::string(kL) + kinds_on("/Piping1/Straight1", "", "", "2400,0,57.15", "pick /Piping1/Straight1 @ 2400,0,57.15"),
       "delete /Piping1/Straight1\n",
       {{D::Marker, "/Markers/Marker1"}, {D::Dimension, "/Piping1/Dummy/Dimension1"}},
       {},
       {},
       {}},
      {"straight with a thermo element, a marker and a dimension taken over by a run going on along it",
       E::TakeOver,
       kinds_l,
       "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :connection_part pick /Piping1/Straight1 @ "
       "0,57.15,0 :pntx -1000,0,0\ncomplete\n",
       kinds,
       {},
       {},
       {}},
      {"run with a thermo element, a marker and a dimension moved with its clamp",
       E::MoveClamp,
       std::string(kL) + kSecondRunAndClamp +
           kinds_on("/Piping1/Straight1", "2000,0,57.15", "2000,0,74.295", "2400,0,57.15",
                    "pick /Piping1/Straight1 @ 2400,0,57.15"),
       kMoveTheRun,
       kinds,
       {"/Piping1/Straight1"},
       {},
       {}},
      {"straight lengthened at its free end by a face move",
       E::Reshape,
       std::string(kL) +
           "fv_put_guide :pipe pick /Piping1/Straight1 @ 400,0,57.15\ncomplete\n"
           "fv_pipe_hanger_horizontal :pipe pick /Piping1/Straight1 @ 1500,0,57.15\ncomplete\n"
           "fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 300 :insert_to_part pick /Piping1/Straight1 @ "
           "1000,57.15,0 :punch-hole\ncomplete\n"
           "fv_add_isolation :apipepart pick /Piping1/Straight1\ncomplete\n" +
           kinds_on("/Piping1/Straight1", "2000,0,57.15", "2000,0,74.295", "2400,0,57.15",
                    "pick /Piping1/Straight1 @ 2400,0,57.15"),
       "op k2_ui::move :check :keep_tangent :no :blend_auto :yes :update_rels :no :faces /Piping1/Straight1 @ "
       "0,55.3,0 :transformation :translate :dir_len -1,0,0 300\n",
       {{D::Support, "/Anchors_and_guides/Guide_1"},
        {D::Support, "/Piping1/Support1"},
        {D::Nozzle, "/Piping1/Straight3"},
        {D::Shell, "/Isolations/Isolation_1"},
        {D::Branch, "/Piping1/Elbow1"},
        {D::Thermo, "/Piping1/Thermo"},
        {D::Marker, "/Markers/Marker1"},
        {D::Dimension, "/Piping1/Dummy/Dimension1"}},
       {},
       {},
       {}},
      {"flange of a bolted pair notched at its rim",
       E::Reshape,
       std::string(kBoltedPair) +
           "op elan_ui::create_part :owner / :name \"Notch\"\n"
           "op elan_ui::create_workplane :new :name \"Notch_wp\" :pt_dir :origin 990,0,0 :normal 1,0,0\n"
           "op ppg_ui::rectangle 104,-5 130,5\n"
           "op elan::extrude :auto_direction :yes :keep_wp :no :sel_part /Notch :distance 120\n",
       "op elan::subtract_3d :keep_tool :no :blanks /Flange1 :tools /Notch\n",
       {{D::Bolting, "/Stud_bolt1"}, {D::Bolting, "/Nut1"}},
       {},
       {},
       {}},
      {"straight taken over by a run turning at its end",
       E::TakeOver,
       kTakenOver,
       "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :filrad 200 :connection_part pick "
       "/Piping1/Straight1 @ 2000,57.15,0 :pntx 2000,1000,0\ncomplete\n",
       on_taken,
       {},
       run1,
       run1},
      // A run's own leg, with what was put on it while the run is open, built again longer by its next point.
      {"leg of an open run built again by its next point",
       E::Rebuild,
       "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :filrad 200 :pnt1 0,1000,0 :pntx 0,0,0 "
       "2000,0,0\n"
       "fv_put_guide :pipe pick /Piping1/Straight2 @ 1000,0,57.15\ncomplete\n"
       "fv_pipe_hanger_horizontal :pipe pick /Piping1/Straight2 @ 1500,0,57.15\ncomplete\n"
       "fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 300 :insert_to_part pick /Piping1/Straight2 @ "
       "800,57.15,0\ncomplete\n"
       "fv_add_isolation :apipepart pick /Piping1/Straight2\ncomplete\n" +
           kinds_on("/Piping1/Straight2", "1200,0,57.15", "1200,0,74.295", "1700,57.15,0",
                    "pick /Piping1/Straight2 @ 1700,57.15,0"),
       ":pntx 3000,0,0\ncomplete\n",
       {{D::Support, "/Anchors_and_guides/Guide_1"},
        {D::Support, "/Piping1/Support1"},
        {D::Nozzle, "/Piping1/Straight3"},
        {D::Shell, "/Isolations/Isolation_1"},
        {D::Thermo, "/Piping1/Thermo"},
        {D::Marker, "/Markers/Marker1"},
        {D::Dimension, "/Piping1/Dummy/Dimension1"}},
       {},
       {},
       {}},
      {"leg of an open run with a flange at its start built again by its next point",
       E::Rebuild,
       "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :pnt1 0,0,0 :pntx 2000,0,0\n"
       "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN16\" :connection_part pick /Piping1/Straight1 @ 0,57.15,0\n"
       "complete\n",
       ":pntx 3000,0,0\ncomplete\n",
       {{D::Branch, "/Piping1/Flange1"}},
       {},
       {},
       {}},
      {"run moved with a straight at its end",
       E::MoveClamp,
       std::string(kRunWithClamp) +
           "fv_straight :normreihe \"DIN\" :dia1 \"DN100\" :pipe_owner pick / :pipelen 500 :origin -500,0,0 :zdir "
           "dir 1,0,0\ncomplete\n",
       kMoveTheRun,
       {{D::Branch, "/Straight1"}},
       {"/Piping1/Straight1"},
       {},
       {}},
  };
}

// How far along the pipe a shell reaches, and the pipe's own length.
struct Reach {
  double from, to, length;
};
std::optional<Reach> shell_reach(const Value& shell) {
  const Value id = oli::sd_inq_item_attribute(shell, "FV_ISO", "Id");
  Value pipe;
  for (const Value& p : fv::parts_below(oli::sd_pathname_to_obj("/")))
    if (oli::sd_inq_obj_sysid(p) == id) pipe = p;
  if (pipe.is_nil()) return std::nullopt;
  for (const fv::Standing& s : fv::standing_on(List{pipe}))
    if (s.top == shell) {
      const List ends = fv::get_both_midpnts(pipe).as_list();
      return Reach{s.from, s.to, oli::sd_vec_length(oli::sd_vec_subtract(ends[0].as_point3(), ends[1].as_point3()))};
    }
  return std::nullopt;
}

TEST_F(StandingTest, EveryEditCarriesWhatStandsOnThePartOrRefusesNamingIt) {
  const std::vector<Round> all = rounds();
  // Every edit has a round, and every kind that can stand on what it changes is in one.
  for (const fv::Edit e : fv::kEdits)
    for (const fv::Dependant d : fv::kDependants) {
      if (fv::follow(e, d) == fv::Follow::None) continue;
      const bool met = std::any_of(all.begin(), all.end(), [&](const Round& r) {
        return r.edit == e && std::any_of(r.deps.begin(), r.deps.end(), [&](const Dep& x) { return x.kind == d; });
      });
      EXPECT_TRUE(met) << "no round of " << fv::edit_name(e) << " with " << fv::dependant_name(d);
    }
  for (const Round& r : all) {
    SCOPED_TRACE(r.name);
    SetUp();
    ASSERT_EQ(run(r.plant), 0);
    const auto supports_before = supports_exported(r.before);
    std::vector<Value> tops;
    std::vector<std::optional<Box>> boxes;
    for (const Dep& d : r.deps) {
      tops.push_back(at(d.top));
      ASSERT_FALSE(tops.back().is_nil()) << d.top;
      boxes.push_back(box_of(tops.back()));
    }
    std::vector<std::optional<Box>> edited;
    for (const char* p : r.edited) edited.push_back(box_of(at(p)));
    const std::size_t parts_before = fv::parts_below(at("/"), fv::Reading::Everything).size();
    ui_log().clear();
    const int errors = run(r.edit_journal);
    bool refused = false;
    for (std::size_t i = 0; i < r.deps.size(); ++i) {
      const Dep& d = r.deps[i];
      const fv::Follow f = fv::follow(r.edit, d.kind);
      SCOPED_TRACE(std::string(d.top) + " " + std::string(fv::dependant_name(d.kind)));
      ASSERT_NE(f, fv::Follow::None) << "the table says it cannot stand there";
      const Value& top = tops[i];
      if (r.edit == fv::Edit::Delete && f == fv::Follow::Carried) {
        EXPECT_FALSE(alive(top)) << "it goes with the part";
        continue;
      }
      ASSERT_TRUE(alive(top));
      const auto now = box_of(top);
      ASSERT_TRUE(now && boxes[i]);
      switch (f) {
        case fv::Follow::Carried:
          EXPECT_GT(apart(*now, *boxes[i]), 1) << "it moved";
          if (d.kind != fv::Dependant::Branch) { EXPECT_TRUE(standing_of(top)) << "it stands on what moved"; }
          break;
        case fv::Follow::Kept:
          EXPECT_LT(apart(*now, *boxes[i]), 1e-6) << "it stays";
          if (d.kind != fv::Dependant::Branch) { EXPECT_TRUE(standing_of(top)) << "on the part or a piece of it"; }
          break;
        case fv::Follow::Divided:
        case fv::Follow::Reshaped: {
          const auto reach = shell_reach(top);
          ASSERT_TRUE(reach) << "it names a pipe it stands on";
          EXPECT_NEAR(reach->from, 0, 1e-6) << "it reaches from the pipe's first end";
          EXPECT_NEAR(reach->to, reach->length, 1e-6) << "to its second";
          if (f == fv::Follow::Divided) {
            EXPECT_GT(fv::parts_below(at("/"), fv::Reading::Everything).size(), parts_before) << "a piece of it more";
          }
          break;
        }
        case fv::Follow::Remeasured: {
          // Its text the length between the corners where they are now.
          const Value value = oli::sd_inq_3d_annotation_value(top);
          ASSERT_TRUE(value.is_number());
          EXPECT_EQ(plist_get(model().get(handle_of(top))->annotation, Value::kw("text")),
                    Value(format("~a", {Value(static_cast<long long>(whole_typed_length(value.as_number())))})));
          EXPECT_GT(apart(*now, *boxes[i]), 1) << "a block moved to its corner";
          EXPECT_TRUE(standing_of(top)) << "on the part";
          break;
        }
        case fv::Follow::Repunched: {
          const auto s = standing_of(top);
          ASSERT_TRUE(s);
          EXPECT_TRUE(s->punched) << "its hole is in the pipe it stands on";
          break;
        }
        case fv::Follow::Refused:
          refused = true;
          EXPECT_LT(apart(*now, *boxes[i]), 1e-6) << "it stays";
          // Bolts are named by the pair they hold together.
          EXPECT_TRUE(messages_contain(d.kind == fv::Dependant::Bolting ? "the bolts and nuts of" : d.top))
              << "the refusal names it";
          break;
        case fv::Follow::None:
          break;
      }
    }
    if (refused) {
      EXPECT_GE(errors, 1);
    } else {
      EXPECT_EQ(errors, 0);
    }
    for (std::size_t i = 0; i < r.edited.size(); ++i) {
      const auto now = box_of(at(r.edited[i]));
      if (refused && now && edited[i]) { EXPECT_LT(apart(*now, *edited[i]), 1e-6) << r.edited[i] << " stays"; }
    }
    EXPECT_EQ(supports_exported(r.after), supports_before) << "the stress files hold the same supports";
    TearDown();
  }
}

// ---------------------------------------------------------------- the cases designers met

class EditCases : public EditsTest {
 protected:
  // The box of a part, or of the parts of an assembly.
  static Box box(const std::string& p) {
    const auto b = box_of(at(p));
    EXPECT_TRUE(b) << p;
    return b.value_or(Box{});
  }
  static Point3 centre(const Box& b) { return oli::sd_vec_scale(oli::sd_vec_add(b.first, b.second), 0.5); }
  static double dist(const Point3& a, const Point3& b) { return oli::sd_vec_length(oli::sd_vec_subtract(a, b)); }
  static std::vector<std::string> children(const std::string& assy) {
    std::vector<std::string> out;
    for (const Value& c : oli::sd_inq_obj_children(at(assy))) out.push_back(oli::sd_inq_obj_basename(c).as_text());
    return out;
  }
  static int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

// A DN80 U with a guide and a horizontal hanger on its middle straight,
// stretched 250 down: both go with it and its stress file keeps them; the
// shells of an insulated U go with their pipes; a DN50 nozzle punched into a
// DN100 U's middle straight goes 400 up with its hole.
TEST_F(EditCases, AStretchCarriesTheSupportsShellsAndNozzlesOfTheStraightAndItsElbows) {
  ASSERT_EQ(run("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN80\" :pnt1 0,5000,1000 :pntx 0,5000,0 "
                "1500,5000,0 1500,5000,1000\ncomplete\n"
                "fv_put_guide :pipe pick /Piping1/Straight2 @ 500,5000,44.45\ncomplete\n"
                "fv_pipe_hanger_horizontal :pipe pick /Piping1/Straight2 @ 900,5000,44.45\ncomplete\n"
                "fv_add_isolation :a_assy pick /Piping1\ncomplete"),
            0);
  const std::string start = "/Piping1/Straight1 @ 44.45,5000,990";
  const std::string before = exported("/Piping1", start);
  ASSERT_EQ(count(before, "CVS=2"), 1);
  ASSERT_EQ(count(before, ",CG"), 1);
  const Box guide = box("/Anchors_and_guides/Guide_1"), hanger = box("/Piping1/Support1/Clamp1");
  const auto shells_and_pipes = [&] {
    std::vector<std::pair<Box, Box>> out;
    for (const Value& shell : oli::sd_inq_obj_children(at("/Isolations"))) {
      const Value id = oli::sd_inq_item_attribute(shell, "FV_ISO", "Id");
      for (const Value& p : oli::sd_inq_obj_children(at("/Piping1")))
        if (oli::sd_inq_obj_sysid(p) == id) out.emplace_back(*oli::sd_inq_exact_box(shell), *oli::sd_inq_exact_box(p));
    }
    return out;
  };
  const auto insulated = shells_and_pipes();
  ASSERT_EQ(insulated.size(), 5u);
  const Value guide_on = oli::sd_inq_item_attribute(at("/Anchors_and_guides/Guide_1"), "FV_GUIDE", "Id");
  ASSERT_EQ(run("fv_stretch_simple_straight :aface pick /Piping1/Straight2 @ 700,5000,44.45 :to_pnt "
                "700,5000,-250\ncomplete"),
            0);
  EXPECT_NEAR(box("/Anchors_and_guides/Guide_1").first.z, guide.first.z - 250, 1e-6);
  EXPECT_NEAR(box("/Piping1/Support1/Clamp1").first.z, hanger.first.z - 250, 1e-6);
  EXPECT_EQ(oli::sd_inq_item_attribute(at("/Anchors_and_guides/Guide_1"), "FV_GUIDE", "Id"), guide_on);
  const std::string after = exported("/Piping1", start);
  EXPECT_EQ(count(after, "CVS=2"), 1) << after;
  EXPECT_EQ(count(after, ",CG"), 1) << after;
  // Every shell still stands round its pipe: their boxes moved alike.
  const auto moved = shells_and_pipes();
  ASSERT_EQ(moved.size(), insulated.size());
  for (std::size_t i = 0; i < moved.size(); ++i) {
    SCOPED_TRACE(i);
    const auto beyond = [](const std::pair<Box, Box>& sp) {
      return std::pair{oli::sd_vec_subtract(sp.first.first, sp.second.first),
                       oli::sd_vec_subtract(sp.first.second, sp.second.second)};
    };
    EXPECT_NEAR(dist(beyond(moved[i]).first, beyond(insulated[i]).first), 0, 1e-6);
    EXPECT_NEAR(dist(beyond(moved[i]).second, beyond(insulated[i]).second), 0, 1e-6);
  }

  SetUp();
  ASSERT_EQ(run("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :pnt1 0,0,1000 :pntx 0,0,0 "
                "1500,0,0 1500,0,1000\ncomplete\n"
                "fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 300 :insert_to_part pick /Piping1/Straight2 @ "
                "750,57.15,0 :punch-hole\ncomplete"),
            0);
  const Box nozzle = box("/Piping1/Straight4"), pipe = box("/Piping1/Straight2");
  ASSERT_EQ(run("fv_stretch_simple_straight :aface pick /Piping1/Straight2 @ 700,0,57.15 :to_pnt 700,0,400\ncomplete"),
            0);
  EXPECT_NEAR(box("/Piping1/Straight2").first.z, pipe.first.z + 400, 1e-6);
  EXPECT_NEAR(box("/Piping1/Straight4").first.z, nozzle.first.z + 400, 1e-6) << "the nozzle stands on its hole";
}

// A U whose leg carries a punched nozzle is stretched wherever it stands and
// wherever the nozzle stands round the leg.
TEST_F(EditCases, AUWithAPunchedLegIsStretchedWhereverItStands) {
  for (const Point3& side : {Point3{57.15, 0, 600}, Point3{0, -57.15, 600}})
  for (const Turn& t : kTurns) {
    SCOPED_TRACE(std::string(t.name) + " " + to_display(Value(side)));
    SetUp();
    ASSERT_EQ(run("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :pnt1 " + t.text({0, 0, 1000}) +
                  " :pntx " + t.text({0, 0, 0}) + " " + t.text({1500, 0, 0}) + " " + t.text({1500, 0, 1000}) +
                  "\ncomplete\n"
                  "fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 300 :insert_to_part pick "
                  "/Piping1/Straight1 @ " +
                  t.text(side) + " :punch-hole\ncomplete"),
              0);
    const double leg = oli::part_volume(at("/Piping1/Straight1"));
    ui_log().clear();
    EXPECT_EQ(run("fv_stretch_simple_straight :aface pick /Piping1/Straight2 @ " + t.text({700, 0, 57.15}) +
                  " :to_pnt " + t.text({700, 0, -200}) + "\ncomplete"),
              0);
      const double area = M_PI / 4 * (114.3 * 114.3 - 107.1 * 107.1);
    EXPECT_NEAR(oli::part_volume(at("/Piping1/Straight1")) - leg, 200 * area, 1) << "the leg grew by 200";
  }
}

// A U with a dimension on each straight, its middle straight stretched 410
// square to itself: the middle one's blocks, at the elbows' corners, go with
// it wherever the U stands, though a turned elbow's box leaves its corner out.
TEST_F(EditCases, AStretchCarriesTheDimensionOfTheStraightWhereverItStands) {
  for (const Turn& t : kTurns) {
    SCOPED_TRACE(t.name);
    SetUp();
    const auto pick = [&](const Point3& p) { return " @ " + t.text(p); };
    ASSERT_EQ(run("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :pnt1 " + t.text({0, 0, 0}) +
                  " :pntx " + t.text({0, 1200, 0}) + " " + t.text({-2650, 1200, 0}) + " " + t.text({-2650, 0, 0}) +
                  "\ncomplete\nfv_put_dimension_on_straight :pipes pick /Piping1/Straight1" + pick({0, 523.8, -57.15}) +
                  " pick /Piping1/Straight2" + pick({-1325, 1200, -57.15}) + " pick /Piping1/Straight3" +
                  pick({-2650, 523.8, -57.15}) + "\ncomplete"),
              0);
    const auto blocks = [&] {  // Dimension2's
      return std::vector<Point3>{t.back(centre(box("/Piping1/Dummy/Dummy_3"))), t.back(centre(box("/Piping1/Dummy/Dummy_4")))};
    };
    const std::vector<Point3> was = blocks();
    ASSERT_EQ(run("fv_stretch_simple_straight :aface pick /Piping1" + pick({-1325, 1200, 57.15}) + " :to_pnt " +
                  t.text({-1355, 1610, 0}) + "\ncomplete"),
              0);
    const std::vector<Point3> now = blocks();
    for (std::size_t i = 0; i < 2; ++i)
      EXPECT_LT(dist(now[i], oli::sd_vec_add(was[i], {0, 410, 0})), 1e-2) << "block " << i << " went with its straight";
  }
}

// A zig-zag run with a dimension on every straight: what stands on one
// straight reads the blocks near it, as many in a plant of 24 dimensions as
// in one of 4, and finds its own dimension there.
TEST_F(EditCases, AStraightsDimensionIsFoundAmongTheBlocksNearItHoweverManyThePlantHolds) {
  struct Case {
    int legs;
  };
  std::map<int, std::uint64_t> read;
  for (const Case& c : {Case{4}, Case{24}}) {
    SCOPED_TRACE(c.legs);
    SetUp();
    std::string pts;
    for (int i = 1; i <= c.legs; ++i)
      pts += " " + std::to_string(2000 * ((i + 1) / 2)) + "," + std::to_string(2000 * (i / 2)) + ",0";
    ASSERT_EQ(run("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :pnt1 0,0,0 :pntx" + pts +
                  "\ncomplete\nfv_put_dimension_on_straight :assy pick /Piping1\ncomplete"),
              0);
    const Value straight = at("/Piping1/Straight2");
    const std::uint64_t before = fv::blocks_read();
    const std::vector<fv::Standing> deps = fv::standing_on(List{straight});
    read[c.legs] = fv::blocks_read() - before;
    EXPECT_EQ(std::count_if(deps.begin(), deps.end(),
                            [&](const fv::Standing& s) { return s.kind == fv::Dependant::Dimension && s.on == straight; }),
              1);
  }
  EXPECT_GT(read[4], 0U);
  EXPECT_EQ(read[24], read[4]) << "the blocks read grow with the dimensions of the plant";
}

// A straight split at 800, a DN50 nozzle punched into one piece and a DN40
// into the other, united: both holes stay; a punched straight is united and
// bridged with the next wherever it stands.
TEST_F(EditCases, AUnionKeepsTheHolesOfBothStraights) {
  ASSERT_EQ(run("fv_straight :normreihe \"DIN\" :dia1 \"DN100\" :pipelen 1500 :origin 0,0,0 :zdir dir 1,0,0\n"
                "complete\n"
                "fv_split_pipe_at_pos :aface pick /Straight1 @ 800,0,57.15\ncomplete\n"
                "fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 300 :insert_to_part pick /Straight1 @ "
                "400,57.15,0 :punch-hole\ncomplete\n"
                "fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN40\" :pipelen 300 :insert_to_part pick /Straight1_1 @ "
                "1100,57.15,0 :punch-hole\ncomplete"),
            0);
  const double pieces = oli::part_volume(at("/Straight1")) + oli::part_volume(at("/Straight1_1"));
  ASSERT_EQ(run("fv_unite_pipe :aface1 pick /Straight1 @ 200,57.15,0 :aface2 pick /Straight1_1 @ 1300,57.15,0\n"
                "complete"),
            0);
  EXPECT_TRUE(at("/Straight1_1").is_nil());
  EXPECT_NEAR(oli::part_volume(at("/Straight1")), pieces, 1e-6 * pieces) << "the pipe less both holes";
  EXPECT_EQ(oli::get_selection_in_part(SelType::Face, at("/Straight1")).size(), 6u) << "four faces and two holes";

  for (const bool bridge : {false, true})
    for (const Turn& t : kTurns) {
      SCOPED_TRACE(std::string(t.name) + (bridge ? " bridged" : " united"));
      SetUp();
      const Point3 d = t.dir({1, 0, 0});
      const std::string zdir = format("~a,~a,~a", {Value(d.x), Value(d.y), Value(d.z)});
      const double gap = bridge ? 300 : 0;
      ASSERT_EQ(run("fv_straight :normreihe \"DIN\" :dia1 \"DN100\" :pipelen 1000 :origin " + t.text({0, 0, 0}) +
                    " :zdir dir " + zdir + "\n  :next :pipelen 1000 :origin " + t.text({1000 + gap, 0, 0}) +
                    " :zdir dir " + zdir +
                    "\ncomplete\n"
                    "fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 300 :insert_to_part pick /Straight1 @ " +
                    t.text({500, 57.15, 0}) + " :punch-hole\ncomplete"),
                0);
      const double first = oli::part_volume(at("/Straight1")), second = oli::part_volume(at("/Straight2"));
      EXPECT_EQ(run(std::string(bridge ? "fv_bridge_unite_pipe" : "fv_unite_pipe") + " :aface1 pick /Straight1 @ " +
                    t.text({300, 0, 57.15}) + " :aface2 pick /Straight2 @ " + t.text({1500 + gap, 0, 57.15}) +
                    "\ncomplete"),
                0);
      EXPECT_TRUE(at("/Straight2").is_nil()) << "united";
      const double area = M_PI / 4 * (114.3 * 114.3 - 107.1 * 107.1);
      EXPECT_NEAR(oli::part_volume(at("/Straight1")), first + second + gap * area, 1e-6 * first);
    }
}

// Run B's straight united into run A's: B's hanger and its punched nozzle go
// into run A with the pipe they stand on, and A's stress file holds the
// branch the nozzle is.
TEST_F(EditCases, AUnionAcrossRunsTakesTheSecondRunsNozzlesAndSupportsAlong) {
  ASSERT_EQ(run(two_runs(1000)), 0);
  const Value nozzle = at("/Piping2/Straight2"), hanger = at("/Piping2/Support1"), branch = at("/Piping2/Straight3");
  ASSERT_EQ(run("fv_unite_pipe :aface1 pick /Piping1/Straight1 @ 500,57.15,0 :aface2 pick /Piping2/Straight1 @ "
                "1500,57.15,0\ncomplete\n"),
            0);
  EXPECT_EQ(oli::sd_inq_parent_obj(hanger), at("/Piping1"));
  EXPECT_EQ(oli::sd_inq_parent_obj(nozzle), at("/Piping1"));
  ASSERT_TRUE(alive(branch));
  EXPECT_EQ(oli::sd_inq_parent_obj(branch), at("/Piping1")) << "the straight on the nozzle's end";
  const std::string text = exported("/Piping1", "/Piping1/Straight1 @ 10,57.15,0");
  EXPECT_NE(text.find("F50,PSE2\nT80,Y300\nT90,Y300"), std::string::npos) << "the branch at the nozzle:\n" << text;
}

// A bridge of the two pieces a tee was put between is refused naming the tee:
// the bridged straight would run through it.
TEST_F(EditCases, ABridgeAcrossATeeBetweenThePipesIsRefusedNamingIt) {
  ASSERT_EQ(run("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :pnt1 0,0,0 :pntx 3000,0,0\ncomplete\n"
                "fv_tee :normreihe \"DIN\" :dia1 \"DN100\" :dia2 \"DN100\" :insert_to_part pick /Piping1/Straight1 @ "
                "1500,0,57.15\ncomplete\n"),
            0);
  const double volume = oli::part_volume(at("/Piping1/Straight1"));
  ui_log().clear();
  EXPECT_EQ(run("fv_bridge_unite_pipe :aface1 pick /Piping1/Straight1 @ 2500,57.15,0 :aface2 pick /Piping1/Straight1_1 "
                "@ 500,57.15,0\ncomplete\n"),
            1);
  EXPECT_TRUE(messages_contain("The bridge is refused: '/Piping1/Tee1' stands between the pipes !"));
  EXPECT_TRUE(alive(at("/Piping1/Straight1_1")));
  EXPECT_DOUBLE_EQ(oli::part_volume(at("/Piping1/Straight1")), volume);
}

// The split's Delete of a piece with a guide and a hanger on it is refused
// naming them, the piece and both supports standing; a bare piece goes.
TEST_F(EditCases, TheSplitsDeleteOfAPieceWithSupportsOnItIsRefusedNamingThem) {
  ASSERT_EQ(run("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :pnt1 0,0,0 :pntx 3000,0,0\ncomplete\n"
                "fv_put_guide :pipe pick /Piping1/Straight1 @ 400,0,57.15\ncomplete\n"
                "fv_pipe_hanger_horizontal :pipe pick /Piping1/Straight1 @ 700,0,57.15\ncomplete\n"
                "fv_split_pipe_at_pos :aface pick /Piping1/Straight1 @ 1000,0,57.15 :aface pick /Piping1/Straight1 @ "
                "2000,0,57.15\n"),
            0);
  const Value carrying = oli::sd_pathname_to_obj("/Piping1/Straight1_1");
  ASSERT_TRUE(alive(carrying)) << "the piece from 0 to 1000";
  ui_log().clear();
  EXPECT_EQ(run(":delnow :del-part pick /Piping1/Straight1_1\n"), 1);
  EXPECT_TRUE(messages_contain("The deletion is refused: what stands on the parts cannot follow it !"));
  EXPECT_TRUE(messages_contain("/Anchors_and_guides/Guide_1"));
  EXPECT_TRUE(messages_contain("/Piping1/Support1"));
  EXPECT_TRUE(alive(carrying));
  EXPECT_EQ(run(":delnow :del-part pick /Piping1/Straight1_2\ncomplete\n"), 0) << "the piece with nothing on it";
  EXPECT_TRUE(at("/Piping1/Straight1_2").is_nil());
}

// A run taking over a straight re-makes the same straight: a straight with a
// punched DN50 nozzle, a hanger, insulation and its process data is cut back
// for the run's elbow keeping its hole, record and shell (which now ends
// where it ends), and Back after Back gives it back as it was; a hanger the
// cut-back would leave without pipe refuses the point naming it, and an end
// another part is joined at is no start of a run. An elbow that takes a
// straight 200 long whole leaves nothing under its nozzle, hanger and shell:
// refused naming them; a bare one goes, and Back makes it again as it was, its
// record and name with it, to be lengthened as the same straight.
TEST_F(EditCases, ARunTakingOverAStraightReMakesTheSameStraightAndBackGivesItBack) {
  const auto bare = [](const std::string& length) {
    return "fv_straight :normreihe \"DIN\" :dia1 \"DN100\" :pipelen " + length +
           " :origin 0,0,0 :zdir dir 1,0,0\ncomplete\n"
           "fv_modify_pressure\n:pressure 16\n:a_part\npick /Straight1\ncomplete\n";
  };
  const auto plant = [&](const std::string& length, const std::string& nozzle, const std::string& hanger) {
    return bare(length) +
           "fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 300 :insert_to_part pick /Straight1 @ " +
           nozzle + ",57.15,0 :punch-hole\ncomplete\n"
           "fv_pipe_hanger_horizontal :pipe pick /Straight1 @ " + hanger + ",0,57.15\ncomplete\n"
           "fv_add_isolation :apipepart pick /Straight1\ncomplete\n";
  };
  // Turning 90 degrees at the straight's end, the elbow 200 along it.
  const auto turn_at = [](const std::string& x) {
    return "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :filrad 200 :connection_part pick "
           "/Straight1 @ " + x + ",57.15,0 :pntx " + x + ",1000,0\n";
  };
  const std::string take_over = turn_at("1000");
  const auto ends = [](const Value& part) {
    const List e = fv::get_both_midpnts(part).as_list();
    return std::pair{e[0].as_point3(), e[1].as_point3()};
  };
  const auto punched = [](const Value& part) {
    const std::vector<fv::Standing> on = fv::standing_on(List{part});
    return std::any_of(on.begin(), on.end(), [](const fv::Standing& s) { return s.kind == fv::Dependant::Nozzle && s.punched; });
  };
  const auto info = [](const Value& part, const char* key) { return oli::sd_inq_item_attribute(part, "FV_INFO", key); };

  // Its temperature and its length on record, as a straight of a run sized from the table carries them.
  const auto record = [](const Value& straight, double length) {
    oli::sd_attach_item_attribute(straight, "FV_TEMP", List{Value("T"), Value(80)});
    AttrRecord rec = *model().attribute(handle_of(straight), "FV_INFO");
    plist_put(rec.values.edit(), Value("Len"), Value(length));
    model().attach_attribute(handle_of(straight), "FV_INFO", std::move(rec));
  };

  ASSERT_EQ(run(plant("1000", "300", "600")), 0);
  const Value straight = at("/Straight1");
  record(straight, 1000);
  const Value edited = info(straight, "Edited"), pressure = oli::sd_inq_item_attribute(straight, "FV_PRESSURE", "P");
  ASSERT_FALSE(pressure.is_nil());
  const double volume = oli::part_volume(straight);
  ASSERT_TRUE(punched(straight));
  ASSERT_EQ(run(take_over), 0);
  EXPECT_TRUE(alive(straight)) << "the same straight";
  EXPECT_EQ(path(straight), "/Piping1/Straight1");
  const auto [a, b] = ends(straight);
  EXPECT_LT(std::min(dist(a, {0, 0, 0}) + dist(b, {800, 0, 0}), dist(b, {0, 0, 0}) + dist(a, {800, 0, 0})), 1e-6)
      << "cut back for the elbow";
  EXPECT_TRUE(punched(straight)) << "its hole kept";
  EXPECT_EQ(oli::sd_inq_item_attribute(straight, "FV_PRESSURE", "P"), pressure);
  EXPECT_EQ(oli::sd_inq_item_attribute(straight, "FV_TEMP", "T"), Value(80));
  EXPECT_EQ(info(straight, "Edited"), edited);
  EXPECT_NEAR(info(straight, "Len").as_number(), 800, 1e-6);
  const auto reach = shell_reach(at("/Isolations/Isolation_1"));
  ASSERT_TRUE(reach) << "the shell names the straight";
  EXPECT_NEAR(reach->from, 0, 1e-6);
  EXPECT_NEAR(reach->to, 800, 1e-6) << "the shell ends where the straight does";
  ASSERT_EQ(run(":back\n"), 0);
  EXPECT_TRUE(alive(straight));
  EXPECT_NEAR(oli::part_volume(straight), volume, 1e-6) << "its length back";
  ASSERT_EQ(run(":back\n"), 0);
  EXPECT_EQ(path(straight), "/Straight1") << "back where it stood";
  EXPECT_NEAR(oli::part_volume(straight), volume, 1e-6);
  EXPECT_TRUE(punched(straight));
  EXPECT_NEAR(info(straight, "Len").as_number(), 1000, 1e-6);
  const auto back = shell_reach(at("/Isolations/Isolation_1"));
  ASSERT_TRUE(back);
  EXPECT_NEAR(back->to - back->from, 1000, 1e-6);
  EXPECT_EQ(run("cancel\n"), 0);

  TearDown();
  SetUp();
  ASSERT_EQ(run(plant("1000", "300", "900")), 0);
  const double whole = oli::part_volume(at("/Straight1"));
  ui_log().clear();
  EXPECT_GE(run(take_over), 1);
  EXPECT_TRUE(messages_contain("The take-over is refused: what stands on the parts cannot follow it !"));
  EXPECT_TRUE(messages_contain("Support1"));
  EXPECT_NEAR(oli::part_volume(at("/Piping1/Straight1")), whole, 1e-6) << "the straight stays whole";

  // An end an elbow is joined at is taken: no run starts there, through the elbow.
  TearDown();
  SetUp();
  ASSERT_EQ(run(std::string(kL)), 0);
  const double leg = oli::part_volume(at("/Piping1/Straight1"));
  ui_log().clear();
  run("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :connection_part pick /Piping1/Straight1 @ "
      "2800,57.15,0 :pntx 4000,0,0\ncancel\n");
  EXPECT_TRUE(messages_contain("The end of Straight1 is taken by Elbow1 already: nothing more is connected there !"));
  EXPECT_NEAR(oli::part_volume(at("/Piping1/Straight1")), leg, 1e-6);

  // The elbow takes all 200 of the straight: nothing is left under its nozzle, hanger and shell.
  TearDown();
  SetUp();
  ASSERT_EQ(run(plant("200", "100", "150")), 0);
  const Value shorter = at("/Straight1");
  const double short_volume = oli::part_volume(shorter);
  ui_log().clear();
  EXPECT_GE(run(turn_at("200")), 1);
  EXPECT_TRUE(messages_contain("The take-over is refused: what stands on the parts cannot follow it !"));
  for (const char* named : {"Support1", "Straight2", "Isolation_1"}) EXPECT_TRUE(messages_contain(named)) << named;
  EXPECT_TRUE(alive(shorter)) << "the same straight";
  EXPECT_NEAR(oli::part_volume(shorter), short_volume, 1e-6);
  EXPECT_TRUE(punched(shorter));
  EXPECT_EQ(oli::sd_inq_item_attribute(shorter, "FV_PRESSURE", "P"), pressure);
  const auto kept = shell_reach(at("/Isolations/Isolation_1"));
  ASSERT_TRUE(kept);
  EXPECT_NEAR(kept->to - kept->from, 200, 1e-6);
  EXPECT_TRUE(at("/Piping1/Elbow1").is_nil()) << "no elbow built";
  EXPECT_EQ(run("cancel\n"), 0);

  // A bare straight the elbow takes whole goes; Back makes it again as it was.
  TearDown();
  SetUp();
  ASSERT_EQ(run(bare("200")), 0);
  record(at("/Straight1"), 200);
  const Value whole_taken = at("/Straight1");
  const double bare_volume = oli::part_volume(whole_taken);
  const Value bare_edited = info(whole_taken, "Edited");
  const Value bare_color = oli::sd_inq_item_attribute(whole_taken, "FV_COLOR", "C");
  ASSERT_EQ(run(turn_at("200")), 0);
  EXPECT_FALSE(alive(whole_taken)) << "nothing of it is left";
  ASSERT_FALSE(at("/Piping1/Elbow1").is_nil());
  EXPECT_NEAR(box("/Piping1/Elbow1").first.x, 0, 1e-3) << "the elbow starts where the straight did";
  const auto [l0, l1] = ends(at("/Piping1/Straight1"));
  EXPECT_LT(std::min(dist(l0, {200, 200, 0}) + dist(l1, {200, 1000, 0}), dist(l1, {200, 200, 0}) + dist(l0, {200, 1000, 0})),
            1e-6)
      << "the new leg takes its name";
  EXPECT_EQ(oli::sd_inq_item_attribute(at("/Piping1/Straight1"), "FV_PRESSURE", "P"), pressure) << "and its process data";
  ASSERT_EQ(run(":back\n"), 0);
  EXPECT_TRUE(at("/Piping1/Elbow1").is_nil());
  const Value again = at("/Piping1/Straight1");
  ASSERT_FALSE(again.is_nil());
  const auto [b0, b1] = ends(again);
  EXPECT_LT(std::min(dist(b0, {0, 0, 0}) + dist(b1, {200, 0, 0}), dist(b1, {0, 0, 0}) + dist(b0, {200, 0, 0})), 1e-6);
  EXPECT_NEAR(oli::part_volume(again), bare_volume, 1e-6);
  EXPECT_EQ(oli::sd_inq_item_attribute(again, "FV_PRESSURE", "P"), pressure);
  EXPECT_EQ(oli::sd_inq_item_attribute(again, "FV_TEMP", "T"), Value(80));
  EXPECT_EQ(info(again, "Edited"), bare_edited);
  EXPECT_NEAR(info(again, "Len").as_number(), 200, 1e-6);
  EXPECT_EQ(oli::sd_inq_item_attribute(again, "FV_COLOR", "C"), bare_color);
  // The run goes on from it as from the straight it took over: lengthened, and given its length back.
  ASSERT_EQ(run(":pntx 500,0,0\n"), 0);
  EXPECT_TRUE(alive(again));
  EXPECT_NEAR(info(again, "Len").as_number(), 500, 1e-6);
  ASSERT_EQ(run(":back\n:back\n"), 0);
  EXPECT_EQ(path(again), "/Straight1") << "back where it stood";
  EXPECT_NEAR(oli::part_volume(again), bare_volume, 1e-6);
  EXPECT_NEAR(info(again, "Len").as_number(), 200, 1e-6);
  EXPECT_EQ(run("cancel\n"), 0);
}

// Insulated straights united or bridged carry one shell along the united
// straight, over the gap a bridge closes: two runs' straights 400 apart, the
// pieces of a split, the pieces a tee's Delete Last leaves 210 apart.
TEST_F(EditCases, AUnionOrBridgeOfInsulatedStraightsLeavesOneShellAlongTheUnitedStraight) {
  const std::string run_0_2000 =
      "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :pnt1 0,0,0 :pntx 2000,0,0\ncomplete\n"
      "fv_add_isolation :apipepart pick /Piping1/Straight1\ncomplete\n";
  const struct {
    const char* name;
    std::string plant, edit;
    double length;  // of the united straight /Piping1/Straight1
  } rows[] = {
      {"two insulated straights bridged",
       "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :pnt1 0,0,0 :pntx 1000,0,0\ncomplete\n"
       "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :pnt1 1400,0,0 :pntx 2400,0,0\ncomplete\n"
       "fv_add_isolation :apipepart pick /Piping1/Straight1\ncomplete\n"
       "fv_add_isolation :apipepart pick /Piping2/Straight1\ncomplete\n",
       "fv_bridge_unite_pipe :aface1 pick /Piping1/Straight1 @ 500,57.15,0 :aface2 pick /Piping2/Straight1 @ "
       "1800,57.15,0\ncomplete\n",
       2400},
      {"an insulated straight split and united again",
       run_0_2000 + "fv_split_pipe_at_pos :aface pick /Piping1/Straight1 @ 800,0,57.15\ncomplete\n",
       "fv_unite_pipe :aface1 pick /Piping1/Straight1 @ 400,57.15,0 :aface2 pick /Piping1/Straight1_1 @ "
       "1500,57.15,0\ncomplete\n",
       2000},
      {"the pieces a tee's Delete Last leaves bridged",
       run_0_2000 + "fv_tee :normreihe \"DIN\" :dia1 \"DN100\" :dia2 \"DN100\" :insert_to_part pick /Piping1/Straight1 @ "
                    "1000,0,57.15 :del_last\ncomplete\n",
       "fv_bridge_unite_pipe :aface1 pick /Piping1/Straight1 @ 500,57.15,0 :aface2 pick /Piping1/Straight1_1 @ "
       "1500,57.15,0\ncomplete\n",
       2000},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    SetUp();
    ASSERT_EQ(run(row.plant), 0);
    ASSERT_EQ(run(row.edit), 0);
    const Value united = at("/Piping1/Straight1");
    std::vector<fv::Standing> shells;
    for (const fv::Standing& st : fv::standing_on(List{united}))
      if (st.kind == fv::Dependant::Shell) shells.push_back(st);
    ASSERT_EQ(shells.size(), 1u) << "one shell along the united straight";
    const auto reach = shell_reach(shells.front().top);
    ASSERT_TRUE(reach);
    EXPECT_NEAR(reach->length, row.length, 1e-6);
    EXPECT_NEAR(reach->from, 0, 1e-6);
    EXPECT_NEAR(reach->to, row.length, 1e-6) << "no bare pipe between shells";
  }
}

// The host's reshapes of a placed straight ask what stands on it: a face
// move shortening it past its hanger, a scale, a mirror in place that takes
// its nozzle's hole to the other side, and a union filling that hole are
// refused naming what would not stand, the straight left as it was; a hole
// punched where nothing stands goes through and keeps them all.
TEST_F(EditCases, TheHostsReshapesOfAPlacedStraightAreRefusedNamingWhatWouldNotStand) {
  const std::string plant = run_with_dependants(2500, 400, 1800, 1000, false);
  const std::string filler =
      "op elan_ui::create_part :owner / :name \"Plug\"\n"
      "op elan_ui::create_workplane :new :name \"Plug_wp\" :pt_dir :origin 1000,40,0 :normal 0,1,0\n"
      "op ppg_ui::circle :cen_rad 0,0 35\n"
      "op elan::extrude :auto_direction :yes :keep_wp :no :sel_part /Plug :distance 20\n";
  const struct {
    const char* name;
    std::string setup, reshape;
    std::vector<const char*> named;
  } rows[] = {
      {"its end face moved back past its hanger", "",
       "op k2_ui::move :check :keep_tangent :no :blend_auto :yes :update_rels :no :faces /Piping1/Straight1 @ "
       "2500,55.3,0 :transformation :translate :dir_len -1,0,0 1000\n",
       {"/Piping1/Support1"}},
      {"scaled", "", "op k2_ui::scale_3d :parts /Piping1/Straight1 :center 0,0,0 :global_scale 1.5\n",
       {"/Anchors_and_guides/Guide_1", "/Piping1/Support1", "/Piping1/Straight2", "/Isolations/Isolation_1"}},
      {"mirrored in place about its end face", "",
       "op elan_ui::mirror_3d :parts /Piping1/Straight1 :copy_part :off :mirror_plane :face_normal /Piping1/Straight1 @ "
       "2500,55.3,0\n",
       {"/Anchors_and_guides/Guide_1", "/Piping1/Support1", "/Piping1/Straight2"}},
      {"its nozzle's hole filled by a union", filler,
       "op elan::unite_3d :keep_tools :no :blank /Piping1/Straight1 :tools /Plug\n", {"/Piping1/Straight2"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    SetUp();
    ASSERT_EQ(run(plant + row.setup), 0);
    const Value straight = at("/Piping1/Straight1");
    const double volume = oli::part_volume(straight);
    const Box was = box("/Piping1/Straight1");
    ui_log().clear();
    EXPECT_EQ(run(row.reshape), 1);
    EXPECT_TRUE(messages_contain("The reshape is refused: what stands on the parts cannot follow it !"));
    for (const char* n : row.named) EXPECT_TRUE(messages_contain(n)) << n;
    EXPECT_NEAR(oli::part_volume(straight), volume, 1e-6) << "the straight stays as it was";
    EXPECT_NEAR(dist(box("/Piping1/Straight1").first, was.first), 0, 1e-9);
    EXPECT_NEAR(dist(box("/Piping1/Straight1").second, was.second), 0, 1e-9);
  }
  // A second hole where nothing stands: everything stays on the straight.
  TearDown();
  SetUp();
  ASSERT_EQ(run(plant + "op elan_ui::create_part :owner / :name \"Rod\"\n"
                        "op elan_ui::create_workplane :new :name \"Rod_wp\" :pt_dir :origin 2200,0,0 :normal 0,1,0\n"
                        "op ppg_ui::circle :cen_rad 0,0 10\n"
                        "op elan::extrude :auto_direction :yes :keep_wp :no :sel_part /Rod :distance 70\n"),
            0);
  const double volume = oli::part_volume(at("/Piping1/Straight1"));
  const std::uint64_t asked = part_changes_asked();
  EXPECT_EQ(run("op elan::subtract_3d :keep_tool :no :blanks /Piping1/Straight1 :tools /Rod\n"), 0);
  EXPECT_GT(part_changes_asked(), asked);
  EXPECT_LT(oli::part_volume(at("/Piping1/Straight1")), volume);
  const std::vector<fv::Standing> on = fv::standing_on(List{at("/Piping1/Straight1")});
  for (const char* p : {"/Anchors_and_guides/Guide_1", "/Piping1/Support1", "/Piping1/Straight2", "/Isolations/Isolation_1"})
    EXPECT_TRUE(std::any_of(on.begin(), on.end(), [&](const fv::Standing& s) { return s.top == at(p); })) << p;
  EXPECT_TRUE(std::any_of(on.begin(), on.end(), [](const fv::Standing& s) { return s.punched; }));
}

// Components with a part placed on their far end while their dialog is open.
const std::string kU150 =
    "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN150\" :filrad 300 :pnt1 0,0,1000 :pntx 0,0,0 "
    "2000,0,0 2000,0,1000\ncomplete\n";
const std::string kNozzleWithStraight =
    kU150 +
    "fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 300 :insert_to_part pick /Piping1/Straight2 @ "
    "1000,84.15,0\n"
    "fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 300 :connection_part pick /Piping1/Straight4 @ "
    "1030.15,300,0\ncomplete\n";
const std::string kTeeWithStraight =
    "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :pnt1 0,0,0 :pntx 2000,0,0\ncomplete\n"
    "fv_tee :normreihe \"DIN\" :dia1 \"DN100\" :dia2 \"DN100\" :insert_to_part pick /Piping1/Straight1 @ "
    "1000,0,57.15\n"
    "fv_straight :normreihe \"DIN\" :dia1 \"DN100\" :pipelen 500 :connection_part pick /Piping1/Tee1 @ "
    "1057.15,0,105\ncomplete\n";
const std::string kBoltedValve =
    "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pnt1 0,0,0 :pntx 1000,0,0\ncomplete\n"
    "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN25\" :connection_part pick /Piping1/Straight1 @ "
    "1000,30.15,0\ncomplete\n"
    "fv_flange_valve_handwheel :pclass \"PN25\" :pipelen 300 :wheel_at_h 300 :wheel_dia 300 :add-gasket-p :on "
    ":gasket-t 1.5 :connection_part pick /Piping1/Flange1 @ 1046,0,60\n"
    "fv_flange_add_screws :rotpart1 pick /Piping1/Flange1 :rotpart2 pick /Piping1/FValve1 @ 1046,0,60 "
    ":bolt-type-p\ncomplete\n";
const std::string kReducerWithFlange =
    "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pnt1 0,0,0 :pntx 1000,0,0\ncomplete\n"
    "fv_reducer :normreihe \"DIN\" :dia1 \"DN50\" :connection_part pick /Piping1/Straight1 @ 1000,30.15,0 "
    ":dia2 \"DN80\"\n"
    "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN16\" :connection_part pick /Piping1/Reducer1 @ "
    "1090,44.45,0\ncomplete\n";

// A component's own buttons move or rebuild the part its dialog placed through
// the host's rule: what was placed on it meanwhile (on top of its dialog)
// makes them refused, naming it, and stays where it stands.
class ButtonEdits : public ModuleJournalTest {
 protected:
  ButtonEdits()
      : ModuleJournalTest("button_edits", {"fv_common", "fv_polygon_pipe", "fv_straight", "fv_elbow", "fv_tee",
                                           "fv_reduction", "fv_flange", "fv_flange_valves", "fv_nozzle"}) {}
};

TEST_F(ButtonEdits, WhatWasPlacedOnAComponentRefusesItsOwnButtonsNamingIt) {
  const struct {
    const char* name;
    std::string plant;
    const char* press;
    const char* named;  // what stays and the refusal names
  } rows[] = {
      {"a nozzle moved along its pipe", kNozzleWithStraight, ":delmove 50 :movep", "/Piping1/Straight5"},
      {"a nozzle tilted", kNozzleWithStraight, ":delang2 15 :tiltp", "/Piping1/Straight5"},
      {"a nozzle turned", kNozzleWithStraight, ":delang 45 :rotp", "/Piping1/Straight5"},
      {"a nozzle given a new length", kNozzleWithStraight, ":pipelen 400", "/Piping1/Straight5"},
      {"a nozzle given a new direction", kNozzleWithStraight, ":nozzle-dir dir 0,0.6,0.8", "/Piping1/Straight5"},
      {"an inserted tee moved along", kTeeWithStraight, ":delmove 50 :movep", "/Piping1/Straight2"},
      {"a bolted flanged valve turned", kBoltedValve, ":delang 45 :rotp", "/Piping1/Stud_bolt1"},
      {"a reducer given a new far diameter", kReducerWithFlange, ":dia2 \"DN100\"", "/Piping1/Flange1"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    SetUp();
    ASSERT_EQ(run(row.plant), 0) << row.name;
    const Value dependant = oli::sd_pathname_to_obj(row.named);
    ASSERT_TRUE(oli::sd_inq_part_p(dependant)) << row.named;
    const auto before = oli::sd_inq_exact_box(dependant, Space::global());
    ui_log().clear();
    EXPECT_GE(run(std::string(row.press) + "\n"), 1);
    const std::string named = std::string(row.named).find("Stud_bolt") != std::string::npos ? "the bolts and nuts of"
                                                                                             : row.named;
    EXPECT_TRUE(messages_contain(named)) << "the refusal names it";
    EXPECT_TRUE(messages_contain("what stands on the parts cannot follow it"));
    const auto after = oli::sd_inq_exact_box(dependant, Space::global());
    ASSERT_TRUE(before && after);
    EXPECT_TRUE(oli::sd_vec_equal_p(before->first, after->first, 1e-9) &&
                oli::sd_vec_equal_p(before->second, after->second, 1e-9))
        << "it stays where it stands";
  }
}

// What the pick keywords of the components' dialogs are given, by what they
// pick: a DN50 straight along y at x 1200 (square to every component's pipe
// and clear of them) and a reference plane normal to x at 500, made before
// the component.
constexpr const char* kPickables =
    "fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipe_owner pick / :pipelen 600 "
    ":origin 1200,-1500,0 :zdir dir 0,1,0\n"
    "complete\n"
    "op elan_ui::create_workplane :new :name \"Reference1\" :pt_dir :origin 500,0,0 :normal 1,0,0\n";
const std::map<SelType, std::string> kPicks{{SelType::Cylinder, "pick /Straight1 @ 1230.15,-1200,0"},
                                            {SelType::Torus, "pick /Straight1 @ 1230.15,-1200,0"},
                                            {SelType::Face, "pick /Straight1 @ 1230.15,-905,0"},
                                            {SelType::Plane, "pick /Straight1 @ 1228.7,-900,0"},
                                            {SelType::Workplane, "pick /Reference1"},
                                            {SelType::Part, "pick /Straight1"},
                                            {SelType::Assembly, "pick /"}};

// Every button, every typed keyword and every pick keyword of the
// components' dialogs is a road of the table, listed from the dialogs' own
// definitions (so that a new one is a road by construction), a pick also
// followed by each typed number of the panel it is on (a distance from the
// plane picked): pressed, or given another value, while a part stands on the
// component's far end, it leaves the component as it is, moves or rebuilds
// it with that part still met at its end (or its bolts through its holes), or
// deletes it.
TEST_F(ButtonEdits, EveryButtonAndKeywordOfAComponentsDialogKeepsWhatStandsOnIt) {
  const struct {
    const char* command;
    const std::string& plant;
    const char* part;       // what the dialog placed and works on
    const char* dependant;  // what stands on it
  } components[] = {
      {"fv_nozzle", kNozzleWithStraight, "/Piping1/Straight4", "/Piping1/Straight5"},
      {"fv_tee", kTeeWithStraight, "/Piping1/Tee1", "/Piping1/Straight2"},
      {"fv_flange_valve_handwheel", kBoltedValve, "/Piping1/FValve1", "/Piping1/Stud_bolt1"},
      {"fv_reducer", kReducerWithFlange, "/Piping1/Reducer1", "/Piping1/Flange1"},
  };
  // Whether the dependant stands on the part: its bolt through the part's
  // holes, else an end of it where the part has an end.
  const auto stands = [](const Value& part, const Value& dependant) {
    for (const fv::Standing& s : fv::bolting_on(List{part}))
      if (s.top == dependant) return true;
    for (const Point3& a : fv::circle_centres(part))
      for (const Point3& b : fv::circle_centres(dependant))
        if (positions_meet(a, b)) return true;
    return false;
  };
  int pressed = 0;
  for (const auto& c : components) {
    const dialog::DialogDef* def = dialog::definition(c.command);
    ASSERT_TRUE(def) << c.command;
    // The roads: every button and toggle pressed, every typed number or
    // length given a quarter more than the dialog holds, every angle 30
    // degrees, every choice each of its values, every direction one off the
    // axes.
    struct Road {
      std::string keyword, value;  // value: "" for a press, "*" for a quarter more
      std::string after;           // a pick given first
    };
    std::vector<Road> roads;
    const auto typed_number = [](dialog::Kind k) {
      return k == dialog::Kind::Number || k == dialog::Kind::Length || k == dialog::Kind::PositiveLength;
    };
    for (const dialog::Var& v : def->vars) {
      switch (v.kind) {
        case dialog::Kind::Select:
        case dialog::Kind::SelectPosition: {
          ASSERT_FALSE(v.focus.empty()) << v.name;
          const auto pick = kPicks.find(v.focus.front());
          ASSERT_NE(pick, kPicks.end()) << c.command << " :" << v.name << " picks what the table has no pick of";
          const std::string given = ":" + v.name + " " + pick->second;
          roads.push_back({":" + v.name, pick->second, ""});
          for (const dialog::Var& panel : def->vars)
            if (panel.sub_panel && std::count(panel.sub_panel->members.begin(), panel.sub_panel->members.end(), v.name))
              for (const dialog::Var& n : def->vars)
                if (typed_number(n.kind) &&
                    std::count(panel.sub_panel->members.begin(), panel.sub_panel->members.end(), n.name))
                  roads.push_back({":" + n.name, "*", given});
          break;
        }
        case dialog::Kind::Point:
          roads.push_back({":" + v.name, "1000,500,200", ""});
          break;
        case dialog::Kind::Button:
        case dialog::Kind::Toggle:
          roads.push_back({":" + v.name, ""});
          break;
        case dialog::Kind::Number:
        case dialog::Kind::Length:
        case dialog::Kind::PositiveLength:
          roads.push_back({":" + v.name, "*"});
          break;
        case dialog::Kind::Angle:
          roads.push_back({":" + v.name, "30"});
          break;
        case dialog::Kind::Choice:
          for (const std::string& value : dialog::values_of(v.name, c.command)) roads.push_back({":" + v.name, value});
          break;
        case dialog::Kind::Direction:
          roads.push_back({":" + v.name, "dir 0,0.6,0.8"});
          break;
        default:
          break;
      }
    }
    ASSERT_FALSE(roads.empty()) << c.command;
    for (const Road& road : roads) {
      SCOPED_TRACE(std::string(c.command) + " " + road.after + " " + road.keyword + " " + road.value);
      TearDown();
      SetUp();
      ASSERT_EQ(run(kPickables + c.plant), 0);
      if (!road.after.empty()) run(road.after + "\n");
      const Value part = oli::sd_pathname_to_obj(c.part), dependant = oli::sd_pathname_to_obj(c.dependant);
      ASSERT_TRUE(stands(part, dependant));
      std::string value = road.value;
      if (value == "*") {
        const dialog::Run* open = dialog::current_run();
        const Value held = open ? open->get(road.keyword.substr(1)) : Value();
        value = format("~a", {Value(held.is_number() && held.as_number() > 0 ? held.as_number() * 1.25 : 50.0)});
      }
      run(road.keyword + (value.empty() ? "" : " " + value) + "\n");
      ++pressed;
      const Value now = oli::sd_pathname_to_obj(c.part);
      ASSERT_TRUE(oli::sd_inq_part_p(dependant)) << "what stood on it stays";
      if (oli::sd_inq_part_p(now)) EXPECT_TRUE(stands(now, dependant)) << messages();
    }
  }
  EXPECT_GT(pressed, 20);
}

// A tee at a straight's end with a straight on its branch is not turned away
// from it; a bolted flange pair turned takes its bolts and nuts, one flange
// of it alone is not turned.
TEST_F(EditCases, ATurnCarriesTheBoltsOfTheTurnedPairOrIsRefused) {
  ASSERT_EQ(run("fv_straight :normreihe \"DIN\" :dia1 \"DN100\" :pipelen 1000 :origin 0,0,0 :zdir dir 1,0,0\n"
                "complete\n"
                "fv_tee :normreihe \"DIN\" :dia1 \"DN100\" :dia2 \"DN100\" :connection_part pick /Straight1 @ "
                "1000,57.15,0\ncomplete\n"
                "fv_straight :normreihe \"DIN\" :dia1 \"DN100\" :pipelen 500 :connection_part pick /Tee1 @ "
                "1162.15,105,0\ncomplete"),
            0);
  const Box tee = box("/Tee1");
  ui_log().clear();
  EXPECT_EQ(run("fv_object_rotate :rotparts pick /Tee1 :rotang 90 :rotp\ncomplete"), 1);
  EXPECT_TRUE(messages_contain("'/Straight2'"));
  EXPECT_NEAR(dist(box("/Tee1").second, tee.second), 0, 1e-6) << "the tee stays with its branch";

  // Each stud's axis runs through a hole of both flanges.
  const auto through_holes = [&] {
    for (const char* flange : {"/Flange1", "/Flange2"})
      for (int k = 0; k < 8; ++k) {
        const std::string stud = k == 0 ? "/Stud_bolt1" : "/Stud_bolt1_" + std::to_string(k);
        const auto axis = oli::sd_inq_geo_props(oli::get_selection_in_part(SelType::Cylinder, at(stud)).front(),
                                                Space::global());
        bool found = false;
        for (const Value& c : oli::get_selection_in_part(SelType::Circle3d, at(flange)))
          if (const auto g = oli::sd_inq_geo_props(c, Space::global()))
            found = found || (std::abs(g->radius - 9) < 1 &&
                              position_on_line(g->center, axis->center, oli::sd_vec_add(axis->center, axis->direction)));
        EXPECT_TRUE(found) << stud << " through " << flange;
      }
  };
  for (const char* turned : {"pick /Flange1 pick /Flange2", "pick /Flange1"}) {
    SCOPED_TRACE(turned);
    SetUp();
    ASSERT_EQ(run("fv_straight :normreihe \"DIN\" :dia1 \"DN100\" :pipelen 1000 :origin 0,0,0 :zdir dir 1,0,0\n"
                  "complete\n"
                  "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN16\" :connection_part pick /Straight1 @ "
                  "1000,57.15,0\ncomplete\n"
                  "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN16\" :add-gasket-p :on :gasket-t 2 :connection_part "
                  "pick /Flange1 @ 1052,75,0\ncomplete\n"
                  "fv_flange_add_screws :rotpart1 pick /Flange2 :rotpart2 pick /Flange1 :bolt-type-p\ncomplete"),
              0);
    const Box stud = box("/Stud_bolt1"), nut = box("/Nut1");
    ui_log().clear();
    const bool pair = std::string(turned).find("Flange2") != std::string::npos;
    EXPECT_EQ(run("fv_object_rotate :rotparts " + std::string(turned) + " :rotang 11.25 :rotp\ncomplete"), pair ? 0 : 1);
    EXPECT_EQ(dist(box("/Stud_bolt1").first, stud.first) > 1, pair) << "the studs turn with the pair";
    EXPECT_EQ(dist(box("/Nut1").first, nut.first) > 1, pair) << "and the nuts";
    if (!pair) {
      EXPECT_TRUE(messages_contain("the bolts and nuts of '/Flange1' and '/Flange2'"));
    }
    through_holes();
  }
}

// Move Clamp's copies of a hanger's half and of its assembly go into the run
// of the pipe they stand on, whose stress file lists them; the hanger keeps
// its own parts, and one of them is not moved away from it alone.
TEST_F(EditCases, MoveClampCopiesBelongToTheRunTheyStandOn) {
  ASSERT_EQ(run("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pnt1 0,0,0 :pntx 2000,0,0\ncomplete\n"
                "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pnt1 0,3000,0 :pntx 2000,3000,0\n"
                "complete\n"
                "fv_pipe_hanger_horizontal :pipe pick /Piping1/Straight1 @ 500,0,30.15\ncomplete"),
            0);
  ui_log().clear();
  EXPECT_EQ(run("fv_move_clamp :partonlyp :movep :apart pick /Piping1/Support1/Clamp1 :cylface pick /Piping2/Straight1 "
                "@ 1000,3000,30.15\ncancel"),
            1);
  EXPECT_TRUE(output_contains("is one of the parts of the support '/Piping1/Support1'"));
  ASSERT_EQ(run("fv_move_clamp :partonlyp :apart pick /Piping1/Support1/Clamp1 :cylface pick /Piping2/Straight1 @ "
                "700,3000,30.15\ncomplete\n"
                "fv_move_clamp :apart pick /Piping1/Support1/Clamp1 :cylface pick /Piping2/Straight1 @ "
                "1400,3000,30.15\ncomplete"),
            0);
  EXPECT_EQ(children("/Piping1/Support1"), (std::vector<std::string>{"Clamp1", "Clamp1_1"}));
  EXPECT_EQ(children("/Piping2"), (std::vector<std::string>{"Straight1", "Support1", "Support1_1"}));
  EXPECT_EQ(children("/Piping2/Support1"), (std::vector<std::string>{"Clamp1_1"}));
  EXPECT_NEAR(box("/Piping2/Support1").first.x, 600, 1e-6);
  EXPECT_NEAR(box("/Piping2/Support1_1").first.x, 1300, 1e-6);
  EXPECT_EQ(count(exported("/Piping2", "/Piping2/Straight1 @ 10,3030.15,0"), "CVS=2"), 2);
}

// A straight split under its insulation: each piece has its own shell round
// it, naming it.
TEST_F(EditCases, ASplitDividesTheShellOfTheStraight) {
  ASSERT_EQ(run("fv_straight :normreihe \"DIN\" :dia1 \"DN100\" :pipelen 2000 :origin 0,0,0 :zdir dir 1,0,0\n"
                "complete\n"
                "fv_add_isolation :apipepart pick /Straight1\ncomplete"),
            0);
  const double shell = oli::part_volume(at("/Isolations/Isolation_1"));
  ASSERT_EQ(run("fv_split_pipe_at_pos :aface pick /Straight1 @ 800,0,57.15\ncomplete"), 0);
  double total = 0;
  std::vector<std::string> named;
  for (const Value& s : oli::sd_inq_obj_children(at("/Isolations"))) {
    total += oli::part_volume(s);
    const Value id = oli::sd_inq_item_attribute(s, "FV_ISO", "Id");
    for (const char* piece : {"/Straight1", "/Straight1_1"})
      if (oli::sd_inq_obj_sysid(at(piece)) == id) {
        named.push_back(piece);
        EXPECT_NEAR(oli::sd_inq_exact_box(s)->first.x, box(piece).first.x, 1e-6) << piece;
        EXPECT_NEAR(oli::sd_inq_exact_box(s)->second.x, box(piece).second.x, 1e-6) << piece;
      }
  }
  std::sort(named.begin(), named.end());
  EXPECT_EQ(named, (std::vector<std::string>{"/Straight1", "/Straight1_1"}));
  EXPECT_NEAR(total, shell, 1e-6 * shell);
}

// A DN100 Z in x and z, 2000 between the corners of each leg, its middle
// straight /Piping1/Straight2 at z 2000 with a thermo element, a label
// marker and every straight dimensioned; the middle stretched 500 up: the
// element and the marker go with it, and the legs' dimensions are measured
// again between the corners where they are now (2500 and 1500), the
// middle's moved with it.
TEST_F(EditCases, AStretchCarriesThermoElementsAndMarkersAndMeasuresTheLegsAgain) {
  ASSERT_EQ(run("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :filrad 200 :pnt1 0,0,0 :pntx 0,0,2000 "
                "2000,0,2000 2000,0,4000\ncomplete\n" +
                kinds_on("/Piping1/Straight2", "1000,57.15,2000", "1000,74.295,2000", "1400,0,2057.15",
                         "pick /Piping1/Straight2 @ 1400,0,2057.15 pick /Piping1/Straight1 @ 57.15,0,1000 pick "
                         "/Piping1/Straight3 @ 2057.15,0,3000")),
            0);
  const auto dimension = [](const char* name) { return at(std::string("/Piping1/Dummy/") + name); };
  const auto text = [&](const char* name) { return plist_get(model().get(handle_of(dimension(name)))->annotation, Value::kw("text")); };
  const auto where = [&](const char* name) {
    return plist_get(model().get(handle_of(dimension(name)))->annotation, Value::kw("location")).as_point3();
  };
  ASSERT_EQ(text("Dimension1"), Value("2000"));  // the middle
  ASSERT_EQ(text("Dimension2"), Value("2000"));
  ASSERT_EQ(text("Dimension3"), Value("2000"));
  const Box thermo = box("/Piping1/Thermo"), marker = box("/Markers/Marker1");
  const Point3 middle_at = where("Dimension1");
  ASSERT_EQ(run("fv_stretch_simple_straight :aface pick /Piping1/Straight2 @ 1000,0,2057.15 :to_pnt 1000,0,2500\n"
                "complete"),
            0);
  EXPECT_NEAR(box("/Piping1/Thermo").first.z, thermo.first.z + 500, 1e-6) << "the thermo element goes with its pipe";
  EXPECT_NEAR(box("/Markers/Marker1").first.z, marker.first.z + 500, 1e-6) << "the marker goes with its pipe";
  for (const char* dep : {"/Piping1/Thermo", "/Markers/Marker1"}) {
    const auto on = fv::standing_on(List{at("/Piping1/Straight2")});
    EXPECT_TRUE(std::any_of(on.begin(), on.end(), [&](const fv::Standing& s) { return s.top == at(dep); })) << dep;
  }
  EXPECT_EQ(text("Dimension1"), Value("2000"));
  EXPECT_NEAR(where("Dimension1").z, middle_at.z + 500, 1e-6) << "the middle's dimension moved with it";
  EXPECT_EQ(text("Dimension2"), Value("2500"));
  EXPECT_EQ(text("Dimension3"), Value("1500"));
  EXPECT_NEAR(oli::sd_inq_3d_annotation_value(dimension("Dimension2")).as_number(), 2500, 1e-6);
  EXPECT_NEAR(oli::sd_inq_3d_annotation_value(dimension("Dimension3")).as_number(), 1500, 1e-6);
  EXPECT_NEAR(where("Dimension2").z, 1150, 1e-6) << "the text at the straight's middle";
  EXPECT_NEAR(where("Dimension3").z, 3350, 1e-6);
}

// A straight with a thermo element at 1000: a tee inserted over it, a cut
// through it and the straight's deletion are refused naming it, and leave
// the straight and the element as they were.
TEST_F(EditCases, ATeeACutOrADeletionOverAThermoElementIsRefusedNamingIt) {
  const std::string plant = "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :filrad 200 :pnt1 0,0,0 "
                            ":pntx 3000,0,0 3000,1000,0\ncomplete\n" +
                            kinds_on("/Piping1/Straight1", "1000,0,57.15", "1000,0,74.295", "2400,0,57.15",
                                     "pick /Piping1/Straight1 @ 2400,0,57.15");
  const char* edits[] = {
      "fv_tee :normreihe \"DIN\" :dia1 \"DN100\" :dia2 \"DN100\" :insert_to_part pick /Piping1/Straight1 @ "
      "1050,0,57.15\ncomplete",
      "fv_split_pipe_at_pos :aface pick /Piping1/Straight1 @ 1010,0,57.15\ncomplete",
      "delete /Piping1/Straight1",
  };
  for (const char* edit : edits) {
    SCOPED_TRACE(edit);
    SetUp();
    ASSERT_EQ(run(plant), 0);
    const Box straight = box("/Piping1/Straight1"), thermo = box("/Piping1/Thermo");
    const std::size_t parts = fv::parts_below(at("/"), fv::Reading::Everything).size();
    ui_log().clear();
    EXPECT_GE(run(edit), 1);
    EXPECT_TRUE(messages_contain("the thermo element '/Piping1/Thermo' on '/Piping1/Straight1'"));
    EXPECT_LT(dist(box("/Piping1/Straight1").first, straight.first) + dist(box("/Piping1/Straight1").second, straight.second), 1e-6);
    EXPECT_LT(dist(box("/Piping1/Thermo").first, thermo.first), 1e-6);
    EXPECT_EQ(fv::parts_below(at("/"), fv::Reading::Everything).size(), parts) << "nothing built";
    TearDown();
  }
}

// A thermo element in the run's assembly is no piping: the export says it
// leaves it out and writes, without an error, the file the run gives without it.
TEST_F(EditCases, AThermoElementInTheRunIsLeftOutOfItsStressFileWithoutAnError) {
  const std::string start = "/Piping1/Straight1 @ 10,57.15,0";
  ASSERT_EQ(run(kL), 0);
  const std::string bare = exported("/Piping1", start);
  ASSERT_EQ(run(kinds_on("/Piping1/Straight1", "2000,0,57.15", "2000,0,74.295", "", "")), 0);
  ASSERT_FALSE(at("/Piping1/Thermo").is_nil());
  ui_log().clear();
  EXPECT_EQ(exported("/Piping1", start), bare);
  const auto& lines = ui_log().output_box;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Unrecognized Object is ignored ! 'Thermo'"), lines.end());
}

// A designer's assemblies named as the commands name their own: the shells
// and the marker go into the commands' own, and are no piping to the
// pressure or the centre-line model.
TEST_F(EditCases, ACommandsOwnAssembliesAreNeverADesignersOfTheSameName) {
  ASSERT_EQ(run("op elan_ui::create_assembly :owner / :name \"Isolations\"\n"
                "op elan_ui::create_assembly :owner / :name \"Markers\"\n"
                "fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipe_owner pick /Isolations :pipelen 1000 :origin "
                "0,0,0 :zdir dir 1,0,0\ncomplete\n"
                "fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipe_owner pick /Markers :pipelen 1000 :origin "
                "0,500,0 :zdir dir 1,0,0\ncomplete\n"
                "fv_add_isolation :all-p\ncomplete\n"
                "fv_put_label_marker :marker_size 300 :on_part pick /Markers/Straight1 @ 500,500,30.15\ncomplete\n"
                "fv_modify_pressure :pressure 16 :all-p\ncomplete\n"
                "fv_centerline_model :usedia 2 :assy pick /Isolations\ncomplete"),
            0);
  EXPECT_EQ(children("/Isolations"), (std::vector<std::string>{"Straight1"}));
  EXPECT_EQ(children("/Markers"), (std::vector<std::string>{"Straight1"}));
  int shells = 0, markers = 0;
  for (const Value& c : oli::sd_inq_obj_children(at("/"))) {
    if (!oli::sd_inq_command_own_p(c)) continue;
    for (const Value& p : oli::sd_inq_obj_children(c)) {
      if (!oli::sd_inq_item_attribute(p, "FV_ISO", "Id").is_nil()) {
        ++shells;
        EXPECT_TRUE(oli::sd_inq_item_attribute(p, "FV_PRESSURE", "P").is_nil()) << "no pressure on a shell";
      }
      if (oli::sd_inq_item_attribute(p, "FV_INFO", "Typ") == Value("Marker")) ++markers;
    }
  }
  EXPECT_EQ(shells, 2);
  EXPECT_EQ(markers, 1);
}

// A part built in another's place is no dependant of it: a DN50 straight
// from the middle of a DN100 one's axis out square to it stands on it as its
// nozzle, yet taking its place it leaves nothing behind to refuse.
TEST_F(EditCases, APartBuiltInAnothersPlaceStandsOnNothingOfIt) {
  ASSERT_EQ(run("fv_straight :normreihe \"DIN\" :dia1 \"DN100\" :pipelen 2000 :origin 0,0,0 :zdir dir 1,0,0\ncomplete\n"
                "fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 500 :origin 1000,0,0 :zdir dir 0,1,0\ncomplete"),
            0)
      << messages();
  const Value pipe = at("/Straight1"), heir = at("/Straight2");
  const std::vector<fv::Standing> on = fv::standing_on(List{pipe});
  ASSERT_EQ(on.size(), 1U);
  EXPECT_EQ(on.front().kind, fv::Dependant::Nozzle);
  EXPECT_EQ(on.front().top, heir);
  EXPECT_TRUE(fv::standing_on(List{pipe}, List{heir}).empty());
  EXPECT_TRUE(fv::replace_rebuilt(pipe, heir)) << messages();
  EXPECT_FALSE(alive(pipe));
  EXPECT_TRUE(alive(heir));
}

// Only a straight or a part with holes has something standing on it by
// where it lies: what stands on an elbow is what its marks name, found
// without a look at the parts near it; a straight's neighbours are looked at.
TEST_F(EditCases, OnlyWhatStandsOnAStraightOrInHolesIsLookedForAmongThePartsNearIt) {
  ASSERT_EQ(run(kUpright), 0) << messages();
  const struct {
    const char* part;
    bool looks;
  } cases[] = {{"/Piping1/Elbow1", false}, {"/Piping1/Straight2", true}};
  for (const auto& c : cases) {
    const std::uint64_t before = fv::parts_looked_at();
    fv::standing_on(List{at(c.part)});
    EXPECT_EQ(fv::parts_looked_at() > before, c.looks) << c.part;
  }
}

// Parts change only through the host's actions, which ask the rule of what
// stands on them: no module touches the model's objects past them. An edit
// that answers for what stands on its parts itself (an EditScope) names the
// edit of the table it makes and asks the table, and every edit of the table
// is made somewhere.
TEST(StandingSources, PartsChangeOnlyThroughTheHostsActionsAndEditsAskTheTable) {
  using E = fv::Edit;
  const std::map<E, const char*> named{
      {E::Stretch, "Edit::Stretch"},     {E::StretchLeg, "Edit::StretchLeg"}, {E::Unite, "Edit::Unite"},
      {E::Bridge, "Edit::Bridge"},       {E::Split, "Edit::Split"},           {E::TeeInsert, "Edit::TeeInsert"},
      {E::TeeMove, "Edit::TeeMove"},     {E::Rotate, "Edit::Rotate"},         {E::TurnPlaced, "Edit::TurnPlaced"},
      {E::MoveClamp, "Edit::MoveClamp"}, {E::Move, "Edit::Move"},             {E::Delete, "Edit::Delete"},
      {E::Rebuild, "Edit::Rebuild"},     {E::Reshape, "Edit::Reshape"},       {E::TakeOver, "Edit::TakeOver"}};
  static_assert(fv::kEdits.size() == 15, "a new edit is named here");
  const std::regex past_the_host(
      R"(model\(\)\s*\.\s*(remove|change_owner|rename|create_\w+|changed)\s*\(|->\s*placement\b|\.placement\s*=|)"
      R"(contents\s*->\s*body|set_part_change_rule\s*\()");
  const std::regex asks_the_table(R"(carried_with\(|end_moves\(|standing_on\(|cut_through\(|in_gap\(|follow\()");
  const fs::path modules = fs::path(FV_TEST_FIXTURES).parent_path().parent_path() / "modules";
  std::map<E, int> claimed;
  for (const auto& e : fs::recursive_directory_iterator(modules)) {
    const std::string ext = e.path().extension().string();
    if (!e.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
    std::ifstream in(e.path());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string rel = fs::relative(e.path(), modules).generic_string();
    // The rule itself installs what the host asks.
    const bool rule = rel == "shared/fv/standing.cpp" || rel == "shared/fv/standing_rule.cpp";
    if (!rule) {
      std::smatch m;
      EXPECT_FALSE(std::regex_search(text, m, past_the_host))
          << "modules/" << rel << " changes the model past the host's actions: " << m.str();
    }
    for (const auto& [x, name] : named)
      if (text.find(name) != std::string::npos) ++claimed[x];
    if (rule || text.find("EditScope") == std::string::npos) continue;
    EXPECT_TRUE(std::regex_search(text, asks_the_table)) << "modules/" << rel << " answers for what stands on parts "
                                                         << "without asking the table";
    EXPECT_TRUE(std::any_of(named.begin(), named.end(),
                            [&](const auto& n) { return text.find(n.second) != std::string::npos; }))
        << "modules/" << rel << " answers for what stands on parts and names no edit of the table";
  }
  for (const E x : fv::kEdits)
    // The host's rule makes the motions, deletions, rebuilds and reshapes of every other road.
    if (x != E::Move && x != E::Delete && x != E::Rebuild && x != E::Reshape)
      EXPECT_GT(claimed[x], 0) << fv::edit_name(x) << " is made by no command";
}

}  // namespace
