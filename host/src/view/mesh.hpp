// Tessellation and binary glTF for the viewport. Knows shapes, not the model tree.
#pragma once

#include <string>
#include <vector>

#include <TopLoc_Location.hxx>
#include <TopoDS_Shape.hxx>

namespace host::view {

// One part to draw: its contents' shape, placed by location (its colour is
// the scene record's).
struct MeshPart {
  std::string name;  // the glTF node name (the part's sysid)
  TopoDS_Shape shape;
  TopLoc_Location location;
};

// The tessellation a plant view needs: a linear deflection relative to the
// part's size (the diagonal of its box), or half a pixel of a 2,000-pixel
// drawing of the whole model at Fit all when that is larger (what a part
// shows there), and the mesher's angular deflection (radians), which keeps
// circles round when zoomed in: a DN 50 pipe's circle gets 16 segments.
inline constexpr double kLinearDeflection = 0.01;
inline constexpr double kPixelDeflection = 0.5;
inline constexpr double kFitPixels = 2000;
inline constexpr double kAngularDeflection = 0.8;

// Tessellates every shape with OpenCASCADE's mesher (shapes shared by several
// parts, and rigid copies of one shape, once) and writes all of them as one
// binary glTF (mm, z up as in the model, glb.hpp): one top-level node per
// part, named by MeshPart::name, holding its faces as one mesh. No parts: the
// empty string. Throws HostError when tessellation fails.
std::string write_glb(const std::vector<MeshPart>& parts);

// The shape's edges as polylines [x1, y1, z1, x2, ...] under location, for
// parts that are only wires; the same tolerances as the faces.
std::vector<std::vector<double>> edge_polylines(const TopoDS_Shape& shape, const TopLoc_Location& location);

}  // namespace host::view
