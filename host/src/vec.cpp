/*
 * Vector arithmetic and tolerance tests for 2D and 3D points, with the limits of model space and
 * the two default resolutions. The functions in oli pair typed overloads, which calculate, with
 * Value overloads, which check the kinds, call the typed one and return nil, or false for a test,
 * when the kinds do not fit. Several tests in host turn an angle into an offset and compare it
 * with typed_reach, which grows with the lever arm. A direction shorter than tol::point has no
 * unit vector, so functions that need one answer nullopt or false. The resolutions change only
 * through the checked setters and the reset.
 */
#include "host/vec.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "host/error.hpp"
#include "host/number.hpp"

namespace host {

// The limit itself still counts as inside; NaN and infinity do not.
bool in_model_space(double c) { return std::isfinite(c) && std::abs(c) <= space::extent; }
bool in_model_space(const Point3& p) { return in_model_space(p.x) && in_model_space(p.y) && in_model_space(p.z); }
// Lengths have a limit of their own, apart from that of coordinates, and the sign is ignored.
bool length_in_model_space(double l) { return std::isfinite(l) && std::abs(l) <= space::max_length; }
bool within_reach(const Point3& p) {
  auto in = [](double c) { return std::isfinite(c) && std::abs(c) <= space::reach; };
  return in(p.x) && in(p.y) && in(p.z);
}
std::string outside_model_space(std::string_view what) {
  return std::string(what) + " lies outside model space (+-1e7 mm)";
}

// Rounds to the nearest step: 12.34567849 becomes 12345678 steps and returns as 12.345678. NaN and
// infinity pass through unchanged.
double snap_measured(double x) {
  // Steps of tol::point; a whole number of steps divided by the exact 1e6 is
  // the double nearest that decimal, so its printed form is the short one.
  constexpr double per_mm = 1e6;
  // Ties the constant to the tolerance, so that changing only one of them stops the build.
  static_assert(tol::point == 1 / per_mm);
  if (!std::isfinite(x)) return x;
  const double steps = std::nearbyint(x * per_mm);  // within model space far below 2^53
  // A tiny negative value rounds to -0.0, which compares equal to 0 and is replaced here, so it
  // does not print with a minus sign.
  return steps == 0 ? 0.0 : steps / per_mm;
}

Point3 snap_measured(const Point3& p) { return {snap_measured(p.x), snap_measured(p.y), snap_measured(p.z)}; }

double measured_degrees(double radians) { return snap_measured(radians * (180.0 / std::numbers::pi)); }

// A value within tol::typed of a half is first moved onto that half, so that noise in the last
// digits does not decide which way it rounds. floor makes this work for negative values too: for
// -2.5 it gives -3, and adding 0.5 gives -2.5 again.
double whole_typed_length(double x) {
  const double half = std::floor(x) + 0.5;
  return round_half_even(std::abs(x - half) <= tol::typed ? half : x);
}


namespace {

double g_geo_resolution = tol::resolution;
double g_wp_resolution = tol::resolution;

// Throws before the caller assigns, so a refused value leaves the old resolution in force. what
// names the setting in the message.
double checked_resolution(double r, const char* what) {
  if (!std::isfinite(r) || r <= 0) throw HostError(std::string(what) + ": a resolution must be a positive number");
  return r;
}

// Accepts integers and reals alike; other kinds give nullopt. Integers beyond 2^53 may lose their
// last digits here.
std::optional<double> number_of(const Value& v) {
  if (v.is_int()) return static_cast<double>(v.as_int());
  if (v.is_real()) return v.as_real();
  return std::nullopt;
}

// Carries a missing result over to the Value interface as nil.
template <class T>
Value opt_value(const std::optional<T>& o) {
  return o ? Value(*o) : Value();
}

}  // namespace

// The tolerance for positions, never below tol::typed. A small error in a typed direction moves a
// point in proportion to its distance, so a lever of 1000 adds 1000 * tol::typed_direction. A
// lever that is zero, negative or not finite adds nothing.
double typed_reach(double lever) {
  return tol::typed + (std::isfinite(lever) && lever > 0 ? lever * tol::typed_direction : 0.0);
}

// Compares each pair once, so the cost grows with the square of the count. Fewer than two points
// give 0.
double farthest_apart(const std::vector<Point3>& points) {
  double span = 0;
  for (std::size_t i = 0; i < points.size(); ++i)
    for (std::size_t j = i + 1; j < points.size(); ++j)
      span = std::max(span, oli::sd_vec_length(oli::sd_vec_subtract(points[i], points[j])));
  return span;
}

// Each axis contributes only how far p lies outside the box, so a point inside or on the border
// gives 0. For a box from 0 to 10 on each axis, (13,14,5) gives offsets 3, 4 and 0 and a distance
// of 5. box.first must hold the low corner.
double box_distance(const std::pair<Point3, Point3>& box, const Point3& p) {
  const auto out = [](double x, double lo, double hi) { return x < lo ? lo - x : x > hi ? x - hi : 0.0; };
  const Point3 d{out(p.x, box.first.x, box.second.x), out(p.y, box.first.y, box.second.y),
                 out(p.z, box.first.z, box.second.z)};
  return std::sqrt(dot(d, d));
}

// Boxes that only touch count as overlapping. Each pair must hold its low corner first.
bool boxes_overlap(const std::pair<Point3, Point3>& a, const std::pair<Point3, Point3>& b) {
  return a.first.x <= b.second.x && b.first.x <= a.second.x && a.first.y <= b.second.y && b.first.y <= a.second.y &&
         a.first.z <= b.second.z && b.first.z <= a.second.z;
}

bool positions_meet(const Point3& a, const Point3& b, double lever) {
  return oli::sd_vec_length(oli::sd_vec_subtract(a, b)) <= typed_reach(lever);
}

// Tests against the endless line through a and b, not the stretch between them.
bool position_on_line(const Point3& p, const Point3& a, const Point3& b, double lever) {
  const Point3 d = oli::sd_vec_subtract(b, a);
  const double l = oli::sd_vec_length(d);
  // Points this close give no usable direction, and the division by l below would blow up.
  if (l <= tol::typed) return false;
  // The lever is the distance to the farther of the two points, so the tolerance widens as p moves
  // away along the line.
  const double along = std::max(oli::sd_vec_length(oli::sd_vec_subtract(p, a)), oli::sd_vec_length(oli::sd_vec_subtract(p, b)));
  // The length of the cross product divided by l is the distance of p from the line.
  return oli::sd_vec_length(cross(oli::sd_vec_subtract(p, a), d)) / l <=
         typed_reach(along + (std::isfinite(lever) && lever > 0 ? lever : 0.0));
}

bool runs_parallel(const Point3& u, const Point3& v) {
  const double lu = oli::sd_vec_length(u), lv = oli::sd_vec_length(v);
  if (lu <= tol::typed || lv <= tol::typed) return false;
  // Dividing by the shorter length leaves the longer one times the sine: how far the end of the
  // longer vector strays from the other's direction. For (100,0,0) and (10,0.1,0) that is about 1.
  // Opposite directions pass as well.
  return oli::sd_vec_length(cross(u, v)) / std::min(lu, lv) <= typed_reach(std::max(lu, lv));
}

// Measures the gap between a and b along dir only, so they may lie far apart sideways; that
// distance is the lever.
bool positions_level(const Point3& a, const Point3& b, const Point3& dir) {
  const auto d = oli::sd_vec_normalize(dir);
  const Point3 ab = oli::sd_vec_subtract(a, b);
  return d && std::abs(dot(ab, *d)) <= typed_reach(oli::sd_vec_length(ab));
}

namespace {
// The sine (parallel) or cosine (square) of the angle between a and b, or nullopt.
std::optional<std::pair<double, double>> sine_cosine(const Point3& a, const Point3& b) {
  // Sine comes first and cosine second. The cosine loses its sign and the sine is a length, so
  // reversing either vector changes nothing.
  const auto ua = oli::sd_vec_normalize(a), ub = oli::sd_vec_normalize(b);
  if (!ua || !ub) return std::nullopt;
  return std::pair{oli::sd_vec_length(cross(*ua, *ub)), std::abs(dot(*ua, *ub))};
}
}  // namespace

bool directions_parallel(const Point3& a, const Point3& b, double length) {
  const auto sc = sine_cosine(a, b);
  // The sine times l is the sideways drift over that length. Lengths below 1 are tested as 1.
  const double l = std::max(length, 1.0);
  return sc && sc->first * l <= typed_reach(l);
}

// Compares the sine alone, with no length involved. Opposite directions count as alike too.
bool directions_alike(const Point3& a, const Point3& b) {
  const auto sc = sine_cosine(a, b);
  return sc && sc->first <= tol::typed_direction;
}

bool directions_square(const Point3& a, const Point3& b, double length) {
  const auto sc = sine_cosine(a, b);
  const double l = std::max(length, 1.0);
  // The cosine times l is how far a vector of that length leans away from square.
  return sc && sc->second * l <= typed_reach(l);
}

// Treats a and b as two points of an endless line, so the crossing may lie beyond either. From
// (0,0,10) to (0,0,8) against the plane z = 0, d is (0,0,-2), the factor is -10 / -2 = 5 and the
// result is (0,0,0).
std::optional<Point3> line_crosses_plane(const Point3& a, const Point3& b, const Point3& origin, const Point3& normal) {
  const Point3 d = oli::sd_vec_subtract(b, a);
  const auto n = oli::sd_vec_normalize(normal);
  if (!n || oli::sd_vec_length(d) <= tol::point) return std::nullopt;
  const double along = dot(d, *n);
  // A line nearly parallel to the plane is refused before the division by along, which would
  // otherwise throw the crossing far away. Scaling by the length of d makes this a test of the
  // angle.
  if (std::abs(along) <= tol::angle_sine * oli::sd_vec_length(d)) return std::nullopt;
  return oli::sd_vec_add(a, oli::sd_vec_scale(d, dot(oli::sd_vec_subtract(origin, a), *n) / along));
}

void set_default_geo_resolution(double r) { g_geo_resolution = checked_resolution(r, "geometry resolution"); }

void reset_default_resolutions() { g_geo_resolution = g_wp_resolution = tol::resolution; }

}  // namespace host

