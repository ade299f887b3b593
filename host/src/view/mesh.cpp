// Tessellation with OpenCASCADE's mesher, at the deflections a plant view needs.
#include "mesh.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <BRepAdaptor_Curve.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <Bnd_Box.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_TangentialDeflection.hxx>
#include <IMeshTools_Parameters.hxx>
#include <OSD_Parallel.hxx>
#include <RWMesh_FaceIterator.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>

#include "host/error.hpp"
#include "host/geom/congruence.hpp"
#include "glb.hpp"
#include "grid_mesh.hpp"

namespace host::view {

namespace {

// The box of a shape's curves and surfaces.
Bnd_Box box_of(const TopoDS_Shape& shape) {
  Bnd_Box box;
  BRepBndLib::Add(shape, box, Standard_False);
  return box;
}

// The box of a shape's edges: a part's size and where it is, without
// sampling its surfaces (a turned elbow's wall costs more than its mesh).
Bnd_Box edge_box_of(const TopoDS_Shape& shape) {
  Bnd_Box box;
  for (TopExp_Explorer e(shape, TopAbs_EDGE); e.More(); e.Next()) BRepBndLib::Add(e.Current(), box, Standard_False);
  return box;
}

// The part's size: the diagonal of its box (at least 1 mm).
double size_of(const Bnd_Box& box) { return box.IsVoid() ? 1.0 : std::max(1.0, std::sqrt(box.SquareExtent())); }

IMeshTools_Parameters mesh_parameters(double deflection) {
  IMeshTools_Parameters p;
  p.Deflection = deflection;
  p.Angle = kAngularDeflection;
  p.Relative = Standard_False;
  // Shapes are meshed in parallel, each on one thread (see write_glb).
  p.InParallel = Standard_False;
  // Curved faces of pipes and fittings are bounded by the angle already.
  p.ControlSurfaceDeflection = Standard_False;
  // The same nodes as the default Watson triangulation, in a third of the time
  // on the tori of elbows.
  p.MeshAlgo = IMeshTools_MeshAlgoType_Delabella;
  return p;
}

// The triangles of a meshed shape, its faces merged, in the shape's frame.
Triangles triangles_of(const TopoDS_Shape& shape) {
  Triangles t;
  for (RWMesh_FaceIterator f(shape); f.More(); f.Next()) {
    if (f.IsEmptyMesh()) continue;
    const auto first = static_cast<std::uint32_t>(t.positions.size() / 3);
    for (int i = f.NodeLower(); i <= f.NodeUpper(); ++i) {
      const gp_Pnt p = f.NodeTransformed(i);
      const gp_Dir n = f.NormalTransformed(i);
      t.positions.insert(t.positions.end(), {p.X(), p.Y(), p.Z()});
      t.normals.insert(t.normals.end(), {static_cast<float>(n.X()), static_cast<float>(n.Y()), static_cast<float>(n.Z())});
    }
    for (int e = f.ElemLower(); e <= f.ElemUpper(); ++e) {
      int a = 0, b = 0, c = 0;
      f.TriangleOriented(e).Get(a, b, c);
      for (int k : {a, b, c}) t.indices.push_back(first + static_cast<std::uint32_t>(k - f.NodeLower()));
    }
  }
  return t;
}

std::array<double, 16> matrix_of(const gp_Trsf& t) {
  std::array<double, 16> m{};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 3; ++r) m[static_cast<std::size_t>(c * 4 + r)] = t.Value(r + 1, c + 1);
  m[15] = 1;
  return m;
}

}  // namespace

