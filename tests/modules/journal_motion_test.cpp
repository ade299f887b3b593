// Every example journal, the journals of layouts that once decided
// differently when turned (tests/fixtures/motion) and plants generated from
// seeds (tests/support/generated_plants.*), run as written and moved
// rigidly, each point typed to 4 decimals: the same parts accepted and
// refused, the same messages and numbers, volumes, attributes and files,
// every body kept on the way read back from STEP valid, and the model of a
// journal that writes STEP read back valid.
// The plain build tries seeds 1-3 on the journals and on plants 1-4 and the
// sample (28, 654, 1499, 2683), the sanitizer build seed 1 and the sample, each
// plant by one of motions 1-3 in turn; the motion sweep
// (scripts/motion-sweep.sh) runs every journal over many more seeds, given by
// FV_MOTION_SEEDS ("first-last"), and as many plants as FV_MOTION_PLANTS
// gives ("first-last").
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/generated_plants.hpp"
#include "support/plant_parts.hpp"
#include "support/journal_motion.hpp"

namespace {

namespace fs = std::filesystem;
using namespace journal_motion;

const fs::path kExamples = fs::path(FV_TEST_FIXTURES) / ".." / ".." / "examples";
const fs::path kLayouts = fs::path(FV_TEST_FIXTURES) / "motion";

// How a journal is moved when not by any motion within 20 m: journals whose
// commands follow the world's vertical are moved by turns in plan and shifts
// only; one that stands at the edge of model space is turned about the
// origin.
struct Setting {
  const char* journal;
  Motions motions;
  double reach;  // mm of shift along each axis
  const char* why;
};
const std::vector<Setting> kSettings{
    {"anchor_near_the_edge", Motions::Plan, 0,
     "the anchor's legs run along global X projected (or Y), and the layout stands 10 m inside model space"},
    {"clamp_halves", Motions::Plan, 20000, "a horizontal clamp's first half lies above the pipe, a rod runs up"},
    {"clamp_halves_on_a_near_vertical_riser", Motions::Plan, 20000, "supports clocked by the pick on a plumb riser"},
    {"demo", Motions::Plan, 20000, "a hanger, and the stress file's vertical axis"},
    {"fv_recognize", Motions::Plan, 20000, "damper feet stand upright as their packages hold them and are only moved"},
    {"hanger_reference_plane", Motions::Plan, 20000, "a horizontal clamp's first half lies above the pipe"},
    {"hanger_square_reference", Motions::Plan, 20000, "a horizontal clamp's first half lies above the pipe"},
    {"hanger_reference_short_leg", Motions::Plan, 100000, "a horizontal clamp's first half lies above the pipe"},
    {"pipe_hangers", Motions::Plan, 20000, "supports hang from above, an anchor's legs run along global X projected"},
    {"rod_on_a_short_legs_straight", Motions::Plan, 20000, "a rod hangs from above"},
    {"riser_on_a_tee_branch", Motions::Plan, 20000, "a rod and a hanger on a riser, which the world's vertical tells"},
    {"stress_ends_2mm_apart", Motions::Plan, 20000, "the stress file's vertical axis"},
    {"stress_ties", Motions::Plan, 20000, "a hanger, and the stress file's vertical axis"},
    {"stress_ties_midway", Motions::Plan, 20000, "a hanger, and the stress file's vertical axis"},
    {"stresslink", Motions::Plan, 20000, "a hanger, and the stress file's vertical axis"},
    {"typed_directions", Motions::Plan, 20000, "a horizontal clamp's first half lies above the pipe"},
};

// Differences the motion shows where the host's rules fix a part's turn in the
// world (no input of the journal turns it), by journal and a pattern of the
// difference's line.
struct Known {
  const char* journal;
  const char* difference;
  const char* why;
};
const std::vector<Known> kKnown{
    {"elbow", "^/Elbow2: centroid", "placed by a point and a direction alone: the workplane rule turns it about its axis"},
    {"fv_flange_valves", "^/Piping1/FValve[23]: centroid",
     "placed by a point and a direction alone: the workplane rule turns it about its axis"},
    {"gearbox_valve_step", "^/FValve1: centroid",
     "placed by a point and a direction alone: the workplane rule turns it about its axis"},
    {"demo", "^/Straight1: faces, edges, vertices",
     "the vessel's outlet is punched in place and meets the shell's seam where the workplane rule put it (the same solid)"},
    {"runs_from_an_elbows_far_end", "^/Piping2/Straight3: centroid",
     "placed at the far end of an elbow clocked by a pick on a rim: the pick's rounding turns the elbow a little, "
     "and the straight the run takes over keeps where it was placed"},
    {"fv_nozzle", "^/Straight1: faces, edges, vertices",
     "the hole is cut in place and meets the straight's seam where the workplane rule put it (the same solid)"},
    {"punch_oblique_nozzle", "^/Straight1: faces, edges, vertices",
     "the hole is cut in place and meets the straight's seam where the workplane rule put it (the same solid)"},
    {"shell_nozzles_saved_and_loaded", "^/Straight1: faces, edges, vertices",
     "the holes are cut in place and meet the shell's seam where the workplane rule put it (the same solid)"},
    {"tee_moved_across_a_punched_hole", "^/Piping1/Straight1: faces, edges, vertices",
     "the hole is cut in place and meets the straight's seam where the workplane rule put it (the same solid)"},
};

struct Journal {
  std::string name;
  fs::path file;
};
void PrintTo(const Journal& j, std::ostream* os) { *os << j.name; }

std::vector<Journal> journals() {
  std::vector<Journal> out;
  for (const fs::path& dir : {kExamples, kLayouts})
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".jou") out.push_back({e.path().stem().string(), e.path()});
  std::sort(out.begin(), out.end(), [](const Journal& a, const Journal& b) { return a.name < b.name; });
  return out;
}

