/*
 * Builds the shared variables of a placing dialog and the handlers' helpers that set, move, test
 * and clear a placement. A direction value is either a bare vector or a list of direction, centre,
 * 0 and an optional clock; connection_direction and inserted_direction write that list, while
 * direction_vector, direction_clock and carry_placement read it by position, so its layout must
 * stay the same in all of them. State is kept in the Run under the variables' names. Values are
 * set first and shown afterwards, and the arrow is drawn from the stored "zdir".
 */
#include "fv/placement_dialog.hpp"

#include <vector>

#include "fv/dialog_helpers.hpp"
#include "fv/plant_parts.hpp"
#include "host/dialog/hostops.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/number.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"

namespace fv {

using host::List;
using host::Point3;
using host::Value;
using namespace host::dialog;

CheckResult owner_check(Run&, const Value& candidate) {
  if (!oli::sd_inq_assembly_p(candidate)) return CheckResult::error("Select an assembly as owner", candidate);
  // A modifiable assembly answers with the keyword ok in front; any other answer is a refusal,
  // worded by its second element when that is a text.
  const List answer = pers::check_modifiable(candidate, true);
  if (!answer.empty() && answer.front().is_keyword("ok")) return CheckResult::ok();
  std::string msg = answer.size() > 1 && answer[1].is_text() ? answer[1].as_text() : "The assembly cannot be modified";
  return CheckResult::error(msg, candidate);
}

CheckResult connection_check(Run&, const Value& candidate) {
  if (candidate.is_list() && candidate.as_list().size() == 2 && !candidate.as_list()[0].is_nil() &&
      candidate.as_list()[1].is_point3())
    return CheckResult::ok();
  return CheckResult::error("Select a face near the end to connect to", candidate);
}

Value initial_owner(Run& r) {
  const Value candidate = oli::sd_inq_default_owner();
  // A default owner that fails the check leaves the variable empty, so the designer is asked for
  // one instead of starting with an assembly the build could not change.
  if (!candidate.is_nil() && owner_check(r, candidate).is_ok()) return candidate;
  return {};
}

std::optional<host::Point3> direction_vector(const Value& dir) {
  if (const host::Point3* p = dir.point3_if()) return *p;
  if (dir.is_list() && !dir.as_list().empty())
    if (const host::Point3* p = dir.as_list().front().point3_if()) return *p;
  return std::nullopt;
}

// The pick's offset from the centre is reduced to its part square to the axis, then normalized.
// With direction (0,0,1), centre (0,0,0) and pick (3,4,10) that part is (3,4,0), its length 5, and
// the clock (0.6,0.8,0). A length of exactly 1 still gives no clock, and neither does a direction
// that cannot be normalized; the list then has three elements.
Value connection_direction(const host::Point3& direction, const host::Point3& center, const host::Point3& pick) {
  List value{Value(direction), Value(center), Value(0)};
  if (const auto d = oli::sd_vec_normalize(direction)) {
    const host::Point3 off = oli::sd_vec_subtract(pick, center);
    const host::Point3 across = host::square_part(off, *d);
    if (oli::sd_vec_length(across) > 1)
      if (const auto clock = oli::sd_vec_normalize(across)) value.push_back(Value(*clock));
  }
  return value;
}

Value inserted_direction(const Point3& direction, const Point3& center, const std::optional<Point3>& clock) {
  List value{Value(direction), Value(center), Value(0)};
  if (clock) value.push_back(Value(*clock));
  return value;
}

// The clock is the fourth element, so a bare vector or a three-element list has none.
std::optional<host::Point3> direction_clock(const Value& dir) {
  if (!dir.is_list() || dir.as_list().size() < 4) return std::nullopt;
  if (const host::Point3* p = dir.as_list()[3].point3_if()) return *p;
  return std::nullopt;
}

// The previous feedback is handed to update_direction and its result stored under the same key, so
// the next call finds the arrow it has to replace. Call this after each change of "zdir".
void draw_direction_arrow(Run& r) {
  const Value k = Value::kw("zdir");
  host::plist_put(r.fw.feedback_data, k, pers::update_direction(r.get("zdir"), host::plist_get(r.fw.feedback_data, k)));
}

Status shown_with(Value v) {
  Status s;
  s.value = std::move(v);
  s.visible = true;
  return s;
}

// The same owner_check serves as the check of an input and as the filter of what satisfies the
// variable, so both accept the same assemblies as initial_owner does.
Var owner_variable() {
  return select("pipe_owner", "Assembly", {host::SelType::Assembly}, "assembly")
      .init(ValueFn(initial_owner))
      .required()
      .checked(owner_check)
      .satisfies(owner_check)
      .preselected()
      .ask("Select owning assembly")
      .shown_at_init(false);
}

// A press queues "another_part" by name, so the dialog using this button must have a variable of
// that name.
Var take_over_button() {
  return button("same_like_other", "Take over",
                [](Run& r) {
                  r.must_check_transition(Value::kw("silent-next-variable"));
                  return r.queue("another_part");
                })
      .item("wide-toggle")
      .shown_at_init(false);
}

// The variable queues itself after a pick, which lets several ends be tried in a row;
// place_at_picked_end empties it each time so that the next pick starts fresh.
Var connection_variable(AfterInput on_connection) {
  return select_position("connection_part", "Connect to", {host::SelType::Face}, "face")
      .required()
      .hilite()
      .preselected()
      .checked(connection_check)
      .repeat_on_error()
      .ask("Select part to connnect  (close to the desired connection end)")
      .then_queue([](Run&) { return Value::kw("connection_part"); })
      .shown_at_init(false)
      .on_input(std::move(on_connection));
}

Var origin_variable(AfterInput on_origin) {
  return point("origin", "Origin")
      .bound_to("qualifiers::origin")
      .required()
      .ask("Select origin for the part")
      .shown_at_init(true)
      .on_input(std::move(on_origin));
}

Var direction_variable(AfterInput on_direction) {
  return direction("zdir", "Direction")
      .arrow()
      .required()
      .ask("Select direction for part")
      .shown_at_init(true)
      .on_input(std::move(on_direction));
}

Var plan_face_variable(AfterInput on_plan_face) {
  return select("plan-face", "Plan-face", {host::SelType::Plane})
      .invisible()
      .general()
      .hilite()
      .preselected()
      .on_input(std::move(on_plan_face));
}

Var rotation_step_variable() {
  const std::vector<std::string> steps = {"1", "5", "15", "30", "45", "60", "75", "90", "135", "150", "180"};
  // The proposals are texts in degrees, but the start value is held in radians: 90 * pi / 180 is
  // about 1.5708.
  return angle("delang", "Angle")
      .with_proposals(steps)
      .init(Value(90 * (host::pi / 180.0)))
      .required()
      .shown_at_init(false);
}

Var polygon_pipe_button() {
  return button("go_to_dialog", "Polygon Pipe",
                // The host refuses it when the pipe-run command is not registered.
                [](Run&) { return oli::sd_call_dialog("qel_create_polygon_pipe"); })
      .item("grouped-toggle")
      .last_in_row()
      .shown_at_init(false);
}

// The members are made first, because the button's sub-panel needs their names, and the button is
// then put in front of them. "Create" starts a chain: it queues "refface", and a face picked there
// queues "ref-plane"; without a face the chain ends.
std::vector<Var> positioning_options(std::string panel_name, const PositioningHandlers& h) {
  std::vector<Var> members = {
      select("for-pipe", "To Pipe", {host::SelType::Cylinder})
          .general()
          .hilite()
          .preselected()
          .satisfies(plant_pick)
          .required()
          .shown_at_init(false)
          .on_input(h.on_for_pipe),
      button("ref-plane-create", "Create",
             [](Run& r) {
               r.must_check_transition(Value::kw("silent-next-variable"));
               return r.queue("refface");
             })
          .shown_at_init(false),
      select("refface", "Refface", {host::SelType::Cylinder, host::SelType::Torus})
          .general()
          .hilite()
          .preselected()
          .satisfies(plant_pick)
          .required()
          .visibility()
          .ask("Select straight or elbow pipe")
          .then_queue([](Run& r) { return r.get("refface").is_nil() ? Value() : Value::kw("ref-plane"); })
          .shown_at_init(false, false)
          .on_input(h.on_refface),
      select("ref-plane", "Ref Plane", {host::SelType::Workplane}, "wp")
          .preselected()
          .required()
          .ask("Select reference plane for measurement")
          .shown_at_init(false)
          .on_input(h.on_ref_plane),
      positive_length("dist1", "Dist from plane")
          .required()
          .ask("Enter distance from reference plane")
          .on_select([](Run& r) -> Value {
            // A reminder as the field opens: a distance typed then is refused by its handler.
            if (r.get("ref-plane").is_nil()) host::show_warning("Select first a referance plane");
            // Nil only ends the select step: the warning does not close the field. The lambda
            // names its return type because an empty brace gives none to deduce.
            return {};
          })
          .shown_at_init(false)
          .on_input(h.on_dist1),
  };
  if (!h.move_title.empty()) members.push_back(subtitle(h.move_title, "rtitle"));
  // Read at each press, so a changed step counts at once. An entry that is no number gives 0, and
  // move is then called with a step of 0.
  const auto step = [](Run& r) { return number_of(r.get("delmove")).value_or(0.0); };
  members.push_back(length("delmove", "Moving Step").init(Value(10)).required().shown_at_init(false));
  // The handler is copied into the button, since h belongs to the caller and may be gone by the
  // time of a press. With the start value the two buttons pass 10 and -10.
  members.push_back(button("movep", "Move +", [move = h.move, step](Run& r) { return move(r, step(r)); })
                        .acts_on(h.inserted)
                        .item("grouped-toggle")
                        .shown_at_init(false));
  members.push_back(button("movem", "Move -", [move = h.move, step](Run& r) { return move(r, -step(r)); })
                        .acts_on(h.inserted)
                        .item("grouped-toggle")
                        .last_in_row()
                        .shown_at_init(false));
  // Collected only after the last member is added; a member pushed later would be missing from the
  // sub-panel and would not open or close with it.
  std::vector<std::string> names;
  for (const auto& m : members) names.push_back(m.name);
  std::vector<Var> out = {button("options-for-insert", "Positioning Options",
                                 [](Run& r) {
                                   show_positioning_options(r, !r.get("options-for-insert").truthy());
                                   return Value();
                                 })
                              .opens(SubPanel{"Positioning Options", std::move(names), std::move(panel_name)})
                              .item("wide-toggle")
                              .shown_at_init(false, false)};
  out.insert(out.end(), members.begin(), members.end());
  return out;
}

// The members are taken from the button's own sub-panel in the dialog's definition, so there is no
// second list to keep in step. In a dialog without that button no member changes its visibility.
void show_positioning_options(Run& r, bool open) {
  r.set("options-for-insert", open ? Value(true) : Value());
  r.value_to_gui("options-for-insert");
  for (const Var& v : r.def().vars)
    if (v.name == "options-for-insert" && v.sub_panel) r.track_expand_shrink(v.sub_panel->members, open);
}

Var gasket_thickness_variable() {
  return positive_length("gasket-t", "Gasket t")
      .types("length", "length")
      .with_proposals({"0.75", "1", "2", "3"})
      .init(Value(1.5))
      .visibility()
      .required()
      .shown_at_init(false, true);
}

// The parser's result must itself hold a number before it is read; otherwise the text counts as no
// number.
std::optional<double> number_of(const Value& v) {
  if (v.is_number()) return v.as_number();
  if (v.is_text())
    if (auto n = host::parse_number(v.as_text()); n && n->is_number()) return n->as_number();
  return std::nullopt;
}

std::string missing_values_message(const std::vector<std::string>& titles) {
  std::string list;
  for (const auto& t : titles) list += (list.empty() ? "" : ", ") + t;
  return list.empty() ? list : "Please enter a value for: " + list;
}

bool placement_held(Run& r) { return r.get("origin").is_point3() || direction_vector(r.get("zdir")).has_value(); }

// An origin alone gives a refusal naming the direction's title, unless kept_from_last_build
// excuses the half. That flag does not excuse a whole placement. Empty variables from also are
// named together with a missing half, but are not looked at when neither origin nor direction is
// given.
bool no_placement_waits(Run& r, const std::vector<std::string>& also, bool kept_from_last_build,
                        const BuildRefusal& why_not) {
  const bool origin = r.get("origin").is_point3(), dir = direction_vector(r.get("zdir")).has_value();
  if ((!origin && !dir) || (origin != dir && kept_from_last_build)) return true;
  std::vector<std::string> missing;
  if (!origin) missing.push_back(r.title("origin"));
  if (!dir) missing.push_back(r.title("zdir"));
  for (const auto& v : also)
    if (r.get(v).is_nil()) missing.push_back(r.title(v));
  // why_not is asked only when nothing is missing, so it can rely on origin, direction and the
  // variables in also being filled. Without a why_not the placement passes.
  if (missing.empty()) {
    const auto refusal = why_not ? why_not(r) : std::nullopt;
    if (refusal) host::show_refusal(*refusal);
    return !refusal;
  }
  host::show_refusal(missing_values_message(missing));
  return false;
}

void clear_connection_pick(Run& r) {
  // The highlight goes first, while the variable still holds the picked value that the call needs.
  pers::set_hilite_variable(r.get("connection_part"), false, List{});
  r.set("connection_part", Value());
  pers::set_hilite_variable(Value(), true);
}

// Origin and centre are positions and move with apply; direction and clock are vectors and go
// through apply_vector, since a shift of the part must not change where they point. A bare vector
// in "zdir" is treated as a direction.
void carry_placement(Run& r, const host::Placement& motion) {
  if (const host::Point3* o = r.get("origin").point3_if()) r.set("origin", Value(motion.apply(*o)));
  const Value dir = r.get("zdir");
  if (const host::Point3* d = dir.point3_if()) {
    r.set("zdir", Value(motion.apply_vector(*d)));
  } else if (dir.is_list()) {
    List moved = dir.as_list();
    // Index 1 is the centre, the one position in the list. The 0 at index 2 is no point and stays
    // as it is.
    for (std::size_t i = 0; i < moved.size(); ++i)
      if (const host::Point3* p = moved[i].point3_if()) moved[i] = Value(i == 1 ? motion.apply(*p) : motion.apply_vector(*p));
    r.set("zdir", Value(std::move(moved)));
  }
  r.value_to_gui("origin");
  draw_direction_arrow(r);
  r.value_to_gui("zdir");
}

// "zdir" is emptied before the arrow is drawn, otherwise the old arrow would be drawn again. The
// connection pick is shown separately because clear_connection_pick changes only the stored value.
void clear_placement(Run& r) {
  r.set("origin", Value());
  r.value_to_gui("origin");
  r.set("zdir", Value());
  draw_direction_arrow(r);
  r.value_to_gui("zdir");
  clear_connection_pick(r);
  r.value_to_gui("connection_part");
}

// A pick of an unfit kind and a finder without an answer end the same way: the pick is cleared,
// while owner, origin and direction stay as they were.
bool place_at_picked_end(Run& r, const OpenEndFinder& finder) {
  const auto picked = fitting_connection_pick(r.get("connection_part"));
  const Value part = picked ? picked->first : Value();
  const Value found = picked ? finder(r, picked->second, part) : Value();
  if (found.is_nil()) {
    clear_connection_pick(r);
    r.value_to_gui("connection_part");
    return false;
  }
  const Value P = found.as_list()[0];
  const Value D = found.as_list()[1];
  if (const Value owner = oli::sd_inq_parent_obj(part); !owner.is_nil()) r.set_value("pipe_owner", owner);
  r.set("origin", P);
  r.value_to_gui("origin");
  // A found end implies a valid pick, so picked can be read here. Its position gives the clock, so
  // where the designer clicked around the axis decides how the new part is turned.
  set_direction(r, "zdir", connection_direction(D.as_point3(), P.as_point3(), picked->second));
  clear_connection_pick(r);
  r.value_to_gui("connection_part");
  return true;
}

}  // namespace fv
