// Solid modelling on parts: sweeps, booleans, sections, placement, copies.
#include <BRepAdaptor_Surface.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <TopoDS.hxx>
#include <gp_Ax1.hxx>
#include <gp_Ax2.hxx>
#include <gp_Quaternion.hxx>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "host/part_change.hpp"
#include "internal.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"

using namespace host;
using namespace host::kernel;

namespace {

geom::Sense sense_of(elan::Direction d) {
  switch (d) {
    case elan::Direction::PlusW: return geom::Sense::Plus;
    case elan::Direction::MinusW: return geom::Sense::Minus;
    case elan::Direction::BothSides: return geom::Sense::Both;
  }
  return geom::Sense::Plus;
}

// Pieces of a body that fell apart: the part keeps the largest (of equal ones
// the first along the cutting plane's normal or the direction the caller
// gives, when there is one), the others become new parts in its owner with
// copies of its attributes and colour.
List split_off_pieces(Object& part, const std::optional<Point3>& first_along = std::nullopt) {
  List made;
  if (!part.contents->body) return made;
  std::optional<gp_Dir> along;
  if (first_along) along = dir(part.placement.inverse().apply_vector(*first_along));
  auto pieces = geom::pieces(*part.contents->body, along);
  if (pieces.size() < 2) return made;
  for (const geom::Body& piece : pieces) check_kept(&piece, part.placement, part.name);
  const Handle owner = Model::obj_handle(part.parent);
  const Handle self = Model::obj_handle(part.id);
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    Handle h = model().create_copy(self, owner, model().gen_basename(owner, part.name + "_"));
    Object* o = model().get(h);
    o->contents->body = std::make_shared<geom::Body>(pieces[i]);
    made.emplace_back(h);
  }
  part.contents->body = std::make_shared<geom::Body>(pieces[0]);
  model().changed(part.id);
  // Element attributes of elements now in other pieces stay with the ids that
  // are still in this body.
  auto& ea = part.contents->elem_attrs.edit();
  for (auto it = ea.begin(); it != ea.end();) it = pieces[0].contains(it->first) ? std::next(it) : ea.erase(it);
  for (const Value& v : made) {
    Object* o = model().get(handle_of(v));
    auto& a = o->contents->elem_attrs.edit();
    for (auto it = a.begin(); it != a.end();) it = o->contents->body->contains(it->first) ? std::next(it) : a.erase(it);
  }
  return made;
}

// The tools a union or cut deletes go through the rule of what stands on
// them; a union's blank takes their place.
ChangeAnswer ask_tools_deleted(const std::vector<Object*>& tools, std::optional<std::reference_wrapper<Object>> blank) {
  ChangeRequest asked{PartChange::Delete, {}, {}, {}};
  for (const Object* t : tools) asked.parts.emplace_back(Model::obj_handle(t->id));
  if (blank) {
    asked.replaced_by = Value(Model::obj_handle(blank->get().id));
    asked.covered = true;
  }
  return ask_part_change(asked);
}

// The tools gone as the rule answered.
void remove_tools(const std::vector<Object*>& tools, const ChangeAnswer& a) {
  std::vector<Handle> gone;
  for (const Object* t : tools) gone.push_back(Model::obj_handle(t->id));
  delete_as_answered(std::move(gone), a);
}

gp_Trsf rotation(const Point3& a, const Point3& b, double angle) {
  gp_Trsf t;
  t.SetRotation(gp_Ax1(pnt(a), checked_dir(oli::sd_vec_subtract(b, a), "Rotation axis")), angle);
  return t;
}

// Applies a rigid motion to parts and assemblies (everything below them).
void move_objects(const Value& what, const gp_Trsf& t) {
  List items = what.is_list() ? what.as_list() : List{what};
  std::vector<Object*> objs;
  for (const auto& v : items) {
    Object* o = model().get(resolve_obj(v));
    if (!o || (o->kind != ObjKind::Part && o->kind != ObjKind::Assembly))
      throw ActionError("Cannot move '" + to_display(v) + "': not a part or assembly");
    objs.push_back(o);
  }
  const Placement m = placement_of(t);
  std::vector<Object*> parts;
  const auto add_below = [&](const Object& o) {
    for (const Handle& h : model().tree(Model::obj_handle(o.id))) {
      Object* x = model().get(h);
      if (x->kind == ObjKind::Part && std::find(parts.begin(), parts.end(), x) == parts.end()) parts.push_back(x);
    }
  };
  for (Object* o : objs) add_below(*o);
  // What stands on the parts moves with them, or the motion is refused.
  ChangeRequest asked{PartChange::Move, {}, m, {}};
  for (const Object* p : parts) asked.parts.emplace_back(Model::obj_handle(p->id));
  for (const Value& v : ask_part_change(asked).also)
    if (const Object* o = model().get(resolve_obj(v)); o && (o->kind == ObjKind::Part || o->kind == ObjKind::Assembly))
      add_below(*o);
  for (const Object* p : parts) check_placement(*p, p->placement.then(m));
  for (Object* p : parts) {
    p->placement = p->placement.then(m);
    model().changed(p->id);
  }
  annotations_follow(parts, m);
}

