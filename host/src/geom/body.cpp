// Bodies, element identity and the identity engine that carries ids through
// the modification history of an operation.
#include "host/geom/body.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include <BRepAdaptor_Curve.hxx>
#include <gp_Torus.hxx>
#include <Precision.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Line.hxx>
#include <Geom2d_Line.hxx>
#include <gp_Pnt2d.hxx>
#include <gp_Vec2d.hxx>
#include <Geom_Plane.hxx>
#include <BRepBndLib.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <Bnd_Box.hxx>
#include <BRepCheck_Shell.hxx>
#include <BRepGProp.hxx>
#include <BRepGProp_Domain.hxx>
#include <BRepGProp_Face.hxx>
#include <BRepGProp_Vinert.hxx>
#include <GProp_GProps.hxx>
#include <BRep_Builder.hxx>
#include <BRepTools.hxx>
#include <BRep_CurveRepresentation.hxx>
#include <BRep_GCurve.hxx>
#include <BRep_ListIteratorOfListOfCurveRepresentation.hxx>
#include <BRep_Curve3D.hxx>
#include <BRep_TEdge.hxx>
#include <BRep_TVertex.hxx>
#include <BRep_Tool.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_TShape.hxx>
#include <TopAbs.hxx>

#include "body_internal.hpp"
#include "host/vec.hpp"
#include "ops_internal.hpp"
#include "profile_check.hpp"

namespace host::geom {

using namespace detail;

namespace {

std::shared_ptr<const BodyData> empty_data() {
  static const std::shared_ptr<const BodyData> e = std::make_shared<BodyData>();
  return e;
}

// Only an edge with two curves or polygons on one surface can close a face
// (a seam): asking the faces about the others is passed over.
bool may_close_a_face(const TopoDS_Edge& e) {
  const auto* te = static_cast<const BRep_TEdge*>(e.TShape().get());
  for (BRep_ListIteratorOfListOfCurveRepresentation r(te->Curves()); r.More(); r.Next())
    if (r.Value()->IsCurveOnClosedSurface() || r.Value()->IsPolygonOnClosedTriangulation()) return true;
  return false;
}

}  // namespace

// --- Body ---------------------------------------------------------------------

Body::Body() : d_(empty_data()) {}
Body::Body(std::shared_ptr<const BodyData> d) : d_(std::move(d)) {}

Body Body::from_shape(const TopoDS_Shape& shape) {
  if (shape.IsNull()) return Body();
  TopoDS_Shape s;
  switch (shape.ShapeType()) {
    case TopAbs_EDGE:
    case TopAbs_WIRE: {
      // A wire part: a compound of its edges.
      BRep_Builder bb;
      TopoDS_Compound c;
      bb.MakeCompound(c);
      for (TopExp_Explorer ex(shape, TopAbs_EDGE); ex.More(); ex.Next()) bb.Add(c, ex.Current());
      s = c;
      break;
    }
    default: {
      bool only = false;
      s = normalise_solids(shape, &only);
      if (!only) {
        // A compound of edges only (a wire part) is fine as it stands.
        const bool edges_only = shape.ShapeType() == TopAbs_COMPOUND && !TopExp_Explorer(shape, TopAbs_FACE).More() &&
                                TopExp_Explorer(shape, TopAbs_EDGE).More();
        if (!edges_only) fail("Body", "the shape is neither solids nor wire edges");
        s = shape;
      }
    }
  }
  return fresh_body(s);
}

bool Body::empty() const { return !BodyAccess::again(*this) && data(*this).shape.IsNull(); }

bool Body::is_wire() const {
  const BodyData& s = BodyAccess::structure(*this);
  return !empty() && s.ids[0].empty() && !s.ids[1].empty();
}

const TopoDS_Shape& Body::shape() const { return data(*this).shape; }

ElemId Body::next_id() const { return BodyAccess::structure(*this).next; }

std::vector<ElemId> Body::ids(ElemKind kind) const {
  std::vector<ElemId> v = BodyAccess::structure(*this).ids[kind_index(kind)].list();
  std::sort(v.begin(), v.end());
  return v;
}

std::size_t Body::count(ElemKind kind) const { return BodyAccess::structure(*this).ids[kind_index(kind)].size(); }

bool Body::contains(ElemId id) const { return BodyAccess::structure(*this).place(id).has_value(); }

std::optional<ElemKind> Body::kind(ElemId id) const {
  const auto at = BodyAccess::structure(*this).place(id);
  if (!at) return std::nullopt;
  return kind_at(at->kind);
}

TopoDS_Shape Body::element(ElemId id) const {
  const auto at = data(*this).place(id);
  if (!at) return {};
  return data(*this).elems(at->kind)(at->index);
}

ElemId Body::id_of(const TopoDS_Shape& sub) const {
  if (sub.IsNull()) return 0;
  for (int k = 0; k < kKinds; ++k) {
    if (sub.ShapeType() != kShapeType[k]) continue;
    const int i = data(*this).elems(k).FindIndex(sub);
    return i > 0 ? data(*this).ids[k][i - 1] : 0;
  }
  return 0;
}

bool Body::is_hidden(ElemId id) const {
  // A body made again hides what the body it is made from hides.
  const BodyData& d = BodyAccess::structure(*this);
  const auto at = d.place(id);
  if (!at || at->kind != kind_index(ElemKind::Edge)) return false;
  // An edge that neither is degenerate nor may close a face is shown, without the body's table.
  const TopoDS_Edge& e = TopoDS::Edge(d.elems(at->kind)(at->index));
  if (!BRep_Tool::Degenerated(e) && !may_close_a_face(e)) return false;
  return d.hidden()[static_cast<std::size_t>(at->index - 1)];
}

// --- History ------------------------------------------------------------------

const Origin* History::find(ElemId id) const {
  auto it = std::lower_bound(elements.begin(), elements.end(), id,
                             [](const Origin& o, ElemId i) { return o.id < i; });
  return it != elements.end() && it->id == id ? &*it : nullptr;
}

std::vector<ElemId> History::created() const {
  std::vector<ElemId> v;
  for (const auto& o : elements)
    if (o.is_new()) v.push_back(o.id);
  return v;
}

std::vector<std::pair<ElemId, ElemRef>> History::inherited() const {
  std::vector<std::pair<ElemId, ElemRef>> v;
  for (const auto& o : elements)
    if (o.inherits()) v.emplace_back(o.id, o.sources.front());
  return v;
}

namespace detail {

// --- construction helpers -----------------------------------------------------

namespace {

// Maps s; whether the walk goes into it. Elements come in the order a
// depth-first walk meets them first. A face or edge met again (an edge
// between two faces) has had its sub-shapes mapped when it was first met: the
// walk does not go into it twice.
template <class Map>
bool mapped_first(const TopoDS_Shape& s, Map (&maps)[kKinds]) {
  auto first_time = [&](Map& m) {
    const int before = m.Extent();
    m.Add(s);
    return m.Extent() != before;
  };
  switch (s.ShapeType()) {
    case TopAbs_FACE: return first_time(maps[0]);
    case TopAbs_EDGE: return first_time(maps[1]);
    case TopAbs_VERTEX: maps[2].Add(s); return false;
    default: return true;
  }
}

TopoDS_ListOfShape& list_of(TopoDS_TShape& t);

// A child as TopoDS_Iterator gives it: its orientation composed with its
// owner's, moved by the owner's location.
TopoDS_Shape composed(const TopoDS_Shape& owner, const TopoDS_Shape& stored) {
  TopoDS_Shape child = stored;
  child.Orientation(TopAbs::Compose(owner.Orientation(), stored.Orientation()));
  if (!owner.Location().IsIdentity()) child.Move(owner.Location(), Standard_False);
  return child;
}

template <class Map>
void map_dfs(const TopoDS_Shape& s, Map (&maps)[kKinds]) {
  if (!mapped_first(s, maps)) return;
  // The children of a forward shape at its own place are themselves as
  // stored: no copy of each to compose.
  const bool as_stored = s.Orientation() == TopAbs_FORWARD && s.Location().IsIdentity();
  for (const TopoDS_Shape& c : list_of(*s.TShape())) {
    if (as_stored)
      map_dfs(c, maps);
    else
      map_dfs(composed(s, c), maps);
  }
}

// The same, each child checked as stored, then composed as TopoDS_Iterator composes it.
template <class Check>
void map_checked_dfs(const TopoDS_Shape& s, ElementTable (&maps)[kKinds], const Check& check) {
  const TopoDS_ListOfShape& stored = children(*s.TShape());
  for (const TopoDS_Shape& c : stored) check(s, c);
  if (!mapped_first(s, maps)) return;
  // As map_dfs: a forward shape at its own place walks its children as stored.
  const bool as_stored = s.Orientation() == TopAbs_FORWARD && s.Location().IsIdentity();
  for (const TopoDS_Shape& c : stored) {
    if (as_stored)
      map_checked_dfs(c, maps, check);
    else
      map_checked_dfs(composed(s, c), maps, check);
  }
}
template <TopoDS_ListOfShape TopoDS_TShape::*List>
struct ChildrenAccess {
  friend TopoDS_ListOfShape& list_of(TopoDS_TShape& t) { return t.*List; }
};
template struct ChildrenAccess<&TopoDS_TShape::myShapes>;
}  // namespace

TopoDS_ListOfShape& children(TopoDS_TShape& t) { return list_of(t); }

void map_elements(const TopoDS_Shape& shape, TopTools_IndexedMapOfShape (&maps)[kKinds]) {
  if (!shape.IsNull()) map_dfs(shape, maps);
}

void map_elements(const TopoDS_Shape& shape, ElementTable (&tables)[kKinds]) {
  if (!shape.IsNull()) map_dfs(shape, tables);
}

void map_elements(const TopoDS_Shape& shape, ElementTable (&tables)[kKinds],
                  const std::function<void(const TopoDS_Shape& owner, const TopoDS_Shape& child)>& check) {
  if (!shape.IsNull()) map_checked_dfs(shape, tables, check);
}

// --- element tables -------------------------------------------------------------

ElementTable::ElementTable(const TopTools_IndexedMapOfShape& map) {
  items_.reserve(static_cast<std::size_t>(map.Extent()));
  rehash(static_cast<std::size_t>(map.Extent()));
  for (int i = 1; i <= map.Extent(); ++i) Add(map(i));
}

std::size_t ElementTable::hash(const TopoDS_Shape& s) {
  // The map hasher's code (TShape and location), spread over the bits.
  return static_cast<std::size_t>(s.HashCode(std::numeric_limits<int>::max())) * 0x9E3779B97F4A7C15ull;
}

void ElementTable::rehash(std::size_t count) {
  if (count <= kScanned) {
    slots_.clear();
    return;
  }
  std::size_t n = 8;
  while (n < 2 * count) n *= 2;
  if (n == slots_.size()) return;
  slots_.assign(n, 0);
  const std::size_t mask = n - 1;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    std::size_t at = (hash(items_[i]) >> 32) & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = static_cast<std::int32_t>(i + 1);
  }
}

int ElementTable::FindIndex(const TopoDS_Shape& s) const { return find(s, slots_.empty() ? 0 : hash(s) >> 32); }

int ElementTable::find(const TopoDS_Shape& s, std::size_t home) const {
  if (s.IsNull()) return 0;
  if (slots_.empty()) {
    for (std::size_t i = 0; i < items_.size(); ++i)
      if (items_[i].IsSame(s)) return static_cast<int>(i) + 1;
    return 0;
  }
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = home & mask; slots_[at] != 0; at = (at + 1) & mask)
    if (items_[static_cast<std::size_t>(slots_[at] - 1)].IsSame(s)) return slots_[at];
  return 0;
}

