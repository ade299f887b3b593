/*
 * Moves picks and choices between dialog variables and the host: a value is read from the Run or
 * an argument, turned into part, face or table data, and written back to the variable and its
 * shown field. Some steps also change state that outlives one call, namely the persistent data
 * under "Fluvane", the shared straight table with its key list, and the arrow kept in the feedback
 * data. Look-ups that fail answer nil or nullopt, so a caller has to test the result.
 */
#include "fv/dialog_helpers.hpp"

#include <algorithm>
#include <iterator>
#include <sstream>

#include "fv/pipe_types.hpp"
#include "fv/plant_parts.hpp"
#include "fv/tables.hpp"
#include "host/dialog/hostops.hpp"
#include "host/persistent.hpp"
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

Value plane_face_normal(const Value& face) {
  // The host's point on the face is projected back onto it to gain the u and v at which the normal
  // is asked.
  const Value p = oli::sd_get_pnt_on_face(face);
  if (!p.is_point3()) return {};
  auto proj = oli::sd_proj_pnt_on_face(face, p.as_point3());
  if (!proj) return {};
  const Value normal = oli::sd_inq_face_pnt_normal(face, proj->u, proj->v);
  return normal.is_point3() ? normal : Value();
}

void clear_pick(Run& r, std::string_view var, std::initializer_list<const char*> keep) {
  List others;
  for (const char* k : keep) others.push_back(r.get(k));
  // The old item is read from the variable here, so this has to come before the variable is
  // emptied.
  pers::set_hilite_variable(r.get(var), false, others);
  r.set(var, Value());
  pers::set_hilite_variable(Value(), true);
  r.value_to_gui(var);
}

host::Value take_pipe_type(host::dialog::Run& r, bool without_feedback) {
  using host::Value;
  const PipeType* t = find_pipe_type(r.get("normreihe"));
  if (!t) return {};
  oli::sd_set_persistent_data("Fluvane", "TYPE", Value(t->name));
  r.set("datafilname", Value(t->straight_file));
  r.value_to_gui("datafilname");
  Value olddia = oli::sd_get_persistent_data("Fluvane", pipe_dia_key(*t), Value(t->default_dia));
  if (!read_straight_data(t->straight_file)) {
    all_straights().clear();
    all_straights_driver().clear();
  }
  const KeyList& keys = all_straights_driver();
  r.set_range("pipe_dia1", host::List(keys.begin(), keys.end()));
  // The stored diameter may be missing from this table: with keys DN80 and DN100, a stored DN125
  // falls back to DN80.
  if (!olddia.is_text() || std::find(keys.begin(), keys.end(), olddia.as_text()) == keys.end())
    olddia = keys.empty() ? Value("none") : Value(keys.front());
  r.set_value("pipe_dia1", olddia);
  return r.update_pds_initialization(without_feedback ? Value() : Value::kw("normreihe"));
}

void set_direction(Run& r, std::string_view var, const Value& dir) {
  r.set(var, dir);
  const Value k = Value::kw(var);
  // The arrow kept under the variable's name is handed to the host and the answer replaces it, so
  // each variable has one entry.
  host::plist_put(r.fw.feedback_data, k, pers::update_direction(dir, host::plist_get(r.fw.feedback_data, k)));
  r.value_to_gui(var);
}

std::optional<std::pair<Value, Point3>> fitting_connection_pick(const Value& conn) {
  // A value that is no list counts as an empty pick, and a short list leaves the face nil or the
  // point null, so nothing is indexed past its end.
  const List& pick = conn.is_list() ? conn.as_list() : List{};
  const Value face = pick.size() > 0 ? pick[0] : Value();
  const Point3* at = pick.size() > 1 ? pick[1].point3_if() : nullptr;
  const Value part = face.is_nil() ? Value() : oli::sd_inq_parent_obj(face);
  const std::string typ = kind_of(part);
  if (typ.empty()) {
    host::show_refusal(
        host::format("Not a Fluvane object !~%Please select position and direction manually !", {}));
    return std::nullopt;
  }
  static const char* const kinds[] = {"STRAIGHT",       "ELBOW",          "REDUCER",         "TEE",
                                      "Flange",         "W_VALVE_WHEEL",  "W_VALVE_HANDLE",  "W_VALVE_GEARBOX",
                                      "F_VALVE_WHEEL",  "F_VALVE_HANDLE", "F_VALVE_GEARBOX"};
  if (std::none_of(std::begin(kinds), std::end(kinds), [&](const char* k) { return typ == k; })) {
    host::show_refusal(host::format(
        "You can only position to Straights,Elbows, Reducers,Flanges and Tees !~%Please select position and "
        "direction manually !",
        {}));
    return std::nullopt;
  }
  // A known part without a picked point ends without a message.
  if (!at) return std::nullopt;
  return std::pair{part, *at};
}

// The host refuses it when the pipe-run command is not registered.
Value call_polygon_pipe(Run&) { return oli::sd_call_dialog("qel_create_polygon_pipe"); }

Value call_polygon_pipe_from(const Value& part) {
  return oli::sd_call_dialog("qel_create_polygon_pipe", part.is_nil() ? List{} : List{part});
}

std::vector<host::dialog::Refresh> refresh_row(const std::string& text) {
  std::vector<host::dialog::Refresh> out;
  std::istringstream in(text);
  std::string item;
  while (in >> item) {
    const auto colon = item.find(':');
    const std::string var = item.substr(0, colon);
    const std::string f = colon == std::string::npos ? std::string() : item.substr(colon + 1);
    // For "ttype:KSV" the K leaves this empty and the flags become " sens vis"; a bare
    // "datafilname" has no letters and gives "val".
    std::string flags = f.find('K') == std::string::npos ? "val" : "";
    if (f.find('S') != std::string::npos) flags += " sens";
    if (f.find('O') != std::string::npos) flags += " opt";
    if (f.find('V') != std::string::npos) flags += " vis";
    out.push_back(host::dialog::refresh(var, flags));
  }
  return out;
}

}  // namespace fv
