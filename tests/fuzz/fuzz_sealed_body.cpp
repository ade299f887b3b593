// Bodies sealed with this installation's key whatever shape they hold: a seal
// says who wrote a file, not that its bodies are sound. The input picks a
// solid (a box, a tube, a drilled block, a torus, sphere and cone pieces),
// the number of changes to its elements and the changes, as a faulty
// operation could leave them: ranges, curves on faces and in space taken
// away or replaced, points, tolerances, surfaces. The body is written as a
// save writes it; the rest of the input edits the shape's bytes then (bytes
// and numbers set, a section's count set, bytes cut out or repeated), as a
// faulty writer could leave them, and they are sealed again. What reads back
// is measured, meshed for the page, written as STEP and written again, as
// inspect, view and export-step do.
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom2d_Line.hxx>
#include <Geom_Circle.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "host/error.hpp"
#include "host/geom/body.hpp"
#include "host/geom/inquiry.hpp"
#include "host/geom/io.hpp"
#include "../../host/src/view/mesh.hpp"

namespace {

const std::vector<TopoDS_Shape>& solids() {
  static const std::vector<TopoDS_Shape> all = [] {
    const gp_Ax2 z(gp_Pnt(0, 0, 0), gp::DZ());
    const TopoDS_Shape tube =
        BRepAlgoAPI_Cut(BRepPrimAPI_MakeCylinder(z, 50, 100).Shape(), BRepPrimAPI_MakeCylinder(z, 40, 100).Shape()).Shape();
    const TopoDS_Shape drilled = BRepAlgoAPI_Cut(BRepPrimAPI_MakeBox(100, 50, 20).Shape(),
                                                 BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(100, -10, 10), gp::DY()), 5, 70).Shape())
                                     .Shape();
    return std::vector<TopoDS_Shape>{BRepPrimAPI_MakeBox(100, 50, 20).Shape(),
                                     tube,
                                     drilled,
                                     BRepPrimAPI_MakeTorus(z, 300, 80, M_PI / 2).Shape(),
                                     BRepPrimAPI_MakeSphere(z, 40, M_PI).Shape(),
                                     BRepPrimAPI_MakeCone(z, 50, 20, 80).Shape()};
  }();
  return all;
}

// The input read as it comes: bytes, and numbers either plain (small
// integers in hundredths, most of what an operation makes) or whole doubles.
struct Input {
  const std::uint8_t* p;
  std::size_t left;
  std::uint8_t byte() {
    if (!left) return 0;
    --left;
    return *p++;
  }
  // Little-endian, its bytes taken in order.
  std::uint32_t little_endian(int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= std::uint32_t{byte()} << (8 * i);
    return v;
  }
  double number() {
    const std::uint8_t kind = byte();
    if (kind % 4) {
      const std::int16_t v = static_cast<std::int16_t>(byte() | byte() << 8);
      return v / 100.0 * (kind % 4 == 3 ? 1e4 : 1.0);
    }
    double d = 0;
    std::uint8_t raw[8] = {};
    for (auto& b : raw) b = byte();
    std::memcpy(&d, raw, sizeof d);
    return d;
  }
};

// One change to the shape's elements (the shape's own, changed in place).
void change(Input& in, const TopTools_IndexedMapOfShape& faces, const TopTools_IndexedMapOfShape& edges,
            const TopTools_IndexedMapOfShape& vertices, const TopTools_IndexedDataMapOfShapeListOfShape& faces_of) {
  BRep_Builder bb;
  const std::uint8_t op = in.byte() % 12;
  const TopoDS_Edge e = TopoDS::Edge(edges(1 + in.byte() % edges.Extent()));
  const TopTools_ListOfShape& around = faces_of.FindFromKey(e);
  const TopoDS_Face f = around.IsEmpty() ? TopoDS::Face(faces(1)) : TopoDS::Face(around.First());
  switch (op) {
    case 0: {  // the edge's range
      const double a = in.number(), b = in.number();
      bb.Range(e, a, b);
      break;
    }
    case 1: {  // its range on one face only
      const double a = in.number(), b = in.number();
      bb.Range(e, f, a, b);
      break;
    }
    case 2: bb.UpdateEdge(e, Handle(Geom2d_Curve)(), f, BRep_Tool::Tolerance(e)); break;
    case 3: bb.UpdateEdge(e, Handle(Geom_Curve)(), BRep_Tool::Tolerance(e)); break;
    case 4: {  // a line on the face
      const gp_Pnt2d at(in.number(), in.number());
      const gp_Dir2d d(in.number(), in.number());
      bb.UpdateEdge(e, new Geom2d_Line(at, d), f, BRep_Tool::Tolerance(e));
      break;
    }
    case 5: {  // a circle on the face
      const gp_Pnt2d at(in.number(), in.number());
      bb.UpdateEdge(e, new Geom2d_Circle(gp_Ax2d(at, gp::DX2d()), in.number()), f, BRep_Tool::Tolerance(e));
      break;
    }
    case 6: {  // a line or circle in space
      const gp_Pnt at(in.number(), in.number(), in.number());
      const gp_Dir d(in.number(), in.number(), in.number());
      if (in.byte() % 2) bb.UpdateEdge(e, new Geom_Line(at, d), BRep_Tool::Tolerance(e));
      else bb.UpdateEdge(e, new Geom_Circle(gp_Ax2(at, d), in.number()), BRep_Tool::Tolerance(e));
      break;
    }
    case 7: {  // a point
      const TopoDS_Vertex v = TopoDS::Vertex(vertices(1 + in.byte() % vertices.Extent()));
      const gp_Pnt at(in.number(), in.number(), in.number());
      bb.UpdateVertex(v, at, std::abs(in.number()));
      break;
    }
    case 8: bb.UpdateEdge(e, std::abs(in.number())); break;
    case 9: bb.Degenerated(e, !BRep_Tool::Degenerated(e)); break;
    case 10: {  // the face's surface
      const TopoDS_Face g = TopoDS::Face(faces(1 + in.byte() % faces.Extent()));
      const gp_Ax3 at(gp_Pnt(in.number(), in.number(), in.number()), gp_Dir(in.number(), in.number(), in.number()));
      if (in.byte() % 2) bb.UpdateFace(g, new Geom_Plane(at), TopLoc_Location(), BRep_Tool::Tolerance(g));
      else bb.UpdateFace(g, new Geom_CylindricalSurface(at, in.number()), TopLoc_Location(), BRep_Tool::Tolerance(g));
      break;
    }
    case 11: bb.UpdateFace(TopoDS::Face(faces(1 + in.byte() % faces.Extent())), std::abs(in.number())); break;
  }
}

