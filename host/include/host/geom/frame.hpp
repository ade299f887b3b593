// Workplane frames: an origin and a right-handed orthonormal triple u, v,
// w = u x v, with the fixed rules by which every creation form chooses its
// axes, and the transforms between global and workplane coordinates.
//
// The frame is pure geometry; the model tree keeps it (with the workplane's
// sketch) as a workplane's placement. A workplane's 2D geometry is stored in
// (u, v), so moving or turning the frame moves the geometry with it.
//
// Degenerate input (a vector shorter than host::tol::point, parallel
// directions within host::tol::angle_sine, collinear points) raises
// host::ActionError with a text naming the reason; no frame is made.
#pragma once

#include <gp_Ax3.hxx>
#include <gp_Pln.hxx>

#include "host/value.hpp"

namespace host::geom {

class Frame {
public:
  enum class Axis { U, V, W };

  // The global frame: origin (0, 0, 0), u = X, v = Y, w = Z.
  Frame() = default;

  // --- creation rules -----------------------------------------------------

  // Point and normal: w = normal normalised; u = global X projected into the
  // plane and normalised, or global Y projected when the normal is parallel
  // to X (sine of the angle <= tol::angle_sine); v = w x u.
  static Frame point_normal(const Point3& origin, const Point3& normal);
  // Point, normal and u direction: u = u_dir projected into the plane
  // (it need not be square to the normal), v = w x u. A u_dir parallel to the
  // normal is an error.
  static Frame point_normal_u(const Point3& origin, const Point3& normal, const Point3& u_dir);
  // Normal by two points: w from a towards b, u and v as point_normal.
  static Frame point_two_points(const Point3& origin, const Point3& a, const Point3& b);
  // Three points: origin a, u along b - a, w = (b - a) x (c - a) normalised,
  // v = w x u. Coincident or collinear points are an error.
  static Frame three_points(const Point3& a, const Point3& b, const Point3& c);
  // Normal to another frame: w' = u of current, v' = w of current, u' = v of
  // current (right-handed; the new plane contains the current normal as +v).
  static Frame normal_to(const Frame& current, const Point3& origin);
  // On a cylinder axis: v = axis_dir normalised (the sense the surface gives
  // its axis); origin = axis_point + min(lo, hi) * v, where lo and hi bound
  // the face's extent along v measured from axis_point; w = global X
  // projected square to v (global Y when v is parallel to X); u = v x w.
  static Frame on_axis(const Point3& axis_point, const Point3& axis_dir, double lo, double hi);
  // On a planar face: w = the face's outward normal; origin = box_centre
  // projected into the plane through plane_point; u, v as point_normal.
  static Frame on_plane_face(const Point3& plane_point, const Point3& outward_normal,
                             const Point3& box_centre);
  // From stored axes (loading a model): u normalised, w = u x v normalised,
  // v = w x u. Parallel or zero axes are an error.
  static Frame from_axes(const Point3& origin, const Point3& u, const Point3& v);

  // --- derived frames (u, v, w kept unless turned) ------------------------

  // A parallel frame at a signed offset along w (copies, parallel workplanes).
  Frame parallel(double offset) const { return translated_w(offset); }
  // Moved by d along its own w.
  Frame translated_w(double d) const;
  // Moved by len along the global vector dir (normalised; zero dir is an error).
  Frame translated(const Point3& dir, double len) const;
  // Turned by angle (radians, right-hand rule) about its own u, v or w axis
  // through its origin.
  Frame rotated(Axis axis, double angle) const;

  // --- inquiry and transforms ---------------------------------------------

  const Point3& origin() const { return o_; }
  const Point3& u() const { return u_; }
  const Point3& v() const { return v_; }
  const Point3& w() const { return w_; }

  // Global point -> (u, v, w) coordinates; w is the signed distance from the
  // plane along the normal.
  Point3 to_local(const Point3& global) const;
  // Workplane coordinates -> global point; a 2D point is taken with w = 0.
  Point3 to_global(const Point3& local) const;
  Point3 to_global(const Point2& local) const { return to_global(Point3{local.x, local.y, 0}); }
  // The same for direction vectors (no origin).
  Point3 dir_to_local(const Point3& global) const;
  Point3 dir_to_global(const Point3& local) const;

  // A frame read back as it was stored: u, v and w taken bit for bit when
  // they are unit and square to each other within 1e-9 (w = u x v), so that a
  // saved and loaded workplane is the same; otherwise as from_axes(origin, u, v).
  static Frame from_stored(const Point3& origin, const Point3& u, const Point3& v, const Point3& w);

  // The frame as an OpenCASCADE coordinate system (main direction w,
  // X direction u) and the plane through it.
  gp_Ax3 ax3() const;
  gp_Pln plane() const { return gp_Pln(ax3()); }

  bool operator==(const Frame&) const = default;

private:
  // Throws ActionError when the origin lies outside model space.
  Frame(const Point3& o, const Point3& u, const Point3& v, const Point3& w);
  // w given (unit); u and v by the global-X rule.
  static Frame from_w(const Point3& origin, const Point3& w);

  Point3 o_{0, 0, 0};
  Point3 u_{1, 0, 0};
  Point3 v_{0, 1, 0};
  Point3 w_{0, 0, 1};
};

}  // namespace host::geom
