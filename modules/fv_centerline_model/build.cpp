// The centre-line builder: straight rods extruded along each straight's
// axis, elbow rods turned about each elbow's bend axis, every step on the
// objects it made (a failed step removes the unfinished rod).
#include <cmath>

#include "centerline.hpp"
#include "fv/connection.hpp"
#include "fv/helper_mark.hpp"
#include "fv/parts.hpp"
#include "fv/pipe_colors.hpp"
#include "fv/plant_parts.hpp"
#include "fv/tracked_build.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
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
  const Value color = fv::own_color(s);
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

void elbow_rod(const Value& target, const Value& el, double radius) {
  const Value color = fv::own_color(el);
  // The sweep of the elbow's own arc: a return bend has no third point to tell it, a longer one its complement.
  const auto arc = fv::bend_arc(el);
  if (!arc) {
    // Without bend centre or end face there is no centre line to follow.
    host::display_refusal(kIgnored);
    return;
  }
  const Point3 C = arc->centre, p1 = arc->start;
  const Point3 to_p1 = oli::sd_vec_subtract(p1, C);
  fv::TrackedBuild b;
  try {
    // The profile's plane holds the bend axis and the first end: u towards that end.
    const Value wp = b.track(b.step([&] {
      return elan_ui::create_workplane_pt_dir(C, host::cross(arc->axis, to_p1), {}, to_p1);
    }));
    b.act([&] { ppg_ui::circle({arc->bend_radius, 0}, radius); });
    const Value rod = b.track(fv::create_next_empty_part_item_inside_assembly(target, "Elbow_"));
    b.act([&] {
      elan::turn({.part = rod, .wp = wp, .axis = elan::TurnOpts::Axis::TwoPoints, .a = C,
                  .b = oli::sd_vec_add(C, arc->axis), .angle = arc->sweep, .keep_wp = false, .keep_profile = true});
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
  // Refused whole before any part is told to be left out: one refusal.
  const Value old = oli::sd_pathname_to_obj(joined(oli::sd_inq_obj_pathname(owner), name));
  if (!old.is_nil() && !fv::is_helper(old, kHelperUse)) {
    host::show_refusal(host::format("'~a' was not made by Convert to Centerline Model : it stays and no model is built !",
                                    {oli::sd_inq_obj_pathname(old)}));
    return {};
  }
  List straights, elbows;
  for (const Value& o : fv::parts_below(assy)) {
    // Nor are the supports commands placed in assemblies of their own piping to follow.
    if (oli::sd_inq_made_by_command_p(o)) continue;
    const std::string typ = fv::kind_of(o);
    if (typ == "STRAIGHT") straights.insert(straights.begin(), o);
    else if (typ == "ELBOW") elbows.insert(elbows.begin(), o);
    else host::display_refusal(kIgnored);
  }
  if (!old.is_nil())
    frame2::guard_silent([&] {
      elan::delete_3d(old);
      return Value(true);
    });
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
