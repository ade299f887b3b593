#include "host/inquiry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "internal.hpp"
#include "placed_index.hpp"
#include "host/geom/inquiry.hpp"
#include "host/nearest.hpp"
#include "host/vec.hpp"

using namespace host;
using namespace host::kernel;

namespace {

// The part a face/edge/vertex handle names, with its element id, or nulls
// (callers copy the id out of the binding: clang 14 lambdas capture no
// structured binding).
std::pair<const Object*, geom::ElemId> elem(const Value& v) {
  Handle h = handle_of(v);
  const Object* o = model().get(h.obj);
  if (!o || o->kind != ObjKind::Part || !o->contents->body) return {nullptr, 0};
  if (h.kind != HandleKind::Face && h.kind != HandleKind::Edge && h.kind != HandleKind::Vertex) return {nullptr, 0};
  if (!o->contents->body->contains(h.elem)) return {nullptr, 0};
  return {o, h.elem};
}

// Runs an inquiry on the part's body where the part stands.
template <class F>
auto asked_at(const Object& part, F&& f) {
  if (const auto at = placed_at(part)) return f(*part.contents->body, *at);
  return f(global_body(part), TopLoc_Location());
}

// How far the part's faces lie from where it was typed at most, when a typed
// direction placed it: the diagonal of its body's box.
double lever_of(const Object& part) { return geom::kept_diagonal(*part.contents->body); }

const Object* wp_obj(const Value& v) {
  const Object* o = model().get(resolve_obj(v));
  return o && o->kind == ObjKind::Workplane ? o : nullptr;
}

const geom::Frame* frame_of(const Space& s) {
  if (s.wp.is_nil()) return nullptr;
  const Object* o = wp_obj(s.wp);
  return o ? o->frame.get() : nullptr;
}

Point3 to_space(const Point3& p, const Space& s) {
  const geom::Frame* f = frame_of(s);
  return f ? f->to_local(p) : p;
}
Point3 dir_to_space(const Point3& d, const Space& s) {
  const geom::Frame* f = frame_of(s);
  return f ? f->dir_to_local(d) : d;
}

Point3 P(const gp_Pnt& p) { return {p.X(), p.Y(), p.Z()}; }
Point3 D(const gp_Dir& d) { return {d.X(), d.Y(), d.Z()}; }

GeoRecord record_of(const geom::GeoRecord& r) {
  GeoRecord out;
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, geom::CircleRec>) {
          out.kind = GeoRecord::Kind::Circle;
          out.center = P(x.center);
          out.direction = D(x.normal);
          out.radius = x.radius;
        } else if constexpr (std::is_same_v<T, geom::PlaneRec>) {
          out.kind = GeoRecord::Kind::Plane;
          out.center = P(x.origin);
          out.direction = D(x.normal);
        } else if constexpr (std::is_same_v<T, geom::CylinderRec>) {
          out.kind = GeoRecord::Kind::Cylinder;
          out.center = P(x.center);
          out.direction = D(x.axis_dir);
          out.radius = x.radius;
        } else if constexpr (std::is_same_v<T, geom::TorusRec>) {
          out.kind = GeoRecord::Kind::Torus;
          out.center = P(x.center);
          out.direction = D(x.axis_dir);
          out.radius = x.min_radius;
          out.major_radius = x.maj_radius;
        } else if constexpr (std::is_same_v<T, geom::ConeRec>) {
          out.kind = GeoRecord::Kind::Cone;
          out.center = P(x.apex);
          out.direction = D(x.axis_dir);
          out.half_angle = x.half_angle;
        }
      },
      r);
  return out;
}

List elem_list(const Object& part, const std::vector<geom::ElemId>& ids) {
  List out;
  out.reserve(ids.size());
  for (auto id : ids) out.emplace_back(elem_handle(part, id));
  return out;
}

geom::Sketch const* current_sketch(std::uint64_t* wp_id) {
  const Object* o = model().get(model().current_wp());
  if (!o || !o->sketch) return nullptr;
  *wp_id = o->id;
  return o->sketch.get();
}


