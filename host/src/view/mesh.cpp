// Tessellation with OpenCASCADE's mesher and binary glTF with its own writer.
#include "mesh.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include <BRepAdaptor_Curve.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <Bnd_Box.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_TangentialDeflection.hxx>
#include <IMeshTools_Parameters.hxx>
#include <Message_ProgressRange.hxx>
#include <OSD_Parallel.hxx>
#include <Quantity_Color.hxx>
#include <RWGltf_CafWriter.hxx>
#include <RWMesh_CoordinateSystemConverter.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_IndexedDataMapOfStringString.hxx>
#include <TCollection_ExtendedString.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include "host/error.hpp"
#include "host/files.hpp"
#include "host/geom/congruence.hpp"
#include "../geom/xcaf_doc.hpp"

namespace host::view {

namespace {

// The part's size: the diagonal of its box (at least 1 mm).
double size_of(const TopoDS_Shape& shape) {
  Bnd_Box box;
  BRepBndLib::Add(shape, box, Standard_False);
  return box.IsVoid() ? 1.0 : std::max(1.0, std::sqrt(box.SquareExtent()));
}

IMeshTools_Parameters mesh_parameters(const TopoDS_Shape& shape) {
  IMeshTools_Parameters p;
  p.Deflection = kLinearDeflection * size_of(shape);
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

}  // namespace

std::string write_glb(const std::vector<MeshPart>& parts) {
  if (parts.empty()) return {};
  // The writer keeps no state between runs, but the XCAF application is one
  // per process.
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);

  // Each distinct shape once: share copies reuse their contents' mesh, and a
  // rigid copy (an elbow equal to an earlier one, built in place) the mesh
  // of its original, placed. The mesher works on copies of the topology
  // (sharing the geometry), so the result never depends on triangles an
  // earlier operation left on the model. A shape's own location goes to the
  // part's node: the XCAF tool would keep it in a reference the writer drops,
  // moving the part's triangles.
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
  // Each original is meshed alone, on whichever thread takes it: the
  // triangles depend only on the shape, so the output is the same on any
  // machine.
  std::vector<TopoDS_Shape> fresh(shapes.size());
  std::vector<std::string> failures(shapes.size());
  OSD_Parallel::For(0, static_cast<int>(originals.size()), [&](int i) {
    const auto k = static_cast<std::size_t>(originals[static_cast<std::size_t>(i)]);
    try {
      fresh[k] = BRepBuilderAPI_Copy(shapes[k], Standard_False, Standard_False).Shape();
      BRepMesh_IncrementalMesh mesher(fresh[k], mesh_parameters(shapes[k]));
    } catch (const Standard_Failure& e) {
      failures[k] = e.GetMessageString();
      if (failures[k].empty()) failures[k] = e.DynamicType()->Name();
    }
  });
  for (const std::string& why : failures)
    if (!why.empty()) throw HostError("view: tessellation failed: " + why);

  const geom::detail::XcafDoc xcaf;
  const Handle(XCAFDoc_ShapeTool)& tool = xcaf.shapes;
  const Handle(XCAFDoc_ColorTool)& colours = xcaf.colours;

  // One assembly per part, named by the part, holding its original's shape
  // (shared between copies) placed by the part's location and coloured.
  std::map<int, TDF_Label> prototypes;  // index in `shapes` -> label
  TDF_LabelSequence roots;
  for (const auto& p : parts) {
    if (p.shape.IsNull()) continue;
    const geom::RigidCopy& copy = copies[static_cast<std::size_t>(distinct.FindIndex(bare(p.shape)) - 1)];
    auto it = prototypes.find(copy.original);
    if (it == prototypes.end())
      it = prototypes.emplace(copy.original, tool->AddShape(fresh[static_cast<std::size_t>(copy.original)], Standard_False, Standard_False)).first;
    const TDF_Label assembly = tool->NewShape();
    geom::detail::XcafDoc::name(assembly, p.name);
    const TDF_Label component = tool->AddComponent(assembly, it->second, p.location * p.shape.Location() * TopLoc_Location(copy.placement));
    colours->SetColor(component, Quantity_Color(p.color[0], p.color[1], p.color[2], Quantity_TOC_RGB), XCAFDoc_ColorSurf);
    roots.Append(assembly);
  }

  // The writer makes files of its own beside the one it is given (its
  // buffer, "<file>.bin.tmp"): all of them go with the folder, on every way out.
  const TempFolder folder("fluvane-view");
  const std::string tmp = folder.path() + "/model.glb";
  try {
    RWGltf_CafWriter writer(tmp.c_str(), Standard_True);
    // Model coordinates as they are: millimetres, z up (the page sets its camera to match).
    writer.SetCoordinateSystemConverter(RWMesh_CoordinateSystemConverter());
    writer.SetTransformationFormat(RWGltf_WriterTrsfFormat_Mat4);
    writer.SetMergeFaces(true);
    TColStd_IndexedDataMapOfStringString info;
    if (!writer.Perform(xcaf.doc(), roots, nullptr, info, Message_ProgressRange()))
      throw HostError("view: the glTF writer failed");
  } catch (const Standard_Failure& e) {
    throw HostError(std::string("view: the glTF writer failed: ") + e.GetMessageString());
  }
  std::ifstream in(tmp, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in) throw HostError("view: cannot read the glTF back");
  return bytes.str();
}

std::vector<std::vector<double>> edge_polylines(const TopoDS_Shape& shape, const TopLoc_Location& location) {
  std::vector<std::vector<double>> out;
  TopTools_IndexedMapOfShape edges;
  TopExp::MapShapes(shape, TopAbs_EDGE, edges);
  const gp_Trsf t = location.Transformation();
  const double deflection = kLinearDeflection * size_of(shape);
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
