// // The nozzle command fv_nozzle, driven by journals as a designer would: a
// nozzle inserted into a straight, positioned along it, tilted, punched, and
// picks that are refused leaving the model and the dialog as they were.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "host/dialog/engine.hpp"
#include "host/inquiry.hpp"
#include "host/journal.hpp"
#include "host/kernel.hpp"
#include "host/modelfile.hpp"
#include "host/module.hpp"
#include "host/persistent.hpp"
#include "host/seltype.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "module_journal_test.hpp"

namespace fs = std::filesystem;
using namespace host;

namespace {

struct Circle {
  Point3 center;
  double radius;
  Value edge;
};

std::vector<Circle> circles_of(const Value& part) {
  std::vector<Circle> out;
  for (const auto& e : oli::get_selection_in_part(SelType::Circle3d, part, true))
    if (auto rec = oli::sd_inq_geo_props(e))
      out.push_back({k2::sd_circle_center(*rec), k2::sd_circle_radius(*rec), e});
  return out;
}

bool near(const Point3& a, const Point3& b, double tol = 1e-6) {
  return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z) < tol;
}

std::string show(const Point3& p) { return to_display(Value(p)); }

// The box of a part in global coordinates.
std::pair<Point3, Point3> box_of(const Value& part) { return *oli::sd_inq_exact_box(part, Space::global()); }

class NozzleTest : public ModuleJournalTest {
public:
  NozzleTest() : ModuleJournalTest("nozzle", {"fv_common", "fv_polygon_pipe", "fv_straight", "fv_elbow", "fv_nozzle"}) {}

  // A straight as the pipe run builds it, with its length and a colour of its own.
  static Value straight(const std::string& assy_name, const std::string& name, Point3 origin, Point3 dir,
                        double length, const std::string& dia = "DN50", double dy = 60.3, double t = 2.9) {
    return ModuleJournalTest::straight(
        assy_name, name, origin, dir, length,
        PipeMarks{.dia = dia, .dy = dy, .t = t, .len = true, .inst_color = Point3{0.2, 0.4, 0.6}});
  }

  // The parts of assy other than the given pipes: the nozzles.
  static std::vector<Value> nozzles_in(const std::string& assy, std::vector<Value> pipes) {
    std::vector<Value> out;
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj(assy)))
      if (oli::sd_inq_part_p(c) && std::find(pipes.begin(), pipes.end(), c) == pipes.end()) out.push_back(c);
    return out;
  }

  static std::string path(const Value& obj) { return to_display(oli::sd_inq_obj_pathname(obj)); }

  // A DN150 run through four points and a DN40 nozzle of the length picked
  // on its last straight and punched: what the straight lost; none when the
  // run is not built.
  std::optional<double> punched_run(const std::array<std::string, 4>& points, const std::string& pick, int length) {
    if (run("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN150\" :pnt1 " + points[0] + " :pntx " +
            points[1] + " " + points[2] + " " + points[3] + "\ncomplete") != 0)
      return std::nullopt;
    const Value pipe = oli::sd_pathname_to_obj("/Piping1/Straight3");
    if (pipe.is_nil()) return std::nullopt;
    const double before = oli::part_volume(pipe);
    ui_log().clear();
    run("fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN40\" :pipelen " + std::to_string(length) +
        " :insert_to_part pick /Piping1/Straight3 @ " + pick + " :punch-hole\ncomplete");
    return before - oli::part_volume(pipe);
  }
};

// ---------------------------------------------------------------------------

constexpr double kPi = 3.14159265358979323846;

TEST_F(NozzleTest, RegistersTheDialogAndOffersTheWallsOfTheDiameter) {
  ASSERT_TRUE(dialog::is_command("fv_nozzle"));
  EXPECT_EQ(dialog::gui_keys("fv_nozzle").size(), 96u);
  EXPECT_EQ(dialog::dialog_title("fv_nozzle"), "NOZZLE");
  EXPECT_EQ(to_display(plist_get(dialog::dialog_ui_data("fv_nozzle"), Value::kw("external-dialog-shell-names"))),
            "(\"FV_NOZZLE-OPTIONS-FOR-INSERT\")");
  ASSERT_EQ(run("fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN100\""), 0);
  dialog::Run& r = *dialog::top();
  // The table's standard wall of DN100 and the outside diameter of its row.
  EXPECT_EQ(r.get("pipe_t1"), Value(3.6));
  EXPECT_EQ(r.get("pipe_dy"), Value(114.3));
  EXPECT_EQ(plist_get(r.fw.local_range_plist, Value::kw("pipe_t1_nr")).as_list().size(), 4u);
  EXPECT_DOUBLE_EQ(r.get("pipelen").as_number(), 500);
  EXPECT_DOUBLE_EQ(r.get("delmove").as_number(), 10);
  EXPECT_NEAR(r.get("delang2").as_number(), kPi / 4, 1e-12);
}

// The DN50 tube 60.3 x 2.9, 200 long.
const double kTube = kPi / 4 * (60.3 * 60.3 - 54.5 * 54.5) * 200;

// The DN100 straight of the main road: 114.3 x 3.6 from the origin up z.
Value dn100(const char* name = "Straight1", Point3 at = {0, 0, 0}) {
  return NozzleTest::straight("Piping1", name, at, {0, 0, 1}, 1000, "DN100", 114.3, 3.6);
}

std::pair<Point3, Point3> ends_of(const Value& nozzle) {
  std::vector<Point3> c;
  for (const auto& e : circles_of(nozzle))
    if (std::none_of(c.begin(), c.end(), [&](const Point3& p) { return near(p, e.center); })) c.push_back(e.center);
  EXPECT_EQ(c.size(), 2u);
  if (c.size() != 2) return {};
  return std::hypot(c[0].x, c[0].y) < std::hypot(c[1].x, c[1].y) ? std::pair{c[0], c[1]} : std::pair{c[1], c[0]};
}

const char* const kMainRoad =
    "fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 200 :insert_to_part pick /Piping1/Straight1 @ "
    "57.15,0,400";

