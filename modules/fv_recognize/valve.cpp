// "Recognize user valve": a hand-modelled valve body becomes a welded or
// flanged valve of the application: FV_INFO on the part and the element names
// "edge1" and "edge2" on its two connecting end circles.
#include <optional>

#include "fv/end_size.hpp"
#include "fv/parts.hpp"
#include "fv/placement_dialog.hpp"
#include "fv/typed_sizes.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "recognize.hpp"

namespace fv_recognize {

using host::List;
using host::Value;
using namespace host::dialog;

namespace {

struct ValveLocals {
  List list1;        // the actuators offered
  Value rad1, rad2;  // radii of Edge 1 and Edge 2 (global, mm)
};
ValveLocals& valve(Run& r) { return r.locals<ValveLocals>(); }

// "Typ" of the valve kind: (welded or flanged) x actuator.
const char* valve_kind(bool welded, const std::string& actuator) {
  if (actuator == "Handle") return welded ? "W_VALVE_HANDLE" : "F_VALVE_HANDLE";
  if (actuator == "Gearbox") return welded ? "W_VALVE_GEARBOX" : "F_VALVE_GEARBOX";
  return welded ? "W_VALVE_WHEEL" : "F_VALVE_WHEEL";
}

Value radius_of(const Value& edge) {
  const auto rec = oli::sd_inq_geo_props(edge, host::Space::global());
  return rec ? Value(k2::sd_circle_radius(*rec)) : Value();
}

// The key and wall of the part's end (fv/end_size.hpp), where present; a wall
// recorded as no number is taken as it stands.
Value on_part(Run& r, bool) {
  const Value part = r.get("a_part");
  const fv::EndSize end = fv::end_size(part);
  const Value dia = end.key.empty() ? Value() : Value(end.key);
  const Value t = end.t ? Value(*end.t) : end.unread_wall;
  if (!dia.is_nil()) {
    r.set("pipe_dia1", dia);
    r.value_to_gui("pipe_dia1");
  }
  if (!t.is_nil()) {
    r.set("pipe_t1", t);
    r.value_to_gui("pipe_t1");
  }
  return t;
}

// A thickness no valve of the picked edges can have (0 or less, half the edge's
// diameter or more): the rule of the typed one (alone: an edge picked later
// may change) and the check at OK.
std::optional<std::string> thickness_problem(const fv::SizeCells& c) {
  const auto t = c.number("pipe_t1");
  if (!t || !(*t > 0)) return std::string("Thickness must be greater than 0 !");
  const Value rad = radius_of(c.get("edge1"));
  return rad.is_number() ? fv::pipe_size_problem(2 * rad.as_number(), t) : std::nullopt;
}

Value on_edge1(Run& r, bool) { return valve(r).rad1 = radius_of(r.get("edge1")); }
Value on_edge2(Run& r, bool) { return valve(r).rad2 = radius_of(r.get("edge2")); }

// Everything is checked before a name is removed or a mark written.
bool inputs_acceptable(Run& r) {
  const Value part = r.get("a_part");
  if (auto problem = picks_problem({r.get("edge1"), r.get("edge2")}, part,
                                   "Edge 1 and Edge 2 must be two different edges !",
                                   "Both edges must belong to the selected part !"))
    return refuse(*problem);
  if (radius_of(r.get("edge1")).is_nil() || radius_of(r.get("edge2")).is_nil())
    return refuse("Edge 1 and Edge 2 must be circular edges !");
  if (auto problem = thickness_problem(fv::SizeCells(r))) return refuse(*problem);
  return true;
}

Value mark_valve(Run& r) {
  auto& l = valve(r);
  const Value part = r.get("a_part");
  const Value e1 = r.get("edge1"), e2 = r.get("edge2");
  pers::set_path_modified(part);
  l.rad1 = radius_of(e1);
  l.rad2 = radius_of(e2);
  if (!l.rad1.is_number() || !l.rad2.is_number() || !oli::sd_num_equal_p(l.rad1, l.rad2))
    host::show_warning("Selected edges do not have the same diameter ");
  const double dy = l.rad1.is_number() ? host::snap_measured(2 * l.rad1.as_number()) : 0.0;
  const Value typ(valve_kind(r.get("welded").truthy(), r.get("valve_type").is_text() ? r.get("valve_type").as_text() : ""));
  // Only the two edges picked last carry the names.
  List circles;
  frame2::guard_silent([&] {
    circles = oli::get_selection_in_part(host::SelType::Circle3d, part, true);
    return Value(true);
  });
  for (const Value& c : circles)
    if (!frame2::guard([&] {
           elan::remove_element_name(c);
           return Value(true);
         }).ok)
      return {};
  const auto named = frame2::guard([&] {
    elan::current_part(part);
    elan::define_element_name(e1, "edge1");
    elan::define_element_name(e2, "edge2");
    return Value(true);
  });
  if (!named.ok) return {};
  oli::sd_detach_item_attribute(part, "FV_INFO");
  fv::attach_fv_attribute(part, "FV_INFO",
                          List{"Typ", typ, "Standard", "Userpart", "Dia1", r.get("pipe_dia1"), "Dy", Value(dy), "t",
                               r.get("pipe_t1")});
  return named.value;
}

}  // namespace

void register_valve_dialog() {
  DialogDef d;
  d.name = "fv_recognize_valve";
  d.title = "Recognize user valve";
  d.runtime_ranges = true;
  d.declare_locals<ValveLocals>();
  d.vars = {
      subtitle("Select valve", "title-367"),
      toggle("welded", "Welding").paired_with("flange").init(Value(true)),
      toggle("flange", "Flange").paired_with("welded").init(Value(false)),
      subtitle("Select valve type", "title-368"),
      choice("valve_type", "Type").range({Value("none")}).init(Value("none")).required(),
      subtitle("Parameters", "title-369"),
      text("pipe_dia1", "Norm Dia").init(Value("DN400")).required(),
      number("pipe_t1", "Thickness").init(Value(8.8)).required().obeys(fv::sizes_rule("pipe_t1", thickness_problem)),
      separator("title-370", "Title-370"),
      select("a_part", "User part", {host::SelType::Part}, "part")
          .satisfies(modifiable)
          .required()
          .ask("Select part to attach Fluvane valve attributes !")
          .on_input(on_part),
      select("edge1", "Edge 1", {host::SelType::Circle3d})
          .general()
          .hilite()
          .preselected()
          .required()
          .ask("Select first outside edge")
          .on_input(on_edge1),
      select("edge2", "Edge 2", {host::SelType::Circle3d})
          .general()
          .hilite()
          .preselected()
          .required()
          .ask("Select second outside edge")
          .on_input(on_edge2),
  };
  d.dependents = {{"welded", {refresh("welded")}},
                  {"flange", {refresh("flange")}},
                  {"valve_type", {refresh("valve_type")}},
                  {"pipe_dia1", {refresh("pipe_dia1")}},
                  {"pipe_t1", {refresh("pipe_t1")}},
                  {"a_part", {refresh("pipe_dia1"), refresh("pipe_t1"), refresh("a_part")}},
                  {"edge1", {refresh("edge1")}},
                  {"edge2", {refresh("edge2")}}};
  d.mutual_exclusion = {{"welded", "flange"}};
  // Every run offers the three actuators, whatever the registered range holds.
  d.on_init = [](Run& r) {
    auto& l = valve(r);
    l.list1 = List{Value("Handwheel"), Value("Handle"), Value("Gearbox")};
    r.set_range("valve_type", l.list1);
    r.set("valve_type", l.list1.front());
    return r.value_to_gui("valve_type");
  };
  d.ok_check = inputs_acceptable;
  d.on_ok = mark_valve;
  register_dialog(std::move(d));
}

}  // namespace fv_recognize