int ElementTable::Add(const TopoDS_Shape& s) {
  // Hashed once for the look-up and the insertion, when the table is hashed.
  const std::optional<std::size_t> home = slots_.empty() ? std::nullopt : std::optional(hash(s) >> 32);
  if (const int i = find(s, home.value_or(0))) return i;
  return append(s, home);
}

void ElementTable::AddNew(const TopoDS_Shape& s) { append(s, std::nullopt); }

int ElementTable::append(const TopoDS_Shape& s, std::optional<std::size_t> home) {
  if (slots_.empty() ? items_.size() + 1 > kScanned : 2 * (items_.size() + 1) > slots_.size()) rehash(items_.size() + 1);
  items_.push_back(s);
  const int index = static_cast<int>(items_.size());
  if (slots_.empty()) return index;
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = (home ? *home : hash(s) >> 32) & mask;
  while (slots_[at] != 0) at = (at + 1) & mask;
  slots_[at] = index;
  return index;
}

void ElementTable::RemoveLast() {
  if (items_.empty()) return;
  if (slots_.empty()) {
    items_.pop_back();
    return;
  }
  const std::size_t mask = slots_.size() - 1;
  const auto last = static_cast<std::int32_t>(items_.size());
  std::size_t hole = (hash(items_.back()) >> 32) & mask;
  while (slots_[hole] != last) hole = (hole + 1) & mask;
  // Backward-shift deletion: entries after the hole that would no longer be
  // reached from their home slot move into it.
  for (std::size_t j = (hole + 1) & mask; slots_[j] != 0; j = (j + 1) & mask) {
    const std::size_t home = (hash(items_[static_cast<std::size_t>(slots_[j] - 1)]) >> 32) & mask;
    const bool reachable = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
    if (reachable) continue;
    slots_[hole] = slots_[j];
    hole = j;
  }
  slots_[hole] = 0;
  items_.pop_back();
}

TopTools_IndexedMapOfShape ElementTable::map() const {
  TopTools_IndexedMapOfShape m(static_cast<int>(items_.size()));
  for (const auto& s : items_) m.Add(s);
  return m;
}

