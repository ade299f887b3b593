// Tessellation and binary glTF for the viewport. Knows shapes, not the model tree.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <TopLoc_Location.hxx>
#include <TopoDS_Shape.hxx>

#include "glb.hpp"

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

// One part's triangles as a drawing holds them: its original's mesh (shared
// by equal parts and rigid copies) and the part's placement of it.
struct PlacedMesh {
  std::shared_ptr<const Triangles> mesh;
  std::array<double, 16> matrix{};
};

// The meshes of one model's drawing as the model changes (the shell's live
// view; write_glb uses one once): a shape met before keeps its triangles, a
// rigid copy of one met before takes its original's, and only the others
// are meshed, at the deflection the model's size gave when the cache
// started. The cache starts afresh when the model's size has moved out of a
// factor 2 of that one, meshing everything again.
class MeshCache {
public:
  MeshCache();
  ~MeshCache();
  MeshCache(const MeshCache&) = delete;
  MeshCache& operator=(const MeshCache&) = delete;
  // Per part in order, its triangles (none for a part without a shape);
  // `fresh` tells whether the cache started afresh. Shapes no part holds now
  // are let go. Throws HostError when tessellation fails, the cache as before.
  std::vector<PlacedMesh> mesh(const std::vector<MeshPart>& parts, bool& fresh);

private:
  struct State;
  std::unique_ptr<State> s_;
};

// The binary glTF of parts named `names` holding `meshes` (each original's
// triangles written once); the empty string when there are no parts.
std::string glb_of_parts(const std::vector<std::string>& names, const std::vector<PlacedMesh>& meshes);

// The shape's edges as polylines [x1, y1, z1, x2, ...] under location, for
// parts that are only wires; the same tolerances as the faces.
std::vector<std::vector<double>> edge_polylines(const TopoDS_Shape& shape, const TopLoc_Location& location);

}  // namespace host::view
