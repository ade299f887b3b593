// The label marker command: pin-shaped markers standing on picked points of
// cylindrical faces, built at once into "/Markers", the last one turned about
// the axis of the part it stands on.
#include <cmath>
#include <optional>

#include "fv/dialog_helpers.hpp"
#include "fv/helper_mark.hpp"
#include "fv/parts.hpp"
#include "fv/rotation.hpp"
#include "fv/tracked_build.hpp"
#include "fv/typed_sizes.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/number.hpp"
#include "host/registry.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "labeling.hpp"

namespace fv_labeling {

using host::List;
using host::Point2;
using host::Point3;
using host::SelType;
using host::Value;
using namespace host::dialog;

namespace {

struct MarkerLocals {
  Value our_part;
  std::optional<Point3> cen1, cen2;
  fv::PlacedAt placed;  // where the marker stood when its pipe's axis was taken
  Value use_assy;
};

MarkerLocals& locals(Run& r) { return r.locals<MarkerLocals>(); }

Point3 unit(const Point3& v) {
  const double n = std::sqrt(host::dot(v, v));
  return n > 0 ? Point3{v.x / n, v.y / n, v.z / n} : v;
}

// Any direction at right angles to d, preferring the part's axis.
Point3 across(const Point3& d, const Point3& axis) {
  Point3 u = host::square_part(axis, d);
  if (host::dot(u, u) < 1e-12) u = host::cross(d, std::abs(d.z) < 0.9 ? Point3{0, 0, 1} : Point3{1, 0, 0});
  return unit(u);
}

void clear_pick(Run& r) { fv::clear_pick(r, "on_part", {}); }

// The marker: the pin profile on a workplane through the tip whose u axis is
// the marker's direction, turned a full turn about that axis.
Value create_marker(Run& r, const Point3& tip, const Point3& dir, const Point3& axis) {
  const double s = r.get("marker_size").as_number();
  const double rim = s / 3 * std::tan(30 * (host::pi / 180.0));
  const Point3 d = unit(dir);
  const Point2 p0{0, 0}, p1{s / 3, rim}, p2{s / 3, rim / 2}, p3{2 * s / 3, rim / 2}, knob_end{s, rim / 2}, p6{s, 0};
  const Point2 knob_top{5 * s / 6, rim / 2 + s / 6};
  try {
    fv::TrackedBuild b;
    const Value wp = b.track(b.step([&] { return elan_ui::create_workplane_pt_dir(tip, across(d, axis), {}, d); }));
    b.act([&] { ppg_ui::polygon({p0, p1, p2, p3}); });
    b.act([&] { ppg_ui::line(knob_end, p6); });
    b.act([&] { ppg_ui::arc_3pos(knob_end, p3, knob_top); });
    b.act([&] { ppg_ui::line(p0, p6); });
    const Value part = b.track(fv::create_next_empty_part_item_inside_assembly(
        locals(r).use_assy, host::settings().text("marker_name", "Marker")));
    b.act([&] {
      elan::turn({.part = part,
                  .wp = wp,
                  .axis = elan::TurnOpts::Axis::TwoPoints,
                  .a = tip,
                  .b = oli::sd_vec_add(tip, oli::sd_vec_scale(d, s)),
                  .angle = 2 * host::pi,
                  .keep_wp = false,
                  .keep_profile = false});
    });
    b.act([&] { elan_ui::set_part_inst_color(part, host::settings().get("marker_color")); });
    fv::attach_fv_attribute(part, "FV_INFO", List{"Typ", "Marker"});
    b.release(part);
    locals(r).our_part = part;
    locals(r).placed.take(part);
    return part;
  } catch (const fv::BuildStop&) {
    return {};
  }
}

Value on_pick(Run& r, bool) {
  const Value pick = r.get("on_part");
  const List* fp = pick.list_if();
  if (!fp || fp->size() < 2 || !(*fp)[1].is_point3()) return {};
  const Value face = (*fp)[0];
  const Point3 at = (*fp)[1].as_point3();
  const Value ends = fv::get_both_midpnts(oli::sd_inq_parent_obj(face));
  if (!ends.is_list() || ends.as_list().size() != 2) {
    host::show_refusal("Part does not have 2 endpoints!");
    clear_pick(r);
    return {};
  }
  const auto proj = oli::sd_proj_pnt_on_face(face, at);
  const Value normal = proj ? oli::sd_inq_face_pnt_normal(face, proj->u, proj->v) : Value();
  if (!normal.is_point3()) {
    host::show_refusal("Cannot project point on face !");
    clear_pick(r);
    return {};
  }
  // The axis of "Rot +"/"Rot -" changes only with a pick that is taken.
  auto& l = locals(r);
  l.cen1 = ends.as_list()[0].as_point3();
  l.cen2 = ends.as_list()[1].as_point3();
  r.set("marker_pos", Value(at));
  r.value_to_gui("marker_pos");
  r.set("marker_dir", List{normal, Value(at), Value(0)});
  r.value_to_gui("marker_dir");
  const Value made = create_marker(r, at, normal.as_point3(), oli::sd_vec_subtract(*l.cen1, *l.cen2));
  r.set("marker_pos", Value());
  r.value_to_gui("marker_pos");
  r.set("marker_dir", Value());
  r.value_to_gui("marker_dir");
  clear_pick(r);
  return made;
}

// The marker placed last read again (a command ran on top of the dialog, a
// load): moved with its pipe, it turns about the axis where it stands now;
// gone, nothing turns.
Value reread_marker(Run& r) {
  auto& l = locals(r);
  Value a = l.cen1 ? Value(*l.cen1) : Value(), b = l.cen2 ? Value(*l.cen2) : Value();
  if (l.placed.carry({&a, &b}) && a.is_point3() && b.is_point3()) {
    l.cen1 = a.as_point3();
    l.cen2 = b.as_point3();
    return {};
  }
  if (!fv::TrackedBuild::alive(l.our_part)) l.our_part = Value();
  l.cen1.reset();
  l.cen2.reset();
  return {};
}

// The marker placed last, with the pipe axis it turns about.
bool turnable_marker(Run& r) {
  const auto& l = locals(r);
  return !l.our_part.is_nil() && l.cen1 && l.cen2;
}

Value rotate_part(Run& r, int code) {
  const auto& l = locals(r);
  if (l.our_part.is_nil() || !l.cen1 || !l.cen2) return {};
  const double angle = r.get("delang").as_number() * (code == 1 ? 1 : -1);
  return frame2::guard([&] {
           elan::position_pa_rotate(l.our_part, *l.cen1, *l.cen2, angle);
           return Value(true);
         })
      .value;
}

}  // namespace

Value markers_assembly() {
  return fv::command_assembly(oli::sd_pathname_to_obj("/"), "Markers", "Markers", host::CommandUse::Own, true);
}

void register_marker_dialog() {
  DialogDef d;
  d.name = "fv_put_label_marker";
  d.title = "Put Marker";
  d.complete_focus_key = false;
  d.runtime_proposals = true;
  d.declare_locals<MarkerLocals>();
  d.reread = reread_marker;
  d.vars = {
      positive_length("marker_size", "Size")
          .init(Value(300))
          .with_proposals({"5", "10", "15", "20", "25", "30", "100", "200", "300"})
          .obeys(fv::drawn_size_rule("marker size"))
          .ask("Select marker size"),
      select_position("on_part", "Position", {SelType::Cylinder})
          .general()
          .preselected()
          .hilite()
          .ask("Select marker position on cylinder face")
          .on_input(on_pick),
      point("marker_pos", "Position").visibility().shown_at_init(std::nullopt, false).ask("Select marker position"),
      direction("marker_dir", "Direction").visibility().shown_at_init(std::nullopt, false).ask("Select marker direction"),
      subtitle("Rotate Part", "title-357"),
      angle("delang", "Angle").init(Value(host::pi / 2)).with_proposals({"1", "5", "15", "30", "45", "90"}),
      button("rotp", "Rot +", [](Run& r) { return rotate_part(r, 1); }).acts_on(turnable_marker).item("grouped-toggle"),
      button("rotm", "Rot -", [](Run& r) { return rotate_part(r, 2); })
          .acts_on(turnable_marker)
          .item("grouped-toggle")
          .last_in_row(),
  };
  d.on_init = [](Run& r) {
    r.disable_must_variable_check();
    locals(r).use_assy = markers_assembly();
    return Value();
  };
  register_dialog(std::move(d));
}

}  // namespace fv_labeling
