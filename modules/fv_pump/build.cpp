// Building the pump: base plate, the two nozzle flanges, casing with foot,
// shaft, ring, motor with feet and pressure nozzle, united into one part.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "fv/flange_body.hpp"
#include "fv/kept_parts.hpp"
#include "fv/nozzle_flange.hpp"
#include "fv/parts.hpp"
#include "fv/placement_dialog.hpp"
#include "fv/tracked_build.hpp"
#include "host/dialog/guard.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/registry.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "pump.hpp"

namespace fv_pump {

using host::List;
using host::Point2;
using host::Point3;
using host::Value;

namespace {

constexpr double kPi = 3.14159265358979323846;

using Stop = fv::BuildStop;
using Build = fv::TrackedBuild;

std::string prefix(const char* setting, const char* fallback) {
  const Value& v = host::settings().get(setting);
  return v.is_text() && !v.as_text().empty() ? v.as_text() : std::string(fallback);
}

std::string text_of(const Value& v) { return v.is_text() ? v.as_text() : std::string(); }

void refuse(const std::string& control, const List& args = {}) { host::show_refusal(host::format(control, args)); }

// The flange's planar faces in the pump's flange colour.
void colour_faces(Build& b, const Value& part) {
  const Value color = host::settings().get("pump_flange_color");
  if (color.is_nil()) return;
  for (const auto& face : oli::get_selection_in_part(host::SelType::Plane, part))
    b.act([&] { elan::set_face_color(face, color); });
}

// Types whose flanges are not built refuse the pump.
bool flange_type_built(Run& r) {
  const int code = r.locals<PumpLocals>().ftype;
  if (code != 0 && fv::flange_code_built(code)) return true;
  refuse("Flange ANSI Types - Not ready yet !");
  return false;
}

// The placement inputs missing ("Please enter a value for: Origin, X Direction"); empty when complete.
std::string missing_placement(Run& r) {
  std::vector<std::string> missing;
  if (!r.get("origin").point3_if()) missing.push_back("Origin");
  if (!fv::direction_vector(r.get("zdir"))) missing.push_back("Z Direction");
  if (!fv::direction_vector(r.get("basedir"))) missing.push_back("X Direction");
  return fv::missing_values_message(missing);
}

}  // namespace

bool directions_frame(const host::Value& zdir, const host::Value& basedir) {
  const auto z = fv::direction_vector(zdir), x = fv::direction_vector(basedir);
  return z && x && oli::sd_vec_length(*z) > host::tol::point && oli::sd_vec_length(*x) > host::tol::point &&
         !oli::sd_vec_colinear_p(*z, *x);
}

std::optional<std::string> size_problem(const fv::SizeCells& c) {
  const int code = c.run().locals<PumpLocals>().ftype;
  // The length of the flange on a nozzle of the key in the cell; nullopt when no row has it.
  const auto flange = [&](const char* var) -> std::optional<double> {
    const Value& key = c.get(var);
    if (code == 0 || !key.is_text() || !key_in_flange_table(key.as_text())) return std::nullopt;
    // A row the table refuses is the build's refusal (flange_dims), not the sizes'.
    std::string refused;
    const auto dims = fv::flange_lookup(code, key.as_text(), &refused);
    return dims ? std::optional<double>(fv::flange_length(*dims)) : std::nullopt;
  };
  // The casing's radius is at most H2 less the pressure flange's length.
  if (const auto h2 = c.number("pump_h2"), w2 = flange("pump_dia2"); h2 && w2 && !(*h2 > *w2))
    return host::format("The height H2 ~a must be bigger than ~a, the length of the pressure flange: the casing would "
                        "have no radius !",
                        {Value(*h2), Value(host::shown_length(*w2))});
  // The casing reaches 1 mm into the suction flange and is 2 (A - its length + 1) long.
  if (const auto a = c.number("pump_a1"), w1 = flange("pump_dia1"); a && w1 && !(*a > *w1 - 1))
    return host::format("The distance A ~a must be bigger than ~a, the length of the suction flange less 1: the "
                        "casing would have no length !",
                        {Value(*a), Value(host::shown_length(*w1 - 1))});
  return std::nullopt;
}

bool ready_to_build(Run& r) {
  if (const std::string missing = missing_placement(r); !missing.empty()) {
    host::show_refusal(missing);
    return false;
  }
  if (!directions_frame(r.get("zdir"), r.get("basedir"))) {
    refuse(kAlongZ);
    return false;
  }
  for (const char* var : {"pump_l1", "pump_b1", "pump_hmax", "pump_h", "pump_h2", "pump_a", "pump_a1"})
    if (!fv::number_of(r.get(var))) {
      refuse("Please select a pump from table");
      return false;
    }
  if (auto problem = size_problem(fv::SizeCells(r))) {
    host::show_refusal(*problem);
    return false;
  }
  return flange_type_built(r);
}

namespace {

// What makes one pump's solid: its sizes, both flanges and their colour.
using PumpKey = std::tuple<double, double, double, double, double, double, double, std::string, std::string,
                           fv::FlangeDims, fv::FlangeDims, Value>;

fv::KeptParts<PumpKey>& kept_pumps() {
  static fv::KeptParts<PumpKey> k;
  return k;
}

// The flange of key, or Stop after the message.
fv::FlangeDims flange_dims(Run& r, const std::string& key) {
  const auto& l = r.locals<PumpLocals>();
  std::string refused;
  const auto dims = fv::flange_lookup(l.ftype, key, &refused);
  if (!dims) {
    // One message: the table's refusal of the row, or that it has none.
    if (!refused.empty())
      host::show_refusal(refused);
    else
      refuse("No flange of ~a in the flange table of ~a ~a - the pump is not built !",
             {Value(key), Value(l.standard), r.get("pclass")});
    throw Stop{};
  }
  return *dims;
}

struct PumpSizes {
  double L1, B1, Hmax, H, H2, a, A;
  std::string dia1, dia2;
  fv::FlangeDims flange1, flange2;
};

// The pump at home into the empty part P: its base plate on the workplane at
// the origin with normal x (Z) and u along y (X), as build_pump's frame says.
void pump_at_home(Run& r, Build& b, const Value& P, const PumpSizes& z) {
  const Point3 O{0, 0, 0}, Z{1, 0, 0}, X{0, 1, 0};
  const double L1 = z.L1, B1 = z.B1, Hmax = z.Hmax, H = z.H, H2 = z.H2, a = z.a, A = z.A;
  // Base plate on the pump workplane W1.
  const Value w1 = b.track(b.step([&] { return elan_ui::create_workplane_pt_dir(O, Z, {}, X); }));
  const auto global = [&](const Point3& p) { return oli::sd_vec_xform(p, host::Space::of(w1), host::Space::global()); };
  b.act([&] { ppg_ui::rectangle({L1 / -2, B1 / -2}, {L1 / 2, B1 / 2}); });
  b.act([&] { elan::extrude({.part = P, .wp = w1, .distance = Hmax, .keep_wp = true}); });

  // The flanges, built at the connection points and moved back by their
  // widths so that their sealing faces lie there.
  const Point3 S = global({L1 / 2 - a + A, 0, H});
  const Point3 D = global({L1 / 2 - a, 0, H + H2});
  // Each flange's holes and seam turn with the pump: its u is fixed in the
  // pump's axes (the pressure nozzle's seam meets the flange's there).
  const auto flange = [&](const std::string& key, const fv::FlangeDims& dims, const Point3& at, const Point3& dir,
                          const Point3& u) {
    const Value part = b.track(
        fv::create_nozzle_flange(r.get("pump_owner"), prefix("flange_name", "Flange"), dims, key, at, dir, u));
    colour_faces(b, part);
    const auto w = fv::flange_width(part, at, dir);
    if (!w) throw Stop{};
    b.act([&] { elan::position_pa_translate(part, oli::sd_vec_scale(dir, -1.0), *w); });
    b.act([&] { elan::current_wp(w1); });
    return std::pair{part, *w};
  };
  const auto [f1, wd1] = flange(z.dia1, z.flange1, S, X, Z);
  const auto [f2, wd2] = flange(z.dia2, z.flange2, D, Z, host::cross(X, Z));

  // Casing, shaft, ring and motor turned about the shaft axis (u of W2).
  const Value w2 = b.track(b.step([&] { return elan_ui::create_workplane_pt_dir(global({0, 0, H}), Z, {}, X); }));
  const Point3 s2 = oli::sd_vec_xform(S, host::Space::global(), host::Space::of(w2));
  const Point3 d2 = oli::sd_vec_xform(D, host::Space::global(), host::Space::of(w2));
  const double R = std::min({d2.z - wd2, H, B1 / 2.1});
  const double xs = s2.x - wd1 + 1;
  const double xe = d2.x - (xs - d2.x);
  const auto extrude = [&](Point2 c1, Point2 c2, double dist) {
    b.act([&] { ppg_ui::rectangle(c1, c2); });
    b.act([&] { elan::extrude({.part = P, .wp = w2, .distance = dist, .keep_wp = true}); });
  };
  const auto turn = [&](Point2 c1, Point2 c2) {
    b.act([&] { ppg_ui::rectangle(c1, c2); });
    b.act([&] { elan::turn({.part = P, .wp = w2, .axis = elan::TurnOpts::Axis::U, .angle = 2 * kPi}); });
  };
  extrude({xs, -R}, {xe, R}, -H);                       // casing foot
  turn({xs, 0}, {xe, R});                               // casing
  turn({xe, 0}, {0, 0.3 * R});                          // shaft
  turn({xe / 2, 0}, {xe / 2 - xe / 10, 0.4 * R});       // ring
  turn({0, 0}, {0.8 * (L1 / -2), 0.8 * R});             // motor
  extrude({0, B1 / -2.5}, {-(L1 / 8), B1 / 2.5}, -H);   // motor feet
  extrude({0.8 * (L1 / -2), B1 / -2.5}, {0.8 * (L1 / -2) + L1 / 8, B1 / 2.5}, -H);
  if (R < d2.z) {
    // The pressure nozzle reaches 5 mm into the flange past its weld end.
    const Value edge = oli::sd_edge_name_to_elem("edge1", f2);
    const auto ring = edge.is_nil() ? std::nullopt : oli::sd_inq_geo_props(edge);
    const auto local = edge.is_nil() ? std::nullopt : oli::sd_inq_geo_props(edge, host::Space::of(w2));
    if (!ring || !local) {
      refuse("Cannot find marked edges on Flange to make connection !");
      throw Stop{};
    }
    b.act([&] { ppg_ui::circle({d2.x, 0}, k2::sd_circle_radius(*ring)); });
    b.act([&] {
      elan::extrude({.part = P, .wp = w2, .distance = k2::sd_circle_center(*local).z + 5, .keep_wp = true});
    });
  }
  b.act([&] { elan::delete_3d(w2); });
  b.act([&] { elan::delete_3d(w1); });
  b.act([&, f1 = f1] { elan::unite_3d(P, f1); });
  b.act([&, f2 = f2] { elan::unite_3d(P, f2); });
  b.release(f1);
  b.release(f2);
}

}  // namespace

Value create_pump(Run& r) {
  if (!ready_to_build(r)) return {};
  const Point3 O = *r.get("origin").point3_if();
  const Point3 Z = *oli::sd_vec_normalize(*fv::direction_vector(r.get("zdir")));
  const Point3 X = *oli::sd_vec_normalize(*fv::direction_vector(r.get("basedir")));
  const auto num = [&](const char* var) { return *fv::number_of(r.get(var)); };
  const std::string dia1 = text_of(r.get("pump_dia1")), dia2 = text_of(r.get("pump_dia2"));

  Build b;
  try {
    const PumpSizes z{num("pump_l1"), num("pump_b1"), num("pump_hmax"), num("pump_h"),
                      num("pump_h2"), num("pump_a"),  num("pump_a1"),   dia1,
                      dia2,           flange_dims(r, dia1), flange_dims(r, dia2)};
    const PumpKey key{z.L1, z.B1, z.Hmax, z.H, z.H2, z.a, z.A, z.dia1, z.dia2, z.flange1, z.flange2,
                      host::settings().get("pump_flange_color")};
    // The pump is built at home and moved onto its place: the same solid
    // wherever it stands, built once in a session for each size.
    const Value owner = r.get("pump_owner");
    const std::string name = prefix("pump_name", "Pump");
    Value P;
    if (const fv::KeptGroup* kept = kept_pumps().find(key)) {
      P = b.track(fv::copy_kept_part(
          *kept, [&](const elan_ui::KeptPart& p) { return fv::create_next_part_from(p, owner, name); }));
    } else {
      const fv::KeptBuild record;
      P = b.track(fv::create_next_empty_part_item_inside_assembly(owner, name));
      pump_at_home(r, b, P, z);
      kept_pumps().keep(key, P, record);
    }
    const Value place = b.track(b.step([&] { return elan_ui::create_workplane_pt_dir(O, Z, {}, X); }));
    b.act([&] { fv::move_from_home(P, place); });
    b.act([&] { elan::delete_3d(place); });
    const Value bp_color = host::settings().get("pump_bp_color");
    if (!bp_color.is_nil()) b.act([&] { elan_ui::set_part_inst_color(P, bp_color); });
    fv::attach_fv_attribute(P, "FV_INFO",
                            List{Value("Typ"), Value("PUMP"), Value("Standard"), r.get("normreihe"), Value("Dia1"),
                                 Value(dia1), Value("Dia2"), Value(dia2)});
    b.release(P);
    return P;
  } catch (const Stop&) {
    return {};
  }
}

}  // namespace fv_pump
