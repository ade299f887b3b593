// Actuator rows and pipe-data handlers of the valve dialogs; see valve_dialog.hpp.
#include "fv/valve_dialog.hpp"

#include <algorithm>
#include <cmath>

#include "fv/connection.hpp"
#include "fv/dialog_helpers.hpp"
#include "fv/end_size.hpp"
#include "fv/pipe_colors.hpp"
#include "fv/pipe_types.hpp"
#include "fv/placement_dialog.hpp"
#include "fv/tables.hpp"
#include "fv/typed_sizes.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/persistent.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/kernel.hpp"

namespace fv {

using host::List;
using host::Value;
using namespace host::dialog;

namespace {

// Key space of the persistent data: reads and writes must use the same name, or sizes, type and
// diameters stored earlier are no longer found.
constexpr const char* kApp = "Fluvane";

// The four numbers are the defaults for height, size, X distance and valve length, in that order.
// The null X key is allowed because has_x is false, and the X key is read or written only behind
// that flag.
const ActuatorVars kHandwheel{ValveActuator::Handwheel, "wheel_dia", "Diameter R", false, "WHEEL_HANDLE_H",
                              "WHEEL_HANDLE_DIA", nullptr, "VALVE_WHEEL_LENGTH", 300, 300, 0, 300};
const ActuatorVars kHandle{ValveActuator::Handle, "wheel_rad", "Radius R", false, "VALVE_HANDLE_H",
                           "VALVE_HANDLE_RAD", nullptr, "VALVE_HANDLE_LENGTH", 150, 200, 0, 300};
// The one actuator with has_x set, so it alone gets the "wheel_at_x" variable, its stored value
// and its refresh entry.
const ActuatorVars kGearbox{ValveActuator::Gearbox, "wheel_dia", "Diameter R", true, "VALVE_GEARBOX_H",
                            "VALVE_GEARBOX_DIA", "VALVE_GEARBOX_X", "VALVE_GEARBOX_LENGTH", 150, 200, 100, 300};

// The diameter, wall row and typed wall handlers and valve_size_taking share this one set of
// names, so they address the same cells. The first three must match the variables made in
// pipe_size_variables.
const WallCells kWall{"pipe_dia1", "pipe_t1_nr", "pipe_t1", "straight_t"};

// A stored size: a positive finite number, else the default.
double stored_size(const char* key, double fallback) {
  // The fallback given to the host covers a key that was not stored. The test after it covers a
  // stored text, zero, negative or non-finite value.
  const auto v = number_of(oli::sd_get_persistent_data(kApp, key, Value(fallback)));
  return v && std::isfinite(*v) && *v > 0 ? *v : fallback;
}

// The centre-body radius the next valve will have, when the cells hold its diameter and length.
std::optional<double> next_body_radius(const SizeCells& c) {
  // Without both numbers there is no radius, and actuator_size_problem then leaves out the rules
  // that involve the body. With diameter 114.3 and length 300, L/6 = 50 is below 57.15 + 14.29 =
  // 71.44, so the radius is 1.3 x 57.15 = 74.3; with length 600 it is 100.
  const auto dy = c.number("pipe_dy"), len = c.number("pipelen");
  if (!dy || !len) return std::nullopt;
  return valve_body_radius(*dy, *len);
}

void show(Run& r, const char* var, const Value& v) {
  r.set(var, v);
  r.value_to_gui(var);
}

}  // namespace

// Chains a variable's own handler with the build. The handler runs first, so the build sees the
// cells it filled, and its answer is what the dialog gets back. A call without feedback still runs
// the handler but skips the build. The handler may be empty, as for "pipe_color"; build is called
// without such a test, so one must be given.
AfterInput then_build(AfterInput first, ValveBuild build) {
  return [first = std::move(first), build = std::move(build)](Run& r, bool without_feedback) {
    Value v = first ? first(r, without_feedback) : Value();
    if (!without_feedback) build(r);
    return v;
  };
}

const ActuatorVars& handwheel_vars() { return kHandwheel; }
const ActuatorVars& handle_vars() { return kHandle; }
const ActuatorVars& gearbox_vars() { return kGearbox; }
const WallCells& valve_wall_cells() { return kWall; }

// An empty cell becomes 0, which the size rules refuse, so a missing size cannot pass as a usable
// one. The bar radius keeps its default of 5, as no variable sets it, and x stays 0 for an
// actuator without X.
ActuatorSizes actuator_sizes(const SizeCells& c, const ActuatorVars& a) {
  ActuatorSizes s;
  s.h = c.number("wheel_at_h").value_or(0);
  s.d = c.number(a.size_var).value_or(0);
  if (a.has_x) s.x = c.number("wheel_at_x").value_or(0);
  return s;
}

// Unlike actuator_sizes, this keeps an empty cell as unknown instead of 0, so a height typed first
// is not refused because the diameter is still missing. An actuator without X passes a known 0.
std::optional<std::string> actuator_problem(const SizeCells& c, const ActuatorVars& a) {
  const KnownActuatorSizes s{c.number("wheel_at_h"), c.number(a.size_var),
                             a.has_x ? c.number("wheel_at_x") : std::optional<double>(0.0)};
  return actuator_size_problem(a.actuator, s, next_body_radius(c));
}

// Fills the cells from the sizes stored by earlier input. "pipe_dy" should hold its value before
// this call, because without it the stored sizes are judged by their own limits but not against
// the centre body.
void init_actuator_sizes(Run& r, const ActuatorVars& a) {
  const double len = stored_size(a.length_key, a.length_default);
  ActuatorSizes s{stored_size(a.h_key, a.h_default), stored_size(a.size_key, a.size_default),
                  a.has_x ? stored_size(a.x_key, a.x_default) : 0, 5};
  const auto dy = number_of(r.get("pipe_dy"));
  // Height, size and X are judged together, so one that does not fit replaces all three with the
  // defaults; mixing stored and default sizes could clash again. The stored length is kept in
  // either case.
  if (actuator_size_problem(a.actuator, KnownActuatorSizes{s.h, s.d, s.x, s.bar},
                            dy ? std::optional<double>(valve_body_radius(*dy, len)) : std::nullopt))
    s = {a.h_default, a.size_default, a.x_default, 5};
  show(r, "wheel_at_h", Value(s.h));
  show(r, a.size_var, Value(s.d));
  if (a.has_x) show(r, "wheel_at_x", Value(s.x));
  show(r, "pipelen", Value(len));
}

std::vector<Var> actuator_variables(const ActuatorVars& a, ValveBuild build) {
  // The rules keep this address and run long after the function has returned, so the argument must
  // outlive the variables. The three constants behind handwheel_vars, handle_vars and gearbox_vars
  // do; a local copy would not.
  const ActuatorVars* ap = &a;
  // The size typed alone: what else it is judged against may change before the build.
  const auto rule = [ap](const char* var) {
    return sizes_rule(var, [ap](const SizeCells& c) { return actuator_problem(c, *ap); });
  };
  // Stores the accepted value under its key, where init_actuator_sizes finds it the next time, and
  // then builds. The storing ignores the feedback flag, so it also happens when the build is
  // skipped.
  const auto remember = [build](const char* var, const char* key) {
    return then_build(
        [var, key](Run& r, bool) {
          oli::sd_set_persistent_data(kApp, key, r.get(var));
          return Value();
        },
        build);
  };
  std::vector<Var> vars;
  vars.push_back(positive_length("wheel_at_h", "Height H").types("length", "length").required().shown_at_init(false)
                     .refresh(true, false).obeys(rule("wheel_at_h")).on_input(remember("wheel_at_h", a.h_key)));
  vars.push_back(positive_length(a.size_var, a.size_title).types("length", "length").required().shown_at_init(false)
                     .refresh(true, false).obeys(rule(a.size_var)).on_input(remember(a.size_var, a.size_key)));
  // The name is left out entirely for the other actuators, so code that reads "wheel_at_x" has to
  // test has_x first.
  if (a.has_x)
    vars.push_back(positive_length("wheel_at_x", "Wheel X Dist").types("length", "length").required()
                       .shown_at_init(false).refresh(true, false).obeys(rule("wheel_at_x"))
                       .on_input(remember("wheel_at_x", a.x_key)));
  return vars;
}

std::vector<Var> pipe_type_variables(AfterInput on_type) {
  const List types{Value("DIN"), Value("ANSI"), Value("Stainless Metric"), Value("Stainless ISO"),
                   Value("Stainless ANSI")};
  std::vector<Var> vars;
  // Holds the outside diameter that belongs to the chosen row or the typed size. The user does not
  // enter it; the handlers write it, and the wall rule, body radius and size taking read it.
  vars.push_back(hidden("pipe_dy"));
  vars.push_back(choice("normreihe", "Type").range(types).init(Value("DIN")).required().keep_for_session()
                     .shown_at_init(false).refresh(false, false).on_input(std::move(on_type)));
  vars.push_back(text("datafilname", "Datafilname").visibility().shown_at_init(false, false).required()
                     .keep_for_session().refresh(true, true).on_input([](Run& r, bool wf) {
                       return r.update_pds_initialization(wf ? Value() : Value::kw("datafilname"));
                     }));
  return vars;
}

std::vector<Var> pipe_size_variables(ValveBuild build) {
  std::vector<Var> vars;
  // The range is a placeholder until on_valve_pipe_type replaces it with the keys of the loaded
  // table.
  vars.push_back(choice("pipe_dia1", "Diameter").range({Value("none")}).init(Value("none")).required()
                     .ask("Select straight pipe nominal diameter").shown_at_init(false).refresh(false, false)
                     .on_input(then_build(on_valve_diameter, build)));
  vars.push_back(choice("pipe_t1_nr", "t")
                     .range({labelled(Value(1), "1"), labelled(Value(2), "2"), labelled(Value(3), "3")})
                     .init(Value(1)).required().visibility().shown_at_init(false, false).refresh(false, true)
                     .on_input(then_build([](Run& r, bool) { return choose_wall(r, kWall); }, build)));
  // The typed wall is judged against the diameter in "pipe_dy", so that cell has to be current
  // before a wall is entered.
  vars.push_back(positive_length("pipe_t1", "t").types("length", "length").visibility().shown_at_init(false, false)
                     .required().refresh(true, true).obeys(wall_rule("pipe_dy"))
                     .on_input(then_build(on_valve_wall, build)));
  return vars;
}

std::vector<Var> valve_color_variables(ValveBuild build) {
  std::vector<Var> vars;
  vars.push_back(choice("ccolor", "Predef Color").range({Value("none")}).init(Value("none")).required()
                     .shown_at_init(false).refresh(false, false).on_input(then_build(on_valve_color_choice, build)));
  // The default colour is asked for when the dialog initialises the variable, not when this list
  // is made. There is no handler of its own, so the input goes straight to the build.
  vars.push_back(color("pipe_color", "Color").required().shown_at_init(false).refresh(false, false)
                     .init([](Run&) { return Value(elan::inquire_default_part_color()); })
                     .on_input(then_build({}, build)));
  return vars;
}

// Maps each changed variable to the cells to redraw and what to redraw of them. A handler that
// starts writing another cell needs that cell in its entry here. For example, a new diameter also
// changes the wall, so "pipe_dia1" lists both wall cells with their visibility.
std::map<std::string, std::vector<Refresh>> valve_dependents(const ActuatorVars& a) {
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
      {a.size_var, {R(a.size_var, "val opt")}},
      {"connection_part", {R("pipe_owner", "val opt"), R("pipe_dia1"), R("pipe_t1_nr", "val vis"),
                           R("pipe_t1", "val opt vis"), R("connection_part", "val opt"), R("origin"), R("zdir")}},
      {"origin", {R("origin", "val opt"), R("zdir")}},
      {"zdir", {R("origin"), R("zdir", "val opt")}},
      {"plan-face", {R("plan-face")}},
      {"delang", {R("delang", "val opt")}},
      {"next", {R("origin"), R("next")}},
  };
  // The size variable's name depends on the actuator and must differ from the fixed keys above,
  // since a map built from a list keeps just one entry per key.
  if (a.has_x) d["wheel_at_x"] = {R("wheel_at_x", "val opt")};
  for (const char* b : {"rotp", "rotm", "del_last", "go_to_dialog"}) d[b] = {R(b)};
  return d;
}