template <class T>
SharedList<T> SharedList<T>::of(std::vector<T> v) {
  SharedList l;
  if (v.empty()) return l;
  // The last few lists made, newest first.
  constexpr std::size_t kRecent = 8;
  static std::mutex mutex;
  static std::vector<std::shared_ptr<const std::vector<T>>> recent;
  std::lock_guard<std::mutex> lock(mutex);
  for (std::size_t i = 0; i < recent.size(); ++i)
    if (*recent[i] == v) {
      std::rotate(recent.begin(), recent.begin() + static_cast<std::ptrdiff_t>(i),
                  recent.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      l.p_ = recent.front();
      return l;
    }
  v.shrink_to_fit();
  l.p_ = std::make_shared<const std::vector<T>>(std::move(v));
  if (recent.size() == kRecent) recent.pop_back();
  recent.insert(recent.begin(), l.p_);
  return l;
}
template class SharedList<ElemId>;
template class SharedList<IdPlace>;

std::optional<IdPlace> BodyData::place(ElemId id) const {
  if (where.empty()) {
    for (int k = 0; k < kKinds; ++k) {
      auto it = std::lower_bound(ids[k].begin(), ids[k].end(), id);
      if (it != ids[k].end() && *it == id) return IdPlace{id, k, static_cast<int>(it - ids[k].begin()) + 1};
    }
    return std::nullopt;
  }
  auto it = std::lower_bound(where.begin(), where.end(), id, [](const IdPlace& p, ElemId i) { return p.id < i; });
  if (it != where.end() && it->id == id) return *it;
  return std::nullopt;
}

void BodyData::placed_last(ElemId id, int kind, int index) {
  if (!where.empty()) where.push_back({id, kind, index});
}

void BodyData::unplaced(ElemId id) {
  auto it = std::lower_bound(where.begin(), where.end(), id, [](const IdPlace& p, ElemId i) { return p.id < i; });
  if (it == where.end() || it->id != id) return;
  const std::ptrdiff_t at = it - where.begin();  // before edit() may copy the list
  std::vector<IdPlace>& list = where.edit();
  list.erase(list.begin() + at);
}

std::mutex& BodyData::lazy_mutex() const {
  static std::mutex stripes[256];
  return stripes[(reinterpret_cast<std::uintptr_t>(this) >> 6) % 256];
}

BodyData::~BodyData() { delete tables_.load(std::memory_order_relaxed); }

const BodyData::Tables& BodyData::tables() const {
  if (const Tables* t = tables_.load(std::memory_order_acquire)) return *t;
  std::lock_guard<std::mutex> lock(lazy_mutex());
  if (const Tables* t = tables_.load(std::memory_order_relaxed)) return *t;
  auto made = std::make_unique<Tables>();
  for (int k = 0; k < kKinds; ++k) made->of[k].Reserve(ids[k].size());
  map_elements(shape, made->of);
  tables_.store(made.get(), std::memory_order_release);
  return *made.release();
}

const ElementTable& BodyData::elems(int k) const { return tables().of[k]; }

ElementTable& BodyData::edit_elems(int k) { return const_cast<Tables&>(tables()).of[k]; }

void BodyData::keep_tables(ElementTable (&tables)[kKinds]) {
  auto kept = std::make_unique<Tables>();
  for (int k = 0; k < kKinds; ++k) {
    kept->of[k] = std::move(tables[k]);
    kept->of[k].ShrinkToFit();
  }
  delete tables_.exchange(kept.release(), std::memory_order_acq_rel);
}

BodyData::Extras& BodyData::extras() const {
  if (!extras_) extras_ = std::make_unique<Extras>();
  return *extras_;
}

const std::vector<bool>& BodyData::hidden() const {
  // The tables first: they are made under the same lock.
  const ElementTable& edges = elems(kind_index(ElemKind::Edge));
  const ElementTable& faces = elems(kind_index(ElemKind::Face));
  std::lock_guard<std::mutex> lock(lazy_mutex());
  Extras& x = extras();
  std::vector<bool>& edge_hidden = x.edge_hidden;
  if (!x.hidden_ready) {
    x.hidden_ready = true;
    edge_hidden.assign(static_cast<std::size_t>(edges.Extent()), false);
    std::vector<bool> may_close(static_cast<std::size_t>(edges.Extent()), false);
    bool any_may_close = false;
    for (int i = 1; i <= edges.Extent(); ++i) {
      const TopoDS_Edge& e = TopoDS::Edge(edges(i));
      if (BRep_Tool::Degenerated(e)) edge_hidden[i - 1] = true;
      may_close[i - 1] = may_close_a_face(e);
      any_may_close = any_may_close || may_close[i - 1];
    }
    for (int f = 1; any_may_close && f <= faces.Extent(); ++f) {
      const TopoDS_Face& face = TopoDS::Face(faces(f));
      for (TopExp_Explorer ex(face, TopAbs_EDGE); ex.More(); ex.Next()) {
        const int i = edges.FindIndex(ex.Current());
        if (i > 0 && may_close[i - 1] && !edge_hidden[i - 1] && BRep_Tool::IsClosed(TopoDS::Edge(ex.Current()), face))
          edge_hidden[i - 1] = true;
      }
    }
  }
  return edge_hidden;
}

double BodyData::volume(bool exact) const {
  std::lock_guard<std::mutex> lock(lazy_mutex());
  if (!volume_cache || (exact && !volume_exact)) {
    double v = 0;
    if (!exact && !prism_profile.IsNull()) {
      v = prism_volume(prism_profile, prism_vec);
    } else if (!shape.IsNull() && !ids[0].empty()) {
      if (exact) {
        v = exact_volume(shape);
      } else {
        GProp_GProps g;
        volume_props(shape, g, false);
        v = g.Mass();
      }
    }
    volume_cache = v;
    volume_exact = exact;
  }
  return *volume_cache;
}

bool BodyData::box_out(const gp_Pnt& p, double tol) const {
  const std::array<float, 6> b = box();
  const double c[3] = {p.X(), p.Y(), p.Z()};
  for (int i = 0; i < 3; ++i)
    if (!(c[i] >= b[i] - tol && c[i] <= b[3 + i] + tol)) return true;
  return false;
}

// The lines' ends are taken in UVBounds' order and kept as it keeps them (the
// first of equal values): a torus is periodic both ways, so it clips none.
bool torus_uv_bounds(const TopoDS_Face& face, double& u0, double& u1, double& v0, double& v1) {
  const TopoDS_Face forward = TopoDS::Face(face.Oriented(TopAbs_FORWARD));
  TopLoc_Location at;
  const Handle(Geom_Surface)& s = BRep_Tool::Surface(forward, at);
  bool any = false;
  double lo[2] = {0, 0}, hi[2] = {0, 0};
  for (TopoDS_Iterator w(forward); w.More(); w.Next()) {
    if (w.Value().ShapeType() != TopAbs_WIRE) return false;
    for (TopoDS_Iterator e(w.Value()); e.More(); e.Next()) {
      const TopoDS_Shape& edge = e.Value();
      if (edge.ShapeType() != TopAbs_EDGE) return false;
      // The edge's curve on the surface as BRep_Tool::CurveOnSurface finds it, without
      // dividing the face's place by the edge's where they are one (a body moved whole).
      const TopLoc_Location on = edge.Location().IsEqual(at) ? TopLoc_Location() : at.Predivided(edge.Location());
      const BRep_GCurve* found = nullptr;
      for (const Handle(BRep_CurveRepresentation)& cr : static_cast<const BRep_TEdge*>(edge.TShape().get())->Curves())
        if (cr->IsCurveOnSurface(s, on)) {
          found = static_cast<const BRep_GCurve*>(cr.get());
          break;
        }
      if (!found) return false;
      const Handle(Geom2d_Curve)& c =
          found->IsCurveOnClosedSurface() && edge.Orientation() == TopAbs_REVERSED ? found->PCurve2() : found->PCurve();
      const double first = found->First(), last = found->Last();
      if (c.IsNull() || c->DynamicType() != STANDARD_TYPE(Geom2d_Line) || !(first < last) ||
          Precision::IsInfinite(first) || Precision::IsInfinite(last))
        return false;
      gp_Pnt2d p[2];
      gp_Vec2d d;
      c->D1(first, p[0], d);
      c->D1(last, p[1], d);
      for (const gp_Pnt2d& q : p)
        for (int i = 0; i < 2; ++i) {
          const double x = q.Coord(i + 1);
          if (!any) {
            lo[i] = hi[i] = x;
          } else {
            if (x < lo[i]) lo[i] = x;
            if (x > hi[i]) hi[i] = x;
          }
        }
      any = true;
    }
  }
  if (!any) return false;
  u0 = lo[0];
  u1 = hi[0];
  v0 = lo[1];
  v1 = hi[1];
  return true;
}

namespace {

// A parameter range with the cosines and sines of its ends, worked out once
// for the three coordinates that ask them.
struct Range {
  Range(double from, double to) : u0(from), u1(to), full(to - from >= 2 * M_PI) {
    if (full) return;
    c0 = std::cos(u0);
    s0 = std::sin(u0);
    c1 = std::cos(u1);
    s1 = std::sin(u1);
  }
  double u0, u1;
  bool full;
  double c0 = 0, s0 = 0, c1 = 0, s1 = 0;
};

// The least and greatest of a cos u + b sin u for u over the range.
std::pair<double, double> cos_range(double a, double b, const Range& r) {
  const double m = std::hypot(a, b);
  if (r.full) return {-m, m};
  const double u0 = r.u0, u1 = r.u1;
  const double at0 = a * r.c0 + b * r.s0, at1 = a * r.c1 + b * r.s1;
  double lo = std::min(at0, at1), hi = std::max(at0, at1);
  // The peak lies at phi and the trough at phi + pi, each taken where it falls within the range.
  const double phi = std::atan2(b, a);
  const auto within = [&](double u) {
    const double k = std::ceil((u0 - u) / (2 * M_PI));
    return u + k * 2 * M_PI <= u1;
  };
  if (within(phi)) hi = m;
  if (within(phi + M_PI)) lo = -m;
  return {lo, hi};
}

// The extent of a circle edge over its range.
void add_arc(BoxExtent& x, const gp_Circ& ci, double t0, double t1) {
  const gp_Ax2& ax = ci.Position();
  const Range range(t0, t1);
  for (int i = 0; i < 3; ++i) {
    const auto [a, b] = cos_range(ax.XDirection().Coord(i + 1), ax.YDirection().Coord(i + 1), range);
    const double o = ax.Location().Coord(i + 1);
    x.add(i, o + ci.Radius() * a, o + ci.Radius() * b);
  }
}

// Adds the edge of that index as the box's walk reads its conic, its full
// circle to `met`; false for any other curve or an endless range.
bool add_conic(BoxExtent& x, const EdgeConic& c, int index, const TopoDS_Edge& edge, std::vector<MetCircle>* met) {
  if (Precision::IsInfinite(c.first) || Precision::IsInfinite(c.last)) return false;
  if (c.kind == EdgeConic::Kind::Line) {
    x.add(c.start);
    x.add(c.end);
  } else if (c.kind == EdgeConic::Kind::Circle) {
    add_arc(x, c.circle, c.first, c.last);
    if (met && c.full_circle()) met->push_back({index, c.circle, may_close_a_face(edge)});
  } else {
    return false;
  }
  return true;
}

// A face as the box's walk reads it first, its tolerance taken: its surface,
// null for a face unbounded or without one; `ruled` for a plane, cylinder or
// cone, over which a linear function peaks on the bounds.
const Handle(Geom_Surface)* face_surface(BoxExtent& x, const TopoDS_Face& face, TopLoc_Location& loc, bool& ruled) {
  x.tol = std::max(x.tol, BRep_Tool::Tolerance(face));
  if (children(*face.TShape()).IsEmpty()) return nullptr;  // unbounded
  const Handle(Geom_Surface)& s = BRep_Tool::Surface(face, loc);
  if (s.IsNull()) return nullptr;
  const Handle(Standard_Type)& type = s->DynamicType();
  ruled = type == STANDARD_TYPE(Geom_Plane) || type == STANDARD_TYPE(Geom_CylindricalSurface) ||
          type == STANDARD_TYPE(Geom_ConicalSurface);
  return &s;
}

// The exact box of a body whose faces are planes, cylinders and cones
// (ruled: a linear function peaks on their bounds, so on their edges) and
// tori of full minor circles, whose edges are lines and circles; nothing
// for any other body, which BRepBndLib boxes. Grown by the largest
// tolerance, as that box is. `met` gathers the full circles of the edges.
std::optional<BoxExtent> analytic_box(const ElementTable& faces, const ElementTable& edges, const ElementTable& vertices,
                                   std::vector<MetCircle>* met) {
  BoxExtent x;
  for (int f = 1; f <= faces.Extent(); ++f) {
    const TopoDS_Face& face = TopoDS::Face(faces(f));
    TopLoc_Location loc;
    bool ruled = false;
    const Handle(Geom_Surface)* s = face_surface(x, face, loc, ruled);
    if (!s) return std::nullopt;
    if (ruled) continue;
    if ((*s)->DynamicType() != STANDARD_TYPE(Geom_ToroidalSurface)) return std::nullopt;
    gp_Torus t = Handle(Geom_ToroidalSurface)::DownCast(*s)->Torus();
    if (!loc.IsIdentity()) t.Transform(loc.Transformation());
    const double big = t.MajorRadius(), small = t.MinorRadius();
    double u0, u1, v0, v1;
    if (!torus_uv_bounds(face, u0, u1, v0, v1)) BRepTools::UVBounds(face, u0, u1, v0, v1);
    if (!(big > small) || !(v1 - v0 >= 2 * M_PI - Precision::PConfusion()) || !(u1 >= u0)) return std::nullopt;
    // Round a full minor circle the extremes lie where the circle's centre, on the major circle, is extreme.
    const gp_Ax3& ax = t.Position();
    const Range range(u0, u1);
    for (int i = 0; i < 3; ++i) {
      const auto [a, b] = cos_range(ax.XDirection().Coord(i + 1), ax.YDirection().Coord(i + 1), range);
      const double z = ax.Direction().Coord(i + 1), c = ax.Location().Coord(i + 1);
      x.add(i, c + big * a - small * std::hypot(a, z), c + big * b + small * std::hypot(b, z));
    }
  }
  for (int e = 1; e <= edges.Extent(); ++e)
    if (!add_edge_extent(x, TopoDS::Edge(edges(e)), e, met)) return std::nullopt;
  for (int v = 1; v <= vertices.Extent(); ++v) add_vertex_extent(x, TopoDS::Vertex(vertices(v)));
  return x;
}

// The box kept of an exact extent: in floats rounded outward, grown by the
// tolerance; its diagonal without.
void kept_box_of(const BoxExtent& exact, std::array<float, 6>& box, double& diagonal) {
  if (exact.empty()) {
    box = {1, 1, 1, 0, 0, 0};
    return;
  }
  constexpr float inf = std::numeric_limits<float>::infinity();
  for (int i = 0; i < 3; ++i) {
    box[i] = std::nextafter(static_cast<float>(exact.lo[i] - exact.tol), -inf);
    box[3 + i] = std::nextafter(static_cast<float>(exact.hi[i] + exact.tol), inf);
  }
  diagonal = gp_Pnt(exact.lo[0], exact.lo[1], exact.lo[2]).Distance(gp_Pnt(exact.hi[0], exact.hi[1], exact.hi[2]));
}

}  // namespace

EdgeConic conic_of(const Handle(Geom_Curve)& c, double first, double last, const gp_Trsf& place);

EdgeConic edge_conic(const TopoDS_Edge& e) {
  EdgeConic out;
  TopLoc_Location at;
  double first = 0, last = 0;
  const Handle(Geom_Curve)& c = BRep_Tool::Curve(e, at, first, last);
  if (c.IsNull() || first > last) {
    // On its faces only, or a range the adaptor refuses: the adaptor's answer.
    const BRepAdaptor_Curve a(e);
    out.first = a.FirstParameter();
    out.last = a.LastParameter();
    if (a.GetType() == GeomAbs_Circle) {
      out.kind = EdgeConic::Kind::Circle;
      out.circle = a.Circle();
    } else if (a.GetType() == GeomAbs_Line) {
      out.kind = EdgeConic::Kind::Line;
      out.start = a.Value(out.first);
      out.end = a.Value(out.last);
    }
    return out;
  }
  return conic_of(c, first, last, at.Transformation());
}

EdgeConic conic_of(const Handle(Geom_Curve)& c, double first, double last, const gp_Trsf& place) {
  EdgeConic out;
  out.first = first;
  out.last = last;
  // The adaptor reads a trimmed curve's basis, then moves what it answers by the edge's place.
  const Handle(Geom_Curve) basis = untrimmed(c);
  const Handle(Standard_Type)& type = basis->DynamicType();
  // Moved even where the edge stays (an identity motion rebuilds a circle's axis from its other two).
  if (type == STANDARD_TYPE(Geom_Circle)) {
    out.kind = EdgeConic::Kind::Circle;
    out.circle = static_cast<const Geom_Circle&>(*basis).Circ();
    out.circle.Transform(place);
  } else if (type == STANDARD_TYPE(Geom_Line)) {
    out.kind = EdgeConic::Kind::Line;
    out.start = basis->Value(first);
    out.end = basis->Value(last);
    out.start.Transform(place);
    out.end.Transform(place);
  }
  return out;
}

bool add_edge_extent(BoxExtent& x, const TopoDS_Edge& edge, int index, std::vector<MetCircle>* met) {
  x.tol = std::max(x.tol, BRep_Tool::Tolerance(edge));
  return BRep_Tool::Degenerated(edge) || add_conic(x, edge_conic(edge), index, edge, met);
}

void add_vertex_extent(BoxExtent& x, const TopoDS_Vertex& v) {
  x.tol = std::max(x.tol, BRep_Tool::Tolerance(v));
  x.add(BRep_Tool::Pnt(v));
}

void keep_box(BodyData::Extras& extras, const BoxExtent& x) {
  kept_box_of(x, extras.box, extras.box_diagonal);
  extras.box_ready = true;
}

std::optional<BodyReading> moved_reading(const BodyData& like, const gp_Trsf& t, const TopLoc_Location& from,
                                         const TopLoc_Location& far, double length) {
  const ElementTable& faces = like.elems(kind_index(ElemKind::Face));
  const ElementTable& edges = like.elems(kind_index(ElemKind::Edge));
  const ElementTable& vertices = like.elems(kind_index(ElemKind::Vertex));
  // Where the copy puts a place of the original; null for one it does not know.
  const gp_Trsf home;
  const gp_Trsf& there = far.Transformation();
  const auto place = [&](const TopLoc_Location& l) -> const gp_Trsf* {
    if (l.IsIdentity()) return &home;
    return l.IsEqual(from) ? &there : nullptr;
  };
  BodyReading out;
  BoxExtent x;
  for (int f = 1; f <= faces.Extent(); ++f) {
    TopLoc_Location loc;
    bool ruled = false;
    if (!face_surface(x, TopoDS::Face(faces(f)), loc, ruled) || !ruled) return std::nullopt;
  }
  for (int e = 1; e <= edges.Extent(); ++e) {
    const TopoDS_Edge& edge = TopoDS::Edge(edges(e));
    x.tol = std::max(x.tol, BRep_Tool::Tolerance(edge));
    if (BRep_Tool::Degenerated(edge)) continue;
    const gp_Trsf* at = place(edge.Location());
    if (!at) return std::nullopt;
    // The edge's first 3D curve, as BRep_Tool::Curve reads it, at home in the original and so in the copy.
    const BRep_Curve3D* curve = nullptr;
    for (const Handle(BRep_CurveRepresentation)& cr : static_cast<const BRep_TEdge*>(edge.TShape().get())->Curves())
      if (cr->IsCurve3D()) {
        curve = static_cast<const BRep_Curve3D*>(cr.get());
        break;
      }
    if (!curve || curve->Curve3D().IsNull() || !curve->Location().IsIdentity()) return std::nullopt;
    // An edge along the sweep ends at the far cap: the copy's runs over the new length.
    bool along = false;
    for (const TopoDS_Shape& v : children(*edge.TShape())) along = along || v.Location().IsEqual(from);
    const double first = along ? 0 : curve->First(), last = along ? length : curve->Last();
    if (first > last) return std::nullopt;
    const Handle(Geom_Curve) moved = Handle(Geom_Curve)::DownCast(curve->Curve3D()->Transformed(t));
    if (!add_conic(x, conic_of(moved, first, last, *at), e, edge, &out.met)) return std::nullopt;
  }
  for (int v = 1; v <= vertices.Extent(); ++v) {
    const TopoDS_Vertex& vx = TopoDS::Vertex(vertices(v));
    x.tol = std::max(x.tol, BRep_Tool::Tolerance(vx));
    const gp_Trsf* at = place(vx.Location());
    if (!at) return std::nullopt;
    // The copy's point, then moved by the vertex's place as BRep_Tool::Pnt moves it.
    gp_Pnt p = static_cast<const BRep_TVertex*>(vx.TShape().get())->Pnt().Transformed(t);
    if (!vx.Location().IsIdentity()) p = p.Transformed(*at);
    x.add(p);
    out.vertex_far = out.vertex_far || !host::within_reach(Point3{p.X(), p.Y(), p.Z()});
  }
  kept_box_of(x, out.box, out.box_diagonal);
  return out;
}

std::array<float, 6> BodyData::box(std::optional<std::vector<MetCircle>>* met) const {
  {
    std::lock_guard<std::mutex> lock(lazy_mutex());
    if (const Extras* x = extras_if(); x && x->box_ready) return x->box;
  }
  // The tables first: they are made under the same lock.
  const ElementTable& faces = elems(kind_index(ElemKind::Face));
  const ElementTable& edges = elems(kind_index(ElemKind::Edge));
  const ElementTable& vertices = elems(kind_index(ElemKind::Vertex));
  std::lock_guard<std::mutex> lock(lazy_mutex());
  Extras& x = extras();
  std::array<float, 6>& box = x.box;
  std::vector<MetCircle> circles;
  if (met && !x.box_ready) circles.reserve(static_cast<std::size_t>(edges.Extent()));
  if (!x.box_ready && !shape.IsNull())
    if (const std::optional<BoxExtent> exact = analytic_box(faces, edges, vertices, met ? &circles : nullptr)) {
      if (met) *met = std::move(circles);
      keep_box(x, *exact);
    }
  if (!x.box_ready) {
    Bnd_Box b;
    if (!shape.IsNull()) BRepBndLib::Add(shape, b, Standard_False);
    if (b.IsVoid()) {
      box = {1, 1, 1, 0, 0, 0};  // empty: holds no point
    } else {
      double lo[3], hi[3];
      Bnd_Box plain = b;
      plain.SetGap(0);
      plain.Get(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
      x.box_diagonal = gp_Pnt(lo[0], lo[1], lo[2]).Distance(gp_Pnt(hi[0], hi[1], hi[2]));
      b.Get(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
      constexpr float inf = std::numeric_limits<float>::infinity();
      for (int i = 0; i < 3; ++i) {
        box[i] = std::nextafter(static_cast<float>(lo[i]), -inf);
        box[3 + i] = std::nextafter(static_cast<float>(hi[i]), inf);
      }
    }
    x.box_ready = true;
  }
  return box;
}

double BodyData::box_diagonal() const {
  box();
  std::lock_guard<std::mutex> lock(lazy_mutex());
  return extras().box_diagonal;
}

double BodyData::face_share(int index, const gp_Pnt& about) const {
  const ElementTable& faces = elems(kind_index(ElemKind::Face));
  std::lock_guard<std::mutex> lock(lazy_mutex());
  Extras& x = extras();
  std::vector<double>& face_shares = x.face_shares;
  if (!x.share_origin.IsEqual(about, 0)) {
    x.share_origin = about;
    face_shares.clear();
  }
  if (face_shares.empty()) face_shares.assign(static_cast<std::size_t>(faces.Extent()), std::nan(""));
  double& share = face_shares[static_cast<std::size_t>(index - 1)];
  if (std::isnan(share)) share = volume_share(faces(index), about);
  return share;
}

void BodyData::set_face_shares(std::vector<double> shares, const gp_Pnt& about) const {
  std::lock_guard<std::mutex> lock(lazy_mutex());
  extras().share_origin = about;
  extras().face_shares = std::move(shares);
}

int BodyData::kept_shares(gp_Pnt& about) const {
  std::lock_guard<std::mutex> lock(lazy_mutex());
  const Extras* x = extras_if();
  if (!x) return 0;
  about = x->share_origin;
  return static_cast<int>(
      std::count_if(x->face_shares.begin(), x->face_shares.end(), [](double v) { return !std::isnan(v); }));
}

bool BodyData::face_proven(int index) const {
  if (checked) return true;
  std::lock_guard<std::mutex> lock(lazy_mutex());
  const Extras* x = extras_if();
  return x && index >= 1 && static_cast<std::size_t>(index) <= x->face_proven.size() &&
         x->face_proven[static_cast<std::size_t>(index - 1)];
}

void BodyData::set_faces_proven(std::vector<bool> proven) const {
  std::lock_guard<std::mutex> lock(lazy_mutex());
  extras().face_proven = std::move(proven);
}

void BodyData::set_volume(double v, bool exact) const {
  std::lock_guard<std::mutex> lock(lazy_mutex());
  volume_cache = v;
  volume_exact = exact;
}

void BodyData::set_prism_volume(const TopoDS_Shape& profile, const gp_Vec& vec) const {
  std::lock_guard<std::mutex> lock(lazy_mutex());
  prism_profile = profile;
  prism_vec = vec;
}

Body assemble(const TopoDS_Shape& shape, TopTools_IndexedMapOfShape (&maps)[kKinds],
              std::vector<ElemId> (&ids)[kKinds], ElemId next) {
  ElementTable tables[kKinds];
  for (int k = 0; k < kKinds; ++k) tables[k] = ElementTable(maps[k]);
  return assemble(shape, tables, ids, next);
}

namespace {

bool vertex_far(const ElementTable (&tables)[kKinds]) {
  const ElementTable& vertices = tables[kind_index(ElemKind::Vertex)];
  for (int i = 1; i <= vertices.Extent(); ++i) {
    const gp_Pnt p = BRep_Tool::Pnt(TopoDS::Vertex(vertices(i)));
    if (!host::within_reach(Point3{p.X(), p.Y(), p.Z()})) return true;
  }
  return false;
}

}  // namespace

Body assemble(const TopoDS_Shape& shape, ElementTable (&tables)[kKinds], std::vector<ElemId> (&ids)[kKinds],
              ElemId next, bool keep_tables) {
  auto d = std::make_shared<BodyData>();
  d->shape = shape;
  d->next = next;
  if (keep_tables)
    d->keep_tables(tables);
  else
    d->vertex_far = vertex_far(tables);
  bool ascending = true;
  for (int k = 0; k < kKinds; ++k) {
    d->ids[k] = IdList::of(std::move(ids[k]));
    for (const ElemId id : d->ids[k])
      if (id == 0 || id >= next) fail("Body", "element ids are not unique");
    ascending = ascending && std::adjacent_find(d->ids[k].begin(), d->ids[k].end(), std::greater_equal<>()) ==
                                 d->ids[k].end();
  }
  if (ascending) {
    // Unique within each kind; across kinds, a merge of the three finds a repeat.
    std::size_t at[kKinds] = {};
    for (ElemId last = 0;;) {
      int low = -1;
      for (int k = 0; k < kKinds; ++k)
        if (at[k] < d->ids[k].size() && (low < 0 || d->ids[k][at[k]] < d->ids[low][at[low]])) low = k;
      if (low < 0) break;
      const ElemId id = d->ids[low][at[low]++];
      if (id == last) fail("Body", "element ids are not unique");
      last = id;
    }
    return BodyAccess::make(std::move(d));
  }
  std::size_t total = 0;
  for (int k = 0; k < kKinds; ++k) total += d->ids[k].size();
  std::vector<IdPlace> where;
  where.reserve(total);
  for (int k = 0; k < kKinds; ++k)
    for (std::size_t i = 0; i < d->ids[k].size(); ++i) where.push_back({d->ids[k][i], k, static_cast<int>(i) + 1});
  std::sort(where.begin(), where.end(), [](const IdPlace& a, const IdPlace& b) { return a.id < b.id; });
  for (std::size_t i = 1; i < where.size(); ++i)
    if (where[i - 1].id == where[i].id) fail("Body", "element ids are not unique");
  d->where = SharedList<IdPlace>::of(std::move(where));
  return BodyAccess::make(std::move(d));
}

Body fresh_body(const TopoDS_Shape& shape, const std::vector<TopoDS_Shape>& leading) {
  if (shape.IsNull()) return Body();
  // Elements are stored in element order of the shape, with the orientation
  // they have in it; the leading shapes only decide the numbering.
  ElementTable maps[kKinds];
  map_elements(shape, maps);
  ElementTable lead[kKinds];
  bool ordered = !leading.empty();
  if (ordered) {
    for (const auto& l : leading) map_elements(l, lead);
    // Leading shapes that are not part of the shape would bring strangers:
    // the plain order is used then.
    for (int k = 0; k < kKinds && ordered; ++k)
      for (int i = 1; i <= lead[k].Extent() && ordered; ++i) ordered = maps[k].FindIndex(lead[k](i)) > 0;
  }
  // Numbered: the leading shapes' elements in their order, then the rest in
  // element order.
  std::vector<ElemId> ids[kKinds];
  ElemId next = 1;
  for (int k = 0; k < kKinds; ++k) {
    const int n = maps[k].Extent();
    int rest = ordered ? lead[k].Extent() : 0;
    ids[k].resize(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) {
      const int at = ordered ? lead[k].FindIndex(maps[k](i)) : 0;
      ids[k][static_cast<std::size_t>(i - 1)] = next + static_cast<ElemId>(at > 0 ? at : ++rest) - 1;
    }
    next += static_cast<ElemId>(n);
  }
  return assemble(shape, maps, ids, next);
}

Body same_structure(const Body& source, const TopoDS_Shape& shape, bool same_volume, const gp_Trsf* motion,
                    ElementTable (*tables)[kKinds]) {
  const BodyData& s = data(source);
  ElementTable walked[kKinds];
  ElementTable(&maps)[kKinds] = tables ? *tables : walked;
  if (!tables) {
    for (int k = 0; k < kKinds; ++k) maps[k].Reserve(s.ids[k].size());
    map_elements(shape, maps);
  }
  for (int k = 0; k < kKinds; ++k)
    if (static_cast<std::size_t>(maps[k].Extent()) != s.ids[k].size()) fail("Body", "the copied shape differs in structure");
  // The source's ids, unique and below its counter, index by index: its
  // lists are shared. A move is seldom asked for an element: its tables are
  // made again if it is; tables the caller made cost nothing to keep.
  auto d = std::make_shared<BodyData>();
  d->shape = shape;
  d->next = s.next;
  d->vertex_far = vertex_far(maps);
  if (tables) d->keep_tables(*tables);
  for (int k = 0; k < kKinds; ++k) d->ids[k] = s.ids[k];
  d->where = s.where;
  Body b = BodyAccess::make(std::move(d));
  if (!same_volume) return b;
  // Taken under the source's lock, given under the copy's: never both held.
  std::optional<double> volume;
  bool exact = false;
  TopoDS_Shape profile;
  gp_Vec vec;
  std::vector<double> shares;
  gp_Pnt about;
  std::vector<bool> proven;
  std::optional<Symmetry> symmetry;
  {
    std::lock_guard<std::mutex> lock(s.lazy_mutex());
    volume = s.volume_cache;
    exact = s.volume_exact;
    profile = s.prism_profile;
    vec = s.prism_vec;
    if (const BodyData::Extras* x = s.extras_if(); motion && x) {
      shares = x->face_shares;
      about = x->share_origin;
      proven = x->face_proven;
      symmetry = x->symmetry;
    }
  }
  // Same elements at another place: the same volume.
  if (volume) data(b).set_volume(*volume, exact);
  else if (!profile.IsNull()) data(b).set_prism_volume(profile, vec);
  // A rigid motion moves each face's share with the point it is about.
  if (!shares.empty()) data(b).set_face_shares(std::move(shares), about.Transformed(*motion));
  // Nor its symmetry, which moves with it.
  if (symmetry) data(b).extras().symmetry = Symmetry{symmetry->axis.Transformed(*motion), symmetry->angle};
  // Nor any face's validity.
  if (motion && s.checked) data(b).checked = true;
  else if (!proven.empty()) data(b).set_faces_proven(std::move(proven));
  return b;
}

// --- the identity engine ------------------------------------------------------

namespace {

// What an element looks like, for recognising one that an algorithm rebuilt
// without reporting it.
struct Look {
  int type = -1;
  gp_Pnt p[3];
  double area = 0;
  bool same(const Look& o) const {
    constexpr double tol = 1e-6;
    if (type != o.type || std::abs(area - o.area) > tol * std::max(1.0, std::abs(area))) return false;
    const bool straight = p[0].IsEqual(o.p[0], tol) && p[1].IsEqual(o.p[1], tol);
    const bool crossed = p[0].IsEqual(o.p[1], tol) && p[1].IsEqual(o.p[0], tol);
    return (straight || crossed) && p[2].IsEqual(o.p[2], tol);
  }
};

Look look_of(const TopoDS_Shape& s) {
  Look l;
  switch (s.ShapeType()) {
    case TopAbs_VERTEX:
      l.type = 0;
      l.p[0] = l.p[1] = l.p[2] = BRep_Tool::Pnt(TopoDS::Vertex(s));
      break;
    case TopAbs_EDGE: {
      BRepAdaptor_Curve c(TopoDS::Edge(s));
      l.type = 100 + static_cast<int>(c.GetType());
      l.p[0] = c.Value(c.FirstParameter());
      l.p[1] = c.Value(c.LastParameter());
      l.p[2] = c.Value((c.FirstParameter() + c.LastParameter()) / 2);
      break;
    }
    case TopAbs_FACE: {
      BRepAdaptor_Surface a(TopoDS::Face(s), false);
      l.type = 200 + static_cast<int>(a.GetType());
      GProp_GProps g;
      BRepGProp::SurfaceProperties(s, g);
      l.area = g.Mass();
      l.p[0] = l.p[1] = l.p[2] = g.CentreOfMass();
      break;
    }
    default: break;
  }
  return l;
}

}  // namespace

void rematch_lost(const std::vector<const Body*>& inputs, const TopTools_IndexedMapOfShape (&rmap)[kKinds],
                  std::vector<std::vector<ElemRef>> (&sources)[kKinds], std::vector<ElemRef>& deleted) {
  if (deleted.empty()) return;
  for (int k = 0; k < kKinds; ++k) {
    std::vector<int> orphans;
    for (std::size_t i = 0; i < sources[k].size(); ++i)
      if (sources[k][i].empty()) orphans.push_back(static_cast<int>(i));
    if (orphans.empty()) continue;
    std::vector<std::optional<Look>> looks(orphans.size());
    for (auto it = deleted.begin(); it != deleted.end() && !orphans.empty();) {
      const Body& in = *inputs[it->input];
      if (in.kind(it->id) != kind_at(k)) {
        ++it;
        continue;
      }
      const Look lost = look_of(in.element(it->id));
      bool found = false;
      for (std::size_t j = 0; j < orphans.size(); ++j) {
        if (!looks[j]) looks[j] = look_of(rmap[k](orphans[j] + 1));
        if (!looks[j]->same(lost)) continue;
        sources[k][static_cast<std::size_t>(orphans[j])].push_back(*it);
        orphans.erase(orphans.begin() + static_cast<std::ptrdiff_t>(j));
        looks.erase(looks.begin() + static_cast<std::ptrdiff_t>(j));
        found = true;
        break;
      }
      it = found ? deleted.erase(it) : it + 1;
    }
  }
}

namespace {

// Where a piece lies on the geometry it shares with the other pieces of its
// source: the lowest parameters of a face, the first parameter of an edge.
std::pair<double, double> param_place(const TopoDS_Shape& s) {
  if (s.ShapeType() == TopAbs_FACE) {
    double u0, u1, v0, v1;
    BRepTools::UVBounds(TopoDS::Face(s), u0, u1, v0, v1);
    return {u0, v0};
  }
  if (s.ShapeType() == TopAbs_EDGE) {
    double f, l;
    BRep_Tool::Range(TopoDS::Edge(s), f, l);
    return {f, l};
  }
  return {0.0, 0.0};
}

}  // namespace

OpResult trace(const std::vector<const Body*>& inputs, const TopoDS_Shape& result, const ImageFn& images) {
  TopTools_IndexedMapOfShape rmap[kKinds];
  std::vector<std::vector<ElemRef>> sources[kKinds];
  map_elements(result, rmap);
  for (int k = 0; k < kKinds; ++k) sources[k].resize(static_cast<std::size_t>(rmap[k].Extent()));

  History hist;
  TopTools_ListOfShape imgs;
  for (std::size_t in = 0; in < inputs.size(); ++in) {
    const BodyData& b = data(*inputs[in]);
    for (int k = 0; k < kKinds; ++k) {
      // Ascending id within the input, so that every source list ends up
      // ordered blank-then-tools, ascending id.
      std::vector<std::pair<ElemId, int>> order;
      order.reserve(b.ids[k].size());
      for (std::size_t i = 0; i < b.ids[k].size(); ++i) order.emplace_back(b.ids[k][i], static_cast<int>(i) + 1);
      std::sort(order.begin(), order.end());
      for (const auto& [id, idx] : order) {
        imgs.Clear();
        images(b.elems(k)(idx), imgs);
        bool any = false;
        for (const auto& img : imgs) {
          if (img.ShapeType() != kShapeType[k]) continue;
          const int r = rmap[k].FindIndex(img);
          if (r == 0) continue;
          auto& src = sources[k][r - 1];
          const ElemRef ref{in, id};
          if (src.empty() || src.back() != ref) src.push_back(ref);
          any = true;
        }
        if (!any) hist.deleted.push_back({in, id});
      }
    }
  }

  rematch_lost(inputs, rmap, sources, hist.deleted);

  // Pieces of one source element are ranked by where they lie on its
  // geometry (parameters, which move with the part), not by the result's
  // element order, which OpenCASCADE may give differently wherever the part
  // stands. Kept ids first: the first piece of a blank element takes its id.
  const ElemId base = inputs.empty() ? 1 : inputs[0]->next_id();
  std::vector<ElemId> ids[kKinds];
  std::vector<std::pair<double, double>> place[kKinds];
  for (int k = 0; k < kKinds; ++k) {
    std::map<ElemRef, int> pieces;
    for (const auto& src : sources[k])
      if (!src.empty()) ++pieces[src.front()];
    place[k].assign(sources[k].size(), {0.0, 0.0});
    for (std::size_t i = 0; i < sources[k].size(); ++i)
      if (!sources[k][i].empty() && pieces[sources[k][i].front()] > 1) place[k][i] = param_place(rmap[k](static_cast<int>(i) + 1));
  }
  struct Pending {
    int group;  // 0: has an origin, 1: none
    std::size_t input;
    ElemId src;
    int kind;
    std::pair<double, double> place;
    int index;
    bool operator<(const Pending& o) const {
      return std::tie(group, input, src, kind, place, index) < std::tie(o.group, o.input, o.src, o.kind, o.place, o.index);
    }
  };
  std::vector<Pending> pending;
  std::unordered_map<ElemId, bool> used;
  for (int k = 0; k < kKinds; ++k) {
    ids[k].assign(sources[k].size(), 0);
    std::map<ElemId, std::size_t> keeper;  // blank id -> the piece that keeps it
    for (std::size_t i = 0; i < sources[k].size(); ++i) {
      const auto& src = sources[k][i];
      if (src.empty() || src.front().input != 0) continue;
      auto [it, fresh] = keeper.emplace(src.front().id, i);
      if (!fresh && place[k][i] < place[k][it->second]) it->second = i;
    }
    for (std::size_t i = 0; i < sources[k].size(); ++i) {
      const auto& src = sources[k][i];
      if (!src.empty() && src.front().input == 0 && keeper[src.front().id] == i &&
          used.emplace(src.front().id, true).second) {
        ids[k][i] = src.front().id;
        continue;
      }
      if (src.empty())
        pending.push_back({1, 0, 0, k, {0.0, 0.0}, static_cast<int>(i)});
      else
        pending.push_back({0, src.front().input, src.front().id, k, place[k][i], static_cast<int>(i)});
    }
  }
  std::sort(pending.begin(), pending.end());
  ElemId next = base;
  for (const auto& p : pending) ids[p.kind][static_cast<std::size_t>(p.index)] = next++;

  for (int k = 0; k < kKinds; ++k)
    for (std::size_t i = 0; i < ids[k].size(); ++i)
      hist.elements.push_back({ids[k][i], kind_at(k), std::move(sources[k][i])});
  std::sort(hist.elements.begin(), hist.elements.end(),
            [](const Origin& a, const Origin& b) { return a.id < b.id; });
  std::sort(hist.deleted.begin(), hist.deleted.end());

  Body body = assemble(result, rmap, ids, next);
  return {std::move(body), std::move(hist)};
}

History new_history(const BodyData& d) {
  History h;
  h.elements.reserve(d.ids[0].size() + d.ids[1].size() + d.ids[2].size());
  for (int k = 0; k < kKinds; ++k)
    for (ElemId id : d.ids[k]) h.elements.push_back({id, kind_at(k), {}});
  std::sort(h.elements.begin(), h.elements.end(), [](const Origin& a, const Origin& c) { return a.id < c.id; });
  return h;
}

History identity_history(const Body& b) {
  History h;
  const BodyData& d = data(b);
  for (int k = 0; k < kKinds; ++k)
    for (ElemId id : d.ids[k]) h.elements.push_back({id, kind_at(k), {ElemRef{0, id}}});
  std::sort(h.elements.begin(), h.elements.end(), [](const Origin& a, const Origin& c) { return a.id < c.id; });
  return h;
}

TopoDS_Shape normalise_solids(const TopoDS_Shape& s, bool* only_solids) {
  if (only_solids) *only_solids = true;
  if (s.IsNull()) return s;
  if (s.ShapeType() == TopAbs_SOLID) return s;
  std::vector<TopoDS_Shape> solids;
  for (TopExp_Explorer ex(s, TopAbs_SOLID); ex.More(); ex.Next()) solids.push_back(ex.Current());
  if (only_solids) {
    TopExp_Explorer loose_faces(s, TopAbs_FACE, TopAbs_SOLID);
    TopExp_Explorer loose_edges(s, TopAbs_EDGE, TopAbs_FACE);
    *only_solids = !solids.empty() && !loose_faces.More() && !loose_edges.More();
  }
  if (solids.size() == 1) return solids.front();
  if (solids.empty()) return TopoDS_Shape();
  BRep_Builder bb;
  TopoDS_Compound c;
  bb.MakeCompound(c);
  for (const auto& so : solids) bb.Add(c, so);
  return c;
}

void fail(std::string_view op, std::string_view reason) {
  throw host::ActionError(std::string(op) + " failed: " + std::string(reason));
}

void volume_props(const TopoDS_Shape& s, GProp_GProps& g, bool exact) {
  if (exact)
    BRepGProp::VolumeProperties(s, g, 1e-9);
  else
    BRepGProp::VolumeProperties(s, g);
}
double volume_share(const TopoDS_Shape& face, const gp_Pnt& about) {
  // As BRepGProp's plain integration takes each face of a shape, but about a point of ours.
  if (face.Orientation() != TopAbs_FORWARD && face.Orientation() != TopAbs_REVERSED) return 0;
  const TopoDS_Face& f = TopoDS::Face(face);
  TopLoc_Location l;
  if (BRep_Tool::Surface(f, l).IsNull()) return 0;
  // A cylinder's walk along its edges costs a fraction of the integration over a face a fitted curve bounds.
  if (const std::optional<double> share = cylinder_share(f, about))
    return f.Orientation() == TopAbs_REVERSED ? -*share : *share;
  BRepGProp_Face bf;
  bf.Load(f);
  BRepGProp_Vinert g;
  g.SetLocation(about);
  if (f.NbChildren() == 0) {
    g.Perform(bf);
  } else {
    BRepGProp_Domain bd(f);
    g.Perform(bf, bd);
  }
  return g.Mass();
}

void surface_props(const TopoDS_Shape& s, GProp_GProps& g) { BRepGProp::SurfaceProperties(s, g, 1e-9); }

TopLoc_Location own_frame(const TopoDS_Shape& s) {
  TopTools_ListOfShape one;
  one.Append(s);
  const gp_Trsf t = local_frame(one, TopTools_ListOfShape(), nullptr);
  return t.Form() == gp_Identity ? TopLoc_Location() : TopLoc_Location(t);
}

TopoDS_Shape in_own_frame(const TopoDS_Shape& s) { return s.Moved(own_frame(s)); }

bool valid_shape(const TopoDS_Shape& s) {
  return analysed_valid(in_own_frame(s));
}

bool valid_changes(const TopoDS_Shape& s, const std::vector<const Body*>& inputs) {
  return valid_changes(s, [&](int, const TopoDS_Shape& f) {
    return std::any_of(inputs.begin(), inputs.end(), [&](const Body* b) { return b->id_of(f) != 0; });
  });
}

bool valid_changes(const TopoDS_Shape& s, const std::function<bool(int, const TopoDS_Shape&)>& known) {
  // A face the inputs already had (the same TShape at the same place) has
  // the same wires, edges and vertices: it was valid then and still is. So
  // only the new faces are checked; the shells are checked for closure and
  // orientation, solids with cavities as a whole. A new planar face bounded
  // by lines and arcs (a flange face with its bolt holes) has its wires
  // checked exactly in its plane and only its edges by BRepCheck_Analyzer:
  // classifying every hole against every other is what makes the analyser
  // slow on such faces. Every other new face goes to the analyser whole.
  BRep_Builder bb;
  TopoDS_Compound fresh;
  bb.MakeCompound(fresh);
  bool any = false;
  TopTools_IndexedMapOfShape faces, edges;
  TopExp::MapShapes(s, TopAbs_FACE, faces);
  for (int i = 1; i <= faces.Extent(); ++i) {
    const TopoDS_Shape& f = faces(i);
    if (known(i, f)) continue;
    if (planar_face_exactly_valid(TopoDS::Face(f))) {
      TopExp::MapShapes(f, TopAbs_EDGE, edges);
      continue;
    }
    bb.Add(fresh, f);
    any = true;
  }
  for (int i = 1; i <= edges.Extent(); ++i) {
    bb.Add(fresh, edges(i));
    any = true;
  }
  if (any && !analysed_valid(in_own_frame(fresh))) return false;
  return shells_valid(s);
}

bool valid_faces(const TopoDS_Shape& s, const std::vector<TopoDS_Shape>& faces) {
  BRep_Builder bb;
  TopoDS_Compound c;
  bb.MakeCompound(c);
  for (const auto& f : faces) bb.Add(c, f);
  if (!faces.empty() && !analysed_valid(in_own_frame(c))) return false;
  return shells_valid(s);
}

namespace {

// Every solid of s with its box and its plain volume, integrated about the box's centre.
template <class Each>
void each_solid(const TopoDS_Shape& s, Each each) {
  for (TopExp_Explorer ex(s, TopAbs_SOLID); ex.More(); ex.Next()) {
    Bnd_Box box;
    BRepBndLib::Add(ex.Current(), box, Standard_False);
    GProp_GProps g(box.IsVoid() ? gp_Pnt() : gp_Pnt((box.CornerMin().XYZ() + box.CornerMax().XYZ()) / 2));
    BRepGProp::VolumeProperties(ex.Current(), g);
    each(ex.Current(), box, g.Mass());
  }
}

// A solid no thicker than tol::typed: twice its volume over its area. Only
// a solid whose volume is small for its box is measured: one that thin holds
// less than tol::typed times its box's area.
double box_area(const Bnd_Box& box) {
  const gp_XYZ size = box.CornerMax().XYZ() - box.CornerMin().XYZ();
  return 2 * (size.X() * size.Y() + size.Y() * size.Z() + size.Z() * size.X());
}

bool thinner_than_typed(const TopoDS_Shape& solid, const Bnd_Box& box, double volume) {
  if (box.IsVoid()) return false;
  if (volume >= host::tol::typed * box_area(box)) return false;
  GProp_GProps g;
  BRepGProp::SurfaceProperties(solid, g);
  return g.Mass() > 0 && 2 * volume < host::tol::typed * g.Mass();
}

}  // namespace

void check_volume(std::string_view op, const TopoDS_Shape& s) {
  each_solid(s, [&](const TopoDS_Shape& solid, const Bnd_Box& box, double volume) {
    if (volume < 0) fail(op, "the result is inside out");
    if (!(volume > 0)) fail(op, "the result has no volume");
    if (thinner_than_typed(solid, box, volume)) fail(op, kThinPiece);
  });
}

void check_turned_volume(std::string_view op, const TopoDS_Shape& s, const gp_Ax1& ax, double angle,
                         const TopTools_DataMapOfShapeShape& meridians) {
  for (TopExp_Explorer ex(s, TopAbs_SOLID); ex.More(); ex.Next()) {
    Bnd_Box box;
    BRepBndLib::Add(ex.Current(), box, Standard_False);
    // Twice the thin limit: far beyond what the two integrations differ by.
    const std::optional<double> v = turned_volume(ex.Current(), ax, angle, meridians);
    if (!v || box.IsVoid() || !(*v >= 2 * host::tol::typed * box_area(box))) check_volume(op, ex.Current());
  }
}

void check_thickness(std::string_view op, const TopoDS_Shape& s, double least) {
  // One solid that holds twice what the limit allows its box is far from thin.
  TopExp_Explorer ex(s, TopAbs_SOLID);
  if (least > 0 && ex.More()) {
    const TopoDS_Shape only = ex.Current();
    ex.Next();
    Bnd_Box box;
    if (!ex.More()) BRepBndLib::Add(only, box, Standard_False);
    if (!box.IsVoid() && least >= 2 * host::tol::typed * box_area(box)) return;
  }
  each_solid(s, [&](const TopoDS_Shape& solid, const Bnd_Box& box, double volume) {
    if (thinner_than_typed(solid, box, std::abs(volume))) fail(op, kThinPiece);
  });
}

void check_solid_result(std::string_view op, const TopoDS_Shape& s) {
  check_result(op, s);
  check_volume(op, s);
}

bool shells_valid(const TopoDS_Shape& s) {
  for (TopExp_Explorer ex(s, TopAbs_SOLID); ex.More(); ex.Next()) {
    int shells = 0;
    for (TopExp_Explorer sh(ex.Current(), TopAbs_SHELL); sh.More(); sh.Next()) {
      ++shells;
      BRepCheck_Shell check(TopoDS::Shell(sh.Current()));
      if (check.Closed() != BRepCheck_NoError || check.Orientation() != BRepCheck_NoError) return false;
    }
    if (shells == 0) return false;
    if (shells > 1 && !analysed_valid(in_own_frame(ex.Current()))) return false;
  }
  return true;
}

}  // namespace detail

}  // namespace host::geom
