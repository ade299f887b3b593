// Points and vectors (host::Point2 / host::Point3, lengths in mm, angles in
// radians), equality within tolerances, and the host's default tolerances.
//
// Every operation comes typed (Point2 / Point3, std::optional where a
// degenerate input has no answer) and on host::Value for callers that hold
// values: there nil, a non-point or a 2D/3D mix gives nil (false for the
// predicates), never an error.
//
// oli::sd_vec_xform (global <-> workplane coordinates) needs workplanes: it is
// declared with the workplane operations, not here.
#pragma once

#include <cmath>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/value.hpp"

// The host's default tolerances, used by every equality test that is given no
// resolution. Fixed values, so results never depend on the machine:
//   numeric    |a - b| <= 1e-6 for numbers. Separates wall thicknesses that
//              differ in the second decimal (2.6 / 2.61) and accepts numbers read
//              from the same table text, whatever arithmetic came between.
//   point      distance <= 1e-6 mm for points; also the length below which a
//              vector has no direction.
//   angle_sine two directions are parallel (colinear) when the sine of the angle
//              between them is <= 1e-6.
//   kernel     the modelling kernel's own tolerance (OpenCASCADE's default).
//   resolution the start value of the geometry and workplane resolutions.
//   typed      positions a designer typed, and the parts built on them, meet
//              when they lie within 1e-3 mm (positions_meet and its kin
//              below). Coordinates typed to 4 decimals lie up to 8.7e-5 mm
//              from the point meant, and a line through two of them strays by
//              a few times that along a run; 1e-3 mm takes both and is far
//              below any size a plant tells apart.
//   typed_direction  a direction a designer typed, or one found from typed
//              positions, is known to an angle: designers type unit vectors
//              to 4 decimals as they copy them from a drawing (0.866,0.5,0
//              for 30 degrees, 0.5774,0.5774,0.5774 for a space diagonal),
//              which lie up to 8.7e-5 rad from the one meant, two of them
//              meaning one direction up to 1.7e-4 rad apart; 2e-4 rad (rad
//              per mm of lever) takes them, and directions typed to more
//              decimals or found from typed positions (a leg between points
//              typed to 4 decimals 100 mm apart turns by 1.7e-6 rad) lie
//              well within it. An end, axis or face found through such a
//              direction over a lever of L mm is known to tol::typed + L *
//              tol::typed_direction (typed_reach below): the one rule of
//              every comparison of positions and directions of parts placed
//              so. The lever is the distance the direction carried the
//              position, never more, so that parts a designer told apart
//              stay apart; comparisons within one part's own geometry keep
//              tol::point.
namespace host::tol {
inline constexpr double numeric = 1e-6;
inline constexpr double point = 1e-6;
inline constexpr double angle_sine = 1e-6;
inline constexpr double kernel = 1e-7;
inline constexpr double resolution = 1e-6;
inline constexpr double typed = 1e-3;
inline constexpr double typed_direction = 2e-4;
}  // namespace host::tol

// Model space: every coordinate lies within +-extent mm and every length
// within 2 * extent, so that results (after scaling by at most max_scale too)
// stay far from where the modelling kernel's arithmetic breaks down. Values
// outside, or not finite, are refused where they are read.
namespace host::space {
inline constexpr double extent = 1e7;
inline constexpr double max_length = 2 * extent;
inline constexpr double max_scale = 1e6;
// How far a part's own geometry (bodies and coordinate systems in its
// contents' coordinates) may reach: solids poke out of model space by their
// own size, never by a thousand times its extent. Farther is refused at
// creation and left out when a file is read.
inline constexpr double reach = 1000 * extent;
}  // namespace host::space

