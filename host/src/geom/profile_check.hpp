// Validity of a planar profile face (not installed).
#pragma once

#include <TopoDS_Face.hxx>

namespace host::geom::detail {

// True when the face is a valid planar region: closed wires that neither
// cross nor touch themselves or each other, holes inside the outer wire, and
// a non-zero area. Collinear and self-crossing polygons are not valid.
bool profile_valid(const TopoDS_Face& face);
// True when the face is planar, bounded by lines and circular arcs only, and
// passes the exact check above; false when it fails it or cannot be checked
// that way (then only BRepCheck_Analyzer can tell).
bool planar_face_exactly_valid(const TopoDS_Face& face);

}  // namespace host::geom::detail