TEST_F(NozzleTest, InsertsASquareNozzleIntoAStraight) {
  const Value pipe = dn100();
  ASSERT_EQ(run(kMainRoad), 0);
  const auto nozzles = nozzles_in("/Piping1", {pipe});
  ASSERT_EQ(nozzles.size(), 1u);
  const Value n = nozzles[0];
  EXPECT_NEAR(oli::part_volume(n), kTube, 1);
  EXPECT_NEAR(oli::part_volume(n), 104590, 1);
  const auto [base, top] = ends_of(n);
  EXPECT_TRUE(near(base, {0, 0, 400})) << show(base);
  EXPECT_TRUE(near(top, {200, 0, 400})) << show(top) << " square to the pipe, towards the pick";
  const std::vector<std::pair<const char*, Value>> expected = {{"Typ", Value("STRAIGHT")},
                                                               {"Standard", Value("DIN")},
                                                               {"Dia1", Value("DN50")},
                                                               {"Dy", Value(60.3)},
                                                               {"t", Value(2.9)}};
  for (const auto& [k, v] : expected) EXPECT_EQ(fv(n, k), v) << k;
  EXPECT_EQ(oli::sd_inq_part_color(n), oli::sd_inq_part_color(pipe));
  EXPECT_EQ(oli::sd_inq_item_attribute(n, "FV_COLOR", "C"), oli::sd_rgb_to_color(oli::sd_inq_part_color(pipe).as_point3()));
  dialog::Run& r = *dialog::top();
  EXPECT_TRUE(r.get("options-for-insert").truthy()) << "the positioning options open";
  EXPECT_TRUE(r.get("insert_to_part").is_nil());
  // Type and diameter come back at the next start.
  ASSERT_EQ(run("cancel"), 0);
  EXPECT_EQ(nozzles_in("/Piping1", {pipe}).size(), 1u) << "Cancel keeps the nozzle";
  ASSERT_EQ(run("fv_nozzle"), 0);
  EXPECT_EQ(dialog::top()->get("pipe_dia1"), Value("DN50"));
}

TEST_F(NozzleTest, DistanceFromAReferencePlaneMovesTheNozzleAlongThePipe) {
  const Value pipe = dn100();
  elan_ui::create_workplane_pt_dir({0, 0, 0}, {0, 0, 1}, {.name = "Ref_wp", .owner = {}});
  ASSERT_EQ(run(kMainRoad), 0);
  ASSERT_EQ(run(":ref-plane pick /Ref_wp"), 0) << ui_log().messages.back();
  dialog::Run& r = *dialog::top();
  EXPECT_NEAR(r.get("dist1").as_number(), 400, 1e-6);
  const Value n = nozzles_in("/Piping1", {pipe}).at(0);
  for (double d : {250.0, 250.0, 600.0}) {
    ASSERT_EQ(run(":dist1 " + std::to_string(d)), 0);
    EXPECT_NEAR(ends_of(n).first.z, d, 1e-6);
  }
  // A plane across the pipe at a slant cannot measure along it.
  elan_ui::create_workplane_pt_dir({0, 0, 0}, {1, 0, 1}, {.name = "Slant_wp", .owner = {}});
  run(":ref-plane pick /Slant_wp");
  EXPECT_TRUE(messages_contain("The reference plane is not perpendicular to the pipe of the nozzle !"));
  EXPECT_TRUE(r.get("ref-plane").is_nil());
  EXPECT_NEAR(ends_of(n).first.z, 600, 1e-6);
  ASSERT_EQ(run("complete"), 0);
  EXPECT_FALSE(dialog::running());
  EXPECT_EQ(nozzles_in("/Piping1", {pipe}).size(), 1u);
}

TEST_F(NozzleTest, CreateMakesAReferencePlaneOnACrossingStraight) {
  const Value pipe = dn100();
  const Value cross = straight("Piping1", "Cross", {300, -500, 100}, {0, 1, 0}, 1000);
  ASSERT_EQ(run(kMainRoad), 0);
  const Value n = nozzles_in("/Piping1", {pipe, cross}).at(0);
  ASSERT_EQ(run(":ref-plane-create\npick /Piping1/Cross @ 330.15,0,100"), 0);
  dialog::Run& r = *dialog::top();
  ASSERT_FALSE(r.get("ref-plane").is_nil());
  EXPECT_NEAR(r.get("dist1").as_number(), 300, 1e-6);
  ASSERT_EQ(run(":dist1 250"), 0);
  EXPECT_NEAR(ends_of(n).first.z, 350, 1e-6);
  // The nozzle's own pipe runs along the move direction: no plane on it.
  ui_log().clear();
  run(":ref-plane-create\npick /Piping1/Straight1 @ -57.15,0,800");
  EXPECT_TRUE(messages_contain("This straight cannot be used for positioning !"));
  ASSERT_TRUE(dialog::running());
  // "To Pipe" with a pipe parallel to the nozzle's pipe has no single answer.
  const Value side = straight("Piping1", "Side", {500, 500, 0}, {0, 0, 1}, 1000);
  ui_log().clear();
  run(":for-pipe pick /Piping1/Side @ 530.15,500,500");
  EXPECT_TRUE(messages_contain("There is not a single solution !"));
  EXPECT_NEAR(ends_of(n).first.z, 350, 1e-6) << "nothing moves";
  // To the crossing straight's axis.
  ASSERT_EQ(run(":for-pipe pick /Piping1/Cross @ 330.15,0,100"), 0);
  EXPECT_NEAR(ends_of(n).first.z, 100, 1e-6);
  ASSERT_EQ(run("complete"), 0);
  for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")))
    EXPECT_FALSE(oli::sd_inq_workplane_p(c)) << "OK leaves no temporary workplane: " << path(c);
}

TEST_F(NozzleTest, PunchHoleTakesTheBoreOutOfThePipeWall) {
  const Value pipe = dn100();
  ASSERT_EQ(run(kMainRoad), 0);
  const double before = oli::part_volume(pipe);
  EXPECT_NEAR(before, 1251988, 2);
  const Value wp = oli::sd_inq_curr_wp();
  const int wps = top_workplanes();
  ASSERT_EQ(run(":punch-hole"), 0);
  EXPECT_NEAR(before - oli::part_volume(pipe), 10713, 2);
  EXPECT_EQ(oli::sd_inq_curr_wp(), wp) << "the rod's workplane is gone, the one before current";
  EXPECT_EQ(top_workplanes(), wps);
  const auto nozzles = nozzles_in("/Piping1", {pipe});
  ASSERT_EQ(nozzles.size(), 1u) << "the nozzle stays, the rod is used up";
  const Value n = nozzles[0];
  // The punched nozzle is finished: the buttons leave it alone.
  run(":movep\n:rotp\n:tiltp\n:del_last");
  EXPECT_TRUE(near(ends_of(n).second, {200, 0, 400}));
  EXPECT_EQ(nozzles_in("/Piping1", {pipe}).size(), 1u);
}