// The rigid motion taking p1 to q1, direction d1 onto e1, then turning about
// e1 so that p3 lies in the half-plane of q3.
gp_Trsf match_motion(const Point3& p1, const Point3& q1, const Point3& d1, const Point3& e1, const Point3& p3,
                     const Point3& q3) {
  gp_Dir a = checked_dir(d1, "Match direction"), b = checked_dir(e1, "Match direction");
  gp_Trsf rot;
  rot.SetRotation(gp_Quaternion(gp_Vec(a), gp_Vec(b)));
  gp_Trsf move;
  move.SetTranslation(gp_Vec(pnt(p1).Transformed(rot), pnt(q1)));
  gp_Trsf t = move * rot;
  // Turn about the axis through q1 along e1 so that p3 points towards q3.
  gp_Pnt p3t = pnt(p3).Transformed(t);
  gp_Vec vp(pnt(q1), p3t), vq(pnt(q1), pnt(q3));
  gp_Vec bv(b);
  vp -= bv * vp.Dot(bv);
  vq -= bv * vq.Dot(bv);
  if (vp.Magnitude() > tol::point && vq.Magnitude() > tol::point) {
    double ang = vp.AngleWithRef(vq, bv);
    gp_Trsf spin;
    spin.SetRotation(gp_Ax1(pnt(q1), b), ang);
    t = spin * t;
  }
  return t;
}

gp_Trsf frame_to_frame(const CoordSys& a, const CoordSys& b) {
  gp_Ax3 from(pnt(a.origin), dir(a.w), dir(a.u));
  gp_Ax3 to(pnt(b.origin), dir(b.w), dir(b.u));
  gp_Trsf t;
  t.SetDisplacement(from, to);
  return t;
}

CoordSys global_cs(const Value& v) {
  Handle h = handle_of(v);
  Object* o = model().get(h.obj);
  if (h.kind != HandleKind::CoordSys || !o || o->kind != ObjKind::Part || !o->contents->coord_systems.view().count(h.elem))
    throw ActionError("The coordinate system does not exist");
  CoordSys c = o->contents->coord_systems.view().at(h.elem);
  const Placement& p = o->placement;
  return {p.apply(c.origin), p.apply_vector(c.u), p.apply_vector(c.v), p.apply_vector(c.w)};
}

// Solids made last as parts' first solids, in the coordinates of their
// workplanes, newest first (at most 8): a sweep of the same sketch that
// matches one to the bit in everything else (the turn's axis in the frame and
// angle, the prism's distance and sense) is that solid moved to its
// workplane, with no profile built and nothing swept. A pipe run sweeps the
// same profile into every straight and elbow.
struct RecentSolid {
  geom::OpResult local;
  std::shared_ptr<const geom::Sketch> sketch;
  std::vector<double> key;
  std::vector<geom::ElementId> used;

  bool same_sketch(const Object& wp) const { return sketch == wp.sketch || sketch->elements() == wp.sketch->elements(); }
};

class RecentSolids {
public:
  // The newest solid of the workplane's sketch whose key begins with the
  // first n numbers of `key` (any solid of the sketch for n = 0), or null.
  const RecentSolid* of_sketch(const Object& wp, const std::vector<double>& key = {}, std::size_t n = 0) const {
    if (key.size() < n) return nullptr;
    auto it = std::find_if(list_.begin(), list_.end(), [&](const RecentSolid& s) {
      return s.key.size() >= n && std::equal(key.begin(), key.begin() + static_cast<long>(n), s.key.begin()) &&
             s.same_sketch(wp);
    });
    return it == list_.end() ? nullptr : &*it;
  }
  // The solid of the sketch and key, made the newest; null when there is none.
  const RecentSolid* find(const Object& wp, const std::vector<double>& key) {
    auto it = std::find_if(list_.begin(), list_.end(),
                           [&](const RecentSolid& s) { return s.key == key && s.same_sketch(wp); });
    if (it == list_.end()) return nullptr;
    std::rotate(list_.begin(), it, it + 1);
    return &list_.front();
  }
  const RecentSolid& add(RecentSolid s) {
    if (list_.size() == kKept) list_.pop_back();
    return *list_.insert(list_.begin(), std::move(s));
  }
  // Whether the sketch and key were made again lately without being kept
  // (a solid made again is kept only when it comes a second time: an
  // irregular run's lengths and angles never do, a right-angle run's do).
  bool again(const Object& wp, const std::vector<double>& key) {
    auto it = std::find_if(again_.begin(), again_.end(),
                           [&](const RecentSolid& s) { return s.key == key && s.same_sketch(wp); });
    if (it != again_.end()) {
      again_.erase(it);
      return true;
    }
    if (again_.size() == kKept) again_.pop_back();
    again_.insert(again_.begin(), RecentSolid{{}, wp.sketch, key, {}});
    return false;
  }
  void clear() {
    list_.clear();
    again_.clear();
  }

private:
  static constexpr std::size_t kKept = 8;
  std::vector<RecentSolid> list_;
  std::vector<RecentSolid> again_;  // keys only
};

RecentSolids& recent_turns() {
  static auto* recent = new RecentSolids();  // never destroyed: no bodies freed after the kernel at exit
  return *recent;
}

RecentSolids& recent_prisms() {
  static auto* recent = new RecentSolids();
  return *recent;
}

}  // namespace

void host::forget_recent_sweeps() {
  recent_turns().clear();
  recent_prisms().clear();
}

