// Placement (rigid motions, mirrors, scaling), copies, wire parts and the
// body check.
#include <algorithm>
#include <cmath>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <Bnd_Box.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepCheck.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepCheck_ListOfStatus.hxx>
#include <BRepCheck_Result.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Curve3D.hxx>
#include <BRep_CurveOn2Surfaces.hxx>
#include <BRep_CurveOnClosedSurface.hxx>
#include <BRep_CurveOnSurface.hxx>
#include <BRep_PointOnCurve.hxx>
#include <BRep_PointOnCurveOnSurface.hxx>
#include <BRep_PointOnSurface.hxx>
#include <BRep_TEdge.hxx>
#include <BRep_TFace.hxx>
#include <BRep_TVertex.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Surface.hxx>
#include <TopLoc_Datum3D.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_ListIteratorOfListOfShape.hxx>
#include <TopoDS_ListOfShape.hxx>
#include <TopoDS_TShape.hxx>
#include <BRep_Tool.hxx>

#include "host/vec.hpp"
#include "ops_internal.hpp"

namespace host::geom {

using namespace detail;

namespace {

bool finite(const gp_Trsf& t) {
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 4; ++c)
      if (!std::isfinite(t.Value(r, c))) return false;
  return std::isfinite(t.ScaleFactor());
}

}  // namespace

namespace {

bool corners_in_space(double x0, double y0, double z0, double x1, double y1, double z1, const gp_Trsf& t) {
  for (double x : {x0, x1})
    for (double y : {y0, y1})
      for (double z : {z0, z1}) {
        const gp_Pnt p = gp_Pnt(x, y, z).Transformed(t);
        if (!host::in_model_space(Point3{p.X(), p.Y(), p.Z()})) return false;
      }
  return true;
}

}  // namespace

bool stays_in_space(const Body& body, const gp_Trsf& t) {
  if (body.empty()) return true;
  // The box the body keeps holds its own: where that stays in space, so does the body, and a
  // moved copy is judged without measuring its solid again.
  if (const std::array<float, 6> k = data(body).box(); corners_in_space(k[0], k[1], k[2], k[3], k[4], k[5], t))
    return true;
  Bnd_Box box;
  BRepBndLib::Add(body.shape(), box, Standard_False);
  if (box.IsVoid()) return true;
  double x0, y0, z0, x1, y1, z1;
  box.Get(x0, y0, z0, x1, y1, z1);
  return corners_in_space(x0, y0, z0, x1, y1, z1, t);
}

OpResult transform(const Body& body, const gp_Trsf& t) {
  constexpr std::string_view op = "Transform";
  if (!finite(t)) fail(op, "the transformation is not finite");
  const double s = std::abs(t.ScaleFactor());
  if (s <= host::tol::numeric) fail(op, "the scale factor must be positive");
  if (s > host::space::max_scale || s < 1 / host::space::max_scale) fail(op, "the scale factor is out of range");
  if (body.empty()) return {body, History{}};
  if (!stays_in_space(body, t)) fail(op, host::outside_model_space("the result"));
  return guarded(op, [&]() -> OpResult {
    if (!t.IsNegative() && std::abs(s - 1) <= 1e-12) {
      // Rigid: the same elements at a new place.
      const TopoDS_Shape moved = body.shape().Moved(TopLoc_Location(t));
      return {same_structure(body, moved, true, &t), identity_history(body)};
    }
    // Mirrors and scalings need new geometry.
    BRepBuilderAPI_Transform tr(body.shape(), t, Standard_True);
    if (!tr.IsDone()) fail(op, "the shape cannot be transformed");
    OpResult r = trace({&body}, tr.Shape(), [&tr](const TopoDS_Shape& x, TopTools_ListOfShape& out) {
      const TopoDS_Shape m = tr.ModifiedShape(x);
      if (!m.IsNull()) out.Append(m);
    });
    if (!body.is_wire()) check_solid_result(op, r.body.shape());
    return r;
  });
}

OpResult translate(const Body& body, const gp_Vec& v) {
  gp_Trsf t;
  t.SetTranslation(v);
  return transform(body, t);
}

OpResult rotate(const Body& body, const gp_Ax1& axis, double angle) {
  if (!std::isfinite(angle)) fail("Rotate", "the angle is not finite");
  gp_Trsf t;
  t.SetRotation(axis, angle);
  return transform(body, t);
}

