/*
 * Cuts a nozzle's hole by drawing a solid rod, as wide as the nozzle's outside, between its two
 * end centres and subtracting it from the pipe; separately computes how far such a hole reaches
 * along the pipe. The cut measures the nozzle before it draws on a temporary workplane.
 */
#include "fv/nozzle_hole.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fv/parts.hpp"
#include "fv/temp_objects.hpp"
#include "fv/tracked_build.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"

namespace fv {

using host::Point3;
using host::Value;

double nozzle_outside_radius(const Value& nozzle) {
  double outside = 0;
  frame2::guard_silent([&] {
    for (const auto& f : oli::get_selection_in_part(host::SelType::Cylinder, nozzle))
      if (auto g = oli::sd_inq_geo_props(f)) outside = std::max(outside, k2::sd_cylinder_radius(*g));
    return Value(true);
  });
  return outside;
}

std::optional<HoleSpan> hole_span(const Point3& axis, const Point3& D, double R, double rho) {
  // The tube reaches the pipe's outside within (R + rho) / sin of its angle to the axis, rho sin across it there.
  const double c = host::dot(axis, D), s = std::sqrt(std::max(0.0, 1 - c * c));
  // Nearly parallel axes would make the division by s below blow up.
  if (s < 1e-9) return std::nullopt;
  const double reach = (R + rho) / s * c;
  // With R 50, rho 10 and 60 degrees between the axes, reach is 60 / 0.866 * 0.5 = 34.6 and the
  // margin 8.7, giving -8.7 to 43.3. A square nozzle has reach 0 and gives -10 to 10.
  return HoleSpan{std::min(0.0, reach) - rho * s, std::max(0.0, reach) + rho * s};
}

bool punch_nozzle_hole(const Value& pipe, const Value& nozzle) {
  const Value before = oli::sd_inq_curr_wp();
  bool cut = false;
  try {
    // Declared inside the try block, so the tracker is gone before the earlier workplane is made
    // current again.
    TrackedBuild b;
    const std::vector<Point3> ends = circle_centres(nozzle);
    const double outside = nozzle_outside_radius(nozzle);
    if (ends.size() != 2 || outside <= 0) {
      host::show_refusal(host::format("2 Center points on nozzle expected but came ~a!",
                                      {Value(static_cast<int>(ends.size()))}));
      throw BuildStop{};
    }
    const Point3 axis = oli::sd_vec_subtract(ends[1], ends[0]);
    const Value wp = b.track(create_temp_wp(ends[0], axis, "Qel_temp_wp"));
    const Value rod = b.track(create_next_empty_part_item_inside_assembly(
        oli::sd_inq_parent_obj(nozzle), oli::sd_inq_obj_basename(nozzle).as_text() + "_"));
    b.act([&] { ppg_ui::circle({0, 0}, outside); });
    b.act([&] { elan::extrude({.part = rod, .wp = wp, .distance = oli::sd_vec_length(axis), .keep_wp = false}); });
    b.act([&] { elan::subtract_3d(pipe, rod); });
    cut = true;
  } catch (const BuildStop&) {
  }
  // The rod's workplane was current while it was drawn.
  if (!before.is_nil()) frame2::guard_silent([&] {
      elan::current_wp(before);
      return Value(true);
    });
  return cut;
}

}  // namespace fv
