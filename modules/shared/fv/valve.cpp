#include "fv/valve.hpp"

#include <cmath>
#include <algorithm>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "fv/kept_parts.hpp"
#include "fv/parts.hpp"
#include "fv/tracked_build.hpp"
#include "fv/typed_sizes.hpp"
#include "host/dialog/guard.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/ui.hpp"
#include "host/tree.hpp"
#include "host/vec.hpp"

namespace fv {

using host::List;
using host::Point2;
using host::Point3;
using host::Value;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kStemRadius = 10;   // stem of handwheel and lever
constexpr double kStemInset = 5;     // the stem starts this far inside the centre body
// The handwheel's rim tube stands a tube radius inside its diameter: across the
// wheel lie four tube radii, and less would cross the wheel's axis.
constexpr double kRimTubes = 4;

// ---- the lever outline ----

struct Lever {
  double s = 0;  // top of the stem, along u
  double l = 0;  // outer face of the lever's end piece, along u
  std::vector<Point2> outline;  // P1..P8
};

Lever lever_of(const ActuatorSizes& a, double body_rad) {
  Lever lv;
  const double w = a.d, h = a.h, p = a.bar;
  lv.l = h - p;
  lv.s = body_rad + (h - body_rad) / 2;
  const double q = (w / 2) / 4;
  const Point2 p2{lv.s, q}, p3{lv.l - 5, w / 2 - q};
  const Point2 e{p3.x - p2.x, p3.y - p2.y};
  const Point2 n{-e.y, e.x};
  double theta = std::acos(std::clamp(n.y / std::hypot(n.x, n.y), -1.0, 1.0));
  if (theta > kPi) theta = kPi - theta;
  const double k = 5 * std::tan(theta);
  lv.outline = {{lv.s, -20},      p2, p3, {lv.l - 5, w / 2}, {lv.l, w / 2}, {lv.l, w / 2 - q - k},
                {lv.s + 5, q - k}, {lv.s + 5, -20}};
  return lv;
}

double cross(const Point2& o, const Point2& a, const Point2& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

bool segments_cross(const Point2& a, const Point2& b, const Point2& c, const Point2& d) {
  const double d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// A closed outline whose edges meet only at shared corners, enclosing area
// counter-clockwise or clockwise alike.
bool simple_outline(const std::vector<Point2>& pts) {
  const std::size_t n = pts.size();
  double area = 0;
  for (std::size_t i = 0; i < n; ++i) area += cross({0, 0}, pts[i], pts[(i + 1) % n]);
  if (std::abs(area) < 1e-6) return false;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1) continue;
      if (segments_cross(pts[i], pts[(i + 1) % n], pts[j], pts[(j + 1) % n])) return false;
    }
  return true;
}

std::string num(double v) { return host::to_display(Value(v)); }
// A limit the sizes must pass, as the dialog shows a length.
std::string limit(double v) { return host::shown_length(v); }

// ---- one build ----

using Stop = BuildStop;

class Build : public TrackedBuild {
public:
  // A helper part at the root under a free name from prefix; it becomes current.
  Value helper_part(std::string_view prefix) {
    const Value root = oli::sd_pathname_to_obj("/");
    const std::string name = oli::sd_gen_obj_basename(root, prefix);
    return track(step([&] { return elan_ui::create_part(root, name); }));
  }
};

void turn_u(Build& b, const Value& part, const Value& wp, bool keep_profile) {
  b.act([&] {
    elan::turn({.part = part, .wp = wp, .axis = elan::TurnOpts::Axis::U, .angle = 2 * kPi, .keep_wp = true,
                .keep_profile = keep_profile});
  });
}

void extrude(Build& b, const Value& part, const Value& wp, double d,
             elan::Direction dir = elan::Direction::PlusW) {
  b.act([&] { elan::extrude({.part = part, .wp = wp, .distance = d, .direction = dir, .keep_wp = true}); });
}

void half_disc(Build& b, double r) {
  b.act([&] {
    ppg_ui::arc_center({0, 0}, {r, 0}, {-r, 0});
    ppg_ui::line({r, 0}, {-r, 0});
  });
}

void move_wp(Build& b, const Value& wp, double d) {
  b.act([&] { elan::position_wp_translate_w(wp, d); });
}

// The global point of (u, v) on the workplane.
Point3 on_wp(const Value& wp, double u, double v) {
  const Point3 o = oli::sd_inq_wp_origin(wp).as_point3();
  const Point3 du = oli::sd_inq_wp_u_dir(wp).as_point3(), dv = oli::sd_inq_wp_v_dir(wp).as_point3();
  return {o.x + u * du.x + v * dv.x, o.y + u * du.y + v * dv.y, o.z + u * du.z + v * dv.z};
}

// Five rotated share copies of the first spoke, each from the one before,
// 60 degrees apart about a-b: six spokes in all.
List spokes_about(Build& b, const Value& first, const Point3& a, const Point3& axis_end) {
  const Value root = oli::sd_pathname_to_obj("/");
  List spokes{first};
  Value source = first;
  for (int i = 0; i < 5; ++i) {
    const std::string name = oli::sd_gen_obj_basename(root, "Speiche_");
    elan_ui::Placing turn;
    turn.kind = elan_ui::Placing::Kind::Rotate;
    turn.a = a;
    turn.b = axis_end;
    turn.value = 60 * kPi / 180;
    source = b.track(b.step([&] { return elan_ui::create_share(source, root, name, turn); }));
    spokes.push_back(source);
  }
  return spokes;
}

// Handwheel: rim, stem and six spokes about the stem axis (u), the first spoke
// along +w. Answers the rim part holding all of it.
Value handwheel(Build& b, const Value& wp, const ActuatorSizes& s, double body_rad) {
  const double h = s.h, d = s.d, r = s.bar;
  b.act([&] { ppg_ui::circle({h - r, d / 2 - r}, r); });
  const Value rim = b.helper_part("qel_wheel");
  turn_u(b, rim, wp, false);
  const Value stem = b.helper_part("qel_stange");
  b.act([&] { ppg_ui::rectangle({body_rad - kStemInset, 0}, {h, kStemRadius}); });
  turn_u(b, stem, wp, false);
  b.act([&] { ppg_ui::circle({h - r, 0}, r); });
  const Value spoke = b.helper_part("qel_speiche");
  const Point3 a = oli::sd_inq_wp_origin(wp).as_point3();
  const Point3 u = oli::sd_inq_wp_u_dir(wp).as_point3();
  extrude(b, spoke, wp, d / 2 - r);
  List tools = spokes_about(b, spoke, a, {a.x + u.x, a.y + u.y, a.z + u.z});
  // One union: the host builds a wheel's tangent contacts together.
  tools.push_back(stem);
  b.act([&] { elan::unite_3d(rim, Value(tools)); });
  return rim;
}

// Lever handle: a stem along u, a bent flat lever along the valve axis and a
// grip with blue planar faces. Answers the stem part holding all of it.
Value lever_handle(Build& b, const Value& wp, const ActuatorSizes& s, double body_rad) {
  const Lever lv = lever_of(s, body_rad);
  const double w = s.d;
  const Value stem = b.helper_part("qel_stange");
  b.act([&] { ppg_ui::rectangle({body_rad - kStemInset, 0}, {lv.s, kStemRadius}); });
  turn_u(b, stem, wp, false);
  b.act([&] { ppg_ui::rectangle({lv.l - 6, -15}, {lv.l + 1, 15}); });
  const Value grip = b.helper_part("qel_speiche");
  extrude(b, grip, wp, w / 2);
  b.act([&] { elan::position_pa_translate_wp(grip, elan::WpAxis::W, w / 2); });
  for (const Value& face : oli::get_selection_in_part(host::SelType::Plane, grip))
    b.act([&] { elan::set_face_color(face, Value(Point3{0, 0, 1})); });
  std::vector<Point2> closed = lv.outline;
  closed.push_back(closed.front());
  b.act([&] { ppg_ui::polygon(closed); });
  const Value lever = b.helper_part("qel_zpart");
  extrude(b, lever, wp, 12.5, elan::Direction::BothSides);
  b.act([&] { elan::position_pa_rotate_wp_u(lever, kPi / 2); });
  b.act([&] { elan::unite_3d(stem, Value(List{lever, grip})); });
  return stem;
}

// Gearbox: a block from the axis to h, a stem with a hub leaving it sideways
// (-v), and a wheel of rim and six spokes about an axis parallel to v. Answers
// the block part holding all of it.
Value gearbox(Build& b, const Value& wp, const ActuatorSizes& s, double body_rad) {
  const double h = s.h, d = s.d, x = s.x, p = s.bar, r = body_rad;
  b.act([&] { ppg_ui::rectangle({0, -r / 2}, {h, r / 2}); });
  const Value box = b.helper_part("qel_box");
  extrude(b, box, wp, r / 2, elan::Direction::BothSides);
  b.act([&] { ppg_ui::circle({h - p, 0}, p); });
  const Value stem = b.helper_part("qel_stange");
  const Point3 p0 = oli::sd_inq_wp_origin(wp).as_point3();
  const Point3 u = oli::sd_inq_wp_u_dir(wp).as_point3();
  extrude(b, stem, wp, x - p);
  b.act([&] { ppg_ui::circle({h - p, 0}, 2 * p); });
  const Value hub = b.helper_part("qel_temp");
  extrude(b, hub, wp, 10);
  b.act([&] { elan::position_pa_translate_wp(hub, elan::WpAxis::W, x - p); });
  for (const Value& part : {stem, hub})
    b.act([&] { elan::position_pa_rotate(part, p0, {p0.x + u.x, p0.y + u.y, p0.z + u.z}, kPi / 2); });
  const Point3 a0 = on_wp(wp, h - p, 0), a1 = on_wp(wp, h - p, 10);
  b.act([&] { ppg_ui::circle({(h - p) + d / 2, -(x - p)}, p); });
  const Value wheel = b.helper_part("qel_wheel");
  b.act([&] {
    elan::turn({.part = wheel, .wp = wp, .axis = elan::TurnOpts::Axis::TwoPoints, .a = a0, .b = a1,
                .angle = 2 * kPi, .keep_wp = true});
  });
  b.act([&] { ppg_ui::circle({0, 0}, p); });
  const Value spoke = b.helper_part("qel_speiche");
  // The spokes reach the rim's tube centre, as the handwheel's do: a rod of the
  // tube's radius that only touches the tube's inner equator meets it
  // tangentially, and such a union depends on the last digits of the placement.
  extrude(b, spoke, wp, d / 2);
  b.act([&] { elan::position_pa_translate_wp(spoke, elan::WpAxis::V, -(x - p)); });
  b.act([&] { elan::position_pa_translate_wp(spoke, elan::WpAxis::U, h - p); });
  List tools = spokes_about(b, spoke, a0, a1);
  // One union: the host builds a wheel's tangent contacts together.
  tools.push_back(stem);
  tools.push_back(hub);
  b.act([&] { elan::unite_3d(wheel, Value(tools)); });
  b.act([&] { elan::unite_3d(box, wheel); });
  return box;
}

}  // namespace

