// Selection types: what a pick, a selection focus or oli::get_selection looks
// for. Each is a host value (the host's *sd-...-seltype* variables).
#pragma once

#include <optional>
#include <string_view>

namespace host {

enum class SelType {
  Circle3d,       // closed full-circle edges
  Arc3d,          // all circular edges, partial and full
  Edge3d,         // all edges
  Plane,          // planar faces
  Cylinder,       // cylindrical faces
  Torus,          // toroidal faces
  Cone,           // conical faces
  Face,           // all faces
  Part,
  Assembly,
  Workplane,
  CoordSys,       // coordinate-system objects in a part
  Annotation3d,   // 3D annotations (dimensions)
  Line2d,         // real 2D lines on a workplane
  Circle2d,
  CLine2d,        // construction lines
  CEdge2d,        // construction edges (lines, circles, arcs)
  Edge2d,         // real 2D edges (lines, circles, arcs)
  Fillet2d,       // fillet arcs
  MatchVertex2d,  // 2D vertices made by a split
};

// The host variable name of a selection type without package and stars,
// e.g. "sd-circle-3d-seltype" <-> Circle3d; also the foci "s_face", "s_part",
// "s_assembly", "s_workplane".
std::string_view seltype_name(SelType t);
std::optional<SelType> seltype_from_name(std::string_view name);

// True for the types whose items are faces, edges, 2D elements.
bool seltype_is_face(SelType t);
bool seltype_is_edge(SelType t);
bool seltype_is_2d(SelType t);

}  // namespace host

namespace oli {
// The host variables, as values callers pass after :focus_type.
inline constexpr host::SelType sd_circle_3d_seltype = host::SelType::Circle3d;
inline constexpr host::SelType sd_arc_3d_seltype = host::SelType::Arc3d;
inline constexpr host::SelType sd_edge_3d_seltype = host::SelType::Edge3d;
inline constexpr host::SelType sd_plane_seltype = host::SelType::Plane;
inline constexpr host::SelType sd_cylinder_seltype = host::SelType::Cylinder;
inline constexpr host::SelType sd_torus_seltype = host::SelType::Torus;
inline constexpr host::SelType sd_cone_seltype = host::SelType::Cone;
inline constexpr host::SelType sd_face_seltype = host::SelType::Face;
inline constexpr host::SelType sd_part_seltype = host::SelType::Part;
inline constexpr host::SelType sd_assembly_seltype = host::SelType::Assembly;
inline constexpr host::SelType sd_workplane_seltype = host::SelType::Workplane;
inline constexpr host::SelType sd_coord_sys_object_seltype = host::SelType::CoordSys;
inline constexpr host::SelType sd_3d_annotation_seltype = host::SelType::Annotation3d;
inline constexpr host::SelType sd_line_2d_seltype = host::SelType::Line2d;
inline constexpr host::SelType sd_circle_2d_seltype = host::SelType::Circle2d;
inline constexpr host::SelType sd_c_line_2d_seltype = host::SelType::CLine2d;
inline constexpr host::SelType sd_c_edge_2d_seltype = host::SelType::CEdge2d;
inline constexpr host::SelType sd_edge_2d_seltype = host::SelType::Edge2d;
inline constexpr host::SelType sd_fillet_2d_seltype = host::SelType::Fillet2d;
inline constexpr host::SelType sd_match_vertex_2d_seltype = host::SelType::MatchVertex2d;
}  // namespace oli

namespace elan {
// Ready-made foci.
inline constexpr host::SelType s_face = host::SelType::Face;
inline constexpr host::SelType s_part = host::SelType::Part;
inline constexpr host::SelType s_assembly = host::SelType::Assembly;
inline constexpr host::SelType s_workplane = host::SelType::Workplane;
}  // namespace elan
