// Move to target: the next point from a point, a crossing straight pipe or a
// workplane, with the centre and pipe offsets; and the active workplane.
#include "fv/parts.hpp"
#include "host/dialog/hostops.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "route_internal.hpp"

namespace fv_polygon_pipe {

using namespace detail;

namespace {

// The run's end and its unit direction, when the run has a direction.
struct RunEnd {
  Point3 end;
  Point3 dir;
};

std::optional<RunEnd> run_end(Run& r) {
  auto l = pt(r.get("oldpnt1"));
  auto d = pt(r.get("last_direction"));
  if (!l || !d) return std::nullopt;
  auto u = oli::sd_vec_normalize(*d);
  if (!u) return std::nullopt;
  return RunEnd{*l, *u};
}

// The point of the run's line level with q along the run direction, moved back
// towards the run by back.
Point3 level_with(const RunEnd& e, const Point3& q, double back = 0) {
  const double depth = host::dot(oli::sd_vec_subtract(q, e.end), e.dir) - back;
  return oli::sd_vec_add(e.end, oli::sd_vec_scale(e.dir, depth));
}

void clear_field(Run& r, std::string_view var) {
  r.set(var, {});
  r.value_to_gui(var);
}

void empty_pipe_target(Run& r) {
  pers::set_hilite_variable(r.get("to_pipe"), false,
                            List{r.get("connection_part"), r.get("roughorigin"), r.get("nozzledir1")});
  r.set("to_pipe", {});
  pers::set_hilite_variable(r.get("to_pipe"), true);
  r.value_to_gui("to_pipe");
}

double number_or_zero(const Value& v) { return v.is_number() ? v.as_number() : 0.0; }

const char* kNoDirection = "The run has no direction yet !";

}  // namespace

Value dd_after_input_to_pnt(Run& r, bool) {
  auto q = pt(r.get("to_pnt"));
  r.set("his_wp", oli::sd_inq_curr_wp());
  auto e = run_end(r);
  clear_field(r, "to_pnt");
  if (!q) return {};
  if (!e) {
    host::show_refusal(kNoDirection);
    return {};
  }
  return r.set_value("pntx", Value(level_with(*e, *q)));
}

Value dd_after_input_to_pipe(Run& r, bool) {
  const Value face = r.get("to_pipe");
  const Value part = oli::sd_inq_parent_obj(face);
  const Value ends = fv::get_both_midpnts(part);
  if (!ends.is_list()) {
    host::show_refusal("Not a Fluvane object !");
    empty_pipe_target(r);
    r.set_enabled("real-offset", false);
    return {};
  }
  auto e = run_end(r);
  if (!e) {
    host::show_refusal(kNoDirection);
    empty_pipe_target(r);
    return {};
  }
  const Point3 a = ends.as_list()[0].as_point3(), b = ends.as_list()[1].as_point3();
  auto g = oli::sd_inq_geo_props(face);
  const double radius = g ? k2::sd_cylinder_radius(*g) : 0.0;
  if (!host::positions_level(a, b, e->dir)) {
    host::show_refusal("Selected object ist not perpendicular to the running direction !");
    empty_pipe_target(r);
    return {};
  }
  // A typed centre offset moves the end back by that amount; else outside to
  // outside (Mid to Mid off) stops the pipe radii and the pipe offset before
  // the target's axis. The face stays picked for a centre offset typed later.
  double offset = 0;
  if (route_locals(r).offset_typed) {
    offset = number_or_zero(r.get("real-offset"));
    route_locals(r).offset_typed = false;
  } else if (!r.get("mid-to-mid-p").truthy()) {
    offset = radius + number_or_zero(r.get("pipe_dy")) / 2.0 + number_or_zero(r.get("mid-offset"));
    r.set("real-offset", Value(offset));
    r.value_to_gui("real-offset");
  }
  r.set_enabled("real-offset", true);
  return r.set_value("pntx", Value(level_with(*e, a, offset)));
}

Value dd_after_input_to_wp(Run& r, bool) {
  const Value wp = r.get("to_wp");
  auto e = run_end(r);
  if (!e) {
    host::show_refusal(kNoDirection);
    clear_field(r, "to_wp");
    return {};
  }
  auto n = pt(oli::sd_inq_wp_w_dir(wp));
  auto o = pt(oli::sd_inq_wp_origin(wp));
  auto alpha = n ? oli::sd_vec_angle_between(*n, e->dir) : std::nullopt;
  // The plane must cross the run at right angles: its normal along the run.
  if (!alpha || !o ||
      !(oli::sd_num_equal_p(*alpha, 0.0, 0.01) || oli::sd_num_equal_p(*alpha, std::numbers::pi, 0.01))) {
    host::show_refusal("Selected workplane ist not perpendicular to the running direction !");
    clear_field(r, "to_wp");
    return {};
  }
  const double offset = r.get("mid-to-mid-p").truthy()
                            ? 0.0
                            : number_or_zero(r.get("pipe_dy")) / 2.0 + number_or_zero(r.get("mid-offset"));
  const Point3 nn = *oli::sd_vec_normalize(*n);
  const Point3 foot = oli::sd_vec_subtract(e->end, oli::sd_vec_scale(nn, host::dot(oli::sd_vec_subtract(e->end, *o), nn)));
  const Point3 p = oli::sd_vec_subtract(foot, oli::sd_vec_scale(e->dir, offset));
  if (offset == 0.0)
    act([&] {
      elan::current_wp(wp);
      return Value(true);
    });
  clear_field(r, "to_wp");
  return r.set_value("pntx", Value(p));
}

Value dd_after_input_real_offset(Run& r, bool) {
  // Typed before a pipe is picked: it is used at the pick.
  if (r.get("to_pipe").is_nil()) {
    route_locals(r).offset_typed = true;
    return {};
  }
  const Value ends = fv::get_both_midpnts(oli::sd_inq_parent_obj(r.get("to_pipe")));
  auto e = run_end(r);
  if (!ends.is_list() || !e) return {};
  return r.set_value("pntx",
                     Value(level_with(*e, ends.as_list()[0].as_point3(), number_or_zero(r.get("real-offset")))));
}

Value dd_after_input_mid_offset(Run&, bool) { return {}; }

Value dd_after_input_mid_to_mid_p(Run& r, bool) {
  return r.set_visible("mid-offset", !r.get("mid-to-mid-p").truthy());
}

Value dd_after_input_a_wp(Run& r, bool) {
  const Value wp = r.get("a_wp");
  act([&] {
    elan::current_wp(wp);
    return Value(true);
  });
  clear_field(r, "a_wp");
  return {};
}

}  // namespace fv_polygon_pipe