// The nozzle keeps the room its insertion demanded: moved by Move +/- or by
// its distance from a plane so that its axis would stand no more than its
// outside radius (30.15) from an end of its pipe, or beyond it, it is not
// moved, with a message, and the panel shows the distance it has; a hole that
// would reach an end plane (a nozzle leant towards the near end) is not
// punched; square there, the whole hole is.
TEST_F(NozzleTest, TheNozzleKeepsTheRoomItsInsertionDemanded) {
  const Value pipe = dn100();
  elan_ui::create_workplane_pt_dir({0, 0, 0}, {0, 0, 1}, {.name = "Ref_wp", .owner = {}});
  ASSERT_EQ(run(kMainRoad), 0);
  ASSERT_EQ(run(":ref-plane pick /Ref_wp"), 0);
  const Value n = nozzles_in("/Piping1", {pipe}).at(0);
  const std::string leaves = "Moved so, the nozzle would leave its pipe: its axis must stay more than 30.15 from both "
                             "pipe ends - the nozzle is not moved !";
  struct Step {
    std::string input;
    double base;  // where the nozzle's base stands after it
    bool refused;
  };
  const Step steps[] = {{":dist1 980", 400, true},  {":dist1 1200", 400, true}, {":dist1 20", 400, true},
                        {":dist1 960", 960, false}, {":delmove 40 :movep", 960, true}, {":movem", 920, false},
                        {":delmove 1000 :movem", 920, true}, {":dist1 31", 31, false}, {":dist1 960", 960, false}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.input);
    ui_log().clear();
    EXPECT_EQ(run(s.input), s.refused ? 1 : 0);
    EXPECT_EQ(messages_contain(leaves), s.refused);
    EXPECT_NEAR(ends_of(n).first.z, s.base, 1e-6);
    if (s.input.rfind(":dist1", 0) == 0) {
      EXPECT_NEAR(dialog::top()->get("dist1").as_number(), s.base, 1e-6) << "the panel shows where it stands";
    }
  }
  // Leant towards the near end, its hole would reach beyond the pipe: not punched.
  const double whole = oli::part_volume(pipe);
  ASSERT_EQ(run(":delang2 45 :tiltp"), 0);
  const bool other_way = ends_of(n).second.z < ends_of(n).first.z;
  if (other_way) ASSERT_EQ(run(":tiltm :tiltm"), 0);
  ASSERT_GT(ends_of(n).second.z, ends_of(n).first.z + 100);
  ui_log().clear();
  EXPECT_EQ(run(":punch-hole"), 1);
  EXPECT_TRUE(messages_contain("The nozzle's hole would reach beyond an end of its pipe - no hole is punched !"));
  EXPECT_NEAR(oli::part_volume(pipe), whole, 1e-6 * whole);
  // Square again, 40 from the end, the whole hole is punched.
  ASSERT_EQ(run(other_way ? ":tiltp" : ":tiltm"), 0);
  ASSERT_NEAR(ends_of(n).second.z, ends_of(n).first.z, 1e-6);
  ASSERT_EQ(run(":punch-hole"), 0);
  EXPECT_NEAR(whole - oli::part_volume(pipe), 10713, 2) << "the hole of the nozzle in the middle of the pipe";
  for (const double z : {0.0, 1000.0}) {
    const auto c = circles_of(pipe);
    EXPECT_TRUE(std::any_of(c.begin(), c.end(), [&](const Circle& e) {
      return near(e.center, {0, 0, z}) && std::abs(e.radius - 57.15) < 1e-6;
    })) << "the pipe's end at " << z << " is whole";
  }
}

// ---- the punch wherever the pipe stands ----

// Where the pipe stands: its start and axis typed to 4 and 6 decimals, and
// the point picked on it, 500 along, typed to 4.
struct PipePlace {
  Point3 origin, axis, pick;
};

// A pipe and the nozzle inserted into it, square or leant along it, and
// placements that once went wrong.
struct PunchLayout {
  const char* name;
  const char* pipe;
  double radius;  // the pipe's outside
  const char* nozzle;
  double length;
  double tilt;  // degrees leant along the pipe ("Tilt +"), 0 square
  std::vector<PipePlace> once_failed = {};
  double within = 1e-6;  // of the hole's volume, as a fraction
};

void PrintTo(const PunchLayout& l, std::ostream* os) { *os << l.name; }

Point3 typed(const Point3& p, double digits = 1e4) {
  return {std::round(p.x * digits) / digits, std::round(p.y * digits) / digits, std::round(p.z * digits) / digits};
}

// The pipe from origin along axis, picked 500 along on the side at the
// angle about the axis.
PipePlace pipe_place(const Point3& origin, const Point3& axis, double side, double radius) {
  const Point3 a = *oli::sd_vec_normalize(axis);
  const Point3 across =
      *oli::sd_vec_normalize(std::abs(a.z) < 0.9 ? host::cross(a, {0, 0, 1}) : host::cross(a, {1, 0, 0}));
  const Point3 at = oli::sd_vec_add(oli::sd_vec_add(origin, oli::sd_vec_scale(a, 500)),
                                    oli::sd_vec_scale(*oli::sd_vec_rotate(across, side, {0, 0, 0}, a), radius));
  return {origin, axis, typed(at)};
}

