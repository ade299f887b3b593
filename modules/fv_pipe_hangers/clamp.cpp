// The clamp builder of the four hanger and rod commands: the profile of one
// clamp half on a workplane across the pipe, the two halves with their bolt
// holes and marks in a holder assembly, and for the vertical supports the
// bolt, the rod and the spring body.
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "fv/kept_parts.hpp"
#include "fv/parts.hpp"
#include "fv/plant_parts.hpp"
#include "hangers.hpp"
#include "steps.hpp"
#include "host/dialog/guard.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/number.hpp"
#include "host/registry.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"

namespace fv_pipe_hangers {

using host::List;
using host::Point2;
using host::Point3;
using host::Value;

bool alive(const Value& v) {
  const host::Handle h = host::handle_of(v);
  return h.valid() && host::model().alive(h);
}

std::optional<double> number_of(const Value& v) {
  return v.is_number() ? std::optional<double>(v.as_number()) : std::nullopt;
}

namespace {

const char* const kBadData = "Data given doesnt make sense !";
// The rod's shank and the half length of its eye round the bolt, which
// leaves 2 to each lug of the clamp.
constexpr double kShankRadius = 5;
// The union of shank and eye fails while the shank stands less than about 0.0025 out of the eye's faces.
constexpr double kLeastShankSliver = 3 * host::tol::typed;
double eye_half(double gap) { return std::min(10.0, gap / 2 - 2); }
const char* const kBadProfile = "2D Geometry is not valid for extrusion !";

std::string setting(const char* name, const char* fallback) { return host::settings().text(name, fallback); }

// The two crossings of the construction line at height v with the
// construction circle of radius rad, in the host's order or, when by_u, the
// one of negative u first; a pair other than two ends the build.
std::pair<Point2, Point2> crossings(Steps& s, const Value& wp, double rad, double v, bool by_u) {
  const Value circ = s.step([&] { return ppg_ui::c_circle({0, 0}, rad); });
  const Value line = s.step([&] { return ppg_ui::c_line_inf_horizontal(v); });
  const List pts = oli::sd_inq_edge_edge_int_pts(line, circ, host::Space::of(wp));
  if (pts.size() != 2 || !pts[0].is_point3() || !pts[1].is_point3()) throw Stop{kBadData};
  std::pair<Point2, Point2> out{oli::sd_gpnt3d_to_2d(pts[0].as_point3()), oli::sd_gpnt3d_to_2d(pts[1].as_point3())};
  if (by_u && out.first.x > out.second.x) std::swap(out.first, out.second);
  return out;
}

// Draws the filleted profile of one clamp half on the current workplane wp.
// With second_lug_plus_u the second lug (the rod's) runs towards +u.
ClampProfile draw_profile(Steps& s, const Value& wp, double radius, const ClampSizes& z, bool vertical,
                          bool second_lug_plus_u) {
  ClampProfile p;
  const double userad1 = radius + 1, userad2 = userad1 + z.thickness;
  s.act([] { ppg_ui::geometry_mode(Value::kw("construction")); });
  std::tie(p.inner1, p.p8) = crossings(s, wp, userad1, z.gap / 2, second_lug_plus_u);
  const bool first_left = p.inner1.x < 0;
  const Point2 shift1{first_left ? -z.a1 : z.a1, 0}, vec2{first_left ? z.a2 : -z.a2, 0}, lift{0, z.thickness};
  p.lugend1 = oli::sd_vec_add(p.inner1, shift1);
  p.p7 = oli::sd_vec_add(p.p8, vec2);
  p.lugtop1 = oli::sd_vec_add(p.lugend1, lift);
  p.p6 = oli::sd_vec_add(p.p7, lift);
  std::tie(p.outer1, p.p5) = crossings(s, wp, userad2, z.gap / 2 + z.thickness, second_lug_plus_u);
  s.act([] { ppg_ui::geometry_mode(Value::kw("real")); });
  s.act([&] { ppg_ui::polygon({p.inner1, p.lugend1, p.lugtop1, p.outer1}); });
  s.act([&] { ppg_ui::polygon({p.p5, p.p6, p.p7, p.p8}); });
  p.holes.push_back(oli::sd_vec_scale(oli::sd_vec_add(p.inner1, p.lugend1), 0.5).x);
  if (vertical) {
    // Two bolts on the second lug, 0.33 and 0.66 of its length from its end.
    const Point2 d = oli::sd_vec_scale(oli::sd_vec_subtract(p.p8, p.p7), 0.33);
    p.holes.push_back(oli::sd_vec_add(p.p7, d).x);
    p.holes.push_back(oli::sd_vec_add(p.p7, oli::sd_vec_scale(d, 2)).x);
  } else {
    p.holes.push_back(oli::sd_vec_scale(oli::sd_vec_add(p.p7, p.p8), 0.5).x);
  }
  s.act([&] { ppg_ui::arc_3pos(p.inner1, p.p8, {0, userad1}); });
  s.act([&] { ppg_ui::arc_3pos(p.outer1, p.p5, {0, userad2}); });
  p.filrad = z.a1 / 10 < 5 ? z.a1 / 10 : 5;
  for (const Point2& c : {p.outer1, p.p5}) s.act([&] { ppg_ui::fillet(p.filrad, c); });
  for (const Point2& c : {p.inner1, p.p8}) s.act([&] { ppg_ui::fillet(p.filrad + z.thickness, c); });
  if (!oli::sd_basic_wp_profile_check_p(wp)) throw Stop{kBadProfile};
  return p;
}

// Where the rod of a vertical support runs: straight up from the pipe when it
// hangs, straight down when it supports; nullopt on a vertical pipe, where the
// profile workplane's own quarter turn decides.
std::optional<Point3> rod_direction(const Point3& axis, bool hanging) {
  if (vertical_pipe(axis)) return std::nullopt;
  const auto up = oli::sd_vec_normalize(host::square_part(Point3{0, 0, 1}, axis));
  if (!up) return std::nullopt;
  return hanging ? *up : oli::sd_vec_scale(*up, -1);
}

// The u of a support's place: along the rod of a vertical support, else the
// support's clock (level on a pipe that is not vertical, so that the first
// half of a horizontal one lies above the pipe).
Point3 place_u(const Point3& axis, const std::optional<Point3>& toward, const std::optional<Point3>& rod) {
  return rod ? *rod : support_clock(axis, toward);
}

void extrude(Steps& s, const Value& part, const Value& wp, double d, elan::Direction dir) {
  s.act([&] { elan::extrude({.part = part, .wp = wp, .distance = d, .direction = dir, .keep_wp = true}); });
}

void circles(Steps& s, const std::vector<double>& us, double rad) {
  for (double u : us) s.act([&] { ppg_ui::circle({u, 0}, rad); });
}

// The bolt through the second lugs, the rod (eye round the bolt and shank
// running away from the pipe on the lug's side) and, for hangers, the spring.
void build_hanging_parts(Steps& s, const Value& holder, const Value& wp, const ClampProfile& p, const ClampSizes& z,
                         bool spring) {
  const double at = p.holes[1];
  circles(s, {at}, z.bolt_dia / 2);
  const Value bolt = fv::create_next_empty_part_item_inside_assembly(holder, setting("clamp_bolt_name", "Bolt"));
  if (!alive(bolt)) throw Stop{};
  extrude(s, bolt, wp, z.gap / 2 + z.thickness + 20, elan::Direction::BothSides);
  circles(s, {at}, z.bolt_dia / 2 + 1);
  circles(s, {at}, z.bolt_dia / 2 + 10);
  const Value rod = fv::create_next_empty_part_item_inside_assembly(holder, setting("holder_stange_name", "Rod"));
  if (!alive(rod)) throw Stop{};
  extrude(s, rod, wp, eye_half(z.gap), elan::Direction::BothSides);
  const Point3 eye = oli::sd_vec_xform(Point3{at, 0, 0}, host::Space::of(wp), host::Space::global());
  const Value u = oli::sd_inq_wp_u_dir(wp);
  Point3 dir = u.is_point3() ? u.as_point3() : Point3{1, 0, 0};
  if (at < 0) dir = oli::sd_vec_scale(dir, -1);  // toward the lug, away from the pipe
  const Point3 start = oli::sd_vec_add(eye, oli::sd_vec_scale(dir, z.bolt_dia / 2 + 2));
  // Clocked along the pipe (the turned workplane's v), as the clamp itself is.
  const Value v = oli::sd_inq_wp_v_dir(wp);
  const Point3 along = v.is_point3() ? v.as_point3() : Point3{1, 0, 0};
  const Value rodwp = s.track(s.step([&] { return elan_ui::create_workplane_pt_dir(start, dir, {}, along); }));
  circles(s, {0}, kShankRadius);
  extrude(s, rod, rodwp, z.stange_len, elan::Direction::PlusW);
  if (spring) {
    circles(s, {0}, z.spring_dia / 2);
    const Value body =
        fv::create_next_empty_part_item_inside_assembly(holder, setting("holder_spring_name", "Spring"));
    if (!alive(body)) throw Stop{};
    extrude(s, body, rodwp, z.spring_len, elan::Direction::PlusW);
    s.act([&] { elan::position_pa_translate(body, dir, 200); });
  }
}

// FV_INFO, colour and the FV_FACE marks of the two end faces of one half.
void mark_half(Run& r, const Value& half, const Point3& foot, const Point3& axis, double width, double userad2) {
  const SupportLocals& l = r.locals<SupportLocals>();
  List info{Value("Typ"), Value(l.kind->typ), Value("Dir"), Value(r.get("hanging-p").truthy() ? 1 : 0)};
  if (l.kind->springs) {
    info.push_back(Value("Springs"));
    info.push_back(Value(static_cast<int>(l.springs)));
  }
  fv::attach_fv_attribute(half, "FV_INFO", info);
  frame2::guard([&] {
    elan_ui::set_part_inst_color(half, host::settings().get(l.kind->color_setting));
    return Value(true);
  });
  List faces;
  frame2::guard_silent([&] {
    faces = oli::get_selection_in_part(host::SelType::Plane, half);
    return Value(true);
  });
  for (const auto& f : faces) {
    const Value p = oli::sd_get_pnt_on_face(f, host::Space::global());
    if (!p.is_point3()) continue;
    const double w = host::dot(oli::sd_vec_subtract(p.as_point3(), foot), axis);
    if (oli::sd_num_equal_p(w, width, 0.01) || oli::sd_num_equal_p(w, -width, 0.01))
      fv::attach_fv_attribute(f, "FV_FACE", List{Value("Dia"), Value(host::snap_measured(2 * userad2))});
  }
}

}  // namespace

ClampSizes sizes_of(const fv::SizeCells& c) {
  const SupportLocals& l = c.run().locals<SupportLocals>();
  ClampSizes z;
  z.thickness = c.number("thickness").value_or(0);
  z.a1 = c.number("a1").value_or(0);
  // The horizontal supports' second lug follows A1.
  z.a2 = l.kind->vertical ? c.number("a2").value_or(0) : z.a1;
  z.gap = c.number("empty-between").value_or(0);
  z.width = c.number("wid1").value_or(0);
  z.bolt_dia = l.bolt_dia;
  z.stange_len = l.stange_len;
  z.spring_dia = l.spring_dia;
  z.spring_len = l.spring_len;
  return z;
}

std::optional<std::string> clamp_size_problem(std::optional<double> gap, std::optional<double> a2, double bolt_dia,
                                              bool vertical) {
  if (!vertical) return std::nullopt;
  if (gap && !(*gap > 4)) return std::string("B1 must be larger than 4 to leave room for the rod's eye !");
  // An eye as thick as the shank meets it tangent: no sound solid. B1 keeps off it by the typed tolerance
  // above, and below by the least sliver of shank standing out of the eye that its union with the eye makes.
  const double tangent = 2 * (kShankRadius + 2), below = tangent - 2 * kLeastShankSliver,
               above = tangent + 2 * host::tol::typed;
  if (gap && *gap > below && *gap < above)
    return "B1 " + host::to_display(Value(*gap)) + " makes the rod's eye as thick as its shank: B1 must be at most " +
           host::to_display(Value(below)) + " or at least " + host::to_display(Value(above)) + " !";
  // The rod's two bolts stand 0.33 A2 apart and each needs its hole.
  const double least = (bolt_dia + 2) / 0.33;
  if (a2 && !(*a2 > least))
    return "A2 " + host::to_display(Value(*a2)) + " must be larger than " + host::shown_length(least) +
           " to hold the rod's two bolts !";
  return std::nullopt;
}

std::optional<std::string> clamp_size_problem(const ClampSizes& z, bool vertical) {
  return clamp_size_problem(z.gap, z.a2, z.bolt_dia, vertical);
}

std::optional<std::string> clamp_fit_problem(double radius, const ClampSizes& z, bool vertical) {
  if (auto problem = clamp_size_problem(z, vertical)) return problem;
  const double r1 = radius + 1, g = z.gap / 2;
  if (!(g < r1)) return std::string(kBadData);
  // Each bend's fillets (filrad outside, filrad + t inside) are concentric and
  // meet the lug's edges below their centre: the lug must reach beyond it.
  const auto bend = [&](double a1) {
    const double f = a1 / 10 < 5 ? a1 / 10 : 5;
    return std::sqrt(std::pow(r1 + z.thickness + f, 2) - std::pow(g + z.thickness + f, 2)) - std::sqrt(r1 * r1 - g * g);
  };
  const auto too_short = [&](const char* name, double lug, double least) {
    return std::string("The lug ") + name + " " + host::to_display(Value(lug)) + " is too short for the bends of a clamp of t " +
           host::to_display(Value(z.thickness)) + " round this pipe: it must be longer than " + host::shown_length(least) +
           " !";
  };
  if (!(z.a1 > bend(z.a1))) {
    // A1 sets the fillets too: the least A1 is where it meets its own bend (the bend grows far slower).
    double least = bend(z.a1);
    for (int i = 0; i < 60; ++i) least = bend(least);
    return too_short("A1", z.a1, least);
  }
  if (!(z.a2 > bend(z.a1))) return too_short("A2", z.a2, bend(z.a1));
  return std::nullopt;
}

namespace {

// What makes one support's parts: its command, the pipe's outside radius, the
// clamp's sizes and whether a rod direction orders the lugs.
using SupportKey = std::tuple<const SupportKind*, double, double, double, double, double, double, double, double,
                              double, double, bool>;

fv::KeptParts<SupportKey>& kept_supports() {
  static fv::KeptParts<SupportKey> k;
  return k;
}

// The support's parts at home in the holder make_holder creates once the
// profile stands (the profile's workplane at the origin with normal x and u
// along y): the two clamp halves with their holes, then for the vertical
// supports bolt, rod and spring, in that order.
std::vector<Value> support_at_home(Steps& s, const std::function<Value()>& make_holder, const SupportKind& k,
                                   double radius, const ClampSizes& z, bool lugs_by_u) {
  const Value wp = s.track(
      s.step([&] { return elan_ui::create_workplane_pt_dir({0, 0, 0}, {1, 0, 0}, {}, Point3{0, 1, 0}); }));
  const ClampProfile p = draw_profile(s, wp, radius, z, k.vertical, lugs_by_u);
  const Value holder = make_holder();
  const Value half = fv::create_next_empty_part_item_inside_assembly(holder, setting("clamp_name", "Clamp"));
  if (!alive(half)) throw Stop{};
  extrude(s, half, wp, z.width, elan::Direction::BothSides);
  const Value mirrored = s.step([&] { return elan_ui::mirror_copy_neg_v(half); });
  if (!alive(mirrored)) throw Stop{};
  // The workplane turned into the plane between the halves: holes across the lugs.
  s.act([&] { elan::position_wp_rotate(wp, elan::WpAxis::U, kPi / 2); });
  circles(s, p.holes, k.vertical ? z.bolt_dia / 2 + 1 : 10);
  s.act([&] { elan::punch({.parts = half, .wp = wp, .keep_wp = true, .keep_profile = true}); });
  s.act([&] { elan::punch({.parts = mirrored, .wp = wp, .keep_wp = true, .keep_profile = k.vertical ? false : true}); });
  if (k.vertical) build_hanging_parts(s, holder, wp, p, z, k.springs);
  std::vector<Value> parts;
  for (const Value& c : fv::children_of(holder, fv::Reading::Everything))
    if (oli::sd_inq_part_p(c)) parts.push_back(c);
  return parts;
}

// The kept parts of a support built before, in holder under the names a new
// build gives them.
std::vector<Value> support_from(const fv::KeptGroup& kept, const Value& holder, const SupportKind& k) {
  std::vector<std::string> prefixes{setting("clamp_name", "Clamp"), ""};
  if (k.vertical) {
    prefixes.push_back(setting("clamp_bolt_name", "Bolt"));
    prefixes.push_back(setting("holder_stange_name", "Rod"));
    if (k.springs) prefixes.push_back(setting("holder_spring_name", "Spring"));
  }
  if (kept.parts.size() != prefixes.size()) throw Stop{};
  Value first;
  return fv::copy_kept(kept, [&](const elan_ui::KeptPart& p, std::size_t i) {
    // The second half is named after the first.
    const std::string prefix = i == 1 ? oli::sd_inq_obj_basename(first).as_text() + "_" : prefixes[i];
    const Value part = fv::create_next_part_from(p, holder, prefix);
    if (!alive(part)) throw Stop{};
    if (i == 0) first = part;
    return part;
  });
}

}  // namespace

Value build_support(Run& r, const Value& face, const Point3& point) {
  SupportLocals& l = r.locals<SupportLocals>();
  const SupportKind& k = *l.kind;
  const ClampSizes z = sizes_of(fv::SizeCells(r));
  const auto cyl = oli::sd_inq_geo_props(face, host::Space::global());
  if (!cyl || cyl->kind != host::GeoRecord::Kind::Cylinder) return {};
  const auto axis = oli::sd_vec_normalize(k2::sd_cylinder_axis_dir(*cyl));
  if (!axis) return {};
  const Point3 cen = k2::sd_cylinder_center(*cyl);
  l.cen1 = Value(cen);
  l.rotvec = Value(*axis);
  l.pickpnt = Value(point);
  l.his_wp = oli::sd_inq_curr_wp();
  const Value owner = r.get("pipe_owner");
  const Point3 foot = host::foot_on_line(point, cen, *axis);
  const double radius = outside_radius(oli::sd_inq_parent_obj(face), cen, *axis, k2::sd_cylinder_radius(*cyl), false);
  // Sizes that make no clamp round this pipe: said before anything is drawn.
  if (auto problem = clamp_fit_problem(radius, z, k.vertical)) {
    host::show_refusal(*problem);
    return {};
  }
  const double userad2 = radius + 1 + z.thickness;
  const auto rod = k.vertical ? rod_direction(*axis, r.get("hanging-p").truthy()) : std::nullopt;
  // A rebuild stands on the pipe's axis: the pick of the support it replaces clocks it.
  const auto toward = l.rebuilding ? l.toward : towards(*axis, foot, point);
  const Point3 u = place_u(*axis, toward, rod);
  Value holder;
  try {
    Steps s;
    // The profile's workplane at the foot: the support is built at home and
    // moved onto it, the same parts wherever it stands, built once in a
    // session for each size.
    const Value place = s.track(s.step([&] { return elan_ui::create_workplane_pt_dir(foot, *axis, {}, u); }));
    if (k.vertical && !rod) s.act([&] { elan::position_wp_rotate(place, elan::WpAxis::W, kPi / 2); });
    const std::string name = oli::sd_gen_obj_basename(owner, setting("holder_assy_name", "Support"));
    // Created only once the support can be built: a clamp that cannot be drawn leaves none.
    const auto make_holder = [&] { return holder = s.track(s.step([&] { return elan_ui::create_command_assembly(owner, name, host::CommandUse::Components); })); };
    const SupportKey key{&k,      radius,     z.thickness,  z.a1,         z.a2,          z.gap,
                         z.width, z.bolt_dia, z.stange_len, z.spring_dia, z.spring_len, rod.has_value()};
    std::vector<Value> parts;
    if (const auto* kept = kept_supports().find(key)) {
      parts = support_from(*kept, make_holder(), k);
    } else {
      const fv::KeptBuild record;
      parts = support_at_home(s, make_holder, k, radius, z, rod.has_value());
      kept_supports().keep(key, parts, record);
    }
    if (parts.size() < 2) throw Stop{};
    s.act([&] { fv::move_from_home(holder, place); });
    // The designer's turn of the support it rebuilds, as Rot + and Rot - gave it.
    if (l.rebuilding && l.turn != 0)
      s.act([&] { elan::position_pa_rotate(holder, cen, oli::sd_vec_add(cen, *axis), l.turn); });
    // Marked only once the whole support stands.
    for (const Value& h : {parts[0], parts[1]}) mark_half(r, h, foot, *axis, z.width, userad2);
    s.release(holder);
  } catch (const Stop& stop) {
    if (!stop.message.empty()) host::show_refusal(stop.message);
    real_geometry();
    make_current(l.his_wp);
    return {};
  }
  l.holder_assy = holder;
  if (!l.rebuilding) {
    l.toward = toward;
    l.turn = 0;
  }
  return holder;
}

}  // namespace fv_pipe_hangers
