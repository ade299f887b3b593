// Starting the run at an existing part: the connection finder and the
// connection handler (coordinate system, open end, take-over of a straight).
#include <algorithm>

#include "fv/connection.hpp"
#include "fv/find_connected.hpp"
#include "fv/parts.hpp"
#include "fv/pipe_types.hpp"
#include "fv/plant_parts.hpp"
#include "fv/standing.hpp"
#include "fv/tables.hpp"
#include "fv/welded_valve_end.hpp"
#include "host/dialog/hostops.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/nearest.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "route_internal.hpp"

namespace fv_polygon_pipe {

using namespace detail;

namespace {

bool is_text(const Value& v, std::string_view t) { return v.is_text() && v.as_text() == t; }

double dist(const Point3& a, const Point3& b) { return oli::sd_vec_length(oli::sd_vec_subtract(a, b)); }

// The diameter check of the finder: the dialog follows the run's key for the
// end; an end the current straight table has no key for is refused after the
// message (a run is never built against an end of another diameter).
bool diameter_ok(Run& r, const fv::EndSize& end, std::string_view msg) {
  const auto dia = fv::table_key(end, {&tables(r).straight_keys});
  if (dia && is_text(r.get("pipe_dia1"), *dia)) return true;
  if (dia) {
    r.set_value("pipe_dia1", Value(*dia));
    return true;
  }
  host::show_refusal(host::format(msg, {end.key.empty() ? Value() : Value(end.key)}));
  return false;
}

Value result(const Point3& p, const Point3& d) { return Value(List{Value(p), Value(d)}); }

}  // namespace

Value get_closest_midpoint_and_dir(Run& r, const Point3& pick, const Value& part) {
  const List circles = fv::part_circles(part);
  if (circles.empty()) return {};
  if (fv::is_flanged_valve(fv::kind_of(part))) {
    host::show_refusal(
        host::format("You cannot connect directly to a flange valve !~%~%You should first add a flange !", {}));
    return {};
  }
  // The shared finder's ends, with this command's "not available" messages.
  static const fv::FinderTexts texts{
      .part = "Selected part has ~a but it is not available for the selected pipe type !",
      .reducer = "Selected reducer has ~a but it is not available for the selected pipe type !",
      .flange = "Selected flange is for ~a but it is not available for the selected pipe type !",
      .valve = "Selected valve is for ~a but it is not available for the selected pipe type !"};
  std::string msg;
  const auto found = fv::end_by_kind(pick, part, circles, texts, true, msg);
  if (!found) return {};
  const fv::EndSize& size = found->end.size;
  // A run goes on with the line it starts from: of its pipe type.
  if (size.type && fv::find_pipe_type(r.get("normreihe")) != size.type)
    r.set_value("normreihe", Value(size.type->name));
  if (!diameter_ok(r, size, msg)) return {};
  // The run is built with the end's size, or does not start there.
  if (fv::take_size(size, size_taking(r)).kind == fv::SizeFit::Kind::Refused) {
    host::show_refusal(fv::size_refusal(part, size, "pipe table", "no run starts there"));
    return {};
  }
  // Its parts have the colour of the line it goes on with; it leaves the end
  // along the end's axis, out of the part.
  route_locals(r).color = size.color;
  if (const auto out = oli::sd_vec_normalize(fv::outward_direction(part, *found))) {
    route_locals(r).start_end = StartEnd{found->end.center, *out, part, fv::chain_lever(part, found->end.center)};
    route_locals(r).start_at.take(part);
  }
  return result(found->end.center, found->end.direction);
}

namespace {

void empty_connection(Run& r) {
  pers::set_hilite_variable(r.get("connection_part"), false,
                            List{r.get("to_pipe"), r.get("roughorigin"), r.get("nozzledir1")});
  r.set("connection_part", {});
  pers::set_hilite_variable(r.get("connection_part"), true);
  r.value_to_gui("connection_part");
}

Value start_at_coord_sys(Run& r, const Value& part, const Point3& pick) {
  List systems;
  act_silent([&] {
    systems = oli::get_selection_in_part(host::SelType::CoordSys, part);
    return Value(true);
  });
  host::Nearest<Value> nearest;
  for (const auto& cs : systems)
    if (const Value o = oli::sd_inq_coord_sys_origin(cs); o.is_point3()) nearest.offer(dist(o.as_point3(), pick), cs);
  const auto cs = nearest.best();
  const Value origin = cs ? oli::sd_inq_coord_sys_origin(*cs) : Value();
  const Value zaxis = cs ? oli::sd_inq_coord_sys_z_axis(*cs) : Value();
  if (origin.is_nil()) {
    host::show_refusal("There are no coordinate systems on part to snap to !");
    empty_connection(r);
    return {};
  }
  r.set("starting-dir", zaxis);
  r.set_value("pnt1", origin);
  r.set_enabled("connection_part", false);
  return {};
}

// The picked straight becomes the run's first leg as it is: the same straight
// with its hole, record and joints, in the run's assembly with what stands on
// it there; the run lengthens or cuts it back at the connection point.
Value take_over_straight(Run& r, const Value& straight, const Point3& conn) {
  const Value ends = fv::get_both_midpnts(straight);
  if (!ends.is_list() || ends.as_list().size() != 2) {
    host::show_refusal("You cannot connect to this object yet !");
    empty_connection(r);
    return {};
  }
  if (r.get("pipe_dia1").is_nil() || r.get("pipe_dy").is_nil() || r.get("pipe_t1").is_nil()) {
    host::show_refusal("Parameters for pipe is not selected !");
    empty_connection(r);
    return {};
  }
  const Point3 a = ends.as_list()[0].as_point3(), b = ends.as_list()[1].as_point3();
  const Point3 far = oli::sd_vec_equal_p(a, conn) ? b : a;
  // A run going on through a part joined at that end would run through it.
  if (fv::refuse_taken_end(straight, conn)) {
    empty_connection(r);
    return {};
  }
  const double lever = fv::chain_lever(straight, conn);
  const Value w0 = oli::sd_inq_curr_wp();
  // A straight at the root becomes the first leg of a run in its own assembly, as the rest of the run,
  // and what stands on it in its owner goes there with it.
  const Value was_owner = oli::sd_inq_parent_obj(straight), taken_name = oli::sd_inq_obj_basename(straight);
  const std::vector<fv::Standing> standing = fv::standing_on(List{straight});
  ensure_run_assembly(r);
  const Value part = straight, run_owner = r.get("pipe_owner");
  List taken_along;
  if (was_owner != run_owner) {
    if (!act([&] {
          elan::change_pa_owner(run_owner, part);
          return Value(true);
        })) {
      restore_wp(w0);
      empty_connection(r);
      return {};
    }
    taken_along = fv::follow_into(standing, was_owner, run_owner);
  }
  route_locals(r).start_end.reset();
  forget_steps(r);
  r.set("allstartp", Value(far));
  r.set("pntx", Value(conn));
  r.value_to_gui("pntx");
  const Value edge = add_wire_straight(r, far, conn);
  r.set("lastsegment", edge);
  r.set("last_direction", Value(oli::sd_vec_subtract(conn, far)));
  push_newest(r, "wfsegments", make_pair(edge, conn));
  // Workplane resolution, as for a routed leg.
  const double wpres = oli::sd_inq_default_wp_resolution(), geores = oli::sd_inq_default_geo_resolution();
  if (!oli::sd_num_equal_p(wpres, geores, 1e-7)) {
    if (r.get("changeback").is_nil()) r.set("changeback", Value(wpres));
    act([&] {
      elan::set_wp_default_resolution(geores);
      return Value(true);
    });
  }
  push_newest(r, "pqparts", part);
  r.set("pq", part);
  act([] {
    frame2_ui::unfreeze_vp(oli::sd_inq_current_vp());
    return Value(true);
  });
  RouteStep step;
  step.added = 1;
  step.old_end = Value(far);
  step.takeover = true;
  step.lever = lever;
  if (was_owner != run_owner) {
    step.taken_from = was_owner;
    step.taken_name = taken_name;
    step.taken_along = std::move(taken_along);
  }
  route_locals(r).steps.push_back(std::move(step));
  r.set("oldpnt1", Value(conn));
  r.set("leg_start", Value(far));
  r.set("puse", Value(far));
  r.set("filletwas", Value(false));
  r.set("pntx", {});
  r.value_to_gui("pntx");
  restore_wp(w0);
  push_newest(r, "interpoints", Value(conn));
  r.set("psay", Value((r.get("psay").is_int() ? r.get("psay").as_int() : 0) + 1));
  r.set("pnt1", Value(far));
  r.value_to_gui("pnt1");
  r.set_enabled("connection_part", false);
  r.set_visible("tit0", false);
  r.set_visible("pnt1", false);
  r.set_visible("pntx", true);
  return r.set_value("anchor1", Value(conn));
}

}  // namespace

Value dd_after_input_connection_part(Run& r, bool) {
  const Value sel = r.get("connection_part");
  if (!sel.is_list() || sel.as_list().size() < 2 || !sel.as_list()[1].is_point3()) return {};
  const Value face = sel.as_list()[0];
  const Point3 pick = sel.as_list()[1].as_point3();
  const Value part = oli::sd_inq_parent_obj(face);
  const std::string typ = fv::kind_of(part);
  if (typ.empty()) return start_at_coord_sys(r, part, pick);
  static const char* kAccepted[] = {"STRAIGHT",        "ELBOW",          "REDUCER",         "TEE",
                                    "Flange",          "W_VALVE_WHEEL",  "W_VALVE_HANDLE",  "W_VALVE_GEARBOX",
                                    "F_VALVE_WHEEL",   "F_VALVE_HANDLE", "F_VALVE_GEARBOX"};
  const bool accepted =
      std::any_of(std::begin(kAccepted), std::end(kAccepted), [&](const char* k) { return typ == k; });
  if (!accepted) {
    host::show_refusal("You cannot connect to this object yet !");
    empty_connection(r);
    return {};
  }
  const Value found = get_closest_midpoint_and_dir(r, pick, part);
  if (!found.is_list() || found.as_list().size() != 2) {
    empty_connection(r);
    return {};
  }
  const Point3 conn = found.as_list()[0].as_point3();
  r.set("starting-dir", found.as_list()[1]);
  const Value owner = oli::sd_inq_parent_obj(part);
  if (!owner.is_nil()) r.set_value("pipe_owner", owner);
  // A straight the dialog that started the run works on (a nozzle) is no leg of it: the run starts at its end.
  const List& callers = r.args();
  const bool callers_part = std::find(callers.begin(), callers.end(), part) != callers.end();
  if (typ != "STRAIGHT" || callers_part) {
    r.set_value("pnt1", Value(conn));
    r.set_enabled("connection_part", false);
    return {};
  }
  return take_over_straight(r, part, conn);
}

}  // namespace fv_polygon_pipe