OpResult mirror(const Body& body, const gp_Ax2& plane) {
  gp_Trsf t;
  t.SetMirror(plane);
  return transform(body, t);
}

OpResult scale(const Body& body, const gp_Pnt& center, double factor) {
  if (!std::isfinite(factor) || factor <= 0) fail("Scale", "the factor must be positive");
  if (factor > host::space::max_scale || factor < 1 / host::space::max_scale)
    fail("Scale", "the factor is out of range (1e-6 to 1e6)");
  gp_Trsf t;
  t.SetScale(center, factor);
  return transform(body, t);
}

Body deep_copy(const Body& body) {
  if (body.empty()) return body;
  return guarded("Copy", [&] {
    BRepBuilderAPI_Copy cp(body.shape(), Standard_True, Standard_False);
    return trace({&body}, cp.Shape(), [&cp](const TopoDS_Shape& x, TopTools_ListOfShape& out) {
             out.Append(cp.ModifiedShape(x));
           }).body;
  });
}

namespace detail {

RigidCopier::RigidCopier(const gp_Trsf& t, Relocate relocate)
    : t_(t), back_(t.Inverted()), relocate_(std::move(relocate)) {
  locations_.reserve(4);  // a sweep made again meets a few
}

TopoDS_Shape RigidCopier::operator()(const TopoDS_Shape& s) {
  try {
    return copy_tree(
               s, shapes_, [this](const TopoDS_Shape& x) { return empty(x); },
               [this](const TopLoc_Location& l) -> const TopLoc_Location& { return loc(relocate_ ? relocate_(l) : l); })
        .Located(loc(s.Location()))
        .Oriented(s.Orientation());
  } catch (const Unknown&) {
    return {};
  }
}

// A body holds few locations, each met many times: each is rebuilt once.
const TopLoc_Location& RigidCopier::loc(const TopLoc_Location& l) {
  if (l.IsIdentity()) return l;
  for (const auto& [from, to] : locations_)
    if (from.IsEqual(l)) return to;
  Handle(TopLoc_Datum3D) datum;
  if (const Handle(TopLoc_Datum3D)* d = datums_.find(l.FirstDatum().get())) {
    datum = *d;
  } else {
    datum = new TopLoc_Datum3D(t_.Multiplied(l.FirstDatum()->Transformation()).Multiplied(back_));
    datums_.emplace(l.FirstDatum().get(), datum);
  }
  // A location is its next location times its first datum (OpenCASCADE
  // prepends the right factor of a product).
  TopLoc_Location out = loc(l.NextLocation()).Multiplied(TopLoc_Location(datum).Powered(l.FirstPower()));
  locations_.emplace_back(l, std::move(out));
  return locations_.back().second;
}

template <class G>
Handle(G) RigidCopier::moved(const Handle(G)& g) {
  if (g.IsNull()) return g;
  // A copy is of the original's own type.
  if (const Handle(Geom_Geometry)* m = geometry_.find(g.get())) return Handle(G)(static_cast<G*>(m->get()));
  Handle(Geom_Geometry) m = g->Transformed(t_);
  Handle(G) out(static_cast<G*>(m.get()));
  geometry_.emplace(g.get(), std::move(m));
  return out;
}

Handle(BRep_CurveRepresentation) RigidCopier::curve_rep(const Handle(BRep_CurveRepresentation)& cr) {
  const TopLoc_Location& l = loc(cr->Location());
  // Told by their exact type: a class derived from one holds what this does not copy.
  static const Standard_Type* const curve3d = STANDARD_TYPE(BRep_Curve3D).get();
  static const Standard_Type* const on_closed = STANDARD_TYPE(BRep_CurveOnClosedSurface).get();
  static const Standard_Type* const on_surface = STANDARD_TYPE(BRep_CurveOnSurface).get();
  const Standard_Type* const type = cr->DynamicType().get();
  if (type == curve3d) {
    const auto* g = static_cast<const BRep_Curve3D*>(cr.get());
    Handle(BRep_Curve3D) c = new BRep_Curve3D(moved(g->Curve3D()), l);
    c->SetRange(g->First(), g->Last());
    return c;
  }
  gp_Pnt2d a, b;
  if (type == on_closed) {
    const auto* o = static_cast<const BRep_CurveOnClosedSurface*>(cr.get());
    Handle(BRep_CurveOnClosedSurface) c =
        new BRep_CurveOnClosedSurface(o->PCurve(), o->PCurve2(), moved(o->Surface()), l, o->Continuity());
    c->SetRange(o->First(), o->Last());
    o->UVPoints(a, b);
    c->SetUVPoints(a, b);
    o->UVPoints2(a, b);
    c->SetUVPoints2(a, b);
    return c;
  }
  if (type == on_surface) {
    const auto* o = static_cast<const BRep_CurveOnSurface*>(cr.get());
    Handle(BRep_CurveOnSurface) c = new BRep_CurveOnSurface(o->PCurve(), moved(o->Surface()), l);
    c->SetRange(o->First(), o->Last());
    o->UVPoints(a, b);
    c->SetUVPoints(a, b);
    return c;
  }
  if (exactly<BRep_CurveOn2Surfaces>(cr)) {
    const TopLoc_Location first = l;  // the second may rebuild a location
    return new BRep_CurveOn2Surfaces(moved(cr->Surface()), moved(cr->Surface2()), first, loc(cr->Location2()),
                                     cr->Continuity());
  }
  throw Unknown{};
}

Handle(BRep_PointRepresentation) RigidCopier::point_rep(const Handle(BRep_PointRepresentation)& pr) {
  const TopLoc_Location& l = loc(pr->Location());
  if (pr->IsPointOnCurve()) return new BRep_PointOnCurve(pr->Parameter(), moved(pr->Curve()), l);
  if (pr->IsPointOnCurveOnSurface())
    return new BRep_PointOnCurveOnSurface(pr->Parameter(), pr->PCurve(), moved(pr->Surface()), l);
  if (pr->IsPointOnSurface())
    return new BRep_PointOnSurface(pr->Parameter(), pr->Parameter2(), moved(pr->Surface()), l);
  throw Unknown{};
}

// The new shape of s's own shape, with its geometry moved and no sub-shapes.
// A vertex's, edge's and face's own shape is OpenCASCADE's BRep class of it
// (BRep_Tool reads them so).
TopoDS_Shape RigidCopier::empty(const TopoDS_Shape& s) {
  TopoDS_Shape out;
  switch (s.ShapeType()) {
    case TopAbs_VERTEX: {
      const auto* o = static_cast<const BRep_TVertex*>(s.TShape().get());
      Handle(BRep_TVertex) v = new BRep_TVertex();
      v->Pnt(o->Pnt().Transformed(t_));
      v->Tolerance(o->Tolerance());
      for (const auto& pr : o->Points()) v->ChangePoints().Append(point_rep(pr));
      out.TShape(v);
      break;
    }
    case TopAbs_EDGE: {
      const auto* o = static_cast<const BRep_TEdge*>(s.TShape().get());
      Handle(BRep_TEdge) e = new BRep_TEdge();
      e->Tolerance(o->Tolerance());
      e->SameParameter(o->SameParameter());
      e->SameRange(o->SameRange());
      e->Degenerated(o->Degenerated());
      for (const auto& cr : o->Curves()) e->ChangeCurves().Append(curve_rep(cr));
      out.TShape(e);
      break;
    }
    case TopAbs_FACE: {
      const auto* o = static_cast<const BRep_TFace*>(s.TShape().get());
      if (!o->Triangulations().IsEmpty() || !o->ActiveTriangulation().IsNull()) throw Unknown{};
      Handle(BRep_TFace) f = new BRep_TFace();
      f->Surface(moved(o->Surface()));
      f->Location(loc(o->Location()));
      f->Tolerance(o->Tolerance());
      f->NaturalRestriction(o->NaturalRestriction());
      out.TShape(f);
      break;
    }
    default: out = empty_copy(s); break;
  }
  return out;
}

TopoDS_Shape rigid_copy(std::string_view op, const TopoDS_Shape& s, const gp_Trsf& t) {
  TopoDS_Shape moved = RigidCopier(t)(s);
  if (moved.IsNull()) {
    BRepBuilderAPI_Transform tr(s, t, Standard_True);
    if (!tr.IsDone()) fail(op, "the shape cannot be transformed");
    moved = tr.Shape();
  }
  return moved;
}

TopoDS_Shape unlocated(std::string_view op, const TopoDS_Shape& s) {
  if (s.IsNull() || s.Location().IsIdentity()) return s;
  return rigid_copy(op, s.Located(TopLoc_Location()), s.Location().Transformation());
}

void check_rigid(std::string_view op, const gp_Trsf& t) {
  if (!finite(t) || t.IsNegative() || std::abs(t.ScaleFactor() - 1) > 1e-12) fail(op, "the motion is not rigid");
}

}  // namespace detail

