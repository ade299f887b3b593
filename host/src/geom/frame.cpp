/*
 * Builds right-handed orthonormal workplane frames from points, directions or stored axes, and
 * converts coordinates between a frame and global space. The static factories check their input,
 * reduce it to unit axes and end in the constructor, which tests only the origin, so squareness is
 * the factories' duty. Bad input raises an ActionError whose text names it. Moving and turning
 * return a new frame and leave the old one as it was.
 */
#include "host/geom/frame.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>

#include "host/error.hpp"
#include "host/vec.hpp"

namespace host::geom {

namespace {

Point3 add(const Point3& a, const Point3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Point3 sub(const Point3& a, const Point3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point3 scale(const Point3& a, double f) { return {a.x * f, a.y * f, a.z * f}; }
double length(const Point3& a) { return std::sqrt(dot(a, a)); }

// The unit vector of v, or an ActionError naming what v is.
Point3 unit(const Point3& v, const char* what) {
  // A NaN or infinite component makes the length non-finite, so this one test refuses such vectors
  // together with those too short to divide by.
  const double l = length(v);
  if (!std::isfinite(l) || l <= tol::point) throw ActionError(std::string("workplane: ") + what + " has no direction");
  return scale(v, 1.0 / l);
}

// Sine of the angle between two unit vectors.
double sine(const Point3& a, const Point3& b) { return length(cross(a, b)); }

// The unit vector of d projected square to the unit vector n.
Point3 project_square(const Point3& d, const Point3& n) { return unit(sub(d, scale(n, dot(d, n))), "the projected direction"); }

// Global X projected square to the unit vector n, or global Y when n is
// parallel to X.
Point3 x_rule(const Point3& n) {
  const Point3 x{1, 0, 0};
  // The sine has no sign, so n = (1,0,0) and n = (-1,0,0) both switch to Y; projecting X there
  // would leave nothing to normalise. For n = (0,0,1) the sine is 1 and X is kept.
  const Point3 ref = sine(n, x) <= tol::angle_sine ? Point3{0, 1, 0} : x;
  return project_square(ref, n);
}

bool finite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

void check_point(const Point3& p, const char* what) {
  if (!finite(p)) throw ActionError(std::string("workplane: ") + what + " is not a finite point");
}

}  // namespace

// The axes are stored unchecked: callers must pass unit vectors, square to each other, with u x v
// = w. Testing the origin here means a translation that leaves the model space fails too.
Frame::Frame(const Point3& o, const Point3& u, const Point3& v, const Point3& w) : o_(o), u_(u), v_(v), w_(w) {
  if (!in_model_space(o)) throw ActionError("workplane: " + outside_model_space("the origin " + to_display(o)));
}

// Needs w to be of unit length already. Taking v as w x u keeps the frame right-handed: w =
// (0,0,1) gives u = (1,0,0) and v = (0,1,0).
Frame Frame::from_w(const Point3& origin, const Point3& w) {
  check_point(origin, "the origin");
  const Point3 u = x_rule(w);
  return Frame(origin, u, cross(w, u), w);
}

Frame Frame::point_normal(const Point3& origin, const Point3& normal) {
  return from_w(origin, unit(normal, "the normal"));
}

// The normal wins over the u direction, which only loses its part along the normal: normal (0,0,1)
// with u_dir (3,0,4) gives u = (1,0,0).
Frame Frame::point_normal_u(const Point3& origin, const Point3& normal, const Point3& u_dir) {
  check_point(origin, "the origin");
  const Point3 w = unit(normal, "the normal");
  const Point3 e = unit(u_dir, "the u direction");
  if (sine(w, e) <= tol::angle_sine) throw ActionError("workplane: the u direction is parallel to the normal");
  const Point3 u = project_square(e, w);
  return Frame(origin, u, cross(w, u), w);
}

// The normal runs from a to b, so swapping the two points flips the frame.
Frame Frame::point_two_points(const Point3& origin, const Point3& a, const Point3& b) {
  check_point(a, "the first normal point");
  check_point(b, "the second normal point");
  if (length(sub(b, a)) <= tol::point) throw ActionError("workplane: the two normal points coincide");
  return from_w(origin, unit(sub(b, a), "the normal"));
}

// a becomes the origin, b gives the u direction and c the side v leans to. With (0,0,0), (2,0,0),
// (1,3,0) the normal is (0,0,1); swapping b and c reverses it.
Frame Frame::three_points(const Point3& a, const Point3& b, const Point3& c) {
  check_point(a, "the first point");
  check_point(b, "the second point");
  check_point(c, "the third point");
  const Point3 ab = sub(b, a), ac = sub(c, a);
  if (length(ab) <= tol::point || length(ac) <= tol::point || length(sub(c, b)) <= tol::point)
    throw ActionError("workplane: two of the three points coincide");
  const Point3 u = unit(ab, "the u direction");
  if (sine(u, unit(ac, "the third point's direction")) <= tol::angle_sine)
    throw ActionError("workplane: the three points are collinear");
  const Point3 w = unit(cross(ab, ac), "the normal");
  return Frame(a, u, cross(w, u), w);
}

Frame Frame::normal_to(const Frame& current, const Point3& origin) {
  check_point(origin, "the origin");
  // The axes are cycled, not recomputed: the new normal is the current u, and since v x w = u the
  // result stays right-handed.
  return Frame(origin, current.v_, current.w_, current.u_);
}

// Here v runs along the axis and w follows from x_rule, so u must be v x w: an axis along Z gives
// w = X and u = Y.
Frame Frame::on_axis(const Point3& axis_point, const Point3& axis_dir, double lo, double hi) {
  check_point(axis_point, "the axis point");
  if (!std::isfinite(lo) || !std::isfinite(hi)) throw ActionError("workplane: the axis extent is not finite");
  const Point3 v = unit(axis_dir, "the axis");
  const Point3 w = x_rule(v);
  const Point3 u = cross(v, w);
  // The origin sits at the lower end whichever way the extent is given: lo = 5, hi = -2 puts it 2
  // behind axis_point along v.
  return Frame(add(axis_point, scale(v, std::min(lo, hi))), u, v, w);
}

Frame Frame::on_plane_face(const Point3& plane_point, const Point3& outward_normal, const Point3& box_centre) {
  check_point(plane_point, "the plane point");
  check_point(box_centre, "the box centre");
  const Point3 w = unit(outward_normal, "the face normal");
  // Drops the box centre square onto the plane: centre (1,2,5), plane point (0,0,3) and normal
  // (0,0,1) give 2 to take off, so the origin is (1,2,3).
  const Point3 origin = sub(box_centre, scale(w, dot(sub(box_centre, plane_point), w)));
  return from_w(origin, w);
}

// u keeps its direction, while v_in only decides the side and is rebuilt square to u.
Frame Frame::from_axes(const Point3& origin, const Point3& u_in, const Point3& v_in) {
  check_point(origin, "the origin");
  const Point3 u = unit(u_in, "the u axis");
  const Point3 v0 = unit(v_in, "the v axis");
  if (sine(u, v0) <= tol::angle_sine) throw ActionError("workplane: the u and v axes are parallel");
  const Point3 w = unit(cross(u, v0), "the normal");
  return Frame(origin, u, cross(w, u), w);
}

Frame Frame::from_stored(const Point3& origin, const Point3& u, const Point3& v, const Point3& w) {
  constexpr double eps = 1e-9;
  auto finite = [](const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); };
  // Axes that pass are kept bit for bit. The last term also tests handedness: in a left-handed set
  // u x v is -w, a difference of length 2, and from_axes then derives a new w from u and v.
  const bool square = finite(u) && finite(v) && finite(w) && std::abs(length(u) - 1) <= eps &&
                      std::abs(length(v) - 1) <= eps && std::abs(length(w) - 1) <= eps && std::abs(dot(u, v)) <= eps &&
                      length(sub(cross(u, v), w)) <= eps;
  if (!square) return from_axes(origin, u, v);
  check_point(origin, "the origin");
  return Frame(origin, u, v, w);
}

Frame Frame::translated_w(double d) const {
  if (!std::isfinite(d)) throw ActionError("workplane: the distance is not finite");
  return Frame(add(o_, scale(w_, d)), u_, v_, w_);
}

Frame Frame::translated(const Point3& dir, double len) const {
  if (!std::isfinite(len)) throw ActionError("workplane: the distance is not finite");
  // The direction is normalised first, so len is the true distance: dir (0,0,10) with len 2 moves
  // by 2.
  return Frame(add(o_, scale(unit(dir, "the translation direction"), len)), u_, v_, w_);
}

Frame Frame::rotated(Axis axis, double angle) const {
  if (!std::isfinite(angle)) throw ActionError("workplane: the rotation angle is not finite");
  const double c = std::cos(angle), s = std::sin(angle);
  // (a, b) are the two axes turned in the plane square to the rotation axis,
  // ordered so that a x b is the rotation axis (right-hand rule).
  auto turn = [&](const Point3& a, const Point3& b) {
    // At a quarter turn a goes to b and b goes to -a.
    return std::pair{add(scale(a, c), scale(b, s)), add(scale(a, -s), scale(b, c))};
  };
  Point3 u = u_, v = v_;
  switch (axis) {
    case Axis::U: {
      auto [v2, w2] = turn(v_, w_);
      // The turned w can be dropped, as from_axes derives it again from u and v.
      v = v2;
      (void)w2;
      break;
    }
    case Axis::V: {
      auto [w2, u2] = turn(w_, u_);
      u = u2;
      (void)w2;
      break;
    }
    case Axis::W: {
      auto [u2, v2] = turn(u_, v_);
      u = u2;
      v = v2;
      break;
    }
  }
  // Re-orthonormalise so repeated turns do not drift.
  return from_axes(o_, u, v);
}

Point3 Frame::to_local(const Point3& g) const {
  const Point3 d = sub(g, o_);
  // The axes are orthonormal, so three dot products invert dir_to_global without solving anything.
  return {dot(d, u_), dot(d, v_), dot(d, w_)};
}

Point3 Frame::to_global(const Point3& l) const {
  return add(o_, dir_to_global(l));
}

Point3 Frame::dir_to_local(const Point3& g) const { return {dot(g, u_), dot(g, v_), dot(g, w_)}; }

Point3 Frame::dir_to_global(const Point3& l) const {
  return add(add(scale(u_, l.x), scale(v_, l.y)), scale(w_, l.z));
}

gp_Ax3 Frame::ax3() const {
  // gp_Ax3 takes the main direction, then X, and derives Y as their right-handed product, which is
  // v.
  return gp_Ax3(gp_Pnt(o_.x, o_.y, o_.z), gp_Dir(w_.x, w_.y, w_.z), gp_Dir(u_.x, u_.y, u_.z));
}

}  // namespace host::geom
