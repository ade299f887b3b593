// Flange sizes, body, element marks, width and gasket; see flange_body.hpp.
#include "fv/flange_body.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "fv/parts.hpp"
#include "fv/tables.hpp"
#include "fv/temp_objects.hpp"
#include "host/dialog/guard.hpp"
#include "host/format.hpp"
#include "host/geom/frame.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/nearest.hpp"
#include "host/number.hpp"
#include "host/text.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"

namespace fv {

using host::List;
using host::Point2;
using host::Point3;
using host::SelType;
using host::Value;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr const char* kBaseWp = "Qel_temp_wp";
constexpr const char* kProfileWp = "Qel_temp_wp2";

double rad(double degrees) { return degrees * kPi / 180.0; }

// ---- lookup ----

const Field& key_field(const flange4_all& w) { return w.nom; }
template <class R>
const Field& key_field(const R& w) {
  return w.d1;
}

template <class R>
bool read(const R& row, Field R::*f, double& out) {
  const auto v = table_number(row, f);
  if (!v) return false;
  out = *v;
  return true;
}

// The number of bolt holes: a whole number of at least 1, else the row is refused, fault saying why.
template <class R>
bool read_count(const R& row, Field R::*f, int& out, std::string& fault) {
  double v = 0;
  if (!read(row, f, v)) return false;
  if (!(v >= 1) || v != std::floor(v) || v > 1000) {
    fault = host::format("The flange row ~a has no valid number of bolt holes (~a) !",
                         {Value(std::string(*key_field(row))), Value(v)});
    return false;
  }
  out = static_cast<int>(v);
  return true;
}

bool preferred(const Field& stat) { return stat && oli::sd_string_upcase(*stat) == "S"; }

bool fill(const flange1_all& w, FlangeDims& d, std::string& fault) {
  using R = flange1_all;
  const bool ok = read(w, &R::dy, d.dy) && read(w, &R::t1, d.t1) && read(w, &R::d, d.d) && read(w, &R::dk, d.dk) &&
                  read(w, &R::dt, d.dt) && read(w, &R::h, d.h) && read(w, &R::h1, d.h1) && read(w, &R::f, d.f) &&
                  read(w, &R::u, d.u) && read(w, &R::r, d.r) && read_count(w, &R::nh, d.nh, fault) && read(w, &R::ds, d.ds) &&
                  read(w, &R::dh, d.dh);
  d.has_dy = true;
  d.outerdia = d.dy;
  return ok;
}
bool fill(const flange2_all& w, FlangeDims& d, std::string& fault) {
  using R = flange2_all;
  const bool ok = read(w, &R::d, d.d) && read(w, &R::dt, d.dt) && read(w, &R::f, d.f) && read(w, &R::u, d.u) &&
                  read_count(w, &R::nh, d.nh, fault) && read(w, &R::ds, d.ds) && read(w, &R::dh, d.dh);
  d.outerdia = d.d;
  return ok;
}
bool fill(const flange4_all& w, FlangeDims& d, std::string& fault) {
  using R = flange4_all;
  const bool ok = read(w, &R::dy, d.dy) && read(w, &R::o, d.o) && read(w, &R::c, d.c) && read(w, &R::x, d.x) &&
                  read(w, &R::r, d.r) && read(w, &R::y3, d.y3) && read(w, &R::b3, d.b3) && read(w, &R::r2, d.r2) &&
                  read_count(w, &R::antal, d.nh, fault) && read(w, &R::d, d.ds) && read(w, &R::g, d.dh);
  d.has_dy = true;
  d.outerdia = d.dy;
  return ok;
}
bool fill(const flange5_all& w, FlangeDims& d, std::string& fault) {
  using R = flange5_all;
  const bool ok = read(w, &R::dy, d.dy) && read(w, &R::o, d.o) && read(w, &R::r, d.r) && read(w, &R::c, d.c) &&
                  read(w, &R::u, d.u) && read_count(w, &R::nh, d.nh, fault) && read(w, &R::d, d.ds) && read(w, &R::g, d.dh);
  d.has_dy = true;
  d.outerdia = d.dy;
  return ok;
}


int kind_of_code(int code) {
  if (code == 1) return 0;
  if (code == 2 || code == 3) return 1;
  if (code >= 4 && code <= 8) return 2;
  if (code == 9) return 3;
  return -1;
}

// ---- guarded steps ----

// Runs one construction step; false after a failure (its text shown).
bool step(const std::function<void()>& f) {
  return frame2::guard([&] {
           f();
           return Value(true);
         })
      .ok;
}

List select_in(SelType t, const Value& part) {
  List out;
  frame2::guard_silent([&] {
    out = oli::get_selection_in_part(t, part);
    return Value(true);
  });
  return out;
}

std::optional<host::GeoRecord> geo(const Value& item) { return oli::sd_inq_geo_props(item, host::Space::global()); }

void attach(const Value& item, std::string_view name, const List& kv) { attach_fv_attribute(item, name, kv); }

// The half cross-section (x radial, y along the axis) and its filleted corners.
struct Profile {
  std::vector<Point2> points;
  std::vector<std::pair<Point2, double>> fillets;
};

Profile profile_of(const FlangeDims& m) {
  Profile p;
  if (m.code == kEn1092) {
    const double bore = (m.dy - 2 * m.t1) / 2;
    const Point2 e3{m.dy / 2, m.h1}, e4{m.dk / 2, m.h - m.f};
    p.points = {{bore, 0},
                {m.dy / 2, 0},
                e3,
                e4,
                {m.d / 2, m.h - m.f},
                {m.d / 2, m.h - m.u},
                {m.dt / 2 + m.u * std::tan(rad(45)), m.h - m.u},
                {m.dt / 2, m.h},
                {bore, m.h}};
    p.fillets = {{e3, m.r}, {e4, m.r}};
  } else if (m.code == kDinBlind || m.code == kDinBlindStainless) {
    p.points = {{0, 0},          {m.d / 2, 0}, {m.d / 2, m.f - m.u}, {m.dt / 2 + m.u * std::tan(rad(45)), m.f - m.u},
                {m.dt / 2, m.f}, {0, m.f}};
  } else if (m.code == kAnsiWeldingNeck) {
    const double delx = (m.dy - m.b3 - 1.6) / 2;
    const double dely = delx * std::tan(rad(37.5));
    const double dely2 = (m.y3 - m.c - dely) / 7;
    const Point2 w5{m.x / 2, m.y3 - m.c}, w6{m.o / 2, m.y3 - m.c};
    p.points = {{m.b3 / 2, 0},         {m.b3 / 2 + 1.6, 0},   {m.dy / 2, dely}, {m.dy / 2, dely + dely2}, w5, w6,
                {m.o / 2, m.y3 - 1.6}, {m.r / 2, m.y3 - 1.6}, {m.r / 2, m.y3},  {m.b3 / 2, m.y3}};
    p.fillets = {{w5, m.r2}, {w6, m.r2}};
  }
  return p;
}

// Heights (along the axis) of the sealing face and of the plate's back face,
// and the diameter of the axis circles.
struct Checks {
  double face_z = 0, back_z = 0, axis_dia = 0;
};

Checks checks_of(const FlangeDims& m) {
  if (m.code == kEn1092) return {m.h, m.h - m.f, m.dy};
  if (m.code == kAnsiWeldingNeck) return {m.y3, m.y3 - m.c, m.dy};
  return {m.f, 0, m.d};
}

}  // namespace

