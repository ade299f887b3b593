// Anchors and guides, kept in the top-level assembly "Anchors_and_guides".
// An anchor is a ring at an open end of a straight, elbow or reducer with
// fixity legs in one or both directions (or eight with All Fix), united into
// the ring when the anchor is finished; a guide is a ring round a straight at
// the foot of the pick. Del Last, OK, Cancel and the exception leave no leg,
// ring or workplane of an unfinished anchor behind.
#include <cmath>
#include <string>
#include <tuple>

#include "fv/connection.hpp"
#include "fv/helper_mark.hpp"
#include "fv/kept_parts.hpp"
#include "fv/parts.hpp"
#include "fv/plant_parts.hpp"
#include "fv/rotation.hpp"
#include "hangers.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/nearest.hpp"
#include "host/registry.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "steps.hpp"

namespace fv_pipe_hangers {

using host::List;
using host::Point2;
using host::Point3;
using host::Value;
using namespace host::dialog;

namespace {

const char* const kNotWhole = "The anchor cannot be built whole here and is removed !";

// The assembly of all anchors and guides, made when missing.
Value anchors_assembly() { return fv::anchors_and_guides(true); }

void clear_pick(Run& r, const char* var) {
  pers::set_hilite_variable(r.get(var), false, List{});
  r.set(var, Value());
  pers::set_hilite_variable(Value(), true);
  r.value_to_gui(var);
}

// ---- anchors ----

struct AnchorLocals {
  Value anchor_assy;
  Value curwp;            // workplane current at the start
  Value delwp;            // workplane of the anchor under construction
  Value body;             // ring of the anchor under construction
  Value newpart;          // newest anchor (Del Last)
  Value legs[4];          // +u, -u, -v, +v
  List extra_legs;        // the four turned copies of All Fix
  int extra_mask = 0;     // which legs' copies extra_legs holds
  Value pipe_id;          // the pipe the anchor under construction sits on
  double rad1 = 0;
  Point3 rotp1, rotp2;    // the anchor's axis
  fv::PlacedAt placed;    // where its ring stood when the axis was taken
  fv::PlacedAt pipe_at;   // where the pipe picked stood then
};

AnchorLocals& anchor(Run& r) { return r.locals<AnchorLocals>(); }

// The distinct centres of the reducer's circles that bound a planar face: its two ends.
List reducer_centers(const Value& part) {
  List out;
  for (const auto& e : oli::get_selection_in_part(host::SelType::Circle3d, part, true)) {
    if (oli::get_selection_by_edge(host::SelType::Plane, e).empty()) continue;
    const auto g = oli::sd_inq_geo_props(e, host::Space::global());
    if (!g) continue;
    bool seen = false;
    for (const auto& c : out) seen = seen || oli::sd_vec_equal_p(c.as_point3(), g->center);
    if (!seen) out.insert(out.begin(), Value(g->center));
  }
  return out;
}

void delete_all(List objs) {
  for (const auto& o : objs) Steps::delete_silently(o);
}

// Removes the anchor under construction: ring, legs, copies and workplane.
void discard_anchor(Run& r) {
  auto& l = anchor(r);
  delete_all({l.body, l.legs[0], l.legs[1], l.legs[2], l.legs[3], l.delwp});
  delete_all(l.extra_legs);
  if (l.newpart == l.body) l.newpart = Value();
  l.body = l.delwp = Value();
  for (auto& g : l.legs) g = Value();
  l.extra_legs.clear();
  l.extra_mask = 0;
}

bool has_constraint(const AnchorLocals& l) {
  return (alive(l.legs[0]) && alive(l.legs[1])) || (alive(l.legs[2]) && alive(l.legs[3]));
}

// Ends the construction when the part reaches out of model space.
void require_inside(const Value& part, const char* what) {
  const auto box = oli::sd_inq_exact_box(part, host::Space::global());
  if (!box || !host::in_model_space(box->first) || !host::in_model_space(box->second))
    throw Stop{host::outside_model_space(what)};
}

// One leg: a cone from 1.19 rr out to a rim of rr/4, turned from a triangle
// on wp; along u (axis 0) or v (axis 1), sense +1 or -1. A leg that would
// reach out of model space ends the construction.
Value leg(Steps& s, const Value& wp, const Value& assy, double rr, int axis, double sense) {
  auto at = [&](double along, double side) {
    return axis == 0 ? Point2{sense * along, side} : Point2{side, sense * along};
  };
  const Point2 tip = at(1.19 * rr, 0), end = at(1.19 * rr + rr, 0), rim = at(1.19 * rr + rr + 1, rr / 4);
  s.act([&] { ppg_ui::polygon({tip, end, rim, tip}); });
  const Point3 a = oli::sd_vec_xform(Point3{tip.x, tip.y, 0}, host::Space::of(wp), host::Space::global());
  const Point3 b = oli::sd_vec_xform(Point3{end.x, end.y, 0}, host::Space::of(wp), host::Space::global());
  const std::string name = oli::sd_gen_obj_basename(assy, "Leg_");
  const Value part = s.track(s.step([&] { return elan_ui::create_part(assy, name); }));
  s.act([&] {
    elan::turn({.part = part, .wp = wp, .axis = elan::TurnOpts::Axis::TwoPoints, .a = a, .b = b,
                .angle = 2 * kPi, .keep_wp = true, .keep_profile = false});
  });
  require_inside(part, "The anchor's leg");
  return part;
}

// The axis and sense of legs[i]: +u, -u, -v, +v.
int leg_axis(int i) { return i / 2; }
double leg_sense(int i) { return i == 0 || i == 3 ? 1 : -1; }

// What makes one anchor: the ring's radius, its legs and their turned copies.
using AnchorKey = std::tuple<double, int, int>;

fv::KeptParts<AnchorKey>& kept_anchors() {
  static fv::KeptParts<AnchorKey> k;
  return k;
}

// The part of key in assy, named base plus a number: a copy of the one kept
// for key, else built at home by build and kept.
template <class Key, class Build>
Value kept_or_built(Steps& s, fv::KeptParts<Key>& store, const Key& key, const Value& assy, const char* base,
                    Build build) {
  if (const fv::KeptGroup* kept = store.find(key))
    return s.track(fv::copy_kept_part(*kept, [&](const elan_ui::KeptPart& p) {
      const std::string name = oli::sd_gen_obj_basename(assy, base);
      return s.step([&] { return elan_ui::create_part_from(p, assy, name); });
    }));
  const fv::KeptBuild record;
  const Value part = build();
  store.keep(key, part, record);
  return part;
}

// The anchor at home in assy (its workplane at the origin with normal x and u
// along y): the ring, the legs of mask and the eighth-turned copies of
// extra_mask, united.
Value anchor_at_home(Steps& s, const Value& assy, double rad, int mask, int extra_mask) {
  const Value wp = s.track(
      s.step([&] { return elan_ui::create_workplane_pt_dir({0, 0, 0}, {1, 0, 0}, {}, Point3{0, 1, 0}); }));
  s.act([&] { ppg_ui::circle({0, 0}, rad); });
  s.act([&] { ppg_ui::circle({0, 0}, 1.2 * rad); });
  const std::string name = oli::sd_gen_obj_basename(assy, "Anchor_");
  const Value ring = s.track(s.step([&] { return elan_ui::create_part(assy, name); }));
  s.act([&] { elan::extrude({.part = ring, .wp = wp, .distance = rad / 3, .direction = elan::Direction::BothSides}); });
  Value legs[4];
  List tools;
  for (int i = 0; i < 4; ++i)
    if (mask & (1 << i)) tools.push_back(legs[i] = leg(s, wp, assy, rad, leg_axis(i), leg_sense(i)));
  for (int i = 0; i < 4; ++i) {
    if (!(extra_mask & (1 << i))) continue;
    // A copy outlives its leg when that leg's direction was switched off.
    const Value base = legs[i].is_nil() ? leg(s, wp, assy, rad, leg_axis(i), leg_sense(i)) : legs[i];
    elan_ui::Placing turn;
    turn.kind = elan_ui::Placing::Kind::Rotate;
    turn.a = {0, 0, 0};
    turn.b = {1, 0, 0};
    turn.value = kPi / 4;
    tools.push_back(s.track(s.step([&] { return elan_ui::create_copy(base, turn); })));
    if (legs[i].is_nil()) s.act([&] { elan::delete_3d(base); });
  }
  s.act([&] { elan::unite_3d(ring, tools); });
  return ring;
}

// The anchor finished: ring and legs give way to the anchor built at home
// (or a copy of one of equal sizes built before), moved onto the ring's place
// under the ring's name. An anchor that cannot be finished whole there is
// removed with its ring and legs: none is left half built.
void unite_anchor(Run& r) {
  auto& l = anchor(r);
  int mask = 0;
  for (int i = 0; i < 4; ++i)
    if (alive(l.legs[i])) mask |= 1 << i;
  const AnchorKey key{l.rad1, mask, l.extra_mask};
  try {
    Steps s;
    const Value part = kept_or_built(s, kept_anchors(), key, l.anchor_assy, "Anchor_", [&] {
      return anchor_at_home(s, l.anchor_assy, l.rad1, mask, l.extra_mask);
    });
    s.act([&] { fv::move_from_home(part, l.delwp); });
    const std::string name = oli::sd_inq_obj_basename(l.body).as_text();
    delete_all({l.body, l.legs[0], l.legs[1], l.legs[2], l.legs[3]});
    delete_all(l.extra_legs);
    s.act([&] { elan::change_name_pa(part, name); });
    fv::attach_fv_attribute(part, "FV_ANCHOR", List{Value("Id"), l.pipe_id});
    s.act([&] { elan_ui::set_part_inst_color(part, host::settings().get("*anchor_color*")); });
    s.release(part);
    l.newpart = part;
  } catch (const Stop& stop) {
    if (!stop.message.empty()) host::show_refusal(stop.message);
    host::show_refusal(kNotWhole);
    discard_anchor(r);
    return;
  }
  Steps::delete_silently(l.delwp);
  l.body = l.delwp = Value();
  for (auto& g : l.legs) g = Value();
  l.extra_legs.clear();
  l.extra_mask = 0;
}

Value on_anchoredge(Run& r, bool) {
  auto& l = anchor(r);
  const Value picked = r.get("anchoredge");
  const List* pick = picked.list_if();
  if (!pick || pick->size() < 2 || !(*pick)[1].is_point3()) return {};
  const Value edge = (*pick)[0];
  const Value pipe = oli::sd_inq_parent_obj(edge);
  const std::string kind = fv::kind_of(pipe);
  const auto circle = oli::sd_inq_geo_props(edge, host::Space::global());
  if ((kind != "STRAIGHT" && kind != "ELBOW" && kind != "REDUCER") || !circle ||
      circle->kind != host::GeoRecord::Kind::Circle) {
    host::show_refusal("You can only put an anchor to the ends of a straight, elbow or reducer !");
    clear_pick(r, "anchoredge");
    return {};
  }
  Point3 c = k2::sd_circle_center(*circle);
  const Point3 a = k2::sd_circle_normal(*circle);
  const double rad = outside_radius(pipe, c, a, k2::sd_circle_radius(*circle), true);
  if (kind == "REDUCER") {
    const List ends = reducer_centers(pipe);
    if (ends.size() != 2) {
      host::show_refusal(host::format("Error : Not 2 centers on reducer '~a' !", {oli::sd_inq_obj_pathname(pipe)}));
      clear_pick(r, "anchoredge");
      return {};
    }
    const Point3 e1 = ends[0].as_point3(), e2 = ends[1].as_point3();
    host::Nearest<Point3> end;
    end.offer(oli::sd_vec_length(oli::sd_vec_subtract(c, e2)), e2);
    end.offer(oli::sd_vec_length(oli::sd_vec_subtract(c, e1)), e1);
    c = *end.best();
  }
  // A new position starts a new anchor: an unfinished one goes.
  discard_anchor(r);
  try {
    Steps s;
    // Legs level and upright on a pipe that is not vertical, towards the pick on the rim of a vertical one.
    const Point3 u = support_clock(a, towards(a, c, (*pick)[1].as_point3()));
    const Value wp = s.track(s.step([&] { return elan_ui::create_workplane_pt_dir(c, a, {}, u); }));
    s.act([&] { ppg_ui::circle({0, 0}, rad); });
    s.act([&] { ppg_ui::circle({0, 0}, 1.2 * rad); });
    const std::string name = oli::sd_gen_obj_basename(l.anchor_assy, "Anchor_");
    const Value ring = s.track(s.step([&] { return elan_ui::create_part(l.anchor_assy, name); }));
    s.act([&] { elan::extrude({.part = ring, .wp = wp, .distance = rad / 3, .direction = elan::Direction::BothSides}); });
    require_inside(ring, "The anchor's ring");
    fv::attach_fv_attribute(ring, "FV_ANCHOR", List{Value("Id"), oli::sd_inq_obj_sysid(pipe)});
    s.act([&] { elan_ui::set_part_inst_color(ring, host::settings().get("*anchor_color*")); });
    s.release(wp);
    s.release(ring);
    l.delwp = wp;
    l.body = l.newpart = ring;
    l.pipe_id = oli::sd_inq_obj_sysid(pipe);
    l.rad1 = rad;
    l.rotp1 = c;
    l.rotp2 = oli::sd_vec_add(c, a);
    l.placed.take(ring);
    l.pipe_at.take(pipe);
  } catch (const Stop& stop) {
    if (!stop.message.empty()) host::show_refusal(stop.message);
    clear_pick(r, "anchoredge");
  }
  return {};
}

// One leg of the anchor under construction, in its colour.
Value make_leg(Run& r, Steps& s, int axis, double sense) {
  const auto& l = anchor(r);
  const Value part = leg(s, l.delwp, l.anchor_assy, l.rad1, axis, sense);
  s.act([&] { elan_ui::set_part_inst_color(part, host::settings().get("*anchor_color*")); });
  return part;
}

// The pair of legs of one direction (0: along u, 1: along v); false when a step failed.
bool make_pair(Run& r, int dir) {
  auto& l = anchor(r);
  try {
    Steps s;
    const Value first = make_leg(r, s, dir, dir == 0 ? 1 : -1);
    const Value second = make_leg(r, s, dir, dir == 0 ? -1 : 1);
    s.release(first);
    s.release(second);
    l.legs[2 * dir] = first;
    l.legs[2 * dir + 1] = second;
    return true;
  } catch (const Stop& stop) {
    if (!stop.message.empty()) host::show_refusal(stop.message);
    return false;
  }
}

void drop_pair(Run& r, int dir) {
  auto& l = anchor(r);
  delete_all({l.legs[2 * dir], l.legs[2 * dir + 1]});
  l.legs[2 * dir] = l.legs[2 * dir + 1] = Value();
}

void switch_off(Run& r, const char* var) {
  r.set(var, Value(false));
  r.value_to_gui(var);
}

AfterInput direction_toggle(const char* var, int dir) {
  return [var, dir](Run& r, bool) -> Value {
    if (!alive(anchor(r).body)) {
      switch_off(r, var);
      return {};
    }
    if (r.get(var).truthy()) {
      drop_pair(r, dir);
      if (!make_pair(r, dir)) switch_off(r, var);
      return {};
    }
    drop_pair(r, dir);
    switch_off(r, "all-fix");
    return {};
  };
}

// All Fix refused whole: its legs and turned copies go, and the three
// switches are off.
void undo_all_fix(Run& r) {
  auto& l = anchor(r);
  delete_all(l.extra_legs);
  l.extra_legs.clear();
  l.extra_mask = 0;
  for (int dir = 0; dir < 2; ++dir) drop_pair(r, dir);
  for (const char* v : {"x-fix", "y-fix", "all-fix"}) switch_off(r, v);
  for (const char* v : {"x-fix", "y-fix"}) r.set_visible(v, true);
}

Value on_all_fix(Run& r, bool) {
  auto& l = anchor(r);
  if (!alive(l.body)) {
    switch_off(r, "all-fix");
    return {};
  }
  delete_all(l.extra_legs);
  l.extra_legs.clear();
  l.extra_mask = 0;
  if (!r.get("all-fix").truthy()) {
    for (const char* v : {"x-fix", "y-fix"}) r.set_visible(v, true);
    return {};
  }
  for (int dir = 0; dir < 2; ++dir) {
    drop_pair(r, dir);
    const char* var = dir == 0 ? "x-fix" : "y-fix";
    const bool built = make_pair(r, dir);
    r.set(var, Value(built));
    r.value_to_gui(var);
    if (!built) {
      undo_all_fix(r);
      return {};
    }
  }
  for (const char* v : {"x-fix", "y-fix"}) r.set_visible(v, false);
  // The four legs turned an eighth about the anchor's axis: eight legs in all,
  // or none of All Fix's when one cannot be made.
  host::dialog::Run* run = &r;
  for (int i = 0; i < 4; ++i) {
    elan_ui::Placing turn;
    turn.kind = elan_ui::Placing::Kind::Rotate;
    turn.a = l.rotp1;
    turn.b = l.rotp2;
    turn.value = kPi / 4;
    const auto copy = frame2::guard([&] { return elan_ui::create_copy(anchor(*run).legs[i], turn); });
    if (!copy.ok || !alive(copy.value)) {
      undo_all_fix(r);
      return {};
    }
    l.extra_legs.push_back(copy.value);
    l.extra_mask |= 1 << i;
  }
  return {};
}

Value on_next(Run& r) {
  auto& l = anchor(r);
  if (!alive(l.body)) {
    host::show_refusal("Please select a position to create a anchor !");
    return {};
  }
  if (!has_constraint(l)) {
    host::show_refusal("Please select one or more constraints !");
    return {};
  }
  unite_anchor(r);
  clear_pick(r, "anchoredge");
  for (const char* v : {"x-fix", "y-fix", "all-fix"}) switch_off(r, v);
  for (const char* v : {"x-fix", "y-fix"}) r.set_visible(v, true);
  r.set_enabled("dellast", true);
  make_current(l.curwp);
  return {};
}

// Del Last: the anchor under construction with its legs, else the anchor finished last.
Value on_del_last(Run& r) {
  auto& l = anchor(r);
  if (alive(l.body)) {
    discard_anchor(r);
    clear_pick(r, "anchoredge");
    for (const char* v : {"x-fix", "y-fix", "all-fix"}) switch_off(r, v);
  } else {
    Steps::delete_silently(l.newpart);
  }
  l.newpart = Value();
  make_current(l.curwp);
  return {};
}

// OK and Cancel: an anchor with a complete pair of legs is finished, any other is removed.
Value end_anchor(Run& r) {
  auto& l = anchor(r);
  pers::hilite_clear_all();
  if (alive(l.body) && has_constraint(l)) unite_anchor(r);
  else discard_anchor(r);
  make_current(l.curwp);
  return Value(true);
}

// ---- guides ----

struct GuideLocals {
  Value anchor_assy;
  Value newpart;  // guide built last
};

// Guides by the outside radius of their pipe: a guide of a radius built
// before is a copy of the first, moved.
fv::KeptParts<double>& kept_guides() {
  static fv::KeptParts<double> k;
  return k;
}

// The guide's ring at home in assy (its workplane at the origin with normal
// x and u along y), round a pipe of outside radius rad.
Value guide_at_home(Steps& s, const Value& assy, double rad) {
  const Value wp = s.track(
      s.step([&] { return elan_ui::create_workplane_pt_dir({0, 0, 0}, {1, 0, 0}, {}, Point3{0, 1, 0}); }));
  s.act([&] { ppg_ui::circle({0, 0}, rad + 1); });
  s.act([&] { ppg_ui::circle({0, 0}, (rad + 1) * 1.2); });
  const std::string name = oli::sd_gen_obj_basename(assy, "Guide_");
  const Value guide = s.track(s.step([&] { return elan_ui::create_part(assy, name); }));
  s.act([&] { elan::extrude({.part = guide, .wp = wp, .distance = rad / 3, .direction = elan::Direction::BothSides}); });
  return guide;
}

Value on_guide_pick(Run& r, bool) {
  auto& l = r.locals<GuideLocals>();
  const Value pick = r.get("pipe");
  const List* pl = pick.list_if();
  if (!pl || pl->size() < 2 || !(*pl)[1].is_point3()) return {};
  const Value face = (*pl)[0];
  const Value pipe = oli::sd_inq_parent_obj(face);
  const auto cyl = oli::sd_inq_geo_props(face, host::Space::global());
  if (fv::kind_of(pipe) != "STRAIGHT" || !cyl || cyl->kind != host::GeoRecord::Kind::Cylinder) {
    host::show_refusal("You can only put a guide on a straight pipe object !");
    clear_pick(r, "pipe");
    return {};
  }
  const auto axis = oli::sd_vec_normalize(cyl->direction);
  const double rad = outside_radius(pipe, cyl->center, cyl->direction, cyl->radius, false);
  const Point3 p = (*pl)[1].as_point3();
  const Point3 foot = host::foot_on_line(p, cyl->center, *axis);
  const Value before = oli::sd_inq_curr_wp();
  try {
    Steps s;
    // Built at home and moved onto the workplane at the foot, clocked as the
    // other supports: the same ring wherever the pipe stands.
    const Point3 u = support_clock(*axis, towards(*axis, foot, p));
    const Value wp = s.track(s.step([&] { return elan_ui::create_workplane_pt_dir(foot, *axis, {}, u); }));
    const Value guide = kept_or_built(s, kept_guides(), rad, l.anchor_assy, "Guide_",
                                      [&] { return guide_at_home(s, l.anchor_assy, rad); });
    s.act([&] { fv::move_from_home(guide, wp); });
    fv::attach_fv_attribute(guide, "FV_GUIDE", List{Value("Id"), oli::sd_inq_obj_sysid(pipe)});
    s.act([&] { elan_ui::set_part_inst_color(guide, host::settings().get("*guide_color*")); });
    s.release(guide);
    l.newpart = guide;
  } catch (const Stop& stop) {
    if (!stop.message.empty()) host::show_refusal(stop.message);
  }
  make_current(before);
  clear_pick(r, "pipe");
  return {};
}

}  // namespace

// The anchor under construction stands where its edge was picked: when the
// pipe went, or moved without the ring (a command on top of the dialog), the
// ring and its legs go and the position is asked again.
Value reread_anchor(Run& r) {
  auto& l = anchor(r);
  if (!alive(l.body)) return {};
  if (!r.get("anchoredge").is_nil() && l.placed.moved_with(l.pipe_at)) {
    // Its ring carried with the pipe: the axis its legs turn about and the frame it is built in go with it.
    const host::Placement m = *l.placed.moved();
    Value a(l.rotp1), b(l.rotp2);
    l.placed.carry({&a, &b});
    l.pipe_at.take(l.pipe_at.part);
    l.rotp1 = a.as_point3();
    l.rotp2 = b.as_point3();
    if (!m.is_identity() && alive(l.delwp)) {
      const Value cur = oli::sd_inq_curr_wp();
      const Point3 o = m.apply(oli::sd_inq_wp_origin(l.delwp).as_point3());
      const Point3 w = m.apply_vector(oli::sd_inq_wp_w_dir(l.delwp).as_point3());
      const Point3 u = m.apply_vector(oli::sd_inq_wp_u_dir(l.delwp).as_point3());
      const auto moved = frame2::guard([&] { return elan_ui::create_workplane_pt_dir(o, w, {}, u); });
      if (moved.ok) {
        Steps::delete_silently(l.delwp);
        l.delwp = moved.value;
      }
      make_current(cur);
    }
    return {};
  }
  discard_anchor(r);
  clear_pick(r, "anchoredge");
  for (const char* v : {"x-fix", "y-fix", "all-fix"}) switch_off(r, v);
  make_current(l.curwp);
  return {};
}

void register_anchor_dialog() {
  DialogDef d;
  d.name = "fv_put_anchor";
  d.reread = reread_anchor;
  d.title = "Add Anchor";
  d.declare_locals<AnchorLocals>();
  d.sensitivity = true;
  d.vars = {
      subtitle("Select anchor position", "title-239"),
      select_position("anchoredge", "Position", {host::SelType::Circle3d}).hilite().preselected()
          .ask("Select circular edge on straight,elbow or reducer to put anchor").on_input(on_anchoredge),
      subtitle("Select Constraints", "title-240"),
      toggle("all-fix", "All Fix").init(Value(false)).on_input(on_all_fix),
      toggle("x-fix", "1.Direction").init(Value(false)).visibility().on_input(direction_toggle("x-fix", 0)),
      toggle("y-fix", "2.Direction").init(Value(false)).visibility().on_input(direction_toggle("y-fix", 1)),
      separator("title-241", "Title-241"),
      button("dellast", "Del Last", on_del_last).item("left-toggle"),
      button("next", "Next", on_next).item("left-toggle"),
  };
  d.on_init = [](Run& r) {
    auto& l = anchor(r);
    l.anchor_assy = anchors_assembly();
    l.curwp = oli::sd_inq_curr_wp();
    r.set_enabled("dellast", false);
    real_geometry();
    r.disable_must_variable_check();
    return Value();
  };
  d.on_ok = end_anchor;
  d.on_cancel = end_anchor;
  d.on_exception = [](Run& r) {
    discard_anchor(r);
    make_current(anchor(r).curwp);
    return Value();
  };
  register_dialog(std::move(d));
}

void register_guide_dialog() {
  DialogDef d;
  d.name = "fv_put_guide";
  d.title = "Add Guide";
  d.declare_locals<GuideLocals>();
  d.complete_focus_key = false;
  d.vars = {
      select_position("pipe", "Position", {host::SelType::Cylinder}).hilite().preselected()
          .satisfies(fv::plant_pick)
          .ask("Select origin of guide on a straight pipe ")
          .then_queue([](Run&) { return Value::kw("pipe"); })
          .on_input(on_guide_pick),
      separator("title-242", "Title-242"),
      button("dellast", "Del Last",
             [](Run& r) {
               auto& l = r.locals<GuideLocals>();
               Steps::delete_silently(l.newpart);
               l.newpart = Value();
               return Value();
             })
          .acts_on([](Run& r) { return alive(r.locals<GuideLocals>().newpart); })
          .item("left-toggle"),
  };
  d.on_init = [](Run& r) {
    r.locals<GuideLocals>().anchor_assy = anchors_assembly();
    real_geometry();
    return Value();
  };
  d.on_ok = [](Run&) {
    pers::hilite_clear_all();
    return Value(true);
  };
  d.on_cancel = [](Run&) {
    pers::hilite_clear_all();
    return Value();
  };
  register_dialog(std::move(d));
}

}  // namespace fv_pipe_hangers