namespace {

// Numbers of a key: no negative zeros, so that equal ones are equal to the bit.
double bits(double x) { return x + 0.0; }

// An axis that lies in the plane through o with normal n within the point and
// angle tolerances, or whose typed points (its location and b) lie within
// what typing allows of it, put into it exactly: points given far from the
// origin miss the profile's plane by rounding, points typed to 4 decimals by
// up to 1e-4 mm, a plane whose normal was typed as a unit vector to 4
// decimals turns about its origin by up to tol::typed_direction, and a circle
// turned about an axis off its plane is a general surface of revolution, not
// the torus it is.
gp_Ax1 into_plane(const gp_Ax1& axis, const gp_Pnt& b, const gp_XYZ& o, const gp_XYZ& n) {
  gp_XYZ at = axis.Location().XYZ(), d = axis.Direction().XYZ();
  const double off = (at - o).Dot(n), across = d.Dot(n);
  if (std::abs(off) <= tol::point && std::abs(across) <= tol::angle_sine) {
    at -= off * n;
    d -= across * n;
    return gp_Ax1(gp_Pnt(at), gp_Dir(d));
  }
  const double off_b = (b.XYZ() - o).Dot(n);
  auto in_plane = [&](double offset, const gp_XYZ& p) {
    return std::abs(offset) <= typed_reach((p - o).Modulus());
  };
  if (!in_plane(off, at) || !in_plane(off_b, b.XYZ())) return axis;
  const gp_XYZ from = at - off * n, to = b.XYZ() - off_b * n;
  if ((to - from).Modulus() <= tol::point) return axis;
  return gp_Ax1(gp_Pnt(from), gp_Dir(to - from));
}

// The axis of a turn in the workplane's coordinates.
gp_Ax1 local_turn_axis(const geom::Frame& f, const elan::TurnOpts& o) {
  switch (o.axis) {
    case elan::TurnOpts::Axis::U: return gp_Ax1(gp::Origin(), gp::DX());
    case elan::TurnOpts::Axis::V: return gp_Ax1(gp::Origin(), gp::DY());
    case elan::TurnOpts::Axis::TwoPoints: break;
  }
  const Point3 a = f.to_local(o.a), b = f.to_local(o.b);
  const gp_Ax1 axis = into_plane(gp_Ax1(gp_Pnt(a.x, a.y, a.z), checked_dir(oli::sd_vec_subtract(b, a), "Turn axis")),
                                 pnt(b), gp_XYZ(0, 0, 0), gp_XYZ(0, 0, 1));
  const gp_XYZ &at = axis.Location().XYZ(), &d = axis.Direction().XYZ();
  return gp_Ax1(gp_Pnt(bits(at.X()), bits(at.Y()), bits(at.Z())), gp_Dir(bits(d.X()), bits(d.Y()), bits(d.Z())));
}

void check_points(std::initializer_list<Point3> points) {
  for (const Point3& p : points)
    if (!in_model_space(p)) throw ActionError(outside_model_space("The point " + to_display(p)));
}

// The motion from the workplane's coordinates to the workplane; from those
// coordinates turned by `spin` about their z axis, first turned back.
gp_Trsf to_workplane(const Object& wp, double spin = 0) {
  gp_Trsf t;
  t.SetDisplacement(gp_Ax3(), wp.frame->ax3());
  if (spin != 0) {
    gp_Trsf back;
    back.SetRotation(gp::OZ(), spin);
    t.Multiply(back);
  }
  return t;
}

// The solid made in the workplane's coordinates (turned by `spin`), moved to
// the workplane.
geom::OpResult moved_to(const Object& wp, const RecentSolid& s, double spin = 0) {
  return {geom::moved_copy(s.local.body, to_workplane(wp, spin)), s.local.history};
}

// Circles about the workplane's origin turned about an axis in its plane
// (an elbow) are turned in the workplane's coordinates spun about z so that
// the axis passes through (d, 0, 0) along +y or -y, d its distance from the
// origin taken to 1e-9 mm: the same solid, and every elbow of a pipe run of
// one bend radius then turns about the same axis there (the distance worked
// out from points far out differs by up to some 1e-12 mm from elbow to
// elbow), so that its turn is a recent one with the last cap turned. The
// spin, with the axis replaced, or nothing (the axis as it is).
std::optional<double> spun_for_circles(const geom::Sketch& sketch, gp_Ax1& axis) {
  if (sketch.elements().empty()) return std::nullopt;
  for (const geom::Element& e : sketch.elements())
    if (e.kind != geom::ElementKind::Circle || e.construction || e.centre.x != 0 || e.centre.y != 0 ||
        e.start_angle != 0)
      return std::nullopt;
  const gp_XYZ &at = axis.Location().XYZ(), &d = axis.Direction().XYZ();
  if (at.Z() != 0 || d.Z() != 0) return std::nullopt;
  const gp_XYZ foot = at - d * at.Dot(d);
  const double exact = foot.Modulus(), grid = 1e9;
  if (!(exact > tol::point) || exact > 1e6) return std::nullopt;
  const double r = std::round(exact * grid) / grid;
  const double side = foot.X() * d.Y() - foot.Y() * d.X();
  axis = gp_Ax1(gp_Pnt(r, 0, 0), gp_Dir(0, side < 0 ? -1 : 1, 0));
  return std::atan2(foot.Y(), foot.X()) + 0.0;
}

}  // namespace

