// "Move Clamp": a recognised clamp (its two FV_FACE side faces), alone or with
// its assembly, is moved or share-copied onto a straight pipe at a picked
// point, then turned about the pipe axis until its screw face points in the
// rod/spring direction, seen along the pipe; what stands on what moves moves
// with it. A copy, and a support's own assembly moved, belong to the run of
// the pipe they stand on. OK and Cancel make the start workplane current
// again and undo nothing.
#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "fv/dialog_helpers.hpp"
#include "fv/end_size.hpp"
#include "fv/flange_body.hpp"
#include "fv/parts.hpp"
#include "fv/pipe_types.hpp"
#include "fv/plant_parts.hpp"
#include "fv/rotation.hpp"
#include "fv/standing.hpp"
#include "fv/tables.hpp"
#include "fv/tracked_build.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/registry.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "recognize.hpp"

namespace fv_recognize {

using host::List;
using host::Point3;
using host::Value;
using namespace host::dialog;

namespace {

struct MoveClampLocals {
  Value moveassy;       // what is moved or was copied last (part or assembly)
  Value lastpart;       // the clamp placed last in this run
  Point3 movecen, movedir, movep3;  // the clamp's frame: centre, bore axis, third point
  std::optional<Point3> clock;      // the side of the bore axis its lug stands on; none for a round clamp
  Value clamp;                      // the clamp part picked
  std::optional<double> bore;       // its bore's diameter; none for a clamp without one
  Point3 topnt, todir, top3;        // the pipe's frame at the pick
  bool ok1 = false;     // the screw face was accepted
  fv::PlacedAt pipe_at; // where the pipe stood when its frame was taken
  Value wpnow;          // the workplane current at the start
  List changed;         // objects moved, copied or turned
};
MoveClampLocals& mc(Run& r) { return r.locals<MoveClampLocals>(); }

Value root() { return oli::sd_pathname_to_obj("/"); }

// The owner of an object, the root for a top-level one.
Value owner_or_root(const Value& obj) {
  const Value p = oli::sd_inq_parent_obj(obj);
  return p.is_nil() ? root() : p;
}

bool is_root(const Value& obj) { return obj.is_nil() || obj == root(); }

using fv::ClampFrame;
using fv::clamp_frame;

// The clock of a clamp, square to its unit bore axis through centre: its
// lug, the outward normal of the planar face reaching farthest from the axis
// (a vertical support's rod lug, a hand-made ring's lug), which every kind
// has; where faces reach as far along opposite ways (the two lugs of a
// horizontal support's half) the middle of its ring's arc; none for a ring
// with neither (a round clamp). The clamp's centre of mass lies off both
// wherever its ring and lugs are not symmetric about one.
std::optional<Point3> clamp_clock(const Value& part, const Point3& centre, const Point3& axis,
                                  const std::optional<Point3>& arc_middle) {
  List faces;
  frame2::guard_silent([&] {
    faces = oli::get_selection_in_part(host::SelType::Plane, part);
    return Value(true);
  });
  std::vector<std::pair<double, Point3>> lugs;  // reach from the axis, outward normal
  for (const Value& face : faces) {
    const auto out = fv::outward_face_normal(face);
    const Value at = oli::sd_get_pnt_on_face(face, host::Space::global());
    if (!out || !at.is_point3()) continue;
    // A lug typed on a workplane of its own stands square to the ring's axis as typed directions allow.
    const double reach = host::dot(oli::sd_vec_subtract(at.as_point3(), centre), *out);
    if (!host::directions_square(*out, axis, oli::sd_vec_length(oli::sd_vec_subtract(at.as_point3(), centre)))) continue;
    if (reach > host::tol::typed) lugs.emplace_back(reach, *out);
  }
  double farthest = 0;
  for (const auto& [reach, out] : lugs) farthest = std::max(farthest, reach);
  Point3 way{0, 0, 0};
  for (const auto& [reach, out] : lugs)
    if (reach >= farthest - host::tol::typed) way = oli::sd_vec_add(way, out);
  way = host::square_part(way, axis);
  if (oli::sd_vec_length(way) > 0.5) return oli::sd_vec_normalize(way);
  if (!arc_middle) return std::nullopt;
  const Point3 off = host::square_part(oli::sd_vec_subtract(*arc_middle, centre), axis);
  if (oli::sd_vec_length(off) <= host::tol::typed) return std::nullopt;
  return oli::sd_vec_normalize(off);
}

// The third points of the placement: the clamp's clock goes to the pick's
// side of the pipe; a round clamp is carried onto the pipe's axis by
// the smallest turn, keeping its clock as it was modelled.
std::pair<Point3, Point3> third_points(const MoveClampLocals& l, const Point3& pick) {
  const Point3 &a = l.movedir, &b = l.todir;
  if (l.clock) return {oli::sd_vec_add(l.movecen, *l.clock), pick};
  const double cos = host::dot(a, b);
  const Point3 across = host::square_part(b, a);
  if (oli::sd_vec_length(across) > host::tol::angle_sine) {
    // In the plane of both axes: u across a towards b turns to (cos b - a) / sin.
    const Point3 u = *oli::sd_vec_normalize(across);
    const Point3 turned = *oli::sd_vec_normalize(oli::sd_vec_subtract(oli::sd_vec_scale(b, cos), a));
    return {oli::sd_vec_add(l.movecen, u), oli::sd_vec_add(l.topnt, turned)};
  }
  // Along the same line: a shift, or half a turn about the line towards the pick.
  auto side = oli::sd_vec_normalize(host::square_part(oli::sd_vec_subtract(pick, l.topnt), b));
  if (!side) side = oli::sd_vec_normalize(host::square_part(Point3{1, 0, 0}, b));
  if (!side) side = oli::sd_vec_normalize(host::square_part(Point3{0, 1, 0}, b));
  return {oli::sd_vec_add(l.movecen, *side), oli::sd_vec_add(l.topnt, *side)};
}

using fv::support_of;

List parts_of(const Value& obj) { return oli::sd_inq_part_p(obj) ? List{obj} : fv::parts_below(obj); }

// The clamp (or its assembly) and what stands on it moved by m, or the move
// refused naming what cannot follow; false when nothing moved.
bool move_clamp_by(const Value& what, const fv::Motion& m) {
  const fv::Carried c = fv::carried_with(fv::Edit::MoveClamp, parts_of(what), m);
  if (fv::refuse_edit(fv::Edit::MoveClamp, c.refusals)) return false;
  return fv::move_with(List{what}, c, m);
}

// The outside diameter of the pipe a bore holds: of the pipe's own and those of
// its pipe type's straight table, the largest the bore takes; none for a bore
// narrower than all.
std::optional<double> held_diameter(double bore, const fv::EndSize& pipe) {
  std::vector<double> sizes;
  if (pipe.dy) sizes.push_back(*pipe.dy);
  if (pipe.type)
    for (const fv::straight_all& row : *fv::straight_rows(pipe.type->straight_file))
      if (const auto dy = fv::quiet_number(row.dy)) sizes.push_back(*dy);
  std::optional<double> held;
  for (double d : sizes)
    if ((d < bore || oli::sd_num_equal_p(d, bore)) && (!held || d > *held)) held = d;
  return held;
}

// Why the clamp is of another size than the pipe, naming both; none when its
// bore holds the pipe's size and no larger one (or either size is unknown).
std::optional<std::string> other_size(const MoveClampLocals& l, const Value& pipe) {
  const fv::EndSize size = fv::end_size(pipe);
  if (!l.bore || !size.dy) return std::nullopt;
  const auto held = held_diameter(*l.bore, size);
  if (held && oli::sd_num_equal_p(*held, *size.dy)) return std::nullopt;
  const std::string key = held ? fv::size_key(size.type, *held, "") : std::string();
  return host::format("The clamp '~a' has a bore of ~a mm~a, the pipe '~a' is ~a: a clamp of another size than the "
                      "pipe is not placed on it !",
                      {oli::sd_inq_obj_pathname(l.clamp), Value(host::shown_length(*l.bore)),
                       Value(key.empty() ? std::string() : " (" + key + ")"), oli::sd_inq_obj_pathname(pipe),
                       Value(fv::shown_size(size))});
}

// Whether v runs along the unit axis a.
bool along_axis(const Point3& v, const Point3& a) {
  return oli::sd_vec_length(host::square_part(v, a)) < 1e-6 * oli::sd_vec_length(v);
}

// ---- the four inputs ----

Value on_clamp(Run& r, bool) {
  auto& l = mc(r);
  const Value part = r.get("apart");
  if (r.get("assyp").truthy()) {
    const Value owner = oli::sd_inq_parent_obj(part);
    if (is_root(owner)) {
      host::show_warning(host::format(
          "You have selected to move the part's assembly but selected part is not under an assembly !~%~%It is "
          "automatically changed to 'Part' !"));
      r.set_value("partonlyp", Value(true));
    } else {
      l.moveassy = owner;
    }
  }
  if (r.get("partonlyp").truthy()) {
    l.moveassy = part;
  }
  // Both marked faces come from the picked part, whatever is moved.
  const ClampFrame f = clamp_frame(part);
  if (!f.first || !f.second || !f.axis) {
    host::display_refusal("Cannot find 2 marked face's center to find rod/hanger center !");
    r.set("apart", Value());
    r.value_to_gui("apart");
    return {};
  }
  l.movecen = oli::sd_vec_scale(oli::sd_vec_add(*f.first, *f.second), 0.5);
  // The bore axis runs from the first marked face to the second: the clamp's own order, not the surface's sense.
  const bool reversed = host::dot(*f.axis, oli::sd_vec_subtract(*f.second, *f.first)) < 0;
  l.movedir = reversed ? oli::sd_vec_scale(*f.axis, -1.0) : *f.axis;
  l.clock = clamp_clock(part, l.movecen, l.movedir, f.arc_middle);
  l.clamp = part;
  l.bore = f.bore;
  r.set_enabled("cylface", true);
  fv::clear_pick(r, "planface", {"cylface"});
  r.set_enabled("planface", false);
  return {};
}

Value on_pipe(Run& r, bool) {
  auto& l = mc(r);
  const List& pick = r.get("cylface").as_list();
  const Value face = pick[0];
  const Point3 at = pick[1].as_point3();
  const Value pipe = owner_part(face);
  const std::string typ = fv::kind_of(pipe);
  auto drop = [&](const char* message) {
    if (message) host::display_refusal(message);
    fv::clear_pick(r, "cylface", {"planface"});
    return Value();
  };
  if (typ.empty()) return drop("Not a recognized Fluvane object");
  if (typ != "STRAIGHT") return drop("Not a recognized Fluvane straigh pipe !");
  const Value ends = fv::get_both_midpnts(pipe);
  if (ends.is_nil()) return drop("Cannot find 2 marked face's center to find guide center !");
  if (const auto why = other_size(l, pipe)) return drop(why->c_str());
  const Point3 e1 = ends.as_list()[0].as_point3(), e2 = ends.as_list()[1].as_point3();
  const auto run = oli::sd_vec_normalize(oli::sd_vec_subtract(e2, e1));
  if (!run) return drop("Cannot find 2 marked face's center to find guide center !");
  // The foot of the perpendicular from the pick onto the pipe axis, which runs from the pipe's first end to its second.
  l.topnt = host::foot_on_line(at, e1, *run);
  l.todir = *run;
  l.pipe_at.take(pipe);
  std::tie(l.movep3, l.top3) = third_points(l, at);
  // The clamp belongs to the run it now stands on.
  const Value run_owner = owner_or_root(pipe);
  const Value support = oli::sd_inq_part_p(l.moveassy) ? support_of(l.moveassy) : Value();
  if (r.get("movep").truthy()) {
    // A support keeps its own parts: one of them moves only with its assembly.
    if (!support.is_nil())
      return drop(host::format("'~a' is one of the parts of the support '~a' : move it with its assembly, or copy it "
                               "!",
                               {oli::sd_inq_obj_pathname(l.moveassy), oli::sd_inq_obj_pathname(support)})
                      .c_str());
    fv::Motion m;
    m.keeps = [](const Point3&) { return false; };
    m.apply = [&l](const Value& what) {
      elan::position_pa_match(what, l.movecen, l.topnt, l.movedir, l.todir, l.movep3, l.top3);
    };
    if (!move_clamp_by(l.moveassy, m)) return drop(nullptr);
    // A support's own assembly goes into the run; a designer's part or assembly stays where it is.
    const List parts = parts_of(l.moveassy);
    if (oli::sd_inq_assembly_p(l.moveassy) && !parts.empty() && support_of(parts.front()) == l.moveassy &&
        owner_or_root(l.moveassy) != run_owner)
      frame2::guard([&] {
        elan::change_pa_owner(run_owner, l.moveassy);
        return Value(true);
      });
  } else {
    elan_ui::Placing place;
    place.kind = elan_ui::Placing::Kind::Match;
    place.a = l.movecen, place.b = l.topnt, place.c = l.movedir, place.d = l.todir, place.e = l.movep3,
    place.f = l.top3;
    // A part alone goes into a support assembly of its own in the run, an assembly into the run.
    Value into = run_owner;
    if (r.get("partonlyp").truthy()) {
      const std::string name = oli::sd_gen_obj_basename(run_owner, host::settings().text("holder_assy_name", "Support"));
      const auto holder = frame2::guard(
          [&] { return elan_ui::create_command_assembly(run_owner, name, host::CommandUse::Components); });
      if (!holder.ok || holder.value.is_nil()) return drop(nullptr);
      into = holder.value;
    }
    const auto made = frame2::guard([&] { return elan_ui::create_share(l.moveassy, into, {}, place); });
    const auto no_copy = [&] {
      if (into != run_owner) frame2::guard_silent([&] {
          elan::delete_3d(into);
          return Value(true);
        });
    };
    if (!made.ok) {
      no_copy();
      return drop(nullptr);
    }
    // The copy: a new object of the moved kind in the owner (handles are never
    // reused, so the answer is new when it lives there).
    const bool kind_ok = r.get("partonlyp").truthy() ? oli::sd_inq_part_p(made.value) : oli::sd_inq_assembly_p(made.value);
    if (!kind_ok || made.value == l.moveassy || owner_or_root(made.value) != into) {
      no_copy();
      l.moveassy = l.lastpart = Value();
      return drop("The share copy made no new clamp !");
    }
    // A copied clamp assembly holds that clamp's parts only.
    if (oli::sd_inq_assembly_p(made.value)) frame2::guard([&] {
        elan::set_made_by_command(made.value, host::CommandUse::Components);
        return Value(true);
      });
    l.moveassy = made.value;
  }
  // Its guides and anchors name the pipe it stands on now.
  fv::stand_on(parts_of(l.moveassy), pipe);
  l.lastpart = l.moveassy;
  l.changed.push_back(l.moveassy);
  r.set("apart", Value());
  r.value_to_gui("apart");
  fv::clear_pick(r, "cylface", {"planface"});
  r.set_enabled("cylface", false);
  r.set_enabled("planface", true);
  return {};
}

// True when the item lies in the object or its tree.
bool belongs_to(const Value& part, const Value& obj) {
  return part == obj || (oli::sd_inq_assembly_p(obj) && fv::lies_in(part, obj));
}

// The screw face points where its outward normal does, not the plane's stored one.
std::optional<Point3> face_normal(const Value& face) { return fv::outward_face_normal(face); }

Value on_screw_face(Run& r, bool) {
  auto& l = mc(r);
  l.ok1 = true;
  auto refuse_face = [&](const std::string& message) {
    host::show_refusal(message);
    fv::clear_pick(r, "planface", {"cylface"});
    l.ok1 = false;
    return Value();
  };
  const Value face = r.get("planface");
  if (!fv::TrackedBuild::alive(l.lastpart) || !belongs_to(owner_part(face), l.lastpart)) return refuse_face("Hanger Part not found !");
  const auto n = face_normal(face);
  if (!n || along_axis(*n, l.todir))
    return refuse_face("The screw face is square to the pipe axis - select a face along the pipe !");
  return {};
}

// The clamp and the pipe read again (a command ran on top of the dialog, a
// load): a clamp picked and not yet placed has its frame taken where it
// stands now; the pipe's frame its placed clamp turns about, of a pipe that
// moved or went, is gone, and so is the turn that waited on it.
Value reread_clamp(Run& r) {
  auto& l = mc(r);
  if (!r.get("apart").is_nil()) on_clamp(r, true);
  if (l.pipe_at.part.is_nil()) return {};
  if (const auto m = l.pipe_at.moved(); m && m->is_identity()) return {};
  l.pipe_at = {};
  l.topnt = l.todir = l.top3 = l.movep3 = Point3{};
  l.ok1 = false;
  if (!fv::TrackedBuild::alive(l.moveassy)) l.moveassy = l.lastpart = Value();
  fv::clear_pick(r, "planface", {});
  r.set_enabled("planface", false);
  return {};
}

// The screw face's normal and d, both seen along the pipe axis.
Value on_direction(Run& r, bool) {
  auto& l = mc(r);
  const auto d = fv::direction_vector(r.get("hordir"));
  const auto n = face_normal(r.get("planface"));
  if (!d || !n || !fv::TrackedBuild::alive(l.moveassy)) return {};
  if (along_axis(*d, l.todir)) {
    host::show_refusal("The rod/spring direction runs along the pipe axis - select another direction !");
    return {};
  }
  const Point3 d1 = host::square_part(*d, l.todir);
  const double a = oli::sd_vec_angle_between(host::square_part(*n, l.todir), d1).value_or(0.0);
  auto turn = [&](double angle) { return move_clamp_by(l.moveassy, fv::rotation(l.topnt, l.todir, angle)); };
  if (!turn(a)) return {};
  // The unsigned angle may have turned the wrong way: then back past the start.
  const auto n2 = face_normal(r.get("planface"));
  const double b = n2 ? oli::sd_vec_angle_between(d1, host::square_part(*n2, l.todir)).value_or(0.0) : 0.0;
  if (!oli::sd_num_equal_p(b, 0.0, 0.1)) turn(-2 * a);
  l.changed.push_back(l.moveassy);
  return {};
}

Value restore_workplane(Run& r) {
  const Value wp = mc(r).wpnow;
  const auto made = frame2::guard([&] { return host::functions().call("qel_make_current_wp", List{wp}); });
  return made.ok ? made.value : Value();
}

}  // namespace

void register_move_clamp_dialog() {
  DialogDef d;
  d.name = "fv_move_clamp";
  d.title = "Move Clamp";
  d.sensitivity = true;
  d.declare_locals<MoveClampLocals>();
  d.reread = reread_clamp;
  d.vars = {
      subtitle("Move part or its assy", "title-376"),
      toggle("partonlyp", "Part only").paired_with("assyp").init(Value(false)).item("wide-toggle"),
      toggle("assyp", "Assembly").paired_with("partonlyp").init(Value(true)),
      subtitle("Move or Copy", "title-377"),
      toggle("movep", "Move").paired_with("copyp").init(Value(false)),
      toggle("copyp", "ShareCopy").paired_with("movep").init(Value(true)),
      separator("title-378", "Title-378"),
      select("apart", "Select clamp", {host::SelType::Part}, "part")
          .satisfies(modifiable)
          .required()
          .ask("Select user created model to move/copy")
          .on_input(on_clamp),
      select_position("cylface", "Cylface", {host::SelType::Cylinder})
          .general()
          .hilite()
          .preselected()
          .required()
          .ask("Select a point on a straight pipe to move to ")
          .on_input(on_pipe),
      subtitle("Spring/Rod direction", "title-379"),
      select("planface", "Screw Face", {host::SelType::Plane})
          .general()
          .hilite()
          .preselected()
          .required()
          .ask("Select face for rod/spring direction")
          .on_input(on_screw_face)
          .then_queue([](Run& r) { return mc(r).ok1 ? Value::kw("hordir") : Value(); }),
      direction("hordir", "Hordir")
          .visibility()
          .required()
          .arrow()
          .shown_at_init(false, false)
          .ask("To rotate the part select rod/spring direction")
          .on_input(on_direction),
  };
  d.dependents = {
      {"partonlyp", {refresh("partonlyp", "val sens")}},
      {"assyp", {refresh("assyp", "val sens")}},
      {"movep", {refresh("movep", "val sens")}},
      {"copyp", {refresh("copyp", "val sens")}},
      {"apart",
       {refresh("partonlyp"), refresh("assyp"), refresh("apart", "val sens opt"), refresh("cylface", "sens opt"),
        refresh("planface", "val sens opt")}},
      {"cylface", {refresh("apart"), refresh("cylface", "val sens opt"), refresh("planface", "sens opt")}},
      {"planface", {refresh("planface", "val sens opt")}},
      {"hordir", {refresh("hordir", "val sens opt vis")}},
  };
  d.mutual_exclusion = {{"movep", "copyp"}, {"partonlyp", "assyp"}};
  d.on_init = [](Run& r) {
    r.set_enabled("cylface", false);
    r.set_enabled("planface", false);
    r.set_optional("planface", true);
    mc(r).wpnow = oli::sd_inq_curr_wp();
    r.disable_must_variable_check();
    return Value();
  };
  d.on_ok = [](Run& r) {
    pers::set_path_modified(Value(mc(r).changed));
    return restore_workplane(r);
  };
  d.on_cancel = restore_workplane;
  d.on_exception = restore_workplane;
  register_dialog(std::move(d));
}

}  // namespace fv_recognize