Body moved_copy(const Body& body, const gp_Trsf& t) {
  constexpr std::string_view op = "Transform";
  check_rigid(op, t);
  if (body.empty()) return body;
  return guarded(op, [&] { return same_structure(body, rigid_copy(op, body.shape(), t), true, &t); });
}

// --- wire parts -----------------------------------------------------------------

namespace {

void keep(const TopoDS_Shape& s, TopTools_ListOfShape& out) { out.Append(s); }

}  // namespace

OpResult add_edge(const Body& wire, const TopoDS_Edge& edge) {
  constexpr std::string_view op = "Add edge";
  if (!wire.empty() && !wire.is_wire()) fail(op, "the part holds solids");
  if (edge.IsNull()) fail(op, "there is no edge");
  return guarded(op, [&] {
    BRep_Builder bb;
    TopoDS_Compound c;
    bb.MakeCompound(c);
    if (!wire.empty())
      for (TopExp_Explorer ex(wire.shape(), TopAbs_EDGE); ex.More(); ex.Next()) bb.Add(c, ex.Current());
    const TopoDS_Shape added = BRepBuilderAPI_Copy(edge, Standard_True, Standard_False).Shape();
    bb.Add(c, added);
    if (wire.empty()) return trace({&wire}, c, keep);
    // Every element of the wire stays, in its place and with its id; the new
    // edge and its vertices follow in element order with new ids, the edge
    // first: what trace gives, without tracing every element again (a run
    // of pipes adds edge after edge to one wire part).
    const BodyData& d = data(wire);
    TopTools_IndexedMapOfShape maps[kKinds];
    std::vector<ElemId> ids[kKinds];
    for (int k = 0; k < kKinds; ++k) {
      maps[k] = d.elems(k).map();
      ids[k] = d.ids[k].list();
    }
    map_elements(added, maps);
    History h = identity_history(wire);
    ElemId next = d.next;
    for (int k = 0; k < kKinds; ++k)
      for (int i = static_cast<int>(ids[k].size()) + 1; i <= maps[k].Extent(); ++i) {
        ids[k].push_back(next);
        h.elements.push_back({next, kind_at(k), {}});
        ++next;
      }
    return OpResult{assemble(c, maps, ids, next), std::move(h)};
  });
}