double flange_length(const FlangeDims& dims) { return checks_of(dims).face_z; }

std::optional<FlangeDims> flange_lookup(int code, std::string_view key, std::string* fault) {
  const int kind = kind_of_code(code);
  if (kind < 0) return std::nullopt;
  std::optional<FlangeDims> found;
  std::string refused;
  for (const auto& rec : all_flanges()) {
    if (static_cast<int>(rec.index()) != kind) continue;
    bool stop = false;
    std::visit(
        [&](const auto& row) {
          const Field& k = key_field(row);
          if (!k || *k != key) return;
          FlangeDims d;
          d.code = code;
          if (!fill(row, d, refused)) return;  // a row with a field that is no number is skipped
          found = d;
          stop = preferred(row.stat);
        },
        rec);
    if (stop) break;
  }
  if (!found && !refused.empty()) {
    if (fault) *fault = refused;
    else host::show_refusal(refused);
  }
  return found;
}

FittingKey flange_key(std::string_view kind, const FlangeDims& d) {
  return {std::string(kind) + " " + std::to_string(d.code),
          {d.dy, d.t1, d.d, d.dk, d.dt, d.h, d.h1, d.f, d.u, d.r, d.o, d.c, d.x, d.y3, d.b3, d.r2,
           static_cast<double>(d.nh), d.ds, d.dh}};
}