double valve_body_radius(double dy, double length) {
  const double r = (length / 2) / 3;
  return r < dy / 2 + dy / 8 ? (dy / 2) * 1.3 : r;
}

double ball_reach_length(double dy, double radius) {
  const double ball = valve_body_radius(dy, 0);
  return ball > radius ? 2 * std::sqrt(ball * ball - radius * radius) : 0;
}

std::optional<std::string> ball_length_problem(double length, double shortest, std::string_view does) {
  if (!(length + host::tol::numeric < shortest)) return std::nullopt;
  // Rounded up: the length printed is one that holds the ball.
  return host::format("The valve length ~a lets its ball ~a: it must be at least ~a - no valve is built !",
                      {Value(length), Value(std::string(does)), Value(host::shown_length(std::ceil(shortest * 100) / 100))});
}

std::optional<std::string> body_length_problem(double dy, double length) {
  // Nearer the end circles the ball leaves them a ring that typed positions cannot tell from none.
  return ball_length_problem(length, ball_reach_length(dy, dy / 2 - host::tol::typed), "cover the end circles");
}

std::optional<std::string> actuator_size_problem(ValveActuator a, const KnownActuatorSizes& s,
                                                 std::optional<double> body_rad) {
  const double p = s.bar;
  if (s.h && (!(*s.h > 0) || !std::isfinite(*s.h))) return "The height H must be bigger than 0 !";
  // The least height H at which the actuator stands clear of the body, and what would sink below it.
  std::optional<double> least;
  const char* sinks = "";
  switch (a) {
    case ValveActuator::Handwheel:
      if (s.d && !(*s.d > kRimTubes * p))
        return "The wheel diameter " + num(*s.d) + " must be bigger than " + limit(kRimTubes * p) + " !";
      // The rim and spokes (tubes of radius p about the height H - p) stand above the body's top.
      if (body_rad) least = *body_rad + 2 * p;
      sinks = "the wheel would sink into the valve body";
      break;
    case ValveActuator::Gearbox:
      if (s.d && !(*s.d > 2 * p)) return "The wheel diameter " + num(*s.d) + " must be bigger than " + limit(2 * p) + " !";
      if (s.x && !(*s.x > p)) return "The wheel distance X " + num(*s.x) + " must be bigger than " + limit(p) + " !";
      if (s.h && !(*s.h > p)) return "The height H " + num(*s.h) + " must be bigger than " + limit(p) + " !";
      if (body_rad) {
        // The block rises above the body's top; the wheel (a disc of radius
        // D/2 + p about the height H - p, from X - 2p to X beside the middle
        // plane) stands out of it, unless it stands wholly beside it.
        least = *body_rad;
        if (s.d && s.x && *s.x - 2 * p < *body_rad) {
          const double beside = std::max(0.0, *s.x - 2 * p);
          least = std::max(*least, 2 * p + *s.d / 2 + std::sqrt(*body_rad * *body_rad - beside * beside));
        }
      }
      sinks = "the gearbox would sink into the valve body";
      break;
    case ValveActuator::Handle: {
      if (s.d && !(*s.d > 0)) return "The handle length " + num(*s.d) + " must be bigger than 0 !";
      if (!s.h || !s.d || !body_rad) break;
      const ActuatorSizes all{*s.h, *s.d, 0, p};
      const Lever lv = lever_of(all, *body_rad);
      if (!(lv.l - 5 > lv.s + 5) || !simple_outline(lv.outline))
        return "The handle height " + num(*s.h) + " and length " + num(*s.d) + " give a self-crossing lever !";
      break;
    }
  }
  if (s.h && least && !(*s.h > *least))
    return "The height H " + num(*s.h) + " must be bigger than " + limit(*least) + ": " + sinks + " !";
  return std::nullopt;
}

