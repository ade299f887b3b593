// Tessellation with OpenCASCADE's mesher, at the deflections a plant view needs.
#include "mesh.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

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
#include <TopTools_DataMapOfShapeInteger.hxx>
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

struct MeshCache::State {
  // A shape met before, bare (its own location goes to its parts): its
  // original and the placement carrying the original onto it.
  struct Entry {
    int original = 0;
    gp_Trsf placement;
  };
  struct Original {
    TopoDS_Shape shape;
    Bnd_Box box;  // of its edges
    std::shared_ptr<const Triangles> mesh;
  };
  TopTools_DataMapOfShapeInteger known;  // bare shape -> entry
  std::vector<Entry> entries;
  std::vector<Original> originals;
  geom::RigidCopies copies;  // numbers the originals
  double deflection = -1;   // the pixel deflection they are meshed at; none yet
};

MeshCache::MeshCache() : s_(std::make_unique<State>()) {}
MeshCache::~MeshCache() = default;

std::vector<PlacedMesh> MeshCache::mesh(const std::vector<MeshPart>& parts, bool& fresh) {
  State& s = *s_;
  fresh = s.deflection < 0;
  // The shapes not met before, each once: share copies hold one shape, and a
  // rigid copy (an elbow equal to an earlier one, built in place) finds its
  // original among all met before.
  auto bare = [](const TopoDS_Shape& sh) { return sh.Located(TopLoc_Location()); };
  TopTools_IndexedMapOfShape met;
  for (const auto& p : parts)
    if (!p.shape.IsNull() && !s.known.IsBound(bare(p.shape))) met.Add(bare(p.shape));
  std::vector<TopoDS_Shape> shapes;
  shapes.reserve(static_cast<std::size_t>(met.Extent()));
  for (int i = 1; i <= met.Extent(); ++i) shapes.push_back(met(i));
  const std::vector<geom::RigidCopy> copies = s.copies.add(shapes);
  const std::size_t first_new = s.originals.size();
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    if (copies[i].original == static_cast<int>(s.originals.size())) s.originals.push_back(State::Original{shapes[i], {}, nullptr});
    s.known.Bind(shapes[i], static_cast<int>(s.entries.size()));
    s.entries.push_back(State::Entry{copies[i].original, copies[i].placement});
  }
  OSD_Parallel::For(static_cast<int>(first_new), static_cast<int>(s.originals.size()), [&](int i) {
    State::Original& o = s.originals[static_cast<std::size_t>(i)];
    o.box = edge_box_of(o.shape);
  });

  // Where each part is, and the whole model's box (of its edges): what Fit all shows.
  std::vector<const State::Entry*> entry_of(parts.size(), nullptr);
  std::vector<gp_Trsf> placements(parts.size());
  std::vector<char> used(s.originals.size(), 0);
  std::size_t in_use = 0;
  Bnd_Box model_box;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const MeshPart& p = parts[i];
    if (p.shape.IsNull()) continue;
    const State::Entry& e = s.entries[static_cast<std::size_t>(s.known.Find(bare(p.shape)))];
    entry_of[i] = &e;
    placements[i] = (p.location * p.shape.Location() * TopLoc_Location(e.placement)).Transformation();
    const auto o = static_cast<std::size_t>(e.original);
    if (!used[o]) ++in_use;
    used[o] = 1;
    const Bnd_Box& box = s.originals[o].box;
    if (!box.IsVoid()) model_box.Add(box.Transformed(placements[i]));
  }
  const double pixel_deflection = kPixelDeflection * size_of(model_box) / kFitPixels;
  // Meshes made for a model of another size, or kept for shapes mostly gone:
  // everything is meshed again, as for a page made now.
  if (!fresh && (pixel_deflection < 0.5 * s.deflection || pixel_deflection > 2 * s.deflection || 2 * in_use < s.originals.size())) {
    s_ = std::make_unique<State>();
    return mesh(parts, fresh);
  }
  if (fresh) s.deflection = pixel_deflection;

  // Each original is meshed alone, on whichever thread takes it: the
  // triangles depend only on the shape and the deflection, so the output is
  // the same on any machine.
  std::vector<int> todo;
  for (std::size_t o = 0; o < s.originals.size(); ++o)
    if (used[o] && !s.originals[o].mesh) todo.push_back(static_cast<int>(o));
  std::vector<std::string> failures(todo.size());
  std::vector<Triangles> made(todo.size());
  OSD_Parallel::For(0, static_cast<int>(todo.size()), [&](int i) {
    const auto k = static_cast<std::size_t>(i);
    const State::Original& o = s.originals[static_cast<std::size_t>(todo[k])];
    try {
      if (!grid_triangles(o.shape, std::max(kLinearDeflection * size_of(o.box), s.deflection), made[k])) {
        const double deflection = std::max(kLinearDeflection * size_of(box_of(o.shape)), s.deflection);
        const TopoDS_Shape fresh_copy = BRepBuilderAPI_Copy(o.shape, Standard_False, Standard_False).Shape();
        BRepMesh_IncrementalMesh mesher(fresh_copy, mesh_parameters(deflection));
        made[k] = triangles_of(fresh_copy);
      }
      made[k].bulge = chord_height(made[k]);
      order_for_compression(made[k]);
    } catch (const Standard_Failure& e) {
      failures[k] = e.GetMessageString();
      if (failures[k].empty()) failures[k] = e.DynamicType()->Name();
    }
  });
  for (const std::string& why : failures)
    if (!why.empty()) {
      // What was met stays unmeshed: the next drawing starts afresh.
      s_ = std::make_unique<State>();
      throw HostError("view: tessellation failed: " + why);
    }
  for (std::size_t k = 0; k < todo.size(); ++k)
    s.originals[static_cast<std::size_t>(todo[k])].mesh = std::make_shared<const Triangles>(std::move(made[k]));

  std::vector<PlacedMesh> out(parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (entry_of[i]) out[i] = PlacedMesh{s.originals[static_cast<std::size_t>(entry_of[i]->original)].mesh, matrix_of(placements[i])};

  // Shapes no part holds now are forgotten (their originals stay while most are in use).
  TopTools_DataMapOfShapeInteger kept;
  for (const auto& p : parts)
    if (!p.shape.IsNull() && !kept.IsBound(bare(p.shape))) kept.Bind(bare(p.shape), s.known.Find(bare(p.shape)));
  s.known = std::move(kept);
  return out;
}