bool flange_code_built(int code) { return code >= 1 && code <= 4; }

std::string flange_not_built_message(int code) {
  if (code == kAnsiBlind) return "Flange ANSI Std Blind - Not ready yet ";
  return "Flange ANSI Types - Not ready yet !";
}

Value screw_size_of_hole(double hole_diameter) {
  // The bolt holes of EN 1092-1 and the bolts the standard puts through them.
  static const std::pair<double, int> ladder[] = {{14, 12}, {18, 16}, {22, 20}, {26, 24}, {30, 27},
                                                  {33, 30}, {36, 33}, {39, 36}, {42, 39}, {48, 45},
                                                  {56, 52}, {62, 56}, {70, 64}, {78, 72}};
  for (const auto& [hole, m] : ladder)
    if (oli::sd_num_equal_p(hole_diameter, hole)) return Value(m);
  return Value("ANSI");
}

std::optional<int> get_a_good_dia(double hole_diameter) {
  static const int sizes[] = {5,  6,  8,  10, 12, 16, 20, 24, 27, 30,  33,  36,  42,  45, 48,
                              52, 56, 60, 64, 68, 72, 76, 80, 90, 100, 110, 125, 140, 160};
  std::optional<int> out;
  for (int s : sizes)
    if (s < hole_diameter) out = s;
  return out;
}

namespace {

// The direction from the axis towards part's seam at centre: the start of
// its largest full circle square to the axis among those nearest centre along
// it with their centres on it (a turned flange's seam lies in its profile's
// plane, along its clock); nullopt when it has none.
std::optional<Point3> seam_at(const Value& part, const Point3& centre, const Point3& axis) {
  Value seam;
  double along = 0, radius = 0;
  const Point3 on_axis = oli::sd_vec_add(centre, axis);
  for (const auto& e : select_in(SelType::Circle3d, part)) {
    const auto g = geo(e);
    if (!g || !oli::sd_vec_colinear_p(g->direction, axis) ||
        !host::position_on_line(k2::sd_circle_center(*g), centre, on_axis))
      continue;
    const double d = std::abs(host::dot(oli::sd_vec_subtract(k2::sd_circle_center(*g), centre), axis));
    const double r = k2::sd_circle_radius(*g);
    const bool nearer = seam.is_nil() || d < along - host::tol::typed;
    if (nearer || (d <= along + host::tol::typed && r > radius)) seam = e, along = nearer ? d : along, radius = r;
  }
  const auto edge = seam.is_nil() ? std::nullopt : oli::sd_inq_edge_geo(seam);
  if (!edge) return std::nullopt;
  const Point3 off = oli::sd_vec_subtract(edge->start, centre);
  return oli::sd_vec_normalize(host::square_part(off, axis));
}

// The clock of nh holes meeting the marked holes of part about the axis
// through centre: of the clocks half a pitch off the hole nearest centre (the
// first in element order), the one nearest the clock part's seam there tells
// (a quarter turn back about the outward normal of its sealing face, as a
// flange is turned), which is part's own clock when it is a flange or a
// flanged part built by the same rule; nullopt when part has no marked hole
// square to the axis.
std::optional<Point3> mating_clock(const Value& part, const Point3& centre, const Point3& axis, int nh,
                                   const Point3& outward) {
  host::Nearest<Point3> nearest;
  for (const auto& e : select_in(SelType::Arc3d, part)) {
    if (oli::sd_inq_item_attribute(e, "FV_SCREW_INFO", "M").is_nil()) continue;
    const auto g = geo(e);
    if (!g || !oli::sd_vec_colinear_p(g->direction, axis)) continue;
    const Point3 c = k2::sd_circle_center(*g);
    nearest.offer(oli::sd_vec_length(oli::sd_vec_subtract(c, centre)), c);
  }
  const auto hole = nearest.best();
  if (!hole || nh <= 0) return std::nullopt;
  const Point3 off = oli::sd_vec_subtract(*hole, centre);
  const auto h = oli::sd_vec_normalize(host::square_part(off, axis));
  if (!h) return std::nullopt;
  const auto seam = seam_at(part, centre, axis);
  const Point3 own = seam ? *oli::sd_vec_rotate(*seam, -kPi / 2, {0, 0, 0}, outward) : *h;
  // The turn from the hole to that clock, rounded to the nearest of the clocks half a pitch off a hole.
  const double pitch = 2 * kPi / nh;
  const double to_own = std::atan2(host::dot(host::cross(*h, own), axis), host::dot(*h, own));
  return oli::sd_vec_rotate(*h, (std::round(to_own / pitch - 0.5) + 0.5) * pitch, {0, 0, 0}, axis);
}

}  // namespace