Motion motion_of(const std::string& journal, std::uint64_t seed) {
  for (const Setting& s : kSettings)
    if (journal == s.journal) return Motion::of_seed(seed, s.motions, s.reach);
  return Motion::of_seed(seed, Motions::Tilted);
}

bool known(const std::string& journal, const std::string& difference) {
  for (const Known& k : kKnown)
    if (journal == k.journal && std::regex_search(difference, std::regex(k.difference))) return true;
  return false;
}

// The numbers "first-last" of an environment variable, else the default.
std::vector<std::uint64_t> range(const char* variable, std::vector<std::uint64_t> otherwise) {
  if (const char* s = std::getenv(variable)) {
    std::uint64_t first = 0, last = 0;
    char dash = 0;
    std::istringstream in(s);
    if (in >> first >> dash >> last && dash == '-' && last >= first) {
      std::vector<std::uint64_t> v;
      for (std::uint64_t k = first; k <= last; ++k) v.push_back(k);
      return v;
    }
    ADD_FAILURE() << variable << " is \"first-last\", not \"" << s << "\"";
  }
  return otherwise;
}

std::vector<std::uint64_t> seeds() {
#ifdef FV_SANITIZED_BUILD
  return range("FV_MOTION_SEEDS", {1});
#else
  return range("FV_MOTION_SEEDS", {1, 2, 3});
#endif
}

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The tool itself: what it moves in a journal's text, and what it calls a
// difference.
TEST(JournalMotionTool, TypesEveryPointDirectionAndPickMovedAsADesignerTypesThem) {
  Motion quarter;  // a quarter turn about z, then 100 along x
  quarter.r = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  quarter.t = {100, 0, 0};
  struct Case {
    const char* journal;
    const char* moved;
  };
  const Case cases[] = {
      {"fv_straight :origin 10,20,30 :zdir dir 0,2,0", "fv_straight :origin 80,10,30 :zdir dir -1000,0,0"},
      {"qel_create_polygon_pipe :pnt1 0,0,0 :pntx 1000,0,0\n  1000,1000.00004,0",
       "qel_create_polygon_pipe :pnt1 100,0,0 :pntx 100,1000,0\n  -900,1000,0"},
      {"pick /Straight1 @ 1000,30.15,0 # a pick", "pick /Straight1 @ 69.85,1000,0 # a pick"},
      {"dir :face_normal 1,2,3", "dir :face_normal 98,1,3"},
      {"drag 0,0,-100 drag 250", "drag 0,0,-100 drag 250"},
      {"drag 10,0,0", "drag 0,10,0"},
      {"color 0,0,1 set fv_size 1,2,3", "color 0,0,1 set fv_size 1,2,3"},
      {"op elan_ui::create_workplane :new :name \"W\" :pt_dir :origin 0,0,0 :normal 0,0,1\nop ppg_ui::circle :cen_rad 5,5 3",
       "op elan_ui::create_workplane :new :name \"W\" :pt_dir :origin 100,0,0 :normal 0,0,1000 :u_dir 0,1000,0\n"
       "op ppg_ui::circle :cen_rad 5,5 3"},
      {"op elan::turn :keep_wp :no :keep_profile :no :axis :two_pta 0,0,0 0,0,60 :rotation_angle 1",
       "op elan::turn :keep_wp :no :keep_profile :no :axis :two_pta 100,0,0 100,0,60 :rotation_angle 1"},
      {"op elan::position_pa :part_assembly /P :rotate :axis :pt_dir 1,0,0 1,0,0 :rotation_angle 1",
       "op elan::position_pa :part_assembly /P :rotate :axis :pt_dir 100,1,0 0,1000,0 :rotation_angle 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(moved_journal(c.journal, quarter), c.moved) << c.journal;
  EXPECT_THROW(moved_journal("op elan_ui::create_workplane :new :on_axis :c_face /P @ 1,2,3 :v_axis", quarter),
               std::runtime_error)
      << "a workplane whose axes come from the world cannot be moved";
}

TEST(JournalMotionTool, CallsWhatDidNotMoveOrChangedADifference) {
  Motion quarter;
  quarter.r = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  quarter.t = {100, 0, 0};
  Outcome a;
  a.shown = {"pick /S @ 1000,0,0 lies 2.0 mm off", "Len 1200", "D 54.5", "No part at the open end 1000,0,-58 !"};
  Record straight;
  straight.path = "/Straight1";
  straight.kind = "part";
  straight.counts = {3, 3, 2};
  straight.size = 522949.5;
  straight.centroid = Point3{500, 0, 0};
  straight.moments = {1, 2, 3};
  straight.values = {{"FV_INFO/Dy", host::Value(60.3)}};
  a.objects = {straight};
  Outcome moved = a;
  moved.shown[0] = "pick /S @ 100,1000,0 lies 2.0 mm off";
  moved.shown[3] = "No part at the open end 100,1000,-58.01 !";  // printed to hundredths
  moved.objects[0].centroid = Point3{100, 500, 0.0004};
  EXPECT_TRUE(differences(a, moved, quarter).empty()) << differences(a, moved, quarter).front();

  struct Case {
    const char* what;
    std::function<void(Outcome&)> change;
  };
  const Case cases[] = {
      {"a point moved astray", [](Outcome& o) { o.shown[0] = "pick /S @ 100,1000,0.05 lies 2.0 mm off"; }},
      {"another number", [](Outcome& o) { o.shown[1] = "Len 1201"; }},
      {"a number not snapped", [](Outcome& o) { o.shown[2] = "D 54.500000000000014"; }},
      {"a part left where it stood", [](Outcome& o) { o.objects[0].centroid = Point3{500, 0, 0}; }},
      {"another solid", [](Outcome& o) { o.objects[0].moments[0] = 1.1; }},
      {"another attribute", [](Outcome& o) { o.objects[0].values[0].second = host::Value(60.4); }},
      {"a part more", [](Outcome& o) { o.objects.push_back(o.objects[0]), o.objects.back().path = "/Straight2"; }},
      {"a refused input more", [](Outcome& o) { ++o.errors; }},
  };
  for (const Case& c : cases) {
    Outcome other = moved;
    c.change(other);
    EXPECT_FALSE(differences(a, other, quarter).empty()) << c.what;
  }
}

// A part a pick on a pipe clocks may stand turned about the pipe's axis by
// what the pick allows, and otherwise where it was moved: a support's spring
// 551 mm above a DN25 straight along x, whose pick allows 1.03e-5 rad.
TEST(JournalMotionTool, AllowsAPartAPickClocksItsTurnAboutThePipeAndNoMore) {
  Motion quarter;
  quarter.r = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  quarter.t = {100, 0, 0};
  const Clocked copy = Clocked::by_pick("/Support1_1", {0, 0, 0}, {1, 0, 0}, 16.85, 0);
  ASSERT_NEAR(copy.turn, 1.033e-5, 1e-8);
  auto outcome = [](const std::string& path, const Point3& centroid) {
    Record spring;
    spring.path = path;
    spring.kind = "part";
    spring.centroid = centroid;
    Outcome o;
    o.objects = {spring};
    return o;
  };
  struct Case {
    const char* what;
    std::string path;
    double turn;
    Point3 shift;
    bool alike;
  };
  const Case cases[] = {
      {"turned by most of what the pick allows", "/Support1_1/Spring1", 0.9 * copy.turn, {0, 0, 0}, true},
      {"turned the other way, and shifted within the typed tolerance", "/Support1_1/Spring1", -0.9 * copy.turn,
       {0, 1.5e-3, 1.5e-3}, true},
      {"turned half as far again as the pick allows", "/Support1_1/Spring1", 1.5 * copy.turn, {0, 0, 0}, false},
      {"shifted along the pipe by what the turn allows", "/Support1_1/Spring1", 0, {0, 5e-3, 0}, false},
      {"lifted by what the turn allows", "/Support1_1/Spring1", 0, {0, 0, 5e-3}, false},
      {"a part of another support turned", "/Support1/Spring1", 0.9 * copy.turn, {0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    // Moved with the plant to 100,500,551, then turned about the moved axis (along y) and shifted.
    const Point3 at{100 + 551 * std::sin(c.turn) + c.shift.x, 500 + c.shift.y, 551 * std::cos(c.turn) + c.shift.z};
    EXPECT_EQ(differences(outcome(c.path, {500, 0, 551}), outcome(c.path, at), quarter, {copy}).empty(), c.alike)
        << c.what;
  }
}

// A vertical hanger's clamp on a DN25 straight share-copied by Move Clamp
// onto another DN25 straight bridged from two placed by directions, picked
// on its top: moved, the pick and the axis stand apart square to it by what
// typing each to 4 decimals leaves, which over the pipe's 16.85 mm radius
// turns the copy about the pipe and its spring aside beyond the typed
// tolerance; the copy is clocked by that pick, and decides nothing else
// otherwise.
TEST(JournalMotionTool, TakesAMovedClampCopyTurnedAsItsPickAllows) {
  const std::string journal =
      "fv_straight :normreihe \"DIN\" :dia1 \"DN25\" :pipelen 2500 :origin 300,-609.6,2350 :zdir dir 0,1,0\n"
      "complete\n"
      "fv_pipe_hanger_vertical :pipe pick /Straight1 @ 300,635.2,2366.85\n"
      "complete\n"
      "fv_straight :normreihe \"DIN\" :dia1 \"DN25\" :pipe_owner pick / :pipelen 1100 :origin 14000,17000,0 "
      ":zdir dir 1,0,0\n"
      "  :next :pipelen 600 :origin 15500,17000,0 :zdir dir 1,0,0\n"
      "complete\n"
      "fv_bridge_unite_pipe :aface1 pick /Straight2 @ 14550,17016.85,0 :aface2 pick /Straight3 @ 15800,17016.85,0\n"
      "complete\n"
      "fv_move_clamp :apart pick /Support1/Clamp1 :cylface pick /Straight2 @ 15190,17000,16.85\n"
      "complete\n";
  const Motion m = Motion::of_seed(28, Motions::Plan);  // a motion under which the turn shows
  const Clocked copy = Clocked::by_pick("/Support1_1", {14000, 17000, 0}, {1, 0, 0}, 16.85, kTypedTurn * 2100);
  const Outcome a = run(journal, "clamp.jou"), b = run(moved_journal(journal, m), "clamp.jou");
  ASSERT_EQ(a.errors, 0);
  ASSERT_TRUE(std::any_of(a.objects.begin(), a.objects.end(),
                          [](const Record& r) { return r.path == "/Support1_1/Spring1"; }));
  std::string found;
  for (const std::string& d : differences(a, b, m)) found += "\n  " + d;
  EXPECT_NE(found.find("/Support1_1/Spring1: centroid"), std::string::npos) << "the pick's turn no longer shows:" << found;
  found.clear();
  for (const std::string& d : differences(a, b, m, {copy})) found += "\n  " + d;
  EXPECT_TRUE(found.empty()) << m.text << ":" << found;
}

// A part's volume, centroid and principal moments are measured as they are
// wherever it stands: a small solid shifted as far out as model space reaches,
// and a straight whose nozzle hole is bounded by fitted curves, turned.
TEST(JournalMotionTool, MeasuresAPartAsItIsWhereverItStands) {
  struct Case {
    const char* what;
    std::string journal;
    Motion motion;
  };
  Motion far;
  far.t = {0, 9.5e6, -9.5e6};
  const Case cases[] = {
      {"an elbow far out", "fv_elbow :normreihe \"DIN\" :dia1 \"DN25\" :ang1 90 :origin 0,0,0 :zdir dir 1,0,0\ncomplete\n", far},
      {"a punched straight turned",
       "fv_straight :normreihe \"DIN\" :dia1 \"DN80\" :pipelen 1574 :origin 0,0,0 :zdir dir 0,-1,0\ncomplete\n"
       "fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 440 :insert_to_part pick /Straight1 @ 0,-1200,-44.45 "
       ":punch-hole\ncomplete\n",
       Motion::of_sweep(5, Motions::Tilted, {-1000, -1600, -500}, {500, 0, 500})},
  };
  for (const Case& c : cases) {
    const Outcome a = run(c.journal, "part.jou"), b = run(moved_journal(c.journal, c.motion), "part.jou");
    ASSERT_FALSE(a.objects.empty()) << c.what;
    for (const std::string& d : differences(a, b, c.motion))
      EXPECT_EQ(d.find("faces, edges, vertices"), 0u) << c.what << ": " << d;  // the hole may meet the seam elsewhere
  }
}

class JournalMotion : public ::testing::TestWithParam<Journal> {};

TEST_P(JournalMotion, DecidesAlikeWhereverItIsMoved) {
  const Journal& j = GetParam();
  const std::string text = read(j.file);
  // A journal that writes the model to STEP has its model read back too.
  const bool exports = std::regex_search(text, std::regex("(^|\n)export-step "));
  const Outcome as_written = run(text, j.name + ".jou", exports);
  for (const std::string& why : as_written.invalid_read_back) ADD_FAILURE() << j.name << ": " << why;
  for (const std::uint64_t seed : seeds()) {
    const Motion m = motion_of(j.name, seed);
    const std::string moved = moved_journal(text, m);
    const Outcome outcome = run(moved, j.name + ".jou", exports);
    std::string found;
    int count = 0;
    for (const std::string& d : differences(as_written, outcome, m))
      if (!known(j.name, d) && ++count <= 12) found += "\n  " + d;
    EXPECT_EQ(count, 0) << j.name << " " << m.text << ":" << found << "\nthe moved journal:\n" << moved;
  }
}

INSTANTIATE_TEST_SUITE_P(Journals, JournalMotion, ::testing::ValuesIn(journals()),
                         [](const ::testing::TestParamInfo<Journal>& info) {
                           std::string n = info.param.name;
                           std::replace_if(n.begin(), n.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                           return n;
                         });

// The demo moved by general motions, tilted too, its directions typed as unit
// vectors to 4 decimals: every input is accepted and the same parts are made. Its hangers hang by gravity and the stress file's
// vertical is the world's, so figures are left to the motions in plan above.
TEST(DemoMotion, BuildsThePlantTiltedAsAlongTheAxes) {
  const std::string text = read(kExamples / "demo.jou");
  const auto parts = [](const Outcome& o) {
    std::vector<std::string> paths;
    for (const Record& r : o.objects)
      if (r.kind == "part") paths.push_back(r.path);
    return paths;
  };
  const Outcome as_written = run(text, "demo.jou");
  ASSERT_EQ(as_written.errors, 0);
  for (const std::uint64_t seed : range("FV_DEMO_SEEDS", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10})) {
    Motion m = Motion::of_seed(seed, Motions::Tilted);
    m.direction_decimals = 4;
    const Outcome moved = run(moved_journal(text, m), "demo.jou");
    std::string refused;
    for (const std::string& s : moved.refused) refused += "\n  " + s;
    EXPECT_EQ(moved.errors, 0) << m.text << ":" << refused;
    EXPECT_EQ(parts(moved), parts(as_written)) << m.text;
  }
}

// ------------------------------------------------------------------ generated plants

// The plants the suite moves: five whose commands are every command the
// generator writes and whose constructions every construction (the layouts off
// the axes typed to 4 decimals, the edits after what stands on the parts and
// the chains from ends reached through other parts among them), so that a
// sample fit for two cores still writes them all.
const std::vector<std::uint64_t> kSample{28, 654, 1499, 2683};

// The generator itself: a seed is one plant, and the suite's sample uses every
// command the plants are made to combine and writes every construction.
TEST(PlantGenerator, WritesTheSamePlantForASeedAndTheSampleUsesEveryCommand) {
  EXPECT_EQ(generated_plants::plant(7).journal, generated_plants::plant(7).journal);
  EXPECT_NE(generated_plants::plant(7).journal, generated_plants::plant(8).journal);
  std::set<std::string> used, made;
  bool four = false;
  for (const std::uint64_t seed : kSample) {
    const generated_plants::Plant p = generated_plants::plant(seed);
    used.insert(p.commands.begin(), p.commands.end());
    made.insert(p.constructions.begin(), p.constructions.end());
    four = four || (p.decimals == 4 && p.constructions.count("a run continued along a straight typed by a unit direction"));
  }
  EXPECT_TRUE(four) << "no plant of the sample lays out off the axes with directions typed to 4 decimals";
  for (const std::string& c : generated_plants::every_command())
    EXPECT_TRUE(used.count(c)) << c << " in no plant of the sample";
  for (const std::string& c : generated_plants::every_construction())
    EXPECT_TRUE(made.count(c)) << c << " in no plant of the sample";
}

// A direction the generator takes from a pick turns, moved, by the typed
// pick's rounding and by the end's own stray, both over the pipe's radius: at
// the end of a DN200 straight placed 4 m from its typed origin by a typed
// direction (a bridged straight's) a right-angled elbow would carry its next
// part out of the drift, at the end of a run's straight (typed points) not.
TEST(PlantGenerator, BendsNoElbowTowardsAPickWhereTheEndStraysTooFar) {
  using namespace generated_plants::plan;
  const PipeType& din = tables().types[0];
  const End steady{"/Straight1", "/", {4000, 0, 0}, kX, &din, "DN200", din.size("DN200")->od};
  const End stray = Chains::placed_by_directions(steady, 4000);
  auto right_angles = [](const End& e) {
    int n = 0;
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
      Writer w(seed);
      Chains(w).elbow(e, 3);
      n += w.text_.find(":ang1 90 ") != std::string::npos;
    }
    return n;
  };
  EXPECT_GT(right_angles(steady), 0);
  EXPECT_EQ(right_angles(stray), 0);
}

// A run's end points along its last leg, between two typed corners: moved,
// their rounding turns it by up to twice a typed point's over the leg, so a
// part placed along it strays by that over its lever. At the end of a DN25
// run whose last leg is the 76 mm of two elbows back to back no straight goes
// farther than the drift allows; after a leg of 1650 any does.
TEST(PlantGenerator, TurnsARunsEndByItsLastLegsRoundingOverTheLever) {
  using namespace generated_plants::plan;
  const PipeType& din = tables().types[0];
  const PipeSize& dn25 = *din.size("DN25");
  static const std::regex corners(R"(:pntx((?: -?[0-9.]+,-?[0-9.]+,-?[0-9.]+)+))");
  int runs = 0;
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    Writer w(seed);
    const std::vector<End> ends = Chains(w).run({0, 0, 0}, din, dn25, 3);
    std::smatch m;
    if (ends.empty() || !std::regex_search(w.text_, m, corners)) continue;
    std::vector<Point3> at{{0, 0, 0}};
    std::istringstream in(m[1].str());
    for (std::string p; in >> p;) {
      Point3 q{};
      std::sscanf(p.c_str(), "%lf,%lf,%lf", &q.x, &q.y, &q.z);
      at.push_back(q);
    }
    const Point3 a = at[at.size() - 2], b = at.back();
    EXPECT_NEAR(ends.back().tilt, 2 * Chains::kTyped / std::hypot(b.x - a.x, b.y - a.y, b.z - a.z), 1e-15) << seed;
    ++runs;
  }
  EXPECT_GT(runs, 0);
  auto longest_straight = [&](double leg) {
    double longest = 0;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
      Writer w(seed);
      End e{"/Piping1/Straight2", "/Piping1", {0, 0, 0}, kX, &din, "DN25", dn25.od};
      e.tilt = 2 * Chains::kTyped / leg;
      Chains(w).straight(e, 3);
      std::smatch m;
      if (std::regex_search(w.text_, m, std::regex(R"(^fv_straight .*:pipelen ([0-9.]+))")))
        longest = std::max(longest, std::stod(m[1].str()));
    }
    return longest;
  };
  EXPECT_LE(longest_straight(2 * dn25.r), Chains::kDrift * (2 * dn25.r) / (2 * Chains::kTyped));
  EXPECT_GT(longest_straight(1650), 1000);
}

// Every clamp copy the generator leaves clocked by its pick (Move Clamp with
// no screw face to turn it by) is one the motion test allows that pick's turn,
// as is every thermo element it places (the supports on risers besides).
TEST(PlantGenerator, AllowsEveryClampCopyItsPickClocksThatPicksTurn) {
  int copies = 0;
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    const generated_plants::Plant p = generated_plants::plant(seed);
    std::istringstream in(p.journal);
    std::size_t clocked = 0, thermo = 0;
    for (std::string line; std::getline(in, line);) {
      clocked += line.rfind("fv_move_clamp ", 0) == 0 && line.find(":planface") == std::string::npos;
      thermo += line.rfind("fv_position_thermo_element ", 0) == 0;
    }
    // A copy is named after its holder ("Support1_1"), a riser's holder and a thermo element not.
    const auto named = [&](const char* prefix, bool copy) {
      return static_cast<std::size_t>(std::count_if(p.clocked.begin(), p.clocked.end(), [&](const Clocked& c) {
        const std::string base = c.path.substr(c.path.rfind('/') + 1);
        return base.rfind(prefix, 0) == 0 && (base.find('_') != std::string::npos) == copy;
      }));
    };
    EXPECT_EQ(named("Support", true), clocked) << p.name;
    EXPECT_EQ(named("Thermo", false), thermo) << p.name;
    for (const Clocked& c : p.clocked) EXPECT_GT(c.turn, 0) << p.name << " " << c.path;
    copies += static_cast<int>(clocked);
  }
  EXPECT_GT(copies, 0);
}

