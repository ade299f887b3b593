// Positioning an inserted nozzle along its pipe: its distance from a
// reference plane square to the pipe, and level with another pipe's axis.
#include <cmath>

#include "fv/parts.hpp"
#include "fv/reference_planes.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "nozzle.hpp"

namespace fv_nozzle {

using host::Point3;
using host::Value;

namespace {

// A vector that cannot be normalized comes back unchanged.
Point3 unit(const Point3& v) { return oli::sd_vec_normalize(v).value_or(v); }

// Signed height of the global point p over the workplane wp: its z in the plane's own space,
// negative on the side away from the plane's normal.
double plane_z(const Value& wp, const Point3& p) {
  return oli::sd_vec_xform(Value(p), host::Space::global(), host::Space::of(wp)).as_point3().z;
}

void clear_dist(Run& r) {
  r.set("dist1", Value());
  r.value_to_gui("dist1");
}

// A reference plane is usable only square to the pipe.
bool square_to_pipe(Run& r, const Value& plane) {
  // move_dir is the unnormalized difference of the straight's end centres, so its length, passed
  // to the parallel check below, is the length of the straight.
  const Point3* move = r.locals<NozzleLocals>().move_dir.point3_if();
  if (!move || plane.is_nil()) return false;
  const Point3 n = oli::sd_inq_wp_w_dir(plane).as_point3();
  if (host::directions_parallel(n, *move, oli::sd_vec_length(*move))) return true;
  host::show_refusal("The reference plane is not perpendicular to the pipe of the nozzle !");
  return false;
}

}  // namespace

Value on_refface(Run& r, bool) {
  auto& l = r.locals<NozzleLocals>();
  std::optional<Point3> move;
  // Without an inserted nozzle move stays empty, and the shared helper gets no pipe direction.
  if (const Point3* m = l.move_dir.point3_if(); m && !l.our_part.is_nil()) move = *m;
  fv::reference_planes_on_refface(
      r, move, {l.del_wps, [](Run& run) { fv::clear_pick(run, "refface", {"for-pipe", "insert_to_part"}); }});
  return {};
}

Value on_ref_plane(Run& r, bool) {
  auto& l = r.locals<NozzleLocals>();
  const Value plane = r.get("ref-plane");
  // Only a plane that is not square brings a message; a missing nozzle or plane just empties both
  // fields.
  if (l.our_part.is_nil() || !square_to_pipe(r, plane)) {
    r.set("ref-plane", Value());
    r.value_to_gui("ref-plane");
    clear_dist(r);
    return {};
  }
  const auto ref = get_nozzle_ref_pnt(r);
  if (!ref) return clear_dist(r), Value();
  // The panel shows the distance without its sign; on_dist1 reads the side again from the model.
  r.set("dist1", Value(std::abs(plane_z(plane, *ref))));
  r.value_to_gui("dist1");
  return {};
}

Value on_dist1(Run& r, bool) {
  auto& l = r.locals<NozzleLocals>();
  const Value plane = r.get("ref-plane");
  if (plane.is_nil()) {
    host::show_refusal("Select first a referance plane");
    return clear_dist(r), Value();
  }
  const Point3* move = l.move_dir.point3_if();
  const auto ref = l.our_part.is_nil() || !move ? std::nullopt : get_nozzle_ref_pnt(r);
  if (!ref) return clear_dist(r), Value();
  const Point3 n = oli::sd_inq_wp_w_dir(plane).as_point3();
  // Near +1 or -1, as on_ref_plane takes only planes square to the pipe; the division below relies
  // on that. It turns a change of height over the plane into a step along move_dir: from z0 = 30
  // to 50 with along = -1 the step is -20.
  const double along = host::dot(unit(*move), unit(n));
  const double z0 = plane_z(plane, *ref);
  const double dist = number_of(r.get("dist1")).value_or(0.0);
  // The nozzle stays on its side of the plane: at z0 = -30 a typed 50 gives the target -50. From
  // the plane itself it goes to the normal's side.
  const double target = z0 < 0 ? -dist : dist;
  const Value moved = move_nozzle(r, (target - z0) / along);
  // Not moved (it would leave its pipe): the panel shows where it stands.
  if (moved.is_nil()) {
    r.set("dist1", Value(std::abs(z0)));
    r.value_to_gui("dist1");
  }
  return moved;
}

Value on_for_pipe(Run& r, bool) {
  auto& l = r.locals<NozzleLocals>();
  const Point3* move = l.move_dir.point3_if();
  Value result;
  if (!l.our_part.is_nil() && move) {
    const auto ref = get_nozzle_ref_pnt(r);
    const Value mids = fv::get_both_midpnts(oli::sd_inq_parent_obj(r.get("for-pipe")));
    // A missing ref has had its message from get_nozzle_ref_pnt, so none is added here.
    if (ref && !mids.is_list()) {
      host::show_refusal("Cannot find 2 mid points on pipe !");
    } else if (ref) {
      const Point3 u = unit(*move);
      const double z1 = host::dot(oli::sd_vec_subtract(mids.as_list()[0].as_point3(), *ref), u);
      const double z2 = host::dot(oli::sd_vec_subtract(mids.as_list()[1].as_point3(), *ref), u);
      // Both ends must lie level along the nozzle's pipe; with z1 = z2 = 120 the nozzle moves 120
      // along move_dir.
      if (host::positions_level(mids.as_list()[0].as_point3(), mids.as_list()[1].as_point3(), u))
        result = move_nozzle(r, (z1 + z2) / 2);
      else
        host::show_refusal(
            "There is not a single solution ! This pipe cannot be used to calculate the distance !");
    }
  }
  // The pick is released on each path, so result is nil unless move_nozzle moved the nozzle or had
  // no step to make.
  fv::clear_pick(r, "for-pipe", {"refface", "insert_to_part"});
  return result;
}

}  // namespace fv_nozzle