namespace elan {
void set_wp_default_resolution(double r) {
  host::g_wp_resolution = host::checked_resolution(r, "set_wp_default_resolution");
}
}  // namespace elan

namespace oli {

using host::Point2;
using host::Point3;
using host::Value;

double sd_inq_default_geo_resolution() { return host::g_geo_resolution; }
double sd_inq_default_wp_resolution() { return host::g_wp_resolution; }

Value sd_gpnt3d_to_2d(const Value& p) { return p.is_point3() ? Value(sd_gpnt3d_to_2d(p.as_point3())) : Value(); }

// Both operands must have the same dimension; a 2D and a 3D point together give nil. as_point3 and
// as_point2 select the typed overloads, so this does not call itself.
Value sd_vec_add(const Value& a, const Value& b) {
  if (a.is_point3() && b.is_point3()) return sd_vec_add(a.as_point3(), b.as_point3());
  if (a.is_point2() && b.is_point2()) return sd_vec_add(a.as_point2(), b.as_point2());
  return {};
}

Value sd_vec_subtract(const Value& a, const Value& b) {
  if (a.is_point3() && b.is_point3()) return sd_vec_subtract(a.as_point3(), b.as_point3());
  if (a.is_point2() && b.is_point2()) return sd_vec_subtract(a.as_point2(), b.as_point2());
  return {};
}

Value sd_vec_scale(const Value& v, const Value& factor) {
  const auto f = host::number_of(factor);
  // The factor is checked first, so one that is not a number gives nil whatever v is.
  if (!f) return {};
  if (v.is_point3()) return sd_vec_scale(v.as_point3(), *f);
  if (v.is_point2()) return sd_vec_scale(v.as_point2(), *f);
  return {};
}

double sd_vec_length(const Point2& v) { return std::sqrt(host::dot(v, v)); }
double sd_vec_length(const Point3& v) { return std::sqrt(host::dot(v, v)); }

Value sd_vec_length(const Value& v) {
  if (v.is_point3()) return sd_vec_length(v.as_point3());
  if (v.is_point2()) return sd_vec_length(v.as_point2());
  return {};
}

std::optional<Point2> sd_vec_normalize(const Point2& v) {
  const double len = sd_vec_length(v);
  if (!(len >= host::tol::point)) return std::nullopt;  // also refuses NaN
  return Point2{v.x / len, v.y / len};
}

std::optional<Point3> sd_vec_normalize(const Point3& v) {
  const double len = sd_vec_length(v);
  // Written as a negated comparison so that a NaN length is refused, as in the 2D version.
  if (!(len >= host::tol::point)) return std::nullopt;
  return Point3{v.x / len, v.y / len, v.z / len};
}

Value sd_vec_normalize(const Value& v) {
  if (v.is_point3()) return host::opt_value(sd_vec_normalize(v.as_point3()));
  if (v.is_point2()) return host::opt_value(sd_vec_normalize(v.as_point2()));
  return {};
}

// atan2 of |a x b| and a . b keeps its precision near 0 and pi, where acos of
// the normalised dot product does not.
std::optional<double> sd_vec_angle_between(const Point2& a, const Point2& b) {
  // The result lies between 0 and pi and does not tell the turning direction: for (1,0) and (0,-1)
  // the cross product is -1, its magnitude 1 and the dot product 0, which gives pi / 2.
  if (!(sd_vec_length(a) >= host::tol::point) || !(sd_vec_length(b) >= host::tol::point)) return std::nullopt;
  return std::atan2(std::fabs(host::cross(a, b)), host::dot(a, b));
}

std::optional<double> sd_vec_angle_between(const Point3& a, const Point3& b) {
  if (!(sd_vec_length(a) >= host::tol::point) || !(sd_vec_length(b) >= host::tol::point)) return std::nullopt;
  return std::atan2(sd_vec_length(host::cross(a, b)), host::dot(a, b));
}

Value sd_vec_angle_between(const Value& a, const Value& b) {
  if (a.is_point3() && b.is_point3()) return host::opt_value(sd_vec_angle_between(a.as_point3(), b.as_point3()));
  if (a.is_point2() && b.is_point2()) return host::opt_value(sd_vec_angle_between(a.as_point2(), b.as_point2()));
  return {};
}

bool sd_vec_colinear_p(const Point2& a, const Point2& b) {
  const double la = sd_vec_length(a), lb = sd_vec_length(b);
  if (!(la >= host::tol::point) || !(lb >= host::tol::point)) return false;
  // The cross product equals la * lb times the sine of the angle, so this compares the sine
  // without dividing. Opposite vectors count as colinear, and vectors shorter than tol::point were
  // turned away above.
  return std::fabs(host::cross(a, b)) <= host::tol::angle_sine * la * lb;
}

bool sd_vec_colinear_p(const Point3& a, const Point3& b) {
  const double la = sd_vec_length(a), lb = sd_vec_length(b);
  if (!(la >= host::tol::point) || !(lb >= host::tol::point)) return false;
  return sd_vec_length(host::cross(a, b)) <= host::tol::angle_sine * la * lb;
}

bool sd_vec_colinear_p(const Value& a, const Value& b) {
  if (a.is_point3() && b.is_point3()) return sd_vec_colinear_p(a.as_point3(), b.as_point3());
  if (a.is_point2() && b.is_point2()) return sd_vec_colinear_p(a.as_point2(), b.as_point2());
  return false;
}

// Compares the distance between the points, not each coordinate; a distance equal to resolution
// still passes, and NaN does not.
bool sd_vec_equal_p(const Point2& a, const Point2& b, double resolution) {
  return sd_vec_length(sd_vec_subtract(a, b)) <= resolution;
}

bool sd_vec_equal_p(const Point3& a, const Point3& b, double resolution) {
  return sd_vec_length(sd_vec_subtract(a, b)) <= resolution;
}

bool sd_vec_equal_p(const Value& a, const Value& b, double resolution) {
  if (a.is_point3() && b.is_point3()) return sd_vec_equal_p(a.as_point3(), b.as_point3(), resolution);
  if (a.is_point2() && b.is_point2()) return sd_vec_equal_p(a.as_point2(), b.as_point2(), resolution);
  return false;
}

bool sd_num_equal_p(double a, double b, double resolution) { return std::fabs(a - b) <= resolution; }

// Kinds may be mixed, so the integer 1 equals the real 1.0. If either is not a number the answer
// is false.
bool sd_num_equal_p(const Value& a, const Value& b, double resolution) {
  const auto x = host::number_of(a), y = host::number_of(b);
  return x && y && sd_num_equal_p(*x, *y, resolution);
}

// Turns p by angle, in radians, about the axis through point. direction needs no unit length, but
// one shorter than tol::point gives nullopt. Turning (1,0,0) by pi / 2 about the z axis through
// the origin gives k x v = (0,1,0) and k . v = 0, so the result is (0,1,0) up to rounding.
std::optional<Point3> sd_vec_rotate(const Point3& p, double angle, const Point3& point, const Point3& direction) {
  const auto k = sd_vec_normalize(direction);
  if (!k) return std::nullopt;
  // Rodrigues: v' = v cos + (k x v) sin + k (k . v)(1 - cos), v taken from the axis point.
  const Point3 v = sd_vec_subtract(p, point);
  const double c = std::cos(angle), s = std::sin(angle);
  const Point3 kxv = host::cross(*k, v);
  const double kv = host::dot(*k, v) * (1 - c);
  // point is added back because v was measured from it.
  return Point3{point.x + v.x * c + kxv.x * s + k->x * kv, point.y + v.y * c + kxv.y * s + k->y * kv,
                point.z + v.z * c + kxv.z * s + k->z * kv};
}

Value sd_vec_rotate(const Value& p, const Value& angle, const Value& point, const Value& direction) {
  const auto a = host::number_of(angle);
  // The three points must be 3D; there is no 2D rotation here, so 2D points give nil.
  if (!a || !p.is_point3() || !point.is_point3() || !direction.is_point3()) return {};
  return host::opt_value(sd_vec_rotate(p.as_point3(), *a, point.as_point3(), direction.as_point3()));
}

}  // namespace oli