// The placements that once went wrong, a slanted axis near the origin, 20 m
// and 5 km out; then axes and origins from a seed up to 6 km out (a sample
// under the sanitizers).
std::vector<PipePlace> pipe_places(const PunchLayout& lay) {
  const Point3 slanted{0.720218, -0.687390, 0.093705};
  std::vector<PipePlace> out = lay.once_failed;
  for (const auto& [origin, side] : std::vector<std::pair<Point3, double>>{
           {{0, 0, 0}, 0.3}, {{20123.4567, -3456.789, 812.3456}, 2.1}, {{4120345.6789, -2876543.2109, 301234.5678}, 4.4}})
    out.push_back(pipe_place(origin, slanted, side, lay.radius));
#ifdef FV_SANITIZED_BUILD
  constexpr int kRandom = 2;
#else
  constexpr int kRandom = 12;
#endif
  std::mt19937_64 rng(53);
  auto unit = [&] { return static_cast<double>(rng() >> 11) / 9007199254740992.0 * 2 - 1; };
  for (int i = 0; i < kRandom; ++i) {
    Point3 a{unit(), unit(), unit()};
    const double n = std::max(1e-3, std::hypot(a.x, a.y, a.z));
    a = typed({a.x / n, a.y / n, a.z / n}, 1e6);
    const double far = std::pow(10.0, 2 + 4.8 * (unit() + 1) / 2);
    const Point3 origin = typed({unit() * far, unit() * far, unit() * far});
    out.push_back(pipe_place(origin, a, kPi * unit(), lay.radius));
  }
  return out;
}

class NozzlePunch : public NozzleTest, public ::testing::WithParamInterface<PunchLayout> {};

