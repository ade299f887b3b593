// Supports on vertical and sloped pipes stand as they do on level ones,
// wherever the plant stands: clocked about the pipe by the pipe and the
// designer's pick, never by the world's axes, through every rebuild of the
// same support; every support is a sound solid, and only a straight carries
// one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/step_read_back.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "module_journal_test.hpp"
#include "turned_layout.hpp"

using namespace host;

namespace {

constexpr double kR = 57.15;  // a DN100 straight's outside radius

// Along the axes and turned in plan by odd angles far from the origin.
const Turn kPlanTurns[] = {
    {"along the axes", {0, 0, 1}, 0, {0, 0, 0}},
    {"71 degrees in plan", {0, 0, 1}, 71, {12345.6789, -2345.6781, 120.5}},
    {"150 degrees in plan", {0, 0, 1}, 150, {-512.3456, 733.1234, -40}},
};

Point3 add(const Point3& a, const Point3& b) { return oli::sd_vec_add(a, b); }
Point3 scale(const Point3& a, double f) { return oli::sd_vec_scale(a, f); }
Point3 unit(const Point3& a) { return *oli::sd_vec_normalize(a); }
std::string shown(const Point3& p) { return to_display(Value(p)); }

class SupportsOnRisersTest : public ModuleJournalTest {
 protected:
  SupportsOnRisersTest() : ModuleJournalTest("risers", {"fv_common", "fv_pipe_hangers"}) {}