std::string write_glb(const std::vector<MeshPart>& parts) {
  if (parts.empty()) return {};

  // Each distinct shape once: share copies reuse their contents' mesh, and a
  // rigid copy (an elbow equal to an earlier one, built in place) the mesh
  // of its original, placed. The mesher works on copies of the topology
  // (sharing the geometry), so the result never depends on triangles an
  // earlier operation left on the model. A shape's own location goes to the
  // part's node.
  auto bare = [](const TopoDS_Shape& s) { return s.Located(TopLoc_Location()); };
  TopTools_IndexedMapOfShape distinct;
  for (const auto& p : parts)
    if (!p.shape.IsNull()) distinct.Add(bare(p.shape));
  std::vector<TopoDS_Shape> shapes;
  shapes.reserve(static_cast<std::size_t>(distinct.Extent()));
  for (int i = 1; i <= distinct.Extent(); ++i) shapes.push_back(distinct(i));
  const std::vector<geom::RigidCopy> copies = geom::rigid_copies(shapes);
  std::vector<int> originals;
  for (std::size_t i = 0; i < copies.size(); ++i)
    if (copies[i].original == static_cast<int>(i)) originals.push_back(static_cast<int>(i));
  std::vector<Bnd_Box> boxes(shapes.size());
  OSD_Parallel::For(0, static_cast<int>(originals.size()), [&](int i) {
    const auto k = static_cast<std::size_t>(originals[static_cast<std::size_t>(i)]);
    boxes[k] = edge_box_of(shapes[k]);
  });

  // Where each part is, and the whole model's box (of its edges): what Fit all shows.
  std::vector<gp_Trsf> placements;
  placements.reserve(parts.size());
  Bnd_Box model_box;
  for (const auto& p : parts) {
    if (p.shape.IsNull()) continue;
    const geom::RigidCopy& copy = copies[static_cast<std::size_t>(distinct.FindIndex(bare(p.shape)) - 1)];
    placements.push_back((p.location * p.shape.Location() * TopLoc_Location(copy.placement)).Transformation());
    const Bnd_Box& box = boxes[static_cast<std::size_t>(copy.original)];
    if (!box.IsVoid()) model_box.Add(box.Transformed(placements.back()));
  }
  const double pixel_deflection = kPixelDeflection * size_of(model_box) / kFitPixels;

  // Each original is meshed alone, on whichever thread takes it: the
  // triangles depend only on the shape and the model's size, so the output
  // is the same on any machine.
  std::vector<Triangles> meshes(shapes.size());
  std::vector<std::string> failures(shapes.size());
  OSD_Parallel::For(0, static_cast<int>(originals.size()), [&](int i) {
    const auto k = static_cast<std::size_t>(originals[static_cast<std::size_t>(i)]);
    try {
      if (!grid_triangles(shapes[k], std::max(kLinearDeflection * size_of(boxes[k]), pixel_deflection), meshes[k])) {
        const double deflection = std::max(kLinearDeflection * size_of(box_of(shapes[k])), pixel_deflection);
        const TopoDS_Shape fresh = BRepBuilderAPI_Copy(shapes[k], Standard_False, Standard_False).Shape();
        BRepMesh_IncrementalMesh mesher(fresh, mesh_parameters(deflection));
        meshes[k] = triangles_of(fresh);
      }
      meshes[k].bulge = chord_height(meshes[k]);
      order_for_compression(meshes[k]);
    } catch (const Standard_Failure& e) {
      failures[k] = e.GetMessageString();
      if (failures[k].empty()) failures[k] = e.DynamicType()->Name();
    }
  });
  for (const std::string& why : failures)
    if (!why.empty()) throw HostError("view: tessellation failed: " + why);

  // One node per part, named by the part, holding its original's mesh
  // (shared between copies) at the part's placement.
  std::vector<GlbNode> nodes;
  nodes.reserve(parts.size());
  std::size_t placed = 0;
  for (const auto& p : parts) {
    if (p.shape.IsNull()) continue;
    const geom::RigidCopy& copy = copies[static_cast<std::size_t>(distinct.FindIndex(bare(p.shape)) - 1)];
    nodes.push_back(GlbNode{p.name, copy.original, matrix_of(placements[placed++])});
  }
  return glb_of(meshes, nodes);
}

std::vector<std::vector<double>> edge_polylines(const TopoDS_Shape& shape, const TopLoc_Location& location) {
  std::vector<std::vector<double>> out;
  TopTools_IndexedMapOfShape edges;
  TopExp::MapShapes(shape, TopAbs_EDGE, edges);
  const gp_Trsf t = location.Transformation();
  const double deflection = kLinearDeflection * size_of(box_of(shape));
  for (int i = 1; i <= edges.Extent(); ++i) {
    const TopoDS_Edge& e = TopoDS::Edge(edges(i));
    if (BRep_Tool::Degenerated(e)) continue;
    BRepAdaptor_Curve c(e);
    GCPnts_TangentialDeflection points(c, kAngularDeflection, deflection);
    std::vector<double> line;
    for (int k = 1; k <= points.NbPoints(); ++k) {
      const gp_Pnt p = points.Value(k).Transformed(t);
      line.insert(line.end(), {p.X(), p.Y(), p.Z()});
    }
    if (line.size() >= 6) out.push_back(std::move(line));
  }
  return out;
}

}  // namespace host::view