OpResult remove_edges(const Body& wire, const std::vector<ElemId>& edges) {
  constexpr std::string_view op = "Delete edge";
  if (!wire.is_wire()) fail(op, "the part is no wire part");
  for (ElemId id : edges)
    if (wire.kind(id) != ElemKind::Edge) fail(op, "edge " + std::to_string(id) + " is not in the part");
  return guarded(op, [&] {
    const std::unordered_set<ElemId> gone(edges.begin(), edges.end());
    BRep_Builder bb;
    TopoDS_Compound c;
    bb.MakeCompound(c);
    bool any = false;
    for (TopExp_Explorer ex(wire.shape(), TopAbs_EDGE); ex.More(); ex.Next())
      if (!gone.count(wire.id_of(ex.Current()))) {
        bb.Add(c, ex.Current());
        any = true;
      }
    if (!any) return trace({&wire}, TopoDS_Shape(), keep);
    // What is left keeps its ids; nothing is new. The same as trace, by one
    // look-up per element instead of tracing every element's images.
    const BodyData& d = data(wire);
    TopTools_IndexedMapOfShape maps[kKinds];
    map_elements(c, maps);
    std::vector<ElemId> ids[kKinds];
    History h;
    for (int k = 0; k < kKinds; ++k) {
      std::vector<bool> kept(d.ids[k].size(), false);
      ids[k].reserve(static_cast<std::size_t>(maps[k].Extent()));
      for (int i = 1; i <= maps[k].Extent(); ++i) {
        const int o = d.elems(k).FindIndex(maps[k](i));
        if (o == 0) return trace({&wire}, c, keep);  // not an element of the wire: let trace decide
        const ElemId id = d.ids[k][static_cast<std::size_t>(o - 1)];
        kept[static_cast<std::size_t>(o - 1)] = true;
        ids[k].push_back(id);
        h.elements.push_back({id, kind_at(k), {ElemRef{0, id}}});
      }
      for (std::size_t i = 0; i < kept.size(); ++i)
        if (!kept[i]) h.deleted.push_back(ElemRef{0, d.ids[k][i]});
    }
    std::sort(h.elements.begin(), h.elements.end(), [](const Origin& a, const Origin& b) { return a.id < b.id; });
    std::sort(h.deleted.begin(), h.deleted.end());
    return OpResult{assemble(c, maps, ids, d.next), std::move(h)};
  });
}