  // A DN100 straight of the layout turned by t, in /Piping1.
  static Value pipe(const Turn& t, const std::string& name, const Point3& from, const Point3& dir, double len,
                    const std::string& typ = "STRAIGHT") {
    return ModuleJournalTest::straight("Piping1", name, t.at(from), t.dir(dir), len,
                                       PipeMarks{.dia = "DN100", .dy = 114.3, .t = 3.6, .typ = typ});
  }
  static std::vector<Value> holders() {
    std::vector<Value> out;
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/Piping1")))
      if (oli::sd_inq_assembly_p(c)) out.push_back(c);
    return out;
  }
  // The centroid of every part of the newest holder, moved back by t, by name.
  static std::map<std::string, Point3> placed(const Turn& t) {
    std::map<std::string, Point3> out;
    const auto hs = holders();
    if (hs.empty()) return out;
    for (const auto& p : oli::sd_inq_obj_children(hs.back()))
      if (const auto c = oli::part_centroid(p)) out[oli::sd_inq_obj_basename(p).as_text()] = t.back(*c);
    return out;
  }
  static void remove_holders() {
    for (const auto& h : holders()) elan::delete_3d(h);
  }
  // The run with its anchors and guides, which stand on it.
  static void remove_run() {
    List gone{oli::sd_pathname_to_obj("/Piping1")};
    if (const Value a = oli::sd_pathname_to_obj("/Anchors_and_guides"); oli::sd_inq_assembly_p(a)) gone.push_back(a);
    elan::delete_3d(Value(gone));
  }
};

// A support moved by Distance from a reference plane stands as the one picked
// where it moves to, turned as the designer turned it before the move: on a
// riser clocked by the first pick, not by the world's axes (the plane crosses
// the axis, where no pick is left to clock it), on a level pipe as it was;
// along the axes and turned in plan alike.
TEST_F(SupportsOnRisersTest, ASupportMovedByDistanceKeepsItsClockAndTurn) {
  struct Row {
    const char* command;
    const char* pipe;
    Point3 pick;    // of the layout
    const char* ref;
    Point3 ref_at;
    double dist;
    Point3 direct;  // the pick where the moved support stands
    double turn;    // degrees of Rot + before the move
  };
  const double d = kR / std::sqrt(2.0);
  const Point3 riser_ref{0, 0, 3200 + kR}, level_ref{kR, 0, 1000};
  const Row rows[] = {
      {"fv_pipe_hanger_horizontal", "Straight1", {0, kR, 2000}, "Straight2", riser_ref, 900, {0, kR, 2300}, 0},
      {"fv_pipe_rod_horizontal", "Straight1", {0, kR, 2000}, "Straight2", riser_ref, 900, {0, kR, 2300}, 0},
      {"fv_pipe_hanger_vertical", "Straight1", {0, kR, 2000}, "Straight2", riser_ref, 900, {0, kR, 2300}, 0},
      {"fv_pipe_rod_vertical", "Straight1", {0, kR, 2000}, "Straight2", riser_ref, 900, {0, kR, 2300}, 0},
      {"fv_pipe_hanger_horizontal", "Straight1", {-d, d, 2000}, "Straight2", riser_ref, 900, {-d, d, 2300}, 0},
      {"fv_pipe_rod_vertical", "Straight1", {d, -d, 2000}, "Straight2", riser_ref, 900, {d, -d, 2300}, 0},
      {"fv_pipe_hanger_horizontal", "Straight1", {0, kR, 2000}, "Straight2", riser_ref, 900, {0, kR, 2300}, 30},
      {"fv_pipe_hanger_horizontal", "Straight2", {300, 0, 3200 + kR}, "Straight1", level_ref, 500,
       {500, 0, 3200 + kR}, 30},
      {"fv_pipe_rod_horizontal", "Straight2", {300, 0, 3200 + kR}, "Straight1", level_ref, 500, {500, 0, 3200 + kR},
       45},
      {"fv_pipe_rod_vertical", "Straight2", {300, 0, 3200 + kR}, "Straight1", level_ref, 500, {500, 0, 3200 + kR},
       0},
  };
  for (const Row& row : rows) {
    const std::string turn = row.turn == 0 ? "" : host::format("\n:delang ~a\n:rotp", {Value(row.turn)});
    std::map<std::string, Point3> want;
    for (const Turn& t : kPlanTurns) {
      SCOPED_TRACE(std::string(row.command) + " on " + row.pipe + " picked at " + shown(row.pick) +
                   (row.turn == 0 ? "" : " and turned") + ", " + t.name);
      // A riser and a level pipe above it that crosses its axis.
      pipe(t, "Straight1", {0, 0, 0}, {0, 0, 1}, 4000);
      pipe(t, "Straight2", {600, 0, 3200}, {-1, 0, 0}, 1000);
      const std::string at = "\n:pipe\npick /Piping1/" + std::string(row.pipe) + " @ ";
      if (want.empty()) {
        ASSERT_EQ(run(row.command + at + t.text(row.direct) + turn + "\ncomplete"), 0);
        want = placed(t);
        ASSERT_FALSE(want.empty());
        remove_holders();
      }
      ASSERT_EQ(run(row.command + at + t.text(row.pick) + turn + "\n:create_refplanes\npick /Piping1/" + row.ref +
                    " @ " + t.text(row.ref_at) + "\n:dist " + to_display(Value(row.dist)) + "\ncomplete"),
                0);
      ASSERT_EQ(holders().size(), 1u) << "the moved support replaces the one picked";
      const auto got = placed(t);
      ASSERT_EQ(got.size(), want.size());
      for (const auto& [name, c] : want)
        EXPECT_TRUE(oli::sd_vec_equal_p(got.at(name), c, 1e-3))
            << name << " stands at " << shown(got.at(name)) << ", picked there at " << shown(c);
      remove_run();
    }
  }
}

// The centres of the part's circles of radius rad, moved back by t.
std::vector<Point3> circle_centres(const Value& part, double rad, const Turn& t) {
  std::vector<Point3> out;
  for (const auto& e : oli::get_selection_in_part(SelType::Circle3d, part))
    if (auto g = oli::sd_inq_geo_props(e, Space::global()); g && std::abs(g->radius - rad) < 1e-6)
      out.push_back(t.back(g->center));
  return out;
}

// Where the seam of the part's circle of radius rad starts, moved back by t.
std::optional<Point3> seam_of(const Value& part, double rad, const Turn& t) {
  for (const auto& e : oli::get_selection_in_part(SelType::Circle3d, part))
    if (auto g = oli::sd_inq_geo_props(e, Space::global()); g && std::abs(g->radius - rad) < 1e-6)
      if (const auto line = oli::sd_inq_edge_geo(e, Space::global())) return t.back(line->start);
  return std::nullopt;
}

// A thermo element placed on the line at the designer's pick stands there,
// wide end on the pipe and axis towards the pipe's axis, its seam along the
// pipe, on a riser and on lines sloped by 3 and 15 degrees, wherever the
// plant is turned in plan.
TEST_F(SupportsOnRisersTest, AThermoElementStandsOnTheLineAtThePick) {
  struct Row {
    const char* name;
    Point3 dir;    // of the straight
    Point3 aside;  // from its axis to the pick, square to dir
  };
  const double s3 = 3 * M_PI / 180, s15 = 15 * M_PI / 180;
  const Row rows[] = {
      {"a riser", {0, 0, 1}, {0.6, 0.8, 0}},
      {"a line sloped by 3 degrees", {std::cos(s3), 0, std::sin(s3)}, {0, 1, 0}},
      {"a line sloped by 15 degrees", {std::cos(s15), 0, std::sin(s15)}, {-std::sin(s15), 0.6, std::cos(s15)}},
  };
  for (const Row& row : rows) {
    const Point3 d = unit(row.dir), aside = unit(host::square_part(row.aside, d));
    for (const Turn& t : kPlanTurns) {
      SCOPED_TRACE(std::string(row.name) + ", " + t.name);
      pipe(t, "S", {0, 0, 0}, d, 1000);
      // The designer's cone: radii 20 -> 5 over 60, turned with the plant.
      const Value cone = elan_ui::create_part(oli::sd_pathname_to_obj("/"), "T");
      elan_ui::create_workplane_pt_dir(t.at({500, 500, 0}), t.dir({0, 1, 0}), {.name = "Cone_wp", .owner = {}},
                                       t.dir({1, 0, 0}));
      ppg_ui::polygon({{0, 0}, {20, 0}, {5, 60}, {0, 60}, {0, 0}});
      elan::turn({.part = cone, .wp = oli::sd_inq_curr_wp(), .axis = elan::TurnOpts::Axis::TwoPoints,
                  .a = t.at({500, 500, 0}), .b = t.at({500, 500, 60}), .angle = 2 * M_PI, .keep_wp = false});
      const Point3 foot = scale(d, 400), pick = add(foot, scale(aside, kR));
      const Point3 on_line = add(foot, scale(aside, kR + 20));
      ASSERT_EQ(run("fv_position_thermo_element\n:thermopart\npick /T\n:pipe\npick /Piping1/S @ " + t.text(pick) +
                    "\n:toposline\npick / @ " + t.text(on_line) + "\ncomplete"),
                0);
      const auto wide = circle_centres(cone, 20, t), narrow = circle_centres(cone, 5, t);
      ASSERT_EQ(wide.size(), 1u);
      ASSERT_EQ(narrow.size(), 1u);
      EXPECT_TRUE(oli::sd_vec_equal_p(wide[0], pick, 1e-3)) << "wide end at " << shown(wide[0]);
      EXPECT_TRUE(oli::sd_vec_equal_p(narrow[0], add(pick, scale(aside, -60)), 1e-3))
          << "narrow end at " << shown(narrow[0]);
      const auto seam = seam_of(cone, 20, t);
      ASSERT_TRUE(seam);
      EXPECT_TRUE(oli::sd_vec_equal_p(*seam, add(pick, scale(d, 20)), 1e-3) ||
                  oli::sd_vec_equal_p(*seam, add(pick, scale(d, -20)), 1e-3))
          << "seam at " << shown(*seam);
      elan::delete_3d(cone);
      remove_run();
    }
  }
}

// Anchors and guides on a riser are clocked by the pick: an anchor fixed in
// its first direction has its legs towards the rim it was picked on, a
// guide's ring its seam towards its pick; on a sloped line the legs stand
// level and upright. Wherever the plant is turned in plan.
TEST_F(SupportsOnRisersTest, AnchorsAndGuidesAreClockedByThePipeAndThePick) {
  struct Row {
    const char* name;
    Point3 dir;
    Point3 aside;  // the pick's way from the axis
    Point3 clock;  // where legs or seam stand (along the axis of the layout)
  };
  const Point3 slope = unit({1, 0, 0.2});
  const Row rows[] = {
      {"a riser", {0, 0, 1}, {0.6, 0.8, 0}, {0.6, 0.8, 0}},
      {"a riser picked elsewhere", {0, 0, 1}, {-0.8, 0.6, 0}, {-0.8, 0.6, 0}},
      {"a sloped line", slope, unit(host::square_part({0, 0.3, 1}, slope)), {0, 1, 0}},
  };
  for (const Row& row : rows) {
    const Point3 d = unit(row.dir), aside = unit(row.aside), clock = unit(row.clock);
    auto along_clock = [&](const Point3& p, const Point3& centre) {
      return std::abs(oli::sd_vec_length(host::cross(oli::sd_vec_subtract(p, centre), clock))) < 1e-3;
    };
    for (const Turn& t : kPlanTurns) {
      SCOPED_TRACE(std::string(row.name) + ", " + t.name);
      pipe(t, "S", {0, 0, 0}, d, 1000);
      const Point3 end = scale(d, 1000);
      ASSERT_EQ(run("fv_put_anchor\n:anchoredge\npick /Piping1/S @ " + t.text(add(end, scale(aside, kR))) +
                    "\n:x-fix :on\n:next\ncomplete"),
                0);
      const Value anchor = oli::sd_pathname_to_obj("/Anchors_and_guides/Anchor_1");
      ASSERT_FALSE(anchor.is_nil());
      const auto rims = circle_centres(anchor, kR / 4, t);
      ASSERT_EQ(rims.size(), 2u) << "the rims of two legs";
      for (const Point3& c : rims) EXPECT_TRUE(along_clock(c, end)) << "a leg's rim at " << shown(c);
      const Point3 foot = scale(d, 400);
      ASSERT_EQ(run("fv_put_guide\n:pipe\npick /Piping1/S @ " + t.text(add(foot, scale(aside, kR))) + "\ncomplete"), 0);
      const Value guide = oli::sd_pathname_to_obj("/Anchors_and_guides/Guide_1");
      ASSERT_FALSE(guide.is_nil());
      const auto seam = seam_of(guide, (kR + 1) * 1.2, t);
      ASSERT_TRUE(seam);
      EXPECT_TRUE(along_clock(*seam, host::foot_on_line(*seam, {0, 0, 0}, d))) << "the ring's seam at " << shown(*seam);
      remove_run();
    }
  }
}

// A rod whose eye would be as thick as its shank (B1 14, the eye's half
// length 5 the shank's radius) meets it tangent and reads back invalid from
// STEP, and one a sliver thinner (B1 13.9952 to 13.998) leaves a sliver of
// shank the kernel cannot unite with the eye: B1 from 13.994 to 14.002 is
// refused where it is typed, with the limits, never by the kernel's failure;
// at them, every solid of the support reads back sound wherever it stands.
TEST_F(SupportsOnRisersTest, TheRodsEyeKeepsOffItsShanksWidth) {
  for (const char* command : {"fv_pipe_rod_vertical", "fv_pipe_hanger_vertical"}) {
    for (const char* b1 : {"13.9941", "13.9952", "13.997", "13.998", "13.9999", "14", "14.0015"}) {
      SCOPED_TRACE(std::string(command) + " B1 " + b1);
      ui_log().clear();
      ASSERT_EQ(run(std::string(command) + "\n:empty-between " + b1), 1);
      EXPECT_TRUE(messages_contain("makes the rod's eye as thick as its shank: B1 must be at most 13.994 or at least "
                                   "14.002 !"))
          << (ui_log().messages.empty() ? "" : ui_log().messages.back());
      ASSERT_EQ(run("cancel"), 0);
    }
    for (const char* b1 : {"13.99", "13.994", "14.002", "14.01"}) {
      for (const Turn& t : kTurns) {
        if (t.axis.z != 1) continue;
        SCOPED_TRACE(std::string(command) + " B1 " + b1 + ", " + t.name);
        pipe(t, "S", {0, 0, 0}, {1, 0, 0}, 1000);
        ASSERT_EQ(run(std::string(command) + "\n:empty-between " + b1 + "\n:pipe\npick /Piping1/S @ " +
                      t.text({400, 0, kR}) + "\ncomplete"),
                  0);
        ASSERT_EQ(holders().size(), 1u);
        const auto solids = geomtest::model_read_back_from_step();
        EXPECT_FALSE(solids.empty());
        for (const auto& s : solids) EXPECT_TRUE(s.valid);
        remove_run();
      }
    }
  }
}

// A hanger or rod picked on what is no straight (a tee's run, a flange's rim,
// a designer's cylinder) is refused as the guide refuses it: nothing is built
// round it, and the pick is asked for again.
TEST_F(SupportsOnRisersTest, OnlyAStraightCarriesASupport) {
  const Turn& t = kPlanTurns[0];
  for (const char* typ : {"TEE", "Flange", ""}) {
    pipe(t, "Part", {0, 0, 0}, {1, 0, 0}, 1000, typ);
    for (const char* command :
         {"fv_pipe_hanger_horizontal", "fv_pipe_rod_horizontal", "fv_pipe_hanger_vertical", "fv_pipe_rod_vertical"}) {
      SCOPED_TRACE(std::string(command) + " on a part of Typ \"" + typ + "\"");
      const std::size_t wps = oli::get_selection_all_at_top().size();
      ui_log().clear();
      ASSERT_EQ(run(std::string(command) + "\n:pipe\npick /Piping1/Part @ 400,0,57.15"), 1);
      EXPECT_TRUE(messages_contain("You can only put a support on a straight pipe object !"));
      EXPECT_TRUE(holders().empty());
      EXPECT_EQ(oli::get_selection_all_at_top().size(), wps) << "no helper left";
      EXPECT_EQ(dialog::waiting_variable(), "pipe");
      ASSERT_EQ(run("cancel"), 0);
    }
    elan::delete_3d(oli::sd_pathname_to_obj("/Piping1"));
  }
}

}  // namespace
