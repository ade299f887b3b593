// Building the nozzle tube and finding its base point again.
#include <cmath>
#include <vector>

#include "fv/kept_fittings.hpp"
#include "fv/parts.hpp"
#include "fv/pipe_colors.hpp"
#include "fv/placement_dialog.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/registry.hpp"
#include "host/seltype.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "nozzle.hpp"

namespace fv_nozzle {

using host::List;
using host::Point3;
using host::Value;

namespace {

// Skips nil, so it may be called for an item that was never created, and it runs the deletion
// under the silent guard.
void delete_silently(const Value& item) {
  if (!item.is_nil()) frame2::guard_silent([&] {
      elan::delete_3d(item);
      return Value(true);
    });
}

// Empties both halves of the placement. place() in the dialog builds only when origin and
// direction are both set, so the next nozzle has to be given both anew.
void clear_placement(Run& r) {
  fv::set_direction(r, "zdir", Value());
  r.set("origin", Value());
  r.value_to_gui("origin");
}

std::string nozzle_prefix() {
  const Value& v = host::settings().get("straight_name");
  return v.is_text() && !v.as_text().empty() ? v.as_text() : std::string("Straight");
}

}  // namespace

// Switches the controls that position a nozzle relative to its pipe. They are off when the dialog
// starts and whenever clear_insertion drops the pipe.
void enable_positioning(Run& r, bool on) {
  for (const char* v : {"for-pipe", "ref-plane-create", "refface", "ref-plane", "dist1", "movep", "movem", "rotp",
                        "rotm", "tiltp", "tiltm"})
    r.set_enabled(v, on);
}

// Forgets the pipe but keeps our_part. With the two straight centres nil, get_nozzle_ref_pnt finds
// the base through old_origin, and a nil punch_part disables Punch Hole.
void clear_insertion(Run& r) {
  auto& l = r.locals<NozzleLocals>();
  l.punch_part = l.straight_cen1 = l.straight_cen2 = l.move_dir = Value();
  l.tilt = 0;
  enable_positioning(r, false);
}

// Builds the nozzle from the panel's values and returns it, or nil when nothing was built or the
// previous nozzle could not be replaced.
Value create_nozzle(Run& r) {
  auto& l = r.locals<NozzleLocals>();
  const Point3* o = r.get("origin").point3_if();
  const auto z = direction_vector(r.get("zdir"));
  const auto dy = number_of(r.get("pipe_dy")), t = number_of(r.get("pipe_t1")), len = number_of(r.get("pipelen"));
  // No message here: origin and direction arrive one at a time, so one missing is a normal state.
  if (!o || !z) return {};
  // A placement without a size: say which, and keep the placement for it.
  if (!dy || !t || !len) {
    std::vector<std::string> missing;
    if (!dy) missing.push_back(r.get("pipe_dia1").is_text() ? "Dy of " + r.get("pipe_dia1").as_text() : "Diameter");
    if (!t) missing.push_back("t");
    if (!len) missing.push_back("Length");
    host::show_refusal(fv::missing_values_message(missing));
    return {};
  }
  // Copied because clear_placement empties origin before the point is stored in old_origin.
  const Point3 O = *o;
  frame2::guard([] {
    ppg_ui::geometry_mode(Value::kw("real"));
    return Value(true);
  });
  // The new nozzle first; the previous one goes only when this one stands.
  // Its tube is built at home and moved onto its place: the same solid
  // wherever it stands, built once in a session for each size.
  const auto tube_at_home = [&](const std::function<Value()>& new_part) {
    const Value tube = new_part();
    if (tube.is_nil()) return false;
    // Declared outside the guard so that a workplane created before a failing step can still be
    // deleted.
    Value home;
    const bool ok = frame2::guard([&] {
                      home = elan_ui::create_workplane_pt_dir({0, 0, 0}, {1, 0, 0});
                      ppg_ui::circle({0, 0}, *dy / 2);
                      // The bore: an outside diameter of 60 with a wall of 5 gives radii of 30 and
                      // 25.
                      ppg_ui::circle({0, 0}, (*dy - 2 * *t) / 2);
                      elan::extrude({.part = tube, .wp = home, .distance = *len, .keep_wp = false});
                      return Value(true);
                    }).ok;
    if (!ok) delete_silently(home);
    return ok;
  };
  // The key has to hold every size that shapes the tube; a dimension left out would let a tube of
  // another shape be reused.
  const Value part =
      fv::fitting_at_home({"nozzle", {*dy, *t, *len}}, r.get("pipe_owner"), nozzle_prefix(), O, *z, tube_at_home);
  const bool built = !part.is_nil();
  // Runs before the check of built, so the start workplane is restored after a failed build too.
  if (!l.curwp.is_nil()) frame2::guard_silent([&] {
      elan::current_wp(l.curwp);
      return Value(true);
    });
  clear_placement(r);
  if (!built) return {};
  fv::attach_fv_attribute(part, "FV_INFO",
                          List{Value("Typ"), Value("STRAIGHT"), Value("Standard"), r.get("normreihe"), Value("Dia1"),
                               r.get("pipe_dia1"), Value("Dy"), r.get("pipe_dy"), Value("t"), r.get("pipe_t1")});
  fv::give_own_color(part, l.parts_color);
  // When the replacement fails, the nozzle data below stays that of the earlier build.
  if (!fv::replace_rebuilt(l.our_part, part)) return {};
  l.our_part = part;
  l.nextname = oli::sd_inq_obj_basename(part);
  l.old_origin = Value(O);
  if (l.straight_cen1.is_point3() && l.straight_cen2.is_point3())
    l.rotvec = Value(oli::sd_vec_subtract(l.straight_cen1.as_point3(), l.straight_cen2.as_point3()));
  return part;
}

// Tells which end of the tube is its base. The inserted case tests against the pipe's axis, the
// free case against old_origin.
std::optional<Point3> get_nozzle_ref_pnt(Run& r) {
  auto& l = r.locals<NozzleLocals>();
  const auto centres = l.our_part.is_nil() ? std::vector<Point3>{} : fv::circle_centres(l.our_part);
  if (centres.empty()) {
    host::show_refusal("Cannot find Nozzle to move (2) !");
    return std::nullopt;
  }
  // The outer and inner circle of an end share a centre, so a plain tube's four circles give two
  // points.
  if (centres.size() != 2) {
    host::show_refusal(host::format("2 Center points on nozzle expected but came ~a!",
                                    {Value(static_cast<int>(centres.size()))}));
    return std::nullopt;
  }
  std::optional<Point3> ref;
  if (l.straight_cen1.is_point3() && l.straight_cen2.is_point3()) {
    // The base centre lies on the straight's axis, as its typed direction allows.
    const Point3 c1 = l.straight_cen1.as_point3(), c2 = l.straight_cen2.as_point3();
    for (const Point3& c : centres)
      if (host::position_on_line(c, c1, c2)) ref = c;
  } else if (l.old_origin.is_point3()) {
    // A nozzle placed freely: its base point is where it was built.
    for (const Point3& c : centres)
      if (oli::sd_vec_equal_p(c, l.old_origin.as_point3())) ref = c;
  }
  if (!ref) host::show_refusal("Cannot find Nozzle reference point !");
  return ref;
}

// Unit vector from the base to the free end: base (0,0,0) and end (0,0,500) give (0,0,1). rebuild
// uses it to keep the direction when only a size changes.
std::optional<Point3> nozzle_direction(Run& r) {
  auto& l = r.locals<NozzleLocals>();
  const auto ref = get_nozzle_ref_pnt(r);
  if (!ref) return std::nullopt;
  for (const Point3& c : fv::circle_centres(l.our_part))
    if (!oli::sd_vec_equal_p(c, *ref)) return oli::sd_vec_normalize(oli::sd_vec_subtract(c, *ref));
  return std::nullopt;
}

}  // namespace fv_nozzle
