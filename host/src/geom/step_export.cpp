// STEP AP214 export of a tree of named parts and assemblies with colours of
// parts and faces.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <streambuf>
#include <string>

#include <BRepBuilderAPI_Copy.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepTools.hxx>
#include <BRepTools_Modification.hxx>
#include <BRepTools_Modifier.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_Conic.hxx>
#include <Geom_Axis2Placement.hxx>
#include <Geom_Conic.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_Direction.hxx>
#include <Geom_ElementarySurface.hxx>
#include <Geom_Line.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Precision.hxx>
#include <gp_Ax1.hxx>
#include <gp_Ax2.hxx>
#include <gp_Ax3.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Interface_EntityIterator.hxx>
#include <Interface_GeneralLib.hxx>
#include <Interface_GeneralModule.hxx>
#include <Interface_ReportEntity.hxx>
#include <NCollection_DataMap.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ShapeMapHasher.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2d.hxx>
#include <gp_Trsf2d.hxx>
#include <gp_Vec2d.hxx>
#include <Message.hxx>
#include <OSD_FileSystem.hxx>
#include <TCollection_AsciiString.hxx>
#include <Message_Messenger.hxx>
#include <Message_Printer.hxx>
#include <Interface_Static.hxx>
#include <Quantity_Color.hxx>
#include <STEPCAFControl_Controller.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <StepData_StepModel.hxx>
#include <StepRepr_NextAssemblyUsageOccurrence.hxx>
#include <StepRepr_Representation.hxx>
#include <StepRepr_RepresentationContext.hxx>
#include <StepRepr_RepresentationItem.hxx>
#include <StepRepr_HArray1OfRepresentationItem.hxx>
#include <StepVisual_MechanicalDesignGeometricPresentationRepresentation.hxx>
#include <StepVisual_StyledItem.hxx>
#include <STEPControl_StepModelType.hxx>
#include <STEPControl_Controller.hxx>
#include <STEPControl_Reader.hxx>
#include <STEPControl_Writer.hxx>
#include <StepSelect_FloatFormat.hxx>
#include <XSControl_WorkSession.hxx>
#include <IFSelect_ShareOut.hxx>
#include <TCollection_ExtendedString.hxx>
#include <ShapeCustom.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include "body_internal.hpp"
#include "ops_internal.hpp"
#include "host/files.hpp"
#include "host/geom/io.hpp"
#include "xcaf_doc.hpp"