// The sections of OpenCASCADE's binary BRep, each with its count.
constexpr const char* kSections[] = {"Locations", "Curve2ds", "Curves", "Polygon3D", "PolygonOnTriangulations",
                                     "Surfaces", "Triangulations", "TShapes"};

// One edit of the shape's bytes.
void edit(Input& in, std::string& brep) {
  if (brep.empty()) return;
  const std::uint8_t op = in.byte() % 4;
  const std::size_t at = in.little_endian(2) % brep.size();
  switch (op) {
    case 0: brep[at] = static_cast<char>(in.byte()); break;
    case 1: {  // a number the reader takes as a count or an index
      std::uint8_t raw[4];
      for (auto& b : raw) b = in.byte();
      if (brep.size() >= 4) std::memcpy(brep.data() + std::min(at, brep.size() - 4), raw, 4);
      break;
    }
    case 2: {  // a section's count
      const std::string head = std::string(kSections[at % std::size(kSections)]) + " ";
      const std::uint8_t small = in.byte();
      const std::uint32_t count = small < 0x80 ? small % 8u : in.little_endian(4);
      const std::size_t from = brep.find(head);
      if (from == std::string::npos) break;
      const std::size_t digits = from + head.size(), end = brep.find('\n', digits);
      if (end != std::string::npos) brep.replace(digits, end - digits, std::to_string(count));
      break;
    }
    case 3: {  // bytes cut out, or repeated
      const std::uint8_t n = in.byte();
      const std::size_t len = std::min<std::size_t>(n % 65, brep.size() - at);
      if (n & 0x80) brep.erase(at, len);
      else brep.insert(at, brep, at, len);
      break;
    }
  }
}

// The body's bytes with their shape's bytes edited by the rest of the input,
// sealed again; the bytes as they were when nothing is left to edit with.
std::string edited(Input& in, const std::string& bytes) {
  constexpr std::size_t kHead = 8 + 8 + 4 + host::geom::kSealSize;
  if (!in.left || bytes.size() < kHead + 8 + 12) return bytes;
  std::string rest = bytes.substr(kHead);
  std::uint64_t ids = 0;
  for (int k = 0; k < 3; ++k) {
    std::uint32_t n;
    std::memcpy(&n, rest.data() + 8 + 4 * k, 4);
    ids += n;
  }
  const std::size_t brep_at = 8 + 12 + 8 * ids + 8;
  if (brep_at > rest.size()) return bytes;
  std::string brep = rest.substr(brep_at);
  for (int n = 0; n < 16 && in.left; ++n) edit(in, brep);
  const std::uint64_t len = brep.size();
  std::memcpy(rest.data() + brep_at - 8, &len, 8);
  rest.resize(brep_at);
  return host::geom::sealed_body(rest + brep);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool keyed = [] {
    host::geom::SealKey key{};
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<unsigned char>(i * 29 + 7);
    host::geom::set_seal_key(key);
    return true;
  }();
  (void)keyed;
  Input in{data, size};
  const TopoDS_Shape shape = BRepBuilderAPI_Copy(solids()[in.byte() % solids().size()]).Shape();
  TopTools_IndexedMapOfShape faces, edges, vertices;
  TopExp::MapShapes(shape, TopAbs_FACE, faces);
  TopExp::MapShapes(shape, TopAbs_EDGE, edges);
  TopExp::MapShapes(shape, TopAbs_VERTEX, vertices);
  TopTools_IndexedDataMapOfShapeListOfShape faces_of;
  TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, faces_of);
  const int changes = in.byte() % 9;
  for (int n = 0; n < changes && in.left; ++n) {
    try {
      change(in, faces, edges, vertices, faces_of);
    } catch (const Standard_Failure&) {
      // a change OpenCASCADE refused to make (a zero direction, a negative radius)
    }
  }
  std::string bytes;
  try {
    bytes = host::geom::encode_body(host::geom::Body::from_shape(shape));
  } catch (const host::HostError&) {
    return 0;
  }
  bytes = edited(in, bytes);
  try {
    const host::geom::Body b = host::geom::decode_body(bytes);
    if (!b.empty()) {
      (void)host::geom::volume(b);
      (void)host::geom::exact_box(b, gp_Ax3());
      (void)host::geom::plain_box(b);
      (void)host::view::write_glb({{"part", b.shape(), TopLoc_Location()}});
      host::geom::StepNode root;
      root.name = "Fuzz";
      root.children.push_back({"part", b.shape(), std::array<double, 3>{0.5, 0.5, 0.5}, {}});
      host::geom::write_step(root, fvfuzz::scratch() / "sealed.step");
    }
    (void)host::geom::encode_body(b);
  } catch (const host::HostError&) {
  }
  return 0;
}
