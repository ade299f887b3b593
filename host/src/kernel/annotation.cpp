// 3D annotations: distance dimensions between parallel planar faces.
#include "host/doc3d.hpp"

#include <cmath>
#include <set>
#include <string_view>

#include "internal.hpp"
#include "host/inquiry.hpp"
#include "host/vec.hpp"

using namespace host;
using namespace host::kernel;

namespace {

constexpr double kDefaultSize = 3.5;

Object& anno_of(const Value& v, std::string_view op) {
  Object* o = model().get(resolve_obj(v));
  if (!o || o->kind != ObjKind::Annotation)
    throw ActionError(std::string(op) + " failed: '" + to_display(v) + "' is no annotation");
  return *o;
}

const Object* anno_or_null(const Value& v) {
  if (v.is_nil()) return nullptr;
  const Object* o = model().get(resolve_obj(v));
  return o && o->kind == ObjKind::Annotation ? o : nullptr;
}

// The plane (point, unit normal) of a planar face, global.
std::optional<std::pair<Point3, Point3>> plane_of(const Value& face) {
  auto r = oli::sd_inq_geo_props(face, Space::global());
  if (!r || r->kind != GeoRecord::Kind::Plane) return std::nullopt;
  return std::make_pair(r->center, r->direction);
}

// Distance between two parallel planes, snapped as measured numbers are;
// nullopt when they are not parallel, as faces of parts placed through typed
// directions are over how far apart they lie.
std::optional<double> plane_distance(const std::pair<Point3, Point3>& a, const std::pair<Point3, Point3>& b) {
  if (!directions_parallel(a.second, b.second, oli::sd_vec_length(oli::sd_vec_subtract(b.first, a.first))))
    return std::nullopt;
  return snap_measured(std::fabs(dot(oli::sd_vec_subtract(b.first, a.first), a.second)));
}

// The face handle a stored reference (part sysid, element id) names now.
Value face_of_ref(const Value& ref) {
  const List* l = ref.list_if();
  if (!l || l->size() != 2 || !(*l)[0].is_text() || !(*l)[1].is_int()) return {};
  const Object* part = model().get(model().find_by_sysid((*l)[0].as_text()));
  if (!part || part->kind != ObjKind::Part) return {};
  Handle h = elem_handle(*part, static_cast<geom::ElemId>((*l)[1].as_int()));
  return h.kind == HandleKind::Face ? Value(h) : Value();
}

List face_refs(const Object& anno) {
  const Value& refs = plist_get(anno.annotation, Value::kw("refs"));
  List out;
  if (const List* l = refs.list_if())
    for (const Value& r : *l) out.push_back(face_of_ref(r));
  return out;
}

}  // namespace

namespace host::kernel {

void annotations_follow(const std::vector<Object*>& parts, const Placement& m) {
  std::set<std::string_view> moved;
  for (const Object* p : parts) moved.insert(p->sysid);
  for (const std::uint64_t id : model().annotations()) {
    Object* a = model().get(id);
    if (!a) continue;
    const List* refs = plist_get(a->annotation, Value::kw("refs")).list_if();
    const List* points = plist_get(a->annotation, Value::kw("points")).list_if();
    if (!refs || !points || refs->size() != points->size()) continue;
    List now = *points;
    Point3 shift{0, 0, 0};
    std::size_t n = 0;
    for (std::size_t i = 0; i < refs->size(); ++i) {
      const List* r = (*refs)[i].list_if();
      if (!r || r->empty() || !(*r)[0].is_text() || !moved.count((*r)[0].as_text()) || !now[i].is_point3()) continue;
      const Point3 p = now[i].as_point3();
      now[i] = m.apply(p);
      shift = oli::sd_vec_add(shift, oli::sd_vec_subtract(now[i].as_point3(), p));
      ++n;
    }
    if (n == 0) continue;
    const Value at = plist_get(a->annotation, Value::kw("location"));
    if (at.is_point3())
      plist_put(a->annotation, Value::kw("location"),
                n == refs->size() ? Value(m.apply(at.as_point3()))
                                  : Value(oli::sd_vec_add(at.as_point3(), oli::sd_vec_scale(shift, 1.0 / static_cast<double>(refs->size())))));
    plist_put(a->annotation, Value::kw("points"), now);
    model().changed(a->id);
  }
}

}  // namespace host::kernel