namespace host::geom {

using namespace detail;

namespace {

// What the file's order is fixed by, found in one pass over the writer's
// model (a plant's model holds millions of entities, each a cache miss to
// look at): its assembly usages with their numbers, and where the
// presentations of colours begin (0: none).
struct Ordering {
  std::vector<std::pair<Handle(StepRepr_NextAssemblyUsageOccurrence), int>> usages;
  bool numbered = true;  // every usage has a whole number
  int first_presentation = 0;
};

Ordering ordering_of(const Handle(StepData_StepModel)& model) {
  Ordering o;
  const Handle(Standard_Type)& usage = STANDARD_TYPE(StepRepr_NextAssemblyUsageOccurrence);
  const Handle(Standard_Type)& shown = STANDARD_TYPE(StepVisual_MechanicalDesignGeometricPresentationRepresentation);
  for (int i = 1; i <= model->NbEntities(); ++i) {
    const Handle(Standard_Transient)& e = model->Value(i);
    // The kind asked first: a down-cast of each of a plant's entities cost a
    // fiftieth of the export.
    const Handle(Standard_Type)& type = e->DynamicType();
    if (!o.first_presentation && type->SubType(shown)) o.first_presentation = i;
    if (!o.numbered || !type->SubType(usage)) continue;
    const auto u = Handle(StepRepr_NextAssemblyUsageOccurrence)::DownCast(e);
    if (u->Id().IsNull() || !u->Id()->IsIntegerValue()) {
      o.numbered = false;
      continue;
    }
    o.usages.emplace_back(u, u->Id()->IntegerValue());
  }
  return o;
}

// OpenCASCADE's writer numbers assembly usages from a counter that lives as
// long as the process: they are counted from 1 in each file, as in the first
// export of a process.
void number_usages(const Ordering& o) {
  if (!o.numbered || o.usages.empty()) return;
  int lowest = o.usages.front().second;
  for (const auto& [u, id] : o.usages) lowest = std::min(lowest, id);
  for (const auto& [u, id] : o.usages) u->SetId(new TCollection_HAsciiString(id - lowest + 1));
}

// The model's entities from `first` on put in the order `order` holds, the
// ones before left where they are; false when `order` is no such order.
bool reorder_tail(const Handle(StepData_StepModel)& model, int first,
                  const std::vector<Handle(Standard_Transient)>& order) {
  const int n = model->NbEntities();
  if (static_cast<int>(order.size()) != n - first + 1) return false;
  // Each entity stands at one number: the tail's numbers are emptied first.
  for (int i = first; i <= n; ++i) model->ReplaceEntity(i, new Standard_Transient());
  for (int i = first; i <= n; ++i) model->ReplaceEntity(i, order[static_cast<std::size_t>(i - first)]);
  return true;
}

// OpenCASCADE's writer collects the colours of components in a map keyed by
// shape addresses, so their presentation records come last in an order that
// changes from run to run. They are put in the order of what they present
// (the context and the item, both written earlier in a fixed order), each
// followed by the records it refers to, so the same model gives the same file.
// Only the records from the first presentation on move: each is taken as
// the model takes an entity with its references (itself, then what it refers
// to, depth first, what the model holds already skipped).
void order_presentations(const Handle(StepData_StepModel)& model, int first) {
  if (!first) return;
  const int n = model->NbEntities();
  struct Presentation {
    int context, item;
    Handle(Standard_Transient) entity;
  };
  std::vector<Presentation> shown;
  std::vector<Handle(Standard_Transient)> rest;
  bool reports = false;
  for (int i = first; i <= n; ++i) {
    const Handle(Standard_Transient)& e = model->Value(i);
    reports = reports || e->IsKind(STANDARD_TYPE(Interface_ReportEntity));
    const auto rep = Handle(StepVisual_MechanicalDesignGeometricPresentationRepresentation)::DownCast(e);
    if (rep.IsNull()) {
      rest.push_back(e);
      continue;
    }
    int item = 0;
    if (const auto items = rep->Items(); !items.IsNull() && items->Length() > 0)
      if (const auto styled = Handle(StepVisual_StyledItem)::DownCast(items->Value(1)); !styled.IsNull())
        item = model->Number(styled->Item());
    shown.push_back({model->Number(rep->ContextOfItems()), item, e});
  }
  std::stable_sort(shown.begin(), shown.end(), [](const Presentation& a, const Presentation& b) {
    return a.context != b.context ? a.context < b.context : a.item < b.item;
  });
  const Handle(Interface_Protocol) protocol = model->Protocol();
  if (!reports) {
    const Interface_GeneralLib lib(protocol);
    std::vector<Handle(Standard_Transient)> order;
    order.reserve(static_cast<std::size_t>(n - first + 1));
    std::unordered_set<const Standard_Transient*> taken;
    std::function<void(const Handle(Standard_Transient)&)> take = [&](const Handle(Standard_Transient)& e) {
      if (e.IsNull() || taken.count(e.get())) return;
      if (const int at = model->Number(e); at > 0 && at < first) return;
      taken.insert(e.get());
      order.push_back(e);
      Interface_EntityIterator refs;
      Handle(Interface_GeneralModule) module;
      int kind = 0;
      if (lib.Select(e, module, kind)) {
        module->FillSharedCase(kind, e, refs);
        module->ListImpliedCase(kind, e, refs);
      }
      for (refs.Start(); refs.More(); refs.Next()) take(refs.Value());
    };
    for (const auto& p : shown) take(p.entity);
    for (const auto& e : rest) take(e);
    if (reorder_tail(model, first, order)) return;
  }
  // Anything else (records the model did not hold, reports): the whole
  // model taken again in that order.
  std::vector<Handle(Standard_Transient)> head;
  for (int i = 1; i < first; ++i) head.push_back(model->Value(i));
  model->ClearEntities();
  model->Reservate(n);  // added back without the map growing step by step
  for (const auto& e : head) model->AddEntity(e);
  for (const auto& p : shown) model->AddWithRefs(p.entity, protocol);
  for (const auto& e : rest) model->AddWithRefs(e, protocol);
}

// OpenCASCADE's writer makes a sphere with a left-handed frame direct
// (ShapeCustom::DirectFaces) and carries its faces' curves over so that a
// reader misplaces a face ending on the seam meridian by a turn (a ball cut
// in the plane it was turned in read back a whole ball too big). Such faces
// are written each on its own copy of the sphere, right-handed and turned
// about its axis so that the face lies in the middle of one turn, their
// curves on the surface mirrored and shifted alike.
class SphereFaces : public BRepTools_Modification {
public:
  // The faces to rewrite; none when the shape needs none.
  explicit SphereFaces(const TopoDS_Shape& s) {
    constexpr double margin = 1e-6;
    for (TopExp_Explorer ex(s, TopAbs_FACE); ex.More(); ex.Next()) {
      const TopoDS_Face& f = TopoDS::Face(ex.Current());
      if (faces_.IsBound(f)) continue;
      TopLoc_Location loc;
      const auto sphere = Handle(Geom_SphericalSurface)::DownCast(BRep_Tool::Surface(f, loc));
      if (sphere.IsNull()) continue;
      const gp_Ax3 old = sphere->Position();
      double u0, u1, v0, v1;
      BRepTools::UVBounds(f, u0, u1, v0, v1);
      const bool on_seam = (u0 < margin || u1 > 2 * M_PI - margin) && !has_seam(f);
      if (old.Direct() && !on_seam) continue;
      New n;
      n.flip = !old.Direct();
      double mid = (u0 + u1) / 2;
      if (n.flip) {
        // Right-handed with the same axis and x: longitudes run the other way.
        n.uv.SetMirror(gp_Ax2d(gp_Pnt2d(0, 0), gp_Dir2d(0, 1)));
        mid = -mid;
      }
      gp_Ax3 pos(old.Location(), old.Direction(), old.XDirection());
      pos.Rotate(pos.Axis(), mid - M_PI);
      gp_Trsf2d shift;
      shift.SetTranslation(gp_Vec2d(M_PI - mid, 0));
      n.uv = shift * n.uv;
      n.surface = new Geom_SphericalSurface(pos, sphere->Radius());
      faces_.Bind(f, n);
    }
  }
  bool empty() const { return faces_.IsEmpty(); }

