// The 2D geometry of one workplane, in its (u, v) coordinates: lines,
// circles, arcs, infinite construction lines, text labels and 2D vertices,
// each real (profile) or construction geometry, with ids that never change
// and never come back. Also the profiles (closed regions) of the real
// geometry as faces, the section of a shape drawn into a sketch, and the 3D
// edges of wire parts.
//
// Rules (see docs: geometry-2d):
// - Ids start at 1 and grow by one per new element; elements() lists them in
//   creation order (ascending id). An operation that changes an element in
//   place keeps its id (a fillet trims, a split shortens); pieces it adds get
//   new ids at the end.
// - Drawing direction is kept: a line p -> q starts at p; an arc starts where
//   it was drawn from and turns by its signed sweep (positive =
//   counter-clockwise about +w); a trimmed element keeps its sense.
// - Two points coincide when they are at most host::tol::point apart; two
//   directions are parallel when the sine between them is at most
//   host::tol::angle_sine.
// - Every failing operation raises host::ActionError and leaves the sketch
//   unchanged.
// - The sketch is in local coordinates: moving or turning its workplane moves
//   it. Attributes of elements are kept elsewhere, by element id.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>

#include "host/value.hpp"
#include "host/vec.hpp"

namespace host::geom {

class Frame;

using ElementId = std::uint64_t;

enum class ElementKind : std::uint8_t { Line, Circle, Arc, InfiniteLine, Text, Vertex };

// What following creation calls make: real (profile) or construction geometry.
enum class GeometryMode : std::uint8_t { Real, Construction };

// The 2D selection kinds:
//   Line             real line segments
//   Circle           real full circles
//   ConstructionLine construction line segments and infinite lines
//   ConstructionEdge all construction lines, infinite lines, circles, arcs
//   Edge             all real lines, circles and arcs (fillets included)
//   Fillet           the real arcs made by fillet
enum class Select2D : std::uint8_t { Line, Circle, ConstructionLine, ConstructionEdge, Edge, Fillet };

// One 2D element. Which fields mean something depends on kind:
//   Line          start, end (drawing order)
//   Arc           start, end, centre, radius, start_angle (of start, in
//                 [0, 2pi) from +u), sweep (signed, 0 < |sweep| < 2pi)
//   Circle        centre, radius, start_angle (the seam; 0 unless a split
//                 moved it), start = end = the seam point, sweep = 2pi
//   InfiniteLine  start (a point on it) = end, direction (unit)
//   Text          start (position), text
//   Vertex        start = end (position)
struct Element {
  ElementId id = 0;
  ElementKind kind = ElementKind::Line;
  bool construction = false;
  bool fillet = false;  // an arc made by fillet
  Point2 start, end;
  Point2 centre;
  double radius = 0;
  double start_angle = 0;
  double sweep = 0;
  Point2 direction;
  std::string text;

  // Line, Circle, Arc or InfiniteLine.
  bool is_edge() const;
  // The parameter range in drawing order: a line [0, length] (distance from
  // start), an infinite line (-inf, +inf) (distance from start along
  // direction), an arc [start_angle, start_angle + sweep] and a circle
  // [start_angle, start_angle + 2pi] (angle from +u, so an arc turning
  // clockwise has a falling range). (0, 0) for texts and vertices.
  std::pair<double, double> param_range() const;
  // The point at parameter s (as param_range); start for texts and vertices.
  Point2 point_at(double s) const;

  bool operator==(const Element&) const = default;
};

// The crossings of the carriers of two edge elements: lines and infinite
// lines extended without end, arcs taken as their full circles. Ordered by
// ascending parameter along the first element (a line or infinite line: the
// signed distance from its start along its direction; a circle or arc: the
// angle from +u counter-clockwise, in [0, 2pi)). A tangent point counts once;
// parallel lines, concentric circles and coincident carriers give none.
// Empty when either element is no edge.
std::vector<Point2> carrier_intersections(const Element& a, const Element& b);

// One region of a profile: a planar face in global coordinates with normal
// +w (outer wire counter-clockwise about +w, holes clockwise), and the ids of
// the elements behind each wire's edges, wire by wire in the face's order
// (outer first), edge by edge in the wire's order.
struct ProfileRegion {
  TopoDS_Face face;
  std::vector<std::vector<ElementId>> wires;
};

class Sketch {
public:
  Sketch() = default;
  // Rebuilds a saved sketch: elements in ascending id order, all below
  // next_id. Anything else is an ActionError.
  static Sketch restore(std::vector<Element> elements, ElementId next_id);

  const std::vector<Element>& elements() const { return elems_; }
  const Element* find(ElementId id) const;
  ElementId next_id() const { return next_id_; }
  bool empty() const { return elems_.empty(); }

  // --- creation (each returns the new element's id) -----------------------