std::optional<std::string> actuator_size_problem(ValveActuator a, const ActuatorSizes& s, double body_rad) {
  return actuator_size_problem(a, KnownActuatorSizes{s.h, s.d, s.x, s.bar}, body_rad);
}

std::optional<std::string> valve_size_problem(const ValveSpec& v) {
  if (auto problem = pipe_size_problem(v.dy, v.t)) return problem;
  if (!(std::isfinite(v.length) && v.length > 0)) return "The valve length must be greater than 0 !";
  if (auto problem = body_length_problem(v.dy, v.length)) return problem;
  if (!oli::sd_vec_normalize(v.direction)) return "The valve direction is not defined !";
  return actuator_size_problem(v.actuator, v.sizes, valve_body_radius(v.dy, v.length));
}

namespace {

// The valve's pipe piece with its centre body, turned about x from their
// outline above the axis: the ends at x0 and x1 of radius ro, the balls of
// radius r about c1 and c2 on the axis (one ball when they are equal) joined
// by the capsule's cylinder; each ball meets the pipe where its circle
// crosses radius ro.
void turned_body(Build& b, const Value& part, double x0, double x1, double ro, double r, double c1, double c2) {
  const Value root = oli::sd_pathname_to_obj("/");
  const Value wp = b.track(b.step([&] {
    return elan_ui::create_workplane_pt_dir({0, 0, 0}, {0, 0, 1},
                                            {.name = oli::sd_gen_obj_basename(root, "Qel_temp_wp"), .owner = {}});
  }));
  const double reach = std::sqrt(r * r - ro * ro);
  const Point2 left{c1 - reach, ro}, right{c2 + reach, ro};
  b.act([&] {
    ppg_ui::line({x0, 0}, {x1, 0});
    ppg_ui::line({x1, 0}, {x1, ro});
    ppg_ui::line({x1, ro}, right);
    if (c1 == c2) {
      ppg_ui::arc_center({c2, 0}, right, left);
    } else {
      ppg_ui::arc_center({c2, 0}, right, {c2, r});
      ppg_ui::line({c2, r}, {c1, r});
      ppg_ui::arc_center({c1, 0}, {c1, r}, left);
    }
    ppg_ui::line(left, {x0, ro});
    ppg_ui::line({x0, ro}, {x0, 0});
  });
  turn_u(b, part, wp, false);
}

// Names the pipe piece's end circles "edge1" (at x0) and "edge2" (at x1).
void name_ends(Build& b, const Value& part, double x0, double x1) {
  Value ends[2];
  for (const Value& c : oli::get_selection_in_part(host::SelType::Circle3d, part)) {
    const auto g = oli::sd_inq_geo_props(c);
    if (!g) continue;
    const double x = k2::sd_circle_center(*g).x;
    if (std::abs(x - x0) <= host::tol::point && ends[0].is_nil()) ends[0] = c;
    if (std::abs(x - x1) <= host::tol::point && ends[1].is_nil()) ends[1] = c;
  }
  if (ends[0].is_nil() || ends[1].is_nil()) {
    host::show_refusal("The valve body has no two end circles to name !");
    throw Stop{};
  }
  b.act([&] { elan::define_element_name(ends[0], "edge1"); });
  b.act([&] { elan::define_element_name(ends[1], "edge2"); });
}

// A valve or an actuator of equal sizes is built once and copied.
using ActuatorKey = std::tuple<ValveActuator, double, double, double, double, double>;  // sizes, body radius
using ValveKey = std::tuple<ValveActuator, double, double, double, double, double, double, double>;  // + dy, t, L

KeptParts<ActuatorKey>& kept_actuators() {
  static KeptParts<ActuatorKey> k;
  return k;
}
KeptParts<ValveKey>& kept_valves() {
  static KeptParts<ValveKey> k;
  return k;
}

// The actuator at home (stem along u from the origin), as a helper part.
Value actuator_at_home(Build& b, const ValveSpec& v, double body_rad) {
  const ActuatorKey key{v.actuator, v.sizes.h, v.sizes.d, v.sizes.x, v.sizes.bar, body_rad};
  const Value root = oli::sd_pathname_to_obj("/");
  if (const KeptGroup* kept = kept_actuators().find(key))
    return b.track(copy_kept_part(*kept, [&](const elan_ui::KeptPart& p) {
      return b.step([&] { return elan_ui::create_part_from(p, root, oli::sd_gen_obj_basename(root, "qel_wheel")); });
    }));
  const KeptBuild record;
  const Value home = b.track(b.step([&] {
    return elan_ui::create_workplane_pt_dir({0, 0, 0}, {1, 0, 0},
                                            {.name = oli::sd_gen_obj_basename(root, "Qel_temp_wp"), .owner = {}});
  }));
  Value actuator;
  switch (v.actuator) {
    case ValveActuator::Handwheel: actuator = handwheel(b, home, v.sizes, body_rad); break;
    case ValveActuator::Handle: actuator = lever_handle(b, home, v.sizes, body_rad); break;
    case ValveActuator::Gearbox: actuator = gearbox(b, home, v.sizes, body_rad); break;
  }
  kept_actuators().keep(key, actuator, record);
  return actuator;
}

// The valve at home: from the origin along x, the actuator along the home
// workplane's u axis, in part.
void valve_at_home(Build& b, const ValveSpec& v, const Value& part) {
  const double dy = v.dy, len = v.length;
  const Value root = oli::sd_pathname_to_obj("/");
  const Value wp = b.track(b.step([&] {
    return elan_ui::create_workplane_pt_dir({0, 0, 0}, {1, 0, 0},
                                            {.name = oli::sd_gen_obj_basename(root, "Qel_temp_wp"), .owner = {}});
  }));
  const double ro = dy / 2, body_rad = valve_body_radius(dy, len);
  const bool ball = (len / 2) / 3 < dy / 2 + dy / 8;
  // Centres of the balls: one ball in the middle, or a capsule's two.
  const double c1 = ball ? len / 2 : len / 4 + body_rad, c2 = ball ? len / 2 : c1 + body_rad;
  if (c1 - body_rad >= 0 && c2 + body_rad <= len) {
    // Pipe piece and centre body in one turn of their outline: no union.
    turned_body(b, part, 0, len, ro, body_rad, c1, c2);
    name_ends(b, part, 0, len);
    move_wp(b, wp, len / 2);
  } else {
    // A ball longer than the valve bulges out of its end faces: united.
    b.act([&] { ppg_ui::circle({0, 0}, ro); });
    extrude(b, part, wp, len);
    name_ends(b, part, 0, len);
    move_wp(b, wp, len / 2);
    half_disc(b, body_rad);
    turn_u(b, part, wp, false);
  }

  // The actuator is built at the origin along x and moved onto the body: its
  // own unions (spokes of the rim's tube radius) then see the same numbers
  // for every body, and a rigid motion of a solid is exact.
  const Value actuator = actuator_at_home(b, v, body_rad);
  b.act([&] { elan::position_pa_translate(actuator, {1, 0, 0}, len / 2); });
  b.act([&] { elan::current_wp(wp); });
  try {
    b.act([&] { elan::unite_3d(part, actuator); });
  } catch (const Stop&) {
    // The kernel's reason names its own checks; the designer needs the size to change.
    host::show_refusal("The actuator at height H " + num(v.sizes.h) + " cannot be joined to the valve body (radius " +
                       limit(body_rad) + "): choose another height H !");
    throw;
  }
  b.act([&] { ppg_ui::circle({0, 0}, (dy - 2 * v.t) / 2); });
  b.act([&] { elan::punch({.parts = part, .wp = wp, .keep_wp = false}); });
  if (!k2_ui::check_part(part)) {
    host::show_refusal("The valve is not a valid solid and is not kept !");
    throw Stop{};
  }
}

}  // namespace