  Standard_Boolean NewSurface(const TopoDS_Face& f, Handle(Geom_Surface)& s, TopLoc_Location& l, Standard_Real& tol,
                              Standard_Boolean& rev_wires, Standard_Boolean& rev_face) override {
    const New* n = faces_.Seek(f);
    if (!n) return Standard_False;
    BRep_Tool::Surface(f, l);
    s = n->surface;
    tol = BRep_Tool::Tolerance(f);
    // The normal turns with the handedness: the face and its loops turn back.
    rev_wires = rev_face = n->flip;
    return Standard_True;
  }
  Standard_Boolean NewTriangulation(const TopoDS_Face&, Handle(Poly_Triangulation)&) override { return Standard_False; }
  Standard_Boolean NewCurve(const TopoDS_Edge&, Handle(Geom_Curve)&, TopLoc_Location&, Standard_Real&) override {
    return Standard_False;
  }
  Standard_Boolean NewPolygon(const TopoDS_Edge&, Handle(Poly_Polygon3D)&) override { return Standard_False; }
  Standard_Boolean NewPolygonOnTriangulation(const TopoDS_Edge&, const TopoDS_Face&,
                                             Handle(Poly_PolygonOnTriangulation)&) override {
    return Standard_False;
  }
  Standard_Boolean NewPoint(const TopoDS_Vertex&, gp_Pnt&, Standard_Real&) override { return Standard_False; }
  Standard_Boolean NewCurve2d(const TopoDS_Edge& e, const TopoDS_Face& f, const TopoDS_Edge&, const TopoDS_Face&,
                              Handle(Geom2d_Curve)& c, Standard_Real& tol) override {
    const New* n = faces_.Seek(f);
    if (!n) return Standard_False;
    double first, last;
    const Handle(Geom2d_Curve) old = BRep_Tool::CurveOnSurface(e, f, first, last);
    if (old.IsNull()) return Standard_False;
    c = Handle(Geom2d_Curve)::DownCast(old->Transformed(n->uv));
    tol = BRep_Tool::Tolerance(e);
    return Standard_True;
  }
  Standard_Boolean NewParameter(const TopoDS_Vertex&, const TopoDS_Edge&, Standard_Real&, Standard_Real&) override {
    return Standard_False;
  }
  GeomAbs_Shape Continuity(const TopoDS_Edge& e, const TopoDS_Face& f1, const TopoDS_Face& f2, const TopoDS_Edge&,
                           const TopoDS_Face&, const TopoDS_Face&) override {
    return BRep_Tool::Continuity(e, f1, f2);
  }

private:
  struct New {
    Handle(Geom_SphericalSurface) surface;
    gp_Trsf2d uv;  // old parameters to new
    bool flip = false;
  };
  // A face running a whole turn round its sphere.
  static bool has_seam(const TopoDS_Face& f) {
    for (TopExp_Explorer ex(f, TopAbs_EDGE); ex.More(); ex.Next())
      if (BRepTools::IsReallyClosed(TopoDS::Edge(ex.Current()), f)) return true;
    return false;
  }
  NCollection_DataMap<TopoDS_Shape, New, TopTools_ShapeMapHasher> faces_;
};

// The shape as a reader takes it back (see SphereFaces).
TopoDS_Shape readable(std::string_view op, const TopoDS_Shape& s) {
  const Handle(SphereFaces) spheres = new SphereFaces(s);
  if (spheres->empty()) return s;
  BRepTools_Modifier m(s, spheres);
  if (!m.IsDone()) fail(op, "a spherical face cannot be written");
  return m.ModifiedShape(s);
}

// A reader places each part of the export's assembly by a transformation
// that is the identity in value but not in form (OpenCASCADE's reader makes
// it of two equal frames), and a surface or curve carried through it has
// its directions normalised again. Where that moves the last bit of a
// direction, the solid checked where the reader placed it is not the one
// whose tolerances the reader fitted, with no margin, to what it measured:
// the bore of a DN200 x DN80 reducing tee turned half a turn 30 m out lay
// 1.8e-12 mm beyond its edge's tolerance and the face could not be
// oriented. So every frame that matters there (see fitted) is written as
// one whose reading stays as it is when normalised again: a frame whose
// reading would not has its axis and x moved by at most six units in their
// last places (under 1e-15 rad, 1e-10 mm at a lever of 100 m), the first
// such frame in a fixed sequence of 64 moves taken. A circle's frame is put
// together again from its x and y there, and about some axes (nearly along
// a world axis) no frame so near stays: such a circle is written as it is.
namespace frames {

const gp_Trsf& reader_placement() {
  static const gp_Trsf t = [] {
    gp_Trsf r;
    r.SetTransformation(gp_Ax3(), gp_Ax3());
    return r;
  }();
  return t;
}

bool same(const gp_XYZ& a, const gp_XYZ& b) { return a.X() == b.X() && a.Y() == b.Y() && a.Z() == b.Z(); }

// A gp_Ax2 or gp_Ax3.
template <class Frame>
bool stays(const Frame& a) {
  const Frame b = a.Transformed(reader_placement());
  return same(a.Direction().XYZ(), b.Direction().XYZ()) && same(a.XDirection().XYZ(), b.XDirection().XYZ()) &&
         same(a.YDirection().XYZ(), b.YDirection().XYZ()) && same(a.Location().XYZ(), b.Location().XYZ());
}
bool stays(const gp_Ax1& a) {
  const gp_Ax1 b = a.Transformed(reader_placement());
  return same(a.Direction().XYZ(), b.Direction().XYZ()) && same(a.Location().XYZ(), b.Location().XYZ());
}

// A direction written as its three numbers, as the reader takes it.
gp_Dir read(const gp_Dir& d) {
  const Handle(Geom_Direction) r = new Geom_Direction(d.X(), d.Y(), d.Z());
  return r->Dir();
}

// A frame written as its origin, axis and x, as the reader makes it: put
// together from the two directions read, kept as a placement and taken out
// of it again (which puts it together once more).
gp_Ax2 read(const gp_Pnt& at, const gp_Dir& axis, const gp_Dir& x) {
  const gp_Dir n = read(axis), v = read(x);
  const Handle(Geom_Axis2Placement) kept =
      new Geom_Axis2Placement(n.IsParallel(v, Precision::Angular()) ? gp_Ax2(at, n) : gp_Ax2(at, n, v));
  return kept->Ax2();
}

// Whether a frame the writer writes reads back as one that stays.
bool reads_stay(const gp_Ax3& a) { return stays(gp_Ax3(read(a.Location(), a.Direction(), a.XDirection()))); }
bool reads_stay(const gp_Ax2& a) { return stays(read(a.Location(), a.Direction(), a.XDirection())); }
// A line is written as a point and a vector: the direction normalised and
// its length, which the reader multiplies back before normalising again.
bool reads_stay(const gp_Ax1& a) {
  const gp_Vec v(a.Direction());
  const gp_Vec back(read(gp_Dir(v)).XYZ() * v.Magnitude());
  return stays(gp_Ax1(a.Location(), gp_Dir(back)));
}

// The moves tried, the same in every run: each of a direction's numbers by
// -6..6 units in the last place.
class Moves {
public:
  gp_Dir next(const gp_Dir& d) {
    const double x = step(d.X()), y = step(d.Y()), z = step(d.Z());
    return gp_Dir(x, y, z);
  }

private:
  double step(double v) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    for (int k = static_cast<int>(state_ % 13) - 6; k != 0; k += k > 0 ? -1 : 1)
      v = std::nextafter(v, k > 0 ? 2.0 : -2.0);
    return v;
  }
  std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

gp_Ax3 moved(const gp_Ax3& a, Moves& m) { return gp_Ax3(a.Location(), m.next(a.Direction()), m.next(a.XDirection())); }
gp_Ax2 moved(const gp_Ax2& a, Moves& m) { return gp_Ax2(a.Location(), m.next(a.Direction()), m.next(a.XDirection())); }
gp_Ax1 moved(const gp_Ax1& a, Moves& m) { return gp_Ax1(a.Location(), m.next(a.Direction())); }

// The frame to keep instead of `a` so that, carried where it stands (`at`,
// as the writer carries it) and read, it stays; none when `a` does already
// or no move in the sequence gets there.
template <class Frame>
std::optional<Frame> settled(const Frame& a, const gp_Trsf& at) {
  if (reads_stay(a.Transformed(at))) return std::nullopt;
  Moves m;
  for (int i = 0; i < 64; ++i) {
    const Frame b = moved(a, m);
    if (reads_stay(b.Transformed(at))) return b;
  }
  return std::nullopt;
}

// Whether the reader may fit the edge's tolerance on the face to what it
// measures, above its floor of 1e-7 mm: its tolerance is above that floor,
// or its curve in space or on the face is fitted (no line or conic), and
// the distance between them is then no longer nil. Where every curve is a
// line or conic on its surface the distance is a few units in the last
// place, far inside the floor, and how a frame reads back does not matter.
bool fitted(const TopoDS_Edge& e, const TopoDS_Face& f) {
  if (BRep_Tool::Tolerance(e) > Precision::Confusion()) return true;
  TopLoc_Location l;
  double first, last;
  const Handle(Geom_Curve) c = untrimmed(BRep_Tool::Curve(e, l, first, last));
  if (c.IsNull() || !(c->IsKind(STANDARD_TYPE(Geom_Line)) || c->IsKind(STANDARD_TYPE(Geom_Conic)))) return true;
  const Handle(Geom2d_Curve) p = untrimmed(BRep_Tool::CurveOnSurface(e, f, first, last));
  return p.IsNull() || !(p->IsKind(STANDARD_TYPE(Geom2d_Line)) || p->IsKind(STANDARD_TYPE(Geom2d_Conic)));
}

// Settles the frames of the shape's elementary surfaces bounded by an edge
// the reader may fit, and of the lines and conics of such edges (see
// above); with `change` false, only says whether any needs it.
bool settle(const TopoDS_Shape& s, bool change) {
  bool any = false;
  // Whether the geometry's frame, carried by `l`, needs settling; settles
  // it when changing.
  auto put = [&](const auto& geometry, const TopLoc_Location& l) {
    const auto b = settled(geometry->Position(), l.Transformation());
    if (!b) return false;
    if (change) geometry->SetPosition(*b);
    return any = true;
  };
  TopTools_IndexedMapOfShape edges;  // fitted, in the order met
  for (TopExp_Explorer ex(s, TopAbs_FACE); ex.More(); ex.Next()) {
    const TopoDS_Face& f = TopoDS::Face(ex.Current());
    bool bounded = false;
    for (TopExp_Explorer ee(f, TopAbs_EDGE); ee.More(); ee.Next())
      if (fitted(TopoDS::Edge(ee.Current()), f)) {
        bounded = true;
        edges.Add(ee.Current());
      }
    if (!bounded) continue;
    TopLoc_Location l;
    Handle(Geom_Surface) g = BRep_Tool::Surface(f, l);
    while (const auto t = Handle(Geom_RectangularTrimmedSurface)::DownCast(g)) g = t->BasisSurface();
    const auto e = Handle(Geom_ElementarySurface)::DownCast(g);
    if (!e.IsNull() && e->Position().Direct() && put(e, l) && !change) return true;
  }
  for (int i = 1; i <= edges.Extent(); ++i) {
    TopLoc_Location l;
    double first, last;
    const Handle(Geom_Curve) c = untrimmed(BRep_Tool::Curve(TopoDS::Edge(edges(i)), l, first, last));
    bool needs = false;
    if (const auto conic = Handle(Geom_Conic)::DownCast(c)) needs = put(conic, l);
    else if (const auto line = Handle(Geom_Line)::DownCast(c)) needs = put(line, l);
    if (needs && !change) return true;
  }
  return any;
}

// Whether the writer's own making of faces direct (ShapeCustom::DirectFaces)
// would change a surface of the shape: a left-handed elementary surface
// where it stands, or a cone opening with a negative angle.
bool writer_directs(const TopoDS_Shape& s) {
  for (TopExp_Explorer ex(s, TopAbs_FACE); ex.More(); ex.Next()) {
    TopLoc_Location l;
    Handle(Geom_Surface) g = BRep_Tool::Surface(TopoDS::Face(ex.Current()), l);
    while (const auto t = Handle(Geom_RectangularTrimmedSurface)::DownCast(g)) g = t->BasisSurface();
    const auto e = Handle(Geom_ElementarySurface)::DownCast(g);
    if (e.IsNull()) continue;
    const gp_Trsf t = l.Transformation();
    const bool mirrored = t.IsNegative() != (t.VectorialPart().Determinant() < 0.0);
    if (mirrored == e->Position().Direct()) return true;
    if (const auto c = Handle(Geom_ConicalSurface)::DownCast(e); !c.IsNull() && c->SemiAngle() < 0.0) return true;
  }
  return false;
}

}  // namespace frames

// The shape with every frame a reader normalises again settled (see
// frames): a copy where any moves, the shape itself where none does. The
// writer makes left-handed frames right-handed before it writes, so that
// is done first here and the frames it makes are settled too.
TopoDS_Shape settled_frames(std::string_view op, const TopoDS_Shape& s) {
  TopoDS_Shape out = s;
  if (frames::writer_directs(out)) out = ShapeCustom::DirectFaces(out);
  if (!frames::settle(out, false)) return out;
  BRepBuilderAPI_Copy copy(out, Standard_True, Standard_False);
  if (!copy.IsDone()) fail(op, "the shape cannot be copied to be written");
  out = copy.Shape();
  frames::settle(out, true);
  return out;
}

// The writer prints reals with 13 significant digits at most: 20 km from the
// origin a coordinate is rounded to 1e-8 mm, so a stem tangent to a face's edge
// crosses it in the file, a spoke's end leaves its rim, and the reader splits
// the solid in two or finds faces it cannot orient. Every real is written
// with the 17 digits that give back the double it was (the writer's own
// suppression of trailing zeros cuts numbers that long, so it is off).
void write_exact_reals(STEPControl_Writer& w) {
  const Handle(StepSelect_FloatFormat) exact = new StepSelect_FloatFormat;
  exact->SetFormat("%.16E");
  exact->SetFormatForRange("%.16E", 0, 0);
  exact->SetZeroSuppress(Standard_False);
  const Handle(XSControl_WorkSession)& ws = w.WS();
  ws->AddItem(exact);
  ws->SetAppliedModifier(exact, ws->ShareOut());
}

// The STEP translator keeps its settings in process-wide statics.
std::mutex& step_mutex() {
  static std::mutex m;
  return m;
}

// The translator reports its statistics through the default messenger;
// the host shows nothing it was not asked to, so they are held back while
// the export runs (warnings and failures still come through).
class QuietMessenger {
public:
  QuietMessenger() {
    for (const auto& p : Message::DefaultMessenger()->Printers()) {
      saved_.emplace_back(p, p->GetTraceLevel());
      if (p->GetTraceLevel() < Message_Warning) p->SetTraceLevel(Message_Warning);
    }
  }
  ~QuietMessenger() {
    for (const auto& [p, level] : saved_) p->SetTraceLevel(level);
  }
  QuietMessenger(const QuietMessenger&) = delete;
  QuietMessenger& operator=(const QuietMessenger&) = delete;

private:
  std::vector<std::pair<Handle(Message_Printer), Message_Gravity>> saved_;
};

// OpenCASCADE's writer opens the file it writes by name through its file
// system, and when a write fails says only that it did: the file the export
// writes is opened here instead, and why its writes failed is kept.
class WrittenFiles final : public OSD_FileSystem {
public:
  // The one file taken from OpenCASCADE's own while it is written.
  static WrittenFiles& claim(std::string path) {
    static const Handle(WrittenFiles) files = [] {
      Handle(WrittenFiles) f = new WrittenFiles;
      OSD_FileSystem::AddDefaultProtocol(f, true);
      return f;
    }();
    files->path_ = std::move(path);
    files->error_ = 0;
    return *files;
  }
  void release() { path_.clear(); }
  // Why a write failed (errno), 0 when none did.
  int error() const { return error_; }

