// Bends of any sweep read back by the commands that follow an elbow's arc:
// its insulation shell, its centre-line rod and a straight placed at its far
// end. DN100 DIN 2605 elbows (bend radius 152.4) of 90 to 270 degrees, the
// return bend of 180 degrees among them, each where the elbow command puts it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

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
                          {"fv_common", "fv_polygon_pipe", "fv_straight", "fv_elbow", "fv_labeling", "fv_centerline_model"}) {}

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

}  // namespace
