// The command fv_stretch_simple_straight: a straight between two elbows (or an
// elbow and a free end) moves square to itself in the bend plane; the elbows
// move with it and the straights beyond them grow or shrink at their near end.
// Targets: a point, a workplane, a parallel pipe, a new anchor position, or a
// drag of the polestar at the anchor.
#include <cmath>
#include <vector>

#include "fv/find_connected.hpp"
#include "fv/polestar_drag.hpp"
#include "fv/standing.hpp"
#include "fv/tracked_build.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/geom/frame.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/nearest.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "modify.hpp"

namespace fv_modify {

using host::List;
using host::PList;
using host::Point3;
using host::Value;
using namespace host::dialog;

namespace {

constexpr double kTol = 1e-6;
constexpr const char* kCommand = "fv_stretch_simple_straight";

struct StretchLocals {
  List rigid;         // the straight and its elbows: translated whole
  List carried;       // what stands on them, translated with them
  List legs;          // the straights beyond the elbows
  List leg_faces;     // their end faces at the elbows
  std::vector<Point3> leg_ends;  // their ends at the elbows
  Point3 dirmove{};   // square to the straight, in the bend plane
  Point3 anchor{};    // the middle of the straight, where it stands now
  bool ready = false; // a straight was analysed
  Value straight;     // the straight analysed
};
StretchLocals& locals(Run& r) { return r.locals<StretchLocals>(); }

double dist(const Point3& a, const Point3& b) { return oli::sd_vec_length(oli::sd_vec_subtract(a, b)); }
Point3 unit(const Point3& v) { return oli::sd_vec_scale(v, 1.0 / oli::sd_vec_length(v)); }

// The part of the same assembly with an end at p, and its other end.
using Neighbour = fv::Connected;
using fv::find_connected;

const char* const kOnlyConnections =
    "You can only move straight pipes which are connected :\n- Both ends to elbows or \n- one end to an elbow "
    "and the other end is free !";

// A part of kind k meets an elbow's far end and cannot follow the move.
void report_beyond_elbow(const std::string& k) {
  host::show_refusal(
      k == "ELBOW"
          ? "One ELBOW connected to another ELBOW not supported yet ! Here we should add a new straight inbetween !"
          : "One ELBOW connected to another 'Not-Straight' not supported yet ! Here we should add a new straight "
            "inbetween !");
}

// The straight beyond an elbow's far end c follows with its end face at c;
// anything else cannot follow: the message, and nullopt.
std::optional<Value> leg_face(const Neighbour& n, const Point3& c) {
  const std::string k = kind_of(n.part);
  if (k != "STRAIGHT") {
    report_beyond_elbow(k);
    return std::nullopt;
  }
  host::Nearest<Value> nearest;
  for (const Value& f : oli::get_selection_in_part(host::SelType::Plane, n.part, true))
    if (const Value p = oli::sd_get_pnt_on_face(f); p.is_point3()) nearest.offer(dist(p.as_point3(), c), f);
  return nearest.best().value_or(Value());
}

// The move square to the axis in the plane through a, b, q (nullopt: no plane).
std::optional<Point3> move_dir(const Point3& a, const Point3& b, const Point3& q, const Point3& axis) {
  const Point3 n = host::cross(oli::sd_vec_subtract(b, a), oli::sd_vec_subtract(q, a));
  if (oli::sd_vec_length(n) < kTol) return std::nullopt;
  return unit(host::cross(unit(n), unit(axis)));
}

void enable_targets(Run& r, bool on) {
  for (const char* v : {"to_wp-p", "to_pipe-p", "to_pnt-p", "to_wp", "to_pipe", "to_pnt", "newpos", "anchor1"})
    r.set_enabled(v, on);
}

// The straight and what moves with it, analysed as they stand now.
Value analyse_straight(Run& r, const Value& part) {
  auto& l = locals(r);
  const auto release = [&] {
    withdraw_pick(r, "aface", List{r.get("to_pipe")});
    return Value();
  };
  if (kind_of(part) != "STRAIGHT") {
    host::show_refusal("Not a straight pipe element from Fluvane !");
    return release();
  }
  const auto ends = ends_of(part);
  if (!ends) {
    host::show_refusal("Part does not have 2 endpoints!");
    return release();
  }
  const Neighbour n1 = find_connected(ends->e1, part), n2 = find_connected(ends->e2, part);
  const bool elbow1 = kind_of(n1.part) == "ELBOW", elbow2 = kind_of(n2.part) == "ELBOW";
  const Point3 axis = oli::sd_vec_subtract(ends->e2, ends->e1);
  StretchLocals next;
  std::optional<Point3> dir;
  std::vector<std::pair<Neighbour, Point3>> beyond;
  if (elbow1 && elbow2) {
    const auto a = ends_of(n1.part), b = ends_of(n2.part);
    // Both elbows bend in one plane: the second's far end lies in the plane of the first and its near end.
    const Point3 bend = host::cross(oli::sd_vec_subtract(a->e2, a->e1), oli::sd_vec_subtract(b->e1, a->e1));
    dir = move_dir(a->e1, a->e2, b->e2, axis);
    if (!dir || !host::positions_level(b->e2, a->e1, bend)) {
      host::show_refusal(
          "To stretch with this function elbows on both sides must have the same direction !\nBut they don't have "
          "!\n\nPlease use one of the other functions and include both elbows to your selection !");
      return release();
    }
    next.rigid = {n1.part, n2.part, part};
    beyond = {{find_connected(n1.far, n1.part), n1.far}, {find_connected(n2.far, n2.part), n2.far}};
  } else if ((elbow1 && n2.part.is_nil()) || (elbow2 && n1.part.is_nil())) {
    const Neighbour& e = elbow1 ? n1 : n2;
    const auto ee = ends_of(e.part);
    dir = move_dir(ee->e1, ee->e2, elbow1 ? ends->e2 : ends->e1, axis);
    if (!dir) return release();
    next.rigid = {part, e.part};
    beyond = {{find_connected(e.far, e.part), e.far}};
  } else {
    host::show_refusal(kOnlyConnections);
    return release();
  }
  // The ends left free: the straight's own (one elbow), an elbow's far end with nothing reported.
  std::vector<Point3> free_ends;
  if (!(elbow1 && elbow2)) free_ends.push_back(elbow1 ? ends->e2 : ends->e1);
  for (const auto& [n, c] : beyond) {
    if (n.part.is_nil()) {
      free_ends.push_back(c);
      continue;
    }
    const auto f = leg_face(n, c);
    if (!f) return release();
    // A leg only grows or shrinks along itself: it follows a move along its axis alone.
    const auto leg = ends_of(n.part);
    if (f->is_nil() || !leg || !host::directions_parallel(oli::sd_vec_subtract(leg->e2, leg->e1), *dir,
                                                             oli::sd_vec_length(oli::sd_vec_subtract(leg->e2, leg->e1)))) {
      host::show_refusal(
          "The straight beyond the elbow cannot follow this move: only straights between elbows of 90 degrees can be "
          "stretched !");
      return release();
    }
    next.legs.push_back(n.part);
    next.leg_faces.push_back(*f);
    next.leg_ends.push_back(c);
  }
  // A tee, cap, flange or a part of another assembly at a free end would be left behind.
  const auto met = fv::parts_meeting_at(free_ends, next.rigid, oli::sd_vec_length(axis));
  for (std::size_t i = 0; i < met.size(); ++i) {
    if (met[i].is_nil()) continue;
    if (i == 0 && !(elbow1 && elbow2))
      host::show_refusal(kOnlyConnections);
    else
      report_beyond_elbow(kind_of(met[i]));
    return release();
  }
  // What stands on the straight and its elbows moves with them, or the stretch is refused.
  const fv::Carried carried = fv::carried_with(fv::Edit::Stretch, next.rigid, fv::translation(*dir, 1), next.legs);
  if (fv::refuse_edit(fv::Edit::Stretch, carried.refusals)) return release();
  next.carried = carried.tops;
  next.dirmove = *dir;
  next.anchor = oli::sd_vec_scale(oli::sd_vec_add(ends->e1, ends->e2), 0.5);
  next.ready = true;
  next.straight = part;
  l = next;
  r.set_value("anchor1", Value(l.anchor));
  enable_targets(r, true);
  return release();
}

Value analyse(Run& r, bool) {
  const Value face = r.get("aface");
  return analyse_straight(r, face.is_nil() ? Value() : oli::sd_inq_parent_obj(face));
}

// The straight analysed read again (a command ran on top of the dialog, a
// load): what moves with it, its legs' ends, the way it moves and its anchor
// are taken where they stand now; a straight gone is asked for again.
Value reread_straight(Run& r) {
  auto& l = locals(r);
  if (!l.ready) return {};
  const Value straight = l.straight;
  l.rigid.clear();
  l.carried.clear();
  l.legs.clear();
  l.leg_faces.clear();
  l.leg_ends.clear();
  l.dirmove = l.anchor = Point3{};
  l.ready = false;
  l.straight = Value();
  enable_targets(r, false);
  return fv::TrackedBuild::alive(straight) ? analyse_straight(r, straight) : Value();
}

// The polestar at anchor1: one line along dirmove, picked as :polestar_pick1.
Value make_polestar_for_one_direction(Run& r) {
  oli::sd_delete_polestar(r.get("polestar1"));
  r.set("polestar1", Value());
  const Value at = r.get("anchor1");
  if (!at.is_point3() || !locals(r).ready) return {};
  const Value line(PList{{Value::kw("type"), Value::kw("line")},
                         {Value::kw("dir"), Value(locals(r).dirmove)},
                         {Value::kw("origin"), at}});
  r.set("polestar1", oli::sd_create_polestar(PList{{Value::kw("origin"), at},
                                                   {Value::kw("pick-token"), Value(":POLESTAR_PICK1")},
                                                   {Value::kw("components"), Value(List{line})}}));
  return r.get("polestar1");
}

void delete_polestar(Run& r) {
  oli::sd_delete_polestar(r.get("polestar1"));
  r.set("polestar1", Value());
}

// Moves the analysed straight by d along dirmove; the anchor (and with it the
// polestar) follows to shown, or to the straight's middle when shown is
// nullopt. A refused move is reported and puts the anchor back on the
// straight.
Value move_by(Run& r, double d, std::optional<Point3> shown = std::nullopt) {
  auto& l = locals(r);
  // A target level with the straight as typed is a step of no length, wherever the plant stands.
  if (!l.ready || host::step_is_none(d)) return {};
  // What stands on a leg stays on it, its shells' ends move with its end and
  // an anchor at that end with the elbow; what a shorter leg would leave
  // without pipe refuses the move.
  List faces = l.leg_faces, rigid = l.rigid;
  std::vector<std::string> refusals;
  for (std::size_t i = 0; i < l.legs.size(); ++i) {
    const fv::EndMove m = fv::end_moves(fv::Edit::StretchLeg, l.legs[i], l.leg_ends[i], l.dirmove, d);
    refusals.insert(refusals.end(), m.refusals.begin(), m.refusals.end());
    for (const Value& f : m.shell_faces) faces.push_back(f);
    for (const Value& t : m.carried) rigid.push_back(t);
  }
  if (fv::refuse_edit(fv::Edit::StretchLeg, refusals)) {
    r.set_value("anchor1", Value(l.anchor));
    return {};
  }
  const fv::EditScope asked;  // the stretch's own table answered for the straight, its elbows and legs
  for (const Value& t : l.carried) rigid.push_back(t);
  std::size_t moved = 0;
  std::string error;
  for (; moved < faces.size(); ++moved) {
    const auto res = frame2::guard(frame2::GuardMode::Silent, [&] {
      k2_ui::move_faces(faces[moved], l.dirmove, d);
      return Value(true);
    });
    if (!res.ok) {
      error = res.error;
      break;
    }
  }
  if (error.empty()) {
    const auto res = frame2::guard(frame2::GuardMode::Silent, [&] {
      elan::position_pa_translate(Value(rigid), l.dirmove, d);
      return Value(true);
    });
    if (!res.ok) error = res.error;
  }
  if (!error.empty()) {
    for (std::size_t k = 0; k < moved; ++k) frame2::guard_silent([&] {
        k2_ui::move_faces(faces[k], l.dirmove, -d);
        return Value(true);
      });
    host::show_refusal("The straight cannot be moved there: " + error);
    r.set_value("anchor1", Value(l.anchor));
    return {};
  }
  for (const Value& leg : l.legs) renew_marks(leg, {});
  fv::remeasure_on(l.legs);
  pers::set_path_modified(Value(l.rigid));
  l.anchor = oli::sd_vec_add(l.anchor, oli::sd_vec_scale(l.dirmove, d));
  r.set_value("anchor1", Value(shown.value_or(l.anchor)));
  return {};
}

// The end of a drag on the polestar: the straight moves by the dragged
// translation along dirmove, the anchor by the translation.
Value after_drag(Run& r, bool without_feedback) {
  const Value qv = fv::finish_polestar_drag(r, without_feedback);
  if (qv.is_nil()) return {};
  const auto t = fv::quickview_translation(qv);
  const Value to = fv::get_quickview_position1(r, qv);
  // The preview ends before the model changes.
  r.delete_quickview("polestar_pick1");
  if (!t || !to.is_point3()) return {};
  return move_by(r, host::dot(*t, locals(r).dirmove), to.as_point3());
}

double along(Run& r, const Point3& target) {
  return host::dot(oli::sd_vec_subtract(target, locals(r).anchor), locals(r).dirmove);
}

// A target's field is empty again after every run, so the next can be given at once.
Value empty_field(Run& r, const char* var) {
  r.set(var, Value());
  r.value_to_gui(var);
  return {};
}

Value to_point(Run& r, const char* var) {
  const Value p = r.get(var);
  if (p.is_point3()) move_by(r, along(r, p.as_point3()));
  return empty_field(r, var);
}

Value to_workplane(Run& r, bool) {
  const Value wp = r.get("to_wp");
  if (wp.is_nil() || !locals(r).ready) return empty_field(r, "to_wp");
  const auto& f = host::wp_frame(wp);
  const double s = host::dot(locals(r).dirmove, f.w());
  // Its typed normal square to the move as typed directions allow over the way to it: it runs along the move.
  if (host::directions_square(locals(r).dirmove, f.w(), oli::sd_vec_length(oli::sd_vec_subtract(f.origin(), locals(r).anchor))))
    host::show_refusal("The workplane is parallel to the move !");
  else
    move_by(r, host::dot(oli::sd_vec_subtract(f.origin(), locals(r).anchor), f.w()) / s);
  return empty_field(r, "to_wp");
}

// Level with the axis of a pipe that lies square to the move.
Value to_pipe(Run& r, bool) {
  const Value face = r.get("to_pipe");
  if (face.is_nil()) return {};
  const auto e = ends_of(oli::sd_inq_parent_obj(face));
  if (!e) {
    host::show_refusal("Not a Fluvane object !");
  } else if (locals(r).ready) {
    if (!host::positions_level(e->e1, e->e2, locals(r).dirmove))
      host::show_refusal("Selected object ist not perpendicular to the running direction !");
    else
      move_by(r, (along(r, e->e1) + along(r, e->e2)) / 2);
  }
  withdraw_pick(r, "to_pipe", List{r.get("aface")});
  return {};
}

// Every end of the dialog: no polestar and no highlight stay; every move stays.
Value end_of_run(Run& r) {
  delete_polestar(r);
  return clear_highlights(r);
}

}  // namespace

void register_stretch() {
  DialogDef d;
  d.name = kCommand;
  d.title = "Stretch straight";
  d.sensitivity = true;
  d.complete_focus_key = false;
  d.declare_locals<StretchLocals>();
  d.reread = reread_straight;
  d.vars = {
      select("aface", "Straight", {host::SelType::Cylinder}).general().hilite().on_input(analyse),
      subtitle("Move to", "title-215"),
      button("to_wp-p", "to WP", [](Run& r) { return r.queue("to_wp"); }),
      button("to_pipe-p", "to Pipe", [](Run& r) { return r.queue("to_pipe"); }),
      button("to_pnt-p", "to Pnt", [](Run& r) { return r.queue("to_pnt"); }),
      select("to_wp", "Workplane", {host::SelType::Workplane}, "wp").visibility().ask("Select workplane to move to")
          .on_input(to_workplane),
      select("to_pipe", "Pipe", {host::SelType::Cylinder}).general().visibility().satisfies(fv::plant_pick)
          .ask("Select straight pipe to move to").on_input(to_pipe),
      point("to_pnt", "Point").visibility().ask("Select point to move to").on_input([](Run& r, bool) { return to_point(r, "to_pnt"); }),
      point("newpos", "New Pos").visibility().ask("Select point to move to").on_input([](Run& r, bool) { return to_point(r, "newpos"); }),
      point("anchor1", "Anchor").visibility().on_input([](Run& r, bool) { return make_polestar_for_one_direction(r); }),
      drag("polestar_pick1", "Polestar",
           [] {
             DragSpec s = drag_on("polestar1", "vector-transform");
             s.polestar_passenger = true;
             s.lav_context = true;
             return s;
           }())
          .invisible()
          .with_quickview([](Run&) { return fv::create_polestar_quickview(kCommand); }, {"feedbacks"})
          .on_select(fv::prepare_polestar_pick)
          .on_input(after_drag),
  };
  d.locals = {{"polestar1", Value()}, {"feedbacks", Value()}};
  d.on_init = [](Run& r) {
    r.disable_must_variable_check();
    enable_targets(r, false);
    return Value();
  };
  d.on_ok = end_of_run;
  d.on_cancel = end_of_run;
  d.on_exception = end_of_run;
  fv::register_polestar_drag_callbacks(kCommand, "fv_modify");
  register_dialog(std::move(d));
}

}  // namespace fv_modify
