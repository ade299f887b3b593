// Sweeps: extrude, revolve, loft, and the prisms the booleans cut with.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepLib.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRepSweep_Revol.hxx>
#include <BRepTools.hxx>
#include <BRepTools_History.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Curve3D.hxx>
#include <BRep_CurveOnClosedSurface.hxx>
#include <BRep_CurveOnSurface.hxx>
#include <BRep_CurveRepresentation.hxx>
#include <BRep_GCurve.hxx>
#include <BRep_PointRepresentation.hxx>
#include <BRep_TEdge.hxx>
#include <BRep_TFace.hxx>
#include <BRep_TVertex.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <ElCLib.hxx>
#include <gp_Trsf.hxx>
#include <gp_Torus.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <ElSLib.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom2d_Line.hxx>
#include <gp_Lin2d.hxx>
#include <Geom_Circle.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <Geom_Plane.hxx>
#include <Precision.hxx>
#include <ProjLib.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_TShape.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Circ.hxx>
#include <gp_Lin.hxx>

#include "host/vec.hpp"
#include "ops_internal.hpp"
#include "profile_check.hpp"

namespace host::geom {

using namespace detail;

namespace detail {

TopoDS_Shape empty_copy(const TopoDS_Shape& s) {
  TopoDS_Shape out;
  out.TShape(s.TShape()->EmptyCopy());
  out.Orientation(TopAbs_FORWARD);
  return out;
}

gp_Dir plane_normal(const TopoDS_Face& f) {
  BRepAdaptor_Surface s(f, false);
  return s.Plane().Axis().Direction();
}

namespace {

// Where a sub-shape of the copy goes, given where it is in the original.
using Relocate = RigidCopier::Relocate;

// The copy of s's own shape (no location, forward), each shared sub-shape
// copied once: the new shapes carry the same curves, surfaces, ranges and
// tolerances.
TopoDS_Shape copy_tshape(const TopoDS_Shape& s, CopiedShapes& done) {
  return copy_tree(s, done, empty_copy, [](const TopLoc_Location& l) -> const TopLoc_Location& { return l; });
}
TopoDS_Shape copy_tshape(const TopoDS_Shape& s, CopiedShapes& done, const Relocate& relocate) {
  return copy_tree(s, done, empty_copy, relocate);
}

// The curve of an edge in the parameters of its face (what
// BRep_Tool::CurveOnSurface projects for a plane), worked out directly for
// lines and circles in a plane.
Handle(Geom2d_Curve) curve_on_plane(const TopoDS_Edge& e, const TopoDS_Face& f, const std::optional<gp_Pln>& plane) {
  if (plane) {
    const BRepAdaptor_Curve c(e);
    if (c.GetType() == GeomAbs_Line) return new Geom2d_Line(ProjLib::Project(*plane, c.Line()));
    if (c.GetType() == GeomAbs_Circle) return new Geom2d_Circle(ProjLib::Project(*plane, c.Circle()));
  }
  double first = 0, last = 0;
  return BRep_Tool::CurveOnSurface(e, f, first, last);
}

// A copy of a profile face's topology: what BRepBuilderAPI_Copy makes
// without copying geometry (the edges get their curves on the face stored,
// which the sweeps look up many times), without its modifier's maps.
TopoDS_Face copy_topology(const TopoDS_Face& f) {
  CopiedShapes done;
  const TopoDS_Face copy = TopoDS::Face(copy_tshape(f, done).Located(f.Location()).Oriented(f.Orientation()));
  const BRepAdaptor_Surface surface(f, Standard_False);
  const std::optional<gp_Pln> plane =
      surface.GetType() == GeomAbs_Plane ? std::optional<gp_Pln>(surface.Plane()) : std::nullopt;
  BRep_Builder bb;
  TopExp_Explorer ex(f, TopAbs_EDGE), cx(copy, TopAbs_EDGE);
  for (; ex.More() && cx.More(); ex.Next(), cx.Next()) {
    const TopoDS_Edge& e = TopoDS::Edge(ex.Current());
    const Handle(Geom2d_Curve) pc = curve_on_plane(e, f, plane);
    if (!pc.IsNull()) bb.UpdateEdge(TopoDS::Edge(cx.Current()), pc, copy, BRep_Tool::Tolerance(e));
  }
  return copy;
}

}  // namespace

TopoDS_Shape prepare_profile(std::string_view op, const Profile& profile, ProfileFaces kind) {
  if (profile.empty()) fail(op, "there is no profile");
  std::vector<TopoDS_Face> faces;
  for (const auto& f : profile) {
    if (f.IsNull()) fail(op, "the profile has an empty face");
    BRepAdaptor_Surface s(f, false);
    if (s.GetType() != GeomAbs_Plane) fail(op, "the profile is not planar");
    if (kind == ProfileFaces::Fresh) {
      // The curves on the plane stored with the edges, as a copy stores
      // them: the solid (and its stored form) is the one a copy would give.
      for (TopExp_Explorer ex(f, TopAbs_EDGE); ex.More(); ex.Next()) {
        const TopoDS_Edge& e = TopoDS::Edge(ex.Current());
        double a = 0, b = 0;
        const Handle(Geom2d_Curve) c = BRep_Tool::CurveOnSurface(e, f, a, b);
        BRep_Builder().UpdateEdge(e, c, f, BRep_Tool::Tolerance(e));
      }
      faces.push_back(f);
      continue;
    }
    if (!profile_valid(f)) fail(op, "the profile is degenerate");
    // A copy of the topology, so that the sweeps (which add curves to the
    // edges they sweep) never touch the caller's faces; the geometry is
    // shared, nothing changes it.
    faces.push_back(copy_topology(f));
  }
  if (faces.size() == 1) return faces.front();
  BRep_Builder bb;
  TopoDS_Compound c;
  bb.MakeCompound(c);
  for (const auto& f : faces) bb.Add(c, f);
  return c;
}

void check_transverse(std::string_view op, const TopoDS_Shape& faces, const gp_Dir& w) {
  for (TopExp_Explorer ex(faces, TopAbs_FACE); ex.More(); ex.Next())
    if (std::abs(plane_normal(TopoDS::Face(ex.Current())).Dot(w)) <= host::tol::angle_sine)
      fail(op, "the direction lies in the profile plane");
}

double prism_volume(const TopoDS_Shape& faces, const gp_Vec& vec) {
  double v = 0;
  for (TopExp_Explorer ex(faces, TopAbs_FACE); ex.More(); ex.Next()) {
    GProp_GProps g;
    BRepGProp::SurfaceProperties(ex.Current(), g);
    v += g.Mass() * std::abs(vec.Dot(gp_Vec(plane_normal(TopoDS::Face(ex.Current())))));
  }
  return v;
}

Body prism_body(std::string_view op, const TopoDS_Shape& faces, const gp_Vec& shift, const gp_Vec& vec) {
  TopoDS_Shape base = faces;
  if (shift.Magnitude() > 0) {
    gp_Trsf t;
    t.SetTranslation(shift);
    base = faces.Moved(TopLoc_Location(t));
  }
  BRepPrimAPI_MakePrism mp(base, vec, Standard_False, Standard_True);
  if (!mp.IsDone()) fail(op, "the profile cannot be swept");
  std::vector<TopoDS_Shape> leading{mp.FirstShape()};
  TopTools_IndexedMapOfShape edges;
  TopExp::MapShapes(base, TopAbs_EDGE, edges);
  for (int i = 1; i <= edges.Extent(); ++i)
    for (const auto& g : mp.Generated(edges(i))) leading.push_back(g);
  leading.push_back(mp.LastShape());
  Body body = fresh_body(normalise_solids(mp.Shape(), nullptr), leading);
  // The boolean checks need the volume, and integrating the solid costs a
  // punch 4 %: the prism's own is worked out from its profile when asked.
  data(body).set_prism_volume(faces, vec);
  data(body).prism_as_swept = shift.Magnitude() == 0;
  data(body).extras().prism_cap = faces;  // the body is new: held alone
  return body;
}

bool frame_box(const TopoDS_Shape& s, const gp_Ax3& frame, double (&lo)[3], double (&hi)[3]) {
  gp_Trsf t;
  t.SetTransformation(frame);  // global -> frame
  const TopoDS_Shape moved = s.Moved(TopLoc_Location(t));
  Bnd_Box box;
  BRepBndLib::AddOptimal(moved, box, Standard_False, Standard_False);
  if (box.IsVoid()) return false;
  box.Get(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
  return true;
}

Body through_prism(std::string_view op, const TopoDS_Shape& faces, const gp_Dir& w, const Body& around) {
  // Extent along w of the body and the profile, measured from the profile.
  TopExp_Explorer vx(faces, TopAbs_VERTEX);
  if (!vx.More()) fail(op, "the profile has no vertex");
  const gp_Pnt p0 = BRep_Tool::Pnt(TopoDS::Vertex(vx.Current()));
  Bnd_Box box;
  BRepBndLib::Add(around.shape(), box);
  BRepBndLib::Add(faces, box);
  double x0, y0, z0, x1, y1, z1;
  box.Get(x0, y0, z0, x1, y1, z1);
  double tmin = 0, tmax = 0;
  for (int i = 0; i < 8; ++i) {
    const gp_Pnt c(i & 1 ? x1 : x0, i & 2 ? y1 : y0, i & 4 ? z1 : z0);
    const double t = gp_Vec(p0, c).Dot(gp_Vec(w));
    tmin = std::min(tmin, t);
    tmax = std::max(tmax, t);
  }
  const double margin = 1.0 + 0.05 * (tmax - tmin);
  return prism_body(op, faces, gp_Vec(w) * (tmin - margin), gp_Vec(w) * (tmax - tmin + 2 * margin));
}

}  // namespace detail

// --- extrude --------------------------------------------------------------------

OpResult extrude(const Body& target, const Profile& profile, const gp_Dir& w, double distance, Sense sense,
                 ProfileFaces kind) {
  constexpr std::string_view op = "Extrude";
  if (!std::isfinite(distance) || std::abs(distance) <= host::tol::point) fail(op, "the distance is zero");
  if (!host::piece_long_enough(std::abs(distance) * (sense == Sense::Both ? 2 : 1))) fail(op, kThinPiece);
  if (target.is_wire()) fail(op, "a wire part takes no material");
  return guarded(op, [&] {
    const TopoDS_Shape faces = prepare_profile(op, profile, kind);
    check_transverse(op, faces, w);
    gp_Vec shift(0, 0, 0), vec;
    switch (sense) {
      case Sense::Plus: vec = gp_Vec(w) * distance; break;
      case Sense::Minus: vec = gp_Vec(w) * -distance; break;
      case Sense::Both:
        shift = gp_Vec(w) * -std::abs(distance);
        vec = gp_Vec(w) * (2 * std::abs(distance));
        break;
    }
    return add_material(op, target, prism_body(op, faces, shift, vec));
  });
}

namespace {

// Numbers equal to the bit (no tolerance): what a sweep made from them
// depends on every bit.
bool same_bits(const gp_XYZ& a, const gp_XYZ& b) { return a.X() == b.X() && a.Y() == b.Y() && a.Z() == b.Z(); }

// A curve representation with a curve and a range (a 3D curve or a curve on
// a surface), told by its exact type as OpenCASCADE's own classes are; null
// for any other.
BRep_GCurve* geometric(const Handle(BRep_CurveRepresentation)& cr) {
  const Handle(Standard_Type)& t = cr->DynamicType();
  return t == STANDARD_TYPE(BRep_Curve3D) || t == STANDARD_TYPE(BRep_CurveOnSurface) ||
                 t == STANDARD_TYPE(BRep_CurveOnClosedSurface)
             ? static_cast<BRep_GCurve*>(cr.get())
             : nullptr;
}

// The body's solid copied with the location its sweep put the far cap at
// replaced by `to`: the first location other than the identity must pass
// `swept_by`, and every other be that one. At home the copy shares the
// solid's geometry; moved, it is that copy moved by the motion into shapes of
// its own, as moved_copy moves it, without the copy at home made. Null when
// not, or when a face's or a vertex's geometry has a location of its own
// (nothing there is moved).
class CapCopy {
public:
  CapCopy(const TopoDS_Shape& solid, const std::function<bool(const gp_Trsf&)>& swept_by, const TopLoc_Location& to,
          const gp_Trsf* moved) {
    if (solid.IsNull() || solid.ShapeType() != TopAbs_SOLID || !solid.Location().IsIdentity()) return;
    bool other = false;
    Relocate relocate = [&](const TopLoc_Location& l) -> const TopLoc_Location& {
      if (l.IsIdentity()) return l;
      if (from_.IsIdentity()) {
        other = other || !swept_by(l.Transformation());
        from_ = l;
      }
      if (!l.IsEqual(from_)) other = true;
      return to;
    };
    if (moved) {
      moved_.emplace(*moved, std::move(relocate));
      shape_ = (*moved_)(solid);
    } else {
      shape_ = copy_tshape(solid, home_, relocate).Oriented(solid.Orientation());
    }
    if (other || from_.IsIdentity()) shape_.Nullify();
    if (shape_.IsNull()) return;
    bool own = false;
    copies().each([&](const void*, const TopoDS_Shape& c) {
      if (c.ShapeType() == TopAbs_FACE && !static_cast<const BRep_TFace*>(c.TShape().get())->Location().IsIdentity())
        own = true;
      if (c.ShapeType() == TopAbs_VERTEX)
        for (const auto& pr : static_cast<const BRep_TVertex*>(c.TShape().get())->Points())
          own = own || !pr->Location().IsIdentity();
    });
    if (own) shape_.Nullify();
    to_ = to;
  }
  const TopoDS_Shape& shape() const { return shape_; }
  // The copy's element tables from the original's, element by element (the
  // copy has its structure in its order): each element's own copy where the
  // copy puts it, without a walk of the copy; distinct elements stay distinct
  // (each own shape has one copy, home and the location replaced one place
  // each). False when an element lies elsewhere.
  bool tables(const BodyData& original, ElementTable (&out)[kKinds]) {
    if (shape_.IsNull()) return false;
    const TopLoc_Location at_to = here(to_);
    for (int k = 0; k < kKinds; ++k) {
      const ElementTable& elements = original.elems(k);
      out[k].Reserve(static_cast<std::size_t>(elements.Extent()));
      for (int i = 1; i <= elements.Extent(); ++i) {
        const TopoDS_Shape& e = elements(i);
        const TopoDS_Shape* own = copies().find(e.TShape().get());
        if (!own) return false;
        TopoDS_Shape c = *own;
        if (!e.Location().IsIdentity()) {
          if (!e.Location().IsEqual(from_)) return false;
          c.Location(at_to);
        }
        c.Orientation(e.Orientation());
        out[k].AddNew(c);
      }
    }
    return true;
  }
  // The location replaced, as the solid has it.
  const TopLoc_Location& from() const { return from_; }
  // Where a location the copy at home has lies in this copy.
  const TopLoc_Location& here(const TopLoc_Location& l) { return moved_ ? moved_->location(l) : l; }
  CopiedShapes& copies() { return moved_ ? moved_->copies() : home_; }
  // f(original, copy) for every sub-shape copied.
  template <class F>
  void each(F&& f) {
    copies().each([&](const void* key, TopoDS_Shape& copy) {
      TopoDS_Shape original;
      original.TShape(static_cast<TopoDS_TShape*>(const_cast<void*>(key)));
      f(original, copy);
    });
  }

private:
  TopoDS_Shape shape_;
  TopLoc_Location from_, to_;
  CopiedShapes home_;
  std::optional<RigidCopier> moved_;
};

// The prism of a body made by prism_body (without shift) over another
// vector of the same direction: what BRepSweep_Translation builds for it. The
// far cap is the profile face itself moved by the vector (the sweep copies
// nothing), so the new prism is a copy of the old one's topology, sharing its
// geometry, with that move replaced, the side faces' curves of the far cap
// edges (the lines v = -length) and the ranges of the edges along the sweep
// (0 to the length) changed. A null shape when the body holds anything else.
// `profile` becomes the copy's profile face (its start cap); `moved`: the new
// prism moved by it (CapCopy).
TopoDS_Shape moved_far_cap(const BodyData& p, const gp_Vec& vec, TopoDS_Shape& profile, const gp_Trsf* moved,
                           ElementTable (&tables)[kKinds], bool& tabled, TopLoc_Location* from) {
  gp_Trsf t;
  t.SetTranslation(vec);
  const TopLoc_Location to(t);
  // One solid from one face (a profile of several faces makes no body that
  // remembers its prism).
  if (!p.extras_if() || p.extras_if()->prism_cap.IsNull() || p.extras_if()->prism_cap.ShapeType() != TopAbs_FACE)
    return {};
  const auto swept_by = [&](const gp_Trsf& f) {
    return f.Form() == gp_Translation && same_bits(f.TranslationPart(), p.prism_vec.XYZ());
  };
  CapCopy copy(p.shape, swept_by, to, moved);
  if (copy.shape().IsNull()) return {};
  const TopLoc_Location to_here = copy.here(to), from_back = copy.here(copy.from().Inverted()),
                        to_back = copy.here(to.Inverted());
  const double old_len = p.prism_vec.Magnitude(), len = vec.Magnitude();
  bool refused = false;
  copy.copies().each([&](const void*, TopoDS_Shape& c) {
    if (refused || c.ShapeType() != TopAbs_EDGE) return;
    // An edge along the sweep ends at a vertex of the far cap.
    bool along = false;
    for (const TopoDS_Shape& v : children(*c.TShape())) along = along || v.Location().IsEqual(to_here);
    for (const Handle(BRep_CurveRepresentation)& cr : static_cast<BRep_TEdge*>(c.TShape().get())->ChangeCurves()) {
      BRep_GCurve* gc = geometric(cr);
      if (!gc) {
        if (!cr->Location().IsIdentity() || (cr->IsRegularity() && !cr->Location2().IsIdentity())) refused = true;
        if (refused) return;
        continue;
      }
      if (along) {
        if (!cr->Location().IsIdentity() || gc->First() != 0 || gc->Last() != old_len) {
          refused = true;
          return;
        }
        gc->SetRange(0, len);
      } else if (cr->Location().IsEqual(from_back)) {
        // A far cap edge on a side face.
        const Geom2d_Line* line =
            cr->IsCurveOnSurface() && !cr->IsCurveOnClosedSurface() ? exactly<Geom2d_Line>(cr->PCurve()) : nullptr;
        if (!line || !(line->Lin2d().Location().IsEqual(gp_Pnt2d(0, -old_len), 0)) ||
            !(line->Lin2d().Direction().IsEqual(gp_Dir2d(1, 0), 0))) {
          refused = true;
          return;
        }
        cr->PCurve(new Geom2d_Line(gp_Lin2d(gp_Pnt2d(0, -len), gp_Dir2d(1, 0))));
        cr->Location(to_back);
        gc->Update();
      } else if (!cr->Location().IsIdentity()) {
        refused = true;
        return;
      }
    }
  });
  if (refused) return {};
  // The profile face is the start cap: its copy.
  const TopoDS_Shape& own = p.extras_if()->prism_cap;
  const TopoDS_Shape* cap = copy.copies().find(own.TShape().get());
  if (!cap) return {};
  profile = cap->Located(copy.here(own.Location())).Oriented(own.Orientation());
  tabled = copy.tables(p, tables);
  *from = copy.from();
  return copy.shape();
}

}  // namespace

namespace {

// The prism made again (extrude_again's checks passed), made now.
std::optional<OpResult> prism_again(const Body& target, const Body& prism, const gp_Vec& vec, const gp_Trsf* moved) {
  constexpr std::string_view op = "Extrude";
  const BodyData& p = data(prism);
  return guarded(op, [&]() -> std::optional<OpResult> {
    TopoDS_Shape cap;
    ElementTable tables[kKinds];
    bool tabled = false;
    TopLoc_Location from;
    const TopoDS_Shape shape = moved_far_cap(p, vec, cap, moved, tables, tabled, &from);
    if (shape.IsNull()) return std::nullopt;
    Body body = same_structure(prism, shape, false, nullptr, tabled ? &tables : nullptr);
    // The same area as the prism's own cap, which is that face copied (a
    // moved prism keeps the one at home, as its moved copy would).
    data(body).set_prism_volume(
        !p.prism_profile.IsNull() ? p.prism_profile : moved ? p.extras_if()->prism_cap : cap, vec);
    if (!moved) {
      data(body).prism_as_swept = true;
      data(body).extras().prism_cap = cap;
    } else if (tabled && target.empty()) {
      // Made moved once, the prism is made so again later (prism_later).
      std::lock_guard<std::mutex> lock(p.lazy_mutex());
      p.extras().far_cap_at = from;
    }
    return add_material(op, target, body);
  });
}

// The first solid of a part made moved from a prism made so before, kept as
// its recipe until its data is read (MadeAgain); nothing when the prism was
// never made so, or the reading cannot be worked out without the copy.
std::optional<OpResult> prism_later(const Body& prism, const gp_Vec& vec, const gp_Trsf& moved) {
  const std::shared_ptr<const BodyData> p = BodyAccess::share(prism);
  TopLoc_Location from;
  {
    std::lock_guard<std::mutex> lock(p->lazy_mutex());
    const BodyData::Extras* x = p->extras_if();
    if (!x || x->far_cap_at.IsIdentity()) return std::nullopt;
    from = x->far_cap_at;
  }
  gp_Trsf cap;
  cap.SetTranslation(vec);
  RigidCopier copier(moved);
  std::optional<BodyReading> reading = moved_reading(*p, moved, from, copier.location(TopLoc_Location(cap)), vec.Magnitude());
  if (!reading) return std::nullopt;
  auto again = std::make_unique<MadeAgain>();
  again->like = p;
  again->reading = std::move(*reading);
  again->make = [prism, vec, moved]() -> std::shared_ptr<const BodyData> {
    const std::optional<OpResult> made = prism_again(Body(), prism, vec, &moved);
    if (!made) fail("Extrude", "the prism made again cannot be made");
    return BodyAccess::share(made->body);
  };
  auto form = std::make_shared<SavedForm>();
  form->again = std::move(again);
  // All of it new, as the first solid of a part is (add_material).
  return OpResult{BodyAccess::make_saved(std::move(form)), new_history(*p)};
}

}  // namespace

std::optional<OpResult> extrude_again(const Body& target, const Body& prism, const gp_Dir& w, double distance,
                                      Sense sense, const gp_Trsf* moved) {
  constexpr std::string_view op = "Extrude";
  // A distance extrude refuses (zero, or too thin for a piece) is extrude's to refuse.
  if (!std::isfinite(distance) || !host::piece_long_enough(std::abs(distance)) || sense == Sense::Both ||
      target.is_wire() || prism.empty())
    return std::nullopt;
  if (moved) check_rigid(op, *moved);
  const BodyData& p = data(prism);
  if (!p.prism_as_swept) return std::nullopt;
  const gp_Vec vec = gp_Vec(w) * (sense == Sense::Minus ? -distance : distance);
  // The side faces and the edges along the sweep take the direction as the
  // sweep normalises the vector: it must come out the same to the last bit.
  const gp_Dir was(p.prism_vec), now(vec);
  if (!same_bits(was.XYZ(), now.XYZ())) return std::nullopt;
  if (moved && target.empty())
    if (std::optional<OpResult> later = guarded(op, [&] { return prism_later(prism, vec, *moved); })) return later;
  return prism_again(target, prism, vec, moved);
}

// --- revolve ------------------------------------------------------------------

namespace {

// A circle edge rebuilt on a circle whose parameter origin points away from
// the axis, so that the sweep recognises the torus (or sphere) it makes.
TopoDS_Edge radial_circle_edge(const TopoDS_Edge& e, const gp_Ax1& axis, bool* changed) {
  *changed = false;
  BRepAdaptor_Curve c(e);
  if (c.GetType() != GeomAbs_Circle) return e;
  const gp_Circ circ = c.Circle();
  const gp_Pnt centre = circ.Location();
  const gp_Lin axl(axis);
  const double d = axl.Distance(centre);
  if (d <= host::tol::point) return e;
  // Only circles whose plane holds the axis make tori.
  if (std::abs(circ.Axis().Direction().Dot(axis.Direction())) > host::tol::angle_sine) return e;
  const gp_Pnt foot = ElCLib::Value(ElCLib::Parameter(axl, centre), axl);
  const gp_Dir radial(gp_Vec(foot, centre));
  if (std::abs(radial.Dot(circ.Axis().Direction())) > host::tol::angle_sine) return e;
  if (radial.IsEqual(circ.XAxis().Direction(), 1e-12)) return e;
  Handle(Geom_Circle) gc = new Geom_Circle(gp_Ax2(centre, circ.Axis().Direction(), radial), circ.Radius());
  const bool full = BRep_Tool::IsClosed(e) && std::abs(c.LastParameter() - c.FirstParameter() - 2 * M_PI) < 1e-9;
  TopoDS_Vertex v1, v2;
  TopExp::Vertices(e, v1, v2);  // in the edge's own sense
  BRepBuilderAPI_MakeEdge me = full ? BRepBuilderAPI_MakeEdge(gc) : BRepBuilderAPI_MakeEdge(gc, v1, v2);
  // An arc that misses its vertices by more than their tolerance stays as
  // it is: its face then is a surface of revolution (still valid).
  if (!me.IsDone()) return e;
  *changed = true;
  return me.Edge();
}

// Whether a wire closes: each of its bounding vertices is met an even number
// of times (BRep_Tool::IsClosed, without the map it allocates per wire).
bool wire_closes(const TopoDS_Shape& w) {
  std::vector<TopoDS_Shape> open;
  bool bounded = false;
  for (TopExp_Explorer ex(w.Oriented(TopAbs_FORWARD), TopAbs_VERTEX); ex.More(); ex.Next()) {
    const TopoDS_Shape& v = ex.Current();
    if (v.Orientation() != TopAbs_FORWARD && v.Orientation() != TopAbs_REVERSED) continue;
    bounded = true;
    auto it = std::find_if(open.begin(), open.end(), [&](const TopoDS_Shape& o) { return o.IsSame(v); });
    if (it == open.end())
      open.push_back(v);
    else
      open.erase(it);
  }
  return bounded && open.empty();
}

// The profile face with its circles made radial (see above): what
// BRepTools_ReShape gives when it replaces them, built directly (its maps
// and the wire check cost more than the rest of the profile).
TopoDS_Face radial_profile(const TopoDS_Face& f, const gp_Ax1& axis) {
  std::vector<std::pair<TopoDS_Shape, TopoDS_Shape>> replaced;  // forward edge -> its radial edge
  TopTools_IndexedMapOfShape edges;
  TopExp::MapShapes(f, TopAbs_EDGE, edges);
  for (int i = 1; i <= edges.Extent(); ++i) {
    const TopoDS_Edge e = TopoDS::Edge(edges(i).Oriented(TopAbs_FORWARD));
    bool changed = false;
    const TopoDS_Edge ne = radial_circle_edge(e, axis, &changed);
    if (changed) replaced.emplace_back(e, ne);
  }
  if (replaced.empty()) return f;
  BRep_Builder bb;
  TopoDS_Shape face = f.EmptyCopied();
  face.Orientation(TopAbs_FORWARD);
  for (TopoDS_Iterator wi(f, Standard_False); wi.More(); wi.Next()) {
    const TopoDS_Shape& w = wi.Value();
    TopoDS_Shape nw = w.EmptyCopied();
    nw.Orientation(TopAbs_FORWARD);
    bool modified = false;
    for (TopoDS_Iterator ei(w, Standard_False); ei.More(); ei.Next()) {
      const TopoDS_Shape& e = ei.Value();
      auto r = std::find_if(replaced.begin(), replaced.end(), [&](const auto& p) { return p.first.IsSame(e); });
      if (r == replaced.end()) {
        bb.Add(nw, e);
        continue;
      }
      TopoDS_Shape ne = r->second;
      if (e.Orientation() == TopAbs_REVERSED) ne.Reverse();
      if (e.Orientation() == TopAbs_INTERNAL || e.Orientation() == TopAbs_EXTERNAL) ne.Orientation(e.Orientation());
      modified = true;
      bb.Add(nw, ne);
    }
    if (!modified) {
      bb.Add(face, w);
      continue;
    }
    nw.Closed(wire_closes(nw));
    nw.Orientation(w.Orientation());
    bb.Add(face, nw);
  }
  if (BRep_Tool::NaturalRestriction(f)) bb.NaturalRestriction(TopoDS::Face(face), Standard_True);
  face.Orientation(f.Orientation());
  return TopoDS::Face(face);
}

}  // namespace

namespace {

// Whether a line or a circle in a plane of the axis reaches the axis strictly
// between its ends (an edge lying on the axis does not): the test
// BRepPrimAPI_MakeRevol makes before it sweeps, worked out for lines and
// circles with its tolerances.
bool meets_axis_inside(const TopoDS_Edge& e, const gp_Ax1& ax) {
  if (BRep_Tool::Degenerated(e)) return false;
  const BRepAdaptor_Curve c(e);
  const gp_Lin axl(ax);
  const double conf = Precision::Confusion();
  const double f = c.FirstParameter(), l = c.LastParameter();
  int ratio = 1;
  double dist = 0;
  do {
    dist = axl.Distance(c.Value(f + (l - f) / ratio));
    ++ratio;
  } while (dist < conf && ratio < 100);
  if (ratio >= 100) return false;
  const double res = c.Resolution(conf);
  auto inside = [&](double t) { return f + res < t && t < l - res; };
  if (c.GetType() == GeomAbs_Line) {
    const gp_Lin lin = c.Line();
    const gp_Vec d(lin.Direction()), a(ax.Direction());
    const double b = d.Dot(a), denom = 1 - b * b;
    if (denom <= Precision::Angular() * Precision::Angular()) return false;  // parallel, off the axis
    const gp_Vec w0(ax.Location(), lin.Location());
    const double t = (b * a.Dot(w0) - d.Dot(w0)) / denom;
    return axl.SquareDistance(ElCLib::Value(t, lin)) <= conf * conf && inside(t);
  }
  const gp_Circ ci = c.Circle();
  const double r = ci.Radius() - conf;
  const double d2 = axl.SquareDistance(ci.Location());
  if (d2 > r * r) return false;
  const gp_Pnt foot = ElCLib::Value(ElCLib::Parameter(axl, ci.Location()), axl);
  const double h = std::sqrt(std::max(0.0, ci.Radius() * ci.Radius() - d2));
  for (double sgn : {-1.0, 1.0}) {
    const gp_Pnt q = foot.Translated(gp_Vec(ax.Direction()) * (sgn * h));
    if (axl.SquareDistance(q) <= conf * conf &&
        inside(ElCLib::InPeriod(ElCLib::Parameter(ci, q), f, f + 2 * M_PI)))
      return true;
  }
  return false;
}

// One turn of a prepared profile. A profile of lines and arcs in a plane of
// the axis is swept by BRepSweep_Revol itself: its surfaces are exact, so
// the sampling of every edge against its faces that BRepPrimAPI_MakeRevol
// adds (BRepLib::UpdateInnerTolerances) would change no tolerance. Other
// profiles, and sweeps whose faces share a pole edge (which
// BRepPrimAPI_MakeRevol gives each face its own copy of), go through
// BRepPrimAPI_MakeRevol.
class Revolution {
public:
  // make_base makes a new prepared profile and tells whether it is lines and
  // arcs in a plane of the axis.
  Revolution(const std::function<TopoDS_Shape(bool*)>& make_base, const gp_Ax1& ax, double angle) {
    const bool full = std::abs(angle) >= 2 * M_PI - 1e-9;
    bool exact = false;
    base_ = make_base(&exact);
    if (exact) {
      TopTools_IndexedMapOfShape edges;
      TopExp::MapShapes(base_, TopAbs_EDGE, edges);
      for (int i = 1; i <= edges.Extent(); ++i)
        if (meets_axis_inside(TopoDS::Edge(edges(i)), ax)) return;  // not done, as BRepPrimAPI_MakeRevol
      BRepLib::BuildCurves3d(base_);
      // The sweep raises the tolerances of the profile's edges (it shares
      // them): what they were, for turning the result again.
      for (int i = 1; i <= edges.Extent(); ++i) tolerances_.push_back(BRep_Tool::Tolerance(TopoDS::Edge(edges(i))));
      sweep_ = std::make_unique<BRepSweep_Revol>(base_, ax, full ? 2 * M_PI : std::abs(angle), Standard_False);
      shape_ = sweep_->Shape();
      if (!shares_pole(shape_)) return;
      sweep_.reset();
      tolerances_.clear();
      base_ = make_base(&exact);
    }
    make_ = full ? std::make_unique<BRepPrimAPI_MakeRevol>(base_, ax, Standard_False)
                 : std::make_unique<BRepPrimAPI_MakeRevol>(base_, ax, std::abs(angle), Standard_False);
    // The constructor builds the sweep; a second Build would sweep again.
    if (make_->IsDone()) shape_ = make_->Shape();
  }

