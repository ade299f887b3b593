// Building one cap: the half profile of its kind drawn on a workplane that
// contains the cap axis (u the distance from the axis, v along the direction,
// v = 0 the pipe end), turned through a full turn into a new part.
#include <cmath>
#include <functional>

#include "cap.hpp"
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
#include "host/registry.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"

namespace fv_cap {

using host::List;
using host::Point2;
using host::Point3;
using host::Value;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The name prefix of new caps (a site setting; "Cap" when it is not set).
std::string cap_prefix() {
  const Value& v = host::settings().get("cap_name");
  return v.is_text() && !v.as_text().empty() ? v.as_text() : std::string("Cap");
}

// The sizes one profile is drawn from.
struct Sizes {
  double dy = 0, t1 = 0;
  std::optional<double> cylh, userad, rread, bread, h0read;
};

// Why a profile could not be drawn: a message already shown.
struct Failed {};

// One profile on the profile workplane: each drawing call guarded; the first
// failure stops the profile.
class Profile {
public:
  explicit Profile(Value wp) : wp_(std::move(wp)) {}

  Value line(Point2 p, Point2 q) { return draw([&] { return ppg_ui::line(p, q); }); }
  Value circle(Point2 c, double r) { return draw([&] { return ppg_ui::circle(c, r); }); }
  Value arc(Point2 c, Point2 p, Point2 q) { return draw([&] { return ppg_ui::arc_center(c, p, q); }); }
  void fillet(double r, Point2 corner) {
    if (r > 0) draw([&] { return ppg_ui::fillet(r, corner); });
  }
  void clear() {
    frame2::guard_silent([] {
      ppg_ui::delete_2d_all();
      return Value(true);
    });
  }
  // The crossing of the carriers of a and b with the larger coordinate (0 u,
  // 1 v); of two equal ones the second; a single one is taken. None: the
  // "No intersection" message with its number.
  Point2 corner(const Value& a, const Value& b, int coord, int error_nr) {
    const List pts = oli::sd_inq_edge_edge_int_pts(a, b, host::Space::of(wp_));
    if (pts.empty() || !pts[0].is_point3()) {
      host::show_refusal(host::format("Qel Internal Error # ~a - No intersection !", {Value(error_nr)}));
      throw Failed{};
    }
    Point3 p = pts[0].as_point3();
    if (pts.size() > 1 && pts[1].is_point3()) {
      const Point3 q = pts[1].as_point3();
      const double pc = coord == 0 ? p.x : p.y;
      const double qc = coord == 0 ? q.x : q.y;
      if (!(pc > qc)) p = q;
    }
    return {p.x, p.y};
  }

private:
  Value draw(const std::function<Value()>& call) {
    auto res = frame2::guard(call);
    if (!res) throw Failed{};
    return res.value;
  }
  Value wp_;
};

void semiphere(Profile& p, const Sizes& s) {
  const double di = s.dy - 2 * s.t1;
  const Point2 c{0.0, 0.0};
  p.arc(c, {s.dy / 2, 0}, {0, s.dy / 2});
  p.arc(c, {di / 2, 0}, {0, di / 2});
  p.line({0, s.dy / 2}, {0, di / 2});
  p.line({s.dy / 2, 0}, {di / 2, 0});
}

// Crown, knuckle and straight wall, outside and inside, one centre.
void dished(Profile& p, const Sizes& s, const CapKind& k) {
  const double R = k.crown * s.dy;
  const double r = k.knuckle_div > 0 ? s.dy / k.knuckle_div : s.rread.value_or(0);
  const double H = 0.25 * s.dy + 0.4 * s.t1;
  const double Ht = 3.5 * s.t1 + H;
  const double cen1y = Ht - R;
  const double di = s.dy - 2 * s.t1;
  const Point2 c{0, cen1y};
  const Point2 P1 = p.corner(p.line({s.dy / 2, 0}, {s.dy / 2, H}), p.circle(c, R), 1, 70);
  p.clear();
  const Point2 P2 = p.corner(p.line({di / 2, 0}, {di / 2, H}), p.circle(c, R - s.t1), 1, 71);
  p.clear();
  p.line({s.dy / 2, 0}, {s.dy / 2, P1.y});
  p.arc(c, P1, {0, Ht});
  p.fillet(r, P1);
  p.line({di / 2, 0}, {di / 2, P2.y});
  p.arc(c, P2, {0, Ht - s.t1});
  p.fillet(r, P2);
  p.line({s.dy / 2, 0}, {di / 2, 0});
  p.line({0, Ht}, {0, Ht - s.t1});
}

void flat(Profile& p, const Sizes& s) {
  const double rr = s.rread.value_or(0);
  const double cylh = s.cylh.value_or(0);
  const double hh1 = cylh + rr + s.t1;
  const double hh2 = cylh + rr;
  const double di = s.dy - 2 * s.t1;
  p.line({s.dy / 2, 0}, {s.dy / 2, hh1});
  p.line({s.dy / 2, hh1}, {0, hh1});
  p.fillet(rr, {s.dy / 2, hh1});
  p.line({di / 2, 0}, {di / 2, hh2});
  p.line({di / 2, hh2}, {0, hh2});
  p.fillet(rr, {di / 2, hh2});
  p.line({s.dy / 2, 0}, {di / 2, 0});
  p.line({0, hh1}, {0, hh2});
}

void plate(Profile& p, const Sizes& s) {
  const double h0 = s.h0read.value_or(0);
  const double brim = s.dy / 2 + s.bread.value_or(0);
  const double rb2 = s.dy + s.t1;
  const Point2 c1{0, h0 + s.t1 - rb2};
  const Point2 Q1 = p.corner(p.line({0, s.t1}, {s.dy, s.t1}), p.circle(c1, rb2), 0, 72);
  p.clear();
  const Point2 c2{0, h0 - s.dy};
  const Point2 Q2 = p.corner(p.line({0, 0}, {s.dy, 0}), p.circle(c2, s.dy), 0, 72);
  p.clear();
  p.line({brim, s.t1}, Q1);
  p.arc(c1, Q1, {0, h0 + s.t1});
  p.line({brim, 0}, Q2);
  p.arc(c2, Q2, {0, h0});
  p.line({brim, s.t1}, {brim, 0});
  p.line({0, h0 + s.t1}, {0, h0});
}

// A spherical shell of constant wall whose outer surface meets the pipe's
// outside diameter; the inner radius is userad, or dy.
void kalott(Profile& p, const Sizes& s) {
  const double rb1 = s.userad.value_or(s.dy);
  const double rb2 = rb1 + s.t1;
  const double alfahalbe = 90 - std::asin(s.dy / (2 * rb2)) * (180 / kPi);
  const double x = s.t1 * std::cos(alfahalbe * (kPi / 180));
  const double smalldy = s.dy - x - x;
  const double d = rb1 - std::sqrt(rb1 * rb1 - smalldy * smalldy / 4);
  const double h2 = d + s.t1;
  const Point2 c1{0, d - rb1};
  const Point2 c2{0, h2 - rb2};
  const Point2 P1 = p.corner(p.line({0, 0}, {s.dy, 0}), p.circle(c1, rb1), 0, 73);
  p.clear();
  const Point2 P2 = p.corner(p.line(c1, P1), p.circle(c2, rb2), 0, 74);
  p.clear();
  p.arc(c1, P1, {0, d});
  p.arc(c2, P2, {0, h2});
  p.line({0, d}, {0, h2});
  p.line(P1, P2);
}

void draw_profile(Profile& p, const CapKind& k, const Sizes& s) {
  switch (k.shape) {
    case Shape::Semiphere: return semiphere(p, s);
    case Shape::Dished: return dished(p, s, k);
    case Shape::Flat: return flat(p, s);
    case Shape::Plate: return plate(p, s);
    case Shape::Kalott: return kalott(p, s);
  }
}

Sizes sizes_of(Run& r) {
  const auto& l = r.locals<CapLocals>();
  Sizes s;
  s.dy = number_of(r.get("dy")).value_or(0);
  s.t1 = number_of(r.get("t1")).value_or(0);
  s.cylh = number_of(r.get("cylh"));
  s.userad = number_of(r.get("userad"));
  s.rread = l.rread;
  s.bread = l.bread;
  s.h0read = l.h0read;
  return s;
}

void restore_workplane(Run& r) {
  const Value curwp = r.locals<CapLocals>().curwp;
  if (curwp.is_nil()) return;
  frame2::guard_silent([&] {
    elan::current_wp(curwp);
    return Value(true);
  });
}

void remember_changed_owner(CapLocals& l, const Value& owner) {
  if (owner.is_nil()) return;
  for (const auto& o : l.changed_owners)
    if (o == owner) return;
  l.changed_owners.push_back(owner);
}

}  // namespace

