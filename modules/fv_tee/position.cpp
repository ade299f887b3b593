// Positioning an inserted tee along its straight: reference workplanes on a
// straight or an elbow, the distance from a reference plane, level with
// another pipe's axis, and steps; the cut pipe ends move with the tee.
#include <cmath>

#include "fv/parts.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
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

namespace {

Point3 unit(const Point3& v) { return oli::sd_vec_normalize(v).value_or(v); }

bool parallel(const Point3& a, const Point3& b) {
  return oli::sd_vec_length(host::cross(unit(a), unit(b))) < 1e-9;
}

std::optional<Point3> move_direction(Run& r) {
  const Value& d = r.locals<TeeLocals>().move_dir;
  if (const Point3* p = d.point3_if()) return *p;
  return std::nullopt;
}

// Signed distance of p from the plane of wp (its w coordinate).
double plane_z(const Value& wp, const Point3& p) {
  return oli::sd_vec_xform(Value(p), host::Space::global(), host::Space::of(wp)).as_point3().z;
}

void clear_refface(Run& r) { fv::clear_pick(r, "refface", {"connection_part", "for-pipe", "insert_to_part"}); }

void restore_wp(const Value& wp) {
  if (!wp.is_nil()) frame2::guard_silent([&] {
      elan::current_wp(wp);
      return Value(true);
    });
}

void delete_wp(const Value& wp) {
  if (!wp.is_nil()) frame2::guard([&] {
      elan::delete_3d(wp);
      return Value(true);
    });
}

// A reference workplane kept: newest first in del_wps, framed, and given to
// "Ref Plane" (whose handler shows the tee's distance from it).
void keep_reference(Run& r, const Value& wp, const Point2& p1, const Point2& p2) {
  auto& l = r.locals<TeeLocals>();
  l.del_wps.insert(l.del_wps.begin(), wp);
  frame2::guard([&] {
    elan_ui::wp_prop_border(wp, p1, p2);
    return Value(true);
  });
  r.set_value("ref-plane", wp);
}

const char* const kStraightRefused =
    "This straight cannot be used for positioning !~%It doesn't lay perpendicular to the selected straight !";
const char* const kElbowRefused =
    "This elbow cannot be used for positioning !~%It doesn't lay perpendicular to the selected straight !";

// One workplane through the picked straight's centre line, normal to the move
// direction; a straight not perpendicular to the tee's is refused.
void wps_on_straight(Run& r, const Point3& move, double radius) {
  const Value mids = fv::get_both_midpnts(oli::sd_inq_parent_obj(r.get("refface")));
  if (!mids.is_list()) return clear_refface(r);
  const Value entry = oli::sd_inq_curr_wp();
  const Point3 P1 = mids.as_list()[0].as_point3(), P2 = mids.as_list()[1].as_point3();
  const Point3 D = oli::sd_vec_subtract(P1, P2);
  const double L = oli::sd_vec_length(D);
  if (parallel(D, move)) {
    oli::sd_display_message(host::format(kStraightRefused, {}));
    return clear_refface(r);
  }
  Value wp;
  if (!frame2::guard([&] {
         wp = elan_ui::create_workplane_pt_dir(P1, move, {}, D);
         return wp;
       }).ok) {
    restore_wp(entry);
    return clear_refface(r);
  }
  if (!oli::sd_num_equal_p(plane_z(wp, P2), 0.0)) {
    oli::sd_display_message(host::format(kStraightRefused, {}));
    clear_refface(r);
    delete_wp(wp);
    return restore_wp(entry);
  }
  keep_reference(r, wp, Point2{-3 * radius, 0}, Point2{3 * radius, L});
  restore_wp(entry);
}

// A workplane through the elbow's corner, normal to the end that runs
// parallel to the move direction; an elbow with neither end parallel, or with
// parallel ends (no corner), is refused.
void wps_on_elbow(Run& r, const Point3& move, double radius) {
  const Value part = oli::sd_inq_parent_obj(r.get("refface"));
  if (!fv::get_both_midpnts(part).is_list()) return clear_refface(r);
  const Value entry = oli::sd_inq_curr_wp();
  std::vector<std::pair<Point3, Point3>> ends;  // centre, normal
  for (const auto& e : oli::get_selection_in_part(host::SelType::Circle3d, part, true)) {
    auto g = oli::sd_inq_geo_props(e);
    if (!g) continue;
    const Point3 c = k2::sd_circle_center(*g);
    bool known = false;
    for (const auto& [k, n] : ends) known = known || oli::sd_vec_equal_p(k, c);
    if (!known) ends.emplace_back(c, unit(k2::sd_circle_normal(*g)));
  }
  if (ends.size() != 2) return clear_refface(r);
  const auto& [O1, Z1] = ends[0];
  const auto& [O2, Z2] = ends[1];
  // The corner: where the two end centre lines meet.
  const Point3 n = host::cross(Z1, Z2);
  const double nn = host::dot(n, n);
  if (nn < 1e-12) {
    oli::sd_display_message(host::format(kElbowRefused, {}));
    return clear_refface(r);
  }
  const Point3 w = oli::sd_vec_subtract(O2, O1);
  const double s = host::dot(host::cross(w, Z2), n) / nn;
  const Point3 X = oli::sd_vec_add(O1, oli::sd_vec_scale(Z1, s));
  int kept = 0;
  for (const Point3& Z : {Z1, Z2}) {
    if (!parallel(Z, move)) continue;
    Value wp;
    if (!frame2::guard([&] {
           wp = elan_ui::create_workplane_pt_dir(X, Z);
           return wp;
         }).ok)
      continue;
    keep_reference(r, wp, Point2{-3 * radius, -3 * radius}, Point2{3 * radius, 3 * radius});
    ++kept;
  }
  if (kept == 0) {
    oli::sd_display_message(host::format(kElbowRefused, {}));
    clear_refface(r);
  }
  restore_wp(entry);
}

// The distance of the tee from the plane: zero-step moves are fine, a plane
// parallel to the move direction cannot be reached.
std::optional<double> step_to_distance(const Value& plane, const Point3& ref, const Point3& move, double dist) {
  const Point3 n = oli::sd_inq_wp_w_dir(plane).as_point3();
  const double along = host::dot(unit(move), unit(n));
  if (std::abs(along) < 1e-9) return std::nullopt;
  const double z0 = plane_z(plane, ref);
  const double target = z0 < 0 ? -dist : dist;
  return (target - z0) / along;
}

}  // namespace

