// Bends of any sweep read back by the commands that follow an elbow's arc:
// its insulation shell, its centre-line rod, a straight placed at its far
// end, and the corners a dimension, a reference plane and the stress export
// measure from. DN100 DIN 2605 elbows (bend radius 152.4) of 90 to 270
// degrees, the return bend of 180 degrees among them, each where the elbow
// command puts it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/dialog/engine.hpp"
#include "host/doc3d.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/number.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "module_journal_test.hpp"

using namespace host;

namespace {

class ReturnBends : public ModuleJournalTest {
 protected:
  ReturnBends()
      : ModuleJournalTest("return_bends",
                          {"fv_common", "fv_polygon_pipe", "fv_straight", "fv_elbow", "fv_tee", "fv_labeling",
                           "fv_centerline_model", "fv_dimension", "fv_pipe_hangers", "fv_inquire", "stresslink"}) {}

  static Value only_child(const std::string& assy) {
    const List c = oli::sd_inq_obj_children(oli::sd_pathname_to_obj(assy));
    return c.size() == 1 ? c[0] : Value();
  }
  // The elbow's two end centres: of its planar faces' circles, the one at the origin first.
  static std::vector<Point3> ends(const Value& part) {
    std::vector<Point3> out;
    for (const auto& f : oli::get_selection_in_part(SelType::Plane, part))
      for (const auto& e : oli::get_selection_by_face(SelType::Circle3d, f))
        if (auto g = oli::sd_inq_geo_props(e); g && std::none_of(out.begin(), out.end(), [&](const Point3& p) {
              return oli::sd_vec_length(oli::sd_vec_subtract(p, g->center)) < 1e-3;
            }))
          out.push_back(g->center);
    std::sort(out.begin(), out.end(), [](const Point3& a, const Point3& b) {
      return oli::sd_vec_length(a) < oli::sd_vec_length(b);
    });
    return out;
  }
  static bool box_holds(const std::pair<Point3, Point3>& outer, const std::pair<Point3, Point3>& inner, double tol) {
    return outer.first.x <= inner.first.x + tol && outer.first.y <= inner.first.y + tol &&
           outer.first.z <= inner.first.z + tol && outer.second.x >= inner.second.x - tol &&
           outer.second.y >= inner.second.y - tol && outer.second.z >= inner.second.z - tol;
  }
};

constexpr double kR = 152.4;

TEST_F(ReturnBends, ShellRodAndTheStraightAtTheFarEndFollowTheElbowsOwnArc) {
  double quarter_shell = 0;  // the shell of 90 degrees: every other is its sweep's share of it
  for (const int degrees : {90, 170, 180, 200, 270}) {
    SCOPED_TRACE(degrees);
    SetUp();
    ASSERT_EQ(run("fv_elbow :normreihe \"DIN\" :dia1 \"DN100\" :ang1 " + std::to_string(degrees) +
                  " :origin 0,0,0 :zdir dir 1,0,0\ncomplete\n"
                  "fv_add_isolation :apipepart pick /Elbow1\ncomplete\n"
                  "fv_centerline_model :usedia 2 :assy pick /\ncomplete"),
              0);
    const Value elbow = oli::sd_pathname_to_obj("/Elbow1");
    const double sweep = degrees * pi / 180;
    const auto e = ends(elbow);
    ASSERT_EQ(e.size(), 2u);
    const auto elbow_box = *oli::sd_inq_exact_box(elbow);

    // The shell: on the elbow, from end to end, its sweep's share of the ring.
    const Value shell = only_child("/Isolations");
    ASSERT_FALSE(shell.is_nil());
    if (degrees == 90) quarter_shell = oli::part_volume(shell);
    EXPECT_NEAR(oli::part_volume(shell), quarter_shell * sweep / (pi / 2), 1.0);
    EXPECT_TRUE(box_holds(*oli::sd_inq_exact_box(shell), elbow_box, 1e-6)) << "the shell covers the elbow";
    EXPECT_EQ(ends(shell).size(), 2u);
    for (std::size_t k = 0; k < 2 && ends(shell).size() == 2; ++k)
      EXPECT_LT(oli::sd_vec_length(oli::sd_vec_subtract(ends(shell)[k], e[k])), 1e-3) << k;

    // The rod: along the elbow's centre line, as long as its arc.
    const Value rod = only_child("/_centerline");
    ASSERT_FALSE(rod.is_nil()) << (ui_log().messages.empty() ? "" : ui_log().messages.back());
    EXPECT_NEAR(oli::part_volume(rod), pi * kR * sweep, 0.01);
    EXPECT_TRUE(box_holds(elbow_box, *oli::sd_inq_exact_box(rod), 1e-6)) << "the rod runs inside the elbow";

    // A straight at the far end runs away from the bend, not back over it.
    ASSERT_EQ(run("fv_straight :normreihe \"DIN\" :dia1 \"DN100\" :pipelen 400 :connection_part pick /Elbow1 @ " +
                  to_display(Value(Point3{e[1].x, e[1].y, e[1].z + 57.15})) + "\ncomplete"),
              0);
    const Value straight = oli::sd_pathname_to_obj("/Straight1");
    ASSERT_FALSE(straight.is_nil());
    const auto se = ends(straight);
    ASSERT_EQ(se.size(), 2u);
    const Point3 near = oli::sd_vec_length(oli::sd_vec_subtract(se[0], e[1])) < 1e-3 ? se[0] : se[1];
    const Point3 far = near == se[0] ? se[1] : se[0];
    EXPECT_LT(oli::sd_vec_length(oli::sd_vec_subtract(near, e[1])), 1e-3);
    // The middle of the elbow's arc lies behind its far end, seen along the straight.
    const Value torus = oli::get_selection_in_part(SelType::Torus, elbow).front();
    const Point3 mid = oli::sd_get_pnt_on_face(torus, Space::global()).as_point3();
    EXPECT_LT(dot(oli::sd_vec_subtract(far, near), oli::sd_vec_subtract(mid, near)), -1.0);
    TearDown();
  }
}

// The plant of one bend: the elbow from the origin (entered along +x, its
// bend's centre at 0,R,0), Straight1 of 1000 behind it, Straight2 of 400 at
// its far end, all in /Piping1. A bend of 180 degrees or more is taken as two
// halves, each with the corner on its own end's axis.
struct BendPlant {
  explicit BendPlant(int degrees) : sweep(degrees * pi / 180) {
    const double a = -pi / 2 + sweep;
    end = {kR * std::cos(a), kR + kR * std::sin(a), 0};
    out = {-std::sin(a), std::cos(a), 0};
    tangent = kR * std::tan((degrees < 180 ? sweep : sweep / 2) / 2);
  }
  double sweep, tangent;  // tangent: from an end to the corner on its axis
  Point3 end, out;        // the far end and its axis out of the elbow
  Point3 start_corner() const { return {tangent, 0, 0}; }
  // A point on the elbow's outside at the middle of its arc.
  Point3 on_elbow() const {
    const double a = -pi / 2 + sweep / 2;
    return {kR * std::cos(a), kR + kR * std::sin(a), 57.15};
  }
  Point3 on_straight2() const {
    const Point3 p = oli::sd_vec_add(end, oli::sd_vec_scale(out, 200));
    return {p.x, p.y, 57.15};
  }
};

std::string at(const Point3& p) { return to_display(Value(p)); }

// The to-node records' positions after "LAYOUT" (whole millimetres), and which are bends.
struct Node {
  Point3 p;
  bool bend;
};
std::vector<Node> layout_nodes(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line) && line != "LAYOUT") {
  }
  std::vector<Node> out;
  Point3 last{};
  while (std::getline(in, line)) {
    if (line.empty() || (line[0] != 'F' && line[0] != 'T')) continue;
    Point3 d{};
    std::stringstream fields(line);
    std::string f;
    bool bend = false;
    while (std::getline(fields, f, ',')) {
      bend = bend || f == "KI";
      if (f.size() < 2 || (f[0] != 'X' && f[0] != 'Y' && f[0] != 'Z') ||
          f.find_first_not_of("-0123456789", 1) != std::string::npos)
        continue;
      (f[0] == 'X' ? d.x : f[0] == 'Y' ? d.y : d.z) = std::stod(f.substr(1));
    }
    last = line[0] == 'F' ? d : oli::sd_vec_add(last, d);
    if (line[0] == 'T') out.push_back({last, bend});
  }
  return out;
}

