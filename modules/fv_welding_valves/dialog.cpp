// The welded-valve dialog: one definition for the three actuators, its
// variables in panel order, the input handlers of the table, size, colour,
// placement and take-over variables, the push buttons, OK and Cancel, and the
// dependent refreshes of the panel.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "fv/connection.hpp"
#include "fv/pipe_colors.hpp"
#include "fv/pipe_types.hpp"
#include "fv/dialog_helpers.hpp"
#include "fv/placement_dialog.hpp"
#include "fv/plant_parts.hpp"
#include "fv/rotation.hpp"
#include "fv/tables.hpp"
#include "fv/tracked_build.hpp"
#include "fv/valve_dialog.hpp"
#include "fv/wall_choices.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/persistent.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "valves.hpp"

namespace fv_welding_valves {

using host::List;
using host::Point3;
using host::Value;
using namespace host::dialog;

namespace {

constexpr double kPi = 3.14159265358979323846;

const ValveKind kHandwheel{"fv_welding_valve_handwheel", "Welding Valve Handwheel", "W_VALVE_WHEEL",
                           &fv::handwheel_vars(), 294};
const ValveKind kHandle{"fv_welding_valve_handle", "Welding Valve Handle", "W_VALVE_HANDLE", &fv::handle_vars(), 304};
const ValveKind kGearbox{"fv_welding_valve_gearbox", "Welding Valve Gearbox", "W_VALVE_GEARBOX", &fv::gearbox_vars(),
                         314};

const char* const kConnectKinds[] = {"STRAIGHT", "ELBOW", "REDUCER", "TEE", "Flange"};

ValveLocals& locals(Run& r) { return r.locals<ValveLocals>(); }
const ValveKind& kind(Run& r) { return *locals(r).kind; }

Value first_of(const Value& v) {
  if (const List* l = v.list_if()) return l->empty() ? Value() : l->front();
  return v;
}

Value second_of(const Value& v) {
  if (const List* l = v.list_if(); l && l->size() > 1) return (*l)[1];
  return {};
}

void restore_workplane(Run& r) {
  const Value wp = locals(r).curwp;
  if (wp.is_nil()) return;
  frame2::guard_silent([&] {
    elan::current_wp(wp);
    return Value(true);
  });
}

Value on_length(Run& r, bool) {
  oli::sd_set_persistent_data(kApp, kind(r).actuator->length_key, r.get("pipelen"));
  return create_valve(r);
}

// ---- placement ----

Value on_direction(Run& r, bool without_feedback) {
  if (!without_feedback) fv::draw_direction_arrow(r);
  return create_valve(r);
}

// The picked planar face gives the direction: its outward normal.
Value on_plan_face(Run& r, bool) {
  if (!fv::direction_from_plan_face(r)) return {};
  return create_valve(r);
}

Value on_connection(Run& r, bool) {
  const Value face = first_of(r.get("connection_part"));
  const Value pick = second_of(r.get("connection_part"));
  const Value part = oli::sd_inq_parent_obj(face);
  const std::string typ = fv::kind_of(part);
  auto refuse = [&](const char* message) {
    if (message) host::show_refusal(host::format(message));
    fv::clear_connection_pick(r);
    r.value_to_gui("connection_part");
    return Value();
  };
  if (typ.empty()) return refuse("Not a Fluvane object !~%Please select position and direction manually !");
  if (std::find(std::begin(kConnectKinds), std::end(kConnectKinds), typ) == std::end(kConnectKinds))
    return refuse(
        "You can only position to Straights,Elbows, Reducers,Flanges and Tees !~%Please select position and direction "
        "manually !");
  if (!pick.is_point3()) return refuse(nullptr);
  fv::DiameterChoice dia;
  dia.current = r.get("pipe_dia1").is_text() ? r.get("pipe_dia1").as_text() : std::string();
  dia.table = fv::valve_keys();
  dia.set = [&r](const std::string& key) { r.set_value("pipe_dia1", Value(key)); };
  dia.take_size = [&r, &part](const fv::EndSize& size) -> std::optional<std::string> {
    if (fv::take_size(size, fv::valve_size_taking(r)).kind != fv::SizeFit::Kind::Refused) return std::nullopt;
    return fv::size_refusal(part, size, "straight table", "no valve is placed there");
  };
  auto end = fv::get_closest_midpoint_and_outside_dir(pick.as_point3(), part, dia);
  if (!end) return refuse(nullptr);
  const Value owner = oli::sd_inq_parent_obj(part);
  if (!owner.is_nil()) r.set_value("pipe_owner", owner);
  r.set("origin", Value(end->center));
  r.value_to_gui("origin");
  fv::set_direction(r, "zdir", fv::connection_direction(end->direction, end->center, pick.as_point3()));
  fv::clear_connection_pick(r);
  r.value_to_gui("connection_part");
  return create_valve(r);
}

// Take-over: type, diameter and wall of the picked straight or elbow; never its
// length (a 6 m pipe does not make a 6 m valve).
Value on_take_over(Run& r, bool) {
  fv::take_over_pipe_data(r, first_of(r.get("another_part")));
  return create_valve(r);
}

// ---- checks ----

CheckResult check_owner(Run&, const Value& cand) {
  const Value obj = first_of(cand);
  if (!oli::sd_inq_assembly_p(obj)) return CheckResult::error("Please select an assembly !", obj);
  const List answer = pers::check_modifiable(obj, true);
  if (!answer.empty() && answer.front().is_keyword("ok")) return CheckResult::ok();
  return CheckResult::error(answer.size() > 1 && answer[1].is_text() ? answer[1].as_text()
                                                                       : std::string("The assembly cannot be modified !"),
                            obj);
}

CheckResult check_connection(Run&, const Value& cand) {
  const Value face = first_of(cand);
  if (host::handle_of(face).kind != host::HandleKind::Face || !second_of(cand).is_point3())
    return CheckResult::error("Please select a face of the part to connect to !", face);
  return CheckResult::ok();
}

CheckResult take_over_filter(Run&, const Value& cand) {
  fv::PartCheck c = fv::check_part(first_of(cand));
  return {c.status, c.message, {}};
}

// ---- start, buttons, end ----

Value on_init(Run& r, const ValveKind& k) {
  auto& l = locals(r);
  l.kind = &k;
  frame2::guard([] {
    ppg_ui::geometry_mode(Value::kw("real"));
    return Value(true);
  });
  r.disable_must_variable_check();
  l.curwp = oli::sd_inq_curr_wp();
  Value type = oli::sd_get_persistent_data(kApp, "TYPE", Value("DIN"));
  if (!fv::find_pipe_type(type)) type = Value("DIN");
  r.set_value("normreihe", type);
  const List names = fv::pipe_color_names();
  r.set_range("ccolor", names);
  if (!names.empty()) r.set_value("ccolor", names.front());
  fv::init_actuator_sizes(r, *k.actuator);
  return {};
}

bool valve_built(Run& r) { return fv::TrackedBuild::alive(locals(r).our_part); }
bool turnable_valve(Run& r) { return fv::turnable(locals(r).our_part, locals(r).old_origin, locals(r).rotvec); }

// The valve built last read again (a command ran on top of the dialog, a
// load): moved, it turns about its axis where it stands now; gone, nothing turns.
Value reread_valve(Run& r) {
  auto& l = locals(r);
  if (l.placed.carry({&l.old_origin}, {&l.rotvec})) return {};
  if (!valve_built(r)) l.our_part = Value();
  l.old_origin = l.rotvec = Value();
  return {};
}

Value delete_last(Run& r) {
  auto& l = locals(r);
  if (l.our_part.is_nil()) return {};
  const Value part = l.our_part;
  l.our_part = Value();
  if (!host::model().alive(host::handle_of(part))) return {};
  return frame2::guard([&] {
           elan::delete_3d(part);
           return Value(true);
         }).value;
}

Value next_valve(Run& r) {
  auto& l = locals(r);
  r.set("origin", Value());
  r.value_to_gui("origin");
  l.our_part = Value();
  restore_workplane(r);
  return {};
}

Value polygon_pipe(Run&) { return oli::sd_call_dialog("qel_create_polygon_pipe"); }

void end_run(Run& r, bool ok) {
  const Value k = Value::kw("zdir");
  host::plist_put(r.fw.feedback_data, k, pers::update_direction(Value(), host::plist_get(r.fw.feedback_data, k)));
  if (ok) pers::set_path_modified(r.get("pipe_owner"));
  oli::sd_end_feedback(locals(r).dirfd);
  restore_workplane(r);
}

// ---- the definition ----

std::string title_name(const ValveKind& k, int offset) { return "title-" + std::to_string(k.first_title + offset); }

DialogDef valve_dialog(const ValveKind& k) {
  DialogDef d;
  d.name = k.command;
  d.title = k.title;
  d.runtime_ranges = true;
  d.declare_locals<ValveLocals>();
  d.reread = reread_valve;
  d.locals = {{"straight_t", Value()}};  // the wall choices of the chosen diameter (shared wall helper)
  const std::vector<std::string> step_proposals = {"1", "5", "15", "30", "45", "60", "75", "90", "135", "150", "180"};
  auto sep = [&](int offset) { return separator(title_name(k, offset), "Title-" + std::to_string(k.first_title + offset)); };
  const ValveKind* kp = &k;
  auto add = [&d](std::vector<Var> vars) {
    for (Var& v : vars) d.vars.push_back(std::move(v));
  };
  add(fv::pipe_type_variables(fv::on_valve_pipe_type));
  add({
      sep(0),
      sep(1),
      select("pipe_owner", "Assembly", {host::SelType::Assembly}, "assembly").required().preselected()
          .ask("Select owning assembly").satisfies(check_owner).checked(check_owner).init(ValueFn(fv::initial_owner))
          .shown_at_init(false).refresh(true, false),
      sep(2),
  });
  add(fv::pipe_size_variables(create_valve));
  add({
      sep(3),
      positive_length("pipelen", "Length").types("length", "length").required().ask("Enter valve length")
          .shown_at_init(false).refresh(true, false)
          .on_input([](Run& r, bool) { return on_length(r, false); }),
      sep(4),
      button("same_like_other", "Take over",
             [](Run& r) {
               r.must_check_transition(Value::kw("silent-next-variable"));
               return r.queue("another_part");
             })
          .item("wide-toggle").shown_at_init(false).refresh(false, false),
      select("another_part", "", {host::SelType::Part}).invisible().general().hilite().preselected()
          .ask("Select existing welding valve to take over the characteristics").satisfies(take_over_filter)
          .on_input(on_take_over),
      subtitle("Color", title_name(k, 5)),
  });
  add(fv::valve_color_variables(create_valve));
  add({subtitle("Wheel", title_name(k, 6))});
  add(fv::actuator_variables(*k.actuator, create_valve));
  for (Var& v : std::vector<Var>{
           dynamic_subtitle("a-title", "Position").shown_at_init(false, true).refresh(false, true),
           select_position("connection_part", "Connect to", {host::SelType::Face}, "face").required().preselected()
               .hilite().ask("Select part to connnect  (close to the desired connection end)")
               .checked(check_connection).shown_at_init(true).refresh(true, false)
               .then_queue([](Run&) { return Value::kw("connection_part"); })
               .on_input(on_connection),
           point("origin", "Origin").bound_to("qualifiers::origin").required().ask("Select origin for the part")
               .shown_at_init(true).refresh(true, false).on_input([](Run& r, bool) { return create_valve(r); }),
           direction("zdir", "Direction").required().arrow().ask("Select direction for part").shown_at_init(true)
               .refresh(true, false).on_input(on_direction),
           select("plan-face", "", {host::SelType::Plane}).invisible().general().hilite().preselected()
               .on_input(on_plan_face),
           subtitle("Rotate Part", title_name(k, 7)),
           angle("delang", "Angle").with_proposals(step_proposals).init(Value(90 * kPi / 180)).required()
               .shown_at_init(false).refresh(true, false),
           button("rotp", "Rot +", [](Run& r) { return rotate_valve(r, 1); }).acts_on(turnable_valve).item("grouped-toggle")
               .shown_at_init(false),
           button("rotm", "Rot -", [](Run& r) { return rotate_valve(r, 2); }).acts_on(turnable_valve).item("grouped-toggle").last_in_row()
               .shown_at_init(false),
           sep(8),
           button("del_last", "Delete Last", delete_last).acts_on(valve_built).item("grouped-toggle").shown_at_init(false),
           button("go_to_dialog", "Polygon Pipe", polygon_pipe).item("grouped-toggle").last_in_row()
               .shown_at_init(false),
           sep(9),
           button("next", "Next", next_valve).acts_on([](Run& r) { return valve_built(r) || fv::placement_held(r); })
               .shown_at_init(false),
       })
    d.vars.push_back(std::move(v));
  d.dependents = fv::valve_dependents(*k.actuator);
  d.on_init = [kp](Run& r) { return on_init(r, *kp); };
  // OK with a placement that built nothing names what it still needs, or why its sizes make no valve.
  d.ok_check = [](Run& r) { return fv::no_placement_waits(r, {"pipe_t1", "pipelen"}, false, why_no_valve); };
  d.on_ok = [](Run& r) -> Value {
    end_run(r, true);
    return Value(true);
  };
  d.on_cancel = [](Run& r) -> Value {
    end_run(r, false);
    return {};
  };
  d.on_exception = d.on_cancel;
  return d;
}

}  // namespace

const ValveKind& handwheel_kind() { return kHandwheel; }
const ValveKind& handle_kind() { return kHandle; }
const ValveKind& gearbox_kind() { return kGearbox; }

void register_valve_dialogs() {
  for (const ValveKind* k : {&kHandwheel, &kHandle, &kGearbox}) register_dialog(valve_dialog(*k));
}

}  // namespace fv_welding_valves
