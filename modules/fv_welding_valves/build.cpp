// Construction of one welded valve from the dialog's cells.
#include "fv/end_size.hpp"
#include "fv/parts.hpp"
#include "fv/pipe_colors.hpp"
#include "fv/placement_dialog.hpp"
#include "fv/valve.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/number.hpp"
#include "host/registry.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "valves.hpp"

namespace fv_welding_valves {

using host::List;
using host::Point3;
using host::Value;

std::optional<double> number_of(const Value& v) {
  if (v.is_number()) return v.as_number();
  if (v.is_text())
    if (auto n = host::parse_number(v.as_text()); n && n->is_number()) return n->as_number();
  return std::nullopt;
}

namespace {

std::optional<Point3> direction_of(const Value& zdir) {
  if (zdir.is_point3()) return zdir.as_point3();
  if (const List* l = zdir.list_if(); l && !l->empty() && l->front().is_point3()) return l->front().as_point3();
  return std::nullopt;
}

bool alive(const Value& v) {
  const host::Handle h = host::handle_of(v);
  return h.valid() && host::model().alive(h);
}

// The valve the cells give at their placement; nullopt while a cell it needs is empty.
std::optional<fv::ValveSpec> valve_of(Run& r) {
  const ValveKind& k = *r.locals<ValveLocals>().kind;
  const Value origin = r.get("origin");
  const auto dir = direction_of(r.get("zdir"));
  const auto dy = number_of(r.get("pipe_dy")), t = number_of(r.get("pipe_t1")), len = number_of(r.get("pipelen"));
  if (!origin.is_point3() || !dir || !dy || !t || !len) return std::nullopt;
  fv::ValveSpec valve;
  valve.owner = r.get("pipe_owner");
  valve.name_prefix = host::settings().text("w_valve_name", "WValve");
  valve.origin = origin.as_point3();
  valve.direction = *dir;
  valve.clock = fv::direction_clock(r.get("zdir"));
  valve.dy = *dy;
  valve.t = *t;
  valve.length = *len;
  valve.actuator = k.actuator->actuator;
  valve.sizes = fv::actuator_sizes(fv::SizeCells(r), *k.actuator);
  return valve;
}

const char* const kNoColor = "Please choose a colour for the valve !";

}  // namespace

std::optional<std::string> why_no_valve(Run& r) {
  const auto valve = valve_of(r);
  if (!valve) return std::nullopt;
  if (!r.get("pipe_color").is_color()) return kNoColor;
  return fv::valve_size_problem(*valve);
}

Value create_valve(Run& r) {
  auto& l = r.locals<ValveLocals>();
  const ValveKind& k = *l.kind;
  const auto built = valve_of(r);
  if (!built) return {};
  const fv::ValveSpec& valve = *built;
  const Value origin = r.get("origin");
  const Value color = r.get("pipe_color");
  if (!color.is_color()) {
    host::show_refusal(kNoColor);
    return {};
  }
  const double dy = valve.dy, t = valve.t;
  const Point3 dir = valve.direction;
  const Value part = fv::build_valve(valve);
  if (part.is_nil()) return {};

  l.our_part = part;
  fv::attach_fv_attribute(part, "FV_INFO",
                          List{Value("Typ"), Value(k.typ), Value("Standard"), r.get("normreihe"), Value("Dia1"),
                               fv::key_of_built(r.get("normreihe"), dy, r.get("pipe_dia1")), Value("Dy"), Value(dy),
                               Value("t"), Value(t)});
  fv::give_own_color(part, color);
  frame2::guard([&] {
    elan::current_part(part);
    return Value(true);
  });
  if (alive(l.curwp)) frame2::guard_silent([&] {
      elan::current_wp(l.curwp);
      return Value(true);
    });
  l.old_origin = origin;
  l.rotvec = Value(dir);
  l.placed.take(l.our_part);
  r.set("zdir", Value());
  const Value key = Value::kw("zdir");
  host::plist_put(r.fw.feedback_data, key, pers::update_direction(Value(), host::plist_get(r.fw.feedback_data, key)));
  r.value_to_gui("zdir");
  r.set("origin", Value());
  r.value_to_gui("origin");
  return {};
}

Value rotate_valve(Run& r, int sense) {
  auto& l = r.locals<ValveLocals>();
  if (!alive(l.our_part) || !l.rotvec.is_point3() || !l.old_origin.is_point3()) return {};
  const double step = number_of(r.get("delang")).value_or(0);
  if (!fv::rotate_valve(l.our_part, l.old_origin.as_point3(), l.rotvec.as_point3(), sense == 1 ? step : -step))
    return {};
  return Value(true);
}

}  // namespace fv_welding_valves
