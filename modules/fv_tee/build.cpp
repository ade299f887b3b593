// Building the tee body and part, its marks, and turning the tee built last.
#include <cmath>

#include "fv/end_size.hpp"
#include "fv/kept_fittings.hpp"
#include "fv/parts.hpp"
#include "fv/pipe_colors.hpp"
#include "fv/rotation.hpp"
#include "fv/temp_objects.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/format.hpp"
#include "host/geom/inquiry.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/number.hpp"
#include "host/registry.hpp"
#include "host/seltype.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "tee.hpp"

namespace fv_tee {

using host::List;
using host::Point2;
using host::Point3;
using host::Value;

Value info(const Value& item, std::string_view key) { return oli::sd_inq_item_attribute(item, "FV_INFO", key); }

void remember_changed_owner(Run& r, const Value& owner) {
  if (owner.is_nil()) return;
  List& owners = r.locals<TeeLocals>().changed_owners;
  for (const auto& o : owners)
    if (o == owner) return;
  owners.push_back(owner);
}

namespace {

constexpr double kPi = 3.14159265358979323846;

std::string tee_prefix() {
  const Value& v = host::settings().get("tee_name");
  return v.is_text() && !v.as_text().empty() ? v.as_text() : std::string("Tee");
}

// Clears origin, direction and connection after a build (or a failed one).
void clear_placement(Run& r) {
  r.set("origin", Value());
  r.value_to_gui("origin");
  fv::set_direction(r, "zdir", Value());
  fv::clear_pick(r, "connection_part", {"for-pipe", "refface", "insert_to_part"});
}

struct Sizes {
  double dy, dy2, t1, t2, c, m;
};

// The body in part, built on the temporary workplane wp1 at the connection
// point (home): the first tube along its normal Z, the second along -v. Answers
// false at the first refused step (the host's text is shown).
bool build_body(const Value& part, const Value& wp1, const Sizes& s, bool horizontal, Value& wp2) {
  // A diameter keeps the wall of its own end. Vertical: the larger tube is the
  // run on the connection point; horizontal: the smaller is the branch there.
  const bool second_first = horizontal ? s.dy2 < s.dy : s.dy2 > s.dy;
  const double used1 = second_first ? s.dy2 : s.dy, uset1 = second_first ? s.t2 : s.t1;
  const double used2 = second_first ? s.dy : s.dy2, uset2 = second_first ? s.t1 : s.t2;
  const double d1 = horizontal ? s.m : 2 * s.c, d2 = horizontal ? 2 * s.c : s.m;
  const Point3 O = oli::sd_inq_wp_origin(wp1).as_point3();
  const Point3 Z = oli::sd_inq_wp_w_dir(wp1).as_point3();
  // The first tube's circle starts at u, square to the second tube, which
  // goes along -v; the second's starts there too. A seam where the other
  // tube meets gives OpenCASCADE's booleans a fifth more work.
  const Point3 second = oli::sd_vec_scale(oli::sd_inq_wp_v_dir(wp1).as_point3(), -1);
  const Point3 seam = oli::sd_inq_wp_u_dir(wp1).as_point3();
  const Point3 wpori = oli::sd_vec_add(oli::sd_vec_add(O, oli::sd_vec_scale(Z, horizontal ? s.m : s.c)),
                                       oli::sd_vec_scale(second, horizontal ? s.c : s.m));
  auto step = [](const std::function<void()>& f) {
    return frame2::guard([&] {
             f();
             return Value(true);
           }).ok;
  };
  using elan::Direction;
  return step([&] { ppg_ui::circle(Point2{0, 0}, used1 / 2); }) &&
         step([&] {
           elan::extrude({.part = part, .wp = wp1, .distance = d1, .direction = Direction::PlusW, .keep_wp = true});
         }) &&
         !(wp2 = fv::create_temp_wp(wpori, second, "Qel_temp_wp2", seam)).is_nil() &&
         step([&] { ppg_ui::circle(Point2{0, 0}, used2 / 2); }) &&
         step([&] {
           elan::extrude({.part = part, .wp = wp2, .distance = d2, .direction = Direction::MinusW, .keep_wp = true});
         }) &&
         step([&] { ppg_ui::circle(Point2{0, 0}, (used2 - 2 * uset2) / 2); }) &&
         step([&] {
           // Both bores only after both tubes: the branch bore stops at the run axis.
           if (horizontal)
             elan::punch({.parts = part, .wp = wp2, .keep_wp = true, .keep_profile = false});
           else
             elan::mill({.wp = wp2, .distance = s.m, .direction = Direction::MinusW, .keep_wp = true,
                         .keep_profile = false});
         }) &&
         step([&] { elan::current_wp(wp1); }) &&
         step([&] { ppg_ui::circle(Point2{0, 0}, (used1 - 2 * uset1) / 2); }) && step([&] {
           if (horizontal)
             elan::mill({.wp = wp1, .distance = s.m, .direction = Direction::PlusW, .keep_wp = true,
                         .keep_profile = false});
           else
             elan::punch({.parts = part, .wp = wp1, .keep_wp = true, .keep_profile = false});
         });
}

// The outside circle of the tube end at the connection point: the axis mark.
void mark_axis(const Value& part, const Point3& O) {
  Value best;
  double rmax = 0;
  for (const auto& e : oli::get_selection_in_part(host::SelType::Circle3d, part, false)) {
    auto g = oli::sd_inq_geo_props(e);
    if (!g || !oli::sd_vec_equal_p(k2::sd_circle_center(*g), O)) continue;
    if (k2::sd_circle_radius(*g) > rmax) rmax = k2::sd_circle_radius(*g), best = e;
  }
  if (!best.is_nil()) fv::attach_fv_attribute(best, "FV_ROTATE_INFO", List{Value("Rotaxis"), Value("1")});
}

// Blend radius t1 on every seam (every edge that is no circle); a tee whose
// blend the host refuses keeps its sharp seams (its text is shown).
void blend_seams(const Value& part, const Sizes& s) {
  List seams;
  for (const auto& e : oli::get_selection_in_part(host::SelType::Edge3d, part, false)) {
    auto g = oli::sd_inq_geo_props(e);
    if (!g || g->kind != host::GeoRecord::Kind::Circle) seams.insert(seams.begin(), e);
  }
  if (seams.empty()) return;
  frame2::guard([&] {
    blend_chamfer_ui::blend(seams, s.t1);
    return Value(true);
  });
}

}  // namespace

double tee_volume(double d_run, double t_run, double d_br, double t_br, double c, double m) {
  const double R = d_run / 2, r = R - t_run, a = d_br / 2, b = a - t_br;
  const double outside = kPi * R * R * 2 * c + kPi * a * a * m - host::geom::crossing_volume(a, R);
  const double bores = kPi * r * r * 2 * c + kPi * b * b * m - host::geom::crossing_volume(b, r);
  return outside - bores;
}

std::optional<std::string> size_problem(const fv::SizeCells& cells) {
  const auto dy = cells.number("dy"), dy2 = cells.number("dy2"), t1 = cells.number("t1"), t2 = cells.number("t2"),
             c = cells.number("c"), m = cells.number("m");
  if (auto problem = fv::pipe_size_problem(dy, t1)) return problem;
  if (auto problem = fv::pipe_size_problem(dy2, t2)) return problem;
  if (c && !(*c > 0)) return std::string("The length C must be greater than 0 !");
  if (m && !(*m > 0)) return std::string("The length M must be greater than 0 !");
  if (!dy || !dy2) return std::nullopt;
  // The branch stands within the run's length and reaches out of the run.
  const double branch = std::min(*dy, *dy2) / 2, run = std::max(*dy, *dy2) / 2;
  if (c && !(*c > branch))
    return host::format("The length C (~a) must be greater than half the branch's outside diameter (~a) !",
                        {Value(*c), Value(host::shown_length(branch))});
  if (m && !(*m > run))
    return host::format("The length M (~a) must be greater than half the run's outside diameter (~a) !",
                        {Value(*m), Value(host::shown_length(run))});
  return std::nullopt;
}

Value create_tee(Run& r) {
  auto& l = r.locals<TeeLocals>();
  const Point3* o = r.get("origin").point3_if();
  const auto z = direction_vector(r.get("zdir"));
  const auto dy = number_of(r.get("dy")), dy2 = number_of(r.get("dy2")), t1 = number_of(r.get("t1")),
             t2 = number_of(r.get("t2")), c = number_of(r.get("c")), m = number_of(r.get("m"));
  if (!o || !z || r.get("dia2").is_nil() || !dy || !dy2 || !t1 || !t2 || !c || !m) return {};
  const Sizes s{*dy, *dy2, *t1, *t2, *c, *m};
  const Point3 O = *o, Z = *z;
  const auto clock = fv::direction_clock(r.get("zdir"));
  // The placement waits for sizes that fit.
  if (auto problem = size_problem(fv::SizeCells(r))) {
    host::show_refusal(*problem);
    return {};
  }
  const bool horizontal = r.get("horp").truthy();
  const Value owner = r.get("pipe_owner");

  frame2::guard([] {
    ppg_ui::geometry_mode(Value::kw("real"));
    return Value(true);
  });
  // The tee is built, blended and marked at home and moved onto its place:
  // where the workplanes put the tubes' seams and how the booleans see the
  // tubes (whose intersection curves cross in an equal tee) are then the same
  // wherever it stands, and a tee of sizes built before is that solid again.
  const fv::FittingKey key{"tee", {s.dy, s.dy2, s.t1, s.t2, s.c, s.m, horizontal ? 1.0 : 0.0}};
  const Value part = fv::fitting_at_home(key, owner, tee_prefix(), O, Z, [&](const std::function<Value()>& new_part) {
    const Value made = new_part();
    if (made.is_nil()) return false;
    Value wp2;
    const Value wp1 = fv::create_temp_wp({0, 0, 0}, {1, 0, 0}, kTempWp, Point3{0, 0, 1});  // v along -y
    bool built = false;
    if (!wp1.is_nil() && build_body(made, wp1, s, horizontal, wp2)) {
      // A body off the analytic tee volume is no tee: it is not marked.
      // The run is the larger tube; of two equal ones end 1 in the vertical form.
      const bool run_first = horizontal ? s.dy > s.dy2 : s.dy >= s.dy2;
      const double want = run_first ? tee_volume(s.dy, s.t1, s.dy2, s.t2, s.c, s.m)
                                     : tee_volume(s.dy2, s.t2, s.dy, s.t1, s.c, s.m);
      const double got = oli::part_volume(made);
      if (std::abs(got - want) <= 1e-3 * want && k2_ui::check_part(made)) built = true;
      else
        host::show_refusal("The tee could not be built with these sizes !");
    }
    if (built) {
      blend_seams(made, s);
      mark_axis(made, {0, 0, 0});
    }
    fv::delete_made(wp2);
    fv::delete_made(wp1);
    return built;
  }, clock);
  const bool built = !part.is_nil();
  if (!l.curwp.is_nil()) frame2::guard_silent([&] {
      elan::current_wp(l.curwp);
      return Value(true);
    });
  if (built) {
    const Value normreihe = r.get("normreihe");
    List kv{Value("Typ"), Value("TEE"), Value("Standard"), l.stdname};
    if (normreihe == Value("DIN")) {
      const bool heavy = r.get("ttype") == Value("Heavy - Teil 1");
      kv.insert(kv.end(), {Value("Usage"), Value(heavy ? "Teil 1" : "Teil 2")});
    }
    const Value reduced = r.get("reducep").truthy() ? Value(true) : Value();
    kv.insert(kv.end(), {Value("Reduced"), reduced, Value("Dia1"), fv::key_of_built(normreihe, s.dy, r.get("dia1")),
                         Value("Dia2"), fv::key_of_built(normreihe, s.dy2, r.get("dia2")),
                         Value("Dy1"), Value(s.dy), Value("Dy2"), Value(s.dy2), Value("t1"), Value(s.t1),
                         Value("t2"), Value(s.t2), Value("C"), Value(s.c), Value("M"), Value(s.m), Value("Edited"),
                         l.edited.value()});
    fv::attach_fv_attribute(part, "FV_INFO", kv);
    fv::give_own_color(part, l.parts_color);
    l.our_part = part;
    l.nextname = oli::sd_inq_obj_basename(part);
    l.rotvec = Value(Z);
    l.old_origin = Value(O);
    l.placed.take(part);
    // A new tee is positioned only when an insertion placed it.
    l.move_dir = Value();
    l.move_faces.clear();
    l.cut_pieces.clear();
    enable_positioning(r, false);
    remember_changed_owner(r, oli::sd_inq_parent_obj(part));
  }
  clear_placement(r);
  return built ? part : Value();
}

Value rotate_tee(Run& r, int sense) {
  auto& l = r.locals<TeeLocals>();
  const Value res = fv::rotate_placed_part(l.our_part, l.old_origin, l.rotvec,
                                           number_of(r.get("delang")).value_or(0.0), sense);
  if (!res.is_nil()) remember_changed_owner(r, oli::sd_inq_parent_obj(l.our_part));
  return res;
}

}  // namespace fv_tee
