// Reference workplanes on a picked straight or elbow (see reference_planes.hpp).
#include "fv/reference_planes.hpp"

#include <utility>
#include <vector>

#include "fv/parts.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/seltype.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"

namespace fv {

using host::List;
using host::Point2;
using host::Point3;
using host::Value;
using host::dialog::Run;

namespace {

Point3 unit(const Point3& v) { return oli::sd_vec_normalize(v).value_or(v); }

// The workplane current on entry is current again; none, when none was.
void restore_wp(const Value& wp) {
  frame2::guard_silent([&] {
    if (wp.is_nil())
      elan::no_current_wp();
    else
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
// "Ref Plane" (whose handler shows the part's distance from it).
void keep_reference(Run& r, const RefPlanes& c, const Value& wp, const Point2& p1, const Point2& p2) {
  c.del_wps.insert(c.del_wps.begin(), wp);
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
// direction; a straight not perpendicular to the moving part's pipe is refused.
}  // namespace

void wps_on_straight(Run& r, const Point3& move, double radius, const RefPlanes& c) {
  const Value mids = get_both_midpnts(oli::sd_inq_parent_obj(r.get("refface")));
  if (!mids.is_list()) return c.clear_refface(r);
  const Value entry = oli::sd_inq_curr_wp();
  const Point3 P1 = mids.as_list()[0].as_point3(), P2 = mids.as_list()[1].as_point3();
  const Point3 D = oli::sd_vec_subtract(P1, P2);
  const double L = oli::sd_vec_length(D);
  if (host::directions_parallel(D, move, L)) {
    host::show_refusal(host::format(kStraightRefused, {}));
    return c.clear_refface(r);
  }
  Value wp;
  if (!frame2::guard([&] {
         wp = elan_ui::create_workplane_pt_dir(P1, move, {}, D);
         return wp;
       }).ok) {
    restore_wp(entry);
    return c.clear_refface(r);
  }
  // The far end in the plane, as typed: the plane then holds the whole centre line.
  if (!host::positions_level(P2, P1, move)) {
    host::show_refusal(host::format(kStraightRefused, {}));
    c.clear_refface(r);
    delete_wp(wp);
    return restore_wp(entry);
  }
  keep_reference(r, c, wp, Point2{-3 * radius, 0}, Point2{3 * radius, L});
  restore_wp(entry);
}

// A workplane through the elbow's corner, normal to the end that runs
// parallel to the move direction; an elbow with neither end parallel, or with
// parallel ends (no corner), is refused.
void wps_on_elbow(Run& r, const Point3& move, double radius, const RefPlanes& c) {
  const Value part = oli::sd_inq_parent_obj(r.get("refface"));
  if (!get_both_midpnts(part).is_list()) return c.clear_refface(r);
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
  if (ends.size() != 2) return c.clear_refface(r);
  const auto& [O1, Z1] = ends[0];
  const auto& [O2, Z2] = ends[1];
  // The corner: where the two end centre lines meet.
  const Point3 n = host::cross(Z1, Z2);
  const double nn = host::dot(n, n);
  if (nn < 1e-12) {
    host::show_refusal(host::format(kElbowRefused, {}));
    return c.clear_refface(r);
  }
  const Point3 w = oli::sd_vec_subtract(O2, O1);
  const double s = host::dot(host::cross(w, Z2), n) / nn;
  const Point3 X = oli::sd_vec_add(O1, oli::sd_vec_scale(Z1, s));
  // Each plane's u runs along the other leg, so it is clocked from the elbow.
  const double size = oli::sd_vec_length(w);
  int kept = 0;
  for (const auto& [Z, other] : {std::pair{Z1, Z2}, std::pair{Z2, Z1}}) {
    if (!host::directions_parallel(Z, move, size)) continue;
    Value wp;
    if (!frame2::guard([&, Z = Z, other = other] {
           wp = elan_ui::create_workplane_pt_dir(X, Z, {}, other);
           return wp;
         }).ok)
      continue;
    keep_reference(r, c, wp, Point2{-3 * radius, -3 * radius}, Point2{3 * radius, 3 * radius});
    ++kept;
  }
  if (kept == 0) {
    host::show_refusal(host::format(kElbowRefused, {}));
    c.clear_refface(r);
  }
  restore_wp(entry);
}

void reference_planes_on_refface(Run& r, const std::optional<Point3>& move, const RefPlanes& c) {
  const Value face = r.get("refface");
  auto g = face.is_nil() ? std::nullopt : oli::sd_inq_geo_props(face);
  if (!move || !g) return c.clear_refface(r);
  if (g->kind == host::GeoRecord::Kind::Cylinder)
    wps_on_straight(r, *move, k2::sd_cylinder_radius(*g), c);
  else
    wps_on_elbow(r, *move, k2::sd_torus_min_radius(*g), c);
}

}  // namespace fv