  bool done() const { return sweep_ || (make_ && make_->IsDone()); }
  // Swept by BRepSweep_Revol itself; then the tolerances the profile's edges
  // had before, in TopExp::MapShapes order.
  bool swept() const { return sweep_ != nullptr; }
  const std::vector<double>& tolerances() const { return tolerances_; }
  const TopoDS_Shape& base() const { return base_; }
  const TopoDS_Shape& shape() const { return shape_; }
  TopoDS_Shape first() { return sweep_ ? sweep_->FirstShape() : make_->FirstShape(); }
  TopoDS_Shape last() { return sweep_ ? sweep_->LastShape() : make_->LastShape(); }
  // What a profile element turned into (nothing for an edge on the axis).
  std::vector<TopoDS_Shape> generated(const TopoDS_Shape& s) {
    std::vector<TopoDS_Shape> out;
    if (make_) {
      for (const auto& g : make_->Generated(s)) out.push_back(g);
    } else if (sweep_->IsUsed(s)) {
      const TopoDS_Shape g = sweep_->Shape(s);
      if (!g.IsNull() && BRepTools_History::IsSupportedType(g)) out.push_back(g);
    }
    return out;
  }

private:
  static bool shares_pole(const TopoDS_Shape& s) {
    TopTools_MapOfShape seen;
    for (TopExp_Explorer ex(s, TopAbs_EDGE); ex.More(); ex.Next())
      if (BRep_Tool::Degenerated(TopoDS::Edge(ex.Current())) && !seen.Add(ex.Current())) return true;
    return false;
  }