  // A line p -> q; p and q must not coincide.
  ElementId add_line(const Point2& p, const Point2& q, GeometryMode mode = GeometryMode::Real);
  // A full circle; r > tol::point.
  ElementId add_circle(const Point2& c, double r, GeometryMode mode = GeometryMode::Real);
  // An arc about c from p counter-clockwise about +w to q projected onto the
  // circle through p: the arc about (0, 0) from (r, 0) to (-r, 0) runs
  // through (0, r).
  ElementId add_arc_center(const Point2& c, const Point2& p, const Point2& q,
                           GeometryMode mode = GeometryMode::Real);
  // The arc from end1 through `through` to end2 (its sense follows the
  // points). Coincident or collinear points are an error.
  ElementId add_arc_three_points(const Point2& end1, const Point2& end2, const Point2& through,
                                 GeometryMode mode = GeometryMode::Real);
  // Infinite lines are always construction geometry: through p along dir, and
  // the horizontal one through (0, v) along +u.
  ElementId add_infinite_line(const Point2& p, const Point2& dir);
  ElementId add_horizontal_line(double v);
  // Lines p1 -> p2 -> ... -> pn; closed when pn coincides with p1 (the last
  // line then ends exactly at p1; at least three corners). Returns the ids in
  // drawing order.
  std::vector<ElementId> add_polygon(const std::vector<Point2>& points, GeometryMode mode = GeometryMode::Real);
  // A closed axis-parallel rectangle c1 -> (c2.x, c1.y) -> c2 -> (c1.x, c2.y)
  // -> c1; zero width or height is an error.
  std::vector<ElementId> add_rectangle(const Point2& c1, const Point2& c2, GeometryMode mode = GeometryMode::Real);
  // A text label at pos.
  ElementId add_text(std::string text, const Point2& pos);

  // Fillets the corner nearest to `near`: a point where exactly two real
  // lines or arcs end and meet at an angle. Both are trimmed to the tangent
  // points (keeping id and sense; an element trimmed to nothing is removed)
  // and joined by a new real arc of radius r (fillet = true) running from the
  // element that ends at the corner to the one that starts there (when both
  // end or both start there: from the older one). Returns the arc's id.
  // No corner, a corner of more than two elements, a radius that does not
  // fit: ActionError, nothing changed.
  ElementId fillet(const Point2& near, double r);
  // Splits every line, arc and circle (real or construction) passing through
  // q so that a vertex lies there: a line or arc is cut in two (the first
  // piece keeps the id), a circle gets its seam moved to q. Adds a 2D vertex
  // element at q (on the first element through q) unless one is there, and
  // returns the vertex's id. Nothing through q: ActionError.
  ElementId split(const Point2& q);
  // Draws the section of shape (global coordinates) by the frame's plane as
  // lines, circles and arcs; other section curves become lines through
  // points within 1e-3 mm of the curve. Returns the new ids (none when the
  // plane misses the shape).
  std::vector<ElementId> add_cross_section(const TopoDS_Shape& shape, const Frame& frame,
                                           GeometryMode mode = GeometryMode::Real);

  // Deletes one element (false when there is none of that id), or all.
  bool remove(ElementId id);
  void clear() { elems_.clear(); }

  // --- queries --------------------------------------------------------------

  // Ids of the elements of a selection kind, in creation order.
  std::vector<ElementId> select(Select2D kind) const;
  // The vertex element nearest q within tol (as host::Nearest ties them), if any.
  std::optional<ElementId> vertex_at(const Point2& q, double tol = host::tol::point) const;
  // carrier_intersections of two elements; empty for unknown ids.
  std::vector<Point2> intersections(ElementId a, ElementId b) const;

  // --- profiles -------------------------------------------------------------

  // The regions of the real geometry (see docs: geometry-2d): closed loops of
  // lines and arcs joined end to end and full circles; a loop inside another
  // is a hole; construction geometry, texts, vertices and open chains are
  // ignored. Faces are ordered by the smallest element id of their outer
  // loop, holes by their smallest id, edges of a wire in creation order.
  // Loops that cross or touch, branch points and degenerate elements:
  // ActionError. No loops: an empty list.
  std::vector<ProfileRegion> profiles(const Frame& frame) const;
  // True when the real geometry forms at least one valid region.
  bool profile_check() const;

private:
  Element& push(Element e);
  std::size_t index_of(ElementId id) const;  // elems_.size() when absent

  std::vector<Element> elems_;
  ElementId next_id_ = 1;
};

// --- wire geometry (centre lines) -------------------------------------------

// A 3D line edge from p to q (its first vertex at p).
TopoDS_Edge make_line_edge(const Point3& p, const Point3& q);
// A 3D arc edge from s through m to e (its first vertex at s). Coincident or
// collinear points are an ActionError.
TopoDS_Edge make_arc_edge(const Point3& s, const Point3& e, const Point3& m);

}  // namespace host::geom