namespace {
// OpenCASCADE keeps a compound's children in a singly linked list that only
// TopoDS_Builder edits, and its Remove searches that list from the head:
// taking the last edge off a wire of n edges walks all n. Given the node
// before it, the list drops a node at once.
using detail::children;
TopoDS_ListOfShape& children(BodyData& d) { return children(*d.shape.TShape()); }

// Makes the tail of a wire body ready (list nodes and vertex marks); false
// when the body is not a flat compound of its edges in element order (then
// it is not edited in place).
bool tail_marks(BodyData& d) {
  BodyData::Extras& x = d.extras();
  if (x.tail_ready && x.tail.size() == static_cast<std::size_t>(children(d).Size())) return true;
  x.tail_ready = false;
  const ElementTable& em = d.elems(kind_index(ElemKind::Edge));
  const ElementTable& vm = d.elems(kind_index(ElemKind::Vertex));
  if (d.shape.ShapeType() != TopAbs_COMPOUND || d.shape.NbChildren() != em.Extent()) return false;
  std::vector<BodyData::TailEdge> tail;
  tail.reserve(static_cast<std::size_t>(em.Extent()));
  int i = 0, high = 0;
  // The same list twice: as children (located, oriented) and as nodes.
  TopoDS_ListIteratorOfListOfShape node(children(d));
  for (TopoDS_Iterator it(d.shape); it.More(); it.Next(), node.Next()) {
    if (it.Value().ShapeType() != TopAbs_EDGE || !it.Value().IsEqual(em(++i))) return false;
    for (TopoDS_Iterator v(em(i)); v.More(); v.Next()) high = std::max(high, vm.FindIndex(v.Value()));
    tail.push_back({node.myCurrent, high});
  }
  x.tail = std::move(tail);
  x.tail_ready = true;
  return true;
}

// Makes the extents of the wire's tail ready (the tail ready, every edge
// read by the box's walk); false when they cannot be.
bool tail_extents(BodyData& d) {
  BodyData::Extras& x = d.extras();
  if (x.tail_unboxed || !tail_marks(d)) return false;
  if (x.tail_extent.size() == x.tail.size()) return true;
  const ElementTable& em = d.elems(kind_index(ElemKind::Edge));
  const ElementTable& vm = d.elems(kind_index(ElemKind::Vertex));
  std::vector<BoxExtent> extents;
  extents.reserve(x.tail.capacity());
  BoxExtent upto;
  int v = 0;
  for (int i = 1; i <= em.Extent(); ++i) {
    if (!add_edge_extent(upto, TopoDS::Edge(em(i)), i, nullptr)) {
      x.tail_unboxed = true;
      return false;
    }
    for (const int last = x.tail[static_cast<std::size_t>(i - 1)].vertex_mark; v < last;)
      add_vertex_extent(upto, TopoDS::Vertex(vm(++v)));
    extents.push_back(upto);
  }
  x.tail_extent = std::move(extents);
  return true;
}

// Whether s and its sub-shapes are held by s alone (each through one
// reference): then no other shape can see them or change them later.
bool held_only_here(const TopoDS_Shape& s) {
  if (s.TShape()->GetRefCount() != 1) return false;
  for (const TopoDS_Shape& c : children(*s.TShape()))
    if (!held_only_here(c)) return false;
  return true;
}

// Adds the edge to the wire body in place; `own` when the body may take the
// edge's topology as it is.
std::optional<WireEdit> add_edge_to(Body& wire, const TopoDS_Edge& edge, bool own) {
  BodyData* d = BodyAccess::sole(wire);
  if (!d || !wire.is_wire() || edge.IsNull()) return std::nullopt;
  return guarded("Add edge", [&] {
    // Everything that can fail comes before the body changes.
    const TopoDS_Shape added = own ? TopoDS_Shape(edge) : BRepBuilderAPI_Copy(edge, Standard_True, Standard_False).Shape();
    // A few elements each: scanned tables, no maps to allocate and clear per edge.
    ElementTable fresh[kKinds];
    map_elements(added, fresh);
    BodyData::Extras* x = d->extras_if();
    if (x && x->tail_ready && x->tail.size() != static_cast<std::size_t>(children(*d).Size())) x->tail_ready = false;
    // A wire boxed before keeps its box as it grows, from the extents of its tail.
    const bool extended = x && x->box_ready && tail_extents(*d);
    if (x && x->tail_ready && x->tail.size() == x->tail.capacity()) {
      x->tail.reserve(2 * x->tail.size() + 16);
      x->tail_extent.reserve(x->tail.capacity());
    }
    if (x) x->box_ready = false, x->reaches.clear();  // the wire grows beyond its box and reaches
    (void)d->edit_elems(0);  // made from the wire as it was, before it grows
    BRep_Builder().Add(d->shape, added);
    d->stored.reset();
    d->checked = false;
    // The new edge is the compound's last child: its elements follow all the
    // others in element order, the edge first, as add_edge numbers them.
    WireEdit w;
    for (int k = 0; k < kKinds; ++k)
      for (int i = 1; i <= fresh[k].Extent(); ++i) {
        const int at = d->edit_elems(k).Add(fresh[k](i));
        d->ids[k].push_back(d->next);
        d->placed_last(d->next, k, at);  // the new id is the highest
        if (k == kind_index(ElemKind::Edge) && x && x->hidden_ready)
          x->edge_hidden.push_back(BRep_Tool::Degenerated(TopoDS::Edge(fresh[k](i))));
        w.added.push_back(d->next++);
      }
    if (x && x->tail_ready) {
      NCollection_ListNode* node =
          x->tail.empty() ? TopoDS_ListIteratorOfListOfShape(children(*d)).myCurrent : x->tail.back().node->Next();
      int high = x->tail.empty() ? 0 : x->tail.back().vertex_mark;
      const ElementTable& vm = d->elems(kind_index(ElemKind::Vertex));
      const int before = high;
      for (TopoDS_Iterator v(added); v.More(); v.Next()) high = std::max(high, vm.FindIndex(v.Value()));
      x->tail.push_back({node, high});
      if (extended) {
        BoxExtent upto = x->tail_extent.back();
        const ElementTable& em = d->elems(kind_index(ElemKind::Edge));
        if (add_edge_extent(upto, TopoDS::Edge(em(em.Extent())), em.Extent(), nullptr)) {
          for (int v = before + 1; v <= high; ++v) add_vertex_extent(upto, TopoDS::Vertex(vm(v)));
          x->tail_extent.push_back(upto);
          keep_box(*x, upto);
        } else {
          x->tail_unboxed = true;
        }
      }
    }
    if (x && x->tail_extent.size() != x->tail.size()) x->tail_extent.clear();
    return w;
  });
}

}  // namespace

