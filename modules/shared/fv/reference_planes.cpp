// Reference workplanes on a picked straight or elbow (see reference_planes.hpp).
#include "fv/reference_planes.hpp"

#include <algorithm>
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

// A workplane through the elbow's corner on the end that runs parallel to the
// move direction, normal to it; an elbow with neither end parallel is refused.
// A return bend's two such planes are one plane: it is kept once.
void wps_on_elbow(Run& r, const Point3& move, double radius, const RefPlanes& c) {
  const auto arc = bend_arc(oli::sd_inq_parent_obj(r.get("refface")));
  if (!arc) return c.clear_refface(r);
  const Value entry = oli::sd_inq_curr_wp();
  const double size = oli::sd_vec_length(oli::sd_vec_subtract(arc->end, arc->start));
  std::vector<Point3> kept;  // the corners of the planes kept
  for (const bool at_end : {false, true}) {
    const Point3 Z = arc->outward(at_end), X = arc->corner(at_end);
    if (!host::directions_parallel(Z, move, size)) continue;
    if (std::any_of(kept.begin(), kept.end(), [&](const Point3& k) { return host::positions_level(X, k, move); }))
      continue;
    Value wp;
    // Its u runs towards the bend's centre, so it is clocked from the elbow.
    if (!frame2::guard([&] {
           wp = elan_ui::create_workplane_pt_dir(X, Z, {}, arc->inward(at_end));
           return wp;
         }).ok)
      continue;
    keep_reference(r, c, wp, Point2{-3 * radius, -3 * radius}, Point2{3 * radius, 3 * radius});
    kept.push_back(X);
  }
  if (kept.empty()) {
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
