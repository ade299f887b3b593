// Triangles of pipes and fittings without the general mesher.
#pragma once

#include <TopoDS_Shape.hxx>

#include "glb.hpp"

namespace host::view {

// The shape's triangles in its own frame when each of its faces is a whole
// parameter rectangle of a cylinder, cone, torus or circle turned about an
// axis in its plane (a straight's or an elbow's walls) or a plane bounded by one whole circle or two concentric
// ones (their ends), at the deflections of mesh.hpp; else false and `out`
// untouched. Arcs get the segments the mesher would give them, so adjoining
// faces share their border nodes.
bool grid_triangles(const TopoDS_Shape& shape, double deflection, Triangles& out);

}  // namespace host::view