std::optional<WireEdit> add_edge_in_place(Body& wire, const TopoDS_Edge& edge) { return add_edge_to(wire, edge, false); }

std::optional<WireEdit> add_new_edge_in_place(Body& wire, TopoDS_Edge& edge) {
  auto w = add_edge_to(wire, edge, !edge.IsNull() && held_only_here(edge));
  if (w) edge.Nullify();  // the wire's now
  return w;
}

std::optional<WireEdit> remove_edges_in_place(Body& wire, const std::vector<ElemId>& edges) {
  BodyData* d = BodyAccess::sole(wire);
  if (!d || !wire.is_wire() || edges.empty()) return std::nullopt;
  const int ek = kind_index(ElemKind::Edge), vk = kind_index(ElemKind::Vertex);
  ElementTable& em = d->edit_elems(ek);
  ElementTable& vm = d->edit_elems(vk);
  const int n = em.Extent();
  const int m = static_cast<int>(edges.size());
  const std::unordered_set<ElemId> gone(edges.begin(), edges.end());
  // Only the last edges of a flat compound of edges can go in place: then
  // what stays keeps its element order. Removing every edge empties the body.
  if (static_cast<int>(gone.size()) != m || m >= n) return std::nullopt;
  for (int i = n - m + 1; i <= n; ++i)
    if (!gone.count(d->ids[ek][static_cast<std::size_t>(i - 1)])) return std::nullopt;
  if (!tail_marks(*d)) return std::nullopt;
  BodyData::Extras& x = d->extras();
  // A wire boxed before keeps its box as it shrinks, the extent up to its new last edge.
  const bool shrunk = x.box_ready && tail_extents(*d);
  x.box_ready = false;
  x.reaches.clear();
  // Vertices come in the order the edges first use them: those after the
  // highest one the remaining edges use belong to the removed edges only.
  const int first_gone = x.tail[static_cast<std::size_t>(n - m - 1)].vertex_mark + 1;
  return guarded("Delete edge", [&] {
    // What TopoDS_Builder::Remove does, from the node before the edge.
    TopoDS_ListOfShape& list = children(*d);
    for (int i = n; i > n - m; --i) {
      TopoDS_ListIteratorOfListOfShape at;
      at.myCurrent = x.tail[static_cast<std::size_t>(i - 1)].node;
      at.myPrevious = x.tail[static_cast<std::size_t>(i - 2)].node;
      list.Remove(at);
    }
    d->shape.TShape()->Modified(Standard_True);
    d->stored.reset();
    d->checked = false;
    WireEdit w;
    auto drop_last = [&](int k, ElementTable& map, int count) {
      std::vector<ElemId> dropped;
      for (int j = 0; j < count; ++j) {
        map.RemoveLast();
        dropped.push_back(d->ids[k].back());
        d->unplaced(d->ids[k].back());
        d->ids[k].pop_back();
        if (k == ek && x.hidden_ready) x.edge_hidden.pop_back();
      }
      std::sort(dropped.begin(), dropped.end());
      w.removed.insert(w.removed.end(), dropped.begin(), dropped.end());
    };
    drop_last(ek, em, m);
    drop_last(vk, vm, vm.Extent() - first_gone + 1);
    x.tail.resize(static_cast<std::size_t>(n - m));
    if (shrunk) {
      x.tail_extent.resize(x.tail.size());
      keep_box(x, x.tail_extent.back());
    } else {
      x.tail_extent.clear();
    }
    return w;
  });
}