namespace elan {

void extrude(const ExtrudeOpts& o) {
  Object& part = part_or_current(o.part);
  Object& wp = wp_or_current(o.wp);
  const geom::Body target = global_body(part);
  const geom::Sense sense = sense_of(o.direction);
  if (!target.empty() || !wp.frame || !wp.sketch) {
    ProfileOf prof = profile_of(wp);
    if (std::fabs(o.distance) <= tol::point) throw ActionError("Extrude failed: zero distance");
    const geom::OpResult r =
        geom::extrude(target, prof.faces, checked_dir(wp.frame->w(), "Extrude"), o.distance, sense, geom::ProfileFaces::Fresh);
    reshaped({&part}, [&] {
      commit(part, r);
      return List{};
    });
    finish_profile(wp, prof, o.keep_wp, o.keep_profile);
    return;
  }
  // A part's first solid is extruded in the workplane's coordinates (along
  // z) and moved to the workplane, like a turn. A recent prism of the sketch
  // over another length is that prism with its far cap moved (a pipe run
  // builds each straight again, shorter, when the next point comes), made at
  // the workplane at once the first time and kept the second.
  auto& recent = recent_prisms();
  ProfileOf prof;
  // A sketch without a profile fails before its distance is looked at.
  if (!recent.of_sketch(wp)) prof = local_profile_of(wp);
  if (std::fabs(o.distance) <= tol::point) throw ActionError("Extrude failed: zero distance");
  const std::vector<double> key{bits(o.distance), static_cast<double>(static_cast<int>(sense))};
  const RecentSolid* made = recent.find(wp, key);
  if (!made) {
    std::optional<geom::OpResult> local;
    if (const RecentSolid* longer = recent.of_sketch(wp)) {
      if (!recent.again(wp, key)) {
        const gp_Trsf t = to_workplane(wp);
        if (auto placed = geom::extrude_again(geom::Body(), longer->local.body, gp::DZ(), o.distance, sense, &t)) {
          prof.used = longer->used;
          commit(part, *placed);
          finish_profile(wp, prof, o.keep_wp, o.keep_profile);
          return;
        }
      }
      local = geom::extrude_again(geom::Body(), longer->local.body, gp::DZ(), o.distance, sense);
      if (local) prof.used = longer->used;
    }
    if (!local) {
      if (prof.faces.empty()) prof = local_profile_of(wp);
      local = geom::extrude(geom::Body(), prof.faces, gp::DZ(), o.distance, sense, geom::ProfileFaces::Fresh);
    }
    made = &recent.add({std::move(*local), wp.sketch, key, prof.used});
  }
  prof.used = made->used;
  commit(part, moved_to(wp, *made));
  finish_profile(wp, prof, o.keep_wp, o.keep_profile);
}

void turn(const TurnOpts& o) {
  if (o.axis == TurnOpts::Axis::TwoPoints) check_points({o.a, o.b});
  Object& part = part_or_current(o.part);
  Object& wp = wp_or_current(o.wp);
  const geom::Body target = global_body(part);
  if (!target.empty() || !wp.frame || !wp.sketch) {
    ProfileOf prof = profile_of(wp);
    const geom::Frame& f = *wp.frame;
    gp_Ax1 axis;
    switch (o.axis) {
      case TurnOpts::Axis::U: axis = gp_Ax1(pnt(f.origin()), dir(f.u())); break;
      case TurnOpts::Axis::V: axis = gp_Ax1(pnt(f.origin()), dir(f.v())); break;
      case TurnOpts::Axis::TwoPoints:
        axis = into_plane(gp_Ax1(pnt(o.a), checked_dir(oli::sd_vec_subtract(o.b, o.a), "Turn axis")), pnt(o.b),
                          pnt(f.origin()).XYZ(), dir(f.w()).XYZ());
        break;
    }
    const geom::OpResult r = geom::revolve(target, prof.faces, axis, o.angle, geom::ProfileFaces::Fresh, pnt(f.origin()));
    reshaped({&part}, [&] {
      commit(part, r);
      return List{};
    });
    finish_profile(wp, prof, o.keep_wp, o.keep_profile);
    return;
  }
  // A part's first solid is turned in the workplane's coordinates and moved
  // to the workplane: the same solid wherever the workplane stands.
  auto& recent = recent_turns();
  ProfileOf prof;
  // A sketch without a profile fails before its axis is looked at.
  if (!recent.of_sketch(wp)) prof = local_profile_of(wp);
  gp_Ax1 axis = local_turn_axis(*wp.frame, o);
  const double spin = spun_for_circles(*wp.sketch, axis).value_or(0);
  const gp_XYZ &at = axis.Location().XYZ(), &d = axis.Direction().XYZ();
  const std::vector<double> key{at.X(), at.Y(), at.Z(), d.X(), d.Y(), d.Z(), bits(o.angle)};
  const RecentSolid* made = recent.find(wp, key);
  if (!made) {
    // A recent turn of the sketch about the same axis by another angle is
    // that turn with its last cap turned (a pipe run's elbows turn by the
    // angles of its corners), made at the workplane at once the first time
    // and kept the second.
    std::optional<geom::OpResult> local;
    if (const RecentSolid* other = recent.of_sketch(wp, key, 6)) {
      if (!recent.again(wp, key)) {
        const gp_Trsf t = to_workplane(wp, spin);
        if (auto placed = geom::revolve_again(geom::Body(), other->local.body, axis, o.angle, &t)) {
          prof.used = other->used;
          commit(part, *placed);
          finish_profile(wp, prof, o.keep_wp, o.keep_profile);
          return;
        }
      }
      local = geom::revolve_again(geom::Body(), other->local.body, axis, o.angle);
      if (local) prof.used = other->used;
    }
    if (!local) {
      if (prof.faces.empty()) prof = local_profile_of(wp);
      local = geom::revolve(geom::Body(), prof.faces, axis, o.angle, geom::ProfileFaces::Fresh);
    }
    made = &recent.add({std::move(*local), wp.sketch, key, prof.used});
  }
  prof.used = made->used;
  commit(part, moved_to(wp, *made, spin));
  finish_profile(wp, prof, o.keep_wp, o.keep_profile);
}

List punch(const PunchOpts& o) {
  std::vector<Object*> wps;
  if (o.wp.is_list()) {
    for (const auto& w : o.wp.as_list()) {
      Object* x = &wp_of(w);
      if (std::find(wps.begin(), wps.end(), x) != wps.end()) throw ActionError("Punch failed: a workplane is listed twice");
      wps.push_back(x);
    }
    if (wps.empty()) throw ActionError("Punch failed: no workplane given");
  } else {
    wps.push_back(&wp_or_current(o.wp));
  }
  std::vector<ProfileOf> profs;
  std::vector<geom::PunchTool> tools;
  for (Object* w : wps) {
    profs.push_back(profile_of(*w));
    tools.push_back({profs.back().faces, dir(w->frame->w())});
  }
  std::vector<Object*> parts = o.parts.is_nil() ? std::vector<Object*>{&part_or_current({})} : parts_of(o.parts);
  std::vector<geom::OpResult> results;
  for (Object* p : parts) results.push_back(geom::punch(global_body(*p), tools));
  const List made = reshaped(parts, [&] {
    List pieces;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      commit(*parts[i], results[i]);
      for (auto& v : split_off_pieces(*parts[i], o.pieces_along)) pieces.push_back(v);
    }
    return pieces;
  });
  for (std::size_t i = 0; i < wps.size(); ++i) finish_profile(*wps[i], profs[i], o.keep_wp, o.keep_profile);
  return made;
}

