// Building the reducer: the concentric body (a profile turned about the axis),
// the eccentric body (two stretches and a lofted transition whose flat side
// turns with rotang), the part with its marks, and the replacement of the
// reducer built before in the same run.
#include <cmath>

#include "fv/end_size.hpp"
#include "fv/kept_fittings.hpp"
#include "fv/parts.hpp"
#include "fv/pipe_colors.hpp"
#include "fv/placement_dialog.hpp"
#include "fv/temp_objects.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/number.hpp"
#include "host/registry.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "reducer.hpp"

namespace fv_reduction {

using host::List;
using host::Point2;
using host::Point3;
using host::Value;

namespace {

constexpr const char* kTempWp = "Qel_temp_wp";
constexpr const char* kTempWp2 = "Qel_temp_wp2";

std::optional<double> num(const Value& v) {
  if (v.is_number()) return v.as_number();
  return std::nullopt;
}

// The name prefix of new reducers (a site setting; "Reducer" when not set).
std::string reducer_prefix() {
  const Value& v = host::settings().get("reducer_name");
  return v.is_text() && !v.as_text().empty() ? v.as_text() : std::string("Reducer");
}

// One step of a body: a host action in the displaying guard.
bool step(const std::function<void()>& action) {
  return frame2::guard([&] {
           action();
           return Value(true);
         }).ok;
}

// The concentric body: the eight-vertex outline on a workplane that contains
// the axis (u radial, v along the axis), turned a full revolution.
bool concentric_body(const Value& part, const Point3& O, const Point3& D, const Sizes& s, double l2, double l3) {
  const Value wp1 = fv::create_temp_wp(O, D, kTempWp);
  if (wp1.is_nil()) return false;
  const Value wp2 = fv::create_temp_wp(kTempWp2, [&](const elan_ui::WpPlace& at) {
    return elan_ui::create_workplane_norm_wp(O, at);
  });
  bool ok = !wp2.is_nil();
  if (ok) {
    const double r1 = s.dy / 2, r2 = s.dy2 / 2;
    const std::vector<Point2> outline = {{r1, 0},           {r1, l2},          {r2, s.l - l3},
                                         {r2, s.l},         {r2 - s.t2, s.l},  {r2 - s.t2, s.l - l3},
                                         {r1 - s.t1, l2},   {r1 - s.t1, 0},    {r1, 0}};
    const Point3 w = oli::sd_inq_wp_w_dir(wp1).as_point3();
    ok = step([&] { ppg_ui::polygon(outline); }) &&
         step([&] {
           elan::turn({.part = part, .wp = wp2, .axis = elan::TurnOpts::Axis::TwoPoints, .a = O,
                       .b = oli::sd_vec_add(O, w), .angle = 360 * (host::pi / 180.0), .keep_wp = true,
                       .keep_profile = true});
         });
  }
  fv::delete_made(wp2);
  fv::delete_made(wp1);
  return ok;
}

// The 2D point where (0, y) lands when turned by rotang about the workplane's w
// axis (right-hand rule): the flat side lies at +v for rotang 0.
Point2 turned(double y, double rotang) { return {-y * std::sin(rotang), y * std::cos(rotang)}; }

// One loft between a circle at l2 and one at l - l3, matched on their flat-side
// vertices; add: material joins the part, else it leaves it. The loft consumes
// both workplanes.
bool transition_loft(const Value& part, const Point3& O, const Point3& D, double l2, double span, double r_first,
                     double y_first, const Point2& c_second, double r_second, double y_second, double rotang,
                     bool add) {
  const Value wp = fv::create_temp_wp(O, D, kTempWp);
  if (wp.is_nil()) return false;
  Value copy, s1, s2;
  const bool ok = step([&] { elan::position_wp_translate_w(wp, l2); }) &&
                  step([&] { ppg_ui::circle({0, 0}, r_first); }) &&
                  step([&] { s1 = ppg_ui::split(turned(y_first, rotang)); }) &&
                  step([&] { copy = elan_ui::create_workplane_copy(wp, span); }) &&
                  step([] { ppg_ui::delete_2d_all(); }) &&
                  step([&] { ppg_ui::circle(c_second, r_second); }) &&
                  step([&] { s2 = ppg_ui::split(turned(y_second, rotang)); }) &&
                  step([&] { elan::create_match_line(s1, s2); }) && step([&] {
                    if (add)
                      elan::add_loft(part, false);
                    else
                      elan::remove_loft(part, false);
                  });
  if (!ok) {
    fv::delete_made(copy);
    fv::delete_made(wp);
  }
  return ok;
}

// A ring of the given radii around c on a workplane at distance at along the
// axis, extruded by len into the part.
bool stretch(const Value& part, const Point3& O, const Point3& D, double at, const Point2& c, double r_out,
             double r_in, double len) {
  const Value wp = fv::create_temp_wp(O, D, kTempWp);
  if (wp.is_nil()) return false;
  const bool ok = (at == 0 || step([&] { elan::position_wp_translate_w(wp, at); })) &&
                  step([&] { ppg_ui::circle(c, r_out); }) && step([&] { ppg_ui::circle(c, r_in); }) &&
                  step([&] { elan::extrude({.part = part, .wp = wp, .distance = len, .keep_wp = true}); });
  fv::delete_made(wp);
  return ok;
}

// The eccentric body: the first stretch, the outside of the transition lofted
// on, its bore lofted off, the second stretch on an axis shifted towards the
// flat side so that both outside circles touch one line at dy/2.
bool eccentric_body(const Value& part, const Point3& O, const Point3& D, const Sizes& s, double l2, double l3,
                    double rotang) {
  const Point2 C = turned(s.dy / 2 - s.dy2 / 2, rotang);
  const double span = s.l - l2 - l3;
  return stretch(part, O, D, 0, {0, 0}, s.dy / 2, (s.dy - 2 * s.t1) / 2, l2) &&
         transition_loft(part, O, D, l2, span, s.dy / 2, s.dy / 2, C, s.dy2 / 2, s.dy / 2, rotang, true) &&
         transition_loft(part, O, D, l2, span, (s.dy - 2 * s.t1) / 2, (s.dy - 2 * s.t1) / 2, C,
                         (s.dy2 - 2 * s.t2) / 2, s.dy / 2 - s.t2, rotang, false) &&
         stretch(part, O, D, s.l - l3, C, s.dy2 / 2, (s.dy2 - 2 * s.t2) / 2, l3);
}

void remember_changed_owner(ReducerLocals& l, const Value& owner) {
  if (owner.is_nil()) return;
  for (const auto& o : l.changed_owners)
    if (o == owner) return;
  l.changed_owners.push_back(owner);
}

void restore_workplane(const Value& curwp) {
  if (curwp.is_nil()) return;
  frame2::guard_silent([&] {
    elan::current_wp(curwp);
    return Value(true);
  });
}

}  // namespace

double stretch_length(double dy, double t) { return 0.5 * std::sqrt(dy * t); }

std::optional<std::string> size_problem(const fv::SizeCells& c) {
  const auto dy = c.number("dy"), dy2 = c.number("dy2"), t1 = c.number("t1"), t2 = c.number("t2"),
             len = c.number("l");
  if (auto problem = fv::pipe_size_problem(dy, t1)) return problem;
  if (auto problem = fv::pipe_size_problem(dy2, t2)) return problem;
  if (len && !(*len > 0)) return std::string("The reducer length must be greater than 0 !");
  if (!dy || !dy2 || !t1 || !t2 || !len) return std::nullopt;
  const double least = stretch_length(*dy, *t1) + stretch_length(*dy2, *t2);
  if (!(*len > least))
    return host::format("The reducer length (~a) must be greater than ~a (l2 + l3) !",
                        {Value(*len), Value(host::shown_length(least))});
  return std::nullopt;
}

std::optional<Sizes> sizes_of(Run& r) {
  const auto dy = num(r.get("dy")), dy2 = num(r.get("dy2")), t1 = num(r.get("t1")), t2 = num(r.get("t2")),
             len = num(r.get("l"));
  if (!dy || !dy2 || !t1 || !t2 || !len) return std::nullopt;
  return Sizes{*dy, *t1, *dy2, *t2, *len};
}

Value create_reducer(Run& r) {
  auto& l = r.locals<ReducerLocals>();
  const Point3* o = r.get("origin").point3_if();
  const auto d = fv::direction_vector(r.get("zdir"));
  const auto sizes = sizes_of(r);
  if (!o || !d || r.get("dia2").is_nil() || !sizes) return {};
  // Sizes that make no reducer: say so and keep the reducer built before.
  if (auto problem = size_problem(fv::SizeCells(r))) {
    host::show_refusal(*problem);
    return {};
  }
  const Point3 O = *o;
  const Point3 D = *d;
  // The flat side (home +v) turns towards the pick: the home u goes a quarter turn before it.
  const auto pick_side = fv::direction_clock(r.get("zdir"));
  const auto axis = oli::sd_vec_normalize(D);
  const std::optional<Point3> clock =
      pick_side && axis ? std::optional<Point3>(host::cross(*pick_side, *axis)) : std::nullopt;
  const Value owner = r.get("pipe_owner");
  l.l2 = stretch_length(sizes->dy, sizes->t1);
  l.l3 = stretch_length(sizes->dy2, sizes->t2);

  step([] { ppg_ui::geometry_mode(Value::kw("real")); });
  const bool concentric = r.get("concenp").truthy();
  // Built at home and moved onto its place: the same solid wherever it
  // stands, and a reducer of sizes built before is that solid again.
  const double rotang = concentric ? 0.0 : l.rotang;
  const fv::FittingKey key{"reducer",
                           {sizes->dy, sizes->t1, sizes->dy2, sizes->t2, sizes->l, concentric ? 1.0 : 0.0, rotang}};
  const Value part = fv::fitting_at_home(key, owner, reducer_prefix(), O, D, [&](const std::function<Value()>& new_part) {
    const Value made = new_part();
    if (made.is_nil()) return false;
    const Point3 home{0, 0, 0}, along{1, 0, 0};
    const bool body = concentric ? concentric_body(made, home, along, *sizes, l.l2, l.l3)
                                 : eccentric_body(made, home, along, *sizes, l.l2, l.l3, rotang);
    // Every modelling action either leaves a valid solid or fails and changes
    // nothing, so a body whose steps all succeeded needs no further check.
    const bool whole = body && !oli::sd_inq_empty_part_p(made);
    if (body && !whole) host::show_refusal("The reducer could not be built with these sizes !");
    return whole;
  }, clock);
  if (part.is_nil()) {
    // No complete body: the reducer built before stays.
    restore_workplane(l.curwp);
    return {};
  }
  fv::attach_fv_attribute(
      part, "FV_INFO",
      List{Value("Typ"), Value("REDUCER"), Value("Standard"), l.stdname, Value("Concentric"),
           concentric ? Value(true) : Value(), Value("Dia1"), fv::key_of_built(r.get("normreihe"), sizes->dy, r.get("dia1")),
           Value("Dia2"), fv::key_of_built(r.get("normreihe"), sizes->dy2, r.get("dia2")),
           Value("Dy1"), Value(sizes->dy), Value("Dy2"), Value(sizes->dy2), Value("t1"), Value(sizes->t1),
           Value("t2"), Value(sizes->t2), Value("L"), Value(sizes->l), Value("Edited"), l.edited.value()});
  fv::give_own_color(part, l.parts_color);
  // Only now that the new reducer is complete does the one before go; its name stays.
  if (!fv::replace_rebuilt(l.our_part, part)) {
    restore_workplane(l.curwp);
    return {};
  }
  l.our_part = part;
  l.nextname = oli::sd_inq_obj_basename(part);
  remember_changed_owner(l, oli::sd_inq_parent_obj(part));
  restore_workplane(l.curwp);
  return {};
}

}  // namespace fv_reduction
