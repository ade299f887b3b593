// Geometry inquiry and selection on the model, under the host package names:
// oli::get_selection and its forms, oli::sd_inq_geo_props with the k2
// record accessors, edges, faces, boxes, coordinate systems, transforms
// between global and workplane space, and the pick resolution the dialog
// engine uses. Inquiries never throw for ordinary input: a nil or dead handle
// gives nil or an empty list.
//
// Order (fixed): elements by ascending element id (creation order), so the
// profile-side circle of an extrusion comes before the far one; tree objects
// in creation order; 2D elements in creation order.
#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "host/seltype.hpp"
#include "host/value.hpp"

namespace host {

// A space for inquiries: global, or a workplane's (u, v, w) coordinates.
struct Space {
  Value wp;  // nil = global
  static Space global() { return {}; }
  static Space of(const Value& wp) { return {wp}; }
};

// A geometry record of a face or edge (k2 records).
struct GeoRecord {
  enum class Kind { Circle, Plane, Cylinder, Torus, Cone, Other } kind = Kind::Other;
  Point3 center;     // circle/cylinder/torus centre (cylinder: a point on the axis); plane origin; cone apex
  Point3 direction;  // circle/plane normal; cylinder/torus/cone axis
  double radius = 0;        // circle, cylinder; torus: minor (tube) radius
  double major_radius = 0;  // torus bend radius
  double half_angle = 0;    // cone
};

// A part's full circle: its edge and record (global).
struct PartCircle {
  Value edge;
  GeoRecord record;
};
// A part's full circles (as get_selection_in_part lists Circle3d, wire parts
// too) and its planar faces (as it lists Plane), each with the full circles
// bounding it (as get_selection_by_face lists them).
struct PartCircles {
  std::vector<PartCircle> circles;
  std::vector<std::pair<Value, std::vector<PartCircle>>> planes;
};

struct EdgeGeoRecord {
  Point3 start, end;
  double s_start = 0, s_end = 0;
};

}  // namespace host

namespace system_ {
inline bool structure_subtype_p_circle(const host::GeoRecord& r) { return r.kind == host::GeoRecord::Kind::Circle; }
inline bool structure_subtype_p_cylinder(const host::GeoRecord& r) { return r.kind == host::GeoRecord::Kind::Cylinder; }
}  // namespace system_

namespace oli {

// :focus_type T :select :in_part P (with :allow_wire_part, edges of wire parts too).
host::List get_selection_in_part(host::SelType t, const host::Value& part, bool allow_wire_part = false);
// :focus_type circle-3d/arc-3d :select :by_face F (outer loop first).
host::List get_selection_by_face(host::SelType t, const host::Value& face);
// :focus_type plane/cylinder/face :select :by_edge_3d E.
host::List get_selection_by_edge(host::SelType t, const host::Value& edge);
// :focus_type part/assembly/3d-annotation :select :in_assembly A: direct children.
host::List get_selection_in_assembly(host::SelType t, const host::Value& assembly);
// :focus_type <2D type> :curr_wp_only :select :all_2d; with a workplane, the
// elements of that workplane instead of the current one's.
host::List get_selection_all_2d(host::SelType t, const host::Value& wp = {});
// :focus_type workplane :select :all_at_top.
host::List get_selection_all_at_top();
// :select :start scope :remove L :select_done: the elements of the scope not in L.
host::List selection_difference(const host::List& scope, const host::List& remove);
// :focus_type face :single_selection :select point: the face at that point, or nil;
// a face of a command's own object only where no other face lies there.
host::Value get_selection_face_at(const host::Point3& p);
// :focus_type match-vertex-2d :curr_wp_only :select point2.
host::Value get_selection_match_vertex(const host::Point2& p);

// The record of a face or edge in the space; nullopt for anything else.
std::optional<host::GeoRecord> sd_inq_geo_props(const host::Value& item, const host::Space& dest = {});
// The part's full circles and, with `planes`, its planar faces' (empty for
// anything but a part), global: read once per body for the bodies asked
// last, where the selections and a record per circle walk the edges, faces
// and loops each time.
host::PartCircles sd_inq_part_circles(const host::Value& part, bool planes = false);
std::optional<host::EdgeGeoRecord> sd_inq_edge_geo(const host::Value& edge, const host::Space& dest = {});
host::Value sd_inq_edge_pnt(const host::Value& edge, double s, const host::Space& dest = {});
// Opposite corners of the tight box aligned with the space's axes, in its coordinates.
std::optional<std::pair<host::Point3, host::Point3>> sd_inq_exact_box(const host::Value& part,
                                                                      const host::Space& space = {});
// A global box that holds the part, kept with its body and moved with it
// (no work after the first ask of a body): for telling quickly which parts
// cannot meet, never for a measure. nullopt for an empty part.
std::optional<std::pair<host::Point3, host::Point3>> sd_inq_loose_box(const host::Value& part);
// The parts of the model whose loose boxes meet the box, in tree order: an
// index kept with the model answers from the parts near it, however many
// the model holds. With boxless, the parts without a loose box too.
host::List sd_inq_parts_meeting_box(const std::pair<host::Point3, host::Point3>& box, bool boxless = false);
// The longest diagonal of a part's body's kept box: no part of the model is larger.
double sd_inq_largest_part();
// The objects carrying a record of that name (on the instance or a part's
// contents), in tree order; from the same index.
host::List sd_inq_objects_with_record(std::string_view name);
// The objects in tree order (each once): for a few, where they lie near the
// end of their owners' lines (the parts placed lately) cheaply.
host::List sd_in_tree_order(const host::List& objs);
// Whether the part reaches `length` or more beyond the plane through the
// point across the direction (global, any length but none), as its tight box
// aligned with that direction tells: nullopt for an empty part or no
// direction. Costs the tight box only where the part's kept box, vertices and
// plain box do not tell, once per body and direction.
std::optional<bool> sd_inq_reaches_beyond(const host::Value& part, const host::Point3& point,
                                          const host::Point3& direction, double length);
// Intersections of the carriers of two 2D elements (lines, circles).
host::List sd_inq_edge_edge_int_pts(const host::Value& e1, const host::Value& e2, const host::Space& dest = {});
host::Value sd_get_pnt_on_face(const host::Value& face, const host::Space& dest = {});
struct FaceProjection {
  double u = 0, v = 0;
  host::Point3 point;
};
std::optional<FaceProjection> sd_proj_pnt_on_face(const host::Value& face, const host::Point3& p);
// Outward normal at face parameters (u, v), global.
host::Value sd_inq_face_pnt_normal(const host::Value& face, double u, double v);
// :origin t / :z-axis t of a coordinate system, global.
host::Value sd_inq_coord_sys_origin(const host::Value& cs);
host::Value sd_inq_coord_sys_z_axis(const host::Value& cs);

// Points and directions between global and workplane space.
host::Point3 sd_vec_xform(const host::Point3& p, const host::Space& source, const host::Space& dest);
host::Point3 sd_vec_xform_dir(const host::Point3& d, const host::Space& source, const host::Space& dest);
host::Value sd_vec_xform(const host::Value& p, const host::Space& source, const host::Space& dest);

host::Value sd_inq_wp_u_dir(const host::Value& wp);
host::Value sd_inq_wp_v_dir(const host::Value& wp);
host::Value sd_inq_wp_w_dir(const host::Value& wp);
host::Value sd_inq_wp_origin(const host::Value& wp);
bool sd_basic_wp_profile_check_p(const host::Value& wp);

// The part's volume (0 for an empty part) and the two element counts.
double part_volume(const host::Value& part);
// The part's centre of mass, global; nullopt for an empty or wire part.
std::optional<host::Point3> part_centroid(const host::Value& part);

}  // namespace oli

