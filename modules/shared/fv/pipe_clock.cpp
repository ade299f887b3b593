/*
 * Finds the unit direction, square to a pipe's axis, that fixes how a part is turned about it.
 * Candidates are projected square to the axis and normalized, and one that vanishes gives way to
 * the next, down to the host's frame rule. Supports try level before the pick, pick_clock the
 * reverse.
 */
#include "fv/pipe_clock.hpp"

#include "host/geom/frame.hpp"
#include "host/inquiry.hpp"
#include "host/vec.hpp"

namespace fv {

using host::Point3;

bool vertical_pipe(const Point3& axis) { return host::directions_alike(axis, Point3{0, 0, 1}); }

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
  // Passing no pick leaves the level direction, then the host's rule.
  return support_clock(axis, std::nullopt);
}

std::optional<Point3> picked_side(const Point3& axis, const Point3& foot, const Point3& pick, double lever) {
  const auto side = towards(axis, foot, pick);
  const Point3 up{0, 0, 1};
  if (!side || !host::directions_square(axis, up, lever)) return side;
  // Plumb square to the axis, and level across it.
  const auto plumb = oli::sd_vec_normalize(host::square_part(up, axis));
  const auto level = level_across(axis);
  if (!plumb || !level) return side;
  // Scales the difference of two unit directions to a length at the pick: a difference of 0.002
  // counts as 0.1 mm at 50 mm from the axis, but as 1 mm at 500.
  const double off = oli::sd_vec_length(host::square_part(oli::sd_vec_subtract(pick, foot), axis));
  for (const Point3& s : {*plumb, *level, oli::sd_vec_scale(*plumb, -1), oli::sd_vec_scale(*level, -1)})
    if (oli::sd_vec_length(oli::sd_vec_subtract(*side, s)) * off <= host::typed_reach(lever)) return s;
  return side;
}

}  // namespace fv
