// Plants of tests/fixtures/motion drawn along the world axes and typed again
// where a designer found them deciding otherwise, each moved by one fixed
// rigid motion (the motion test tries random ones): the two runs must decide
// alike.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/journal_motion.hpp"

namespace {

namespace fs = std::filesystem;
using journal_motion::Motion;
using journal_motion::Point3;

// A turn by degrees about the axis through the origin, then the shift.
Motion turned(const Point3& axis, double degrees, const Point3& shift) {
  const double n = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
  const double x = axis.x / n, y = axis.y / n, z = axis.z / n, a = degrees * M_PI / 180;
  const double c = std::cos(a), s = std::sin(a), k = 1 - c;
  Motion m;
  m.r = {c + x * x * k,     x * y * k - z * s, x * z * k + y * s, y * x * k + z * s, c + y * y * k,
         y * z * k - x * s, z * x * k - y * s, z * y * k + x * s, c + z * z * k};
  m.t = shift;
  m.text = "turned " + std::to_string(degrees) + " degrees";
  return m;
}

// The motion that takes the world's axes to the frame at origin with z along
// z_dir and x along x_dir's part square to it.
Motion framed(const Point3& origin, const Point3& z_dir, const Point3& x_dir) {
  const auto unit = [](const Point3& v) {
    const double n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return Point3{v.x / n, v.y / n, v.z / n};
  };
  const Point3 z = unit(z_dir);
  const double k = x_dir.x * z.x + x_dir.y * z.y + x_dir.z * z.z;
  const Point3 x = unit({x_dir.x - k * z.x, x_dir.y - k * z.y, x_dir.z - k * z.z});
  const Point3 y{z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x};
  Motion m;
  m.r = {x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z};
  m.t = origin;
  m.text = "framed";
  return m;
}

// The motion with every direction typed as a unit vector to 4 decimals, as a
// designer copies one from a drawing (0.866,0.5,0 for 30 degrees), and the
// positions found through them standing within `stray` mm of where the
// motion puts them.
Motion typed_to_4_decimals(Motion m, double stray) {
  m.direction_decimals = 4;
  m.stray = stray;
  m.text += ", directions typed to 4 decimals";
  return m;
}

// The journal with every direction after `dir` typed as a unit vector to 6
// decimals, as a designer types one.
std::string unit_directions(const std::string& text) {
  static const std::regex dir(R"(dir (-?[0-9.]+),(-?[0-9.]+),(-?[0-9.]+))");
  std::string out;
  auto at = text.cbegin();
  for (std::sregex_iterator it(text.begin(), text.end(), dir), end; it != end; ++it) {
    const double x = std::stod((*it)[1]), y = std::stod((*it)[2]), z = std::stod((*it)[3]);
    const double n = std::sqrt(x * x + y * y + z * z);
    std::string typed = "dir ";
    for (const double c : {x / n, y / n, z / n}) {
      std::ostringstream s;
      s << std::fixed << std::setprecision(6) << std::round(c * 1e6) / 1e6 + 0.0;
      std::string t = s.str();
      t.erase(t.find_last_not_of('0') + 1);
      if (t.back() == '.') t.pop_back();
      typed += (typed.size() > 4 ? "," : "") + (t == "-0" ? std::string("0") : t);
    }
    out.append(at, (*it)[0].first) += typed;
    at = (*it)[0].second;
  }
  return out.append(at, text.cend());
}

struct Case {
  const char* journal;  // in tests/fixtures/motion
  Motion motion;
  const char* fault;           // what the moved plant did
  const char* moved = nullptr;  // the moved plant as the designer typed it, else typed by moved_journal
  const char* only = nullptr;   // the differences that count (a pattern), else every one
  bool unit_directions = false;  // its directions typed as unit vectors to 6 decimals
  const char* as = nullptr;      // how it is typed again, for a journal tried more than once
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.journal << (c.as ? "_" : "") << (c.as ? c.as : ""); }

// Layouts a designer draws off the axes, whose directions 4 decimals do not
// hold: 30 degrees in plan (typed 0.866,0.5,0); x along a space diagonal
// (0.5774,0.5774,0.5774) with y across it (-0.4082,-0.4082,0.8165); turned
// and tilted by odd angles (x typed 0.9733,0.1932,0.1239).
Motion in_plan(const Point3& at) { return turned({0, 0, 1}, 30, at); }
Motion on_the_diagonal(const Point3& at) { return framed(at, {1, -1, 0}, {1, 1, 1}); }
Motion turned_and_tilted(const Point3& at) { return turned({0.3, -0.6, 1}, 13.7, at); }
// Turned so that the straight's typed direction, tilted away from the tee's
// pick, puts its end 2.4e-3 mm beyond where the tee's last step lands.
Motion beyond_the_step(const Point3& at) { return turned({0.3, -0.6, 1}, 190.4, at); }
const Point3 kHere{0, 0, 0}, kFarOut{1234567.8912, -2345678.9123, 345678.1234};

const std::vector<Case> kCases{
    {"anchor_near_the_edge", turned({0, 0, 1}, 37.309477356974483, {0, 0, 0}),
     "the pick on the rim a straight shares with its elbow took the elbow, whose faces lay nearer by float noise "
     "10 m inside model space: the anchor stood on the other part"},
    {"typed_directions", turned({0, 0, 1}, 199.9, {1234.5678, -9876.5432, 0}),
     "ends and axes found through directions typed to 6 decimals were compared at 1e-3 mm: the hanger's reference "
     "plane was refused (\"Please select a reference plane to measure from !\"), the unite found no common end, the "
     "bridge no common axis, the nozzle's and the tee's reference straight and pipe were refused",
     nullptr, nullptr, true},
    {"ends_through_typed_directions", turned({0, 0, 1}, 199.9, {1234.5678, -9876.5432, 0}),
     "the end of a straight placed by a direction typed to 6 decimals lay 2.8e-3 mm off the run's free end it was "
     "placed at, and the neighbour and part look-ups compared ends at 1e-3 mm: both runs' last straights were "
     "stretched, leaving the straight at their end behind",
     nullptr, nullptr, true},
    {"rod_on_a_short_legs_straight",
     turned({0, 0, 1}, 174.29082723724352, {9915179.364579631, -9842768.991388239, 9639272.9180197921}),
     "the rod's straight ran along the run's 76 mm leg, 1.2e-6 rad off its typed line: over the 832 mm of the "
     "reference straight the plane across it strayed 1.02e-3 mm from square, and it was refused (\"Please select a "
     "reference plane to measure from !\")"},
    {"hanger_square_reference", turned({0, 0, 1}, -71.87094029384352, {96249.4562, -29396.4364, -52080.1426}),
     "a trial plane through the straight's end crossed it by float noise, and the section of the pipe on one "
     "square to it within float noise had no edge (\"Distance is too much !\")"},
    {"studs_valve_flange",
     turned({-0.7312715117751976, 0.6948674738744653, 0.5275492379532281}, 91.8248492661918,
            {-9452192.488982515, -9430318.594544552, 9318771.917354846}),
     "the flange distance, 42 as written, measured 42.0000000014 9.4e6 mm out: studs 80 long, not 75",
     nullptr, "^/Piping1/(Stud_bolt|Nut)[^:]*: (volume|centroid)"},
    {"move_clamp_on_top", turned({0, 0, 1}, 90, {0, 0, 0}),
     "the clamp's clock came from the middle of its ring's circle, where the seam lies: with the ring drawn on a "
     "workplane of point and normal alone the copy landed half a turn off",
     "#\n#\n"
     "fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 1000 :origin -500,0,0 :zdir dir 0,1,0\n"
     "complete\n"
     "op elan_ui::create_assembly :owner / :name \"Support1\"\n"
     "op elan_ui::create_part :owner /Support1 :name \"Clamp\"\n"
     "op elan_ui::create_workplane :new :name \"Ring_wp\" :pt_dir :origin -1500,0,0 :normal 0,1,0\n"
     "op ppg_ui::circle :cen_rad 0,0 50\n"
     "op ppg_ui::circle :cen_rad 0,0 30.15\n"
     "op elan::extrude :auto_direction :yes :keep_wp :no :sel_part /Support1/Clamp :distance 40\n"
     "op elan_ui::create_part :owner / :name \"Lug\"\n"
     "op elan_ui::create_workplane :new :name \"Lug_wp\" :pt_dir :origin 0,0,40 :normal 0,0,1\n"
     "op ppg_ui::rectangle -1510,10 -1490,30\n"
     "op elan::extrude :auto_direction :yes :keep_wp :no :sel_part /Lug :distance 40\n"
     "op elan::unite_3d :keep_tools :no :blank /Support1/Clamp :tools /Lug\n"
     "fv_recognize_clamp :face1 pick /Support1/Clamp @ -1540,0,0 :face2 pick /Support1/Clamp @ -1540,40,0\n"
     "complete\n"
     "fv_move_clamp :apart pick /Support1/Clamp :cylface pick /Straight1 @ -500,400,30.15\n"
     "complete\n"},
    {"pump_counter_flange",
     framed({12345.6789, -2345.6781, 120.5}, {0.5747, -0.3829, 0.7233}, {-0.3901, 0.6487, 0.6534}),
     "X typed as a unit vector to 4 decimals stands 2.7e-5 rad off square to Z: \"The X direction must be square to "
     "the Z direction !\", no pump",
     "#\n#\n"
     "fv_pump :pump_table table-select \"FV_PUMP_D\" 5 9 :origin 12345.6789,-2345.6781,120.5 "
     ":zdir dir 0.5747,-0.3829,0.7233 :basedir dir -0.3901,0.6487,0.6534\n"
     "complete\n"
     "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN25\" "
     ":connection_part pick /Pump1 @ 12421.4046,-2301.0513,764.191\n"
     "complete\n"
     "fv_flange_add_screws :rotpart1 pick /Flange1 :rotpart2 pick /Pump1 :bolt-type-p\n"
     "complete\n"},
    {"clamp_halves_on_a_near_vertical_riser", turned({0, 0, 1}, 71, kFarOut),
     "the riser typed 5e-5 rad off plumb was taken for a sloped pipe: its supports were clocked level across the "
     "lean, whose azimuth the rounding of the moved direction turns, and the rod's clamp halves and rod turned with "
     "it"},
};

// The layouts designers typed off the world axes, their directions as unit
// vectors to 4 decimals, where they stand and far out: ends, axes and faces
// found through those directions are judged as along the axes.
const std::vector<Case> kTypedTo4Decimals{
    {"runs_along_typed_straights", typed_to_4_decimals(in_plan(kHere), 0.5),
     "the run's leg from the straight's end strayed 1.5e-5 rad from its line: an elbow of 0.0017 degrees and 2.5 mm3 "
     "between them; the workplane's foot strayed off the run's line: an elbow of 1.25 mm3; and the target pipe stood "
     "1.3e-5 rad off square to the run: \"Selected object ist not perpendicular to the running direction !\"",
     nullptr, nullptr, false, "turned_in_plan"},
    {"runs_along_typed_straights", typed_to_4_decimals(on_the_diagonal(kFarOut), 0.5),
     "as turned in plan", nullptr, nullptr, false, "on_a_space_diagonal_far_out"},
    {"tee_reference_straight", typed_to_4_decimals(on_the_diagonal(kHere), 0.5),
     "the reference straight along 0.4082,0.4082,-0.8165 stood 8e-5 rad off square to the tee's straight along the "
     "diagonal: \"This straight cannot be used for positioning ! It doesn't lay perpendicular to the selected "
     "straight !\"",
     nullptr, nullptr, false, "on_a_space_diagonal"},
    {"typed_directions", typed_to_4_decimals(in_plan(kFarOut), 1.5),
     "the hanger's, the nozzle's and the tee's reference straights and pipes, the unite's common end and the "
     "bridge's axis were refused", nullptr, nullptr, false, "turned_in_plan_far_out"},
    {"picks_midway_on_placed_straights", typed_to_4_decimals(turned_and_tilted(kHere), 0.5),
     "the pick half-way lay 0.0016 mm nearer the far end, whose place the direction's rounding carried over 1 m: the "
     "valve, flange, cap and elbow stood at the far end", nullptr, nullptr, false, "turned_and_tilted"},
    {"picks_midway_on_placed_straights", typed_to_4_decimals(turned_and_tilted(kFarOut), 0.5),
     "as where it stands", nullptr, nullptr, false, "turned_and_tilted_far_out"},
    {"picks_on_joints", typed_to_4_decimals(in_plan(kHere), 0.5),
     "the second straight typed on the first one's line began 0.06 mm from its end: the unite picked on their rim "
     "took the second straight twice (\"Both parts must be different straight pipes !\")",
     nullptr, nullptr, false, "turned_in_plan"},
    {"tee_steps_onto_the_end", typed_to_4_decimals(beyond_the_step(kFarOut), 0.5),
     "the straight's end lay 2.4e-3 mm beyond where the tee's step met it: the step kept a sliver of 2.4 "
     "micrometres", nullptr, nullptr, false, "turned_and_tilted_far_out"},
    {"tee_steps_onto_the_end", typed_to_4_decimals(beyond_the_step(kHere), 0.5), "as far out", nullptr, nullptr,
     false, "turned_and_tilted"},
    {"lug_flush_typed_at_the_parts", typed_to_4_decimals(on_the_diagonal(kHere), 0.5),
     "the lug's side, its workplane's normal and u typed to 4 decimals, stood up to 9e-3 mm off the ring's end face: "
     "two faces there, not one", nullptr, nullptr, false, "on_a_space_diagonal"},
    {"lug_flush_typed_at_the_parts", typed_to_4_decimals(turned_and_tilted(kFarOut), 0.5), "as on the diagonal",
     nullptr, nullptr, false, "turned_and_tilted_far_out"},
    {"stress_ties_midway", typed_to_4_decimals(turned({0, 0, 1}, 67.1, kHere), 0.5),
     "the pick half-way along the DN150 straight lay 0.004 mm nearer its far end, the direction's rounding over "
     "the pick's 84 mm from the axis, and the export's ties were decided at 1e-3 mm: the layout opened at the far "
     "end", nullptr, nullptr, false, "turned_in_plan"},
    {"tee_branches_on_a_typed_straight", typed_to_4_decimals(in_plan(kHere), 0.5),
     "the branches and the nozzle, clocked by picks on top against the straights' axes, which the typed direction "
     "carried 2.5 m, leaned up to 5.8e-4 rad: the run from a branch port was refused (\"The run starts at the end of "
     "Tee1: its first point must lie ahead on that end's axis !\"), the straight on a branch was no pipe square to "
     "the stretch (\"Selected object ist not perpendicular to the running direction !\"), the run from the "
     "nozzle's end turned \"90.03 degree\"",
     nullptr, nullptr, false, "turned_in_plan"},
    {"tee_branches_on_a_typed_straight", typed_to_4_decimals(turned({0, 0, 1}, 33.3, kFarOut), 0.5),
     "as turned 30 degrees", nullptr, nullptr, false, "turned_in_plan_far_out"},
    {"riser_on_a_tee_branch", typed_to_4_decimals(turned({0, 0, 1}, 71, kFarOut), 0.5),
     "the riser on the branch leaned off plumb and was taken for a sloped pipe: its rod and hanger turned level and "
     "square to it", nullptr, nullptr, false, "turned_in_plan_far_out"},
};

// Ends reached through other parts, moved by general motions with their
// directions typed to 4 decimals: what stands at them is judged over the
// whole lever from the typed point that placed their chain.
const std::vector<Case> kReachedThroughParts{
    {"runs_from_an_elbows_far_end", typed_to_4_decimals(Motion::of_seed(8, journal_motion::Motions::Tilted), 1.0),
     "the elbow's far end, 3.2 m from the straight's typed origin, was judged over the run's 750 mm: the typed point "
     "lay 0.29 mm off its axis (\"The run starts at the end of Elbow1: its first point must lie ahead on that end's "
     "axis !\")"},
    {"run_from_a_pump_counter_flange", typed_to_4_decimals(Motion::of_seed(2, journal_motion::Motions::Tilted), 1.0),
     "the counter flange's face, carried from the pump's origin over the pump, was judged over the spool's 300 mm: "
     "\"The run starts at the end of Flange1: its first point must lie ahead on that end's axis !\""},
    {"bridge_of_a_split_piece", typed_to_4_decimals(beyond_the_step(kHere), 1.0),
     "the 1.4 m piece's ends, carried over the 6.4 m of the line it was cut from, were judged over the piece: "
     "\"Both parts must be co-axial !\""},
};

class MovedPlants : public ::testing::TestWithParam<Case> {};

TEST_P(MovedPlants, DecideAsAlongTheAxes) {
  const Case& c = GetParam();
  std::ifstream in(fs::path(FV_TEST_FIXTURES) / "motion" / (std::string(c.journal) + ".jou"));
  std::ostringstream text;
  text << in.rdbuf();
  ASSERT_FALSE(text.str().empty()) << c.journal;
  std::string moved = c.moved ? c.moved : journal_motion::moved_journal(text.str(), c.motion);
  if (c.unit_directions) moved = unit_directions(moved);
  const std::string name = std::string(c.journal) + ".jou";
  const auto along = journal_motion::run(text.str(), name);
  std::string found;
  for (const std::string& d : journal_motion::differences(along, journal_motion::run(moved, name), c.motion))
    if (!c.only || std::regex_search(d, std::regex(c.only))) found += "\n  " + d;
  EXPECT_TRUE(found.empty()) << c.fault << ":" << found << "\nthe moved journal:\n" << moved;
}

std::string name_of(const ::testing::TestParamInfo<Case>& info) {
  return std::string(info.param.journal) + (info.param.as ? std::string("_") + info.param.as : "");
}

INSTANTIATE_TEST_SUITE_P(Cases, MovedPlants, ::testing::ValuesIn(kCases), name_of);
INSTANTIATE_TEST_SUITE_P(TypedTo4Decimals, MovedPlants, ::testing::ValuesIn(kTypedTo4Decimals), name_of);
INSTANTIATE_TEST_SUITE_P(ReachedThroughParts, MovedPlants, ::testing::ValuesIn(kReachedThroughParts), name_of);

}  // namespace
