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
#include "fv/tables.hpp"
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

const ValveKind kHandwheel{"fv_welding_valve_handwheel", "Welding Valve Handwheel", fv::ValveActuator::Handwheel,
                           "W_VALVE_WHEEL", "wheel_dia", "Diameter R", false, "WHEEL_HANDLE_H", "WHEEL_HANDLE_DIA",
                           nullptr, "VALVE_WHEEL_LENGTH", 300, 300, 0, 300, 294};
const ValveKind kHandle{"fv_welding_valve_handle", "Welding Valve Handle", fv::ValveActuator::Handle, "W_VALVE_HANDLE",
                        "wheel_rad", "Radius R", false, "VALVE_HANDLE_H", "VALVE_HANDLE_RAD", nullptr,
                        "VALVE_HANDLE_LENGTH", 150, 200, 0, 300, 304};
const ValveKind kGearbox{"fv_welding_valve_gearbox", "Welding Valve Gearbox", fv::ValveActuator::Gearbox,
                         "W_VALVE_GEARBOX", "wheel_dia", "Diameter R", true, "VALVE_GEARBOX_H", "VALVE_GEARBOX_DIA",
                         "VALVE_GEARBOX_X", "VALVE_GEARBOX_LENGTH", 150, 200, 100, 300, 314};

const fv::WallCells kWall{"pipe_dia1", "pipe_t1_nr", "pipe_t1", "straight_t"};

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

// A stored size: a positive finite number, else the default.
double stored_size(const char* key, double fallback) {
  const auto v = number_of(oli::sd_get_persistent_data(kApp, key, Value(fallback)));
  return v && std::isfinite(*v) && *v > 0 ? *v : fallback;
}

// The centre-body radius the next valve will have (for the actuator checks).
double next_body_radius(Run& r) {
  const auto dy = number_of(r.get("pipe_dy")), len = number_of(r.get("pipelen"));
  return dy && len ? fv::valve_body_radius(*dy, *len) : 0;
}

// ---- table, sizes, colour ----

Value on_diameter(Run& r, bool) {
  const Value dia = r.get("pipe_dia1");
  const fv::KeyList& keys = fv::all_straights_driver();
  if (const fv::PipeType* t = fv::find_pipe_type(r.get("normreihe"));
      t && dia.is_text() && std::find(keys.begin(), keys.end(), dia.as_text()) != keys.end())
    oli::sd_set_persistent_data(kApp, fv::pipe_dia_key(*t), dia);
  fv::get_t(r, fv::all_straights(), kWall);
  return {};
}

Value on_wall(Run& r, bool) {
  fv::get_other_params<fv::straight_all>(r, fv::all_straights(), kWall, {{&fv::straight_all::dy, "pipe_dy", false}});
  return {};
}

Value on_length(Run& r, bool) {
  oli::sd_set_persistent_data(kApp, kind(r).length_key, r.get("pipelen"));
  return create_valve(r);
}

// H, the second size and X: checked against the valve they will build; a size
// that cannot make the actuator is reported and the previous one kept.
Value on_actuator_size(Run& r, const char* var, const char* key, const Value& previous) {
  const ValveKind& k = kind(r);
  if (auto problem = fv::actuator_size_problem(k.actuator, actuator_sizes(r), next_body_radius(r))) {
    oli::sd_display_message(*problem);
    r.set(var, previous);
    r.value_to_gui(var);
    return {};
  }
  oli::sd_set_persistent_data(kApp, key, r.get(var));
  return {};
}

Value on_color_choice(Run& r, bool) {
  return r.set_value("pipe_color", oli::sd_rgb_to_color(fv::get_pipe_color(r.get("ccolor"))));
}

// ---- placement ----

Value on_direction(Run& r, bool without_feedback) {
  if (!without_feedback) fv::draw_direction_arrow(r);
  return create_valve(r);
}

