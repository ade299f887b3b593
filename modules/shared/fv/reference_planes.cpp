#include "fv/reference_planes.hpp"

#include <cmath>
#include <numbers>

#include "fv/parts.hpp"
#include "host/dialog/guard.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/tree.hpp"
#include "host/vec.hpp"

namespace fv {

using host::Value;

std::optional<std::pair<Value, Value>> reference_planes_on_straight(const Value& cyl_face) {
  const Value ends = get_both_midpnts(oli::sd_inq_parent_obj(cyl_face));
  const auto geo = oli::sd_inq_geo_props(cyl_face);
  if (!ends.is_list() || ends.as_list().size() != 2 || !geo) return std::nullopt;
  const double len = oli::sd_vec_length(oli::sd_vec_subtract(ends.as_list()[0].as_point3(), ends.as_list()[1].as_point3()));
  const double r = k2::sd_cylinder_radius(*geo);
  const Value before = oli::sd_inq_curr_wp();
  Value wp1, wp2;
  const auto made = frame2::guard([&] {
    wp1 = elan_ui::create_workplane_on_axis(cyl_face);
    wp2 = elan_ui::create_workplane_copy(wp1);
    elan::position_wp_rotate(wp2, elan::WpAxis::V, std::numbers::pi / 2);
    elan_ui::wp_prop_border(wp1, {-3 * r, 0}, {3 * r, len});
    elan_ui::wp_prop_border(wp2, {-3 * r, 0}, {3 * r, len});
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

}  // namespace fv