// The stress file names an anchor fixed along one axis by a world axis near
// its legs, which a turn in plan changes: no plant exports one.
TEST(PlantGenerator, ExportsNoStressFileOfAPlantWithAnAnchorFixedAlongOneAxis) {
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    const std::string j = generated_plants::plant(seed).journal;
    const bool axis = j.find(":x-fix :on") != std::string::npos || j.find(":y-fix :on") != std::string::npos;
    EXPECT_FALSE(axis && j.find("fv_export_to_stresslink") != std::string::npos) << "plant_" << seed;
  }
}

std::vector<std::uint64_t> plants() {
#ifdef FV_SANITIZED_BUILD
  return range("FV_MOTION_PLANTS", kSample);
#else
  std::vector<std::uint64_t> plain{1, 2, 3, 4};
  plain.insert(plain.end(), kSample.begin(), kSample.end());
  return range("FV_MOTION_PLANTS", plain);
#endif
}

// The difference the host's rules fix in the world in a generated plant: a
// punched hole meeting a straight's seam (as for the nozzle journals above).
bool punched_seam(const generated_plants::Plant& p, const std::string& difference) {
  for (const std::string& path : p.punched)
    if (difference.rfind(path + ": faces, edges, vertices", 0) == 0) return true;
  return false;
}