// --- check --------------------------------------------------------------------

CheckReport check(const Body& body) {
  CheckReport rep;
  if (body.empty()) return rep;
  try {
    // As a boolean checks the faces it made: planar faces bounded by lines
    // and arcs exactly in their plane (a flange's bolt holes, which the
    // analyser classifies each against each), the rest by the analyser,
    // then the shells; a body that fails is analysed whole for the report.
    // A body that passed (or came of bodies that had, through booleans that
    // analysed what they made) is valid as it stands, and faces a boolean
    // analysed are not analysed again.
    const BodyData& d = data(body);
    if (d.checked) return rep;
    if (!body.is_wire() && TopExp_Explorer(body.shape(), TopAbs_SOLID).More() &&
        valid_changes(body.shape(), [&](int i, const TopoDS_Shape&) {
          const bool proven = d.face_proven(i);
          rep.analysed += proven ? 0 : 1;
          return proven;
        })) {
      d.checked = true;
      return rep;
    }
    const TopLoc_Location frame = own_frame(body.shape());
    BRepCheck_Analyzer an(body.shape().Moved(frame), Standard_True);
    rep.analysed = static_cast<int>(body.count(ElemKind::Face));
    if (an.IsValid()) {
      d.checked = true;
      return rep;
    }
    rep.valid = false;
    static const char* const names[] = {"face", "edge", "vertex"};
    for (int k = 0; k < kKinds; ++k) {
      for (ElemId id : body.ids(kind_at(k))) {
        const Handle(BRepCheck_Result)& res = an.Result(body.element(id).Moved(frame));
        if (res.IsNull()) continue;
        for (const auto& st : res->Status()) {
          if (st == BRepCheck_NoError) continue;
          std::ostringstream os;
          BRepCheck::Print(st, os);
          std::string text = os.str();
          while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
          rep.problems.push_back(std::string(names[k]) + " " + std::to_string(id) + ": " + text);
        }
      }
    }
    if (rep.problems.empty()) rep.problems.push_back("the body is not a valid solid");
  } catch (const Standard_Failure& e) {
    rep.valid = false;
    rep.problems.push_back(std::string("kernel error: ") + e.GetMessageString());
  }
  return rep;
}

}  // namespace host::geom