void mill(const MillOpts& o) {
  Object& part = part_or_current({});
  Object& wp = wp_or_current(o.wp);
  ProfileOf prof = profile_of(wp);
  auto r = geom::mill(global_body(part), prof.faces, dir(wp.frame->w()), o.distance, sense_of(o.direction));
  reshaped({&part}, [&] {
    commit(part, r);
    return List{};
  });
  finish_profile(wp, prof, o.keep_wp, o.keep_profile);
}

void unite_3d(const Value& blank_v, const Value& tools_v) {
  Object& blank = part_of(blank_v, "blank");
  std::vector<Object*> tools = parts_of(tools_v);
  std::vector<geom::Body> bodies;
  std::vector<const PartContents*> tool_contents;
  for (Object* t : tools) {
    if (t == &blank) throw ActionError("Unite failed: the blank is among the tools");
    bodies.push_back(global_body(*t));
    tool_contents.push_back(t->contents.get());
  }
  auto r = geom::unite(global_body(blank), bodies);
  // Keep the tools' contents alive while their attributes are copied.
  std::vector<std::shared_ptr<PartContents>> keep;
  for (Object* t : tools) keep.push_back(t->contents);
  const ChangeAnswer a = ask_tools_deleted(tools, blank);
  reshaped({&blank}, [&] {
    commit(blank, r, tool_contents);
    return List{};
  });
  remove_tools(tools, a);
}

void subtract_3d(const Value& blanks_v, const Value& tools_v) {
  std::vector<Object*> blanks = parts_of(blanks_v);
  std::vector<Object*> tools = parts_of(tools_v);
  std::vector<geom::Body> bodies;
  std::vector<const PartContents*> tool_contents;
  for (Object* t : tools) {
    bodies.push_back(global_body(*t));
    tool_contents.push_back(t->contents.get());
  }
  std::vector<geom::OpResult> results;
  for (Object* b : blanks) results.push_back(geom::subtract(global_body(*b), bodies));
  std::vector<std::shared_ptr<PartContents>> keep;
  for (Object* t : tools) keep.push_back(t->contents);
  // A cut's tools leave nothing to the blanks.
  const ChangeAnswer a = ask_tools_deleted(tools, std::nullopt);
  reshaped(blanks, [&] {
    for (std::size_t i = 0; i < blanks.size(); ++i) commit(*blanks[i], results[i], tool_contents);
    return List{};
  });
  remove_tools(tools, a);
}

List section_plane(const Value& parts_v, const Point3& p, const Point3& n) {
  std::vector<Object*> parts = parts_of(parts_v);
  std::vector<geom::OpResult> results;
  for (Object* o : parts) results.push_back(geom::section(global_body(*o), pnt(p), checked_dir(n, "Section")));
  return reshaped(parts, [&] {
    List made;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      commit(*parts[i], results[i]);
      for (auto& v : split_off_pieces(*parts[i], n)) made.push_back(v);
    }
    return made;
  });
}

List section_profile(const Value& parts_v) {
  std::vector<Object*> parts = parts_of(parts_v);
  Object& wp = wp_or_current({});
  ProfileOf prof = profile_of(wp);
  std::vector<geom::OpResult> results;
  for (Object* o : parts) results.push_back(geom::section(global_body(*o), prof.faces, dir(wp.frame->w())));
  const List made = reshaped(parts, [&] {
    List pieces;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      commit(*parts[i], results[i]);
      for (auto& v : split_off_pieces(*parts[i])) pieces.push_back(v);
    }
    return pieces;
  });
  // The profile is consumed; the workplane stays.
  finish_profile(wp, prof, true, false);
  return made;
}