// Loads the table of the chosen type and offers its diameters. An unknown type returns before
// anything is stored or changed. Each type has its own key for the last diameter, so switching
// types and back brings the earlier choice up again.
Value on_valve_pipe_type(Run& r, bool without_feedback) {
  const PipeType* t = find_pipe_type(r.get("normreihe"));
  if (!t) return {};
  oli::sd_set_persistent_data(kApp, "TYPE", Value(t->name));
  show(r, "datafilname", Value(t->straight_file));
  Value olddia = oli::sd_get_persistent_data(kApp, pipe_dia_key(*t), Value(t->default_dia));
  // Only the fixed table of a known type is read; a missing table leaves no
  // rows of another type offered.
  if (!read_straight_data(t->straight_file)) {
    all_straights().clear();
    all_straights_driver().clear();
  }
  const KeyList& keys = all_straights_driver();
  // The range goes in before the value, so that the diameter set below is one of those offered.
  r.set_range("pipe_dia1", List(keys.begin(), keys.end()));
  // A stored diameter that this table lacks gives way to its first key. With no keys at all, as
  // after a failed read, the value falls back to "none".
  if (!olddia.is_text() || std::find(keys.begin(), keys.end(), olddia.as_text()) == keys.end())
    olddia = keys.empty() ? Value("none") : Value(keys.front());
  r.set_value("pipe_dia1", olddia);
  return r.update_pds_initialization(without_feedback ? Value() : Value::kw("normreihe"));
}