// What a plant builds that the host's rule for typed directions forbids: a
// solid too small to be a part (an elbow of an angle, a piece of a gap the
// rule calls nothing), a part the plant's typed directions placed elsewhere
// than along the axes (at the far end of a straight picked half-way) or with
// other faces (a lug typed flush kept apart), one line each.
std::vector<std::string> against_the_rule(const generated_plants::Plant& p, const Outcome& o, const Motion& m = {}) {
  constexpr double kSliver = 5;  // mm3: the smallest part a plant makes, a gasket or nut, holds hundreds
  std::vector<std::string> out;
  std::map<std::string, const Record*> by_path;
  for (const Record& r : o.objects) {
    by_path[r.path] = &r;
    // A component of the plant (a command's own marker bodies are as small as they like).
    const bool component = std::any_of(r.values.begin(), r.values.end(), [](const auto& v) { return v.first == "FV_INFO/Typ"; });
    if (component && r.counts[0] > 0 && r.size < kSliver)
      out.push_back(r.path + ": a solid of " + std::to_string(r.size) + " mm3");
  }
  for (const generated_plants::Expected& e : p.expected) {
    const auto it = by_path.find(e.path);
    if (it == by_path.end()) {
      out.push_back(e.path + ": not made");
      continue;
    }
    const Record& r = *it->second;
    auto distance = [](const Point3& a, const Point3& b) {
      return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
    };
    if (e.faces == 0 && r.centroid && distance(*r.centroid, m.point(e.near)) >= distance(*r.centroid, m.point(e.far)))
      out.push_back(e.path + ": stands at the far end of the straight picked half-way");
    if (e.faces > 0 && r.counts[0] != e.faces)
      out.push_back(e.path + ": " + std::to_string(r.counts[0]) + " faces, not " + std::to_string(e.faces));
  }
  return out;
}

