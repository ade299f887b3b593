// The reference geometry of a pipe dimension: the helper assembly, and the
// 2 x 2 x 1 helper blocks whose faces lie in the planes through an elbow's
// corner or a free pipe end.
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
using host::Point3;
using host::Space;
using host::Value;

namespace {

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

Value find_helper_assembly(const Value& owner) {
  return fv::command_assembly(owner, kHelperName, kHelperUse, host::CommandUse::Own, false);
}

Value helper_assembly(const Value& owner, bool* created) {
  if (created) *created = false;
  if (Value found = find_helper_assembly(owner); !found.is_nil()) return found;
  const Value made = fv::command_assembly(owner, kHelperName, kHelperUse, host::CommandUse::Own, true);
  if (created) *created = !made.is_nil();
  return made;
}

Value find_ref_face_at_elbow(const Value& elbow, const Point3& at, const Point3& axisdir, const Value& dummy) {
  const auto arc = fv::bend_arc(elbow);
  const bool at_end = arc && arc->is_end(at);
  if (!arc || !arc->has_corner() || !host::directions_parallel(arc->outward(at_end), axisdir, oli::sd_vec_length(axisdir))) {
    host::show_refusal("Cannot find Workplane to dimension !");
    return {};
  }
  return find_ref_face_at_endpnt(arc->corner(at_end), axisdir, dummy);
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
