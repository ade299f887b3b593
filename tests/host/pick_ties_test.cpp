// What lies at a point is decided by one rule wherever the model stands:
// candidates as near within the typed tolerance are equal and the first in
// their own order is taken (host::Nearest). Every path that resolves a point
// to a part, face, edge, coordinate system or 2D element is asked on the rim
// and end face two tubes share, built along the axes and under turns and
// shifts of every kind (tests/sources/rule_sources_test.cpp keeps new look-ups to the rule).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "host/inquiry.hpp"
#include "host/journal.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"

using namespace host;

namespace {

// A rigid motion: a turn by degrees about an axis through the origin, then a shift.
struct Motion {
  Point3 axis;
  double degrees;
  Point3 shift;
  Point3 dir(const Point3& d) const { return *oli::sd_vec_rotate(d, degrees * M_PI / 180, {0, 0, 0}, axis); }
  Point3 point(const Point3& p) const { return oli::sd_vec_add(dir(p), shift); }
  // The point as a designer types it, to 4 decimals.
  Point3 typed(const Point3& p) const {
    const Point3 q = point(p);
    const auto round = [](double v) { return std::round(v * 1e4) / 1e4; };
    return {round(q.x), round(q.y), round(q.z)};
  }
};
void PrintTo(const Motion& m, std::ostream* os) {
  *os << "turned " << m.degrees << " degrees about " << to_display(Value(m.axis)) << ", shifted by "
      << to_display(Value(m.shift));
}

// Along the axes; turns in plan by odd angles, tilts, general turns, shifts
// to 1e5 mm and placements near the edge of model space.
const Motion kMotions[] = {
    {{0, 0, 1}, 0, {0, 0, 0}},
    {{0, 0, 1}, 33.3, {1234.5678, -876.5432, 10}},
    {{0, 0, 1}, 71, {0, 0, 0}},
    {{0, 0, 1}, 251.3, {-54321.1234, 98765.4321, 0}},
    {{0, 0, 1}, 307.9, {99999.9999, -99999.9999, 5000}},
    {{0.6, 0.8, 0}, 17.5, {2000, 3000, -4000}},
    {{-0.2, 0.5, 0.84}, 162.4374, {-19159.0309, -5964.0754, 16454.3219}},
    {{0.7751, -0.3074, 0.5521}, 289.0175, {12288.1522, -6101.1386, -9021.2871}},
    {{0.1091, -0.7356, -0.6686}, 136.0891, {9915179.3646, -9842768.9914, 9639272.918}},
    {{0, 0, 1}, 37.3095, {9990000, 2000, 0}},
};

class PickTies : public ::testing::TestWithParam<Motion> {
 protected:
  void SetUp() override {
    model().reset();
    ppg_ui::geometry_mode(Value::kw("real"));
  }

  // A DN50 tube of length 1000 from origin along dir, as the pipe run builds it.
  Value tube(const std::string& name, const Point3& origin, const Point3& dir) {
    const Value part = elan_ui::create_part("/", name);
    elan_ui::create_workplane_pt_dir(origin, dir, {.name = "Temp_wp"});
    ppg_ui::circle({0, 0}, 30.15);
    ppg_ui::circle({0, 0}, 27.25);
    elan::extrude({.part = part, .distance = 1000, .keep_wp = false});
    return part;
  }
};

TEST_P(PickTies, APointTwoPartsShareTakesTheFirstWhereverTheyStand) {
  const Motion& m = GetParam();
  const Point3 x = m.dir({1, 0, 0}), z = m.dir({0, 0, 1});
  const Value first = tube("First", m.point({0, 0, 0}), x);
  // The second starts where the first ends, as the two compute it.
  const Point3 joint = m.point({1000, 0, 0}), end = oli::sd_vec_add(m.point({0, 0, 0}), oli::sd_vec_scale(x, 1000));
  const Value second = tube("Second", end, x);
  const Point3 rim = m.typed({1000, 0, 30.15}), ring = m.typed({1000, 0, 28.7}), centre = m.typed({1000, 0, 0});
  elan_ui::pos_create_coordinate_system(first, joint, x);
  elan_ui::pos_create_coordinate_system(second, end, oli::sd_vec_scale(x, -1));
  // Two 2D lines meeting at one end on a workplane through the joint.
  elan_ui::create_workplane_pt_dir(joint, z, {.name = "Sketch"});
  const Value line1 = ppg_ui::line({0, 0}, {100, 0});
  ppg_ui::line({0, 0}, {0, 100});
  const auto owner = [](const Value& item) { return oli::sd_inq_parent_obj(item); };
  struct Path {
    const char* what;
    std::function<Value()> answer;
    Value want;
  };
  const auto pick = [](const Point3& at, SelType t) { return resolve_pick("/", at, {t}).item; };
  const Path paths[] = {
      {"a part on the rim", [&] { return pick(rim, SelType::Part); }, first},
      {"a cylinder on the rim", [&] { return owner(pick(rim, SelType::Cylinder)); }, first},
      {"an end circle on the rim", [&] { return owner(pick(rim, SelType::Circle3d)); }, first},
      {"an end face on the ring", [&] { return owner(pick(ring, SelType::Face)); }, first},
      {"the face at a point of the ring", [&] { return owner(oli::get_selection_face_at(ring)); }, first},
      {"the normal of the face there, outward of the first",
       [&] {
         const auto n = face_normal_at(ring);
         return Value(n && host::dot(*n, x) > 0.5);
       },
       Value(true)},
      {"a coordinate system at the joint's centre, along the first",
       [&] {
         JournalRunner r;
         ui_log().clear();
         r.run_text("op oli::sd_inq_coord_sys_elem_value / @ " + to_display(Value(centre)) + " :z-axis t :dest-space :global");
         const std::string said = ui_log().messages.empty() ? std::string() : ui_log().messages.back();
         Point3 w;
         const auto at = said.find(":z-axis ");
         return Value(at != std::string::npos &&
                      std::sscanf(said.c_str() + at + 8, "%lf,%lf,%lf", &w.x, &w.y, &w.z) == 3 && host::dot(w, x) > 0.5);
       },
       Value(true)},
      {"a 2D line at the end the two share", [&] { return pick(centre, SelType::Line2d); }, line1},
  };
  for (const Path& p : paths) EXPECT_EQ(p.answer(), p.want) << p.what;
}

INSTANTIATE_TEST_SUITE_P(Motions, PickTies, ::testing::ValuesIn(kMotions));

}  // namespace