class PlantMotion : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(PlantMotion, DecidesAlikeWhereverItIsMoved) {
  const generated_plants::Plant p = generated_plants::plant(GetParam());
  const Outcome as_written = run(p.journal, p.name + ".jou", true);
  for (const std::string& why : as_written.invalid_read_back) ADD_FAILURE() << p.name << ": " << why;
  std::string said;
  for (const std::string& s : as_written.shown) said += "\n  " + s;
  // The inputs the plant refuses on purpose are refused, as often as it does
  // so, and are its only errors (a refusal's message counts as one).
  std::map<std::string, long> intended;
  for (const std::string& text : p.refusals) ++intended[text];
  long counted = 0;
  for (const auto& [text, times] : intended) {
    EXPECT_EQ(std::count(as_written.shown.begin(), as_written.shown.end(), text), times)
        << p.name << ": \"" << text << "\" not shown as often as the plant asks for it";
    counted += std::min(times, static_cast<long>(std::count(as_written.refused.begin(), as_written.refused.end(), text)));
  }
  // The assembly-wide dimensions and centre lines refuse the parts they leave out
  // (a straight beside no elbow, a tee), and the stress export a reducing tee's
  // branch that no pipe of its size continues (its stub has no section): those
  // refusals too.
  counted += std::count_if(as_written.shown.begin(), as_written.shown.end(), [](const std::string& s) {
    return s == "Not programmed yet " || s == "Object other than Elbow oir straight is ignored !" ||
           (s.rfind("*** Error: No pipe section for ", 0) == 0 && s.find(" of '") != std::string::npos &&
            s.find("/Tee") != std::string::npos);
  });
  ASSERT_EQ(as_written.errors - counted, 0) << p.name << " fails as written, a fault of the generator:" << said << "\n"
                                             << p.journal;
  std::string wrong;
  for (const std::string& w : against_the_rule(p, as_written)) wrong += "\n  " + w;
  EXPECT_TRUE(wrong.empty()) << p.name << " as written:" << wrong;
#ifdef FV_SANITIZED_BUILD
  // Each plant of the sample by one of motions 1-3 in turn: every kind of motion, and the runs of two plants.
  const auto at = std::find(kSample.begin(), kSample.end(), GetParam()) - kSample.begin();
  const std::vector<std::uint64_t> motions = range("FV_MOTION_SEEDS", {1 + static_cast<std::uint64_t>(at) % 3});
#else
  const std::vector<std::uint64_t> motions = seeds();
#endif
  for (const std::uint64_t seed : motions) {
    const Motion m = Motion::of_sweep(seed, p.motions, p.low, p.high);
    const std::string moved = moved_journal(p.journal, m);
    const Outcome outcome = run(moved, p.name + ".jou", true);
    std::string found;
    int count = 0;
    for (const std::string& d : differences(as_written, outcome, m, p.clocked))
      if (!punched_seam(p, d) && ++count <= 12) found += "\n  " + d;
    for (const std::string& w : against_the_rule(p, outcome, m))
      if (++count <= 12) found += "\n  moved, " + w;
    EXPECT_EQ(count, 0) << p.name << " " << m.text << ":" << found << "\nthe moved journal:\n" << moved;
  }
}

INSTANTIATE_TEST_SUITE_P(Generated, PlantMotion, ::testing::ValuesIn(plants()),
                         [](const ::testing::TestParamInfo<std::uint64_t>& info) {
                           return "plant_" + std::to_string(info.param);
                         });

}  // namespace