// Stores the diameter for the current type only when the loaded table has it, so the placeholder
// "none" does not overwrite a remembered one. The wall cells are then filled from the table
// whether or not anything was stored.
Value on_valve_diameter(Run& r, bool) {
  const Value dia = r.get("pipe_dia1");
  const KeyList& keys = all_straights_driver();
  if (const PipeType* t = find_pipe_type(r.get("normreihe"));
      t && dia.is_text() && std::find(keys.begin(), keys.end(), dia.as_text()) != keys.end())
    oli::sd_set_persistent_data(kApp, pipe_dia_key(*t), dia);
  get_t(r, all_straights(), kWall);
  return {};
}

// The member pointer ties the row's dy to the "pipe_dy" cell, which is how a wall input can bring
// its outside diameter along.
Value on_valve_wall(Run& r, bool) {
  get_other_params<straight_all>(r, all_straights(), kWall, {{&straight_all::dy, "pipe_dy", false}});
  return {};
}

Value on_valve_color_choice(Run& r, bool) {
  return r.set_value("pipe_color", oli::sd_rgb_to_color(get_pipe_color(r.get("ccolor"))));
}

// Gives take_size a snapshot of the sizes now in the dialog, plus the three ways to change them:
// back to the table's wall, another wall row, or typed sizes. The callbacks hold the Run by
// reference, so the result must not be kept beyond the handler that asked for it.
SizeTaking valve_size_taking(Run& r) {
  SizeTaking s;
  const Value& key = r.get("pipe_dia1");
  s.built = {number_of(r.get("pipe_dy")), number_of(r.get("pipe_t1")),
             key.is_text() ? key_diameter(all_straights(), key.as_text()) : std::nullopt, wall_list(r, kWall),
             Typing::Both, wall_typed(r, kWall)};
  s.table = [&r] { choose_wall(r, kWall); };
  s.choose = [&r](std::size_t i) { r.set_status("pipe_t1_nr", shown_with(Value(static_cast<int>(i)))); };
  // A typed size sets wall and diameter together, because the two describe one pipe and the next
  // build reads both.
  s.type = [&r](double dy, double t) {
    r.set_status("pipe_t1", shown_with(Value(t)));
    show(r, "pipe_dy", Value(dy));
  };
  return s;
}