// Every punch makes one hole of the nozzle's outside through the pipe wall:
// the pipe loses what the same layout along the axes at the origin loses,
// nothing is said, and the punched nozzle is finished.
TEST_P(NozzlePunch, MakesOneHoleWhereverThePipeStands) {
  const PunchLayout& lay = GetParam();
  auto punched = [&](const PipePlace& at) -> std::optional<double> {
    EXPECT_EQ(run(std::string("fv_straight :normreihe \"DIN\" :dia1 \"") + lay.pipe + "\" :pipelen 1000 :origin " +
                  to_display(Value(at.origin)) + " :zdir dir " + to_display(Value(at.axis)) + "\ncomplete"),
              0);
    const Value pipe = oli::sd_pathname_to_obj("/Straight1");
    if (pipe.is_nil()) return std::nullopt;
    const double before = oli::part_volume(pipe);
    ui_log().clear();
    EXPECT_EQ(run(std::string("fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"") + lay.nozzle + "\" :pipelen " +
                  std::to_string(lay.length) + " :insert_to_part pick /Straight1 @ " + to_display(Value(at.pick)) +
                  (lay.tilt > 0 ? " :delang2 " + std::to_string(lay.tilt) + " :tiltp" : std::string()) + " :punch-hole"),
              0);
    EXPECT_TRUE(ui_log().messages.empty()) << ui_log().messages.front();
    EXPECT_EQ(run(":del_last"), 1) << "punched, the nozzle is finished: Delete Last has none to delete";
    EXPECT_EQ(run("complete"), 0);
    EXPECT_FALSE(oli::sd_pathname_to_obj("/Straight2").is_nil());
    const double removed = before - oli::part_volume(pipe);
    elan::delete_3d(Value(oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/"))));
    return removed;
  };
  const auto home = punched(pipe_place({0, 0, 0}, {1, 0, 0}, 0, lay.radius));
  ASSERT_TRUE(home);
  ASSERT_GT(*home, 0);
  for (const PipePlace& at : pipe_places(lay)) {
    SCOPED_TRACE(show(at.origin) + " along " + show(at.axis));
    const auto removed = punched(at);
    ASSERT_TRUE(removed);
    EXPECT_NEAR(*removed, *home, lay.within * *home);
  }
}

// Healing the copy of the nozzle over its bore failed far out ("Remove faces
// failed: the result is not a valid solid") at these; a DN80 punched into a
// DN200 was refused so 1e6 mm out and beyond, its hole's edges measured there;
// a DN40's punch took nothing.
INSTANTIATE_TEST_SUITE_P(
    Layouts, NozzlePunch,
    ::testing::Values(
        PunchLayout{"DN50_on_DN150", "DN150", 84.15, "DN50", 200, 0,
                    {{{2607276.022, -5327543.9868, -915425.8496},
                      {0.720218, -0.68739, 0.093705},
                      {2607663.2919, -5327867.1898, -915300.9773}}}},
        PunchLayout{"DN50_on_DN150_tilted", "DN150", 84.15, "DN50", 200, 10},
        // The punch removed nothing and said so to no one: the rod turned by
        // noise about the pipe's axis, its crossings lost in every frame.
        PunchLayout{"DN40_on_DN150", "DN150", 84.15, "DN40", 450, 0,
                    {{{66705.2562, 77023.6267, -51969.2672},
                      {0.8221186987, -0.5693161207, 0},
                      {67306.5538, 76607.2289, -52053.4172}}}},
        PunchLayout{"DN150_on_DN400", "DN400", 203.2, "DN150", 400, 0,
                    {{{2862219.0413, 975397.3822, 3983184.9496},
                      {-0.767373, 0.001373, 0.641199},
                      {2861706.5755, 975321.4149, 3983367.9264}}}},
        PunchLayout{"DN150_on_DN400_tilted", "DN400", 203.2, "DN150", 400, 10,
                    {{{1359442.8336, 15341.8229, 4811870.4586},
                      {0.947128, 0.104148, -0.303484},
                      {1359920.8267, 15274.6986, 4811894.3505}}}},
        // The bore the pipe's own inside, leant: the cut's curves all closed
        // form and no hole made from them, the pipe left whole and the punch
        // taken as made. Its crossing of the pipe's outside is a fitted curve,
        // the hole as exact as the cut's check of it.
        PunchLayout{"DN100_on_DN100_tilted", "DN100", 57.15, "DN100", 300, 20,
                    {{{0, 0, 0}, {-0.7982, 0.6023, 0}, {-399.1, 301.15, 57.15}}}, 2e-5},
        PunchLayout{"DN80_on_DN200", "DN200", 109.55, "DN80", 380, 0,
                    {{{0, 1000000, 0}, {0, 1, 0}, {109.55, 1000500, 0}},
                     {{0, 9500000, 0}, {0, 1, 0}, {109.55, 9500500, 0}},
                     {{0, 9500000, -9500000}, {1, 0, 0}, {500, 9500109.55, -9500000}}}}),
    [](const ::testing::TestParamInfo<PunchLayout>& i) { return std::string(i.param.name); });

// A DN40 nozzle on a DN150 run whose punch OpenCASCADE cuts as nothing, and
// measures the common of as nothing, in every frame: the hole is made or the
// punch refused with the host's text, never a pipe left whole as punched.
TEST_F(NozzleTest, APunchTheBooleansMissIsRefusedNotTakenAsMade) {
  const std::optional<double> removed =
      punched_run({"68273.7549,77092.9943,-49419.2672", "67732.9045,76311.9816,-49419.2672",
                   "67732.9045,76311.9816,-51969.2672", "66705.2562,77023.6267,-51969.2672"},
                  "67306.5538,76607.2289,-52053.4172", 450);
  ASSERT_TRUE(removed);
  const bool refused = messages_contain("Subtract failed");
  EXPECT_TRUE(refused || std::abs(*removed - 8337.86) < 0.1) << "removed " << *removed;
}

// A DN40 nozzle on top of a DN150 run's last straight: the nozzle's axis
// stood 1.1e-8 rad off the pipe's frame line, where OpenCASCADE's walk of the
// two cylinders strays and the punch was refused ("the cut does not remove
// what the tools have inside the part"). The plant as written, moved along
// and across the pipe, far out, turned in plan, and turned to run along x:
// each punch takes the same hole and leaves the same nozzle, and says nothing.
TEST_F(NozzleTest, ATopNozzleOnAMovedRunPunchesTheSameHole) {
  struct Placement {
    const char* name;
    double turn;  // degrees in plan about the origin, before the shift
    Point3 shift;
  };
  // The straight runs along (-0.8358, -0.549, 0): 0.5 mm along it built before.
  const Placement placements[] = {
      {"as written", 0, {0, 0, 0}},
      {"0.5 mm along the pipe", 0, {-0.4179, -0.2745, 0}},
      {"100 mm across the pipe", 0, {54.9023, -83.5807, 0}},
      {"250 mm up", 0, {0, 0, 250}},
      {"20 m out", 0, {20123.4567, -3456.789, 812.3456}},
      {"turned 33.3 degrees in plan", 33.3, {0, 0, 0}},
      {"turned 251.3 degrees in plan", 251.3, {1000, -2000, 0}},
      {"along x", 180 - 33.30288, {0, 0, 0}},
  };
  const Point3 run_points[] = {{-1523.3681, -32.2733, 242.9808},
                               {-1523.3681, -32.2733, -1007.0192},
                               {41.3469, -2414.3243, -1007.0192},
                               {-2089.9619, -3814.3324, -1007.0192}};
  const Point3 pick{-684.6354, -2891.2055, -922.8692};
  std::optional<double> home;  // the nozzle's volume as written
  for (const Placement& at : placements) {
    SCOPED_TRACE(at.name);
    auto moved = [&](const Point3& p) {
      const Point3 t = *oli::sd_vec_rotate(p, at.turn * kPi / 180, {0, 0, 0}, {0, 0, 1});
      return show(typed(oli::sd_vec_add(t, at.shift)));
    };
    const std::optional<double> removed = punched_run(
        {moved(run_points[0]), moved(run_points[1]), moved(run_points[2]), moved(run_points[3])}, moved(pick), 430);
    ASSERT_TRUE(removed);
    EXPECT_TRUE(ui_log().messages.empty()) << ui_log().messages.front();
    // The hole through the top wall, as the common of the rod and the pipe integrates.
    EXPECT_NEAR(*removed, 8337.8649, 1e-3);
    // The nozzle is the run's next straight.
    const Value nozzle = oli::sd_pathname_to_obj("/Piping1/Straight4");
    ASSERT_FALSE(nozzle.is_nil());
    if (!home) home = oli::part_volume(nozzle);
    EXPECT_NEAR(oli::part_volume(nozzle), *home, 1e-6 * *home) << "the nozzle";
    elan::delete_3d(Value(oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/"))));
  }
}

// A DN150 nozzle leant along a DN150 run: its rod of the pipe's outside,
// whose rim touches that outside where the two cylinders touch. With the run
// turned in plan by 7.1 degrees and every 15 more, the punch cut the hole in
// some directions, was refused in others, and in the rest cut nothing or a
// sliver and said nothing (OpenCASCADE lost the ellipse through the rim,
// and its commons erred alike). Each punch takes the hole the run along x
// takes, or is refused with the host's text.
TEST_F(NozzleTest, AFullSizeLeantPunchCutsItsHoleOrSaysWhyInEveryPlanDirection) {
  for (const int tilt : {10, 15}) {
    auto punched = [&](double degrees) {
      const double a = degrees * kPi / 180;
      const Point3 d = typed({std::cos(a), std::sin(a), 0});
      const Point3 end = typed({1000 * std::cos(a), 1000 * std::sin(a), 0}), pick = typed({500 * d.x, 500 * d.y, 84.15});
      EXPECT_EQ(run("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN150\" :pnt1 0,0,0 :pntx " + show(end) +
                    "\ncomplete"),
                0);
      const Value pipe = oli::sd_pathname_to_obj("/Piping1/Straight1");
      const double before = pipe.is_nil() ? 0 : oli::part_volume(pipe);
      ui_log().clear();
      run("fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN150\" :pipelen 400 :insert_to_part pick /Piping1/Straight1 @ " +
          show(pick) + " :delang2 " + std::to_string(tilt) + " :tiltp :punch-hole\ncomplete");
      const double removed = pipe.is_nil() ? 0 : before - oli::part_volume(pipe);
      const bool refused = messages_contain("Subtract failed: the cut does not remove what the tools have inside the part");
      elan::delete_3d(Value(oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/"))));
      return std::pair{removed, refused};
    };
    const auto [home, home_refused] = punched(0);
    ASSERT_FALSE(home_refused) << tilt;
    ASSERT_GT(home, 1e5) << tilt;
    int cut = 0, refused = 0;
    std::string silent;
    for (int k = 0; k < 24; ++k) {
      const double degrees = 7.1 + 15 * k;
      const auto [removed, said] = punched(degrees);
      if (said)
        ++refused;
      else if (std::abs(removed - home) <= 1e-5 * home)
        ++cut;
      else
        silent += " " + std::to_string(degrees) + ": " + std::to_string(removed) + " mm3";
    }
    EXPECT_TRUE(silent.empty()) << "leant " << tilt << " degrees: " << cut << " cut, " << refused
                                << " refused, taken silently:" << silent;
  }
}

TEST_F(NozzleTest, RotTurnsAboutThePipeTiltLeansAlongItButNeverOntoIt) {
  const Value pipe = dn100();
  ASSERT_EQ(run(kMainRoad), 0);
  const Value n = nozzles_in("/Piping1", {pipe}).at(0);
  ASSERT_EQ(run(":tiltp"), 0);
  auto [b, t] = ends_of(n);
  EXPECT_TRUE(near(b, {0, 0, 400}));
  EXPECT_NEAR(std::abs(t.z - 400), 200 / std::sqrt(2.0), 1e-6) << show(t);
  ASSERT_EQ(run(":tiltp"), 1);
  EXPECT_TRUE(messages_contain("Cannot tilt nozzle ! - It would be parallel to pipe !"));
  EXPECT_NEAR(std::abs(ends_of(n).second.z - 400), 200 / std::sqrt(2.0), 1e-6) << "undone";
  ASSERT_EQ(run(":tiltm"), 0);
  EXPECT_TRUE(near(ends_of(n).second, {200, 0, 400})) << show(ends_of(n).second);
  // Rot turns about the pipe axis, by a quarter turn at start.
  ASSERT_EQ(run(":rotp"), 0);
  EXPECT_TRUE(near(ends_of(n).second, {0, 200, 400})) << show(ends_of(n).second);
  ASSERT_EQ(run(":rotm"), 0);
  EXPECT_TRUE(near(ends_of(n).second, {200, 0, 400})) << show(ends_of(n).second);
  ui_log().clear();
  ASSERT_EQ(run(":delang2 90\n:tiltp"), 1);
  EXPECT_TRUE(messages_contain("Cannot tilt nozzle ! - It would be parallel to pipe !"));
  EXPECT_TRUE(near(ends_of(n).second, {200, 0, 400}));
}

// A direction typed for the inserted nozzle is held to what Tilt holds it to:
// laid along its pipe, or leaning so far that its end stays inside the pipe,
// it is refused and the nozzle stands as it stood; a tilt that leaves the end
// inside is refused and undone as one onto the pipe's axis is.
TEST_F(NozzleTest, ADirectionAlongThePipeIsRefusedAsTiltRefusesIt) {
  const Value pipe = dn100();
  ASSERT_EQ(run(kMainRoad), 0);
  const auto stands = [&] { return ends_of(nozzles_in("/Piping1", {pipe}).at(0)); };
  const auto square = stands();
  struct Case {
    const char* input;
    const char* refused;
  };
  const Case cases[] = {
      {":nozzle-dir dir 0,0,1", "Cannot turn nozzle into this direction ! - It would be parallel to pipe !"},
      {":nozzle-dir dir 0,0,-1", "Cannot turn nozzle into this direction ! - It would be parallel to pipe !"},
      // 200 long at 5.7 degrees off the axis: its end's rim would not even clear the pipe's axis.
      {":nozzle-dir dir 0.1,0,1", "The nozzle length 200.0 must be bigger than 875.85: leaning so, its end would stay "
                                  "inside the pipe it stands on !"},
      {":delang2 80 :tiltp", "The nozzle length 200.0 must be bigger than 500.1: leaning so"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ui_log().clear();
    EXPECT_EQ(run(c.input), 1);
    EXPECT_TRUE(messages_contain(c.refused)) << (ui_log().messages.empty() ? "" : ui_log().messages.back());
    EXPECT_TRUE(near(stands().first, square.first) && near(stands().second, square.second)) << show(stands().second);
  }
  // A direction it stands in is taken, and the punch makes its hole.
  ASSERT_EQ(run(":delang2 45 :nozzle-dir dir 1,0,1"), 0);
  EXPECT_TRUE(near(stands().first, {0, 0, 400}));
  EXPECT_TRUE(near(stands().second, {200 / std::sqrt(2.0), 0, 400 + 200 / std::sqrt(2.0)})) << show(stands().second);
  const double whole = oli::part_volume(pipe);
  ui_log().clear();
  ASSERT_EQ(run(":punch-hole"), 0);
  EXPECT_LT(oli::part_volume(pipe), whole);
}

// "Use Direction" turns the nozzle the run built: with none (at the start, or
// after Delete Last) each direction given is refused as a disabled input is,
// once a statement, and builds nothing; the panel shows it greyed.
TEST_F(NozzleTest, UseDirectionWithoutANozzleIsRefusedEachTime) {
  const Value pipe = dn100();
  ASSERT_EQ(run("fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 200"), 0);
  const auto refused_thrice = [&](const char* when) {
    SCOPED_TRACE(when);
    for (const char* dir : {"0,1,0", "1,0,0", "1,1,0"}) {
      ui_log().clear();
      EXPECT_EQ(run(std::string(":nozzle-dir dir ") + dir), 1);
      EXPECT_TRUE(messages_contain("Use Direction is disabled")) << messages();
      EXPECT_TRUE(nozzles_in("/Piping1", {pipe}).empty());
    }
    EXPECT_NE(dialog::panel_text().find(":nozzle-dir \"Use Direction\" =  (greyed)"), std::string::npos)
        << dialog::panel_text();
  };
  refused_thrice("at the start");
  ASSERT_EQ(run(":insert_to_part pick /Piping1/Straight1 @ 57.15,0,400"), 0);
  ASSERT_EQ(run(":nozzle-dir dir 1,1,0"), 0) << messages();
  ASSERT_EQ(nozzles_in("/Piping1", {pipe}).size(), 1u);
  ASSERT_EQ(run(":del_last"), 0);
  refused_thrice("after Delete Last");
}

TEST_F(NozzleTest, RefusedPicksKeepTheEarlierNozzle) {
  const Value pipe = dn100();
  const Value small = straight("Piping1", "Small", {1000, 0, 0}, {0, 0, 1}, 1000, "DN50", 60.3, 2.9);
  ASSERT_EQ(run(kMainRoad), 0);
  // A pipe whose marks name it an elbow.
  const Value bent = straight("Piping1", "Bent", {2000, 0, 0}, {0, 0, 1}, 1000);
  oli::sd_attach_item_attribute(bent, "FV_INFO", List{"Typ", "ELBOW"});
  const Value n = nozzles_in("/Piping1", {pipe, small, bent}).at(0);
  struct Case {
    const char* what;
    std::string input;
    const char* message;
  } cases[] = {
      // Refused where it is typed: the standing nozzle could not take it.
      {"a nozzle wider than the pipe", ":pipe_dia1 \"DN125\"", "too big for this pipe !"},
      {"a pick 20 from the pipe end", ":insert_to_part pick /Piping1/Straight1 @ 57.15,0,20",
       "There is not enough space to insert a nozzle"},
      {"an elbow", ":insert_to_part pick /Piping1/Bent @ 2030.15,0,500", "Not a Fluvane straight pipe !"},
      {"dist1 without a plane", ":dist1 100", "Select first a referance plane"},
  };
  for (const auto& c : cases) {
    ui_log().clear();
    run(c.input);
    EXPECT_TRUE(messages_contain(c.message)) << c.what;
    if (std::string(c.what) == "a nozzle wider than the pipe") {
      EXPECT_TRUE(messages_contain("139.7 > 114.3"));
      EXPECT_EQ(dialog::top()->get("pipe_dia1"), Value("DN50"));
    }
    EXPECT_EQ(nozzles_in("/Piping1", {pipe, small, bent}).size(), 1u) << c.what;
    EXPECT_TRUE(near(ends_of(n).first, {0, 0, 400})) << c.what;
    ASSERT_TRUE(dialog::running()) << c.what;
    EXPECT_TRUE(dialog::top()->get("insert_to_part").is_nil()) << c.what;
  }
  // A nozzle exactly as wide as its pipe fits.
  ui_log().clear();
  ASSERT_EQ(run(":insert_to_part pick /Piping1/Small @ 1030.15,0,500"), 0);
  EXPECT_FALSE(messages_contain("too big"));
}

TEST_F(NozzleTest, ManualPlacementBuildsThereAndForgetsThePipe) {
  const Value pipe = dn100();
  ASSERT_EQ(run(kMainRoad), 0);
  ASSERT_EQ(run(":origin 500,500,0\n:zdir 0,1,0"), 0);
  const auto nozzles = nozzles_in("/Piping1", {pipe});
  ASSERT_EQ(nozzles.size(), 1u) << "the inserted nozzle was the run's last: it is replaced";
  const Value n = nozzles[0];
  EXPECT_TRUE(near(ends_of(n).second, {500, 700, 0})) << show(ends_of(n).second);
  run(":movep\n:tiltp");
  EXPECT_TRUE(near(ends_of(n).second, {500, 700, 0})) << "no pipe: no moving or tilting";
}

TEST_F(NozzleTest, WallChoicesAreLabelledWithTheTablesStandardWallMarked) {
  struct Case {
    const char* dia;
    const char* labels;  // the choice labels, in the reader's list order (last row first)
    int chosen;
  };
  const Case cases[] = {
      {"DN100", "\"8.8\" \"4.5\" \"3.6 (S)\" \"2.6\"", 2},
      {"DN125", "\"10.0\" \"5.0\" \"4.0 (S)\" \"2.9\"", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dia);
    ASSERT_EQ(run(std::string("fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"") + c.dia + "\""), 0);
    const std::string walls = to_display(plist_get(dialog::range_plist("fv_nozzle"), Value::kw("pipe_t1_nr")));
    std::string found;
    for (std::size_t at = walls.find('"'); at != std::string::npos; at = walls.find('"', walls.find('"', at + 1) + 1))
      found += (found.empty() ? "" : " ") + walls.substr(at, walls.find('"', at + 1) - at + 1);
    EXPECT_EQ(found, c.labels) << walls;
    EXPECT_EQ(dialog::top()->get("pipe_t1_nr"), Value(c.chosen));
    ASSERT_EQ(run("cancel"), 0);
  }
}

TEST_F(NozzleTest, TypeAndDiameterComeBackAtTheNextStartUnlessStoredWrong) {
  struct Case {
    const char* stored_type;  // nullptr: what the last run chose
    const char* journal;
    const char* type;
  };
  const Case cases[] = {
      {nullptr, "fv_nozzle :normreihe \"Stainless Metric\"\ncancel\n", "Stainless Metric"},
      {nullptr, "fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN80\"\ncancel\n", "DIN"},
      {"Bogus", "", "DIN"},
      {"", "", "DIN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.journal);
    if (c.stored_type) oli::sd_set_persistent_data("Fluvane", "TYPE", Value(c.stored_type));
    ASSERT_EQ(run(c.journal), 0);
    ASSERT_EQ(run("fv_nozzle"), 0);
    EXPECT_EQ(dialog::top()->get("normreihe"), Value(c.type));
    if (std::string(c.journal).find("DN80") != std::string::npos) {
      EXPECT_EQ(dialog::top()->get("pipe_dia1"), Value("DN80"));
    }
    ASSERT_EQ(run("cancel"), 0);
  }
}

TEST_F(NozzleTest, PlanFaceGivesTheNozzleTheFacesOutwardNormal) {
  const Value base = elan_ui::create_part(oli::sd_pathname_to_obj("/"), "Base");
  const Value wp = elan_ui::create_workplane_pt_dir({0, 0, 0}, {0, 0, 1}, {.name = "Base_wp", .owner = {}});
  ppg_ui::rectangle({0, 0}, {1000, 1000});
  elan::extrude({.part = base, .wp = wp, .distance = 100, .keep_wp = false});
  ASSERT_EQ(run("fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 200 :origin 500,500,100\n"
                ":plan-face\npick /Base @ 300,300,100"),
            0);
  const auto nozzles = nozzles_in("/", {base});
  ASSERT_EQ(nozzles.size(), 1u);
  const auto [b, t] = ends_of(nozzles[0]);
  const bool up = near(b, {500, 500, 100}) && near(t, {500, 500, 300});
  const bool up_swapped = near(t, {500, 500, 100}) && near(b, {500, 500, 300});
  EXPECT_TRUE(up || up_swapped) << show(b) << " " << show(t) << ": out of the top face";
  EXPECT_NEAR(box_of(nozzles[0]).first.z, 100, 1e-6);
  EXPECT_NEAR(box_of(nozzles[0]).second.z, 300, 1e-6);
}

TEST_F(NozzleTest, PolygonPipeStartsThePipeRunAndComesBackToTheNozzle) {
  const Value pipe = dn100();
  ASSERT_EQ(run(kMainRoad), 0);
  const auto nozzles = nozzles_in("/Piping1", {pipe});
  ASSERT_EQ(nozzles.size(), 1u);
  const auto before = box_of(nozzles[0]);
  ASSERT_EQ(run(":go_to_dialog"), 0);
  EXPECT_EQ(dialog::stack(), (std::vector<std::string>{"fv_nozzle", "qel_create_polygon_pipe"}));
  ASSERT_EQ(run("cancel"), 0);
  EXPECT_EQ(dialog::stack(), (std::vector<std::string>{"fv_nozzle"}));
  EXPECT_EQ(nozzles_in("/Piping1", {pipe}), nozzles) << "the nozzle stays as it was";
  EXPECT_TRUE(near(box_of(nozzles[0]).first, before.first));
  EXPECT_TRUE(near(box_of(nozzles[0]).second, before.second));
}

}  // namespace

// A wall no row of the diameter has keeps the diameter's outside diameter and
// builds; a wall no pipe can have is refused where it is typed; a wall typed
// while the nozzle stands rebuilds it, so the panel shows what the part has.
TEST_F(NozzleTest, ATypedWallBuildsOrIsRefusedWhereItIsTyped) {
  const Value pipe = dn100();
  ASSERT_EQ(run("fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 200 :pipe_t1 3.0 :insert_to_part pick "
                "/Piping1/Straight1 @ 57.15,0,400"),
            0);
  auto nozzles = nozzles_in("/Piping1", {pipe});
  ASSERT_EQ(nozzles.size(), 1u);
  EXPECT_EQ(fv(nozzles[0], "Dy"), Value(60.3));
  EXPECT_EQ(fv(nozzles[0], "t"), Value(3.0));
  for (const char* wall : {"0", "-2", "30.15", "40"}) {
    SCOPED_TRACE(wall);
    ui_log().messages.clear();
    EXPECT_EQ(run(std::string(":pipe_t1 ") + wall), 1) << "the wall is refused";
    EXPECT_TRUE(messages_contain(
        "The wall thickness must be greater than 0 and less than half the outside diameter !"));
    EXPECT_EQ(dialog::top()->get("pipe_t1"), Value(3.0)) << "the panel keeps the nozzle's wall";
  }
  ASSERT_EQ(run(":pipe_t1 4.5"), 0);
  nozzles = nozzles_in("/Piping1", {pipe});
  ASSERT_EQ(nozzles.size(), 1u) << "the nozzle is rebuilt, not doubled";
  EXPECT_EQ(fv(nozzles[0], "t"), Value(4.5));
  EXPECT_EQ(fv(nozzles[0], "Dy"), Value(60.3));
  const auto [base, top] = ends_of(nozzles[0]);
  EXPECT_TRUE(near(base, {0, 0, 400})) << show(base);
  EXPECT_TRUE(near(top, {200, 0, 400})) << show(top);
  ASSERT_EQ(run("cancel"), 0);
}

// The panel never shows a size the standing nozzle lacks: a diameter or length
// typed while it stands rebuilds it about its base point, or is refused where
// it is typed when the nozzle could not take it there; a pick that would
// insert a nozzle not reaching out of its pipe is refused.
TEST_F(NozzleTest, SizesTypedWhileTheNozzleStandsRebuildItOrAreRefused) {
  const Value pipe = dn100();
  ASSERT_EQ(run(kMainRoad), 0);
  ASSERT_EQ(run(":pipe_dia1 \"DN80\""), 0);
  auto nozzles = nozzles_in("/Piping1", {pipe});
  ASSERT_EQ(nozzles.size(), 1u);
  const Value n = nozzles[0];
  EXPECT_EQ(fv(n, "Dia1"), Value("DN80"));
  EXPECT_EQ(fv(n, "Dy"), Value(88.9));
  EXPECT_EQ(fv(n, "t"), dialog::top()->get("pipe_t1"));
  EXPECT_TRUE(near(ends_of(n).first, {0, 0, 400})) << show(ends_of(n).first);
  EXPECT_TRUE(near(ends_of(n).second, {200, 0, 400})) << show(ends_of(n).second);
  struct Case {
    const char* input;
    const char* message;
  } refused[] = {
      {":pipe_dia1 \"DN125\"", "Selected nozzle diameter is too big for this pipe !\n\nPlease select a smaller nozzle "
                               "diameter !\n\n139.7 > 114.3"},
      {":pipelen 57.15", "The nozzle length 57.15 must be bigger than 57.15, the outside radius of the pipe it stands on !"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.input);
    ui_log().clear();
    EXPECT_EQ(run(c.input), 1);
    EXPECT_TRUE(messages_contain(c.message)) << (ui_log().messages.empty() ? "" : ui_log().messages.back());
    EXPECT_EQ(dialog::top()->get("pipe_dia1"), Value("DN80"));
    EXPECT_EQ(dialog::top()->get("pipelen"), Value(200.0));
    EXPECT_EQ(nozzles_in("/Piping1", {pipe}), std::vector<Value>{n}) << "the nozzle stands as it was";
  }
  ASSERT_EQ(run("cancel"), 0);
  // Too short to leave its pipe: the pick is refused and nothing is built.
  ui_log().clear();
  EXPECT_EQ(run("fv_nozzle :pipelen 40 :insert_to_part pick /Piping1/Straight1 @ 57.15,0,600"), 1);
  EXPECT_TRUE(messages_contain("The nozzle length 40.0 must be bigger than 57.15"));
  EXPECT_EQ(nozzles_in("/Piping1", {pipe}).size(), 1u);
}

// A placement that finds a size missing says which and builds nothing.
TEST_F(NozzleTest, APlacementWithoutASizeSaysWhichIsMissing) {
  ASSERT_EQ(run("fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN50\""), 0);
  dialog::top()->set("pipe_dy", Value());
  ui_log().clear();
  ASSERT_EQ(run(":origin 0,0,0 :zdir dir 1,0,0"), 1);
  EXPECT_TRUE(messages_contain("Please enter a value for: Dy of DN50")) << (ui_log().messages.empty() ? "" : ui_log().messages.back());
  EXPECT_TRUE(nozzles_in("/", {}).empty());
}
