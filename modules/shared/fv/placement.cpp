/*
 * Fills a dialog's owner, origin and direction from a pick near an existing part's end, and checks
 * and clears those inputs. The state lives in the Run: variables by name, and the arrow in its
 * feedback data. A new value is first set, then shown with value_to_gui; the arrow is redrawn from
 * the stored "zdir", so that must be set before.
 */
#include "fv/placement.hpp"

#include "host/dialog/hostops.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/number.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"

namespace fv {

using host::List;
using host::Point3;
using host::Value;
using host::dialog::CheckResult;
using host::dialog::Run;

std::optional<double> number_of(const Value& v) {
  if (v.is_number()) return v.as_number();
  if (v.is_text())
    if (auto n = host::parse_number(v.as_text())) return n->as_number();
  return std::nullopt;
}

std::optional<Point3> vector_of(const Value& dir) {
  if (const Point3* p = dir.point3_if()) return *p;
  if (dir.is_list() && !dir.as_list().empty())
    if (const Point3* p = dir.as_list().front().point3_if()) return *p;
  return std::nullopt;
}

CheckResult owner_check(Run&, const Value& candidate) {
  if (!oli::sd_inq_assembly_p(candidate)) return CheckResult::error("Select an assembly as owner", candidate);
  // The answer is read as a list: the keyword ok in front means modifiable, otherwise a text in
  // second place is shown as the reason. An empty answer counts as a refusal with the general
  // message.
  const List answer = pers::check_modifiable(candidate, true);
  if (!answer.empty() && answer.front().is_keyword("ok")) return CheckResult::ok();
  std::string msg = answer.size() > 1 && answer[1].is_text() ? answer[1].as_text() : "The assembly cannot be modified";
  return CheckResult::error(msg, candidate);
}

Value initial_owner(Run& r) {
  const Value part = oli::sd_inq_curr_part();
  Value candidate = part.is_nil() ? Value() : oli::sd_inq_parent_obj(part);
  // The root is tried only when there is no current part or it has no parent; an owner that fails
  // the check is not replaced by the root.
  if (candidate.is_nil()) candidate = oli::sd_pathname_to_obj("/");
  if (!candidate.is_nil() && owner_check(r, candidate).is_ok()) return candidate;
  return {};
}

CheckResult connection_check(Run&, const Value& candidate) {
  if (candidate.is_list() && candidate.as_list().size() == 2 && !candidate.as_list()[0].is_nil() &&
      candidate.as_list()[1].is_point3())
    return CheckResult::ok();
  return CheckResult::error("Select a face near the end to connect to", candidate);
}

void renew_direction_arrow(Run& r) {
  const Value k = Value::kw("zdir");
  host::plist_put(r.fw.feedback_data, k, pers::update_direction(r.get("zdir"), host::plist_get(r.fw.feedback_data, k)));
}

void clear_connection_pick(Run& r) {
  // The highlight is taken off first because the call needs the value that the next line empties.
  pers::set_hilite_variable(r.get("connection_part"), false, List{});
  r.set("connection_part", Value());
  pers::set_hilite_variable(Value(), true);
}

void clear_placement(Run& r) {
  r.set("origin", Value());
  r.value_to_gui("origin");
  r.set("zdir", Value());
  renew_direction_arrow(r);
  r.value_to_gui("zdir");
  clear_connection_pick(r);
  r.value_to_gui("connection_part");
}

namespace {
// Calls as_text, so typ must already be known to be a text. The comparison is exact, including
// case: "Flange" is accepted, "FLANGE" is not.
bool placing_kind(const Value& typ) {
  for (const char* t : {"STRAIGHT", "ELBOW", "REDUCER", "TEE", "Flange", "W_VALVE_WHEEL", "W_VALVE_HANDLE",
                        "W_VALVE_GEARBOX", "F_VALVE_WHEEL", "F_VALVE_HANDLE", "F_VALVE_GEARBOX"})
    if (typ.as_text() == t) return true;
  return false;
}
}  // namespace

bool place_at_picked_end(Run& r, const OpenEndFinder& finder) {
  const Value conn = r.get("connection_part");
  // Without a list the pick is empty, so face stays nil and the later steps fall through to the
  // first message. The reference keeps its list alive to the end of the function, which the
  // pointer "at" into it needs.
  const List& pick = conn.is_list() ? conn.as_list() : List{};
  const Value face = pick.size() > 0 ? pick[0] : Value();
  const Point3* at = pick.size() > 1 ? pick[1].point3_if() : nullptr;
  const Value part = face.is_nil() ? Value() : oli::sd_inq_parent_obj(face);
  const Value typ = part.is_nil() ? Value() : oli::sd_inq_item_attribute(part, "FV_INFO", "Typ");
  Value found;
  if (!typ.is_text()) {
    oli::sd_display_message(
        host::format("Not a Fluvane object !~%Please select position and direction manually !", {}));
  } else if (!placing_kind(typ)) {
    oli::sd_display_message(host::format("You can only position to Straights,Elbows, Reducers,Flanges and Tees "
                                         "!~%Please select position and direction manually !",
                                         {}));
  } else if (at) {
    found = finder(r, *at, part);
  }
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
  // The centre goes in as second element, after the outward direction, so the value carries both
  // the arrow's vector and its place.
  r.set("zdir", List{D, P, Value(0)});
  renew_direction_arrow(r);
  r.value_to_gui("zdir");
  clear_connection_pick(r);
  r.value_to_gui("connection_part");
  return true;
}

}  // namespace fv
