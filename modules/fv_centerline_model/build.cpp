// The centre-line builder: straight rods extruded along each straight's
// axis, elbow rods turned about each elbow's bend axis, every step on the
// objects it made (a failed step removes the unfinished rod).
#include <cmath>

#include "centerline.hpp"
#include "fv/connection.hpp"
#include "fv/helper_mark.hpp"
#include "fv/parts.hpp"
#include "fv/plant_parts.hpp"
#include "fv/tracked_build.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/nearest.hpp"
#include "host/number.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"

namespace fv_centerline_model {

using host::List;
using host::Point3;
using host::Space;
using host::Value;

namespace {

struct Ends {
  Point3 p1, p2;
};
std::optional<Ends> ends_of(const Value& part) {
  const Value both = fv::get_both_midpnts(part);
  if (!both.is_list()) return std::nullopt;
  return Ends{both.as_list()[0].as_point3(), both.as_list()[1].as_point3()};
}

double dist(const Point3& a, const Point3& b) { return oli::sd_vec_length(oli::sd_vec_subtract(a, b)); }

// The rod's colour is the source's; a source without one gives none.
void finish_rod(fv::TrackedBuild& b, const Value& rod, const Value& color, const char* kind) {
  if (!color.is_nil()) b.act([&] { elan_ui::set_part_inst_color(rod, color); });
  fv::attach_fv_attribute(rod, "FV_INFO", List{"Typ", Value(kind)});
  b.release(rod);
}

void straight_rod(const Value& target, const Value& s, double radius) {
  const auto e = ends_of(s);
  if (!e) return;
  const Value color = oli::sd_inq_part_color(s);
  fv::TrackedBuild b;
  try {
    const Value wp = b.track(b.step([&] { return elan_ui::create_workplane_two_pt(e->p1, e->p1, e->p2); }));
    b.act([&] { ppg_ui::circle({0, 0}, radius); });
    const Value rod = b.track(fv::create_next_empty_part_item_inside_assembly(target, "Straight_"));
    b.act([&] { elan::extrude({.part = rod, .wp = wp, .distance = dist(e->p1, e->p2), .keep_wp = false}); });
    finish_rod(b, rod, color, "STRAIGHT");
  } catch (const fv::BuildStop&) {
  }
}

// The bend centre and radius of the first torus face.
std::optional<std::pair<Point3, double>> bend_of(const Value& elbow) {
  const auto rec = fv::bend_torus(elbow);
  if (!rec) return std::nullopt;
  return std::make_pair(rec->center, rec->major_radius);
}

// The normal of the planar face whose point lies nearest p1 (closer than 9999).
std::optional<Point3> end_face_normal(const Value& elbow, const Point3& p1) {
  List planes;
  frame2::guard_silent([&] {
    planes = oli::get_selection_in_part(host::SelType::Plane, elbow);
    return Value(true);
  });
  host::Nearest<Point3> nearest;
  for (const Value& f : planes) {
    const Value p = oli::sd_get_pnt_on_face(f, Space::global());
    const auto rec = p.is_point3() ? oli::sd_inq_geo_props(f, Space::global()) : std::nullopt;
    if (rec && dist(p.as_point3(), p1) < 9999) nearest.offer(dist(p.as_point3(), p1), rec->direction);
  }
  return nearest.best();
}

void elbow_rod(const Value& target, const Value& el, double radius) {
  const Value color = oli::sd_inq_part_color(el);
  const auto e = ends_of(el);
  if (!e) return;
  const auto bend = bend_of(el);
  const auto n = bend ? end_face_normal(el, e->p1) : std::nullopt;
  if (!bend || !n) {
    // Without bend centre or end face there is no centre line to follow.
    frame2_ui::display(kIgnored);
    return;
  }
  // Plain copies: lambdas cannot capture structured bindings under clang 14.
  const auto C = bend->first;
  const auto R = bend->second;
  fv::TrackedBuild b;
  try {
    const Value tri = b.track(b.step([&] { return elan_ui::create_workplane_three_pt(C, e->p1, e->p2); }));
    const Point3 uv = oli::sd_vec_xform(e->p2, Space::global(), Space::of(tri));
    const double a = oli::sd_num_equal_p(uv.x, 0.0) ? host::pi / 2 : std::atan2(uv.y, uv.x);
    b.act([&] { elan::delete_3d(tri); });
    const Point3 normal = oli::sd_vec_scale(*n, -1.0);
    const Value wp = b.track(
        b.step([&] { return elan_ui::create_workplane_pt_dir(C, normal, {}, oli::sd_vec_subtract(e->p1, C)); }));
    b.act([&] { ppg_ui::circle({R, 0}, radius); });
    const Value rod = b.track(fv::create_next_empty_part_item_inside_assembly(target, "Elbow_"));
    const Point3 w = oli::sd_inq_wp_v_dir(wp).as_point3();
    const Point3 O = oli::sd_inq_wp_origin(wp).as_point3();
    const auto qp = oli::sd_vec_rotate(e->p1, a, O, w), qm = oli::sd_vec_rotate(e->p1, -a, O, w);
    const double sweep = qp && qm && dist(*qp, e->p2) < dist(*qm, e->p2) ? a : -a;
    b.act([&] {
      elan::turn({.part = rod, .wp = wp, .axis = elan::TurnOpts::Axis::TwoPoints, .a = C,
                  .b = oli::sd_vec_add(C, w), .angle = sweep, .keep_wp = false, .keep_profile = true});
    });
    finish_rod(b, rod, color, "ELBOW");
  } catch (const fv::BuildStop&) {
  }
}

std::string joined(const Value& owner_path, const std::string& name) {
  const std::string p = owner_path.is_text() ? owner_path.as_text() : "/";
  // Below the root the path is "/name", never "//name".
  return (!p.empty() && p.back() == '/') ? p + name : p + "/" + name;
}

}  // namespace

Value build_centerline_model(const Value& assy, double usedia) {
  Value owner = oli::sd_inq_parent_obj(assy);
  // The root's own name is empty: its model is "/_centerline", below it.
  const bool root = owner.is_nil();
  if (root) owner = oli::sd_pathname_to_obj("/");
  const std::string name = (root ? std::string() : oli::sd_inq_obj_basename(assy).as_text()) + "_centerline";
  List straights, elbows;
  for (const Value& o : fv::parts_below(assy)) {
    // Nor are the supports commands placed in assemblies of their own piping to follow.
    if (oli::sd_inq_made_by_command_p(o)) continue;
    const std::string typ = fv::kind_of(o);
    if (typ == "STRAIGHT") straights.insert(straights.begin(), o);
    else if (typ == "ELBOW") elbows.insert(elbows.begin(), o);
    else frame2_ui::display(kIgnored);
  }
  const Value old = oli::sd_pathname_to_obj(joined(oli::sd_inq_obj_pathname(owner), name));
  if (!old.is_nil()) {
    if (!fv::is_helper(old, kHelperUse)) {
      oli::sd_display_message(
          host::format("'~a' was not made by Convert to Centerline Model : it stays and no model is built !",
                       {oli::sd_inq_obj_pathname(old)}));
      return {};
    }
    frame2::guard_silent([&] {
      elan::delete_3d(old);
      return Value(true);
    });
  }
  const auto made = frame2::guard([&] { return elan_ui::create_command_assembly(owner, name, host::CommandUse::Own); });
  if (!made || made.value.is_nil()) return {};
  const Value target = made.value;
  fv::mark_helper(target, kHelperUse);
  const double radius = usedia / 2;
  for (const Value& s : straights) straight_rod(target, s, radius);
  for (const Value& e : elbows) elbow_rod(target, e, radius);
  return target;
}

}  // namespace fv_centerline_model
