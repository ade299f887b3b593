// Binary glTF of tessellated shapes, compressed with meshoptimizer. Knows
// triangles and placements, not shapes or the model tree.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace host::view {

// One tessellated shape: positions and unit normals (x, y, z per node) and
// triangles (three node indices each, counter-clockwise seen from outside).
struct Triangles {
  std::vector<double> positions;
  std::vector<float> normals;
  std::vector<std::uint32_t> indices;
  // The directions the nodes are quantised along (rows x, y, z; a pipe's own
  // axes make most steps from node to node zero on one of them).
  std::array<double, 9> axes{1, 0, 0, 0, 1, 0, 0, 0, 1};
  double bulge = 0;  // chord_height, in the positions' unit
};

// The largest chord height of a mesh's round faces as the page sees it: per
// edge whose two normals differ (by 1e-3 to 1.2 rad), the height over the
// chord of the arc about the centre both normals point away from, or of the
// parabola of the normal's turn where they agree on none (web/refine.js).
// The page refines a mesh only when this shows on screen ("fv_bulge").
double chord_height(const Triangles& t);

// Orders the triangles for the GPU's vertex cache and the nodes by first
// use (nodes no triangle uses are dropped): the codecs compress such a mesh
// to a fraction.
void order_for_compression(Triangles& t);

// One part: a top-level node named `name` holding mesh `mesh` (an index into
// the meshes, or -1 for none) placed by `matrix` (column-major 4x4).
struct GlbNode {
  std::string name;
  int mesh = -1;
  std::array<double, 16> matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// The nodes and meshes as one binary glTF: one buffer for the whole scene
// (every mesh's positions in one view, normals in one, indices in one),
// positions as 16-bit integers over each mesh's box, normals as 16-bit
// octahedral pairs (scaled by the box's steps, so that the node matrix's
// inverse transpose gives them back), indices 16-bit where a mesh has at most 65,536 nodes,
// every view compressed by meshoptimizer's codecs (EXT_meshopt_compression,
// KHR_mesh_quantization). A mesh's dequantisation is in its node's matrix.
std::string glb_of(const std::vector<const Triangles*>& meshes, const std::vector<GlbNode>& nodes);

}  // namespace host::view