std::string glb_of_parts(const std::vector<std::string>& names, const std::vector<PlacedMesh>& meshes) {
  if (names.empty()) return {};
  // Each original's triangles once, in the order the parts first use them.
  std::vector<const Triangles*> distinct;
  std::map<const Triangles*, int> index;
  std::vector<GlbNode> nodes;
  nodes.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const Triangles* t = meshes[i].mesh.get();
    int at = -1;
    if (t) {
      const auto [it, added] = index.try_emplace(t, static_cast<int>(distinct.size()));
      if (added) distinct.push_back(t);
      at = it->second;
    }
    nodes.push_back(GlbNode{names[i], at, meshes[i].matrix});
  }
  return glb_of(distinct, nodes);
}

std::string write_glb(const std::vector<MeshPart>& parts) {
  if (parts.empty()) return {};
  MeshCache cache;
  bool fresh = true;
  const std::vector<PlacedMesh> meshes = cache.mesh(parts, fresh);
  // One node per part, named by the part, holding its original's mesh
  // (shared between copies) at the part's placement.
  std::vector<std::string> names;
  names.reserve(parts.size());
  std::vector<PlacedMesh> placed;
  placed.reserve(parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (!parts[i].shape.IsNull()) {
      names.push_back(parts[i].name);
      placed.push_back(meshes[i]);
    }
  return glb_of_parts(names, placed);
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
