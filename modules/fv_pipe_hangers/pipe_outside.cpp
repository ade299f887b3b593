// The outside radius of the pipe a support is put on, whichever of its
// circles or faces was picked: a support never sits on the bore.
#include <algorithm>

#include "fv/connection.hpp"
#include "hangers.hpp"
#include "host/inquiry.hpp"
#include "host/vec.hpp"

namespace fv_pipe_hangers {

using host::Point3;
using host::Value;

double outside_radius(const Value& part, const Point3& centre, const Point3& axis, double picked, bool at_end) {
  const auto dir = oli::sd_vec_normalize(axis);
  double r = picked;
  if (!dir) return host::snap_measured(r);
  for (const Value& e : fv::part_circles(part)) {
    const auto g = oli::sd_inq_geo_props(e, host::Space::global());
    if (!g || g->kind != host::GeoRecord::Kind::Circle) continue;
    const Point3 c = k2::sd_circle_center(*g);
    if (!oli::sd_vec_colinear_p(k2::sd_circle_normal(*g), *dir)) continue;
    const Point3 off = oli::sd_vec_subtract(c, centre);
    const bool on_axis = at_end ? oli::sd_vec_equal_p(c, centre)
                                : oli::sd_vec_length(host::cross(off, *dir)) <= host::tol::point;
    if (on_axis) r = std::max(r, k2::sd_circle_radius(*g));
  }
  // Measured, snapped: the clamps and their "Dia" marks are alike wherever the pipe stands.
  return host::snap_measured(r);
}

}  // namespace fv_pipe_hangers