  Standard_Boolean IsSupportedPath(const TCollection_AsciiString& url) const override {
    return !path_.empty() && path_ == url.ToCString();
  }
  Standard_Boolean IsOpenIStream(const std::shared_ptr<std::istream>&) const override { return false; }
  Standard_Boolean IsOpenOStream(const std::shared_ptr<std::ostream>& s) const override { return s && s->good(); }
  std::shared_ptr<std::streambuf> OpenStreamBuffer(const TCollection_AsciiString& url, const std::ios_base::openmode mode,
                                                   const int64_t, int64_t*) override {
    if (mode & std::ios_base::in) return {};
    const int fd = ::open(url.ToCString(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
      error_ = errno;
      return {};
    }
    return std::make_shared<Out>(fd, error_);
  }

private:
  // Writes to the file, each failure's errno kept; the file closed as the writer lets it go.
  class Out final : public std::streambuf {
  public:
    Out(int fd, int& error) : fd_(fd), error_(error) { setp(buf_, buf_ + sizeof buf_); }
    ~Out() override {
      flush();
      if (::close(fd_) != 0 && !error_) error_ = errno;
    }

  protected:
    int_type overflow(int_type c) override {
      if (!flush()) return traits_type::eof();
      if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
      }
      return traits_type::not_eof(c);
    }
    int sync() override { return flush() ? 0 : -1; }

  private:
    bool flush() {
      for (const char* p = pbase(); p < pptr();) {
        const ssize_t w = ::write(fd_, p, static_cast<std::size_t>(pptr() - p));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) {
          if (!error_) error_ = errno;
          setp(buf_, buf_ + sizeof buf_);
          return false;
        }
        p += w;
      }
      setp(buf_, buf_ + sizeof buf_);
      return true;
    }
    int fd_;
    int& error_;
    char buf_[1 << 16];
  };