  TopoDS_Shape base_, shape_;
  std::vector<double> tolerances_;
  std::unique_ptr<BRepSweep_Revol> sweep_;
  std::unique_ptr<BRepPrimAPI_MakeRevol> make_;
};

}  // namespace

namespace {

// The axis along the first straight profile edge that lies on its line: each
// end of the edge within tol::typed of the axis, and a further
// tol::typed_direction for each mm it lies from the axis's typed point (whose
// direction was typed) and from the origin of the profile's workplane (whose
// axes were typed), so that an axis typed through the edge's end and a point
// beyond it on the same line (the axis runs along the edge, not over it) is
// the edge's, however far its points lie and however the workplane was
// typed: an edge typed onto the axis is turned about itself, so the solid is
// the one of the profile with the axis on its edge, wherever the profile
// stands. The axis as given when no edge lies on it.
gp_Ax1 axis_on_profile_edge(const Profile& profile, const gp_Ax1& axis, const gp_Pnt& drawn_about) {
  const gp_Lin axl(axis);
  const gp_XYZ& d = axis.Direction().XYZ();
  auto on_axis = [&](const gp_Pnt& p) {
    const double lever = p.Distance(axis.Location()) + p.Distance(drawn_about);
    return axl.Distance(p) <= host::typed_reach(lever);
  };
  for (const TopoDS_Face& f : profile)
    for (TopExp_Explorer ex(f, TopAbs_EDGE); ex.More(); ex.Next()) {
      const TopoDS_Edge& e = TopoDS::Edge(ex.Current());
      if (BRep_Tool::Degenerated(e) || BRepAdaptor_Curve(e).GetType() != GeomAbs_Line) continue;
      TopoDS_Vertex v1, v2;
      TopExp::Vertices(e, v1, v2);
      if (v1.IsNull() || v2.IsNull()) continue;
      const gp_Pnt a = BRep_Tool::Pnt(v1), b = BRep_Tool::Pnt(v2);
      if (!on_axis(a) || !on_axis(b)) continue;
      const gp_XYZ run = b.XYZ() - a.XYZ();
      const double length = run.Modulus();
      // Along the axis as far as the edge's length and the typed directions tell.
      if (length <= host::tol::typed ||
          run.Crossed(d).Modulus() > host::typed_reach(length))
        continue;
      const gp_Dir along(run.Dot(d) < 0 ? run.Reversed() : run);
      return gp_Ax1(a, along);
    }
  return axis;
}

}  // namespace

namespace {

// How far faces reach from an axis: the distance of the farthest corner of
// their box in the axis's frame.
double reach_from(const std::vector<TopoDS_Shape>& faces, const gp_Ax1& ax) {
  double reach = 0;
  for (const TopoDS_Shape& f : faces) {
    double lo[3], hi[3];
    if (frame_box(f, gp_Ax3(ax.Location(), ax.Direction()), lo, hi))
      reach = std::max(reach, std::hypot(std::max(-lo[0], hi[0]), std::max(-lo[1], hi[1])));
  }
  return reach;
}

// Whether faces of that reach turned by angle (short of a full turn) are
// thinner than tol::typed everywhere: no thicker than the arc of their
// farthest point.
bool turned_too_thin(double reach, double angle) { return !host::piece_long_enough(reach * std::abs(angle)); }

}  // namespace

OpResult revolve(const Body& target, const Profile& profile, const gp_Ax1& axis, double angle, ProfileFaces kind,
                 const gp_Pnt& drawn_about) {
  constexpr std::string_view op = "Turn";
  if (!std::isfinite(angle) || std::abs(angle) <= host::tol::angle_sine) fail(op, "the angle is zero");
  if (std::abs(angle) > 2 * M_PI + 1e-9) fail(op, "the angle exceeds a full turn");
  if (target.is_wire()) fail(op, "a wire part takes no material");
  return guarded(op, [&] {
    const gp_Ax1 on_edge = axis_on_profile_edge(profile, axis, drawn_about);
    const gp_Ax1 ax = angle < 0 ? on_edge.Reversed() : on_edge;
    const bool full = std::abs(angle) >= 2 * M_PI - 1e-9;
    if (!full) {
      const std::vector<TopoDS_Shape> faces(profile.begin(), profile.end());
      if (turned_too_thin(reach_from(faces, ax), angle)) fail(op, kThinPiece);
    }
    // The profile must stay on one side of the axis. A profile kept off the
    // axis sweeps to a valid solid; of one touching it, the faces turned from
    // the edges that touch it (cones to an apex, spheres to a pole) are
    // checked afterwards; a profile out of the axis's planes is checked whole.
    bool touches = false, skew = false, lines_and_arcs = true;
    auto make_base = [&](bool* exact) {
      const TopoDS_Shape faces = prepare_profile(op, profile, kind);
      touches = skew = false;
      lines_and_arcs = true;
      BRep_Builder bb;
      TopoDS_Compound prepared;
      bb.MakeCompound(prepared);
      int count = 0;
      for (TopExp_Explorer ex(faces, TopAbs_FACE); ex.More(); ex.Next(), ++count) {
        const TopoDS_Face f = TopoDS::Face(ex.Current());
        const gp_Dir n = plane_normal(f);
        const gp_Pln pln = BRepAdaptor_Surface(f, false).Plane();
        // Where the profile lies across the line on which the turn carries
        // it along its own plane: the axis itself in a plane of the axis,
        // out of them its projection onto the profile's plane (the circles
        // through it touch the plane there). None when it is turned about its
        // normal, which the check of the result refuses below.
        const gp_XYZ across = n.XYZ().Crossed(ax.Direction().XYZ());
        double lo[3], hi[3];
        const bool boxed = across.Modulus() > host::tol::angle_sine &&
                           frame_box(f, gp_Ax3(ax.Location(), n, gp_Dir(across)), lo, hi);
        if (std::abs(n.Dot(ax.Direction())) <= host::tol::angle_sine && pln.Distance(ax.Location()) <= host::tol::point) {
          if (boxed) {
            if (lo[0] < -host::tol::point && hi[0] > host::tol::point) fail(op, "the profile crosses the axis");
            touches = touches || std::min(std::abs(lo[0]), std::abs(hi[0])) <= host::tol::point;
          }
        } else {
          skew = true;
          // Out of the axis's planes a profile across that line folds over
          // itself, and one reaching it sweeps along itself there (walls
          // tangent to its plane, whose unions crashed OpenCASCADE's boolean).
          if (boxed && lo[0] <= host::tol::point && hi[0] >= -host::tol::point)
            fail(op,
                 "the profile reaches the axis's projection onto its plane, where the turn would sweep it along "
                 "itself");
        }
        for (TopExp_Explorer e(f, TopAbs_EDGE); e.More() && lines_and_arcs; e.Next()) {
          const GeomAbs_CurveType t = BRepAdaptor_Curve(TopoDS::Edge(e.Current())).GetType();
          lines_and_arcs = t == GeomAbs_Line || t == GeomAbs_Circle;
        }
        bb.Add(prepared, radial_profile(f, ax));
      }
      *exact = !skew && lines_and_arcs;
      return count == 1 ? TopoDS_Shape(TopoDS_Iterator(prepared).Value()) : TopoDS_Shape(prepared);
    };
    Revolution rev(make_base, ax, angle);
    if (!rev.done()) fail(op, "the profile cannot be turned");
    const TopoDS_Shape& base = rev.base();
    std::vector<TopoDS_Shape> leading;
    if (!full) leading.push_back(rev.first());
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(base, TopAbs_EDGE, edges);
    for (int i = 1; i <= edges.Extent(); ++i)
      for (const auto& g : rev.generated(edges(i))) leading.push_back(g);
    if (!full) leading.push_back(rev.last());
    const TopoDS_Shape solid = normalise_solids(rev.shape(), nullptr);
    if (skew) {
      // Out of the axis's planes the faces are general surfaces of
      // revolution; turned about its normal, a profile sweeps no volume.
      // Their curves a STEP reader fits anew, so the solid must read back.
      check_solid_result(op, solid);
      if (!reads_back_valid(solid)) fail(op, "the result would read back from a STEP file as an invalid solid");
    } else if (touches) {
      // Turned about the axis, an edge lying on it seals its ends (poles of
      // spheres, apexes of cones: valid by construction). What else meets
      // the axis (a corner alone on it, a curve touching it between its
      // ends) pinches the solid: the faces turned from those edges are
      // analysed.
      const gp_Lin axl(ax);
      auto on_axis = [&](const gp_Pnt& p) { return axl.Distance(p) <= host::tol::point; };
      TopTools_IndexedMapOfShape sealed;
      for (int i = 1; i <= edges.Extent(); ++i) {
        const BRepAdaptor_Curve c(TopoDS::Edge(edges(i)));
        if (c.GetType() == GeomAbs_Line && on_axis(c.Value(c.FirstParameter())) && on_axis(c.Value(c.LastParameter())))
          TopExp::MapShapes(edges(i), TopAbs_VERTEX, sealed);
      }
      std::vector<TopoDS_Shape> near_axis;
      for (int i = 1; i <= edges.Extent(); ++i) {
        bool risky = false;
        for (TopExp_Explorer v(edges(i), TopAbs_VERTEX); v.More() && !risky; v.Next())
          risky = !sealed.Contains(v.Current()) && on_axis(BRep_Tool::Pnt(TopoDS::Vertex(v.Current())));
        const BRepAdaptor_Curve c(TopoDS::Edge(edges(i)));
        if (c.GetType() == GeomAbs_Circle) {
          // Where the circle meets the axis, if within the arc between its ends.
          const gp_Circ ci = c.Circle();
          const double d = axl.Distance(ci.Location()), r = ci.Radius();
          if (d <= r + host::tol::point) {
            const gp_Pnt foot = ElCLib::Value(ElCLib::Parameter(axl, ci.Location()), axl);
            const double h = std::sqrt(std::max(0.0, r * r - d * d));
            const double margin = host::tol::point / r, t0 = c.FirstParameter(), t1 = c.LastParameter();
            for (double sgn : {-1.0, 1.0}) {
              const double t = ElCLib::InPeriod(ElCLib::Parameter(ci, foot.Translated(gp_Vec(ax.Direction()) * (sgn * h))),
                                                t0, t0 + 2 * M_PI);
              risky = risky || (t > t0 + margin && t < t1 - margin);
            }
          }
        } else if (c.GetType() != GeomAbs_Line) {
          risky = true;
        }
        if (risky)
          for (const auto& g : rev.generated(edges(i)))
            if (g.ShapeType() == TopAbs_FACE) near_axis.push_back(g);
      }
      bool only = false;
      normalise_solids(solid, &only);
      if (!only) fail(op, "the result is not a solid");
      // Sealed by edges on the axis alone, the shells are closed and
      // oriented by construction, as off the axis.
      if (!near_axis.empty() && !valid_faces(solid, near_axis)) fail(op, "the result is not a valid solid");
      TopTools_DataMapOfShapeShape meridians;
      for (int i = 1; i <= edges.Extent(); ++i)
        for (const auto& g : rev.generated(edges(i)))
          if (g.ShapeType() == TopAbs_FACE) meridians.Bind(g, edges(i));
      check_turned_volume(op, solid, ax, full ? 2 * M_PI : std::abs(angle), meridians);
    }
    Body body = fresh_body(solid, leading);
    // Only a part's first solid is the body itself, to be turned again.
    bool circles = target.empty() && !full && !touches && !skew && rev.swept() && base.ShapeType() == TopAbs_FACE;
    for (int i = 1; i <= edges.Extent() && circles; ++i)
      circles = BRepAdaptor_Curve(TopoDS::Edge(edges(i))).GetType() == GeomAbs_Circle;
    if (circles)  // the body is new: held alone
      data(body).extras().turn =
          std::make_shared<const BodyData::Extras::Turn>(ax, std::abs(angle), base, rev.tolerances());
    return add_material(op, target, body);
  });
}

detail::BodyData::Extras::Turn::Turn(const gp_Ax1& axis, double angle, const TopoDS_Shape& cap,
                                     std::vector<double> edge_tolerance)
    : axis(axis), angle(angle), cap(cap), edge_tolerance(std::move(edge_tolerance)) {
  TopTools_IndexedMapOfShape edges;
  TopExp::MapShapes(cap, TopAbs_EDGE, edges);
  for (int i = 1; i <= edges.Extent(); ++i) cap_edges.push_back(edges(i).TShape().get());
}

namespace {

bool same_trsf(const gp_Trsf& a, const gp_Trsf& b) {
  if (a.Form() != b.Form() || a.ScaleFactor() != b.ScaleFactor() ||
      !same_bits(a.TranslationPart(), b.TranslationPart()))
    return false;
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 3; ++c)
      if (a.Value(r, c) != b.Value(r, c)) return false;
  return true;
}

// The curve of a profile circle's last copy (at u = angle) on the torus it
// turned into, as the sweep computes it: a line along v through the point
// of the torus at the circle's first parameter.
Handle(Geom2d_Line) far_circle_on_torus(const TopoDS_Edge& far, const gp_Torus& tor, double angle) {
  BRepAdaptor_Curve bc(far);
  const double start = bc.FirstParameter();
  const gp_Pnt p = bc.Value(start);
  double u = 0, v = M_PI;
  if (p.Distance(tor.Location()) >= Precision::Confusion())
    ElSLib::TorusParameters(tor.Position(), tor.MajorRadius(), tor.MinorRadius(), p, u, v);
  v = ElCLib::InPeriod(v, 0., 2 * M_PI);
  if (2 * M_PI - v <= Precision::PConfusion()) v -= 2 * M_PI;
  double left = u - angle;
  ElCLib::AdjustPeriodic(-M_PI, M_PI, Precision::PConfusion(), left, u);
  return new Geom2d_Line(gp_Lin2d(gp_Pnt2d(u, v - start), gp::DY2d()));
}

// How near a sampled curve lies to its surfaces, and how far from the origin
// everything lies (100 m), for the sampling's least tolerance to hold at any angle.
constexpr double kTurnsClose = 1e-9, kTurnsSize = 1e5;

// Whether an axis is the turn's within rounding: parallel to it within
// 1e-14, on it within kTurnsClose.
bool about_turn_axis(const gp_Ax1& a, const gp_Ax1& turn) {
  return a.Direction().XYZ().Crossed(turn.Direction().XYZ()).Modulus() <= 1e-14 &&
         gp_Lin(turn).Distance(a.Location()) <= kTurnsClose;
}

// Whether a profile circle, `square` the largest square distance the sampling
// measured between it and its line along v on the torus at the first cap,
// lies on the torus so closely that turned by any angle about the turn's axis
// (the torus's own, within rounding) its samples on the line at the last cap
// stay far within the sampling's least tolerance: the same configuration
// turned, off by that distance thrice over (the line's place is found from
// the turned circle's first point) and by the rounding of coordinates up to
// 100 m, a few hundred epsilons of them.
bool circle_turns_on_torus(const TopoDS_Edge& circle, const Handle(Geom2d_Curve)& on, const Geom_ToroidalSurface& torus,
                           const gp_Ax1& axis, double square) {
  if (!(square <= kTurnsClose * kTurnsClose)) return false;
  const Geom2d_Line* line = exactly<Geom2d_Line>(on);
  if (!line || !line->Lin2d().Direction().IsEqual(gp::DY2d(), 0)) return false;
  double first, last;
  const Geom_Circle* c = exactly<Geom_Circle>(BRep_Tool::Curve(circle, first, last));
  if (!c || !circle.Location().IsIdentity()) return false;
  const gp_Ax3& at = torus.Position();
  if (at.Location().XYZ().Modulus() + torus.MajorRadius() + torus.MinorRadius() > kTurnsSize ||
      c->Location().XYZ().Modulus() + c->Radius() > kTurnsSize)
    return false;
  return about_turn_axis(at.Axis(), axis);
}

// Whether an arc a profile vertex turned along, on its lines along u on tori,
// lies on them so closely at its start that at any angle its samples stay far
// within the sampling's least tolerance: a circle about the tori's axis (the
// turn's, within rounding) turning the way u grows on each, so that each
// sample is its start turned, off by the distance there and by the rounding
// of coordinates up to 100 m.
bool arc_turns_on_tori(const Handle(Geom_Curve)& arc, const std::vector<OnSurface>& on, const gp_Ax1& axis) {
  const Geom_Circle* c = exactly<Geom_Circle>(arc);
  if (!c || c->Location().XYZ().Modulus() + c->Radius() > kTurnsSize) return false;
  if (!about_turn_axis(c->Axis(), axis)) return false;
  for (const OnSurface& o : on) {
    const Geom2d_Line* l = exactly<Geom2d_Line>(o.curve);
    const Geom_ToroidalSurface* torus = exactly<Geom_ToroidalSurface>(o.surface);
    if (!l || !torus) return false;
    const gp_Dir2d d = l->Lin2d().Direction();
    const gp_Ax3& at = torus->Position();
    if (d.Y() != 0 || std::abs(d.X()) != 1 || !about_turn_axis(at.Axis(), axis) ||
        at.Location().XYZ().Modulus() + torus->MajorRadius() + torus->MinorRadius() > kTurnsSize)
      return false;
    // u grows turning about X x Y of the torus's frame.
    const gp_XYZ grows = at.XDirection().XYZ().Crossed(at.YDirection().XYZ()) * d.X();
    if (grows.Dot(c->Axis().Direction().XYZ()) <= 0) return false;
  }
  const SweepDeviation start = sweep_deviation(arc, 0, 0, on);
  return !start.infinite && start.square <= kTurnsClose * kTurnsClose;
}

// The turn of a body revolve recorded (Extras::Turn) by another angle about
// the same axis: what BRepSweep_Revol builds for it. The last cap is the
// profile face itself turned by a location (the sweep copies nothing), so
// the new turn is a copy of the old one's topology, sharing its geometry,
// with that location replaced, the ranges of the arcs the profile's vertices
// turn along (0 to the angle) changed, the curves of the last cap's edges on
// the tori (the lines at u = angle) worked out again, and the tolerances the
// sweep computes from those recomputed. A null shape when the body holds
// anything else. `moved`: the new turn moved by it (CapCopy), its tolerances
// worked out at home.
TopoDS_Shape turned_far_cap(const BodyData& p, const BodyData::Extras::Turn& turn, double angle, TopoDS_Shape& cap,
                            const gp_Trsf* moved, ElementTable (&tables)[kKinds], bool& tabled) {
  // What the cap's edges were before the sweep, by the record's own shapes.
  const std::vector<const TopoDS_TShape*>& cap_edges = turn.cap_edges;
  if (cap_edges.size() != turn.edge_tolerance.size()) return {};
  auto tolerance_before = [&](const TopoDS_Shape& original) -> const double* {
    for (std::size_t i = 0; i < cap_edges.size(); ++i)
      if (cap_edges[i] == original.TShape().get()) return &turn.edge_tolerance[i];
    return nullptr;
  };
  gp_Trsf was, now;
  was.SetRotation(turn.axis, turn.angle);
  now.SetRotation(turn.axis, angle);
  const TopLoc_Location to(now);
  CapCopy copy(p.shape, [&](const gp_Trsf& f) { return same_trsf(f, was); }, to, moved);
  if (copy.shape().IsNull()) return {};
  const TopoDS_Shape* own_cap = copy.copies().find(turn.cap.TShape().get());
  if (!own_cap) return {};
  const TopLoc_Location to_here = copy.here(to), from_back = copy.here(copy.from().Inverted()),
                        to_back = copy.here(to.Inverted());
  // A profile circle's tolerance from its curve on the torus at the first cap.
  auto near_tolerance = [&](const TopoDS_Edge& home, const Handle(Geom2d_Curve)& on,
                            const Handle(Geom_ToroidalSurface)& torus) {
    std::lock_guard<std::mutex> lock(turn.near_mutex);
    const auto [at, fresh] = turn.near_tolerance.try_emplace(home.TShape().get());
    if (fresh) {
      const SweepDeviation d = sweep_deviation(home, on, torus);
      at->second = {d.tolerance(), !d.infinite && circle_turns_on_torus(home, on, *torus, turn.axis, d.square)};
    }
    return at->second;
  };
  // Whether an arc a profile vertex turned along lies on its tori within rounding at any angle.
  auto arc_close = [&](const TopoDS_Edge& home, const Handle(Geom_Curve)& arc, const std::vector<OnSurface>& on) {
    std::lock_guard<std::mutex> lock(turn.near_mutex);
    const auto [at, fresh] = turn.arc_close.try_emplace(home.TShape().get(), false);
    if (fresh) at->second = arc_turns_on_tori(arc, on, turn.axis);
    return at->second;
  };
  bool refused = false;
  std::vector<std::pair<BRep_GCurve*, const Handle(Geom_Surface)*>> on_surfaces;
  std::vector<OnSurface> on;
  // The geometry at home is the original's: the copy at home shares it.
  copy.each([&](const TopoDS_Shape& original, TopoDS_Shape& c) {
    if (refused || c.ShapeType() != TopAbs_EDGE) return;
    const TopoDS_Edge& home = TopoDS::Edge(original);
    // An arc a profile vertex turned along ends at a vertex of the last cap.
    bool along = false;
    const TopoDS_Shape* start = nullptr;
    for (const TopoDS_Shape& v : children(*c.TShape())) {
      if (v.Location().IsEqual(to_here)) along = true;
      else if (v.Location().IsIdentity()) start = &v;
    }
    if (along && !start) {
      refused = true;
      return;
    }
    auto* te = static_cast<BRep_TEdge*>(c.TShape().get());
    const BRep_ListOfCurveRepresentation& at_home = static_cast<const BRep_TEdge*>(original.TShape().get())->Curves();
    // The surface at home of a curve on one: the copy keeps the curve.
    auto home_surface = [&](const Handle(BRep_CurveRepresentation)& cr) -> const Handle(Geom_Surface)* {
      for (const auto& h : at_home)
        if (h->IsCurveOnSurface() && h->PCurve() == cr->PCurve()) return &h->Surface();
      return nullptr;
    };
    BRep_GCurve* far = nullptr;
    const Handle(Geom_Surface)* far_surface = nullptr;
    on_surfaces.clear();
    for (const Handle(BRep_CurveRepresentation)& cr : te->ChangeCurves()) {
      BRep_GCurve* gc = geometric(cr);
      if (!gc) {
        if (!cr->Location().IsIdentity() || (cr->IsRegularity() && !cr->Location2().IsIdentity())) refused = true;
        continue;
      }
      if (along) {
        if (!cr->Location().IsIdentity() || gc->First() != 0 || gc->Last() != turn.angle) refused = true;
        gc->SetRange(0, angle);
      } else if (cr->Location().IsEqual(from_back)) {
        if (!cr->IsCurveOnSurface() || cr->IsCurveOnClosedSurface() || far) refused = true;
        far = gc;
        far_surface = home_surface(cr);
      } else if (!cr->Location().IsIdentity()) {
        refused = true;
      } else if (cr->IsCurveOnSurface()) {
        on_surfaces.emplace_back(gc, home_surface(cr));
      }
    }
    if (refused) return;
    if (along) {
      // Its curves on the torus (a seam: two) with the arc's new range.
      double tol = BRep_Tool::Tolerance(TopoDS::Vertex(*start));
      double first, last;
      const Handle(Geom_Curve)& arc = BRep_Tool::Curve(home, first, last);
      on.clear();
      for (const auto& cr : at_home)
        if (cr->IsCurveOnSurface()) {
          on.push_back({cr->PCurve(), cr->Surface()});
          if (cr->IsCurveOnClosedSurface()) on.push_back({cr->PCurve2(), cr->Surface()});
        }
      if (!on.empty()) tol = std::max(tol, arc_close(home, arc, on) ? kSweepLeastTolerance : sweep_tolerance(arc, 0, angle, on));
      te->Tolerance(tol);
    } else if (far) {
      // A profile circle: on the torus at u = 0 (unchanged) and u = angle.
      const double* was_tol = tolerance_before(original);
      BRep_GCurve* near = nullptr;
      for (const auto& [gc, surface] : on_surfaces)
        if (surface && far_surface && *surface == *far_surface) near = gc;
      Geom_ToroidalSurface* on_torus = far_surface ? exactly<Geom_ToroidalSurface>(*far_surface) : nullptr;
      if (!on_torus || !near || !was_tol) {
        refused = true;
        return;
      }
      const Handle(Geom_ToroidalSurface) torus(on_torus);
      const Geom2d_Line* old_line = exactly<Geom2d_Line>(far->PCurve());
      if (!old_line || !old_line->Lin2d().Direction().IsEqual(gp::DY2d(), 0)) {
        refused = true;
        return;
      }
      const TopoDS_Edge at_end = TopoDS::Edge(home.Located(to));
      const Handle(Geom2d_Line) line = far_circle_on_torus(at_end, torus->Torus(), angle);
      far->PCurve(line);
      far->Location(to_back);
      far->Update();
      const BodyData::Extras::Turn::Near at_start = near_tolerance(home, near->PCurve(), torus);
      const double at_last = at_start.close ? kSweepLeastTolerance : sweep_tolerance(at_end, line, torus);
      te->Tolerance(std::max({*was_tol, at_start.tolerance, at_last}));
    } else if (tolerance_before(original)) {
      refused = true;  // a profile edge that turned into no torus
    }
  });
  if (refused) return {};
  cap = own_cap->Located(copy.here(turn.cap.Location())).Oriented(turn.cap.Orientation());
  tabled = copy.tables(p, tables);
  return copy.shape();
}

}  // namespace

std::optional<OpResult> revolve_again(const Body& target, const Body& turned, const gp_Ax1& axis, double angle,
                                      const gp_Trsf* moved) {
  constexpr std::string_view op = "Turn";
  if (!std::isfinite(angle) || std::abs(angle) <= host::tol::angle_sine || std::abs(angle) >= 2 * M_PI - 1e-9 ||
      target.is_wire() || turned.empty())
    return std::nullopt;
  if (moved) check_rigid(op, *moved);
  const BodyData& p = data(turned);
  const BodyData::Extras* x = p.extras_if();
  if (!x || !x->turn) return std::nullopt;
  const std::shared_ptr<const BodyData::Extras::Turn> turn = x->turn;
  const gp_Ax1 ax = angle < 0 ? axis.Reversed() : axis;
  // The tori and the arcs come from the axis as given: the same to the bit.
  if (!same_bits(ax.Location().XYZ(), turn->axis.Location().XYZ()) ||
      !same_bits(ax.Direction().XYZ(), turn->axis.Direction().XYZ()))
    return std::nullopt;
  // An angle turn refuses as too thin is turn's to refuse; the cap's reach
  // about the record's axis (this one, to the bit) is the record's.
  std::call_once(turn->reach_once, [&] { turn->reach = reach_from({turn->cap}, turn->axis); });
  if (turned_too_thin(turn->reach, angle)) return std::nullopt;
  return guarded(op, [&]() -> std::optional<OpResult> {
    TopoDS_Shape cap;
    ElementTable tables[kKinds];
    bool tabled = false;
    const TopoDS_Shape shape = turned_far_cap(p, *turn, std::abs(angle), cap, moved, tables, tabled);
    if (shape.IsNull()) return std::nullopt;
    Body body = same_structure(turned, shape, false, nullptr, tabled ? &tables : nullptr);
    if (!moved)
      data(body).extras().turn =
          std::make_shared<const BodyData::Extras::Turn>(turn->axis, std::abs(angle), cap, turn->edge_tolerance);
    return add_material(op, target, body);
  });
}

// --- loft -----------------------------------------------------------------------

namespace {

// The circle of a closed circular wire, rebuilt to start at the match point.
gp_Circ wire_circle(std::string_view op, const LoftSection& s, double* start) {
  if (s.wire.IsNull()) fail(op, "a section is empty");
  std::optional<gp_Circ> circ;
  for (TopExp_Explorer ex(s.wire, TopAbs_EDGE); ex.More(); ex.Next()) {
    BRepAdaptor_Curve c(TopoDS::Edge(ex.Current()));
    if (c.GetType() != GeomAbs_Circle) fail(op, "a section is not a circle");
    const gp_Circ ci = c.Circle();
    if (!circ) {
      circ = ci;
    } else if (std::abs(ci.Radius() - circ->Radius()) > host::tol::point ||
               ci.Location().Distance(circ->Location()) > host::tol::point ||
               !ci.Axis().Direction().IsParallel(circ->Axis().Direction(), host::tol::angle_sine)) {
      fail(op, "a section is not one circle");
    }
  }
  if (!circ) fail(op, "a section is empty");
  if (!BRep_Tool::IsClosed(s.wire)) fail(op, "a section is not closed");
  gp_Pnt m;
  if (s.match) {
    m = *s.match;
  } else {
    TopoDS_Vertex v1, v2;
    TopExp::Vertices(s.wire, v1, v2);
    if (v1.IsNull()) {
      BRepTools_WireExplorer wx(s.wire);
      v1 = wx.CurrentVertex();
    }
    m = BRep_Tool::Pnt(v1);
  }
  *start = ElCLib::Parameter(*circ, m);
  return *circ;
}

}  // namespace

OpResult loft(const Body& target, const LoftSection& a, const LoftSection& b, LoftMode mode) {
  const std::string_view op = mode == LoftMode::Add ? "Add loft" : "Remove loft";
  if (target.is_wire()) fail(op, "a wire part takes no material");
  if (mode == LoftMode::Remove && target.empty()) fail(op, "the part has no material");
  return guarded(op, [&] {
    double ta = 0, tb = 0;
    gp_Circ ca = wire_circle(op, a, &ta);
    gp_Circ cb = wire_circle(op, b, &tb);
    if (ca.Location().Distance(cb.Location()) <= host::tol::point &&
        ca.Axis().Direction().IsParallel(cb.Axis().Direction(), host::tol::angle_sine) &&
        std::abs(ca.Radius() - cb.Radius()) <= host::tol::point)
      fail(op, "the sections coincide");
    // Both circles run the same way round, so the rulings do not twist.
    if (ca.Axis().Direction().Dot(cb.Axis().Direction()) < 0) {
      const gp_Pnt mb = ElCLib::Value(tb, cb);
      cb = gp_Circ(gp_Ax2(cb.Location(), cb.Axis().Direction().Reversed(), cb.XAxis().Direction()), cb.Radius());
      tb = ElCLib::Parameter(cb, mb);
    }
    auto ring = [](const gp_Circ& c, double t0) {
      Handle(Geom_Circle) g = new Geom_Circle(c);
      return BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(g, t0, t0 + 2 * M_PI)).Wire();
    };
    BRepOffsetAPI_ThruSections ts(Standard_True, Standard_True, 1e-6);
    ts.CheckCompatibility(Standard_False);
    ts.AddWire(ring(ca, ta));
    ts.AddWire(ring(cb, tb));
    ts.Build();
    if (!ts.IsDone()) fail(op, "the sections cannot be joined");
    const TopoDS_Shape solid = normalise_solids(ts.Shape(), nullptr);
    // Circles in one plane, or in planes that cross, rule no volume or an inside-out one.
    check_solid_result(op, solid);
    const Body tool = fresh_body(solid, {ts.FirstShape()});
    return mode == LoftMode::Add ? add_material(op, target, tool) : remove_material(op, target, tool);
  });
}

}  // namespace host::geom