void forget_kept_valves() {
  kept_actuators().clear();
  kept_valves().clear();
}

Value build_valve(const ValveSpec& v) {
  if (auto problem = valve_size_problem(v)) {
    host::show_refusal(*problem);
    return {};
  }
  try {
    Build b;
    b.act([] { ppg_ui::geometry_mode(Value::kw("real")); });
    const Value root = oli::sd_pathname_to_obj("/");
    // Its workplane gives the valve's axes (the actuator stands along u).
    const Value wp = b.track(b.step([&] {
      return elan_ui::create_workplane_pt_dir(v.origin, v.direction,
                                              {.name = oli::sd_gen_obj_basename(root, "Qel_temp_wp"), .owner = {}},
                                              v.clock);
    }));
    // The whole valve is built at home and moved onto its place: a valve of
    // the same sizes is then the same solid wherever it stands, and is built
    // once in a session.
    const ValveKey key{v.actuator, v.sizes.h, v.sizes.d, v.sizes.x, v.sizes.bar, v.dy, v.t, v.length};
    const std::string name = oli::sd_gen_obj_basename(v.owner, v.name_prefix);
    Value part;
    if (const KeptGroup* kept = kept_valves().find(key)) {
      part = b.track(copy_kept_part(
          *kept, [&](const elan_ui::KeptPart& p) { return b.step([&] { return elan_ui::create_part_from(p, v.owner, name); }); }));
    } else {
      const KeptBuild record;
      part = b.track(b.step([&] { return elan_ui::create_part(v.owner, name); }));
      valve_at_home(b, v, part);
      kept_valves().keep(key, part, record);
    }
    b.act([&] { move_from_home(part, wp); });
    b.release(part);
    return part;
  } catch (const Stop&) {
    return {};
  }
}

bool rotate_valve(const Value& part, const Point3& origin, const Point3& axis, double angle) {
  return frame2::guard([&] {
           elan::position_pa_rotate(part, origin, {origin.x + axis.x, origin.y + axis.y, origin.z + axis.z}, angle);
           return Value(true);
         }).ok;
}

}  // namespace fv