namespace k2 {
inline host::Point3 sd_circle_center(const host::GeoRecord& r) { return r.center; }
inline host::Point3 sd_circle_normal(const host::GeoRecord& r) { return r.direction; }
inline double sd_circle_radius(const host::GeoRecord& r) { return r.radius; }
inline host::Point3 sd_plane_normal(const host::GeoRecord& r) { return r.direction; }
inline double sd_cylinder_radius(const host::GeoRecord& r) { return r.radius; }
inline host::Point3 sd_cylinder_center(const host::GeoRecord& r) { return r.center; }
inline host::Point3 sd_cylinder_axis_dir(const host::GeoRecord& r) { return r.direction; }
inline double sd_torus_min_radius(const host::GeoRecord& r) { return r.radius; }
inline double sd_torus_maj_radius(const host::GeoRecord& r) { return r.major_radius; }
inline host::Point3 sd_torus_center(const host::GeoRecord& r) { return r.center; }
inline host::Point3 sd_torus_axis_dir(const host::GeoRecord& r) { return r.direction; }
inline host::Point3 sd_cone_apex(const host::GeoRecord& r) { return r.center; }
inline host::Point3 sd_cone_axis_dir(const host::GeoRecord& r) { return r.direction; }
inline host::Point3 sd_edge_start_pnt(const host::EdgeGeoRecord& r) { return r.start; }
inline host::Point3 sd_edge_end_pnt(const host::EdgeGeoRecord& r) { return r.end; }
inline double sd_edge_s_start(const host::EdgeGeoRecord& r) { return r.s_start; }
inline double sd_edge_s_end(const host::EdgeGeoRecord& r) { return r.s_end; }
}  // namespace k2

namespace host {

// Resolves a journal pick for a selection focus: the object at path when the
// focus asks for objects (parts, assemblies, workplanes); with a point, the
// element of a focus type nearest the point among the parts at or below path.
// Answers the item (and, with want_position, (item point)), or an error text.
// A picked face or edge answers the position where a mouse pick lands on it:
// the point of the face (within its bounds) or edge nearest the given point,
// and how far that lies from it.
struct PickAnswer {
  Value item;
  std::optional<Point3> position;
  std::string error;
  double moved = 0;  // mm between the given point and position
};
PickAnswer resolve_pick(std::string_view path, const std::optional<Point3>& point,
                        const std::vector<SelType>& focus);
// The parts whose elements picks have measured so far: their work, which
// tests hold flat however many parts an assembly holds.
std::uint64_t pick_parts_measured();
// The parts and objects the index of where the parts stand has looked at so
// far (boxes compared, objects read anew after a change): its work, which
// tests hold flat however many parts the model holds.
std::uint64_t placed_index_examined();
// The parts' boxes worked out where the parts stand so far: what a part
// added, moved or deleted costs them, which tests hold flat likewise.
std::uint64_t kept_boxes_placed();

// The direction of a ":face_normal point" input: the normal of the planar face
// at that point (geometric, oriented outward), or nullopt.
std::optional<Point3> face_normal_at(const Point3& p);

}  // namespace host