void position_pa_rotate(const Value& what, const Point3& a, const Point3& b, double angle) {
  move_objects(what, rotation(a, b, angle));
}

void position_pa_rotate_pt_dir(const Value& what, const Point3& p, const Point3& d, double angle) {
  move_objects(what, rotation(p, oli::sd_vec_add(p, d), angle));
}

void position_pa_translate(const Value& what, const Point3& v, double len) {
  gp_Dir d = checked_dir(v, "Translation");
  gp_Trsf t;
  t.SetTranslation(gp_Vec(d) * len);
  move_objects(what, t);
}

void position_pa_translate_two_pt(const Value& what, const Point3& a, const Point3& b) {
  gp_Trsf t;
  t.SetTranslation(pnt(a), pnt(b));
  move_objects(what, t);
}

void position_pa_translate_wp(const Value& what, WpAxis axis, double len) {
  const geom::Frame& f = *wp_or_current({}).frame;
  const Point3& d = axis == WpAxis::U ? f.u() : axis == WpAxis::V ? f.v() : f.w();
  position_pa_translate(what, d, len);
}

void position_pa_rotate_wp_u(const Value& what, double angle) {
  const geom::Frame& f = *wp_or_current({}).frame;
  move_objects(what, rotation(f.origin(), oli::sd_vec_add(f.origin(), f.u()), angle));
}


void position_pa_match(const Value& what, const Point3& p1, const Point3& q1, const Point3& d1, const Point3& e1,
                       const Point3& p3, const Point3& q3) {
  move_objects(what, match_motion(p1, q1, d1, e1, p3, q3));
}

void position_pa_coord_sys(const Value& what, const Value& c1, const Value& c2) {
  move_objects(what, frame_to_frame(global_cs(c1), global_cs(c2)));
}

Value get_vol_prop_face_centroid(const Value& face) {
  auto [part, id] = element_of(face, "face");
  GProp_GProps g;
  BRepGProp::SurfaceProperties(placed_element(*part, id), g);
  return p3(g.CentreOfMass().XYZ());
}

double measure_angle_face_normals(const Value& f1, const Value& f2) {
  auto normal = [](const Value& f) {
    auto [part, id] = element_of(f, "planar face");
    BRepAdaptor_Surface s(TopoDS::Face(placed_element(*part, id)));
    if (s.GetType() != GeomAbs_Plane) throw ActionError("Measure angle: the face is not planar");
    return s.Plane().Axis().Direction();
  };
  return normal(f1).Angle(normal(f2));
}

}  // namespace elan