  std::string path_;
  int error_ = 0;
};

// Writes the tree to file as the export writes a model: one XCAF document
// of parts, assemblies, names and colours, every real with 17 digits. A
// failure throws (fail) naming `shown` and may leave the file half written.
void write_tree(std::string_view op, const StepNode& root, const std::string& file, const std::string& shown) {
  const XcafDoc xcaf;
  const Handle(XCAFDoc_ShapeTool)& shapes = xcaf.shapes;
  const Handle(XCAFDoc_ColorTool)& colours = xcaf.colours;
  auto name = &XcafDoc::name;
  auto colour = [&](const TDF_Label& l, const StepNode& n, XCAFDoc_ColorType type) {
    if (n.color)
      colours->SetColor(l, Quantity_Color((*n.color)[0], (*n.color)[1], (*n.color)[2], Quantity_TOC_RGB), type);
  };
  auto part = [&](const StepNode& n) {
    if (n.shape->IsNull()) fail(op, "part \"" + n.name + "\" has no shape");
    // A located part is written as its shape and a transformation, and a
    // reader fits the shape's tolerances where it was written: placed far
    // from there, the solid no longer meets them. It goes in at its place.
    // The writer makes every surface direct before it writes, and then
    // finds a face's record by its shape, falling back on the shape without
    // its location: a prism's far cap (its near cap moved) would take the
    // near cap's colour. Made direct here (settled_frames), the writer
    // changes nothing and finds each face. The faces keep their order.
    const TopoDS_Shape placed = settled_frames(op, readable(op, unlocated(op, *n.shape)));
    std::vector<TopoDS_Shape> painted;
    if (!n.face_colors.empty()) {
      TopTools_IndexedMapOfShape given, written;
      TopExp::MapShapes(*n.shape, TopAbs_FACE, given);
      TopExp::MapShapes(placed, TopAbs_FACE, written);
      if (given.Extent() != written.Extent()) fail(op, "the faces of part \"" + n.name + "\" cannot be coloured");
      for (const auto& fc : n.face_colors) {
        const int at = fc.first.IsNull() ? 0 : given.FindIndex(fc.first);
        if (at == 0) fail(op, "a coloured face is not a face of part \"" + n.name + "\"");
        painted.push_back(written(at));
      }
    }
    const TDF_Label l = shapes->AddShape(placed, Standard_False);
    colour(l, n, XCAFDoc_ColorSurf);
    for (std::size_t i = 0; i < painted.size(); ++i) {
      const TDF_Label f = shapes->AddSubShape(l, painted[i]);
      if (f.IsNull()) fail(op, "a coloured face is not a face of part \"" + n.name + "\"");
      const auto& rgb = n.face_colors[i].second;
      colours->SetColor(f, Quantity_Color(rgb[0], rgb[1], rgb[2], Quantity_TOC_RGB), XCAFDoc_ColorSurf);
    }
    name(l, n.name);
    return l;
  };
  std::function<TDF_Label(const StepNode&)> add = [&](const StepNode& n) -> TDF_Label {
    if (n.shape && n.children.empty()) return part(n);
    // An assembly; a node with a shape and children holds its own shape
    // as its first component.
    const TDF_Label l = shapes->NewShape();
    auto component = [&](const TDF_Label& child, const std::string& cname) {
      name(shapes->AddComponent(l, child, TopLoc_Location()), cname);
    };
    if (n.shape) component(part(n), n.name);
    for (const auto& c : n.children) component(add(c), c.name);
    colour(l, n, XCAFDoc_ColorGen);
    name(l, n.name);
    return l;
  };
  add(root);
  shapes->UpdateAssemblies();

  STEPCAFControl_Controller::Init();
  Interface_Static::SetCVal("write.step.schema", "AP214IS");
  Interface_Static::SetCVal("write.step.unit", "MM");
  STEPCAFControl_Writer w;
  w.SetColorMode(Standard_True);
  w.SetNameMode(Standard_True);
  if (!w.Transfer(xcaf.doc(), STEPControl_AsIs)) fail(op, "the model cannot be translated");
  const Ordering ordering = ordering_of(w.ChangeWriter().Model());
  number_usages(ordering);
  order_presentations(w.ChangeWriter().Model(), ordering.first_presentation);
  write_exact_reals(w.ChangeWriter());
  WrittenFiles& files = WrittenFiles::claim(file);
  IFSelect_ReturnStatus written;
  try {
    written = w.Write(file.c_str());
  } catch (...) {
    files.release();
    throw;
  }
  files.release();
  if (written != IFSelect_RetDone)
    fail(op, "cannot write file \"" + shown + "\"" + (files.error() ? ": " + std::string(std::strerror(files.error())) : ""));
}

}  // namespace

