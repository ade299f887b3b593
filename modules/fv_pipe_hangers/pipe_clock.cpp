// What clocks a support, an anchor, a guide or a thermo element about the
// pipe it stands on: the pipe and the designer, never the world's axes.
#include "hangers.hpp"
#include "host/geom/frame.hpp"
#include "host/vec.hpp"

namespace fv_pipe_hangers {

using host::Point3;

bool vertical_pipe(const Point3& axis) { return oli::sd_vec_colinear_p(axis, Point3{0, 0, 1}); }

std::optional<Point3> towards(const Point3& axis, const Point3& foot, const Point3& point) {
  return oli::sd_vec_normalize(host::square_part(oli::sd_vec_subtract(point, foot), axis));
}

std::optional<Point3> level_across(const Point3& axis) {
  if (vertical_pipe(axis)) return std::nullopt;
  return oli::sd_vec_normalize(host::cross(Point3{0, 0, 1}, axis));
}

Point3 support_clock(const Point3& axis, const std::optional<Point3>& toward) {
  if (const auto level = level_across(axis)) return *level;
  if (toward)
    if (const auto square = oli::sd_vec_normalize(host::square_part(*toward, axis))) return *square;
  // Nothing of the pipe or the designer tells a clock: the host's rule.
  return host::geom::Frame::point_normal({0, 0, 0}, axis).u();
}

Point3 pick_clock(const Point3& axis, const std::optional<Point3>& toward) {
  if (toward)
    if (const auto square = oli::sd_vec_normalize(host::square_part(*toward, axis))) return *square;
  return support_clock(axis, std::nullopt);
}

}  // namespace fv_pipe_hangers