// The picked planar face gives the direction: its outward normal.
Value on_plan_face(Run& r, bool) {
  const Value face = first_of(r.get("plan-face"));
  auto g = oli::sd_inq_geo_props(face, host::Space::global());
  if (!g || g->kind != host::GeoRecord::Kind::Plane) return {};
  Point3 n = k2::sd_plane_normal(*g);
  if (auto proj = oli::sd_proj_pnt_on_face(face, g->center))
    if (const Value on = oli::sd_inq_face_pnt_normal(face, proj->u, proj->v); on.is_point3()) n = on.as_point3();
  r.set("zdir", List{Value(n), r.get("origin"), Value(0)});
  r.value_to_gui("zdir");
  return on_direction(r, false);
}

Value on_connection(Run& r, bool) {
  const Value face = first_of(r.get("connection_part"));
  const Value pick = second_of(r.get("connection_part"));
  const Value part = oli::sd_inq_parent_obj(face);
  const std::string typ = fv::fv_info_text(part, "Typ");
  auto refuse = [&](const char* message) {
    if (message) oli::sd_display_message(host::format(message));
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
  dia.offered = &fv::all_straights_driver();
  dia.set = [&r](const std::string& key) { r.set_value("pipe_dia1", Value(key)); };
  auto end = fv::get_closest_midpoint_and_outside_dir(pick.as_point3(), part, dia);
  if (!end) return refuse(nullptr);
  const Value owner = oli::sd_inq_parent_obj(part);
  if (!owner.is_nil()) r.set_value("pipe_owner", owner);
  r.set("origin", Value(end->center));
  r.value_to_gui("origin");
  r.set("zdir", List{Value(end->direction), Value(end->center), Value(0)});
  fv::draw_direction_arrow(r);
  r.value_to_gui("zdir");
  fv::clear_connection_pick(r);
  r.value_to_gui("connection_part");
  return create_valve(r);
}

// Take-over: type, diameter and wall of the picked straight or elbow; never its
// length (a 6 m pipe does not make a 6 m valve).
Value on_take_over(Run& r, bool) {
  const Value src = first_of(r.get("another_part"));
  const fv::PipeType* t = fv::pipe_type_of_standard(fv::fv_info_text(src, "Standard"));
  const std::string dia = fv::fv_info_text(src, "Dia1");
  if (t && !dia.empty()) {
    r.set_value("normreihe", Value(t->name));
    const fv::KeyList& keys = fv::all_straights_driver();
    if (std::find(keys.begin(), keys.end(), dia) == keys.end()) {
      oli::sd_display_message(
          host::format("Selected part is for ~a but it is not available for the selected straight type !", {Value(dia)}));
      return {};
    }
    r.set_value("pipe_dia1", Value(dia));
    const auto dy = fv::fv_info_number(src, "Dy");
    const auto wall = fv::fv_info_number(src, "t");
    const auto edited = fv::fv_info_number(src, "Edited");
    if (edited && *edited == 1 && dy && wall) {
      oli::sd_display_message(host::format("Edited t1:~a", {Value(*wall)}));
      Status s;
      s.visible = true;
      s.value = Value(*wall);
      r.set_status("pipe_t1", s);
      r.set("pipe_dy", Value(*dy));
      r.value_to_gui("pipe_dy");
    } else if (wall) {
      if (const List* l = r.get("straight_t").list_if())
        for (std::size_t i = 0; i < l->size(); ++i)
          if ((*l)[i].is_number() && oli::sd_num_equal_p((*l)[i].as_number(), *wall)) {
            Status s;
            s.visible = true;
            s.value = Value(static_cast<int>(i));
            r.set_status("pipe_t1_nr", s);
            break;
          }
      r.value_to_gui("pipe_dy");
    }
  }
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
  // Remembered sizes are used only when they make an actuator with the
  // remembered length; otherwise the defaults.
  const double len = stored_size(k.length_key, k.length_default);
  fv::ActuatorSizes s{stored_size(k.h_key, k.h_default), stored_size(k.size_key, k.size_default),
                      k.has_x ? stored_size(k.x_key, k.x_default) : 0, 5};
  const auto dy = number_of(r.get("pipe_dy"));
  if (fv::actuator_size_problem(k.actuator, s, dy ? fv::valve_body_radius(*dy, len) : 0))
    s = {k.h_default, k.size_default, k.x_default, 5};
  r.set("wheel_at_h", Value(s.h));
  r.value_to_gui("wheel_at_h");
  r.set(k.size_var, Value(s.d));
  r.value_to_gui(k.size_var);
  if (k.has_x) {
    r.set("wheel_at_x", Value(s.x));
    r.value_to_gui("wheel_at_x");
  }
  r.set("pipelen", Value(len));
  r.value_to_gui("pipelen");
  l.accepted_h = r.get("wheel_at_h");
  l.accepted_size = r.get(k.size_var);
  l.accepted_x = k.has_x ? r.get("wheel_at_x") : Value();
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

std::map<std::string, std::vector<Refresh>> dependents(const ValveKind& k) {
  auto R = [](std::string v, std::string_view f = "val") { return refresh(std::move(v), f); };
  std::map<std::string, std::vector<Refresh>> d = {
      {"normreihe", {R("normreihe"), R("datafilname"), R("pipe_dia1"), R("pipe_t1_nr", "val vis"),
                     R("pipe_t1", "val opt vis")}},
      {"datafilname", {R("datafilname", "val opt vis")}},
      {"pipe_owner", {R("pipe_owner", "val opt")}},
      {"pipe_dia1", {R("pipe_dia1"), R("pipe_t1_nr", "val vis"), R("pipe_t1", "val opt vis")}},
      {"pipe_t1_nr", {R("pipe_t1_nr", "val vis"), R("pipe_t1", "val opt vis")}},
      {"pipe_t1", {R("pipe_t1", "val opt vis")}},
      {"pipelen", {R("pipelen", "val opt"), R("origin"), R("zdir")}},
      {"same_like_other", {R("same_like_other")}},
      {"another_part", {R("normreihe"), R("datafilname"), R("pipe_dia1"), R("pipe_t1_nr", "val vis"),
                        R("pipe_t1", "val opt vis"), R("pipelen"), R("another_part"), R("origin"), R("zdir")}},
      {"ccolor", {R("ccolor"), R("pipe_color")}},
      {"pipe_color", {R("pipe_color")}},
      {"wheel_at_h", {R("wheel_at_h", "val opt")}},
      {k.size_var, {R(k.size_var, "val opt")}},
      {"connection_part", {R("pipe_owner", "val opt"), R("pipe_dia1"), R("pipe_t1_nr", "val vis"),
                           R("pipe_t1", "val opt vis"), R("connection_part", "val opt"), R("origin"), R("zdir")}},
      {"origin", {R("origin", "val opt"), R("zdir")}},
      {"zdir", {R("origin"), R("zdir", "val opt")}},
      {"plan-face", {R("plan-face")}},
      {"delang", {R("delang", "val opt")}},
      {"next", {R("origin"), R("next")}},
  };
  if (k.has_x) d["wheel_at_x"] = {R("wheel_at_x", "val opt")};
  for (const char* b : {"rotp", "rotm", "del_last", "go_to_dialog"}) d[b] = {R(b)};
  return d;
}

std::string title_name(const ValveKind& k, int offset) { return "title-" + std::to_string(k.first_title + offset); }

DialogDef valve_dialog(const ValveKind& k) {
  DialogDef d;
  d.name = k.command;
  d.title = k.title;
  d.runtime_ranges = true;
  d.declare_locals<ValveLocals>();
  d.locals = {{"straight_t", Value()}};  // the wall choices of the chosen diameter (shared wall helper)
  const List types{Value("DIN"), Value("ANSI"), Value("Stainless Metric"), Value("Stainless ISO"),
                   Value("Stainless ANSI")};
  const std::vector<std::string> step_proposals = {"1", "5", "15", "30", "45", "60", "75", "90", "135", "150", "180"};
  auto sep = [&](int offset) { return separator(title_name(k, offset), "Title-" + std::to_string(k.first_title + offset)); };
  const ValveKind* kp = &k;
  auto size_handler = [](const char* var, const char* key, Value ValveLocals::*slot) {
    return [var, key, slot](Run& r, bool) {
      Value& prev = locals(r).*slot;
      Value answer = on_actuator_size(r, var, key, prev);
      prev = r.get(var);
      return answer;
    };
  };

  d.vars = {
      hidden("pipe_dy"),
      choice("normreihe", "Type").range(types).init(Value("DIN")).required().keep_for_session()
          .shown_at_init(false).refresh(false, false).on_input(fv::take_pipe_type),
      text("datafilname", "Datafilname").visibility().shown_at_init(false, false).required().keep_for_session()
          .refresh(true, true)
          .on_input([](Run& r, bool wf) { return r.update_pds_initialization(wf ? Value() : Value::kw("datafilname")); }),
      sep(0),
      sep(1),
      select("pipe_owner", "Assembly", {host::SelType::Assembly}, "assembly").required().preselected()
          .ask("Select owning assembly").satisfies(check_owner).checked(check_owner).init(ValueFn(fv::initial_owner))
          .shown_at_init(false).refresh(true, false),
      sep(2),
      choice("pipe_dia1", "Diameter").range({Value("none")}).init(Value("none")).required()
          .ask("Select straight pipe nominal diameter").shown_at_init(false).refresh(false, false)
          .on_input(on_diameter),
      choice("pipe_t1_nr", "t").range({labelled(Value(1), "1"), labelled(Value(2), "2"), labelled(Value(3), "3")})
          .init(Value(1)).required().visibility().shown_at_init(false, false).refresh(false, true)
          .on_input([](Run& r, bool) { return fv::choose_wall(r, kWall); }),
      positive_length("pipe_t1", "t").types("length", "length").visibility().shown_at_init(false, false).required()
          .refresh(true, true).on_input(on_wall),
      sep(3),
      positive_length("pipelen", "Length").types("length", "length").required().ask("Enter valve length")
          .shown_at_init(false).refresh(true, false).on_input([](Run& r, bool) { return on_length(r, false); }),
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
      choice("ccolor", "Predef Color").range({Value("none")}).init(Value("none")).required().shown_at_init(false)
          .refresh(false, false).on_input(on_color_choice),
      color("pipe_color", "Color").required().shown_at_init(false).refresh(false, false)
          .init([](Run&) { return Value(elan::inquire_default_part_color()); }),
      subtitle("Wheel", title_name(k, 6)),
      positive_length("wheel_at_h", "Height H").types("length", "length").required().shown_at_init(false)
          .refresh(true, false).on_input(size_handler("wheel_at_h", k.h_key, &ValveLocals::accepted_h)),
      positive_length(k.size_var, k.size_title).types("length", "length").required().shown_at_init(false)
          .refresh(true, false).on_input(size_handler(k.size_var, k.size_key, &ValveLocals::accepted_size)),
  };
  if (k.has_x)
    d.vars.push_back(positive_length("wheel_at_x", "Wheel X Dist").types("length", "length").required()
                         .shown_at_init(false).refresh(true, false)
                         .on_input(size_handler("wheel_at_x", k.x_key, &ValveLocals::accepted_x)));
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
           button("rotp", "Rot +", [](Run& r) { return rotate_valve(r, 1); }).item("grouped-toggle")
               .shown_at_init(false),
           button("rotm", "Rot -", [](Run& r) { return rotate_valve(r, 2); }).item("grouped-toggle").last_in_row()
               .shown_at_init(false),
           sep(8),
           button("del_last", "Delete Last", delete_last).item("grouped-toggle").shown_at_init(false),
           button("go_to_dialog", "Polygon Pipe", polygon_pipe).item("grouped-toggle").last_in_row()
               .shown_at_init(false),
           sep(9),
           button("next", "Next", next_valve).shown_at_init(false),
       })
    d.vars.push_back(std::move(v));
  d.dependents = dependents(k);
  d.on_init = [kp](Run& r) { return on_init(r, *kp); };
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
