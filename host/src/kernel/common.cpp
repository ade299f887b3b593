#include <BRepBuilderAPI_Transform.hxx>
#include <gp_Ax1.hxx>

#include <cmath>

#include "internal.hpp"
#include "host/part_change.hpp"
#include "host/text.hpp"
#include "host/vec.hpp"

namespace host::kernel {

Object& part_of(const Value& v, std::string_view what) {
  Object* o = model().get(resolve_obj(v));
  if (!o || o->kind != ObjKind::Part)
    throw ActionError(std::string(what) + " " + (v.is_nil() ? std::string("is missing") : "'" + to_display(v) + "' is not a part"));
  return *o;
}

Object& part_or_current(const Value& v) {
  if (v.is_nil()) {
    Object* o = model().get(model().current_part());
    if (!o) throw ActionError("No current part");
    return *o;
  }
  return part_of(v);
}

Object& wp_of(const Value& v) {
  Object* o = model().get(resolve_obj(v));
  if (!o || o->kind != ObjKind::Workplane)
    throw ActionError("'" + to_display(v) + "' is not a workplane");
  return *o;
}

Object& wp_or_current(const Value& v) {
  if (v.is_nil()) {
    Object* o = model().get(model().current_wp());
    if (!o) throw ActionError("No current workplane");
    return *o;
  }
  return wp_of(v);
}

std::vector<Object*> parts_of(const Value& v) {
  std::vector<Object*> out;
  if (v.is_list()) {
    for (const auto& e : v.as_list()) out.push_back(&part_of(e));
  } else {
    out.push_back(&part_of(v));
  }
  return out;
}

gp_Trsf trsf_of(const Placement& p) {
  // OpenCASCADE throws on a turn that is no rotation; the loader refuses those.
  if (!p.is_rigid()) throw ActionError("The part's placement is not a rigid motion");
  gp_Trsf t;
  t.SetValues(p.r[0], p.r[1], p.r[2], p.t[0], p.r[3], p.r[4], p.r[5], p.t[1], p.r[6], p.r[7], p.r[8], p.t[2]);
  return t;
}

bool moves_shapes(const gp_Trsf& t) {
  return std::abs(std::abs(t.ScaleFactor()) - 1) <= TopLoc_Location::ScalePrec() && !t.IsNegative();
}

Placement placement_of(const gp_Trsf& t) {
  Placement p;
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) p.r[static_cast<std::size_t>((i - 1) * 3 + (j - 1))] = t.Value(i, j);
    p.t[static_cast<std::size_t>(i - 1)] = t.Value(i, 4);
  }
  return p;
}

geom::Body global_body(const Object& part) {
  if (!part.contents || !part.contents->body) return geom::Body();
  if (part.placement.is_identity()) return *part.contents->body;
  return geom::transform(*part.contents->body, trsf_of(part.placement)).body;
}

std::optional<TopLoc_Location> placed_at(const Object& part) {
  if (part.placement.is_identity()) return TopLoc_Location();
  const gp_Trsf t = trsf_of(part.placement);
  if (t.IsNegative() || std::abs(std::abs(t.ScaleFactor()) - 1) > 1e-12) return std::nullopt;
  return TopLoc_Location(t);
}

TopoDS_Shape placed_element(const Object& part, geom::ElemId id) {
  const auto at = placed_at(part);
  if (!at) return global_body(part).element(id);
  const TopoDS_Shape e = part.contents->body->element(id);
  return at->IsIdentity() ? e : e.Moved(*at);
}

HandleKind handle_kind(const geom::Body& b, geom::ElemId id) {
  auto k = b.kind(id);
  if (!k) return HandleKind::None;
  switch (*k) {
    case geom::ElemKind::Face: return HandleKind::Face;
    case geom::ElemKind::Edge: return HandleKind::Edge;
    case geom::ElemKind::Vertex: return HandleKind::Vertex;
  }
  return HandleKind::None;
}

Handle elem_handle(const Object& part, geom::ElemId id) {
  if (!part.contents || !part.contents->body) return {};
  HandleKind k = handle_kind(*part.contents->body, id);
  return k == HandleKind::None ? Handle{} : Handle{k, part.id, id};
}

std::pair<Object*, geom::ElemId> element_of(const Value& v, std::string_view what) {
  Handle h = handle_of(v);
  Object* o = model().get(h.obj);
  if (!o || o->kind != ObjKind::Part || !o->contents->body ||
      (h.kind != HandleKind::Face && h.kind != HandleKind::Edge && h.kind != HandleKind::Vertex) ||
      !o->contents->body->contains(h.elem))
    throw ActionError(std::string("The ") + std::string(what) + " does not exist");
  return {o, h.elem};
}

void check_placement(const Object& part, const Placement& p) {
  if (!lies_in_model_space(part.contents.get(), p))
    throw ActionError(outside_model_space("Part '" + part.name + "' placed there"));
  check_kept(part.contents ? part.contents->body.get() : nullptr, p, part.name);
}

void check_kept(const geom::Body* body, const Placement& p, std::string_view part_name) {
  if (!body || !geom::kept_bodies_checked()) return;
  geom::check_kept(*body, trsf_of(p), "The body of part '" + std::string(part_name) + "'");
}

void check_kept_parts(const Model& m) {
  if (!geom::kept_bodies_checked()) return;
  for (const Handle& h : m.tree(m.root()))
    if (const Object& o = *m.get(h); o.kind == ObjKind::Part && !o.wire && o.contents)
      check_kept(o.contents->body.get(), o.placement, without_controls(m.pathname(h)));
}