namespace doc3d {

Value doc3d_create_distance(const Value& face1, const Point3& point1, const Value& face2, const Point3& point2,
                            const Point3& location) {
  constexpr std::string_view op = "Distance dimension";
  auto [p1, id1] = element_of(face1, "first face");
  auto [p2, id2] = element_of(face2, "second face");
  auto pl1 = plane_of(face1);
  auto pl2 = plane_of(face2);
  if (!pl1 || !pl2) throw ActionError(std::string(op) + " failed: both faces must be planar");
  auto d = plane_distance(*pl1, *pl2);
  if (!d) throw ActionError(std::string(op) + " failed: the faces are not parallel");
  const Handle owner = p1->parent ? Model::obj_handle(p1->parent) : model().root();
  Handle h = model().create_annotation(owner, model().gen_basename(owner, "Dimension"));
  Object* a = model().get(h);
  a->annotation = PList{
      {Value::kw("type"), Value::kw("distance")},
      {Value::kw("refs"), List{List{p1->sysid, static_cast<long long>(id1)},
                               List{p2->sysid, static_cast<long long>(id2)}}},
      {Value::kw("points"), List{point1, point2}},
      {Value::kw("location"), location},
      {Value::kw("value"), *d},
      {Value::kw("dim_size"), kDefaultSize},
      {Value::kw("arrow_size"), kDefaultSize},
      {Value::kw("text"), Value()},
      {Value::kw("underline"), false},
  };
  return h;
}

void doc3d_change_anno_settings(const Value& anno, std::optional<double> dim_size, std::optional<double> arrow_size) {
  constexpr std::string_view op = "Annotation settings";
  Object& a = anno_of(anno, op);
  for (auto s : {dim_size, arrow_size})
    if (s && !(std::isfinite(*s) && *s > 0)) throw ActionError(std::string(op) + " failed: a size must be positive");
  if (dim_size) plist_put(a.annotation, Value::kw("dim_size"), *dim_size);
  if (arrow_size) plist_put(a.annotation, Value::kw("arrow_size"), *arrow_size);
}

void doc3d_edit_anno_text(const Value& anno, std::string_view text, bool underline) {
  Object& a = anno_of(anno, "Annotation text");
  plist_put(a.annotation, Value::kw("text"), std::string(text));
  plist_put(a.annotation, Value::kw("underline"), underline);
}

void doc3d_delete_anno(const Value& anno) {
  Object& a = anno_of(anno, "Delete annotation");
  model().remove(Model::obj_handle(a.id));
}

}  // namespace doc3d

namespace oli {

Value sd_inq_3d_annotation_value(const Value& anno) {
  const Object* a = anno_or_null(anno);
  if (!a) return {};
  List faces = face_refs(*a);
  if (faces.size() == 2 && !faces[0].is_nil() && !faces[1].is_nil()) {
    auto pl1 = plane_of(faces[0]);
    auto pl2 = plane_of(faces[1]);
    if (pl1 && pl2)
      if (auto d = plane_distance(*pl1, *pl2)) return *d;
  }
  return plist_get(a->annotation, Value::kw("value"));
}

Value sd_inq_3d_annotation_reference(const Value& anno) {
  const Object* a = anno_or_null(anno);
  if (!a) return {};
  List out;
  for (Value& f : face_refs(*a))
    if (!f.is_nil()) out.push_back(std::move(f));
  return out;
}

}  // namespace oli
