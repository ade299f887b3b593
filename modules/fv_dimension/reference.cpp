// The reference geometry of a pipe dimension: the two corner workplanes of an
// elbow, the helper assembly, and the 2 x 2 x 1 helper blocks whose faces lie
// in the planes through a corner point or a free pipe end.
#include <cmath>

#include "dimension.hpp"
#include "fv/helper_mark.hpp"
#include "fv/parts.hpp"
#include "fv/plant_parts.hpp"
#include "fv/tracked_build.hpp"
#include "host/dialog/guard.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/number.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"

namespace fv_dimension {

using host::List;
using host::Point2;
using host::Point3;
using host::Space;
using host::Value;

namespace {

constexpr double kBorder = 50;  // reference workplanes show at least 150 x 150

Point2 to_2d(const Point3& p, const Value& wp) { return oli::sd_gpnt3d_to_2d(oli::sd_vec_xform(p, Space::global(), Space::of(wp))); }

bool alive(const Value& v) { return fv::TrackedBuild::alive(v); }

// Makes the workplane current again when it still exists (silent: nothing to report).
void make_current(const Value& wp) {
  if (!alive(wp)) return;
  frame2::guard_silent([&] {
    elan::current_wp(wp);
    return Value(true);
  });
}

// A normal along the axis: at 0 or 180 degrees to it.
bool along(const Point3& axis, const Value& normal) {
  if (!normal.is_point3()) return false;
  const auto a = oli::sd_vec_angle_between(axis, normal.as_point3());
  return a && (oli::sd_num_equal_p(*a, 0.0) || oli::sd_num_equal_p(*a, host::pi));
}

// The block on wp in a new helper part of dummy; its face in wp's plane, or
// nil (the part is then gone again).
Value block_face(const Value& wp, const Value& dummy) {
  fv::TrackedBuild b;
  try {
    b.act([&] { elan::current_wp(wp); });
    b.act([] { ppg_ui::rectangle({-1, -1}, {1, 1}); });
    const Value part = b.track(fv::create_next_empty_part_item_inside_assembly(dummy, kHelperPrefix));
    b.act([&] { elan::extrude({.part = part, .wp = wp, .distance = 1, .keep_wp = true}); });
    fv::mark_helper(part, kHelperUse);
    for (const Value& f : oli::get_selection_in_part(host::SelType::Plane, part)) {
      const Value p = oli::sd_get_pnt_on_face(f, Space::of(wp));
      if (p.is_point3() && oli::sd_num_equal_p(p.as_point3().z, 0.0)) {
        b.release(part);
        return f;
      }
    }
  } catch (const fv::BuildStop&) {
  }
  // A rectangle left by a failed step goes with the workplane, which the caller deletes.
  return {};
}

}  // namespace

std::optional<CornerPlanes> wps_on_elbow(const Value& elbow) {
  const Value ends = fv::get_both_midpnts(elbow);
  if (!ends.is_list()) return std::nullopt;
  const Value prev = oli::sd_inq_curr_wp();
  std::optional<CornerPlanes> out;
  {
    fv::TrackedBuild b;
    try {
      List circles;
      frame2::guard_silent([&] {
        circles = oli::get_selection_in_part(host::SelType::Circle3d, elbow, true);
        return Value(true);
      });
      List seen;
      CornerPlanes planes;
      for (const Value& c : circles) {
        const auto rec = oli::sd_inq_geo_props(c, Space::global());
        if (!rec) continue;
        const Point3 cen = k2::sd_circle_center(*rec);
        bool known = false;
        for (const Value& s : seen) known = known || oli::sd_vec_equal_p(s.as_point3(), cen);
        if (known) continue;
        seen.push_back(cen);
        const Value wp = b.track(b.step([&] { return elan_ui::create_workplane_pt_dir(cen, rec->direction); }));
        (planes.wp1.is_nil() ? planes.wp1 : planes.wp2) = wp;
      }
      if (planes.wp2.is_nil()) throw fv::BuildStop{};
      const Point3 o1 = oli::sd_inq_wp_origin(planes.wp1).as_point3(), o2 = oli::sd_inq_wp_origin(planes.wp2).as_point3();
      const Point3 z1 = oli::sd_inq_wp_w_dir(planes.wp1).as_point3(), z2 = oli::sd_inq_wp_w_dir(planes.wp2).as_point3();
      const Point3 p3 = oli::sd_vec_add(o1, z1), p4 = oli::sd_vec_add(o2, z2);
      const Value bend = b.track(b.step([&] { return elan_ui::create_workplane_three_pt(o1, o2, p3); }));
      const Value line1 = b.step([&] { return ppg_ui::line(to_2d(o1, bend), to_2d(p3, bend)); });
      const Value line2 = b.step([&] { return ppg_ui::line(to_2d(o2, bend), to_2d(p4, bend)); });
      const List xs = oli::sd_inq_edge_edge_int_pts(line1, line2, Space::global());
      b.act([&] { elan::delete_3d(bend); });
      // Parallel end axes (a 180 degree bend) have no corner point.
      if (xs.empty() || !xs.front().is_point3()) throw fv::BuildStop{};
      const Point3 xsec = xs.front().as_point3();
      const double w1 = oli::sd_vec_xform(xsec, Space::global(), Space::of(planes.wp1)).z;
      const double w2 = oli::sd_vec_xform(xsec, Space::global(), Space::of(planes.wp2)).z;
      b.act([&] { elan::position_wp_translate(planes.wp1, z1, w1); });
      b.act([&] { elan::position_wp_translate(planes.wp2, z2, w2); });
      for (const Value& wp : {planes.wp1, planes.wp2})
        b.act([&] { elan_ui::wp_prop_border(wp, {-1.5 * kBorder, -1.5 * kBorder}, {1.5 * kBorder, 1.5 * kBorder}); });
      b.release(planes.wp1);
      b.release(planes.wp2);
      out = planes;
    } catch (const fv::BuildStop&) {
    }
  }
  make_current(prev);
  return out;
}

Value find_helper_assembly(const Value& owner) {
  const Value dummy = oli::sd_pathname_to_obj(host::format("~a/~a", {oli::sd_inq_obj_pathname(owner), kHelperName}));
  if (oli::sd_inq_assembly_p(dummy) && fv::is_helper(dummy, kHelperUse)) return dummy;
  // A designer's own "Dummy" stands there: ours carries another free name.
  if (!dummy.is_nil())
    for (const Value& c : fv::children_of(owner, fv::Reading::Everything))
      if (oli::sd_inq_assembly_p(c) && fv::is_helper(c, kHelperUse)) return c;
  return {};
}

Value helper_assembly(const Value& owner, bool* created) {
  if (created) *created = false;
  if (Value found = find_helper_assembly(owner); !found.is_nil()) return found;
  const bool taken = !oli::sd_pathname_to_obj(host::format("~a/~a", {oli::sd_inq_obj_pathname(owner), kHelperName})).is_nil();
  const std::string name = taken ? oli::sd_gen_obj_basename(owner, kHelperName) : std::string(kHelperName);
  const auto made = frame2::guard([&] { return elan_ui::create_command_assembly(owner, name, host::CommandUse::Own); });
  if (!made || made.value.is_nil()) return {};
  fv::mark_helper(made.value, kHelperUse);
  if (created) *created = true;
  return made.value;
}

Value find_ref_face(const CornerPlanes& planes, const Point3& axisdir, const Value& dummy) {
  Value wp;
  if (along(axisdir, oli::sd_inq_wp_w_dir(planes.wp1))) wp = planes.wp1;
  else if (along(axisdir, oli::sd_inq_wp_w_dir(planes.wp2))) wp = planes.wp2;
  if (wp.is_nil()) {
    host::show_refusal("Cannot find Workplane to dimension !");
    return {};
  }
  return block_face(wp, dummy);
}

Value find_ref_face_at_endpnt(const Point3& endpnt, const Point3& axisdir, const Value& dummy) {
  const auto made = frame2::guard([&] { return elan_ui::create_workplane_pt_dir(endpnt, axisdir); });
  if (!made || made.value.is_nil()) return {};
  const Value face = block_face(made.value, dummy);
  frame2::guard([&] {
    elan::delete_3d(made.value);
    return Value(true);
  });
  return face;
}

}  // namespace fv_dimension
