// Run pieces: straight pipes, elbows, centre-line edges, part attributes and
// the small helpers every operation of the run uses.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "fv/parts.hpp"
#include "fv/pipe_colors.hpp"
#include "fv/pipe_types.hpp"
#include "fv/standing.hpp"
#include "fv/temp_objects.hpp"
#include "host/dialog/guard.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/registry.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "route_internal.hpp"

namespace fv_polygon_pipe {
namespace detail {

std::optional<Point3> pt(const Value& v) {
  if (v.is_point3()) return v.as_point3();
  return std::nullopt;
}

// A value that is not a number gives an empty optional rather than a zero, which lets
// profile_and_part tell a missing diameter or wall from a real one.
std::optional<double> num(const Value& v) {
  if (v.is_number()) return v.as_number();
  return std::nullopt;
}


// The result tests false when the step failed, and the callers here read its value only after that
// test. The silent form below serves deletions, restores and searches whose outcome the callers do
// not look at.
frame2::ActionResult act(const std::function<Value()>& fn) { return frame2::guard(fn); }
frame2::ActionResult act_silent(const std::function<Value()>& fn) { return frame2::guard_silent(fn); }

// The lists of a run grow with it: they are changed in place, not copied, and
// hold the newest entry last so that adding and taking one off costs the same
// at any length.
void push_newest(Run& r, std::string_view cell, Value v) {
  Value& c = r.cell(cell);
  // The list cells start out nil, so the first push makes the list; a value of another kind in the
  // cell would be replaced.
  if (!c.is_list()) c = Value(List{});
  // Room asked for when the list is full: from 0 entries 0 + 0 + 8 = 8, from 8 entries 8 + 2 + 8 =
  // 18, from 40 entries 40 + 10 + 8 = 58.
  List& l = c.as_list();
  // Grown by a quarter, not doubled: a long run's lists keep little room unused.
  if (l.size() == l.capacity()) l.reserve(l.size() + l.size() / 4 + 8);
  l.push_back(std::move(v));
}

// Takes the newest entry off and hands it over. An empty or unset cell answers nil and stays as it
// is, so drop_last_leg can call this without counting first.
Value pop_newest(Run& r, std::string_view cell) {
  Value& c = r.cell(cell);
  if (!c.is_list() || c.as_list().empty()) return {};
  List& l = c.as_list();
  // Moved out before pop_back, which destroys the element the reference leads to.
  Value v = std::move(l.back());
  l.pop_back();
  return v;
}

Value newest_of(Run& r, std::string_view cell) {
  if (!r.get(cell).is_list() || r.get(cell).as_list().empty()) return {};
  return r.get(cell).as_list().back();
}

std::size_t count_of(Run& r, std::string_view cell) {
  return r.get(cell).is_list() ? r.get(cell).as_list().size() : 0;
}

std::string setting_text(std::string_view name, std::string_view fallback) {
  return host::settings().text(name, fallback);
}

// Without a numeric setting the answer is 20, which puts add_wire on its current creators; a
// fraction is cut off, so 12.9 counts as 12.
int host_major_version() {
  const Value& v = host::settings().get("host_major_version");
  if (v.is_number()) return static_cast<int>(v.as_number());
  return 20;
}

namespace {
elan_ui::WpPlace place(const std::string& name) {
  elan_ui::WpPlace at;
  at.name = name;
  return at;
}
std::string free_wp_name(std::string_view name) { return fv::free_top_name(name); }
}  // namespace

// Like the two makers after it, this answers nil when the creation fails. profile_and_part passes
// that nil on, so the builders test only the part they get back.
Value make_wp_pt_dir(const Point3& origin, const Point3& normal, std::string_view name, std::optional<Point3> u_dir) {
  const std::string n = free_wp_name(name);
  auto res = act([&] { return elan_ui::create_workplane_pt_dir(origin, normal, place(n), u_dir); });
  return res ? res.value : Value();
}

Value make_wp_two_pt(const Point3& origin, const Point3& a, const Point3& b, std::string_view name) {
  const std::string n = free_wp_name(name);
  auto res = act([&] { return elan_ui::create_workplane_two_pt(origin, a, b, place(n)); });
  return res ? res.value : Value();
}

Value make_wp_three_pt(const Point3& a, const Point3& b, const Point3& c, std::string_view name) {
  const std::string n = free_wp_name(name);
  auto res = act([&] { return elan_ui::create_workplane_three_pt(a, b, c, place(n)); });
  return res ? res.value : Value();
}

// Nil, or an object that is no longer a workplane, is passed over, so clean-up paths may call this
// without knowing whether an earlier step already used the workplane up.
void delete_wp(const Value& wp) {
  if (wp.is_nil() || !oli::sd_inq_workplane_p(wp)) return;
  act_silent([&] {
    elan::delete_3d(wp);
    return Value(true);
  });
}

void restore_wp(const Value& wp) {
  if (wp.is_nil() || !oli::sd_inq_workplane_p(wp)) return;
  act_silent([&] {
    elan::current_wp(wp);
    return Value(true);
  });
}

List wire_edges(Run& r) {
  List edges;
  act_silent([&] {
    edges = oli::get_selection_in_part(host::SelType::Edge3d, r.get("pipe_wirepart"), true);
    return Value(true);
  });
  return edges;
}

void delete_edge(const Value& edge) {
  if (edge.is_nil()) return;
  act([&] {
    links_ui::curve_deletion(edge);
    return Value(true);
  });
}

void delete_part(const Value& part) {
  if (part.is_nil()) return;
  act_silent([&] {
    elan::delete_3d(part);
    return Value(true);
  });
}

// The edge goes first and the point second; drop_last_leg reads the first entry of a segment as
// the edge to delete.
Value make_pair(const Value& edge, const Point3& p) { return Value(List{edge, Value(p)}); }

namespace {

// Annulus on the current workplane, then the part in owner (nil: the run's
// pipe_owner); nil after a failed step (the workplane and the part made here
// deleted again).
Value profile_and_part(Run& r, const Value& wp, const Value& dy, const Value& t, std::string_view prefix_setting,
                       std::string_view prefix_default, const Value& owner = {}) {
  auto d = num(dy);
  auto w = num(t);
  if (wp.is_nil()) return {};
  // Both sizes are needed before anything is drawn. The workplane was made by the caller for this
  // profile alone, so it goes here, as on the later failures.
  if (!d || !w) {
    host::show_refusal("Parameters for pipe is not selected !");
    delete_wp(wp);
    return {};
  }
  // Outer circle first, then the inner one smaller by the wall: with dy 60 and t 3 the radii are
  // 30 and 27. The wall must stay below half the diameter for the inner radius to be positive.
  if (!act([&] { return ppg_ui::circle({0, 0}, *d / 2.0); }) ||
      !act([&] { return ppg_ui::circle({0, 0}, *d / 2.0 - *w); })) {
    delete_wp(wp);
    return {};
  }
  Value part = fv::create_next_empty_part_item_inside_assembly(owner.is_nil() ? r.get("pipe_owner") : owner,
                                                               setting_text(prefix_setting, prefix_default));
  if (part.is_nil()) delete_wp(wp);
  return part;
}

void make_current(const Value& part) {
  act([&] {
    elan::current_part(part);
    return Value(true);
  });
}

}  // namespace

// The owner is left nil on purpose of the fallback in profile_and_part, which then builds under
// the run's pipe_owner; a recorded size names the part's own parent instead.
LegSize run_leg_size(Run& r) {
  return {r.get("normreihe"), r.get("pipe_dia1"), r.get("pipe_dy"), r.get("pipe_t1"), route_locals(r).color, {}};
}

// Reads the size back from a part. When no pipe type is found, the standard comes from the FV_INFO
// attribute; a missing diameter or wall stays nil, which profile_and_part refuses later instead of
// building with a zero.
LegSize recorded_leg_size(const Value& part) {
  const fv::EndSize end = fv::end_size(part);
  auto number = [](const std::optional<double>& v) { return v ? Value(*v) : Value(); };
  return {end.type ? Value(end.type->name) : oli::sd_inq_item_attribute(part, "FV_INFO", "Standard"),
          end.key.empty() ? Value() : Value(end.key),
          number(end.dy),
          number(end.t),
          end.color,
          oli::sd_inq_parent_obj(part)};
}

bool leg_stands(Run& r) { return count_of(r, "pqparts") > 0; }

// Answers the remembered size while it still holds, and otherwise reads the records of the newest
// part. The two must agree, which is why mark_straight writes its copy in the form
// recorded_leg_size gives.
std::shared_ptr<const LegSize> newest_leg_size(Run& r) {
  const Value leg = newest_of(r, "pqparts");
  // The memory counts only for the part it was taken from. Once an elbow is pushed or the last leg
  // is dropped, the newest entry is another part and the records are read.
  if (const auto& kept = route_locals(r).built_leg; kept && kept->part == leg) {
    const host::Object* o = host::model().get(host::handle_of(leg));
    // Contents another part shares change through that part, out of this one's log.
    const bool own = o && o->contents && o->contents.use_count() == 1;
    // The log must answer for the whole time since the kept revision and must not list this part;
    // if either fails, the size is read afresh.
    std::vector<std::uint64_t> changed;
    if (own && host::model().changed_since(kept->history, kept->revision, changed) &&
        std::find(changed.begin(), changed.end(), host::handle_of(leg).obj) == changed.end())
      return kept->size;
  }
  return std::make_shared<const LegSize>(recorded_leg_size(leg));
}

// Notes the model's revision at the moment of the call, so call it after the part's colour and
// attributes are written. Changes made later count as changes to the part and make newest_leg_size
// read the records again.
void keep_built_leg(Run& r, const Value& part, std::shared_ptr<const LegSize> size) {
  const auto& m = host::model();
  route_locals(r).built_leg = BuiltLeg{part, std::move(size), m.history(), m.revision()};
}

namespace {
// `recorded`, when given, receives the size the records now hold, as recorded_leg_size reads it back.
void mark_straight(const Value& part, const LegSize& s, LegSize* recorded = nullptr) {
  // Whether the colour was really given decides below if the recorded size carries one; otherwise
  // it stays nil.
  const bool colored = fv::give_own_color(part, s.color);
  fv::attach_fv_attribute(part, "FV_INFO", List{Value("Typ"), Value("STRAIGHT"), Value("Standard"), s.standard,
                                                Value("Dia1"), s.dia, Value("Dy"), s.dy, Value("t"), s.t});
  if (!recorded) return;
  auto number = [](const Value& v) { return v.is_number() ? Value(v.as_number()) : Value(); };
  Value color;
  // A colour object is kept as its RGB value, while a colour already in another form is kept
  // unchanged.
  if (colored) color = s.color.is_color() ? Value(oli::sd_color_to_rgb(s.color.as_color())) : s.color;
  *recorded = {s.standard, s.dia, number(s.dy), number(s.t), std::move(color), oli::sd_inq_parent_obj(part)};
}
}  // namespace

// The point b serves only to lay the workplane at o; the length comes from len alone, not from the
// distance between the points. The part is not entered in pqparts here: make_pipe_straight does
// that, and other callers must do it themselves if they want it counted as a leg.
Value build_straight(Run& r, const Point3& o, const Point3& b, double len, const LegSize& size, LegSize* recorded) {
  Value wp = make_wp_two_pt(o, o, b);
  Value part = profile_and_part(r, wp, size.dy, size.t, "straight_name", "Straight", size.owner);
  if (part.is_nil()) return {};
  // A successful extrusion takes the workplane with it (keep_wp is false). After a failed one both
  // the part, still without its body, and the workplane have to be removed by hand.
  if (!act([&] {
        elan::extrude({.part = part, .wp = wp, .distance = len, .keep_wp = false});
        return Value(true);
      })) {
    delete_part(part);
    delete_wp(wp);
    return {};
  }
  make_current(part);
  mark_straight(part, size, recorded);
  return part;
}

// Draws the ring on a workplane at t and turns it by angle about the line through c1 and c2. The
// sizes come from the eb_ cells, not from the straight's size, and add_attributes records those
// same cells.
Value build_elbow(Run& r, const Point3& t, const Point3& a, const Point3& b, const Point3& c1, const Point3& c2,
                  double angle) {
  Value wp = make_wp_two_pt(t, a, b);
  Value part = profile_and_part(r, wp, r.get("eb_dy"), r.get("eb_t1"), "elbow_name", "Elbow");
  if (part.is_nil()) return {};
  if (!act([&] {
        elan::turn({.part = part,
                    .wp = wp,
                    .axis = elan::TurnOpts::Axis::TwoPoints,
                    .a = c1,
                    .b = c2,
                    .angle = angle,
                    .keep_wp = false,
                    .keep_profile = false});
        return Value(true);
      })) {
    delete_part(part);
    delete_wp(wp);
    return {};
  }
  make_current(part);
  add_attributes(r, part, "elbow");
  return part;
}

void forget_steps(Run& r) { route_locals(r).steps.clear(); }

// Lengthens or shortens a standing straight at one end, taking along what has to move with it.
// True means the end is where it should be, including when no move was needed; false means it was
// refused or failed.
bool move_leg_end(const Value& straight, const Point3& from, const Point3& to) {
  // The straight's own end nearest `from`, which the run's typed points reached within what they allow.
  const std::vector<Point3> ends = fv::circle_centres(straight);
  // Near and far end can be told apart only with exactly two circle centres.
  if (ends.size() != 2) {
    host::show_refusal("The straight the run took over has no end there !");
    return false;
  }
  const double d0 = oli::sd_vec_length(oli::sd_vec_subtract(ends[0], from)),
               d1 = oli::sd_vec_length(oli::sd_vec_subtract(ends[1], from));
  const Point3 near = d0 <= d1 ? ends[0] : ends[1], far = d0 <= d1 ? ends[1] : ends[0];
  // The end goes along the straight's own axis: the run's point lies on that line within what the typed
  // directions allow, and a step across it would shear the end face off the pipe.
  const auto axis = oli::sd_vec_normalize(oli::sd_vec_subtract(near, far));
  if (!axis) return false;
  // Signed distance along the axis, which points out of the pipe at the near end. With far
  // (0,0,0), near (100,0,0) and to (130,5,0) it is 30 and the 5 across is dropped; with to
  // (80,0,0) it is -20, so the direction is turned round and the pipe gets 20 shorter.
  const double along = host::dot(oli::sd_vec_subtract(to, near), *axis);
  const double len = std::abs(along);
  if (host::step_is_none(len)) return true;
  const Point3 dir = along > 0 ? *axis : oli::sd_vec_scale(*axis, -1.0);
  // Asked before anything is changed: a refusal leaves the straight as it was, and the answer also
  // names the further faces and parts that must move with the end.
  const fv::EndMove m = fv::end_moves(fv::Edit::TakeOver, straight, near, dir, len);
  if (fv::refuse_edit(fv::Edit::TakeOver, m.refusals)) return false;
  List faces;
  // Finds the flat faces with a circular edge centred on the near end. A ring face has two such
  // circles about one centre, so the search in faces keeps it from being listed twice.
  act_silent([&] {
    for (const Value& f : oli::get_selection_in_part(host::SelType::Plane, straight))
      for (const Value& c : oli::get_selection_by_face(host::SelType::Circle3d, f))
        if (const auto g = oli::sd_inq_geo_props(c, host::Space::global());
            g && host::positions_meet(g->center, near) && std::find(faces.begin(), faces.end(), f) == faces.end())
          faces.push_back(f);
    return Value(true);
  });
  if (faces.empty()) {
    host::show_refusal("The straight the run took over has no end face there !");
    return false;
  }
  for (const Value& f : m.shell_faces) faces.push_back(f);
  // A named object lives until the function returns, so it spans the move and the updates after
  // it; an unnamed temporary would be gone before the move.
  const fv::EditScope asked;  // the run's own table answered for the straight it took over
  // The faces and the carried parts move by the same direction and length within one guarded step,
  // so the length and measurements below are renewed only when both went through.
  const bool moved = act([&] {
    k2_ui::move_faces(Value(faces), dir, len);
    if (!m.carried.empty()) elan::position_pa_translate(Value(m.carried), dir, len);
    return Value(true);
  }).ok;
  if (!moved) return false;
  fv::renew_length(straight);
  fv::remeasure_on(List{straight});
  return true;
}

// One line is gathered for each thing standing on the straight, since taking the whole pipe away
// leaves none of them a support. As in move_leg_end, true means the edit is refused.
bool refuse_taking_whole(const Value& straight) {
  std::vector<std::string> lines;
  for (const fv::Standing& s : fv::standing_on(List{straight}))
    lines.push_back(fv::described(s) + ": no pipe would be left under it");
  return fv::refuse_edit(fv::Edit::TakeOver, lines);
}

}  // namespace detail

using namespace detail;

// Adds only the names the list does not have yet, so a default declared earlier by the caller wins
// and a second call adds nothing. List cells such as pqparts start nil and become lists at the
// first push_newest.
void add_route_locals(std::vector<std::pair<std::string, Value>>& locals) {
  const std::vector<std::pair<std::string, Value>> mine = {
      {"allstartp", {}},        {"anchorpos1", {}},     {"anchorturn1", Value(0)},
      {"changeback", {}},       {"disc-dirs", {}},      {"elbow_t", {}},
      {"feedbacks", {}},        {"filletwas", {}},      {"his_wp", {}},
      {"interpoints", {}},      {"lastsegment", {}},    {"last_direction", {}},
      {"lfback", {}},           {"line-dirs", {}},      {"ok88", {}},
      {"oldpnt1", {}},          {"oldval", {}},         {"pipe_dy", {}},
      {"pipe_wirepart", {}},    {"polestar1", {}},      {"pq", {}},
      {"pqparts", {}},          {"psay", Value(0)},     {"puse", {}},
      {"starting-dir", Value(host::Point3{1, 0, 0})},   {"straight_t", {}},
      {"wfsegments", {}},       {"curwp", {}},          {"wp2d", {}},
      {"leg_start", {}},
  };
  for (const auto& [name, v] : mine) {
    bool have = std::any_of(locals.begin(), locals.end(), [&n = name](const auto& l) { return l.first == n; });
    if (!have) locals.emplace_back(name, v);
  }
}

void add_attributes(Run& r, const Value& part, std::string_view kind) {
  fv::give_own_color(part, route_locals(r).color);
  // The kind is compared in lower case, so "Elbow" and "elbow" are alike; a kind other than the
  // two below gets the colour but no FV_INFO record. The unsigned char matters because tolower is
  // undefined for negative values.
  std::string k(kind);
  std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (k == "straight") {
    mark_straight(part, run_leg_size(r));
  } else if (k == "elbow") {
    fv::attach_fv_attribute(part, "FV_INFO",
                            List{Value("Typ"), Value("ELBOW"), Value("Standard"), r.get("normreihe"), Value("Dia1"),
                                 r.get("eb_dia1"), Value("Dy"), r.get("eb_dy"), Value("t"), r.get("eb_t1")});
  }
}

// Only a part that was really built is entered, so a failed step leaves the leg count and the
// newest entry as they were. Elbows go into the same list, in building order.
Value make_pipe_straight(Run& r, const Point3& o, const Point3& b, double len) {
  Value part = build_straight(r, o, b, len, run_leg_size(r));
  if (!part.is_nil()) push_newest(r, "pqparts", part);
  return part;
}

Value make_pipe_elbow(Run& r, const Point3& t, const Point3& a, const Point3& b, const Point3& c1, const Point3& c2,
                      double angle) {
  Value part = build_elbow(r, t, a, b, c1, c2, angle);
  if (!part.is_nil()) push_newest(r, "pqparts", part);
  return part;
}

namespace {
// The new edge of the wire part. The current creators answer it; for the old
// ones it is the edge the wire part did not have before (a search over all its
// edges, which grows with the run). Their arguments are made only for them.
template <class OldArgs>
Value add_wire(Run& r, const std::function<Value()>& modern, std::string_view old_name, const OldArgs& old_args) {
  // The old creator is used only on a host below 13 that still defines it; in the other cases the
  // current one answers the edge directly.
  if (host_major_version() >= 13 || !host::functions().defined(old_name)) {
    auto res = act(modern);
    return res ? res.value : Value();
  }
  // Must be read before the call: the new edge is found as the one in the later list but not in
  // this one. If the call added none, the answer is nil.
  List before = wire_edges(r);
  auto res = act([&] { return host::functions().call(old_name, old_args()); });
  if (!res) return {};
  List now = oli::selection_difference(wire_edges(r), before);
  return now.empty() ? Value() : now.front();
}
}  // namespace

Value add_wire_straight(Run& r, const Point3& p, const Point3& q) {
  const Value wire = r.get("pipe_wirepart");
  return add_wire(
      r, [&] { return links_ui::create_straight(wire, p, q); }, "straight_creation",
      [&] { return List{Value::kw("wire_part"), wire, Value::kw("two_points"), Value(p), Value(q)}; });
}

Value add_wire_arc(Run& r, const Point3& s, const Point3& e, const Point3& m) {
  const Value wire = r.get("pipe_wirepart");
  return add_wire(
      r, [&] { return links_ui::create_arc(wire, s, e, m); }, "arc_creation",
      [&] { return List{Value::kw("wire_part"), wire, Value::kw("three_points"), Value(s), Value(e), Value(m)}; });
}

// Takes back one step: the newest segment's edge is deleted from the wire, but the part only
// leaves the list and is not deleted here. On an empty run both pops answer nil and nothing
// happens.
void drop_last_leg(Run& r) {
  Value pair = pop_newest(r, "wfsegments");
  if (pair.is_list() && !pair.as_list().empty()) delete_edge(pair.as_list()[0]);
  pop_newest(r, "pqparts");
}

// The cell is emptied after the deletion, so a second call finds nil and does nothing; a run
// without this cell is left alone.
void end_run_helpers(Run& r) {
  if (r.has_cell("wp2d")) {
    delete_wp(r.get("wp2d"));
    r.set("wp2d", {});
  }
}

}  // namespace fv_polygon_pipe