// Distance from a point to a 2D element in its workplane's coordinates.
double distance_2d(const geom::Element& e, const Point2& p) {
  auto seg = [](const Point2& a, const Point2& b, const Point2& q) {
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((q.x - a.x) * dx + (q.y - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(q.x - (a.x + t * dx), q.y - (a.y + t * dy));
  };
  switch (e.kind) {
    case geom::ElementKind::Line: return seg(e.start, e.end, p);
    case geom::ElementKind::InfiniteLine:
      return std::fabs((p.x - e.start.x) * e.direction.y - (p.y - e.start.y) * e.direction.x);
    case geom::ElementKind::Circle: return std::fabs(std::hypot(p.x - e.centre.x, p.y - e.centre.y) - e.radius);
    case geom::ElementKind::Arc: {
      double ang = std::atan2(p.y - e.centre.y, p.x - e.centre.x);
      double from = e.start_angle, sweep = e.sweep;
      double rel = (ang - from) * (sweep < 0 ? -1 : 1);
      rel = std::fmod(std::fmod(rel, 2 * M_PI) + 2 * M_PI, 2 * M_PI);
      if (rel <= std::fabs(sweep)) return std::fabs(std::hypot(p.x - e.centre.x, p.y - e.centre.y) - e.radius);
      return std::min(std::hypot(p.x - e.start.x, p.y - e.start.y), std::hypot(p.x - e.end.x, p.y - e.end.y));
    }
    default: return std::hypot(p.x - e.start.x, p.y - e.start.y);
  }
}

}  // namespace

namespace oli {

List get_selection_in_part(SelType t, const Value& part, bool allow_wire_part) {
  const Object* o = model().get(resolve_obj(part));
  if (!o || o->kind != ObjKind::Part) return {};
  if (t == SelType::CoordSys) {
    List out;
    for (const auto& [id, cs] : o->contents->coord_systems.view()) out.emplace_back(Handle{HandleKind::CoordSys, o->id, id});
    return out;
  }
  if (!o->contents->body || (o->wire && !allow_wire_part)) return {};
  return elem_list(*o, asked_at(*o, [&](const geom::Body& b, const TopLoc_Location& at) { return geom::elements(b, t, at); }));
}

List get_selection_by_face(SelType t, const Value& face) {
  const auto [o, elem_id] = elem(face);
  const geom::ElemId id = elem_id;
  if (!o) return {};
  return elem_list(*o, asked_at(*o, [&](const geom::Body& b, const TopLoc_Location& at) {
                     return geom::edges_of_face(b, id, t, at);
                   }));
}

List get_selection_by_edge(SelType t, const Value& edge) {
  const auto [o, elem_id] = elem(edge);
  const geom::ElemId id = elem_id;
  if (!o) return {};
  return elem_list(*o, asked_at(*o, [&](const geom::Body& b, const TopLoc_Location& at) {
                     return geom::faces_of_edge(b, id, t, at);
                   }));
}

List get_selection_in_assembly(SelType t, const Value& assembly) {
  List out;
  for (const Handle& c : model().children(resolve_obj(assembly))) {
    const Object* o = model().get(c);
    bool ok = (t == SelType::Part && o->kind == ObjKind::Part) ||
              (t == SelType::Assembly && o->kind == ObjKind::Assembly) ||
              (t == SelType::Annotation3d && o->kind == ObjKind::Annotation);
    if (ok) out.emplace_back(c);
  }
  return out;
}

List get_selection_all_2d(SelType t, const Value& on) {
  std::uint64_t wp = 0;
  const geom::Sketch* s = nullptr;
  if (on.is_nil()) {
    s = current_sketch(&wp);
  } else if (const Object* o = wp_obj(on); o && o->sketch) {
    wp = o->id;
    s = o->sketch.get();
  }
  if (!s) return {};
  const auto k = kernel::select2d_of(t);
  if (!k) return {};
  List out;
  for (auto id : s->select(*k)) out.emplace_back(Handle{HandleKind::Elem2D, wp, id});
  return out;
}

List get_selection_all_at_top() {
  List out;
  for (const Handle& c : model().children(model().root()))
    if (model().get(c)->kind == ObjKind::Workplane) out.emplace_back(c);
  return out;
}

List selection_difference(const List& scope, const List& remove) {
  List out;
  for (const auto& v : scope)
    if (std::find(remove.begin(), remove.end(), v) == remove.end()) out.push_back(v);
  return out;
}

Value get_selection_face_at(const Point3& p) {
  // A face of the plant first: a command's own objects (an insulation shell's
  // end ring, a marker) answer only where no other face is. Of faces as near
  // within what the parts' typed directions allow over their size, the first
  // part's in tree order and its first face.
  std::vector<const Object*> own;
  auto offer = [&](host::Nearest<Value>& face, const Object& o) {
    // The point taken into the part's own frame: a placed part's body is not moved to be asked.
    const Point3 local = o.placement.is_identity() ? p : o.placement.inverse().apply(p);
    if (auto f = geom::face_at(*o.contents->body, pnt(local), tol::typed))
      face.offer(f->distance, elem_handle(o, f->id), lever_of(o));
  };
  host::Nearest<Value> face;
  for (const Handle& h : model().tree(model().root())) {
    const Object* o = model().get(h);
    if (o->kind != ObjKind::Part || !o->contents->body || o->wire) continue;
    if (model().within_own_use(h))
      own.push_back(o);
    else
      offer(face, *o);
  }
  if (auto f = face.best()) return *f;
  host::Nearest<Value> own_face;
  for (const Object* o : own) offer(own_face, *o);
  return own_face.best().value_or(Value());
}

Value get_selection_match_vertex(const Point2& p) {
  std::uint64_t wp = 0;
  const geom::Sketch* s = current_sketch(&wp);
  if (!s) return {};
  auto id = s->vertex_at(p, tol::typed);
  return id ? Value(Handle{HandleKind::Elem2D, wp, *id}) : Value();
}

std::optional<GeoRecord> sd_inq_geo_props(const Value& item, const Space& dest) {
  Handle h = handle_of(item);
  if (h.kind == HandleKind::Elem2D) {
    const Object* wp = model().get(h.obj);
    if (!wp || wp->kind != ObjKind::Workplane) return std::nullopt;
    const geom::Element* e = wp->sketch->find(h.elem);
    if (!e || (e->kind != geom::ElementKind::Circle && e->kind != geom::ElementKind::Arc)) return std::nullopt;
    GeoRecord r;
    r.kind = GeoRecord::Kind::Circle;
    r.center = to_space(wp->frame->to_global(e->centre), dest);
    r.direction = dir_to_space(wp->frame->w(), dest);
    r.radius = e->radius;
    return r;
  }
  const auto [o, elem_id] = elem(item);
  const geom::ElemId id = elem_id;
  if (!o) return std::nullopt;
  auto rec = asked_at(*o, [&](const geom::Body& b, const TopLoc_Location& at) { return geom::geo_props(b, id, at); });
  if (!rec) return std::nullopt;
  GeoRecord r = record_of(*rec);
  r.center = to_space(r.center, dest);
  r.direction = dir_to_space(r.direction, dest);
  return r;
}

PartCircles sd_inq_part_circles(const Value& part, bool planes) {
  PartCircles out;
  const Object* o = model().get(resolve_obj(part));
  if (!o || o->kind != ObjKind::Part || !o->contents->body) return out;
  const auto kept =
      asked_at(*o, [&](const geom::Body& b, const TopLoc_Location& at) { return geom::body_circles(b, planes, at); });
  // The circles are the body's edges and the planes its faces: their handles need no look-up of their kind.
  out.circles.reserve(kept->circles.size());
  for (const auto& [id, rec] : kept->circles) out.circles.push_back({Handle{HandleKind::Edge, o->id, id}, record_of(rec)});
  if (!planes || o->wire) return out;
  out.planes.reserve(kept->planes.size());
  for (const auto& [face, on] : kept->planes) {
    std::vector<PartCircle> circles;
    circles.reserve(on.size());
    for (const std::uint32_t i : on) circles.push_back(out.circles[i]);
    out.planes.emplace_back(Handle{HandleKind::Face, o->id, face}, std::move(circles));
  }
  return out;
}

std::optional<EdgeGeoRecord> sd_inq_edge_geo(const Value& edge, const Space& dest) {
  Handle h = handle_of(edge);
  if (h.kind == HandleKind::Elem2D) {
    const Object* wp = model().get(h.obj);
    if (!wp || wp->kind != ObjKind::Workplane) return std::nullopt;
    const geom::Element* e = wp->sketch->find(h.elem);
    if (!e || !e->is_edge()) return std::nullopt;
    auto [s0, s1] = e->param_range();
    EdgeGeoRecord r;
    r.start = to_space(wp->frame->to_global(e->start), dest);
    r.end = to_space(wp->frame->to_global(e->kind == geom::ElementKind::InfiniteLine ? e->start : e->end), dest);
    r.s_start = s0;
    r.s_end = s1;
    return r;
  }
  const auto [o, elem_id] = elem(edge);
  const geom::ElemId id = elem_id;
  if (!o) return std::nullopt;
  auto g = asked_at(*o, [&](const geom::Body& b, const TopLoc_Location& at) { return geom::edge_geo(b, id, at); });
  if (!g) return std::nullopt;
  return EdgeGeoRecord{to_space(P(g->start), dest), to_space(P(g->end), dest), g->s_start, g->s_end};
}

Value sd_inq_edge_pnt(const Value& edge, double s, const Space& dest) {
  Handle h = handle_of(edge);
  if (h.kind == HandleKind::Elem2D) {
    const Object* wp = model().get(h.obj);
    if (!wp || wp->kind != ObjKind::Workplane) return {};
    const geom::Element* e = wp->sketch->find(h.elem);
    if (!e) return {};
    return to_space(wp->frame->to_global(e->point_at(s)), dest);
  }
  const auto [o, elem_id] = elem(edge);
  const geom::ElemId id = elem_id;
  if (!o) return {};
  auto p = asked_at(*o, [&](const geom::Body& b, const TopLoc_Location& at) { return geom::edge_point(b, id, s, at); });
  return p ? Value(to_space(P(*p), dest)) : Value();
}

std::optional<std::pair<Point3, Point3>> sd_inq_exact_box(const Value& part, const Space& space) {
  const Object* o = model().get(resolve_obj(part));
  if (!o || o->kind != ObjKind::Part || !o->contents->body) return std::nullopt;
  const geom::Frame* f = frame_of(space);
  gp_Ax3 ax = f ? f->ax3() : gp_Ax3();
  auto b = asked_at(*o, [&](const geom::Body& body, const TopLoc_Location& at) { return geom::exact_box(body, ax, at); });
  if (!b) return std::nullopt;
  return std::make_pair(P(b->first), P(b->second));
}

namespace {
// The objects by id in tree order, each once: by their places among their
// owners' children from the root down, which the model keeps (no search).
List in_tree_order(std::vector<std::uint64_t> ids) {
  const Model& m = model();
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  if (ids.size() < 2) return ids.empty() ? List{} : List{Value(Model::obj_handle(ids.front()))};
  struct Line {
    std::size_t from, size;
    std::uint64_t id;
  };
  // Kept for the next call: the rule asks this for every part it looks at.
  thread_local std::vector<std::size_t> places;
  thread_local std::vector<Line> lines;
  places.clear();
  lines.clear();
  for (std::uint64_t id : ids) {
    const std::size_t from = places.size();
    for (const Object* o = m.get(id); o && o->kind != ObjKind::Root; o = m.get(o->parent)) places.push_back(o->at);
    std::reverse(places.begin() + static_cast<std::ptrdiff_t>(from), places.end());
    lines.push_back({from, places.size() - from, id});
  }
  std::sort(lines.begin(), lines.end(), [&](const Line& a, const Line& b) {
    // An owner before what lies below it: the shorter line of the same start first.
    return std::lexicographical_compare(places.begin() + static_cast<std::ptrdiff_t>(a.from),
                                        places.begin() + static_cast<std::ptrdiff_t>(a.from + a.size),
                                        places.begin() + static_cast<std::ptrdiff_t>(b.from),
                                        places.begin() + static_cast<std::ptrdiff_t>(b.from + b.size));
  });
  List out;
  out.reserve(lines.size());
  for (const Line& l : lines) out.push_back(Value(Model::obj_handle(l.id)));
  return out;
}
}  // namespace

List sd_inq_parts_meeting_box(const std::pair<Point3, Point3>& box, bool boxless) {
  return in_tree_order(parts_meeting_box(box, boxless));
}
double sd_inq_largest_part() { return largest_part(); }
List sd_inq_objects_with_record(std::string_view name) { return in_tree_order(objects_with_record(name)); }
List sd_in_tree_order(const List& objs) {
  std::vector<std::uint64_t> ids;
  for (const Value& v : objs)
    if (const Handle h = resolve_obj(v); model().alive(h)) ids.push_back(h.obj);
  return in_tree_order(std::move(ids));
}

std::optional<std::pair<Point3, Point3>> sd_inq_loose_box(const Value& part) {
  const Object* o = model().get(resolve_obj(part));
  if (!o || o->kind != ObjKind::Part) return std::nullopt;
  return placed_kept_box(*o);
}

std::optional<bool> sd_inq_reaches_beyond(const Value& part, const Point3& point, const Point3& direction,
                                          double length) {
  const Object* o = model().get(resolve_obj(part));
  if (!o || o->kind != ObjKind::Part || !o->contents->body) return std::nullopt;
  const double l = std::sqrt(dot(direction, direction));
  if (!std::isfinite(l) || l <= tol::point || !std::isfinite(dot(point, point))) return std::nullopt;
  const gp_Dir d(direction.x / l, direction.y / l, direction.z / l);
  return asked_at(*o, [&](const geom::Body& b, const TopLoc_Location& at) {
    return geom::reaches_beyond(b, gp_Pnt(point.x, point.y, point.z), d, length, at);
  });
}

List sd_inq_edge_edge_int_pts(const Value& e1, const Value& e2, const Space& dest) {
  Handle a = handle_of(e1), b = handle_of(e2);
  if (a.kind != HandleKind::Elem2D || b.kind != HandleKind::Elem2D || a.obj != b.obj) return {};
  const Object* wp = model().get(a.obj);
  if (!wp || wp->kind != ObjKind::Workplane) return {};
  List out;
  for (const auto& p : wp->sketch->intersections(a.elem, b.elem))
    out.emplace_back(to_space(wp->frame->to_global(p), dest));
  return out;
}

Value sd_get_pnt_on_face(const Value& face, const Space& dest) {
  auto [o, id] = elem(face);
  if (!o) return {};
  // Found on the part's own body and placed: a placed part's body is not moved to be asked.
  auto p = geom::point_on_face(*o->contents->body, id);
  if (!p) return {};
  const Point3 local = P(*p);
  return Value(to_space(o->placement.is_identity() ? local : o->placement.apply(local), dest));
}

std::optional<FaceProjection> sd_proj_pnt_on_face(const Value& face, const Point3& p) {
  const auto [o, elem_id] = elem(face);
  const geom::ElemId id = elem_id;
  if (!o) return std::nullopt;
  auto r = asked_at(*o, [&](const geom::Body& b, const TopLoc_Location& at) {
    return geom::project_on_face(b, id, pnt(p), at);
  });
  if (!r) return std::nullopt;
  return FaceProjection{r->u, r->v, P(r->point)};
}

Value sd_inq_face_pnt_normal(const Value& face, double u, double v) {
  const auto [o, elem_id] = elem(face);
  const geom::ElemId id = elem_id;
  if (!o) return {};
  auto r = asked_at(*o, [&](const geom::Body& b, const TopLoc_Location& at) { return geom::face_point(b, id, u, v, at); });
  return r ? Value(D(r->normal)) : Value();
}

namespace {
const CoordSys* cs_of(const Value& v, const Object** owner) {
  Handle h = handle_of(v);
  const Object* o = model().get(h.obj);
  if (h.kind != HandleKind::CoordSys || !o || o->kind != ObjKind::Part) return nullptr;
  const auto& systems = o->contents->coord_systems.view();
  auto it = systems.find(h.elem);
  if (it == systems.end()) return nullptr;
  *owner = o;
  return &it->second;
}
}  // namespace

Value sd_inq_coord_sys_origin(const Value& cs) {
  const Object* o = nullptr;
  const CoordSys* c = cs_of(cs, &o);
  return c ? Value(o->placement.apply(c->origin)) : Value();
}

Value sd_inq_coord_sys_z_axis(const Value& cs) {
  const Object* o = nullptr;
  const CoordSys* c = cs_of(cs, &o);
  return c ? Value(o->placement.apply_vector(c->w)) : Value();
}

Point3 sd_vec_xform(const Point3& p, const Space& source, const Space& dest) {
  const geom::Frame* s = frame_of(source);
  Point3 g = s ? s->to_global(p) : p;
  return to_space(g, dest);
}

Point3 sd_vec_xform_dir(const Point3& d, const Space& source, const Space& dest) {
  const geom::Frame* s = frame_of(source);
  Point3 g = s ? s->dir_to_global(d) : d;
  return dir_to_space(g, dest);
}

Value sd_vec_xform(const Value& p, const Space& source, const Space& dest) {
  if (p.is_point3()) return sd_vec_xform(p.as_point3(), source, dest);
  if (p.is_point2()) return sd_vec_xform(Point3{p.as_point2().x, p.as_point2().y, 0}, source, dest);
  return {};
}

namespace {
template <class F>
Value wp_inq(const Value& wp, F f) {
  const Object* o = wp_obj(wp);
  return o ? Value(f(*o->frame)) : Value();
}
}  // namespace

Value sd_inq_wp_u_dir(const Value& wp) { return wp_inq(wp, [](const geom::Frame& f) { return f.u(); }); }
Value sd_inq_wp_v_dir(const Value& wp) { return wp_inq(wp, [](const geom::Frame& f) { return f.v(); }); }
Value sd_inq_wp_w_dir(const Value& wp) { return wp_inq(wp, [](const geom::Frame& f) { return f.w(); }); }
Value sd_inq_wp_origin(const Value& wp) { return wp_inq(wp, [](const geom::Frame& f) { return f.origin(); }); }

bool sd_basic_wp_profile_check_p(const Value& wp) {
  const Object* o = wp_obj(wp);
  return o && o->sketch && o->sketch->profile_check();
}

double part_volume(const Value& part) {
  const Object* o = model().get(resolve_obj(part));
  if (!o || o->kind != ObjKind::Part || !o->contents->body || o->wire) return 0;
  // A rigid motion keeps the volume: measured once on the part's own body, which keeps it.
  if (placed_at(*o)) return geom::volume(*o->contents->body);
  return geom::volume(global_body(*o));
}

std::optional<Point3> part_centroid(const Value& part) {
  const Object* o = model().get(resolve_obj(part));
  if (!o || o->kind != ObjKind::Part || !o->contents->body || o->wire) return std::nullopt;
  // Asked of the part's own body and moved onto its place, as every inquiry of a placed part.
  const auto c = geom::centroid(*o->contents->body);
  if (!c) return std::nullopt;
  return o->placement.apply(P(*c));
}

}  // namespace oli

namespace host {

namespace {
std::uint64_t g_parts_measured = 0;
}  // namespace

std::uint64_t pick_parts_measured() { return g_parts_measured; }
std::uint64_t placed_index_examined() { return kernel::index_examined(); }
std::uint64_t kept_boxes_placed() { return kernel::kept_boxes_placed(); }

PickAnswer resolve_pick(std::string_view path, const std::optional<Point3>& point, const std::vector<SelType>& focus) {
  PickAnswer a;
  Handle scope = model().pathname_to_obj(path);
  if (!scope) {
    a.error = model().nothing_at(path);
    return a;
  }
  const Object* so = model().get(scope);
  auto wants_object = [&](const Object* o) {
    for (SelType t : focus) {
      if (t == SelType::Part && o->kind == ObjKind::Part) return true;
      if (t == SelType::Assembly && (o->kind == ObjKind::Assembly || o->kind == ObjKind::Root)) return true;
      if (t == SelType::Workplane && o->kind == ObjKind::Workplane) return true;
      if (t == SelType::Annotation3d && o->kind == ObjKind::Annotation) return true;
    }
    return false;
  };
  if (focus.empty() || wants_object(so)) {
    a.item = scope;
    a.position = point;
    return a;
  }
  if (!point) {
    a.error = "A pick of a face or an edge needs a point: pick PATH @ x,y,z";
    return a;
  }
  // Every candidate in its own order (2D elements, then each part's elements
  // in tree order and the focus's order): of candidates as near within what
  // the parts' typed directions allow over their size the first is taken, so
  // a point on a rim two parts share takes the earlier part wherever the plant
  // stands and however its directions were typed.
  struct Candidate {
    Value item;
    std::optional<Point3> on_item;  // the point of a picked face or edge nearest the pick point
  };
  host::Nearest<Candidate> found;
  constexpr double none = std::numeric_limits<double>::infinity();
  double closest_element = none;
  // 2D elements: on the workplane at path, or on the current workplane.
  const Object* wp = so->kind == ObjKind::Workplane ? so : model().get(model().current_wp());
  for (SelType t : focus) {
    if (!seltype_is_2d(t) || !wp || !wp->sketch) continue;
    geom::Select2D k;
    switch (t) {
      case SelType::Line2d: k = geom::Select2D::Line; break;
      case SelType::Circle2d: k = geom::Select2D::Circle; break;
      case SelType::CLine2d: k = geom::Select2D::ConstructionLine; break;
      case SelType::CEdge2d: k = geom::Select2D::ConstructionEdge; break;
      case SelType::Edge2d: k = geom::Select2D::Edge; break;
      case SelType::Fillet2d: k = geom::Select2D::Fillet; break;
      default: continue;
    }
    const Point3 l = wp->frame->to_local(*point);
    for (auto id : wp->sketch->select(k)) {
      const double d = distance_2d(*wp->sketch->find(id), Point2{l.x, l.y});
      closest_element = std::min(closest_element, d);
      found.offer(d, {Handle{HandleKind::Elem2D, wp->id, id}, std::nullopt});
    }
  }
  // A part picked by a point on it below an assembly: the part whose faces lie
  // nearest the point, unless an element of a wanted kind was found. Parts are
  // measured nearest box first, until no box lies within twice the reach of
  // the largest part beyond the nearest found (a box's and the kernel's own
  // rounding lie far inside it); those measured are offered in tree order, so
  // the part and tie chosen are those of a search through every part.
  const bool wants_part = std::find(focus.begin(), focus.end(), SelType::Part) != focus.end();
  const bool wants_elements =
      std::any_of(focus.begin(), focus.end(), [](SelType t) { return seltype_is_face(t) || seltype_is_edge(t); });
  struct Measured {
    const Object* part;
    double lever;
    std::optional<double> face;  // the nearest face's distance, for a part pick
    std::vector<std::pair<double, Candidate>> elements;
  };
  std::vector<Measured> measured;
  const double reach = 2 * typed_reach(kernel::largest_part());
  double closest_part = none;
  bool found_any = !found.empty();
  const auto settled = [&](double low) {
    if (found_any) return low > closest_element + reach;
    if (wants_elements) return false;
    return !wants_part || low > closest_part + reach;
  };
  kernel::nearest_parts(scope, *point, [&](const Object& o, double low) {
    if (settled(low)) return false;
    Measured m{&o, lever_of(o), std::nullopt, {}};
    ++g_parts_measured;
    asked_at(o, [&](const geom::Body& b, const TopLoc_Location& at) {
      if (wants_part)
        if (auto n = geom::nearest(b, SelType::Face, pnt(*point), at)) {
          m.face = n->distance;
          closest_part = std::min(closest_part, n->distance);
        }
      for (SelType t : focus) {
        if (!seltype_is_face(t) && !seltype_is_edge(t)) continue;
        if (auto n = geom::nearest(b, t, pnt(*point), at)) {
          m.elements.push_back({n->distance, {elem_handle(o, n->id), P(n->point)}});
          closest_element = std::min(closest_element, n->distance);
        }
      }
      return 0;
    });
    if (!m.elements.empty()) found_any = true;
    measured.push_back(std::move(m));
    return true;
  });
  std::sort(measured.begin(), measured.end(),
            [](const Measured& x, const Measured& y) { return kernel::before_in_tree(*x.part, *y.part); });
  host::Nearest<Handle> part;
  for (Measured& m : measured) {
    const Handle h = Model::obj_handle(m.part->id);
    if (m.face) part.offer(*m.face, h, m.lever);
    for (auto& [distance, c] : m.elements) found.offer(distance, std::move(c), m.lever);
  }
  const auto best = found.best();
  if (best) a.item = best->item;
  else if (const auto p = part.best()) a.item = *p;
  if (a.item.is_nil()) {
    a.error = "No element of the wanted kind at or below '" + std::string(path) + "'";
    return a;
  }
  // A mouse pick lands on what it picks: a point off it moves onto the face
  // (within its bounds) or the edge; a point on it stays as given.
  a.position = point;
  if (best && best->on_item && *found.distance() > host::tol::point) {
    a.position = best->on_item;
    a.moved = *found.distance();
  }
  return a;
}

std::optional<Point3> face_normal_at(const Point3& p) {
  Value f = oli::get_selection_face_at(p);
  if (f.is_nil()) return std::nullopt;
  const auto [o, elem_id] = elem(f);
  const geom::ElemId id = elem_id;
  auto fp = asked_at(*o, [&](const geom::Body& b, const TopLoc_Location& at) -> std::optional<geom::FacePoint> {
    auto proj = geom::project_on_face(b, id, pnt(p), at);
    if (!proj) return std::nullopt;
    return geom::face_point(b, id, proj->u, proj->v, at);
  });
  if (!fp) return std::nullopt;
  return D(fp->normal);
}

}  // namespace host