namespace elan_ui {

namespace {
gp_Trsf placing_trsf(const Placing& p) {
  gp_Trsf t;
  switch (p.kind) {
    case Placing::Kind::None: break;
    case Placing::Kind::Rotate: t = rotation(p.a, p.b, p.value); break;
    case Placing::Kind::TranslateTwoPt: t.SetTranslation(pnt(p.a), pnt(p.b)); break;
    case Placing::Kind::TranslateDirLen:
      t.SetTranslation(gp_Vec(checked_dir(p.a, "Translation")) * p.value);
      break;
    case Placing::Kind::Match: t = match_motion(p.a, p.b, p.c, p.d, p.e, p.f); break;
    case Placing::Kind::CoordSys: t = frame_to_frame(global_cs(p.cs1), global_cs(p.cs2)); break;
  }
  return t;
}
}  // namespace

namespace {

// A share copy of an assembly: a new assembly in owner holding, under the
// same names, a shared instance of every part and a new assembly for every
// assembly below the source (workplanes and annotations are not copied),
// all moved by t. The current part does not change. On failure nothing of
// it is left.
Value share_assembly(const Object& src, const Value& owner, std::string_view name, const gp_Trsf& t) {
  Handle own = owner.is_nil() ? Model::obj_handle(src.parent) : resolve_obj(owner);
  const Object* o = model().get(own);
  if (!o || (o->kind != ObjKind::Root && o->kind != ObjKind::Assembly)) throw ActionError("The owner does not exist");
  for (std::uint64_t a = o->id; a; a = model().get(a)->parent)
    if (a == src.id) throw ActionError("An assembly cannot be shared into itself");
  const std::string n = name.empty() ? model().gen_basename(own, src.name + "_") : std::string(name);
  const Placement moved = placement_of(t);
  Handle top = model().create_assembly(own, n);
  try {
    std::function<void(const Object&, const Handle&)> fill = [&](const Object& from, const Handle& into) {
      model().get(into)->attrs = copied_attributes(from.attrs);
      model().get(into)->color = from.color;
      model().get(into)->made_by_command = from.made_by_command;
      model().get(into)->own_use = from.own_use;
      for (std::uint64_t c : std::vector<std::uint64_t>(from.children)) {
        const Object* x = model().get(c);
        if (x->kind == ObjKind::Part) {
          check_placement(*x, x->placement.then(moved));
          Handle h = model().create_share(Model::obj_handle(x->id), into, x->name);
          Object* p = model().get(h);
          p->placement = p->placement.then(moved);
          p->display = x->display;
        } else if (x->kind == ObjKind::Assembly) {
          fill(*x, model().create_assembly(into, x->name));
        }
      }
    };
    fill(src, top);
  } catch (...) {
    model().remove(top);
    throw;
  }
  return top;
}

}  // namespace

Value create_share(const Value& source, const Value& owner, std::string_view name, const Placing& place) {
  if (const Object* a = model().get(resolve_obj(source)); a && a->kind == ObjKind::Assembly)
    return share_assembly(*a, owner, name, placing_trsf(place));
  Object& src = part_of(source, "source");
  gp_Trsf t = placing_trsf(place);
  Handle own = owner.is_nil() ? Model::obj_handle(src.parent) : resolve_obj(owner);
  if (!own) throw ActionError("The owner does not exist");
  std::string n = name.empty() ? model().gen_basename(own, src.name + "_") : std::string(name);
  check_placement(src, src.placement.then(placement_of(t)));
  Handle h = model().create_share(Model::obj_handle(src.id), own, n);
  Object* o = model().get(h);
  o->placement = o->placement.then(placement_of(t));
  model().set_current_part(h);
  model().note_placed(h);
  return h;
}

Value create_copy(const Value& source, const Placing& place) {
  Object& src = part_of(source, "source");
  gp_Trsf t = placing_trsf(place);
  Handle own = Model::obj_handle(src.parent);
  check_placement(src, src.placement.then(placement_of(t)));
  Handle h = model().create_copy(Model::obj_handle(src.id), own, model().gen_basename(own, src.name + "_"));
  Object* o = model().get(h);
  o->placement = o->placement.then(placement_of(t));
  model().set_current_part(h);
  model().note_placed(h);
  return h;
}

struct KeptPart {
  PartContents contents;
  Placement placement;
};

std::shared_ptr<const KeptPart> keep_part(const Value& part_v) {
  const Object& part = part_of(part_v);
  return std::make_shared<const KeptPart>(KeptPart{*part.contents, part.placement});
}

Value create_part_from(const KeptPart& kept, const Value& owner, std::string_view name) {
  const Handle own = resolve_obj(owner);
  if (!own) throw ActionError("The owner '" + to_display(owner) + "' does not exist");
  const std::string n = name.empty() ? model().gen_basename(own, "Part") : std::string(name);
  check_kept(kept.contents.body.get(), kept.placement, n);
  const Handle h = model().create_part(own, n);
  Object* o = model().get(h);
  // The body is shared: operations give a part a new body instead of changing it.
  o->contents = std::make_shared<PartContents>(kept.contents);
  o->placement = kept.placement;
  model().set_current_part(h);
  model().note_placed(h);
  return h;
}

namespace {
gp_Ax2 face_plane(const Value& face) {
  auto [part, id] = element_of(face, "planar face");
  BRepAdaptor_Surface s(TopoDS::Face(placed_element(*part, id)));
  if (s.GetType() != GeomAbs_Plane) throw ActionError("Mirror: the face is not planar");
  return gp_Ax2(s.Plane().Location(), s.Plane().Axis().Direction());
}

Value mirror_copy(const Value& part_v, const gp_Ax2& plane) {
  Object& src = part_of(part_v);
  geom::OpResult r = geom::mirror(global_body(src), plane);
  Handle own = Model::obj_handle(src.parent);
  const std::string name = model().gen_basename(own, src.name + "_");
  check_kept(&r.body, Placement{}, name);
  Handle h = model().create_copy(Model::obj_handle(src.id), own, name);
  Object* o = model().get(h);
  o->placement = Placement{};
  o->contents->body = r.body.empty() ? nullptr : std::make_shared<geom::Body>(r.body);
  return h;
}
}  // namespace

Value mirror_copy_face(const Value& part, const Value& face) { return mirror_copy(part, face_plane(face)); }

Value mirror_copy_neg_v(const Value& part) {
  const geom::Frame& f = *wp_or_current({}).frame;
  return mirror_copy(part, gp_Ax2(pnt(f.origin()), dir(f.v())));
}

void mirror_in_place_face(const Value& part_v, const Value& face) {
  Object& p = part_of(part_v);
  auto r = geom::mirror(global_body(p), face_plane(face));
  reshaped({&p}, [&] {
    commit(p, r);
    return List{};
  });
}

Value pos_create_coordinate_system(const Value& part_v, const Point3& p, const Point3& w,
                                   std::optional<Point3> u_dir) {
  Object& part = part_of(part_v);
  geom::Frame f = u_dir ? geom::Frame::point_normal_u(p, w, *u_dir) : geom::Frame::point_normal(p, w);
  // Stored in the contents' own coordinates.
  Placement inv = part.placement.inverse();
  CoordSys cs{inv.apply(f.origin()), inv.apply_vector(f.u()), inv.apply_vector(f.v()), inv.apply_vector(f.w())};
  auto id = part.contents->next_cs_id++;
  part.contents->coord_systems.edit()[id] = cs;
  return Handle{HandleKind::CoordSys, part.id, id};
}

}  // namespace elan_ui

