// Construction of one flanged valve from the dialog's cells: the valve body
// with its actuator, a flange united onto each end, the check, the marks, the
// colour and the optional gasket.
#include <cmath>
#include <tuple>

#include "flange_valves.hpp"
#include "fv/dialog_helpers.hpp"
#include "fv/kept_fittings.hpp"
#include "fv/kept_parts.hpp"
#include "fv/parts.hpp"
#include "fv/pipe_colors.hpp"
#include "fv/placement_dialog.hpp"
#include "fv/tables.hpp"
#include "fv/temp_objects.hpp"
#include "fv/tracked_build.hpp"
#include "fv/valve.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/registry.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"

namespace fv_flange_valves {

using host::List;
using host::Point3;
using host::SelType;
using host::Value;

namespace {

// A site setting naming a part prefix, with its fallback.
std::string prefix(const char* setting, const char* fallback) {
  const Value& v = host::settings().get(setting);
  return v.is_text() && !v.as_text().empty() ? v.as_text() : std::string(fallback);
}

bool alive(const Value& v) { return fv::TrackedBuild::alive(v); }

List arcs_of(const Value& part) {
  List out;
  frame2::guard_silent([&] {
    out = oli::get_selection_in_part(SelType::Arc3d, part);
    return Value(true);
  });
  return out;
}

// One flange of dims built in a part of its own at weld end `at` along n,
// then moved by `shift` along n and united into the valve. Answers its width
// (weld end to sealing face).
double add_flange(fv::TrackedBuild& b, const Value& valve, const fv::FlangeDims& dims, const Value& owner,
                  const Point3& at, const Point3& n, std::optional<double> width) {
  // Built at home once: the valve's other flange, and the flanges of later
  // valves of the row, are moved copies of that solid.
  const Value flange = fv::fitting_at_home(fv::flange_key("valve flange", dims), owner, prefix("flange_name", "Flange"),
                                           at, n, [&](const std::function<Value()>& new_part) {
                                             const Value made = new_part();
                                             return !made.is_nil() &&
                                                    fv::build_flange_body(dims, made, {0, 0, 0}, {1, 0, 0}).ok;
                                           });
  if (flange.is_nil()) throw fv::BuildStop{};
  b.track(flange);
  if (!width) width = fv::flange_width(flange, at, n);
  if (!width) throw fv::BuildStop{};
  const Point3 back = oli::sd_vec_scale(n, -1.0);
  b.act([&] { elan::position_pa_translate(flange, back, *width); });
  b.act([&] { elan::unite_3d(valve, flange); });
  return *width;
}

// The valve end on a sealing face: its largest circle takes the name, which
// no other edge keeps. False when the face has no circle.
bool name_end(fv::TrackedBuild& b, const Value& valve, const Value& face, const char* name) {
  Value largest;
  double radius = 0;
  for (const Value& e : oli::get_selection_by_face(SelType::Circle3d, face))
    if (const auto g = oli::sd_inq_geo_props(e); g && k2::sd_circle_radius(*g) > radius) {
      radius = k2::sd_circle_radius(*g);
      largest = e;
    }
  if (largest.is_nil()) return false;
  for (Value old = oli::sd_edge_name_to_elem(name, valve); !old.is_nil(); old = oli::sd_edge_name_to_elem(name, valve))
    b.act([&] { elan::remove_element_name(old); });
  b.act([&] { elan::define_element_name(largest, name); });
  return true;
}

// Both flanges onto the valve, sealing faces flush with its ends; the marks
// after the unions, where the body's end circles lie inside the sealing faces
// and are gone. False after a failure (reported), the valve then deleted with
// everything else of it.
bool add_flanges(const Value& valve, const fv::FlangeDims& dims, const Value& owner, const Point3& origin,
                 const Point3& d, double length) {
  try {
    fv::TrackedBuild b;
    b.track(valve);
    const Point3 far = oli::sd_vec_add(origin, oli::sd_vec_scale(d, length));
    const Point3 back = oli::sd_vec_scale(d, -1.0);
    // W is measured on the far flange only; the near one is moved by the same W.
    const double w = add_flange(b, valve, dims, owner, far, d, std::nullopt);
    add_flange(b, valve, dims, owner, origin, back, w);
    if (!k2_ui::check_part(valve)) {
      host::show_refusal("The flanged valve is not a valid solid and is not kept !");
      throw fv::BuildStop{};
    }
    const List arcs = arcs_of(valve);
    const auto far_marks = fv::mark_flange(dims, valve, oli::sd_vec_subtract(far, oli::sd_vec_scale(d, w)), d, arcs, false);
    const auto near_marks = fv::mark_flange(dims, valve, oli::sd_vec_add(origin, oli::sd_vec_scale(d, w)), back, arcs, false);
    if (far_marks.sealing_face.is_nil() || near_marks.sealing_face.is_nil()) {
      host::show_refusal("The flanged valve has no sealing face to mark and is not kept !");
      throw fv::BuildStop{};
    }
    if (far_marks.rotate_circles == 0 || near_marks.rotate_circles == 0) {
      host::show_refusal("The flanged valve has no axis circle to mark and is not kept !");
      throw fv::BuildStop{};
    }
    if (!name_end(b, valve, near_marks.sealing_face, "edge1") || !name_end(b, valve, far_marks.sealing_face, "edge2")) {
      host::show_refusal("The flanged valve has no end circle to name and is not kept !");
      throw fv::BuildStop{};
    }
    b.release(valve);
    return true;
  } catch (const fv::BuildStop&) {
    return false;
  }
}

// The valve built at home moved onto its place: origin and axis, and its
// home's u (which its flanges' holes straddle) along the clock. False after a
// refused move (shown), the valve then deleted.
bool place_valve(const Value& valve, const Point3& origin, const Point3& axis, const Point3& clock) {
  const Value wp = fv::create_temp_wp(origin, axis, "Qel_temp_wp", clock);
  const bool moved = !wp.is_nil() && frame2::guard([&] {
                                        fv::move_from_home(valve, wp);
                                        return Value(true);
                                      }).ok;
  fv::delete_made(wp);
  if (!moved) fv::delete_made(valve);
  return moved;
}

// A flanged valve of equal sizes (body, actuator and flanges) is built once
// at home and copied.
using FlangedValveKey = std::tuple<fv::ValveActuator, double, double, double, double, double, double, double, fv::FlangeDims>;

fv::KeptParts<FlangedValveKey>& kept_flanged_valves() {
  static fv::KeptParts<FlangedValveKey> k;
  return k;
}

// The valve with both flanges at home (from the origin along x): a copy of the
// one built before of the sizes, else built and kept. Nil after a failure.
Value valve_at_home(const fv::ValveSpec& valve, const fv::FlangeDims& dims) {
  const FlangedValveKey key{valve.actuator, valve.sizes.h, valve.sizes.d, valve.sizes.x, valve.sizes.bar,
                            valve.dy,       valve.t,       valve.length,  dims};
  if (const fv::KeptGroup* kept = kept_flanged_valves().find(key))
    return fv::copy_kept_part(*kept, [&](const elan_ui::KeptPart& p) {
      return frame2::guard([&] {
               return elan_ui::create_part_from(p, valve.owner, oli::sd_gen_obj_basename(valve.owner, valve.name_prefix));
             }).value;
    });
  const fv::KeptBuild record;
  const Value part = fv::build_valve(valve);
  if (part.is_nil() || !add_flanges(part, dims, valve.owner, valve.origin, valve.direction, valve.length)) return {};
  kept_flanged_valves().keep(key, part, record);
  return part;
}

void remember_owner(FlangeValveLocals& l, const Value& owner) {
  if (owner.is_nil()) return;
  for (const auto& o : l.changed_owners)
    if (o == owner) return;
  l.changed_owners.push_back(owner);
}

}  // namespace

std::optional<std::string> length_problem(const fv::SizeCells& c) {
  const int code = c.run().locals<FlangeValveLocals>().ftype;
  const Value& dia = c.get("pipe_dia1");
  const auto len = c.number("pipelen");
  // A row the table refuses is the placement's refusal (flange_refusal), not the length's.
  std::string refused;
  const auto dims = code != 0 && dia.is_text() ? fv::flange_lookup(code, dia.as_text(), &refused) : std::nullopt;
  if (!len || !dims) return std::nullopt;
  // Each flange stands inside the valve's length from its end: shorter, the
  // two would reach through each other.
  const double w = fv::flange_length(*dims);
  if (*len + host::tol::numeric < 2 * w)
    return host::format("The valve length ~a is shorter than its two flanges (2 x ~a) - no valve is built !",
                        {Value(*len), Value(host::shown_length(w))});
  // A ball longer than the valve stands out of its ends: outside the bore it
  // would stand out of the sealing faces and leave each in pieces.
  const auto dy = c.number("pipe_dy"), t = c.number("pipe_t1");
  if (!dy || !t) return std::nullopt;
  // From the length whose ball meets the end planes inside the bore on, nothing of the body stands out of the ends.
  return fv::ball_length_problem(*len, fv::ball_reach_length(*dy, (*dy - 2 * *t) / 2), "stand out of the sealing faces");
}

namespace {

// The valve the cells give, built at home (from the origin along x, as the
// valve alone is: the same solid wherever it stands), with its placement's
// point and unit axis; nullopt while a cell it needs is empty.
struct Placed {
  fv::ValveSpec valve;
  Point3 origin, axis;
};
std::optional<Placed> valve_of(Run& r) {
  auto& l = r.locals<FlangeValveLocals>();
  const Value origin = r.get("origin");
  const auto dir = fv::direction_vector(r.get("zdir"));
  const auto unit = dir ? oli::sd_vec_normalize(*dir) : std::nullopt;
  const auto dy = fv::number_of(r.get("pipe_dy")), t = fv::number_of(r.get("pipe_t1")),
             len = fv::number_of(r.get("pipelen"));
  if (!origin.is_point3() || !unit || !dy || !t || !len || l.ftype == 0 || r.get("pclass").is_nil()) return std::nullopt;
  Placed p{{}, origin.as_point3(), *unit};
  p.valve.owner = r.get("pipe_owner");
  p.valve.name_prefix = prefix("f_valve_name", "FValve");
  p.valve.origin = {0, 0, 0};
  p.valve.direction = {1, 0, 0};
  p.valve.dy = *dy;
  p.valve.t = *t;
  p.valve.length = *len;
  p.valve.actuator = l.kind->actuator->actuator;
  p.valve.sizes = fv::actuator_sizes(fv::SizeCells(r), *l.kind->actuator);
  return p;
}

// The flange row of the valve's diameter; a row the table refuses leaves why in `refused`.
std::optional<fv::FlangeDims> flange_row(Run& r, std::string* refused = nullptr) {
  const Value dia1 = r.get("pipe_dia1");
  std::string quiet;
  return dia1.is_text() ? fv::flange_lookup(r.locals<FlangeValveLocals>().ftype, dia1.as_text(), refused ? refused : &quiet)
                        : std::nullopt;
}

// What keeps the cells from a flanged valve before its body's sizes are
// judged (a class, a colour, a flange row, a length that holds both
// flanges), or nullopt.
std::optional<std::string> flange_refusal(Run& r) {
  if (r.get("pclass") == Value("none")) return "Select a pressure class for flange !";
  if (!r.get("pipe_color").is_color()) return "Please choose a colour for the valve !";
  // One message: the table that cannot be read, the row it refuses, or the diameter it has no row for.
  std::string refused;
  if (!flange_row(r, &refused)) {
    const Value file = r.get("flange_datafilname");
    if (const auto unread = file.is_text() ? fv::flange_file_fault(file.as_text()) : std::nullopt) return *unread;
    if (!refused.empty()) return refused;
    return host::format("The flange table ~a has no flange for ~a - no valve is built !", {file, r.get("pipe_dia1")});
  }
  return length_problem(fv::SizeCells(r));
}

}  // namespace

std::optional<std::string> why_no_valve(Run& r) {
  const auto placed = valve_of(r);
  if (!placed) return std::nullopt;
  if (auto refusal = flange_refusal(r)) return refusal;
  return fv::valve_size_problem(placed->valve);
}

Value create_valve(Run& r) {
  auto& l = r.locals<FlangeValveLocals>();
  const FlangeValveKind& k = *l.kind;
  const auto placed = valve_of(r);
  if (!placed) return {};
  if (auto refusal = flange_refusal(r)) {
    host::show_refusal(*refusal);
    return {};
  }
  const Value color = r.get("pipe_color");
  const Value dia1 = r.get("pipe_dia1");
  const auto dims = flange_row(r);
  l.our_gasket = Value();
  const fv::ValveSpec& valve = placed->valve;
  const Value origin = r.get("origin");
  const Point3 unit = placed->axis;
  const double dy = valve.dy, t = valve.t;
  const Value part = valve_at_home(valve, *dims);
  if (part.is_nil() || !place_valve(part, placed->origin, unit, fv::flange_clock(l.mate, placed->origin, unit, dims->nh)))
    return {};

  l.our_part = part;
  remember_owner(l, valve.owner);
  fv::attach_fv_attribute(part, "FV_INFO",
                          List{Value("Typ"), Value(k.typ), Value("Standard"), r.get("normreihe"), Value("Dia1"), dia1,
                               Value("Dy"), Value(dy), Value("t"), Value(t)});
  fv::give_own_color(part, color);
  if (l.mate.face_to_face && r.get("add-gasket-p").truthy()) {
    const double gt = fv::number_of(r.get("gasket-t")).value_or(0.0);
    if (!l.gasket_ring)
      host::show_refusal(fv::kNoGasketRing);
    else if (gt > 0)
      l.our_gasket = fv::build_gasket(valve.owner, prefix("gasket_name", "Gasket"), host::settings().get("gasket_color"),
                                      *l.gasket_ring, unit, gt);
  }
  frame2::guard([&] {
    elan::current_part(part);
    return Value(true);
  });
  if (alive(l.curwp))
    frame2::guard_silent([&] {
      elan::current_wp(l.curwp);
      return Value(true);
    });
  l.old_origin = origin;
  l.rotvec = Value(unit);
  l.placed.take(l.our_part);
  fv::set_direction(r, "zdir", Value());
  r.set("origin", Value());
  r.value_to_gui("origin");
  return {};
}

Value rotate_valve(Run& r, int sense) {
  auto& l = r.locals<FlangeValveLocals>();
  if (!alive(l.our_part) || !l.rotvec.is_point3() || !l.old_origin.is_point3()) return {};
  const double step = fv::number_of(r.get("delang")).value_or(0);
  if (!fv::rotate_valve(l.our_part, l.old_origin.as_point3(), l.rotvec.as_point3(), sense == 1 ? step : -step))
    return {};
  return Value(true);
}

}  // namespace fv_flange_valves
