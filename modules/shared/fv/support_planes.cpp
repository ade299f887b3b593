/*
 * Builds pairs of workplanes on a straight pipe or an elbow and hands them over only when both are
 * complete. Each builder checks its geometry, then opens a PlaneScope and runs the host steps
 * through it, so a failed step just returns nullopt and the destructor clears away what was made.
 * turn_across also works alone on a finished pair.
 */
#include "fv/support_planes.hpp"

#include <cmath>
#include <vector>

#include "fv/parts.hpp"
#include "host/dialog/guard.hpp"
#include "host/geom/frame.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/tree.hpp"
#include "host/vec.hpp"

namespace fv {

using host::List;
using host::Point3;
using host::Value;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The workplanes one call made; deleted unless kept, and the previous
// workplane made current again in every outcome.
class PlaneScope {
public:
  // Reads the current workplane, so the scope has to be opened before the first plane is made.
  PlaneScope() : before_(oli::sd_inq_curr_wp()) {}
  ~PlaneScope() {
    for (const auto& wp : made_)
      if (live(wp)) frame2::guard_silent([&] {
          elan::delete_3d(wp);
          return Value();
        });
    // Runs on success too: keep empties made_ but leaves before_.
    if (live(before_)) frame2::guard_silent([&] {
        elan::current_wp(before_);
        return Value(true);
      });
  }
  // The action's workplane, or nil when it failed.
  Value make(const std::function<Value()>& action) {
    auto r = frame2::guard(action);
    if (!r.ok || !live(r.value)) return {};
    made_.push_back(r.value);
    return r.value;
  }
  bool act(const std::function<void()>& action) {
    return frame2::guard([&] {
             action();
             return Value(true);
           }).ok;
  }
  // Emptying made_ is what spares the planes from the destructor.
  ReferencePlanes keep(const Value& a, const Value& b) {
    made_.clear();
    return {a, b};
  }
  static bool live(const Value& v) {
    const host::Handle h = host::handle_of(v);
    return h.valid() && host::model().alive(h);
  }

private:
  Value before_;
  std::vector<Value> made_;
};

}  // namespace

bool turn_across(const ReferencePlanes& planes, const Point3& across) {
  const auto& f = host::wp_frame(planes.wp1);
  const Point3 v = f.v(), w = f.w();
  const auto n = oli::sd_vec_normalize(host::square_part(across, v));
  if (!n) return false;
  // Signed angle about v from the normal w to n. With v = (0,0,1), w = (1,0,0) and across =
  // (0,5,3), n is (0,1,0), the cross product gives 1 and the dot product 0, so the angle is +90
  // degrees.
  const double angle = std::atan2(host::dot(host::cross(w, *n), v), host::dot(w, *n));
  if (std::abs(angle) <= host::tol::angle_sine) return false;
  // The same angle for both keeps them a quarter turn apart.
  for (const Value& wp : {planes.wp1, planes.wp2}) elan::position_wp_rotate(wp, elan::WpAxis::V, angle);
  return true;
}

std::optional<ReferencePlanes> wps_on_straight(const Value& cyl_face, const std::optional<Point3>& across) {
  const Value ends = get_both_midpnts(oli::sd_inq_parent_obj(cyl_face));
  const auto geo = oli::sd_inq_geo_props(cyl_face, host::Space::global());
  if (ends.is_nil() || !geo || geo->kind != host::GeoRecord::Kind::Cylinder) return std::nullopt;
  const double len = oli::sd_vec_length(oli::sd_vec_subtract(ends.as_list()[0].as_point3(), ends.as_list()[1].as_point3()));
  const double r = k2::sd_cylinder_radius(*geo);
  PlaneScope s;
  const Value wp1 = s.make([&] { return elan_ui::create_workplane_on_axis(cyl_face); });
  if (wp1.is_nil()) return std::nullopt;
  const Value wp2 = s.make([&] { return elan_ui::create_workplane_copy(wp1); });
  if (wp2.is_nil() || !s.act([&] { elan::position_wp_rotate(wp2, elan::WpAxis::V, kPi / 2); })) return std::nullopt;
  // Only a failed call ends the build here; a false from turn_across means there was nothing to
  // turn and is ignored.
  if (across && !s.act([&] { turn_across({wp1, wp2}, *across); })) return std::nullopt;
  // For r = 25 and len = 400 the border runs from (-75, 0) to (75, 400).
  for (const Value& wp : {wp1, wp2})
    if (!s.act([&] { elan_ui::wp_prop_border(wp, {-3 * r, 0}, {3 * r, len}); })) return std::nullopt;
  return s.keep(wp1, wp2);
}

std::optional<ReferencePlanes> wps_on_elbow(const Value& torus_face) {
  const auto geo = oli::sd_inq_geo_props(torus_face, host::Space::global());
  const auto arc = bend_arc(oli::sd_inq_parent_obj(torus_face));
  if (!geo || !arc) return std::nullopt;
  const double r = k2::sd_torus_min_radius(*geo);
  PlaneScope s;
  std::vector<Value> wps;
  // The arc's start goes first, so it becomes wps[0] and then wp1.
  for (const bool at_end : {false, true}) {
    const Point3 o = arc->corner(at_end), n = arc->outward(at_end), u = arc->inward(at_end);
    const Value wp = s.make([&] { return elan_ui::create_workplane_pt_dir(o, n, {}, u); });
    if (wp.is_nil()) return std::nullopt;
    if (!s.act([&] { elan_ui::wp_prop_border(wp, {-3 * r, -3 * r}, {3 * r, 3 * r}); })) return std::nullopt;
    wps.push_back(wp);
  }
  return s.keep(wps[0], wps[1]);
}

}  // namespace fv
