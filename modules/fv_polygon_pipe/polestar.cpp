// The polestar at the run's end and the nozzle start with its direction dial.
#include <cmath>
#include <numbers>

#include "fv/parts.hpp"
#include "fv/pipe_clock.hpp"
#include "fv/polestar_drag.hpp"
#include "host/dialog/hostops.hpp"
#include "host/error.hpp"
#include "host/format.hpp"
#include "host/geom/frame.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/tree.hpp"
#include "host/vec.hpp"
#include "route_internal.hpp"

namespace fv_polygon_pipe {

using namespace detail;

namespace {

const Point3 kX{1, 0, 0};

Value global_frame() { return Value(List{Value(Point3{1, 0, 0}), Value(Point3{0, 1, 0}), Value(Point3{0, 0, 1})}); }

Point3 anchor(Run& r) { return pt(r.get("anchor1")).value_or(Point3{0, 0, 0}); }

// (u v z): z and two directions square to it by the host's workplane rule,
// reckoned without a workplane: the run makes no object for it, however z points.
Value frame_from_z(Run& r, const Point3& z) {
  try {
    const host::geom::Frame f = host::geom::Frame::point_normal(anchor(r), z);
    return Value(List{Value(f.u()), Value(f.v()), Value(z)});
  } catch (const host::ActionError&) {
    return global_frame();
  }
}

// The keywords of a component, made once: every leg's polestar has nine.
Value component(const Value& type, const Value& dir, const Value& origin) {
  static const Value k_type = Value::kw("type"), k_dir = Value::kw("dir"), k_origin = Value::kw("origin");
  // Each pair made once in place; a braced list would copy each twice.
  host::PList c;
  c.reserve(3);
  c.emplace_back(k_type, type);
  c.emplace_back(k_dir, dir);
  c.emplace_back(k_origin, origin);
  return Value(std::move(c));
}

// Lines, discs and rings put in front one by one: rings last built come first.
Value components(const List& lines, const List& discs, const Value& origin) {
  static const Value k_line = Value::kw("line"), k_disc = Value::kw("disc"), k_ring = Value::kw("ring");
  List out;
  out.reserve(lines.size() + 2 * discs.size());
  for (auto d = discs.rbegin(); d != discs.rend(); ++d) out.push_back(component(k_ring, *d, origin));
  for (auto d = discs.rbegin(); d != discs.rend(); ++d) out.push_back(component(k_disc, *d, origin));
  for (auto d = lines.rbegin(); d != lines.rend(); ++d) out.push_back(component(k_line, *d, origin));
  return Value(std::move(out));
}

Value create_polestar(Run& r, Value comps) {
  static const Value k_origin = Value::kw("origin"), k_pick = Value::kw("pick-token"),
                     k_comps = Value::kw("components"), pick_token(":POLESTAR_PICK1");
  oli::sd_delete_polestar(r.get("polestar1"));
  // Filled in place: a braced list would copy the nine components once more.
  host::PList options;
  options.reserve(3);
  options.emplace_back(k_origin, r.get("anchor1"));
  options.emplace_back(k_pick, pick_token);
  options.emplace_back(k_comps, std::move(comps));
  Value ps = oli::sd_create_polestar(std::move(options));
  r.set("polestar1", ps);
  return ps;
}

Value pl_get(const host::PList& pl, const Value& key) {
  for (const auto& [k, v] : pl)
    if (k == key) return v;
  return {};
}

void pl_put(host::PList& pl, const Value& key, Value v) {
  for (auto& [k, old] : pl)
    if (k == key) {
      old = std::move(v);
      return;
    }
  pl.emplace_back(key, std::move(v));
}

}  // namespace

Value get_polestar_components(Run& r, int n) {
  const Value sd = r.get("starting-dir");
  auto a = pt(sd) ? oli::sd_vec_angle_between(*pt(sd), kX) : std::nullopt;
  Value dirs;
  if (a && (oli::sd_num_equal_p(*a, std::numbers::pi) || oli::sd_num_equal_p(*a, -std::numbers::pi)))
    dirs = global_frame();
  else
    dirs = frame_from_z(r, pt(sd).value_or(kX));
  r.set("starting-dir", Value(kX));
  r.set("line-dirs", dirs);
  r.set("disc-dirs", dirs);
  if (n != 1) return {};
  return components(dirs.as_list(), dirs.as_list(), r.get("anchor1"));
}

Value make_polestar(Run& r, int n) {
  if (n != 1) return {};
  // create_polestar deletes the one it replaces
  return create_polestar(r, get_polestar_components(r, 1));
}

Value dd_after_input_anchor1(Run& r, bool) {
  if (r.get("polestaryes").truthy()) return make_polestar(r, 1);
  return {};
}

Value dd_after_input_polestaryes(Run& r, bool) {
  const bool on = r.get("polestaryes").truthy();
  if (on && !r.get("lfback").is_nil()) oli::sd_end_feedback(r.get("lfback"));
  if (!on) {
    if (!r.get("polestar1").is_nil()) return oli::sd_delete_polestar(r.get("polestar1"));
    return {};
  }
  if (pt(r.get("oldpnt1"))) return r.set_value("anchor1", r.get("oldpnt1"));
  return {};
}

Value dd_after_input_ref_dir_z(Run& r, bool without_feedback) {
  const Value rd = r.get("ref_dir_z");
  const Value key = Value::kw("ref_dir_z");
  if (!without_feedback) {
    Value arrow = pers::update_direction(rd, pl_get(r.fw.feedback_data, key));
    pl_put(r.fw.feedback_data, key, arrow);
  }
  Value v = rd.is_list() && !rd.as_list().empty() ? rd.as_list().front() : rd;
  auto z = pt(v) ? oli::sd_vec_normalize(*pt(v)) : std::nullopt;
  if (!z) return {};
  const Value dirs = frame_from_z(r, *z);
  return create_polestar(r, components(dirs.as_list(), dirs.as_list(), r.get("anchor1")));
}

Value dd_after_input_polestar_pick1(Run& r, bool without_feedback) {
  const Value qv = fv::finish_polestar_drag(r, without_feedback);
  if (!qv.is_nil()) return apply_quickview1(r, qv);
  return {};
}

Value apply_quickview1(Run& r, const Value& quickview) {
  const auto tr = fv::quickview_translation(quickview);
  // A drag without a translation moves nothing.
  if (!tr || !pt(r.get("anchor1"))) return {};
  const Value turn = oli::sd_inq_quickview(quickview, "angle");
  if (turn.is_number() && r.get("anchorturn1").is_number())
    r.set("anchorturn1", Value(r.get("anchorturn1").as_number() + turn.as_number()));
  const Point3 pos = oli::sd_vec_add(anchor(r), *tr);
  r.set("anchorpos1", Value(pos));
  if (oli::sd_vec_equal_p(pos, anchor(r))) return {};
  r.delete_quickview("polestar_pick1");
  r.set_value("anchor1", Value(pos));
  const bool first = !r.get("psay").is_int() || r.get("psay").as_int() == 0;
  return r.set_value(first ? "pnt1" : "pntx", Value(pos));
}

// ---------------------------------------------------------------------------
// Nozzle start

Value dd_after_input_roughorigin(Run& r, bool) {
  delete_wp(r.get("wp2d"));
  r.set("wp2d", {});
  const Value sel = r.get("roughorigin");
  if (!sel.is_list() || sel.as_list().size() < 2 || !sel.as_list()[1].is_point3()) return {};
  const Value face = sel.as_list()[0];
  const Point3 pick = sel.as_list()[1].as_point3();
  r.set("his_wp", oli::sd_inq_curr_wp());
  auto g = oli::sd_inq_geo_props(face);
  if (!g) return {};
  const double rad = k2::sd_cylinder_radius(*g);
  const Point3 c = k2::sd_cylinder_center(*g);
  const Point3 axis = k2::sd_cylinder_axis_dir(*g);
  auto w = oli::sd_vec_normalize(axis);
  if (!w) return {};
  // The pick projected onto the axis: the dial's origin; its 0 line is clocked by the pipe, as a support is.
  const Point3 origin = host::foot_on_line(pick, c, *w);
  const Value wp = make_wp_pt_dir(origin, axis, {}, fv::support_clock(*w, fv::towards(*w, origin, pick)));
  if (wp.is_nil()) return {};
  r.set("wp2d", wp);
  act([] {
    ppg_ui::geometry_mode(Value::kw("construction"));
    return Value(true);
  });
  act([&] { return ppg_ui::circle({0, 0}, rad); });
  auto global = [&](double x, double y) {
    return oli::sd_vec_xform(Point3{x, y, 0}, host::Space::of(wp), host::Space::global());
  };
  for (int i = 0; i < 24; ++i) {
    const int angle = 15 * (i + 1);
    const double phi = angle * std::numbers::pi / 180.0;
    const double f = (i % 2 == 0) ? 1.2 : 1.5;
    const Point3 dirpnt = global(f * rad * std::cos(phi), f * rad * std::sin(phi));
    const Point3 cen = global(rad * std::cos(phi), rad * std::sin(phi));
    const Point2 e{(f + 0.1) * rad * std::cos(phi), (f + 0.1) * rad * std::sin(phi)};
    const std::string label = i == 23 ? std::string("0") : host::format("~a", {Value(i < 12 ? angle : angle - 360)});
    act([&] { return ppg_ui::create_geo_text(label, e); });
    auto line = act([&] { return ppg_ui::line({0, 0}, e); });
    if (!line || line.value.is_nil()) continue;
    fv::attach_fv_attribute(line.value, "FV_DIRLINE", List{Value("Cen"), Value(cen), Value("Dirpnt"), Value(dirpnt)});
  }
  auto res = act([] {
    ppg_ui::geometry_mode(Value::kw("real"));
    return Value(true);
  });
  return res.value;
}

Value dd_after_input_nozzledir1(Run& r, bool) {
  r.set("ok88", Value(true));
  const Value line = r.get("nozzledir1");
  const Value cen = oli::sd_inq_item_attribute(line, "FV_DIRLINE", "Cen");
  if (!cen.is_point3()) {
    r.set("ok88", Value(false));
    return {};
  }
  const Value dirpnt = oli::sd_inq_item_attribute(line, "FV_DIRLINE", "Dirpnt");
  const Value dir = oli::sd_vec_subtract(dirpnt, cen);
  // The dial goes: exactly the workplane the dial was drawn on.
  Value dial = r.get("wp2d");
  if (dial.is_nil()) dial = oli::sd_inq_parent_obj(line);
  if (oli::sd_inq_workplane_p(dial))
    act([&] {
      elan::delete_3d(dial);
      return Value(true);
    });
  r.set("wp2d", {});
  restore_wp(r.get("his_wp"));
  r.set("starting-dir", dir);
  r.set_value("pnt1", cen);
  return r.set_enabled("roughorigin", false);
}

}  // namespace fv_polygon_pipe