std::optional<Point3> get_tee_ref_pnt(Run& r) {
  auto& l = r.locals<TeeLocals>();
  const auto move = move_direction(r);
  if (!move) return std::nullopt;
  List circles;
  const bool ok = frame2::guard_silent([&] {
                    circles = oli::get_selection_in_part(host::SelType::Circle3d, l.our_part, true);
                    return Value(true);
                  }).ok;
  if (!ok || circles.empty()) {
    oli::sd_display_message("Cannot find Tee to move (2) !");
    return std::nullopt;
  }
  std::vector<Point3> centres;  // newest first
  for (const auto& c : circles) {
    auto g = oli::sd_inq_geo_props(c);
    if (!g) continue;
    const Point3 p = k2::sd_circle_center(*g);
    bool known = false;
    for (const auto& k : centres) known = known || oli::sd_vec_equal_p(k, p);
    if (!known) centres.insert(centres.begin(), p);
  }
  if (centres.size() != 3) {
    oli::sd_display_message(host::format("3 Center points on Tee expected but came ~a!",
                                         {Value(static_cast<int>(centres.size()))}));
    return std::nullopt;
  }
  for (const auto& [i, j] : {std::pair{0, 1}, {0, 2}, {1, 2}})
    if (parallel(oli::sd_vec_subtract(centres[i], centres[j]), *move))
      return oli::sd_vec_scale(oli::sd_vec_add(centres[i], centres[j]), 0.5);
  oli::sd_display_message("Cannot find Tee parallel to move direction !");
  return std::nullopt;
}