std::optional<std::string> size_problem(const fv::SizeCells& c) {
  const auto dy = c.number("dy");
  if (auto problem = fv::pipe_size_problem(dy, c.number("t1"))) return problem;
  const Value& kind = c.get("normreihe");
  const CapKind* k = find_kind(kind.is_text() ? kind.as_text() : std::string());
  // A negative radius is the dialog's own case: it becomes 0 with its message first.
  const auto rad = c.number("userad");
  if (!k || !dy || k->shape != Shape::Kalott || !rad || *rad < 0 || *rad > *dy / 2) return std::nullopt;
  return host::format("The radius must be bigger than half the outside diameter (~a) !",
                      {Value(host::shown_length(*dy / 2))});
}

Value create_cap1(Run& r) {
  auto& l = r.locals<CapLocals>();
  const Point3* o = r.get("origin").point3_if();
  const auto d = fv::direction_vector(r.get("zdir"));
  if (!o || !d || !number_of(r.get("dy")) || !number_of(r.get("t1"))) return {};
  const Value kind_text = r.get("normreihe");
  const CapKind* kind = kind_text.is_text() ? find_kind(kind_text.as_text()) : nullptr;
  if (!kind || !kind->file) return {};
  // Sizes that make no cap: say so and keep the placement for corrected sizes.
  if (auto problem = size_problem(fv::SizeCells(r))) {
    host::show_refusal(*problem);
    return {};
  }
  const Point3 O = *o;
  const Point3 D = *d;
  const Sizes sizes = sizes_of(r);

  frame2::guard([] {
    ppg_ui::geometry_mode(Value::kw("real"));
    return Value(true);
  });
  r.set("wp", Value());
  r.value_to_gui("wp");
  Value owner = r.get("pipe_owner");
  if (owner.is_nil()) owner = oli::sd_pathname_to_obj("/");
  // Turned at home and moved onto its place: the same solid wherever it
  // stands, and a cap of the kind and sizes built before is that solid again.
  const auto opt = [](const std::optional<double>& v) { return std::vector<double>{v ? 1.0 : 0.0, v.value_or(0.0)}; };
  fv::FittingKey key{std::string("cap ") + kind->name, {sizes.dy, sizes.t1}};
  for (const auto& v : {sizes.cylh, sizes.userad, sizes.rread, sizes.bread, sizes.h0read})
    for (double x : opt(v)) key.sizes.push_back(x);
  const Value part = fv::fitting_at_home(key, owner, cap_prefix(), O, D, [&](const std::function<Value()>& new_part) {
    const Point3 home{0, 0, 0};
    const Value wp1 = fv::create_temp_wp(home, {1, 0, 0}, "Qel_temp_wp");
    const Value wp2 = wp1.is_nil() ? Value() : fv::create_temp_wp("Qel_temp_wp2", [&](const elan_ui::WpPlace& at) {
      return elan_ui::create_workplane_norm_wp(home, at);
    });
    bool drawn = false;
    if (!wp2.is_nil()) {
      Profile profile(wp2);
      try {
        draw_profile(profile, *kind, sizes);
        drawn = true;
      } catch (const Failed&) {
      }
    }
    // A profile that cannot be drawn makes no part.
    const Value made = drawn ? new_part() : Value();
    const bool turned = !made.is_nil() && frame2::guard([&] {
                                   elan::turn({.part = made, .wp = wp2, .axis = elan::TurnOpts::Axis::V,
                                               .angle = 360 * (kPi / 180), .keep_wp = true, .keep_profile = true});
                                   return Value(true);
                                 }).ok;
    fv::delete_made(wp2);
    fv::delete_made(wp1);
    // The turn itself refuses a body that is no valid solid.
    const bool whole = turned && !oli::sd_inq_empty_part_p(made);
    if (turned && !whole) host::show_refusal("The cap could not be built with these sizes !");
    return whole;
  });
  if (!part.is_nil()) {
    l.nextname = oli::sd_inq_obj_basename(part);
    fv::attach_fv_attribute(part, "FV_INFO",
                            List{Value("Typ"), Value("CAP"), Value("Standard"), l.stdname, Value("Dia1"),
                                 r.get("dia1"), Value("Dy"), Value(sizes.dy), Value("t"), Value(sizes.t1),
                                 Value("Edited"), l.edited.value()});
    fv::give_own_color(part, l.parts_color);
    l.our_part = part;
    remember_changed_owner(l, oli::sd_inq_parent_obj(part));
  }
  restore_workplane(r);
  // Also after a failed build: no later input builds at the old place.
  fv::clear_placement(r);
  return {};
}

}  // namespace fv_cap