namespace k2_ui {

void move_faces(const Value& faces_v, const Point3& d, double len) {
  List faces = faces_v.is_list() ? faces_v.as_list() : List{faces_v};
  std::map<Object*, std::vector<geom::ElemId>> by_part;
  std::vector<Object*> order;
  for (const auto& f : faces) {
    auto [part, id] = element_of(f, "face");
    if (!by_part.count(part)) order.push_back(part);
    by_part[part].push_back(id);
  }
  gp_Vec v = len == 0 ? gp_Vec(0, 0, 0) : gp_Vec(checked_dir(d, "Move")) * len;
  std::vector<geom::OpResult> results;
  for (Object* p : order) results.push_back(geom::move_faces(global_body(*p), by_part[p], v));
  reshaped(order, [&] {
    for (std::size_t i = 0; i < order.size(); ++i) commit(*order[i], results[i]);
    return List{};
  });
}

void remove_faces(const Value& faces_v) {
  List faces = faces_v.is_list() ? faces_v.as_list() : List{faces_v};
  if (faces.empty()) return;
  Object* part = nullptr;
  std::vector<geom::ElemId> ids;
  for (const auto& f : faces) {
    auto [p, id] = element_of(f, "face");
    if (part && p != part) throw ActionError("Remove faces: faces of one part only");
    part = p;
    ids.push_back(id);
  }
  const geom::OpResult r = geom::remove_faces(global_body(*part), ids);
  reshaped({part}, [&] {
    commit(*part, r);
    return List{};
  });
}

void scale_3d(const Value& parts_v, const Point3& center, const Value& factor) {
  if (!factor.is_number() || !(factor.as_number() > 0) || !std::isfinite(factor.as_number()))
    throw ActionError("Scale failed: the factor must be a positive number");
  std::vector<Object*> parts = parts_of(parts_v);
  std::vector<geom::OpResult> results;
  for (Object* p : parts) results.push_back(geom::scale(global_body(*p), pnt(center), factor.as_number()));
  reshaped(parts, [&] {
    for (std::size_t i = 0; i < parts.size(); ++i) commit(*parts[i], results[i]);
    return List{};
  });
}

bool check_part(const Value& part_v) {
  Object& p = part_of(part_v);
  if (!p.contents->body) return true;
  auto rep = geom::check(*p.contents->body);
  for (const auto& line : rep.problems) frame2_ui::display(line);
  return rep.valid;
}

}  // namespace k2_ui

namespace qualifiers {
void offset(const Value& face, double distance) {
  const auto [found, id] = element_of(face, "face");
  Object* const part = found;  // no structured binding: the lambda below takes it
  const geom::OpResult r = geom::offset_face(global_body(*part), id, distance);
  reshaped({part}, [&] {
    commit(*part, r);
    return List{};
  });
}
}  // namespace qualifiers

namespace blend_chamfer_ui {
void blend(const Value& edges_v, double radius) {
  List edges = edges_v.is_list() ? edges_v.as_list() : List{edges_v};
  if (edges.empty()) throw ActionError("Blend failed: no edges");
  Object* part = nullptr;
  std::vector<geom::ElemId> ids;
  for (const auto& e : edges) {
    auto [p, id] = element_of(e, "edge");
    if (part && p != part) throw ActionError("Blend failed: edges of one part only");
    part = p;
    ids.push_back(id);
  }
  const geom::OpResult r = geom::blend(global_body(*part), ids, radius);
  reshaped({part}, [&] {
    commit(*part, r);
    return List{};
  });
}
}  // namespace blend_chamfer_ui

namespace links_ui {

namespace {

// The wire edit made in place on the part's own body, when it can be: the
// part sits where its contents are (no placement) and nothing else holds the
// body. An edit made so is logged as the part's change, as commit logs one,
// so that what keeps the part's box or reading (the placed index) reads it
// again; the only road to a part's body in place.
template <class Edit>
std::optional<geom::WireEdit> edit_wire_in_place(Object& part, Edit edit) {
  if (!part.placement.is_identity() || !part.contents->body || part.contents->body.use_count() != 1) return std::nullopt;
  std::optional<geom::WireEdit> w = edit(*part.contents->body);
  if (w) model().changed(part.id);
  return w;
}

// The edge is made for the wire (see add_new_edge_in_place).
Value add_wire_edge(const Value& wire_part, TopoDS_Edge edge) {
  Object& part = part_of(wire_part, "wire part");
  // The edit numbers the edge first among what it adds: its kind is known without a look-up.
  if (auto w = edit_wire_in_place(part, [&](geom::Body& b) { return geom::add_new_edge_in_place(b, edge); }))
    return Handle{HandleKind::Edge, part.id, w->added.front()};
  auto r = geom::add_edge(global_body(part), edge);
  commit(part, r);
  return elem_handle(part, r.history.created().empty() ? 0 : r.history.created().front());
}

}  // namespace

Value create_straight(const Value& wire_part, const Point3& p, const Point3& q) {
  check_points({p, q});
  return add_wire_edge(wire_part, geom::make_line_edge(p, q));
}

Value create_arc(const Value& wire_part, const Point3& s, const Point3& e, const Point3& m) {
  check_points({s, e, m});
  return add_wire_edge(wire_part, geom::make_arc_edge(s, e, m));
}

void curve_deletion(const Value& edge) {
  auto [part, id] = element_of(edge, "edge");
  const geom::ElemId gone_id = id;  // a lambda takes no structured binding (clang)
  if (auto w = edit_wire_in_place(*part, [&](geom::Body& b) { return geom::remove_edges_in_place(b, {gone_id}); })) {
    for (geom::ElemId gone : w->removed) {
      if (auto* ea = part->contents->elem_attrs.made()) ea->erase(gone);
      if (auto* names = part->contents->elem_names.made()) names->erase(gone);
    }
    return;
  }
  commit(*part, geom::remove_edges(global_body(*part), {id}));
}

}  // namespace links_ui