Point3 whole(const Point3& p) { return {std::nearbyint(p.x), std::nearbyint(p.y), std::nearbyint(p.z)}; }

TEST_F(ReturnBends, EveryCommandMeasuresFromTheCornersOfTheElbowsOwnArc) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("fluvane_bends_" + std::to_string(::getpid()) + ".mbf");
  for (const int degrees : {90, 170, 180, 200, 270}) {
    SCOPED_TRACE(degrees);
    SetUp();
    const BendPlant b(degrees);
    ASSERT_EQ(run("fv_elbow :normreihe \"DIN\" :dia1 \"DN100\" :ang1 " + std::to_string(degrees) +
                  " :origin 0,0,0 :zdir dir 1,0,0\ncomplete\n"
                  "fv_straight :normreihe \"DIN\" :dia1 \"DN100\" :pipelen 1000 :origin 0,0,0 :zdir dir -1,0,0\n"
                  "complete\n"
                  "fv_straight :normreihe \"DIN\" :dia1 \"DN100\" :pipelen 400 :connection_part pick /Elbow1 @ " +
                  at({b.end.x, b.end.y, 57.15}) + "\ncomplete"),
              0);
    const Value assy = elan_ui::create_assembly(oli::sd_pathname_to_obj("/"), "Piping1");
    for (const char* p : {"/Elbow1", "/Straight1", "/Straight2"}) elan::change_pa_owner(assy, oli::sd_pathname_to_obj(p));
    const Point3 x{1, 0, 0};
    const std::string elbow = "/Piping1/Elbow1 @ " + at(b.on_elbow());

    // Dimensions: each straight to the corner on its own axis; a bend of 180
    // degrees or more has none, and both straights are skipped.
    const int refused = degrees >= 180 ? 1 : 0;
    ASSERT_EQ(run("fv_put_dimension_on_straight :pipes pick /Piping1/Straight1 @ -500,0,57.15\ncomplete"), refused);
    ASSERT_EQ(run("fv_put_dimension_on_straight :pipes pick /Piping1/Straight2 @ " + at(b.on_straight2()) +
                  "\ncomplete"),
              refused);
    std::vector<double> dims;
    for (const Value& a : oli::get_selection_in_assembly(SelType::Annotation3d, oli::sd_pathname_to_obj("/Piping1/Dummy")))
      dims.push_back(oli::sd_inq_3d_annotation_value(a).as_number());
    std::sort(dims.begin(), dims.end());
    if (refused) {
      EXPECT_TRUE(dims.empty());
      EXPECT_TRUE(messages_contain("Cannot find Workplane to dimension !"));
    } else {
      ASSERT_EQ(dims.size(), 2u);
      EXPECT_NEAR(dims[0], 400 + b.tangent, 1e-6);
      EXPECT_NEAR(dims[1], 1000 + b.tangent, 1e-6);
    }

    // The stress export: the bend's corner between the straights' ends; a
    // bend of 180 degrees or more in one piece stops it after the first straight.
    ASSERT_EQ(run("fv_export_to_stresslink :fname \"" + file.string() +
                  "\" :a_assy pick /Piping1 :start_part pick /Piping1/Straight1 @ -990,0,57.15\ncomplete"),
              refused);
    std::vector<Point3> expected{whole({0, 0, 0})};
    if (!refused) {
      expected.push_back(whole(b.start_corner()));
      expected.push_back(whole(oli::sd_vec_add(b.end, oli::sd_vec_scale(b.out, 400))));
    }
    if (refused) {
      EXPECT_TRUE(messages_contain("180 degree bends in one piece - not possible to export to STRESSLINK !"));
    }
    const std::vector<Node> nodes = layout_nodes(file);
    ASSERT_EQ(nodes.size(), expected.size());
    for (std::size_t k = 0; k < nodes.size(); ++k) {
      EXPECT_TRUE(oli::sd_vec_equal_p(nodes[k].p, expected[k], 1e-9)) << k << ": " << to_display(Value(nodes[k].p));
      EXPECT_EQ(nodes[k].bend, k > 0 && k + 1 < nodes.size()) << k;
    }

    // Reference planes on the elbow for a hanger and a tee on Straight1: through its corner, square to it.
    auto through_start_corner = [&](const Value& wp) {
      ASSERT_TRUE(oli::sd_inq_wp_origin(wp).is_point3());
      EXPECT_TRUE(host::positions_level(oli::sd_inq_wp_origin(wp).as_point3(), b.start_corner(), x))
          << to_display(oli::sd_inq_wp_origin(wp));
      EXPECT_TRUE(host::directions_parallel(oli::sd_inq_wp_w_dir(wp).as_point3(), x, 1000));
    };
    ASSERT_EQ(run("fv_pipe_hanger_horizontal :pipe pick /Piping1/Straight1 @ -500,0,57.15 :create_refplanes pick " +
                  elbow),
              0);
    through_start_corner(dialog::top()->get("use-refplane"));
    ASSERT_EQ(run("cancel"), 0);
    // Clear of the hanger's clamp: a tee is not put where a support stands.
    ASSERT_EQ(run("fv_tee :dia1 \"DN100\" :insert_to_part pick /Piping1/Straight1 @ -750,0,57.15\n"
                  ":ref-plane-create\npick " + elbow),
              0);
    through_start_corner(dialog::top()->get("ref-plane"));
    ASSERT_EQ(run("cancel"), 0);

    // The inquiry names the bend's own angle.
    ui_log().clear();
    ASSERT_EQ(run("fv_inquire_part\n:part\npick " + elbow + "\ncomplete"), 0);
    bool angle = false;
    for (const auto& l : ui_log().output_box) angle = angle || l.rfind("Angle  : " + std::to_string(degrees) + ".0", 0) == 0;
    EXPECT_TRUE(angle);

    std::filesystem::remove(file);
    TearDown();
  }
}

}  // namespace