Point3 flange_clock(const FlangeMate& mate, const Point3& centre, const Point3& axis, int nh) {
  const Point3 a = oli::sd_vec_normalize(axis).value_or(Point3{1, 0, 0});
  const Point3 own = host::geom::Frame::point_normal(centre, a).u();
  std::optional<Point3> clock;
  if (mate.face_to_face && !mate.part.is_nil())
    clock = mating_clock(mate.part, centre, a, nh, oli::sd_vec_normalize(mate.outward.value_or(a)).value_or(a));
  else if (mate.pick)
    clock = oli::sd_vec_normalize(host::square_part(*mate.pick, a));
  // The workplane's own u when the part's clock is that one: the same solid to the last bit.
  if (!clock || (host::dot(*clock, own) > 0 && oli::sd_vec_length(host::cross(*clock, own)) <= host::tol::angle_sine))
    return own;
  return *clock;
}

FlangeBody build_flange_body(const FlangeDims& dims, const Value& part, const Point3& origin, const Point3& axis,
                             std::optional<Point3> u) {
  FlangeBody out;
  const auto unit = oli::sd_vec_normalize(axis);
  if (!flange_code_built(dims.code) || part.is_nil() || !unit) return out;
  const Point3 n = *unit;
  const Value before_wp = oli::sd_inq_curr_wp();
  List arcs_before, cylinders_before;
  const Profile profile = profile_of(dims);
  const Value base = create_temp_wp(kBaseWp, [&](const elan_ui::WpPlace& at) {
    return elan_ui::create_workplane_pt_dir(origin, n, at, u);
  });
  const Value prof = base.is_nil() ? Value() : create_temp_wp(kProfileWp, [&](const elan_ui::WpPlace& at) {
    return elan_ui::create_workplane_norm_wp(origin, at);
  });
  bool ok = !prof.is_nil();
  if (ok) {
    std::vector<Point2> closed = profile.points;
    closed.push_back(profile.points.front());
    ok = step([&] { ppg_ui::polygon(closed); });
    for (const auto& [corner, radius] : profile.fillets)
      if (ok) ok = step([&, radius = radius, corner = corner] { ppg_ui::fillet(radius, corner); });
  }
  if (ok)
    ok = step([&] {
      elan::turn({.part = part,
                  .wp = prof,
                  .axis = elan::TurnOpts::Axis::V,
                  .angle = 2 * kPi,
                  .keep_wp = true,
                  .keep_profile = true});
    });
  if (ok) ok = step([&] { elan::current_wp(base); });
  if (ok) {
    const double pitch = 360.0 / dims.nh;
    double a = pitch / 2;
    for (int k = 0; k < dims.nh && ok; ++k) {
      a += pitch;
      ok = step([&] { ppg_ui::circle({dims.dh / 2 * std::cos(rad(a)), dims.dh / 2 * std::sin(rad(a))}, dims.ds / 2); });
    }
  }
  if (ok) {
    arcs_before = select_in(SelType::Arc3d, part);
    cylinders_before = select_in(SelType::Cylinder, part);
    ok = dims.nh <= 0 || step([&] { elan::punch({.parts = part, .wp = base, .keep_wp = true, .keep_profile = true}); });
  }
  ok = ok && !oli::sd_inq_empty_part_p(part) && k2_ui::check_part(part);
  delete_made(prof);
  delete_made(base);
  if (!before_wp.is_nil())
    frame2::guard_silent([&] {
      elan::current_wp(before_wp);
      return Value(true);
    });
  if (!ok) return out;

  // Marks, on the complete body only.
  const List hole_faces = oli::selection_difference(select_in(SelType::Cylinder, part), cylinders_before);
  out.hole_faces = static_cast<int>(hole_faces.size());
  // A hole that cuts into the rim fillet keeps only an arc on the back face.
  const FlangeMarks marks = mark_flange(dims, part, origin, n,
                                        oli::selection_difference(select_in(SelType::Arc3d, part), arcs_before), true);
  out.sealing_face = marks.sealing_face;
  out.ok = true;
  return out;
}

