// Geometry inquiries.
#include "host/geom/inquiry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepGProp.hxx>
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <ElSLib.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomAdaptor_SurfaceOfRevolution.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <OSD_Parallel.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>
#include <gp_Circ.hxx>
#include <gp_Cone.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Lin.hxx>
#include <gp_Pln.hxx>
#include <gp_Torus.hxx>

#include "host/nearest.hpp"
#include "body_internal.hpp"
#include "ops_internal.hpp"

namespace host::geom {

using namespace detail;

namespace {

// An analytic view of a face's surface: surfaces of revolution of circles
// and lines count as the torus, cylinder, cone or plane they are.
struct SurfaceView {
  // Tells which one of the members below is filled; for another type they keep their defaults and
  // must not be read.
  GeomAbs_SurfaceType type = GeomAbs_OtherSurface;
  gp_Pln plane;
  gp_Cylinder cylinder;
  gp_Torus torus;
  gp_Cone cone;
};

template <class Adaptor>
void fill_view(const Adaptor& a, SurfaceView& v) {
  // Both adaptors used here offer the same accessors, which raise when asked for a type the
  // surface is not; the type therefore has to be read before one is called.
  v.type = a.GetType();
  switch (v.type) {
    case GeomAbs_Plane: v.plane = a.Plane(); break;
    case GeomAbs_Cylinder: v.cylinder = a.Cylinder(); break;
    case GeomAbs_Torus: v.torus = a.Torus(); break;
    case GeomAbs_Cone: v.cone = a.Cone(); break;
    default: break;
  }
}

SurfaceView surface_view(const TopoDS_Face& f) {
  SurfaceView v;
  // The false leaves out the face's parameter bounds, which neither the type nor the analytic form
  // needs.
  BRepAdaptor_Surface s(f, false);
  fill_view(s, v);
  if (v.type == GeomAbs_SurfaceOfRevolution) {
    try {
      // This adaptor classifies the surface by its profile: a line parallel to the axis, for one,
      // reads as a cylinder.
      GeomAdaptor_SurfaceOfRevolution rev(s.BasisCurve(), s.AxeOfRevolution());
      fill_view(rev, v);
    } catch (const Standard_Failure&) {
      // The failure may come after fill_view has already set the type, so the type is put back and
      // no half-filled member gets read.
      v.type = GeomAbs_SurfaceOfRevolution;
    }
  }
  return v;
}

// full may be null, and is left untouched when the edge is no circle.
bool is_circle(const TopoDS_Edge& e, bool* full) {
  BRepAdaptor_Curve c(e);
  if (c.GetType() != GeomAbs_Circle) return false;
  // A circle's parameter is its angle in radians, so a half arc spans pi and fails, while a closed
  // one may miss 2 pi by the parametric tolerance.
  if (full) *full = c.LastParameter() - c.FirstParameter() >= 2 * M_PI - Precision::PConfusion();
  return true;
}

bool edge_matches(const TopoDS_Edge& e, SelType t) {
  switch (t) {
    case SelType::Edge3d: return true;
    case SelType::Arc3d: return is_circle(e, nullptr);
    // Arc3d takes circles of any span, so a full circle matches both types, an open arc only
    // Arc3d.
    case SelType::Circle3d: {
      bool full = false;
      return is_circle(e, &full) && full;
    }
    default: return false;
  }
}

bool face_matches(const TopoDS_Face& f, SelType t) {
  // Answered before the surface is read, as any face will do.
  if (t == SelType::Face) return true;
  const GeomAbs_SurfaceType st = surface_view(f).type;
  switch (t) {
    case SelType::Plane: return st == GeomAbs_Plane;
    case SelType::Cylinder: return st == GeomAbs_Cylinder;
    case SelType::Torus: return st == GeomAbs_Torus;
    case SelType::Cone: return st == GeomAbs_Cone;
    default: return false;
  }
}

// The element where the body is asked: moved alone, as it lies in the body moved whole.
TopoDS_Shape element_at(const Body& b, ElemId id, const TopLoc_Location& at) {
  return at.IsIdentity() ? b.element(id) : b.element(id).Moved(at);
}

bool matches(const Body& b, ElemId id, SelType t, const TopLoc_Location& at) {
  // An id the body has no kind for matches nothing. Hidden edges never match an edge type; faces
  // have no such test.
  const auto k = b.kind(id);
  if (!k) return false;
  if (*k == ElemKind::Edge)
    return seltype_is_edge(t) && !b.is_hidden(id) && edge_matches(TopoDS::Edge(element_at(b, id, at)), t);
  if (*k == ElemKind::Face) return seltype_is_face(t) && face_matches(TopoDS::Face(element_at(b, id, at)), t);
  return false;
}

std::optional<TopoDS_Face> face_of(const Body& b, ElemId id, const TopLoc_Location& at) {
  // An id of no kind compares unequal as well, so unknown ids and edges both end here.
  if (b.kind(id) != ElemKind::Face) return std::nullopt;
  return TopoDS::Face(element_at(b, id, at));
}

// Hidden edges count as absent, so every inquiry that goes through here gives its empty answer for
// them.
std::optional<TopoDS_Edge> edge_of(const Body& b, ElemId id, const TopLoc_Location& at) {
  if (b.kind(id) != ElemKind::Edge || b.is_hidden(id)) return std::nullopt;
  return TopoDS::Edge(element_at(b, id, at));
}

// Runs an inquiry that must not raise: kernel exceptions give the fallback.
template <class F, class R>
auto quiet(F&& f, R fallback) -> R {
  // Only kernel failures are turned into the fallback; other exceptions, such as a failed
  // allocation, pass through.
  try {
    return f();
  } catch (const Standard_Failure&) {
    return fallback;
  }
}

// The distance from p to a box (0 inside it or for a void or open box).
double box_distance(const Bnd_Box& box, const gp_Pnt& p) {
  // Zero is a lower bound that rules nothing out, so nearest still measures an element whose box
  // tells nothing.
  if (box.IsVoid() || box.IsOpen()) return 0.0;
  double lo[3], hi[3];
  box.Get(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
  const double q[3] = {p.X(), p.Y(), p.Z()};
  double sum = 0;
  for (int k = 0; k < 3; ++k) {
    // Along each axis only the overshoot counts: for a box from 0 to 10 on all axes and p =
    // (13,-4,5) the parts are 3, 4 and 0, so the distance is 5.
    const double d = q[k] < lo[k] ? lo[k] - q[k] : q[k] > hi[k] ? q[k] - hi[k] : 0.0;
    sum += d * d;
  }
  return std::sqrt(sum);
}

// The point of a planar or cylindrical face nearest to p when the point of the
// whole surface nearest to p lies on the face (inside or on its boundary, as
// BRepExtrema classifies it): then no point of the face's edges is nearer.
// Otherwise (or for other surfaces) nullopt.
std::optional<gp_Pnt> nearest_on_face(const TopoDS_Face& f, const gp_Pnt& p) {
  // Built without the face's bounds: the point is found on the whole surface first and tested
  // against the face's loops below.
  const BRepAdaptor_Surface s(f, Standard_False);
  double u = 0, v = 0;
  switch (s.GetType()) {
    case GeomAbs_Plane: ElSLib::Parameters(s.Plane(), p, u, v); break;
    case GeomAbs_Cylinder: {
      const gp_Cylinder c = s.Cylinder();
      // On the axis every point of a circle is nearest.
      if (gp_Lin(c.Axis()).Distance(p) <= Precision::Confusion()) return std::nullopt;
      ElSLib::Parameters(c, p, u, v);
      break;
    }
    default: return std::nullopt;
  }
  BRepClass_FaceClassifier fc;
  fc.Perform(f, gp_Pnt2d(u, v), BRep_Tool::Tolerance(f));
  // Off the face, the nearest point lies on its boundary, which is left to the general distance
  // measure in nearest.
  if (fc.State() != TopAbs_IN && fc.State() != TopAbs_ON) return std::nullopt;
  return s.Value(u, v);
}

// The outer loop of a face, as BRepTools::OuterWire finds it: on a plane
// whose loops are each one full circle, the loop of the one largest circle,
// which holds the others (the bounds OuterWire compares cost more than the
// rest of a face's inquiry: a pipe's ends are such faces).
TopoDS_Wire outer_wire(const TopoDS_Face& f) {
  TopLoc_Location l;
  // Only the type is wanted, so the overload that hands the location back separately is used and
  // no moved copy of the surface is made.
  if (Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(f, l)).IsNull()) return BRepTools::OuterWire(f);
  TopoDS_Wire largest;
  // Lies below any radius, so the first circle always becomes the largest.
  double radius = -1;
  bool tie = false;
  int loops = 0;
  for (TopoDS_Iterator it(f); it.More(); it.Next(), ++loops) {
    // Anything but a wire of exactly one full circle ends the shortcut, since comparing radii says
    // nothing about other loops.
    if (it.Value().ShapeType() != TopAbs_WIRE) return BRepTools::OuterWire(f);
    TopoDS_Iterator e(it.Value());
    if (!e.More() || e.Value().ShapeType() != TopAbs_EDGE) return BRepTools::OuterWire(f);
    const EdgeConic c = edge_conic(TopoDS::Edge(e.Value()));
    e.Next();
    if (e.More() || !c.full_circle())
      return BRepTools::OuterWire(f);
    const double r = c.circle.Radius();
    // Two equal largest circles cannot be told apart by radius. Radii 3, 5, 5 end as a tie, while
    // 5, 5, 8 do not, as the larger circle clears the flag.
    if (std::abs(r - radius) <= Precision::Confusion()) tie = true;
    if (r > radius + Precision::Confusion()) {
      largest = TopoDS::Wire(it.Value());
      radius = r;
      tie = false;
    }
  }
  // With fewer than two loops there is nothing to compare, and a tie has no answer here, so both
  // go to the kernel.
  return loops < 2 || tie ? BRepTools::OuterWire(f) : largest;
}

}  // namespace

// --- selection ------------------------------------------------------------------

std::vector<ElemId> elements(const Body& body, SelType type, const TopLoc_Location& at) {
  // A type that is neither face nor edge gives an empty list. The ids keep the order of body.ids,
  // on which nearest relies to settle ties.
  std::vector<ElemId> out;
  ElemKind kind;
  if (seltype_is_face(type))
    kind = ElemKind::Face;
  else if (seltype_is_edge(type))
    kind = ElemKind::Edge;
  else
    return out;
  for (ElemId id : body.ids(kind))
    if (matches(body, id, type, at)) out.push_back(id);
  return out;
}

// The type does not depend on where the body stands, so no location is asked for.
bool is_of_type(const Body& body, ElemId id, SelType type) { return matches(body, id, type, {}); }

std::vector<ElemId> faces_of_edge(const Body& body, ElemId edge, SelType type, const TopLoc_Location& at) {
  std::vector<ElemId> out;
  // Which faces bound the edge is the same wherever the body stands; only their kinds are asked at.
  const auto e = edge_of(body, edge, {});
  if (!e || !seltype_is_face(type)) return out;
  for (ElemId f : body.ids(ElemKind::Face)) {
    for (TopExp_Explorer ex(body.element(f), TopAbs_EDGE); ex.More(); ex.Next()) {
      // IsSame ignores orientation, which is needed because two neighbouring faces usually use
      // their common edge in opposite directions.
      if (!ex.Current().IsSame(*e)) continue;
      if (matches(body, f, type, at)) out.push_back(f);
      // Ends this face whether its type matched or not, so a face that meets the edge twice is
      // listed once.
      break;
    }
  }
  return out;
}

// Gives the outer loop's edges first, then those of the other loops in stored order. An id that is
// no face, or a type that is no edge type, gives an empty list.
std::vector<ElemId> edges_of_face(const Body& body, ElemId face, SelType type, const TopLoc_Location& at) {
  std::vector<ElemId> out;
  const auto f = face_of(body, face, at);
  if (!f || !seltype_is_edge(type)) return out;
  const TopoDS_Wire outer = outer_wire(*f);
  std::vector<TopoDS_Wire> loops;
  if (!outer.IsNull()) loops.push_back(outer);
  // The outer loop is skipped here because it already stands first; if it was null, every loop is
  // added now.
  for (TopoDS_Iterator it(*f); it.More(); it.Next())
    if (it.Value().ShapeType() == TopAbs_WIRE && !it.Value().IsSame(outer)) loops.push_back(TopoDS::Wire(it.Value()));
  // An edge of the moved face is the body's own edge moved by at: moved back, it is found by its id.
  const TopLoc_Location back = at.Inverted();
  auto take = [&](const TopoDS_Shape& e) {
    const ElemId id = body.id_of(at.IsIdentity() ? e : e.Moved(back));
    // Id 0 means the body does not know the edge. Dropping repeats lets the two passes over a loop
    // below overlap freely.
    if (id == 0 || std::find(out.begin(), out.end(), id) != out.end()) return;
    if (matches(body, id, type, at)) out.push_back(id);
  };
  for (const auto& w : loops) {
    // A loop of one edge is that edge (the explorer's setting up would read the face's bounds).
    TopoDS_Iterator e(w);
    const TopoDS_Shape first = e.More() ? e.Value() : TopoDS_Shape();
    if (e.More()) e.Next();
    if (!first.IsNull() && !e.More()) {
      take(first);
      continue;
    }
    for (BRepTools_WireExplorer wx(w, *f); wx.More(); wx.Next()) take(wx.Current());
    // The wire explorer follows connected edges and can stop before it has met them all; this
    // second pass adds what it left, after the ordered ones.
    for (TopExp_Explorer ex(w, TopAbs_EDGE); ex.More(); ex.Next()) take(ex.Current());
  }
  return out;
}

namespace {

// Every full circle edge with its record, in one pass over the edges.
std::vector<std::pair<ElemId, CircleRec>> read_circles(const Body& body, const TopLoc_Location& at) {
  std::vector<std::pair<ElemId, CircleRec>> out;
  for (ElemId id : body.ids(ElemKind::Edge)) {
    // Each edge has its own guard, so a kernel failure costs that one edge and the others are
    // still read. The returned 0 only gives quiet a value to pass on.
    quiet(
        [&] {
          const EdgeConic c = edge_conic(TopoDS::Edge(element_at(body, id, at)));
          if (!c.full_circle()) return 0;
          // A seam is hidden: asked only of the full circles.
          if (body.is_hidden(id)) return 0;
          const gp_Circ& ci = c.circle;
          out.emplace_back(id, CircleRec{ci.Location(), ci.Axis().Direction(), ci.Radius()});
          return 0;
        },
        0);
  }
  return out;
}

// Whether the face lies on a plane, as a face of SelType::Plane: told by its
// surface's own type where that settles it, else by the surface's view.
bool on_plane(const TopoDS_Face& f) {
  // The location is not used: moving a surface does not change its type.
  TopLoc_Location l;
  const Handle(Geom_Surface)& s = BRep_Tool::Surface(f, l);
  if (!s.IsNull()) {
    const Handle(Standard_Type)& type = s->DynamicType();
    if (type == STANDARD_TYPE(Geom_Plane)) return true;
    // None of these can be a plane, so the costlier view is spared. Other types, such as a surface
    // of revolution, still need it, as a line turned square about an axis makes a plane.
    if (type == STANDARD_TYPE(Geom_CylindricalSurface) || type == STANDARD_TYPE(Geom_ToroidalSurface) ||
        type == STANDARD_TYPE(Geom_ConicalSurface) || type == STANDARD_TYPE(Geom_SphericalSurface))
      return false;
  }
  return surface_view(f).type == GeomAbs_Plane;
}

// The circles on a plane face, in the order edges_of_face gives its full
// circles, by their index in `circles` (the body's full circles): when each
// of its loops is one edge, straight from the loops; nullopt otherwise.
std::optional<std::vector<std::uint32_t>> circles_of_loops(const Body& body, const TopoDS_Face& f,
                                                           const std::vector<std::pair<ElemId, CircleRec>>& circles) {
  // f must be the body's face where the body itself stands, as its edges are looked up by id
  // without being moved back.
  const TopoDS_Wire outer = outer_wire(f);
  std::vector<TopoDS_Shape> edges;
  const auto loop = [&](const TopoDS_Shape& w) {
    TopoDS_Iterator e(w);
    // An empty loop adds nothing and is no obstacle. A second edge makes the result false and the
    // whole shortcut is given up, so edges collected up to then do no harm.
    if (!e.More()) return true;
    edges.push_back(e.Value());
    e.Next();
    return !e.More();
  };
  if (!outer.IsNull() && !loop(outer)) return std::nullopt;
  for (TopoDS_Iterator it(f); it.More(); it.Next())
    if (it.Value().ShapeType() == TopAbs_WIRE && !it.Value().IsSame(outer) && !loop(it.Value())) return std::nullopt;
  // Holds positions in circles, not ids, so that list must not be reordered while the result is in
  // use.
  std::vector<std::uint32_t> on;
  for (const TopoDS_Shape& e : edges) {
    const ElemId id = body.id_of(e);
    const auto c = std::find_if(circles.begin(), circles.end(), [&](const auto& x) { return x.first == id; });
    const auto i = static_cast<std::uint32_t>(c - circles.begin());
    // Edges that are not full circles, or are hidden, have no record in circles and are passed
    // over.
    if (id != 0 && c != circles.end() && std::find(on.begin(), on.end(), i) == on.end()) on.push_back(i);
  }
  return on;
}

std::vector<std::pair<ElemId, std::vector<std::uint32_t>>> read_planes(
    const Body& body, const std::vector<std::pair<ElemId, CircleRec>>& circles) {
  std::vector<std::pair<ElemId, std::vector<std::uint32_t>>> out;
  // Each plane face gets an entry, even one without circles. The faces are taken unmoved, since
  // indices do not depend on the placement.
  for (ElemId f : body.ids(ElemKind::Face)) {
    const TopoDS_Face face = TopoDS::Face(body.element(f));
    if (!on_plane(face)) continue;
    if (auto on = circles_of_loops(body, face, circles)) {
      out.emplace_back(f, std::move(*on));
      continue;
    }
    // Reached when some loop has several edges: the general walk then gives the circles in the
    // same order.
    std::vector<std::uint32_t> on;
    for (ElemId e : edges_of_face(body, f, SelType::Circle3d)) {
      const auto c = std::find_if(circles.begin(), circles.end(), [&](const auto& x) { return x.first == e; });
      // A circle without a record is left out, as its index would point past the end.
      if (c != circles.end()) on.push_back(static_cast<std::uint32_t>(c - circles.begin()));
    }
    out.emplace_back(f, std::move(on));
  }
  return out;
}

// The bodies asked or boxed last, each by its data (a body's data never
// changes but for a wire's), a body made again by its recipe.
struct KeptCircles {
  // The address gives a quick comparison, but a later body may be given the same one, so a match
  // counts only if the weak pointer still leads to the same data.
  const void* key = nullptr;
  // Weak, so that an entry does not keep a discarded body's data alive.
  std::weak_ptr<const void> of;
  std::shared_ptr<BodyCircles> circles;  // planes read on the first ask for them
  bool planes = false;
};
// The number of entries held at once; adding one more overwrites the one added longest ago.
constexpr std::size_t kKeptCircles = 64;

struct CircleRing {
  // Must be held around find and add, and for as long as the entry they return is used, since
  // another thread's add could overwrite it.
  std::mutex guard;
  std::array<KeptCircles, kKeptCircles> kept;
  // Moves on only when an entry is added: being found again does not protect an entry from its
  // turn.
  std::size_t next = 0;
  // The entry of data, under guard; null when it holds none.
  KeptCircles* find(const std::shared_ptr<const void>& data) {
    for (KeptCircles& x : kept)
      if (x.key == data.get() && x.of.lock() == data) return &x;
    return nullptr;
  }
  KeptCircles& add(const std::shared_ptr<const void>& data, std::shared_ptr<BodyCircles> circles) {
    KeptCircles& k = kept[next];
    next = (next + 1) % kKeptCircles;
    // Replacing an entry drops only the ring's share; a caller still holding the old circles keeps
    // them.
    k = {data.get(), data, std::move(circles), false};
    return k;
  }
};

CircleRing& circle_ring() {
  // Created on the first call, and only once even when several threads arrive together.
  static CircleRing ring;
  return ring;
}

// The full circles the box's walk met as read_circles reads them: by id, the seams left out.
std::shared_ptr<BodyCircles> met_circles(const BodyData& d, const std::vector<MetCircle>& met) {
  auto c = std::make_shared<BodyCircles>();
  c->circles.reserve(met.size());
  const IdList& ids = d.ids[kind_index(ElemKind::Edge)];
  const std::vector<bool>* hidden = nullptr;
  for (const MetCircle& m : met) {
    // The hidden flags are fetched at the first circle that may need them, so a body with no such
    // circle never asks.
    if (m.may_hide && !hidden) hidden = &d.hidden();
    // The walk counts edges from 1 and the lists from 0: index 1 reads entry 0.
    if (m.may_hide && (*hidden)[static_cast<std::size_t>(m.index - 1)]) continue;
    const gp_Circ& ci = m.circle;
    c->circles.emplace_back(ids[static_cast<std::size_t>(m.index - 1)],
                            CircleRec{ci.Location(), ci.Axis().Direction(), ci.Radius()});
  }
  // The walk need not meet the edges in id order. Sorting has to come before any planes are read,
  // because those hold positions in this list.
  std::sort(c->circles.begin(), c->circles.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return c;
}

}  // namespace

// Looks the body up in the ring, reads what is missing, and returns the shared record itself or,
// for a placed body, a moved copy. Planes may be present even when not asked for, if an earlier
// call read them.
std::shared_ptr<const BodyCircles> body_circles(const Body& body, bool planes, const TopLoc_Location& at) {
  auto read = [&](bool keep_planes) {
    auto c = std::make_shared<BodyCircles>();
    // Read unplaced, so that one kept record serves every placement of the body.
    c->circles = read_circles(body, {});
    if (keep_planes) c->planes = read_planes(body, c->circles);
    return c;
  };
  std::shared_ptr<const BodyCircles> found;
  if (body.empty() || body.is_wire()) {
    // A wire's data can change, so an entry found by its address could be out of date; it is read
    // afresh each time.
    found = read(planes);
  } else {
    CircleRing& ring = circle_ring();
    const std::shared_ptr<const void> key = BodyAccess::identity(body);
    const MadeAgain* again = BodyAccess::again(body);
    // Held through the reading, so a second thread asking for the same body waits and finds it
    // done. The mutex is not recursive: nothing read below may call body_circles or kept_box.
    const std::lock_guard<std::mutex> lock(ring.guard);
    KeptCircles* k = ring.find(key);
    // A body made again already has the circles its box walk met, and needs no pass over its
    // edges.
    if (!k) k = &ring.add(key, again ? met_circles(*again->like, again->reading.met) : read(false));
    if (planes && !k->planes) {
      // The indices refer to this entry's own circles, so the planes are read against that very
      // list.
      k->circles->planes = read_planes(body, k->circles->circles);
      k->planes = true;
    }
    found = k->circles;
  }
  if (at.IsIdentity()) return found;
  // Placed: the same edges, their records asked where the body stands (bit for bit as the moved body answers).
  auto moved = std::make_shared<BodyCircles>(*found);
  for (auto& [id, rec] : moved->circles)
    if (const auto r = geo_props(body, id, at); r && std::holds_alternative<CircleRec>(*r)) rec = std::get<CircleRec>(*r);
  return moved;
}

// --- records --------------------------------------------------------------------

std::optional<GeoRecord> geo_props(const Body& body, ElemId id, const TopLoc_Location& at) {
  return quiet(
      [&]() -> std::optional<GeoRecord> {
        // A hidden edge fails this test and the face test too, and so ends as nullopt.
        if (const auto e = edge_of(body, id, at)) {
          BRepAdaptor_Curve c(*e);
          // An open arc gives the same record as a full circle, so the record alone does not tell
          // them apart.
          if (c.GetType() == GeomAbs_Circle) {
            const gp_Circ ci = c.Circle();
            return CircleRec{ci.Location(), ci.Axis().Direction(), ci.Radius()};
          }
          return OtherRec{ElemKind::Edge};
        }
        if (const auto f = face_of(body, id, at)) {
          const SurfaceView v = surface_view(*f);
          switch (v.type) {
            // This is the surface's own axis, not turned for a reversed face; face_point gives the
            // normal with the orientation applied.
            case GeomAbs_Plane: return PlaneRec{v.plane.Location(), v.plane.Axis().Direction()};
            case GeomAbs_Cylinder:
              return CylinderRec{v.cylinder.Radius(), v.cylinder.Location(), v.cylinder.Axis().Direction()};
            case GeomAbs_Torus:
              return TorusRec{v.torus.MinorRadius(), v.torus.MajorRadius(), v.torus.Location(),
                              v.torus.Axis().Direction()};
            case GeomAbs_Cone: {
              // The axis pointing from the apex into the cone's opening.
              gp_Dir axis = v.cone.Axis().Direction();
              // The kernel may store a cone with a negative angle: -0.5 becomes the reversed axis
              // with a half angle of 0.5, so the angle in the record is never negative.
              if (v.cone.SemiAngle() < 0) axis.Reverse();
              return ConeRec{v.cone.Apex(), axis, std::abs(v.cone.SemiAngle())};
            }
            default: return OtherRec{ElemKind::Face};
          }
        }
        return std::nullopt;
      },
      std::optional<GeoRecord>{});
}

GeoRecord in_frame(const GeoRecord& rec, const gp_Ax3& frame) {
  gp_Trsf t;
  // Turns global coordinates into those of the frame: with the origin at (10,0,0) and the axes
  // unturned, the point (12,0,0) becomes (2,0,0).
  t.SetTransformation(frame);
  auto p = [&](const gp_Pnt& x) { return x.Transformed(t); };
  auto d = [&](const gp_Dir& x) { return x.Transformed(t); };
  return std::visit(
      [&](const auto& r) -> GeoRecord {
        using T = std::decay_t<decltype(r)>;
        // Points and directions are transformed, radii and angles carried over, as the change of
        // frame keeps lengths. A new record type needs a branch of its own here, or the visitor
        // returns nothing for it.
        if constexpr (std::is_same_v<T, CircleRec>) return CircleRec{p(r.center), d(r.normal), r.radius};
        if constexpr (std::is_same_v<T, PlaneRec>) return PlaneRec{p(r.origin), d(r.normal)};
        if constexpr (std::is_same_v<T, CylinderRec>) return CylinderRec{r.radius, p(r.center), d(r.axis_dir)};
        if constexpr (std::is_same_v<T, TorusRec>)
          return TorusRec{r.min_radius, r.maj_radius, p(r.center), d(r.axis_dir)};
        if constexpr (std::is_same_v<T, ConeRec>) return ConeRec{p(r.apex), d(r.axis_dir), r.half_angle};
        if constexpr (std::is_same_v<T, OtherRec>) return r;
      },
      rec);
}

std::optional<EdgeGeo> edge_geo(const Body& body, ElemId edge, const TopLoc_Location& at) {
  return quiet(
      [&]() -> std::optional<EdgeGeo> {
        const auto e = edge_of(body, edge, at);
        if (!e) return std::nullopt;
        BRepAdaptor_Curve c(*e);
        // The ends follow the curve's parameter, not the edge's orientation in a loop: a reversed
        // edge still gives its lower parameter first.
        const double s0 = c.FirstParameter(), s1 = c.LastParameter();
        return EdgeGeo{c.Value(s0), c.Value(s1), s0, s1};
      },
      std::optional<EdgeGeo>{});
}

// s is the curve's own parameter, as edge_geo reports it, not a length or a fraction. It is not
// held to the edge's range.
std::optional<gp_Pnt> edge_point(const Body& body, ElemId edge, double s, const TopLoc_Location& at) {
  if (!std::isfinite(s)) return std::nullopt;
  return quiet(
      [&]() -> std::optional<gp_Pnt> {
        const auto e = edge_of(body, edge, at);
        if (!e) return std::nullopt;
        return BRepAdaptor_Curve(*e).Value(s);
      },
      std::optional<gp_Pnt>{});
}

// --- faces ----------------------------------------------------------------------

std::optional<gp_Pnt> point_on_face(const Body& body, ElemId face) {
  // Tries the middle of the parameter range, then ever finer grids, and returns the first point
  // strictly inside the face.
  return quiet(
      [&]() -> std::optional<gp_Pnt> {
        const auto f = face_of(body, face, {});
        if (!f) return std::nullopt;
        double u0, u1, v0, v1;
        BRepTools::UVBounds(*f, u0, u1, v0, v1);
        BRepAdaptor_Surface s(*f);
        BRepClass_FaceClassifier fc;
        auto inside = [&](double u, double v) {
          fc.Perform(*f, gp_Pnt2d(u, v), Precision::Confusion());
          // A point on the boundary is refused, so the result lies clear of the edges.
          return fc.State() == TopAbs_IN;
        };
        const double uc = (u0 + u1) / 2, vc = (v0 + v1) / 2;
        // Enough for many faces, but the middle of a ring-shaped face falls in its hole, which is
        // what the grids are for.
        if (inside(uc, vc)) return s.Value(uc, vc);
        for (int n : {4, 8, 16, 32})
          for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
              // Samples the middle of each cell: a range of 0 to 8 with n = 4 gives 1, 3, 5 and 7.
              // At worst 16 + 64 + 256 + 1024 points are tried, after which a very thin face may
              // still give nullopt.
              const double u = u0 + (u1 - u0) * (i + 0.5) / n, v = v0 + (v1 - v0) * (j + 0.5) / n;
              if (inside(u, v)) return s.Value(u, v);
            }
        return std::nullopt;
      },
      std::optional<gp_Pnt>{});
}

std::optional<FaceProjection> project_on_face(const Body& body, ElemId face, const gp_Pnt& p,
                                              const TopLoc_Location& at) {
  return quiet(
      [&]() -> std::optional<FaceProjection> {
        const auto f = face_of(body, face, at);
        if (!f) return std::nullopt;
        double u0, u1, v0, v1;
        BRepTools::UVBounds(*f, u0, u1, v0, v1);
        // This overload applies the face's location, so p and the projected points are all in
        // global coordinates.
        const Handle(Geom_Surface) surf = BRep_Tool::Surface(*f);
        GeomAPI_ProjectPointOnSurf pr(p, surf, u0, u1, v0, v1, Precision::Confusion());
        if (!pr.IsDone()) return std::nullopt;
        std::vector<FaceProjection> sols;
        // The kernel counts its solutions from 1.
        for (int i = 1; i <= pr.NbPoints(); ++i) {
          double u, v;
          pr.Parameters(i, u, v);
          sols.push_back({u, v, pr.Point(i), pr.Distance(i)});
        }
        // Puts the nearest first; the stable sort keeps the kernel's order among equal distances,
        // so the choice is repeatable.
        std::stable_sort(sols.begin(), sols.end(),
                         [](const FaceProjection& a, const FaceProjection& b) { return a.distance < b.distance; });
        BRepClass_FaceClassifier fc;
        // The nearest foot may lie in a hole or outside the trim, in which case the next one is
        // tried. The edges are not searched, so a point whose feet all miss the face gives
        // nullopt.
        for (const auto& s : sols) {
          fc.Perform(*f, gp_Pnt2d(s.u, s.v), Precision::Confusion());
          if (fc.State() == TopAbs_IN || fc.State() == TopAbs_ON) return s;
        }
        return std::nullopt;
      },
      std::optional<FaceProjection>{});
}

std::optional<FacePoint> face_point(const Body& body, ElemId face, double u, double v, const TopLoc_Location& at) {
  // Only finiteness is checked: u and v may lie outside the face's loops, and the point is then
  // one of the underlying surface.
  if (!std::isfinite(u) || !std::isfinite(v)) return std::nullopt;
  return quiet(
      [&]() -> std::optional<FacePoint> {
        const auto f = face_of(body, face, at);
        if (!f) return std::nullopt;
        BRepAdaptor_Surface s(*f);
        gp_Pnt p;
        gp_Vec du, dv;
        s.D1(u, v, p, du, dv);
        const gp_Vec n = du.Crossed(dv);
        // Where the surface degenerates, as at a cone's apex, one derivative vanishes and there is
        // no normal; building gp_Dir from a null vector would raise.
        if (n.Magnitude() <= gp::Resolution()) return std::nullopt;
        gp_Dir dir(n);
        // The derivatives give the surface's normal; a reversed face uses the other side, so the
        // direction has to follow it.
        if (f->Orientation() == TopAbs_REVERSED) dir.Reverse();
        return FacePoint{p, dir};
      },
      std::optional<FacePoint>{});
}

// --- measures -------------------------------------------------------------------

std::optional<std::pair<gp_Pnt, gp_Pnt>> exact_box(const Body& body, const gp_Ax3& frame, const TopLoc_Location& at) {
  if (body.empty()) return std::nullopt;
  return quiet(
      [&]() -> std::optional<std::pair<gp_Pnt, gp_Pnt>> {
        double lo[3], hi[3];
        // The location is applied to the body alone; the frame stays where the caller put it.
        if (!frame_box(at.IsIdentity() ? body.shape() : body.shape().Moved(at), frame, lo, hi)) return std::nullopt;
        return std::make_pair(gp_Pnt(lo[0], lo[1], lo[2]), gp_Pnt(hi[0], hi[1], hi[2]));
      },
      std::optional<std::pair<gp_Pnt, gp_Pnt>>{});
}

std::optional<std::pair<gp_Pnt, gp_Pnt>> plain_box(const Body& body) {
  if (body.empty()) return std::nullopt;
  return quiet(
      [&]() -> std::optional<std::pair<gp_Pnt, gp_Pnt>> {
        Bnd_Box box;
        // Standard_False keeps any triangulation out of it, so the box comes from the geometry and
        // does not depend on whether the body was meshed.
        BRepBndLib::Add(body.shape(), box, Standard_False);
        if (box.IsVoid()) return std::nullopt;
        // The shapes' tolerances would show as -0 beside a face at 0.
        box.SetGap(0);
        double x0, y0, z0, x1, y1, z1;
        box.Get(x0, y0, z0, x1, y1, z1);
        return std::make_pair(gp_Pnt(x0, y0, z0), gp_Pnt(x1, y1, z1));
      },
      std::optional<std::pair<gp_Pnt, gp_Pnt>>{});
}

std::optional<std::pair<gp_Pnt, gp_Pnt>> kept_box(const Body& body) {
  if (body.empty()) return std::nullopt;
  const MadeAgain* again = BodyAccess::again(body);
  // For a body made again, the edge numbers in its reading belong to the data it was made like, so
  // the ids have to be looked up there.
  const BodyData& d = again ? *again->like : data(body);
  std::optional<std::vector<MetCircle>> walked;
  const std::vector<MetCircle>* met = nullptr;
  std::array<float, 6> b;
  if (again) {
    b = again->reading.box;
    met = &again->reading.met;
  } else {
    // A wire passes null, as its circles are not kept. If no circles come back, met stays null and
    // the ring is left alone.
    b = d.box(body.is_wire() ? nullptr : &walked);
    if (walked) met = &*walked;
  }
  // The circles the walk met are kept as their reader keeps them: a part's
  // circles are asked soon after it is boxed, as a run goes on from it.
  if (met) {
    // Done before the ring is locked, and guarded, so a kernel failure here loses only the circles
    // and the box is still returned.
    std::shared_ptr<BodyCircles> circles = quiet([&] { return met_circles(d, *met); }, std::shared_ptr<BodyCircles>());
    if (circles) {
      CircleRing& ring = circle_ring();
      const std::shared_ptr<const void> shared = BodyAccess::identity(body);
      const std::lock_guard<std::mutex> lock(ring.guard);
      // An entry already present stays, as it may hold planes that a new one would lack.
      if (!ring.find(shared)) ring.add(shared, std::move(circles));
    }
  }
  // The array holds the three lower bounds, then the three upper. A lower x above the upper x
  // marks a box that holds nothing.
  if (b[0] > b[3]) return std::nullopt;
  return std::make_pair(gp_Pnt(b[0], b[1], b[2]), gp_Pnt(b[3], b[4], b[5]));
}

double kept_diagonal(const Body& body) {
  if (body.empty()) return 0.0;
  // Taken from the recorded reading, without asking the body's own data to work it out.
  if (const MadeAgain* again = BodyAccess::again(body)) return again->reading.box_diagonal;
  return BodyAccess::data(body).box_diagonal();
}

std::vector<std::optional<std::pair<gp_Pnt, gp_Pnt>>> plain_boxes(const std::vector<const Body*>& bodies) {
  std::vector<std::optional<std::pair<gp_Pnt, gp_Pnt>>> out(bodies.size());
  OSD_Parallel::For(0, static_cast<int>(bodies.size()), [&](int i) {
    const auto k = static_cast<std::size_t>(i);
    // Each index writes only its own slot, so no lock is needed and the results keep the order of
    // bodies. The pointers must not be null.
    out[k] = plain_box(*bodies[k]);
  });
  return out;
}

// Never measures anything: nullopt means that the exact volume is not known yet, while an empty
// body or a wire is known to have 0.
std::optional<double> measured_volume(const Body& body) {
  if (body.empty() || body.is_wire()) return 0.0;
  const BodyData& d = data(body);
  // The cached value and its exact flag are read together under the lock, as another thread may be
  // filling them in.
  std::lock_guard<std::mutex> lock(d.lazy_mutex());
  // A cached volume that is not exact is not given out.
  if (d.volume_cache && d.volume_exact) return *d.volume_cache;
  return std::nullopt;
}

double volume(const Body& body) {
  // A result of 0 can also mean that the kernel failed, not only that the body has no volume.
  if (body.empty() || body.is_wire()) return 0;
  // Kept with the body, its moved copies and share copies.
  return quiet([&] { return data(body).volume(true); }, 0.0);
}

std::optional<gp_Pnt> centroid(const Body& body) {
  if (body.empty() || body.is_wire()) return std::nullopt;
  return quiet(
      [&]() -> std::optional<gp_Pnt> {
        GProp_GProps g;
        volume_props(body.shape(), g);
        // Written as a negation so that NaN is refused too, along with the zero or negative mass
        // of an open or inside-out shape, whose centre would mean nothing.
        if (!(g.Mass() > 0)) return std::nullopt;
        return g.CentreOfMass();
      },
      std::optional<gp_Pnt>{});
}

std::optional<gp_Pnt> face_centroid(const Body& body, ElemId face) {
  return quiet(
      [&]() -> std::optional<gp_Pnt> {
        const auto f = face_of(body, face, {});
        if (!f) return std::nullopt;
        GProp_GProps g;
        surface_props(*f, g);
        // The mass is the area here. The centre of a curved face need not lie on it: for a whole
        // cylinder it is on the axis; point_on_face gives a point of the face itself.
        if (!(g.Mass() > 0)) return std::nullopt;
        return g.CentreOfMass();
      },
      std::optional<gp_Pnt>{});
}

double face_area(const Body& body, ElemId face) {
  return quiet(
      [&] {
        const auto f = face_of(body, face, {});
        // An id that is no face gives 0, the same as a kernel failure.
        if (!f) return 0.0;
        GProp_GProps g;
        surface_props(*f, g);
        return g.Mass();
      },
      0.0);
}

std::optional<double> plane_angle(const Body& a, ElemId fa, const Body& b, ElemId fb) {
  return quiet(
      [&]() -> std::optional<double> {
        const auto x = face_of(a, fa, {});
        const auto y = face_of(b, fb, {});
        if (!x || !y) return std::nullopt;
        const SurfaceView vx = surface_view(*x), vy = surface_view(*y);
        if (vx.type != GeomAbs_Plane || vy.type != GeomAbs_Plane) return std::nullopt;
        // In radians from 0 to pi, between the surfaces' own axes. Face orientation is not
        // applied, so parallel faces may give 0 or pi.
        return vx.plane.Axis().Direction().Angle(vy.plane.Axis().Direction());
      },
      std::optional<double>{});
}

// --- picks ----------------------------------------------------------------------

std::optional<Nearest> nearest(const Body& body, SelType type, const gp_Pnt& p, const TopLoc_Location& at) {
  // Picks the element with the nearest box, measures it, and uses its distance to rule out the
  // others before measuring the rest in id order.
  return quiet(
      [&]() -> std::optional<Nearest> {
        const std::vector<ElemId> ids = elements(body, type, at);
        if (ids.empty()) return std::nullopt;
        // The distance to an element's box is a lower bound of its own: an
        // element whose box lies beyond the reach of the first measured one
        // cannot be the nearest and is not measured (measuring is what a
        // pick costs).
        std::vector<double> low(ids.size(), 0.0);
        std::size_t first = 0;
        for (std::size_t i = 0; i < ids.size(); ++i) {
          Bnd_Box box;
          BRepBndLib::Add(element_at(body, ids[i], at), box, Standard_False);
          low[i] = box_distance(box, p);
          // The strict comparison keeps the earliest id among equal boxes, so a point inside
          // several boxes starts with the first of them.
          if (low[i] < low[first]) first = i;
        }
        const TopoDS_Vertex v = BRepBuilderAPI_MakeVertex(p);
        auto measure = [&](std::size_t i) -> std::optional<Nearest> {
          const TopoDS_Shape e = element_at(body, ids[i], at);
          // Plane and cylinder faces often have a direct answer; when there is none, the general
          // measure below takes over.
          if (e.ShapeType() == TopAbs_FACE)
            if (const auto q = nearest_on_face(TopoDS::Face(e), p)) return Nearest{ids[i], p.Distance(*q), *q};
          BRepExtrema_DistShapeShape d(v, e);
          // No solution leaves this element out of the pick without ending the search.
          if (!d.IsDone() || d.NbSolution() < 1) return std::nullopt;
          return Nearest{ids[i], d.Value(), d.PointOnShape2(1)};
        };
        const std::optional<Nearest> first_found = measure(first);
        // Elements as near as the nearest within tol::typed are equal, the first in id order taken.
        const double reach =
            first_found ? first_found->distance + host::tol::typed : std::numeric_limits<double>::infinity();
        host::Nearest<Nearest> best;
        for (std::size_t i = 0; i < ids.size(); ++i) {
          // With the first element at 5, a box 7 away is skipped, while one 4 away is measured, as
          // its element may lie nearer than 5.
          if (low[i] > reach) continue;
          // The first element is not measured again, but it is offered only when its turn comes,
          // so that ties still go by id order.
          const std::optional<Nearest> found = i == first ? first_found : measure(i);
          if (!found) continue;
          best.offer(found->distance, *found);
          // An element at no distance: no later one is taken before it.
          if (found->distance < 1e-9) break;
        }
        return best.best();
      },
      std::optional<Nearest>{});
}

std::optional<Nearest> face_at(const Body& body, const gp_Pnt& p, double tol) {
  // The negated test refuses NaN as well as negative tolerances.
  if (!(tol >= 0)) return std::nullopt;
  // The body's box answers for points well away from it, before any face is looked at.
  if (body.empty() || detail::BodyAccess::data(body).box_out(p, tol)) return std::nullopt;
  const auto n = nearest(body, SelType::Face, p);
  // The limit is inclusive, so with tol = 0 only a face at distance exactly 0 is returned.
  if (!n || n->distance > tol) return std::nullopt;
  return n;
}

}  // namespace host::geom
