// The flanged-valve dialog: one definition for the three actuators, its
// variables in panel order, the input handlers of the pipe table, flange table,
// size, colour, gasket, placement and take-over variables, the push buttons,
// OK and Cancel, and the dependent refreshes of the panel.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "flange_valves.hpp"
#include "fv/connection.hpp"
#include "fv/dialog_helpers.hpp"
#include "fv/flange_types.hpp"
#include "fv/pipe_colors.hpp"
#include "fv/pipe_types.hpp"
#include "fv/placement_dialog.hpp"
#include "fv/rotation.hpp"
#include "fv/tables.hpp"
#include "fv/tracked_build.hpp"
#include "fv/valve_dialog.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/persistent.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"

namespace fv_flange_valves {

using host::List;
using host::Value;
using namespace host::dialog;

namespace {

// The kinds live as long as the program, which matters because the dialogs and each run keep
// pointers to them. The last number starts a block of eleven title names: offsets 0 to 10 give
// title-324 to title-334 here, so the next kind starts at 335. A twelfth separator or subtitle
// would run into the next block.
const FlangeValveKind kHandwheel{"fv_flange_valve_handwheel", "Flange Valve Handwheel", "F_VALVE_WHEEL",
                                 &fv::handwheel_vars(), 324};
const FlangeValveKind kHandle{"fv_flange_valve_handle", "Flange Valve Handle", "F_VALVE_HANDLE", &fv::handle_vars(),
                              335};
const FlangeValveKind kGearbox{"fv_flange_valve_gearbox", "Flange Valve Gearbox", "F_VALVE_GEARBOX",
                               &fv::gearbox_vars(), 346};

FlangeValveLocals& locals(Run& r) { return r.locals<FlangeValveLocals>(); }
// Valid only once on_init has stored the kind; until then the pointer is null.
const FlangeValveKind& kind(Run& r) { return *locals(r).kind; }

// A selection can hold one part or a list of parts; both give one value here, and an empty list
// gives nil.
Value first_of(const Value& v) {
  if (const List* l = v.list_if()) return l->empty() ? Value() : l->front();
  return v;
}

// Brings back the workplane that was current when the run started. Without one there is nothing to
// restore, and the current workplane stays.
void restore_workplane(Run& r) {
  const Value wp = locals(r).curwp;
  if (wp.is_nil()) return;
  frame2::guard_silent([&] {
    elan::current_wp(wp);
    return Value(true);
  });
}

// ---- pipe and flange tables ----

Value on_type(Run& r, bool without_feedback) {
  forget_connection(r);
  return fv::on_valve_pipe_type(r, without_feedback);
}

// A flange type that makes no valve flanges is refused: the previous type stays.
Value on_flange_type(Run& r, bool) {
  // A refused type changes only its own cell, which goes back to the last accepted type. Class,
  // table rows and the connection stay as they were, so the panel still matches the rows already
  // read.
  auto& l = locals(r);
  if (auto refusal = flange_type_refusal(r.get("flange_normreihe"))) {
    host::show_refusal(*refusal);
    r.set("flange_normreihe", l.flange_type);
    r.value_to_gui("flange_normreihe");
    return {};
  }
  // Recorded only after acceptance, since a later refusal falls back to this value. The class on
  // the panel belongs to the previous type, so the reading starts from the class remembered for
  // the new one.
  l.flange_type = r.get("flange_normreihe");
  forget_connection(r);
  read_again_the_values(r, true);
  return {};
}

// A class is remembered for its type and its section read at once.
Value on_class(Run& r, bool) {
  if (const fv::FlangeType* t = fv::find_flange_type(r.get("flange_normreihe").is_text()
                                                         ? r.get("flange_normreihe").as_text()
                                                         : std::string())) {
    // Only a class the type offers is remembered, so a stray input cannot become the class
    // proposed next time.
    const auto classes = fv::class_list(*t);
    const Value pclass = r.get("pclass");
    if (pclass.is_text() && std::find(classes.begin(), classes.end(), pclass.as_text()) != classes.end())
      oli::sd_set_persistent_data(kApp, t->pclass_key, pclass);
  }
  // The class just entered is read from the dialog itself; with true, a remembered class would
  // replace it.
  read_again_the_values(r, false);
  return {};
}

// The length is stored under the actuator's own key before the build, so it is remembered even
// when create_valve refuses it or still lacks an origin.
Value on_length(Run& r, bool) {
  oli::sd_set_persistent_data(kApp, kind(r).actuator->length_key, r.get("pipelen"));
  return create_valve(r);
}

// ---- placement ----

Value on_origin(Run& r, bool) {
  // An origin given by hand is a free placement. The flange met earlier has to go before the
  // build, or the valve would still be treated as connected and could get a gasket.
  forget_connection(r);
  return create_valve(r);
}

// As with the origin, a new direction ends the connection. The flag suppresses only the arrow; the
// build is tried either way.
Value on_direction(Run& r, bool without_feedback) {
  forget_connection(r);
  if (!without_feedback) fv::draw_direction_arrow(r);
  return create_valve(r);
}

Value on_plan_face(Run& r, bool) {
  // When no direction comes from the face, the handler leaves before touching the connection, so
  // an earlier placement survives a failed pick.
  if (!fv::direction_from_plan_face(r)) return {};
  forget_connection(r);
  return create_valve(r);
}

// The callback fills in the mate, gasket ring and colour while the pick is handled, so they must
// not be cleared on success: create_valve needs them. A failed pick clears them, so that no
// half-made connection reaches a later build.
Value on_connection(Run& r, bool) {
  if (!fv::place_at_picked_end(r, get_closest_midpoint_and_outside_dir)) {
    forget_connection(r);
    return {};
  }
  return create_valve(r);
}

// Take-over: type, diameter and wall of the picked straight or elbow; never its
// length (a 6 m pipe does not make a 6 m valve).
Value on_take_over(Run& r, bool) {
  fv::take_over_pipe_data(r, first_of(r.get("another_part")));
  return create_valve(r);
}

// Lets the shared part check decide which picks are accepted, and passes its message on.
CheckResult take_over_filter(Run&, const Value& cand) {
  fv::PartCheck c = fv::check_part(first_of(cand));
  return {c.status, c.message, {}};
}

// ---- start, buttons, end ----

Value on_init(Run& r, const FlangeValveKind& k) {
  // The kind comes first because handlers such as on_length reach their actuator through it. The
  // workplane is noted before any valve is built, since end_run and next_valve return to it.
  auto& l = locals(r);
  l.kind = &k;
  frame2::guard([] {
    ppg_ui::geometry_mode(Value::kw("real"));
    return Value(true);
  });
  r.disable_must_variable_check();
  l.curwp = oli::sd_inq_curr_wp();
  Value type = oli::sd_get_persistent_data(kApp, "TYPE", Value("DIN"));
  // A remembered pipe type that the tables do not know gives way to DIN.
  if (!fv::find_pipe_type(type)) type = Value("DIN");
  r.set_value("normreihe", type);
  const List names = fv::pipe_color_names();
  // The colour choices are set before the value, so the first name is already on offer when it is
  // chosen. With no names the cell is left alone.
  r.set_range("ccolor", names);
  if (!names.empty()) r.set_value("ccolor", names.front());
  fv::init_actuator_sizes(r, *k.actuator);
  r.set_value("flange_normreihe", Value("EN 1092-1"));
  return r.update_pds_initialization();
}

bool valve_built(Run& r) {
  // One living part is enough: if the valve was deleted in the model but its gasket remains, there
  // is still something to delete.
  return fv::TrackedBuild::alive(locals(r).our_part) || fv::TrackedBuild::alive(locals(r).our_gasket);
}
bool turnable_valve(Run& r) { return fv::turnable(locals(r).our_part, locals(r).old_origin, locals(r).rotvec); }

// The valve built last and the flange met read again (a command ran on top
// of the dialog, a load): a valve moved turns about its axis where it stands
// now; a flange met that moved or went takes the placement waiting on it along.
Value reread_valve(Run& r) {
  auto& l = locals(r);
  // When the stored origin and axis cannot be carried along, they are dropped, which ends turning.
  // A valve that is still alive keeps its handle, so it can still be deleted.
  if (!l.placed.carry({&l.old_origin}, {&l.rotvec})) {
    if (!fv::TrackedBuild::alive(l.our_part)) l.our_part = Value();
    l.old_origin = l.rotvec = Value();
  }
  if (!fv::TrackedBuild::alive(l.our_gasket)) l.our_gasket = Value();
  if (l.mate.part.is_nil()) return {};
  // An identity movement means the flange stands where it was met, and the waiting placement
  // remains good. Otherwise the origin and direction were derived from a face that is no longer
  // there, so both are cleared together with the mate.
  if (const auto m = l.mate_at.moved(); m && m->is_identity()) return {};
  forget_connection(r);
  r.set("origin", Value());
  r.value_to_gui("origin");
  fv::set_direction(r, "zdir", Value());
  return {};
}

// Deletes the valve and its gasket, each in its own guard. The slot is emptied before the
// deletion, so even a failed one leaves no reference behind, and a second press finds nothing to
// do. Parts already gone from the model are skipped.
Value delete_last(Run& r) {
  auto& l = locals(r);
  for (Value* p : {&l.our_part, &l.our_gasket}) {
    const Value part = *p;
    *p = Value();
    if (part.is_nil() || !host::model().alive(host::handle_of(part))) continue;
    frame2::guard([&] {
      elan::delete_3d(part);
      return Value(true);
    });
  }
  return {};
}

// Lets go of the valve without deleting it; from then on Rot and Delete Last no longer reach it.
// The direction is not cleared, so a row of valves along one axis needs only a new origin each
// time.
Value next_valve(Run& r) {
  auto& l = locals(r);
  r.set("origin", Value());
  r.value_to_gui("origin");
  l.our_part = Value();
  l.our_gasket = Value();
  forget_connection(r);
  restore_workplane(r);
  return {};
}

// The clean-up every end of the dialog shares; each step on its own.
void end_run(Run& r, bool ok) {
  // The arrow is undrawn through the handle held in the feedback data, so that has to happen
  // before the entry is set to nil.
  const Value k = Value::kw("zdir");
  pers::undraw_direction(host::plist_get(r.fw.feedback_data, k));
  host::plist_put(r.fw.feedback_data, k, Value());
  // Only OK marks the assemblies that received parts as modified; the remaining steps are the same
  // for Cancel.
  if (ok && !locals(r).changed_owners.empty()) pers::set_path_modified(locals(r).changed_owners);
  pers::hilite_clear_all();
  oli::sd_end_feedback(Value());
  restore_workplane(r);
  pers::clear_dialog_polestars();
}

// ---- the definition ----

// The valve dialogs' refreshes and the flange table's and gasket's.
std::map<std::string, std::vector<Refresh>> dependents(const FlangeValveKind& k) {
  // Starts from the map the valve dialogs share and adds to it; an entry with the same name would
  // be replaced. The type refreshes class and file name too, because read_again_the_values sets
  // all of them.
  auto d = fv::valve_dependents(*k.actuator);
  d["flange_normreihe"] = {refresh("flange_normreihe"), refresh("pclass"), refresh("flange_datafilname")};
  d["pclass"] = {refresh("pclass")};
  d["flange_datafilname"] = {refresh("flange_datafilname", "val opt vis")};
  d["add-gasket-p"] = {refresh("add-gasket-p"), refresh("gasket-t", "opt vis")};
  d["gasket-t"] = {refresh("gasket-t", "val opt vis")};
  return d;
}

// For the handle, offset 3 gives 335 + 3, so title-338.
std::string title_name(const FlangeValveKind& k, int offset) {
  return "title-" + std::to_string(k.first_title + offset);
}

// The order of the add calls is the order on the panel. The kind must outlive the definition,
// since on_init keeps its address.
DialogDef valve_dialog(const FlangeValveKind& k) {
  DialogDef d;
  d.name = k.command;
  d.title = k.title;
  d.runtime_ranges = true;
  d.runtime_proposals = true;
  d.declare_locals<FlangeValveLocals>();
  d.reread = reread_valve;
  d.locals = {{"straight_t", Value()}};  // the wall choices of the chosen diameter (shared wall helper)
  auto sep = [&](int offset) {
    return separator(title_name(k, offset), "Title-" + std::to_string(k.first_title + offset));
  };
  const FlangeValveKind* kp = &k;
  auto add = [&d](std::vector<Var> vars) {
    for (Var& v : vars) d.vars.push_back(std::move(v));
  };
  add(fv::pipe_type_variables(on_type));
  add({sep(0), sep(1), fv::owner_variable().refresh(true, false), sep(2)});
  add(fv::pipe_size_variables(create_valve));
  add({
      subtitle("Flange Parameters", title_name(k, 3)),
      choice("flange_normreihe", "Type").range(flange_type_choices()).init(Value("EN 1092-1")).required()
          .shown_at_init(false).refresh(false, false).on_input(on_flange_type),
      choice("pclass", "PressureClass").range({Value("none")}).init(Value("none")).required().shown_at_init(false)
          .refresh(false, false).on_input(on_class),
      text("flange_datafilname", "Flange_Datafilname").visibility().shown_at_init(false, false).required()
          .keep_for_session().refresh(true, true)
          .on_input([](Run& r, bool wf) {
            return r.update_pds_initialization(wf ? Value() : Value::kw("flange_datafilname"));
          }),
      sep(4),
      positive_length("pipelen", "Length").types("length", "length").required().ask("Enter valve length")
          .shown_at_init(false).refresh(true, false).on_input(on_length),
      sep(5),
      fv::take_over_button().refresh(false, false),
      select("another_part", "Another_Part", {host::SelType::Part}).invisible().general().hilite().preselected()
          .ask("Select existing flange valve to take over the characteristics").satisfies(take_over_filter)
          .on_input(on_take_over),
      subtitle("Color", title_name(k, 6)),
  });
  add(fv::valve_color_variables(create_valve));
  add({subtitle("Wheel", title_name(k, 7))});
  add(fv::actuator_variables(*k.actuator, create_valve));
  add({
           dynamic_subtitle("a-title", "Connect to Flange").shown_at_init(false, true).refresh(false, true),
           toggle("add-gasket-p", "Add gasket after mirroring").init(Value(true)).item("wide-toggle")
               .shown_at_init(false).on_input([](Run& r, bool) {
                 // Only shows or hides the thickness. The shift by the gasket is worked out when a
                 // flange is picked, so the toggle by itself moves no origin.
                 return r.set_visible("gasket-t", r.get("add-gasket-p").truthy());
               }),
           fv::gasket_thickness_variable(),
           fv::connection_variable(on_connection).set_title("Flange").ask("Select flange part to connnect "),
           dynamic_subtitle("b-title", "Position").shown_at_init(false, true).refresh(false, true),
           fv::origin_variable(on_origin).refresh(true, false),
           fv::direction_variable(on_direction).refresh(true, false),
           fv::plan_face_variable(on_plan_face).set_title("Plan-Face"),
           subtitle("Rotate Part", title_name(k, 8)),
           fv::rotation_step_variable(),
           button("rotp", "Rot +", [](Run& r) { return rotate_valve(r, 1); }).acts_on(turnable_valve).item("grouped-toggle")
               .shown_at_init(false),
           button("rotm", "Rot -", [](Run& r) { return rotate_valve(r, 2); }).acts_on(turnable_valve).item("grouped-toggle").last_in_row()
               .shown_at_init(false),
           sep(9),
           button("del_last", "Delete Last", delete_last).acts_on(valve_built).item("grouped-toggle").shown_at_init(false),
           fv::polygon_pipe_button(),
           sep(10),
           button("next", "Next", next_valve)
               .acts_on([](Run& r) { return valve_built(r) || fv::placement_held(r) || !locals(r).mate.part.is_nil(); })
               .shown_at_init(false),
  });
  d.dependents = dependents(k);
  // Captures the pointer by value, because the lambda runs long after this function has returned.
  d.on_init = [kp](Run& r) { return on_init(r, *kp); };
  // OK with a placement that built nothing names what it still needs, or why its sizes make no valve.
  d.ok_check = [](Run& r) { return fv::no_placement_waits(r, {"pipelen"}, false, why_no_valve); };
  d.on_ok = [](Run& r) -> Value {
    end_run(r, true);
    return Value(true);
  };
  d.on_cancel = [](Run& r) -> Value {
    end_run(r, false);
    return {};
  };
  // A run broken off by an exception ends like Cancel: feedback and workplane are put back, and no
  // assembly is marked.
  d.on_exception = d.on_cancel;
  return d;
}

}  // namespace

const FlangeValveKind& handwheel_kind() { return kHandwheel; }
const FlangeValveKind& handle_kind() { return kHandle; }
const FlangeValveKind& gearbox_kind() { return kGearbox; }

void register_flange_valve_dialogs() {
  for (const FlangeValveKind* k : {&kHandwheel, &kHandle, &kGearbox}) register_dialog(valve_dialog(*k));
}

}  // namespace fv_flange_valves