FlangeMarks mark_flange(const FlangeDims& dims, const Value& part, const Point3& origin, const Point3& axis,
                        const List& hole_edges, bool name_weld_end) {
  FlangeMarks out;
  const auto unit = oli::sd_vec_normalize(axis);
  if (!unit) return out;
  const Point3 n = *unit;
  auto z_of = [&](const Point3& p) { return host::dot(oli::sd_vec_subtract(p, origin), n); };
  const Checks chk = checks_of(dims);
  const List circles = select_in(SelType::Circle3d, part);
  // "edge1": the outer circle of the weld end, the end at the origin.
  Value weld_end;
  double weld_radius = 0;
  if (name_weld_end)
    for (const auto& e : circles)
      if (auto g = geo(e);
          g && oli::sd_vec_equal_p(k2::sd_circle_center(*g), origin) && k2::sd_circle_radius(*g) > weld_radius) {
        weld_radius = k2::sd_circle_radius(*g);
        weld_end = e;
      }
  if (!weld_end.is_nil()) step([&] { elan::define_element_name(weld_end, "edge1"); });

  for (const auto& f : select_in(SelType::Plane, part)) {
    const Value p = oli::sd_get_pnt_on_face(f);
    if (p.is_point3() && oli::sd_num_equal_p(z_of(p.as_point3()), chk.face_z)) {
      attach(f, "FV_FACE_INFO", List{Value("MIRRORFACE"), Value("1")});
      out.sealing_face = f;
      break;
    }
  }

  // One edge per hole: arcs of other circles the holes cut are left out.
  const Value size = screw_size_of_hole(dims.ds);
  std::vector<Point3> marked_centres;
  for (const auto& e : hole_edges) {
    auto g = geo(e);
    if (!g || !oli::sd_num_equal_p(2 * k2::sd_circle_radius(*g), dims.ds) ||
        !oli::sd_num_equal_p(z_of(k2::sd_circle_center(*g)), chk.back_z))
      continue;
    const Point3 c = k2::sd_circle_center(*g);
    if (std::any_of(marked_centres.begin(), marked_centres.end(),
                    [&](const Point3& m) { return oli::sd_vec_equal_p(m, c); }))
      continue;
    marked_centres.push_back(c);
    attach(e, "FV_SCREW_INFO", List{Value("M"), size});
  }
  out.screw_edges = static_cast<int>(marked_centres.size());

  // Only the circles of this flange: on its axis and within its length.
  const double length = chk.face_z;
  auto along_flange = [&](const host::GeoRecord& g) -> std::optional<double> {
    const Point3 c = k2::sd_circle_center(g);
    const double z = z_of(c);
    const Point3 off = oli::sd_vec_subtract(c, oli::sd_vec_add(origin, oli::sd_vec_scale(n, z)));
    if (oli::sd_vec_length(off) > 1e-6 || z < -1e-6 || z > length + 1e-6) return std::nullopt;
    return z;
  };
  for (const auto& e : circles) {
    auto g = geo(e);
    if (!g || !oli::sd_num_equal_p(2 * k2::sd_circle_radius(*g), chk.axis_dia) || !along_flange(*g)) continue;
    attach(e, "FV_ROTATE_INFO", List{Value("Rotaxis"), Value("1")});
    ++out.rotate_circles;
  }
  if (out.rotate_circles > 0) return out;
  // A body united onto the flange that covers its neck (a short valve's ball)
  // leaves no circle of the neck's diameter: the axis is carried by the
  // circles where that body meets the flange, the nearest its weld end.
  std::vector<std::pair<Value, double>> nearest;
  for (const auto& e : select_in(SelType::Arc3d, part)) {
    auto g = geo(e);
    const auto z = g && g->kind == host::GeoRecord::Kind::Circle ? along_flange(*g) : std::nullopt;
    if (!z) continue;
    if (!nearest.empty() && *z < nearest.front().second - host::tol::point) nearest.clear();
    if (nearest.empty() || *z <= nearest.front().second + host::tol::point) nearest.emplace_back(e, *z);
  }
  for (const auto& [e, z] : nearest) attach(e, "FV_ROTATE_INFO", List{Value("Rotaxis"), Value("1")});
  out.rotate_circles = static_cast<int>(nearest.size());
  return out;
}

