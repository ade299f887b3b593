#include "fv/split_reference_planes.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>
#include <numbers>

#include "fv/parts.hpp"
#include "host/dialog/guard.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/tree.hpp"
#include "host/vec.hpp"

namespace fv {

using host::Value;

namespace {

// Runs make inside the shown guard; on failure deletes what it made. The
// current workplane is current again either way.
std::optional<std::pair<Value, Value>> make_pair_of_planes(const std::function<void(Value&, Value&)>& make) {
  const Value before = oli::sd_inq_curr_wp();
  Value wp1, wp2;
  const auto made = frame2::guard([&] {
    make(wp1, wp2);
    return Value(true);
  });
  if (!made.ok)
    for (const Value& wp : {wp1, wp2})
      if (!wp.is_nil()) frame2::guard_silent([&] {
          elan::delete_3d(wp);
          return Value(true);
        });
  if (!before.is_nil()) frame2::guard_silent([&] {
      elan::current_wp(before);
      return Value(true);
    });
  if (!made.ok) return std::nullopt;
  return std::make_pair(wp1, wp2);
}

}  // namespace

namespace {

// The point where the lines a + s da and b + t db meet, if they do.
std::optional<host::Point3> meeting_point(const host::Point3& a, const host::Point3& da, const host::Point3& b,
                                          const host::Point3& db) {
  const host::Point3 n = host::cross(da, db);
  const double nn = host::dot(n, n);
  if (nn < 1e-12) return std::nullopt;
  const host::Point3 ab = oli::sd_vec_subtract(b, a);
  const double s = host::dot(host::cross(ab, db), n) / nn;
  const host::Point3 p = oli::sd_vec_add(a, oli::sd_vec_scale(da, s));
  const double t = host::dot(host::cross(ab, da), n) / nn;
  const host::Point3 q = oli::sd_vec_add(b, oli::sd_vec_scale(db, t));
  if (oli::sd_vec_length(oli::sd_vec_subtract(p, q)) > 1e-6) return std::nullopt;
  return p;
}

}  // namespace

std::optional<std::pair<Value, Value>> reference_planes_on_elbow(const Value& torus_face) {
  const Value part = oli::sd_inq_parent_obj(torus_face);
  const auto geo = oli::sd_inq_geo_props(torus_face);
  if (get_both_midpnts(part).is_nil() || !geo) return std::nullopt;
  // The end centres in the order the host lists their circles.
  std::vector<host::Point3> ends;
  for (const Value& e : oli::get_selection_in_part(host::SelType::Circle3d, part, true))
    if (const auto g = oli::sd_inq_geo_props(e)) {
      const host::Point3 c = k2::sd_circle_center(*g);
      if (std::none_of(ends.begin(), ends.end(), [&](const host::Point3& x) {
            return oli::sd_vec_length(oli::sd_vec_subtract(x, c)) < 1e-6;
          }))
        ends.push_back(c);
    }
  if (ends.size() != 2) return std::nullopt;
  // Each end's axis is the bend's tangent there.
  const host::Point3 axis = k2::sd_torus_axis_dir(*geo), centre = k2::sd_torus_center(*geo);
  const host::Point3 t1 = host::cross(axis, oli::sd_vec_subtract(ends[0], centre));
  const host::Point3 t2 = host::cross(axis, oli::sd_vec_subtract(ends[1], centre));
  const auto corner = meeting_point(ends[0], t1, ends[1], t2);
  if (!corner) return std::nullopt;
  const double r = k2::sd_torus_min_radius(*geo);
  return make_pair_of_planes([&](Value& wp1, Value& wp2) {
    // Each plane's u runs along the other leg, so the pair is clocked from the elbow.
    wp1 = elan_ui::create_workplane_pt_dir(*corner, t1, {}, t2);
    wp2 = elan_ui::create_workplane_pt_dir(*corner, t2, {}, t1);
    elan_ui::wp_prop_border(wp1, {-3 * r, -3 * r}, {3 * r, 3 * r});
    elan_ui::wp_prop_border(wp2, {-3 * r, -3 * r}, {3 * r, 3 * r});
  });
}

}  // namespace fv