Value move_tee(Run& r, double step) {
  auto& l = r.locals<TeeLocals>();
  const auto move = move_direction(r);
  if (l.our_part.is_nil() || !move) return {};
  // The tee first; the pipe ends follow, or the tee goes back.
  const auto res = frame2::guard([&] {
    elan::position_pa_translate(l.our_part, *move, step);
    return Value(true);
  });
  if (!res) return {};
  if (!l.move_faces.empty()) {
    const bool faces = frame2::guard_silent([&] {
                         k2_ui::move_faces(Value(l.move_faces), *move, step);
                         return Value(true);
                       }).ok;
    if (!faces) {
      oli::sd_display_message("Move not possible !");
      frame2::guard_silent([&] {
        elan::position_pa_translate(l.our_part, *move, -step);
        return Value(true);
      });
      return {};
    }
    for (const auto& p : l.cut_pieces) update_length(p);
  }
  remember_changed_owner(r, oli::sd_inq_parent_obj(l.our_part));
  return res.value;
}


Value on_refface(Run& r, bool) {
  const auto move = move_direction(r);
  const Value face = r.get("refface");
  auto g = face.is_nil() ? std::nullopt : oli::sd_inq_geo_props(face);
  if (!move || !g) {
    clear_refface(r);
    return {};
  }
  if (g->kind == host::GeoRecord::Kind::Cylinder)
    wps_on_straight(r, *move, k2::sd_cylinder_radius(*g));
  else
    wps_on_elbow(r, *move, k2::sd_torus_min_radius(*g));
  return {};
}

Value on_ref_plane(Run& r, bool) {
  auto& l = r.locals<TeeLocals>();
  if (l.our_part.is_nil()) {
    oli::sd_display_message("Cannot find Tee to move !");
    return {};
  }
  if (!move_direction(r)) return {};
  const auto ref = get_tee_ref_pnt(r);
  if (!ref) {
    oli::sd_display_message("Cannot find Tee to move (2) !");
    r.set("dist1", Value());
    r.value_to_gui("dist1");
    return {};
  }
  r.set("dist1", Value(std::abs(plane_z(r.get("ref-plane"), *ref))));
  r.value_to_gui("dist1");
  return frame2::guard([&] {
           elan::current_wp(r.get("ref-plane"));
           return Value(true);
         })
      .value;
}

Value on_dist1(Run& r, bool) {
  auto& l = r.locals<TeeLocals>();
  const auto move = move_direction(r);
  std::optional<Point3> ref;
  if (l.our_part.is_nil()) {
    oli::sd_display_message("Cannot find Tee to move !");
  } else if (r.get("ref-plane").is_nil()) {
    oli::sd_display_message("Select first a referance plane");
  } else if (move && !(ref = get_tee_ref_pnt(r))) {
    oli::sd_display_message("Cannot find Tee to move (2) !");
  } else if (move) {
    const auto step = step_to_distance(r.get("ref-plane"), *ref, *move, number_of(r.get("dist1")).value_or(0.0));
    if (step) return move_tee(r, *step);
    oli::sd_display_message("The reference plane lies along the move direction: this distance cannot be reached !");
  }
  r.set("dist1", Value());
  r.value_to_gui("dist1");
  return {};
}

Value on_for_pipe(Run& r, bool) {
  auto& l = r.locals<TeeLocals>();
  const auto move = move_direction(r);
  Value result;
  if (l.our_part.is_nil()) {
    oli::sd_display_message("Cannot find Tee to move !");
  } else if (move) {
    if (const auto ref = get_tee_ref_pnt(r); !ref) {
      oli::sd_display_message("Cannot find Tee to move (2) !");
    } else if (const Value mids = fv::get_both_midpnts(oli::sd_inq_parent_obj(r.get("for-pipe"))); !mids.is_list()) {
      oli::sd_display_message("Cannot find 2 mid points on pipe !");
    } else {
      const Point3 u = unit(*move);
      const double z1 = host::dot(oli::sd_vec_subtract(mids.as_list()[0].as_point3(), *ref), u);
      const double z2 = host::dot(oli::sd_vec_subtract(mids.as_list()[1].as_point3(), *ref), u);
      if (oli::sd_num_equal_p(z1, z2))
        result = move_tee(r, z1);
      else
        oli::sd_display_message(
            "There is not a single solution ! This pipe cannot be used to calculate the distance !");
    }
  }
  fv::clear_pick(r, "for-pipe", {"connection_part", "refface", "insert_to_part"});
  return result;
}

}  // namespace fv_tee
