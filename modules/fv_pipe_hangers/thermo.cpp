// The thermo element command: a part a designer modelled (recognised by its
// conical face) is moved, or share-copied, onto one of four construction lines
// drawn round a picked straight, wide end on the pipe surface and axis towards
// the pipe axis; the pick may be set at a distance from a reference plane at
// an end of a straight. OK and Cancel delete the dialog's workplanes.
#include <algorithm>
#include <cmath>

#include "fv/rotation.hpp"
#include "fv/placement_dialog.hpp"
#include "fv/plant_parts.hpp"
#include "hangers.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/nearest.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "fv/parts.hpp"
#include "steps.hpp"

namespace fv_pipe_hangers {

using host::List;
using host::Point2;
using host::Point3;
using host::Value;
using namespace host::dialog;

namespace {

struct ThermoLocals {
  Value curwp;                 // workplane current at the start
  Value ourwp;                 // the construction workplane
  Value movepnt, movedir;      // wide-end centre and axis of the thermo part
  std::optional<Point3> moveclock;  // the thermo part's own clock about its axis: towards its wide rim's seam
  Value old_pipe;              // the last origin pick
  fv::PlacedAt part_at, pipe_at;  // where the thermo part and the pipe stood when they were read
  // The way from the pipe's axis to the designer's last origin pick: it
  // clocks the lines, and keeps clocking them when a reference plane or a
  // distance moves the origin (rebuilding).
  std::optional<Point3> toward;
  std::optional<Point3> pipe_axis;  // of the pipe the lines stand on
  bool rebuilding = false;
  std::vector<std::pair<Value, Value>> refplanes;  // (end plane, the face it was made from), newest first
};

ThermoLocals& thermo(Run& r) { return r.locals<ThermoLocals>(); }

void clear_var(Run& r, const char* var) {
  pers::set_hilite_variable(r.get(var), false, List{});
  r.set(var, Value());
  pers::set_hilite_variable(Value(), true);
  r.value_to_gui(var);
}

// A part whose contents may be modified.
CheckResult modifiable_part(Run&, const Value& candidate) {
  if (!oli::sd_inq_part_p(candidate)) return CheckResult::error("Select a part", candidate);
  const List answer = pers::check_modifiable(candidate, true);
  if (!answer.empty() && answer.front().is_keyword("ok")) return CheckResult::ok();
  return CheckResult::error(answer.size() > 1 && answer[1].is_text() ? answer[1].as_text() : "The part cannot be modified",
                            candidate);
}

void refuse_part(Run& r, const char* message) {
  host::show_refusal(message);
  clear_var(r, "thermopart");
}

// The cone whose two circular edges lie farthest apart: wide end and axis.
Value on_thermopart(Run& r, bool) {
  auto& l = thermo(r);
  const Value part = r.get("thermopart");
  const List cones = oli::get_selection_in_part(host::SelType::Cone, part);
  if (cones.empty()) {
    refuse_part(r, "Conical face expected on selected part but not found !");
    return {};
  }
  host::Farthest<Value> farthest;
  for (const auto& f : cones) {
    const List edges = oli::get_selection_by_face(host::SelType::Circle3d, f);
    if (edges.size() != 2) continue;
    const auto a = oli::sd_inq_geo_props(edges[0], host::Space::global());
    const auto b = oli::sd_inq_geo_props(edges[1], host::Space::global());
    if (!a || !b) continue;
    const double d = oli::sd_vec_length(oli::sd_vec_subtract(a->center, b->center));
    if (d > 0) farthest.offer(d, f);
  }
  const Value best = farthest.best().value_or(Value());
  if (best.is_nil()) {
    refuse_part(r, "Conical face with circular edges expected on selected part but not found !");
    return {};
  }
  const List edges = oli::get_selection_by_face(host::SelType::Circle3d, best);
  if (edges.empty()) {
    refuse_part(r, "Circular edges on the conical face expected on selected part but not found !");
    return {};
  }
  double largest = 0, smallest = 99999;
  std::optional<Point3> wide, narrow;
  Value wide_edge;
  for (const auto& e : edges) {
    const auto g = oli::sd_inq_geo_props(e, host::Space::global());
    if (!g) continue;
    if (g->radius > largest) largest = g->radius, wide = g->center, wide_edge = e;
    if (g->radius < smallest) smallest = g->radius, narrow = g->center;
  }
  const auto dir = wide && narrow ? oli::sd_vec_normalize(oli::sd_vec_subtract(*narrow, *wide)) : std::nullopt;
  if (!dir) {
    refuse_part(r, "2 circular edges on the conical face expected on selected part but not found !");
    return {};
  }
  l.movepnt = Value(*wide);
  l.movedir = Value(*dir);
  // Its seam turns with the part wherever the designer put it.
  const auto rim = oli::sd_inq_edge_geo(wide_edge, host::Space::global());
  l.moveclock = rim ? towards(*dir, *wide, rim->start) : std::nullopt;
  l.part_at.take(part);
  return {};
}

// Four construction lines of r / 1.5 running out from the pipe surface, a
// quarter turn apart, on a workplane across the pipe at the height of the
// pick, its u towards the pick.
Value on_pipe(Run& r, bool) {
  auto& l = thermo(r);
  const Value pick = r.get("pipe");
  const List* pl = pick.list_if();
  if (!pl || pl->size() < 2 || !(*pl)[1].is_point3()) return {};
  const Value face = (*pl)[0];
  const Value pipe_part = oli::sd_inq_parent_obj(face);
  const Value owner = pipe_part.is_nil() ? Value() : oli::sd_inq_parent_obj(pipe_part);
  if (!owner.is_nil() && !(oli::sd_inq_obj_pathname(r.get("pipe_owner")) == Value("/")) && owner != r.get("pipe_owner"))
    r.set_value("pipe_owner", owner);
  Steps::delete_silently(l.ourwp);
  l.ourwp = Value();
  const auto cyl = oli::sd_inq_geo_props(face, host::Space::global());
  if (!cyl || cyl->kind != host::GeoRecord::Kind::Cylinder) return {};
  const auto axis = oli::sd_vec_normalize(cyl->direction);
  const Point3 p = (*pl)[1].as_point3();
  const Point3 foot = host::foot_on_line(p, cyl->center, *axis);
  const double rad = cyl->radius, k = rad / 1.5;
  const auto toward = l.rebuilding ? l.toward : towards(*axis, foot, p);
  const Point3 u = pick_clock(*axis, toward);
  try {
    Steps s;
    const Value wp = s.track(s.step([&] { return elan_ui::create_workplane_pt_dir(foot, *axis, {}, u); }));
    s.act([] { ppg_ui::geometry_mode(Value::kw("construction")); });
    s.act([&] { ppg_ui::c_circle({0, 0}, rad); });
    const std::pair<Point2, Point2> lines[] = {{{0, rad}, {0, rad + k}},
                                               {{0, -rad}, {0, -rad - k}},
                                               {{rad, 0}, {rad + k, 0}},
                                               {{-rad, 0}, {-rad - k, 0}}};
    for (const auto& [a, b] : lines) s.act([&, a = a, b = b] { ppg_ui::line(a, b); });
    s.release(wp);
    l.ourwp = wp;
    l.pipe_axis = *axis;
    if (!l.rebuilding) l.toward = toward;
  } catch (const Stop&) {
  }
  real_geometry();
  l.old_pipe = pick;
  l.pipe_at.take(pipe_part);
  return {};
}

// The thermo part and the pipe read again (a command ran on top of the
// dialog, a load): the part's wide end and axis go where it was moved; the
// lines drawn on a pipe that moved or went are drawn again at the next pick.
Value reread_thermo(Run& r) {
  auto& l = thermo(r);
  Value clock = l.moveclock ? Value(*l.moveclock) : Value();
  if (l.part_at.carry({&l.movepnt}, {&l.movedir, &clock})) {
    l.moveclock = clock.point3_if() ? std::optional<Point3>(clock.as_point3()) : std::nullopt;
  } else {
    l.movepnt = l.movedir = Value();
    l.moveclock.reset();
  }
  if (const auto m = l.pipe_at.moved(); m && m->is_identity()) return {};
  Steps::delete_silently(l.ourwp);
  l.ourwp = Value();
  l.pipe_axis.reset();
  l.toward.reset();
  l.old_pipe = Value();
  l.pipe_at = {};
  return {};
}

// A free name "<base>.<n>" when the base name is taken below the new owner
// or the old parent; empty when it is free.
std::string free_name(const Value& part, const Value& owner) {
  const std::string base = oli::sd_inq_obj_basename(part).as_text();
  // Every name counts, the commands' own parts' too: a name is taken whoever took it.
  auto names_below = [](const Value& top) {
    std::vector<std::string> out;
    for (const auto& o : fv::objects_below(top, fv::Reading::Everything))
      if (oli::sd_inq_part_p(o)) out.push_back(oli::sd_inq_obj_basename(o).as_text());
    return out;
  };
  const auto under_owner = names_below(owner);
  if (std::find(under_owner.begin(), under_owner.end(), base) == under_owner.end()) return {};
  Value parent = oli::sd_inq_parent_obj(part);
  if (parent.is_nil()) parent = oli::sd_pathname_to_obj("/");
  const auto under_parent = names_below(parent);
  for (int n = 1;; ++n) {
    const std::string c = host::format("~a.~a", {Value(base), Value(n)});
    if (std::find(under_owner.begin(), under_owner.end(), c) == under_owner.end() &&
        std::find(under_parent.begin(), under_parent.end(), c) == under_parent.end())
      return c;
  }
}

// A frame at p with w along d and u along the part of u square to it (the
// host's rule when none is), in a helper part at the top level.
Value frame_at(Steps& s, const Point3& p, const Point3& d, const std::optional<Point3>& u) {
  const Value root = oli::sd_pathname_to_obj("/");
  const std::string name = oli::sd_gen_obj_basename(root, "Thermo_frame");
  const Value helper = s.track(s.step([&] { return elan_ui::create_part(root, name); }));
  const bool square = u && !oli::sd_vec_colinear_p(*u, d);
  return s.step([&] { return elan_ui::pos_create_coordinate_system(helper, p, d, square ? u : std::nullopt); });
}

Value on_toposline(Run& r, bool) {
  auto& l = thermo(r);
  const Value part = r.get("thermopart");
  if (part.is_nil() || !l.movepnt.is_point3() || !l.movedir.is_point3()) return {};
  const auto line = oli::sd_inq_edge_geo(r.get("toposline"), host::Space::global());
  if (!line) return {};
  const auto todir = oli::sd_vec_normalize(oli::sd_vec_subtract(line->start, line->end));
  if (!todir) return {};
  const Value owner = r.get("pipe_owner");
  try {
    Steps s;
    // The element's seam comes to lie along the pipe: it stands alike however both stand.
    const Value c1 = frame_at(s, l.movepnt.as_point3(), l.movedir.as_point3(), l.moveclock);
    const Value c2 = frame_at(s, line->start, *todir, l.pipe_axis);
    if (!r.get("share-p").truthy()) {
      s.act([&] { elan::position_pa_coord_sys(part, c1, c2); });
      if (!owner.is_nil() && !(oli::sd_inq_obj_pathname(owner) == Value("/"))) {
        const std::string name = free_name(part, owner);
        if (!name.empty()) s.act([&] { elan::change_name_pa(part, name); });
        s.act([&] { elan::change_pa_owner(owner, part); });
      }
    } else {
      elan_ui::Placing at;
      at.kind = elan_ui::Placing::Kind::CoordSys;
      at.cs1 = c1;
      at.cs2 = c2;
      s.step([&] { return elan_ui::create_share(part, owner, {}, at); });
    }
  } catch (const Stop&) {
  }
  r.set("thermopart", Value());
  r.value_to_gui("thermopart");
  for (const char* v : {"pipe", "toposline", "dist", "use-refplane"}) clear_var(r, v);
  return {};
}

// ---- reference planes at the ends of a straight ----

// The origin moved by a reference plane or a distance: the lines are drawn
// there as the designer's last pick clocked them.
Value moved_origin(Run& r, const List& pick) {
  auto& l = thermo(r);
  const Raised rebuilding(l.rebuilding);
  return r.set_value("pipe", pick);
}

Value on_end_plane_face(Run& r, bool) {
  auto& l = thermo(r);
  const Value face = r.get("refface");
  const Value ends = fv::get_both_midpnts(oli::sd_inq_parent_obj(face));
  const auto cyl = oli::sd_inq_geo_props(face, host::Space::global());
  if (ends.is_nil() || !cyl) {
    clear_var(r, "refface");
    return {};
  }
  const Point3 p1 = ends.as_list()[0].as_point3(), p2 = ends.as_list()[1].as_point3();
  const Point3 n = oli::sd_vec_subtract(p1, p2);
  const double len = oli::sd_vec_length(n), rad = cyl->radius;
  const Value before = oli::sd_inq_curr_wp();
  Value wps[2];
  try {
    Steps s;
    const Point3 u = support_clock(n, l.toward);
    for (int i = 0; i < 2; ++i) {
      wps[i] = s.track(s.step([&] { return elan_ui::create_workplane_pt_dir(i == 0 ? p1 : p2, n, {}, u); }));
      s.act([&] { elan_ui::wp_prop_border(wps[i], {-3 * rad, 0}, {3 * rad, len}); });
    }
    s.release(wps[0]);
    s.release(wps[1]);
  } catch (const Stop&) {
    return {};
  }
  make_current(before);
  l.refplanes.insert(l.refplanes.begin(), {wps[0], face});
  l.refplanes.insert(l.refplanes.begin(), {wps[1], face});
  const Value pick = r.get("pipe").is_nil() ? l.old_pipe : r.get("pipe");
  const auto pipe = supported_pipe(pick);
  if (pipe && along_pipe(wps[0], *pipe, len)) {
    Steps::delete_silently(wps[1]);
    return r.set_value("use-refplane", wps[0]);
  }
  return {};
}

// A reference plane of this run sets the origin on its pipe at its distance.
Value on_end_plane(Run& r, bool) {
  auto& l = thermo(r);
  // Entries of deleted planes are dropped.
  std::erase_if(l.refplanes, [](const auto& e) { return !alive(e.first); });
  const Value wp = r.get("use-refplane");
  const auto entry = std::find_if(l.refplanes.begin(), l.refplanes.end(), [&](const auto& e) { return e.first == wp; });
  if (entry == l.refplanes.end()) {
    host::show_refusal("Selected workplane is not reference plane !");
    r.set("use-refplane", Value());
    r.value_to_gui("use-refplane");
    return {};
  }
  const Value face = entry->second;
  const Value at = oli::sd_get_pnt_on_face(face, host::Space::global());
  if (!at.is_point3()) return {};
  r.set("dist", Value(std::abs(oli::sd_vec_xform(at.as_point3(), host::Space::global(), host::Space::of(wp)).z)));
  r.value_to_gui("dist");
  return moved_origin(r, List{face, at});
}

Value on_origin_distance(Run& r, bool) {
  auto& l = thermo(r);
  Steps::delete_silently(l.ourwp);
  const Value pick = r.get("pipe").is_nil() ? l.old_pipe : r.get("pipe");
  const List* pl = pick.list_if();
  auto refuse = [&](const char* message) {
    host::show_refusal(message);
    r.set("dist", Value());
    r.value_to_gui("dist");
    return Value();
  };
  if (!pl || pl->empty()) return refuse("Please select a straight pipe !");
  const Value ref = r.get("use-refplane");
  if (!alive(ref)) return refuse("Please select a reference plane to measure from !");
  const Value face = (*pl)[0];
  const Shift shift = shifted_point(ref, number_of(r.get("dist")).value_or(0), face, "This workplane cannot be used !");
  if (!shift.point) {
    if (shift.both) {
      r.set("use-refplane", Value());
      r.value_to_gui("use-refplane");
    }
    return refuse(shift.message.c_str());
  }
  return moved_origin(r, List{face, Value(*shift.point)});
}

Value end_run(Run& r) {
  auto& l = thermo(r);
  pers::hilite_clear_all();
  Steps::delete_silently(l.ourwp);
  for (const auto& [wp, face] : l.refplanes) Steps::delete_silently(wp);
  l.refplanes.clear();
  make_current(l.curwp);
  return Value(true);
}

}  // namespace

void register_thermo_dialog() {
  DialogDef d;
  d.name = "fv_position_thermo_element";
  d.title = "Position Thermo Element";
  d.declare_locals<ThermoLocals>();
  d.reread = reread_thermo;
  d.vars = {
      subtitle("Move or Copy", "title-243"),
      toggle("share-p", "ShareCopy").paired_with("move-p").init(Value(false)),
      toggle("move-p", "Move").paired_with("share-p").init(Value(true)),
      separator("title-244", "Title-244"),
      select("thermopart", "Thermo part", {host::SelType::Part}).hilite().preselected().checked(modifiable_part)
          .ask("Select thermo element").on_input(on_thermopart),
      subtitle("Reference Planes", "title-245"),
      button("create_refplanes", "Create", [](Run& r) { return r.queue("refface"); }).item("left-toggle"),
      select("refface", "Refface", {host::SelType::Cylinder}).general().hilite().preselected()
          .satisfies(fv::plant_pick)
          .ask("Select straight pipe element").on_input(on_end_plane_face),
      select("use-refplane", "Ref Plane", {host::SelType::Workplane}, "wp").preselected()
          .ask("Select reference plane for distance measurement").on_input(on_end_plane),
      length("dist", "Distance").types("length", "length")
          .ask("Enter distance measure from ref plane for positioning point").on_input(on_origin_distance),
      separator("title-246", "Title-246"),
      fv::owner_variable(),
      select_position("pipe", "WP Origin", {host::SelType::Cylinder}).hilite().preselected()
          .satisfies(fv::plant_pick)
          .ask("Select origin on a straight pipe ").on_input(on_pipe),
      select("toposline", "Line", {host::SelType::CLine2d}).hilite().preselected()
          .ask("Select construction line to position the thermo element")
          .on_select([](Run& r) {
            // A reminder: the line pick goes on all the same.
            if (r.get("thermopart").is_nil()) host::show_warning("Select thermo element first ");
            return Value();
          })
          .on_input(on_toposline),
  };
  d.mutual_exclusion = {{"share-p", "move-p"}};
  d.on_init = [](Run& r) {
    thermo(r).curwp = oli::sd_inq_curr_wp();
    r.disable_must_variable_check();
    return r.update_pds_initialization();
  };
  d.on_ok = end_run;
  d.on_cancel = end_run;
  d.on_exception = end_run;
  register_dialog(std::move(d));
}

}  // namespace fv_pipe_hangers