void commit(Object& part, const geom::OpResult& r, const std::vector<const PartContents*>& tools) {
  // Everything that can throw happens before the part changes.
  if (geom::far_outside_space(r.body)) throw ActionError(outside_model_space("The result"));
  geom::Body local = part.placement.is_identity()
                         ? r.body
                         : geom::transform(r.body, trsf_of(part.placement.inverse())).body;
  check_kept(&local, part.placement, part.name);
  auto contents = part.contents;
  std::map<std::uint64_t, AttrMap> attrs;
  std::map<std::uint64_t, std::string> names;
  auto source_contents = [&](std::size_t input) -> const PartContents* {
    if (input == 0) return contents.get();
    return input - 1 < tools.size() ? tools[input - 1] : nullptr;
  };
  // An element takes the marks of every element it came from, blank first:
  // a record of the same name from a later source does not replace one
  // already taken, a name already carried is not repeated.
  std::vector<std::string> merged;
  for (const auto& e : r.history.elements) {
    merged.clear();
    AttrMap a;
    for (const auto& src : e.sources) {
      const PartContents* c = source_contents(src.input);
      if (!c) continue;
      if (auto it = c->elem_attrs.view().find(src.id); it != c->elem_attrs.view().end())
        for (const auto& [name, rec] : it->second) a.emplace(name, rec);
      if (auto it = c->elem_names.view().find(src.id); it != c->elem_names.view().end())
        for (auto& n : split_element_names(it->second)) merged.push_back(std::move(n));
    }
    if (!a.empty()) attrs[e.id] = std::move(a);
    if (!merged.empty()) names[e.id] = join_element_names(merged);
  }
  // Coordinate systems live beside the body: they move with the part only
  // through position operations.
  auto body = std::make_shared<geom::Body>(std::move(local));
  if (body->empty()) body.reset();
  contents->body = std::move(body);
  contents->elem_attrs = std::move(attrs);
  contents->elem_names = std::move(names);
  model().changed(part.id);
}

List reshaped(const std::vector<Object*>& parts, const std::function<List()>& change) {
  ChangeRequest asked{PartChange::Reshape, {}, {}, {}};
  std::vector<std::pair<Object*, PartContents>> before;
  for (Object* p : parts)
    if (p->contents && p->contents->body) {
      asked.parts.emplace_back(Model::obj_handle(p->id));
      before.emplace_back(p, *p->contents);
    }
  List made;
  reshape_as_answered(asked, [&] { made = change(); },
                      [&] {
                        for (const Value& v : made)
                          if (model().alive(handle_of(v))) model().remove(handle_of(v));
                        for (auto& [p, contents] : before) *p->contents = contents;
                        model().changed();
                      });
  return made;
}

ProfileOf profile_of(const Object& wp) { return profile_of(wp, wp.frame ? *wp.frame : geom::Frame()); }

ProfileOf local_profile_of(const Object& wp) { return profile_of(wp, geom::Frame()); }

ProfileOf profile_of(const Object& wp, const geom::Frame& frame) {
  if (!wp.sketch || !wp.frame) throw ActionError("No closed profile on the workplane");
  auto regions = wp.sketch->profiles(frame);
  if (regions.empty()) throw ActionError("No closed profile on the workplane");
  ProfileOf p;
  for (const auto& r : regions) {
    p.faces.push_back(r.face);
    for (const auto& w : r.wires) p.used.insert(p.used.end(), w.begin(), w.end());
  }
  return p;
}

void finish_profile(Object& wp, const ProfileOf& prof, bool keep_wp, bool keep_profile) {
  if (!keep_wp) {
    model().remove(Model::obj_handle(wp.id));
    return;
  }
  if (!keep_profile) {
    auto s = std::make_shared<geom::Sketch>(*wp.sketch);
    for (auto id : prof.used) {
      s->remove(id);
      wp.elem2d_attrs.edit().erase(id);
    }
    wp.sketch = std::move(s);
  }
}

gp_Dir checked_dir(const Point3& v, std::string_view what) {
  if (oli::sd_vec_length(v) <= tol::point) throw ActionError(std::string(what) + ": zero direction");
  return gp_Dir(v.x, v.y, v.z);
}

std::optional<geom::Select2D> select2d_of(SelType t) {
  switch (t) {
    case SelType::Line2d: return geom::Select2D::Line;
    case SelType::Circle2d: return geom::Select2D::Circle;
    case SelType::CLine2d: return geom::Select2D::ConstructionLine;
    case SelType::CEdge2d: return geom::Select2D::ConstructionEdge;
    case SelType::Edge2d: return geom::Select2D::Edge;
    case SelType::Fillet2d: return geom::Select2D::Fillet;
    default: return std::nullopt;
  }
}

}  // namespace host::kernel

namespace host {

bool lies_in_model_space(const PartContents* contents, const Placement& p) {
  const Point3 at{p.t[0], p.t[1], p.t[2]};
  if (!std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(at.z)) return false;
  const bool body = contents && contents->body && !contents->body->empty();
  const bool frames = contents && !contents->coord_systems.view().empty();
  if (!body && !frames) return in_model_space(at);
  if (body && !geom::stays_in_space(*contents->body, kernel::trsf_of(p))) return false;
  if (frames)
    for (const auto& [id, cs] : contents->coord_systems.view())
      if (!in_model_space(p.apply(cs.origin))) return false;
  return true;
}

}  // namespace host