std::optional<double> flange_width(const Value& part, const Point3& origin, const Point3& dir) {
  const auto n = oli::sd_vec_normalize(dir);
  const List faces = select_in(SelType::Plane, part);
  if (!n || faces.empty()) {
    host::show_refusal("The flange has no planar faces - its width cannot be measured !");
    return std::nullopt;
  }
  double hi = -999999, lo = 999999;
  for (const auto& f : faces) {
    const Value p = oli::sd_get_pnt_on_face(f);
    if (!p.is_point3()) continue;
    const double z = host::dot(oli::sd_vec_subtract(p.as_point3(), origin), *n);
    hi = std::max(hi, z);
    lo = std::min(lo, z);
  }
  return std::abs(hi - lo);
}

// The centre of a face's first bounding circle.
std::optional<Point3> face_circle_center(const Value& face) {
  List edges;
  frame2::guard_silent([&] {
    edges = oli::get_selection_by_face(SelType::Circle3d, face);
    return Value(true);
  });
  if (edges.empty()) return std::nullopt;
  auto g = oli::sd_inq_geo_props(edges.front(), host::Space::global());
  if (!g || g->kind != host::GeoRecord::Kind::Circle) return std::nullopt;
  return k2::sd_circle_center(*g);
}

std::optional<FaceRing> sealing_face_ring(const Value& face) {
  List edges;
  frame2::guard_silent([&] {
    edges = oli::get_selection_by_face(SelType::Circle3d, face);
    return Value(true);
  });
  FaceRing ring;
  bool first = true;
  ring.inner = 9999;
  for (const auto& e : edges) {
    auto g = geo(e);
    if (!g) continue;
    if (first) ring.center = k2::sd_circle_center(*g);
    first = false;
    ring.outer = std::max(ring.outer, k2::sd_circle_radius(*g));
    ring.inner = std::min(ring.inner, k2::sd_circle_radius(*g));
  }
  if (first || ring.inner >= ring.outer) return std::nullopt;
  // Measured radii, snapped: a gasket's sizes and its "D" are alike wherever the flange stands.
  ring.inner = host::snap_measured(ring.inner);
  ring.outer = host::snap_measured(ring.outer);
  return ring;
}

Value build_gasket(const Value& owner, std::string_view prefix, const Value& color, const FaceRing& ring,
                   const Point3& n, double t) {
  const Value before_wp = oli::sd_inq_curr_wp();
  Value wp, part;
  bool ok = step([&] { wp = elan_ui::create_workplane_pt_dir(ring.center, n); }) && step([&] {
              ppg_ui::circle({0, 0}, ring.outer);
            }) &&
            step([&] {
              ppg_ui::circle({0, 0}, ring.inner);
            });
  if (ok) {
    part = create_next_empty_part_item_inside_assembly(owner, prefix);
    ok = !part.is_nil();
  }
  if (ok) ok = step([&] { elan::extrude({.part = part, .wp = wp, .distance = t, .keep_wp = false}); });
  if (ok) wp = Value();  // consumed by the extrusion
  ok = ok && !oli::sd_inq_empty_part_p(part);
  delete_made(wp);
  if (!ok) delete_made(part);
  if (!before_wp.is_nil())
    frame2::guard_silent([&] {
      elan::current_wp(before_wp);
      return Value(true);
    });
  if (!ok) return {};
  if (!color.is_nil()) step([&] { elan_ui::set_part_inst_color(part, color); });
  attach(part, "FV_INFO", List{Value("Typ"), Value("Gasket"), Value("D"), Value(2 * ring.inner)});
  return part;
}

std::optional<Point3> outward_face_normal(const Value& face) {
  const Value p = oli::sd_get_pnt_on_face(face);
  if (!p.is_point3()) return std::nullopt;
  auto proj = oli::sd_proj_pnt_on_face(face, p.as_point3());
  if (!proj) return std::nullopt;
  const Value n = oli::sd_inq_face_pnt_normal(face, proj->u, proj->v);
  if (!n.is_point3()) return std::nullopt;
  return n.as_point3();
}

List marked_faces(const Value& part) {
  List out;
  for (const auto& f : select_in(SelType::Plane, part))
    if (!oli::sd_inq_item_attribute(f, "FV_FACE_INFO", "MIRRORFACE").is_nil()) out.push_back(f);
  return out;
}

}  // namespace fv