namespace host {

bool in_model_space(double coordinate);
bool in_model_space(const Point3& p);
bool length_in_model_space(double length);
// Finite and within +-space::reach in every coordinate.
bool within_reach(const Point3& p);
// "<what> lies outside model space (+-1e7 mm)", for refusals.
std::string outside_model_space(std::string_view what);

// A length (mm) or an angle (degrees) measured from geometry carries
// floating-point noise that depends on where the part stands. Every measured
// value is snapped to the nearest multiple of tol::point (1e-6) before it is
// rounded or printed, so that the same part prints the same wherever it
// stands: 1235.4999999999995 -> 1235.5, 152.4000000000001 -> 152.4.
double snap_measured(double x);
Point3 snap_measured(const Point3& p);  // each coordinate
// An angle measured in radians, in degrees and snapped (1.5707963267948961 -> 90.0).
double measured_degrees(double radians);
// A length measured between positions the designer typed, in whole mm, ties
// to even: one within tol::typed of a half is that half, so that it rounds
// alike wherever the parts stand (1659.49998 and 1659.5 -> 1660).
double whole_typed_length(double x);

inline double dot(const Point2& a, const Point2& b) { return a.x * b.x + a.y * b.y; }
inline double dot(const Point3& a, const Point3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The z component of the 3D cross product of (a, 0) and (b, 0).
inline double cross(const Point2& a, const Point2& b) { return a.x * b.y - a.y * b.x; }
inline Point3 cross(const Point3& a, const Point3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The part of v square to the unit direction a: v less its part along a.
inline Point3 square_part(const Point3& v, const Point3& a) {
  const double k = dot(v, a);
  return {v.x - a.x * k, v.y - a.y * k, v.z - a.z * k};
}
// The foot of p on the line through o along the unit direction a.
inline Point3 foot_on_line(const Point3& p, const Point3& o, const Point3& a) {
  const double k = dot(Point3{p.x - o.x, p.y - o.y, p.z - o.z}, a);
  return {o.x + a.x * k, o.y + a.y * k, o.z + a.z * k};
}

// Designer positions: whether positions of different parts, placed where the
// designer typed them (ends that touch, parts on one axis), meet, and whether
// directions of parts run parallel or square, compared within what their
// inputs allow: the positions' rounding (tol::typed) and, where a position is
// found through a direction, that direction's (tol::typed_direction) over the
// lever it is carried (typed_reach). The kernel's own comparisons keep
// tol::point.
// How far apart two positions found from typed input over a lever of `lever`
// mm may lie and still be one: tol::typed + lever * tol::typed_direction (an
// end 6 m along a unit direction typed to 4 decimals strays up to 0.52 mm;
// 1.201 mm). A negative or not finite lever counts as none.
double typed_reach(double lever);
// The lever of positions of one part placed through a typed direction (its
// end centres, its faces' corners): how far apart the farthest two lie, over
// which the direction carried one from the other. 0 for fewer than two.
double farthest_apart(const std::vector<Point3>& points);
// How far p lies outside the box of corners lo and hi (0 inside).
double box_distance(const std::pair<Point3, Point3>& box, const Point3& p);
// Whether two such boxes share a point.
bool boxes_overlap(const std::pair<Point3, Point3>& a, const std::pair<Point3, Point3>& b);
// a and b are the same position: within typed_reach(lever), lever the length
// over which either was carried from a typed point (the two parts' lengths
// for ends of parts placed by a point and a direction; 0 for typed points).
bool positions_meet(const Point3& a, const Point3& b, double lever = 0);
// p lies on the line through a and b, within typed_reach of its distance from
// the farther of them plus `lever`, the length over which a and b were carried
// from the typed point that placed them (an end reached through other parts:
// fv::chain_lever); false when a and b meet.
bool position_on_line(const Point3& p, const Point3& a, const Point3& b, double lever = 0);
// Two runs (end minus start) go one way or the opposite: over the longer one's
// length L it strays sideways from the other's direction by at most
// typed_reach(L). False when either run is shorter than tol::typed.
bool runs_parallel(const Point3& u, const Point3& v);
// a and b stand level along dir: their heights along it differ by at most
// typed_reach of their distance (a pipe's two ends square to a move, a point
// in a plane through another with normal dir). False for a dir shorter than
// tol::point.
bool positions_level(const Point3& a, const Point3& b, const Point3& dir);
// Directions of parts about `length` mm long (a pipe's axis, a move, a
// plane's normal), compared in the parts' own terms: parallel (either sense)
// when over that length the one strays sideways from the other by at most
// typed_reach(length), square when it strays along the other by at most that
// (so within tol::typed_direction plus tol::typed over the length as
// angles). Lengths below 1 mm count as 1 mm; false when either direction is
// shorter than tol::point.
bool directions_parallel(const Point3& a, const Point3& b, double length);
bool directions_square(const Point3& a, const Point3& b, double length);
// Two directions, either sense, are one as typed: the sine of the angle
// between them is at most tol::typed_direction, over no lever (a pipe along
// the world's vertical, whatever the azimuth its rounding leans to).
bool directions_alike(const Point3& a, const Point3& b);
// Whether a piece of a part `length` mm long (what a cut, split or moved
// face leaves of it, a leg a fillet leaves, a size drawn as typed) is one:
// one no longer than tol::typed is none, as the kernel keeps no solid that
// thin (a tee stepped onto the end of its straight, a cut typed at a pipe's
// end), nor one no longer than typed_reach(lever) when its end was found
// through a typed direction over `lever` mm (the far end of a straight placed
// by a point and a direction): no sliver is made from a gap the rule calls
// nothing.
inline bool piece_long_enough(double length, double lever = 0) { return length > typed_reach(lever); }
// Whether a move or step of `length` mm (a stretch to a target, a tee's or
// nozzle's step to a distance or pipe, an edit's translation) is none: no
// longer than tol::typed, so the part stays where it stands.
inline bool step_is_none(double length) { return std::abs(length) <= tol::typed; }
// Where the line through a and b crosses the plane through origin with that
// normal; nullopt when the line runs along the plane (or a and b meet).
std::optional<Point3> line_crosses_plane(const Point3& a, const Point3& b, const Point3& origin, const Point3& normal);

// Sets the geometry resolution (the journal may; a positive finite number,
// else HostError).
void set_default_geo_resolution(double r);
// Both resolutions back to their start value tol::resolution.
void reset_default_resolutions();

}  // namespace host

namespace frame2 {
inline host::Point3 make_gpnt3d(double x = 0, double y = 0, double z = 0) { return {x, y, z}; }
inline host::Point2 make_gpnt2d(double x = 0, double y = 0) { return {x, y}; }
}  // namespace frame2

namespace oli {

inline host::Point2 sd_gpnt3d_to_2d(const host::Point3& p) { return {p.x, p.y}; }
host::Value sd_gpnt3d_to_2d(const host::Value& p);

inline host::Point2 sd_vec_add(const host::Point2& a, const host::Point2& b) { return {a.x + b.x, a.y + b.y}; }
inline host::Point3 sd_vec_add(const host::Point3& a, const host::Point3& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
host::Value sd_vec_add(const host::Value& a, const host::Value& b);

// a - b.
inline host::Point2 sd_vec_subtract(const host::Point2& a, const host::Point2& b) { return {a.x - b.x, a.y - b.y}; }
inline host::Point3 sd_vec_subtract(const host::Point3& a, const host::Point3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
host::Value sd_vec_subtract(const host::Value& a, const host::Value& b);

inline host::Point2 sd_vec_scale(const host::Point2& v, double f) { return {v.x * f, v.y * f}; }
inline host::Point3 sd_vec_scale(const host::Point3& v, double f) { return {v.x * f, v.y * f, v.z * f}; }
// factor: a number (Int or Real); anything else gives nil.
host::Value sd_vec_scale(const host::Value& v, const host::Value& factor);

double sd_vec_length(const host::Point2& v);
double sd_vec_length(const host::Point3& v);
host::Value sd_vec_length(const host::Value& v);  // Real, or nil

// The unit vector; nullopt for a vector shorter than host::tol::point.
std::optional<host::Point2> sd_vec_normalize(const host::Point2& v);
std::optional<host::Point3> sd_vec_normalize(const host::Point3& v);
host::Value sd_vec_normalize(const host::Value& v);

// The unsigned angle between two vectors, 0..pi; nullopt when either is shorter
// than host::tol::point.
std::optional<double> sd_vec_angle_between(const host::Point2& a, const host::Point2& b);
std::optional<double> sd_vec_angle_between(const host::Point3& a, const host::Point3& b);
host::Value sd_vec_angle_between(const host::Value& a, const host::Value& b);

// Parallel in the same or the opposite sense: the sine of the angle between
// them <= host::tol::angle_sine. False when either is shorter than tol::point.
bool sd_vec_colinear_p(const host::Point2& a, const host::Point2& b);
bool sd_vec_colinear_p(const host::Point3& a, const host::Point3& b);
bool sd_vec_colinear_p(const host::Value& a, const host::Value& b);

// Points equal within resolution (distance <= resolution).
bool sd_vec_equal_p(const host::Point2& a, const host::Point2& b, double resolution = host::tol::point);
bool sd_vec_equal_p(const host::Point3& a, const host::Point3& b, double resolution = host::tol::point);
bool sd_vec_equal_p(const host::Value& a, const host::Value& b, double resolution = host::tol::point);

// Numbers equal within resolution (|a - b| <= resolution). NaN equals nothing.
bool sd_num_equal_p(double a, double b, double resolution = host::tol::numeric);
// Non-numbers (nil, texts ...) are never equal.
bool sd_num_equal_p(const host::Value& a, const host::Value& b, double resolution = host::tol::numeric);

// p turned by angle (radians) about the axis through point along direction,
// right-hand rule (counter-clockwise seen from the tip of direction). nullopt
// when the direction is shorter than host::tol::point.
std::optional<host::Point3> sd_vec_rotate(const host::Point3& p, double angle, const host::Point3& point,
                                          const host::Point3& direction);
host::Value sd_vec_rotate(const host::Value& p, const host::Value& angle, const host::Value& point,
                          const host::Value& direction);

// The geometry and workplane resolutions (mm); both tol::resolution at start.
double sd_inq_default_geo_resolution();
double sd_inq_default_wp_resolution();

}  // namespace oli

namespace elan {
// Sets the workplane resolution: a positive finite number, else HostError.
void set_wp_default_resolution(double r);
}  // namespace elan
