// Connecting a tee to the open end of a straight, elbow, reducer, tee, flange
// or welded valve: the shared fitting finder with the tee's texts.
#include "fv/fitting_finder.hpp"
#include "host/dialog/hostops.hpp"
#include "host/format.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "tee.hpp"

namespace fv_tee {

using host::List;
using host::Point3;
using host::Value;

Value get_closest_midpoint_and_outside_dir(Run& r, const Point3& pick, const Value& part) {
  // The tee's first diameter follows the end; an end the tee table does not
  // offer is refused after the message.
  const Value dia1 = r.get("dia1");
  fv::DiameterChoice choice{dia1.is_text() ? dia1.as_text() : std::string(), &fv::all_tees_driver(),
                            [&r](const std::string& key) { r.set_value("dia1", Value(key)); }};
  static const fv::FittingTexts texts = fv::FittingTexts::named("tee");
  const auto end = fv::fitting_end(pick, part, choice, texts);
  if (!end) return {};
  r.locals<TeeLocals>().parts_color = oli::sd_inq_part_color(part);
  return List{Value(end->center), Value(end->direction)};
}

namespace {

void clear_pick(Run& r) { fv::clear_pick(r, "connection_part", {"for-pipe", "refface", "insert_to_part"}); }

bool one_of(const Value& v, std::initializer_list<const char*> texts) {
  if (!v.is_text()) return false;
  for (const char* t : texts)
    if (v.as_text() == t) return true;
  return false;
}

}  // namespace

Value on_connection(Run& r, bool) {
  const Value conn = r.get("connection_part");
  const List& pick = conn.is_list() ? conn.as_list() : List{};
  const Value face = pick.size() > 0 ? pick[0] : Value();
  const Point3* at = pick.size() > 1 ? pick[1].point3_if() : nullptr;
  const Value part = face.is_nil() ? Value() : oli::sd_inq_parent_obj(face);
  const Value typ = part.is_nil() ? Value() : info(part, "Typ");
  Value found;
  if (typ.is_nil()) {
    oli::sd_display_message(
        host::format("Not a Fluvane object !~%Please select position and direction manually !", {}));
  } else if (!one_of(typ, {"STRAIGHT", "ELBOW", "REDUCER", "TEE", "Flange", "W_VALVE_WHEEL", "W_VALVE_HANDLE",
                           "W_VALVE_GEARBOX", "F_VALVE_WHEEL", "F_VALVE_HANDLE", "F_VALVE_GEARBOX"})) {
    oli::sd_display_message(host::format(
        "You can only position to Straights,Elbows, Reducers,Flanges and Tees !~%Please select position and "
        "direction manually !",
        {}));
  } else if (at) {
    found = get_closest_midpoint_and_outside_dir(r, *at, part);
  }
  if (found.is_nil()) {
    clear_pick(r);
    return {};
  }
  const Value P = found.as_list()[0];
  const Value D = found.as_list()[1];
  const Value owner = oli::sd_inq_parent_obj(part);
  if (!owner.is_nil()) r.set_value("pipe_owner", owner);
  r.set("origin", P);
  r.value_to_gui("origin");
  r.set("zdir", List{D, P, Value(0)});
  const Value k = Value::kw("zdir");
  host::plist_put(r.fw.feedback_data, k, pers::update_direction(r.get("zdir"), host::plist_get(r.fw.feedback_data, k)));
  r.value_to_gui("zdir");
  clear_pick(r);
  return create_tee(r);
}

}  // namespace fv_tee