namespace detail {

bool reads_back_valid(const TopoDS_Shape& s) {
  constexpr std::string_view op = "STEP read-back";
  std::lock_guard<std::mutex> lock(step_mutex());
  const QuietMessenger quiet;
  std::optional<host::TempFolder> folder;
  try {
    folder.emplace("fluvane-step-check");
  } catch (const host::HostError& e) {
    fail(op, std::string("the solid cannot be read back: ") + e.what());
  }
  const std::string file = folder->path() + "/solid.stp";
  // Written as the export writes a part: its writer's file is what a reader
  // meets (a reducing tee turned far out read back valid from a bare
  // shape's file and broken from the export's).
  StepNode root{"Plant", std::nullopt, std::nullopt, {}};
  root.children.push_back({"Part", s, std::nullopt, {}});
  try {
    write_tree(op, root, file, file);
  } catch (const host::HostError&) {
    return false;
  }
  STEPControl_Reader r;
  if (r.ReadFile(file.c_str()) != IFSelect_RetDone || r.TransferRoots() == 0) return false;
  int solids = 0, given = 0;
  for (TopExp_Explorer ex(s, TopAbs_SOLID); ex.More(); ex.Next()) ++given;
  for (TopExp_Explorer ex(r.OneShape(), TopAbs_SOLID); ex.More(); ex.Next(), ++solids)
    if (!BRepCheck_Analyzer(ex.Current()).IsValid()) return false;
  return solids == given;
}

}  // namespace detail

void write_step(const StepNode& root, const std::filesystem::path& path) {
  constexpr std::string_view op = "STEP export";
  std::lock_guard<std::mutex> lock(step_mutex());
  const QuietMessenger quiet;
  // A failure names the file and why, as every writer does ("cannot write file "F": No space left on device").
  std::string tmp;
  try {
    tmp = create_temp_beside(path.string());
  } catch (const host::HostError& e) {
    fail(op, e.what());
  }
  try {
    guarded(op, [&] { write_tree(op, root, tmp, path.string()); });
  } catch (...) {
    std::error_code ec;
    std::filesystem::remove(tmp, ec);
    throw;
  }
  try {
    commit_temp(tmp, path.string());
  } catch (const host::HostError& e) {
    fail(op, e.what());
  }
}

}  // namespace host::geom