// Points at the live key list instead of copying it, so a lookup sees the table loaded last.
KeyTable valve_keys() { return {&all_straights_driver()}; }

// Copies type, diameter and wall from a picked part. False means the part was not taken over: with
// no known type or key the dialog is untouched, while a key missing from the table is found out
// only after "normreihe" was set.
bool take_over_pipe_data(Run& r, const Value& src) {
  // What the source was built with, typed sizes included, whatever its "Edited" says.
  const EndSize size = end_size(src, 1);
  if (!size.type || size.key.empty()) return false;
  r.set_value("normreihe", Value(size.type->name));
  // The lookup has to follow the type change above, since it searches the key list of the loaded
  // table.
  const auto dia = table_key(size, valve_keys());
  if (!dia) {
    host::show_refusal(host::format("Selected part is for ~a but it is not available for the selected straight type !",
                                    {Value(size.key)}));
    return false;
  }
  r.set_value("pipe_dia1", Value(*dia));
  // Made after type and diameter are set, because it reads the cells at once; made earlier, it
  // would compare the source with the previous pipe.
  SizeTaking taking = valve_size_taking(r);
  // A copy of the original callback, which the wrapper below calls after its report. Calling
  // taking.type from inside the wrapper would call the wrapper itself without end. The captured
  // locals live until take_size has returned.
  const auto type = taking.type;
  taking.type = [&](double dy, double wall) {
    host::show_report(host::format("Edited t1:~a", {Value(wall)}));
    type(dy, wall);
  };
  take_size(size, taking);
  r.value_to_gui("pipe_dy");
  return true;
}

// Takes the valve's direction from a picked plane face. The pick may be a single face or a list,
// of which the first counts. An empty list or a face without a normal leads to false, with "zdir"
// left as it was.
bool direction_from_plan_face(Run& r) {
  const Value picked = r.get("plan-face");
  const List* l = picked.list_if();
  const Value n = plane_face_normal(l ? (l->empty() ? Value() : l->front()) : picked);
  if (!n.is_point3()) return false;
  // The direction is stored with the current origin beside it, and before the arrow is drawn,
  // since the drawing gets nothing but the Run to work from.
  r.set("zdir", List{n, r.get("origin"), Value(0)});
  draw_direction_arrow(r);
  r.value_to_gui("zdir");
  return true;
}

}  // namespace fv
