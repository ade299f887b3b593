// The command fv_profile_head_plate: a rectangular plate on the end face of a
// steel profile, the profile's outline grown by the margins and extruded by
// the thickness into a new part. Every input rebuilds the current plate;
// "Next" keeps it and starts the next one with the same values.
#include <algorithm>
#include <cmath>
#include <optional>

#include "fv/parts.hpp"
#include "fv/placement_dialog.hpp"
#include "fv/tracked_build.hpp"
#include "host/dialog/dialog.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/persistent.hpp"
#include "host/registry.hpp"
#include "host/error.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"

namespace fv_profile_connections {

using host::List;
using host::Value;
using namespace host::dialog;

namespace {

constexpr const char* kApp = "Fluvane";

struct PlateLocals {
  Value our_part;  // the plate built for the current end face
  Value curwp;     // current when the run started
  std::optional<host::Point2> profile;  // the profile's width and length on the face of the last plate
};
PlateLocals& locals(Run& r) { return r.locals<PlateLocals>(); }

// The plate built last read again (a command ran on top of the dialog, a
// load): gone, the next face builds a plate of its own.
Value reread_plate(Run& r) {
  auto& l = locals(r);
  if (fv::TrackedBuild::alive(l.our_part)) return {};
  l.our_part = Value();
  l.profile.reset();
  return {};
}

std::string plate_prefix() {
  const Value& v = host::settings().get("head_plate_name");
  return v.is_text() && !v.as_text().empty() ? v.as_text() : std::string("HeadPlate");
}

// A stored size: a positive number, else the default 10.
Value stored_size(const char* key) {
  const Value v = oli::sd_get_persistent_data(kApp, key, Value(10));
  return v.is_number() && v.as_number() > 0 ? v : Value(10);
}

void restore_workplane(const Value& wp) {
  if (wp.is_nil()) return;
  frame2::guard_silent([&] {
    elan::current_wp(wp);
    return Value(true);
  });
}

// The direction of the longest straight edge of a face (the first of equal
// ones), global; nullopt for a face bounded by curves alone.
std::optional<host::Point3> longest_line(const Value& face) {
  std::optional<host::Point3> out;
  double longest = 0;
  for (const Value& e : oli::get_selection_by_face(host::SelType::Edge3d, face)) {
    const auto g = oli::sd_inq_edge_geo(e, host::Space::global());
    if (!g) continue;
    const host::Point3 chord = oli::sd_vec_subtract(g->end, g->start);
    const double length = oli::sd_vec_length(chord);
    const Value mid = oli::sd_inq_edge_pnt(e, (g->s_start + g->s_end) / 2, host::Space::global());
    const host::Point3 half = oli::sd_vec_scale(oli::sd_vec_add(g->start, g->end), 0.5);
    if (!mid.is_point3() || !oli::sd_vec_equal_p(mid.as_point3(), half) || length <= longest + host::tol::point) continue;
    longest = length;
    out = oli::sd_vec_scale(chord, 1 / length);
  }
  return out;
}

// Turns the plate's workplane on the end face so that its u runs along the
// face's longest straight edge: the profile's box is then measured in the
// profile's own frame, the same plate wherever the profile stands.
void clock_to_profile(const Value& wp, const Value& face) {
  const auto along = longest_line(face);
  if (!along) return;
  const host::Point3 u = oli::sd_inq_wp_u_dir(wp).as_point3(), v = oli::sd_inq_wp_v_dir(wp).as_point3();
  elan::position_wp_rotate(wp, elan::WpAxis::W, std::atan2(host::dot(*along, v), host::dot(*along, u)));
}

// Builds the plate on the end face; the earlier plate goes only once the new
// one stands.
Value create_plate(Run& r) {
  const Value face = r.get("aface");
  if (face.is_nil()) return {};
  auto& l = locals(r);
  const double t = r.get("plate_t").as_number(), dw = r.get("delta_wid1").as_number(),
               dh = r.get("delta_h1").as_number();
  Value wp, part;
  const auto built = frame2::guard([&] {
    wp = elan_ui::create_workplane_par_face(face);
    clock_to_profile(wp, face);
    const auto box = oli::sd_inq_exact_box(oli::sd_inq_parent_obj(face), host::Space::of(wp));
    if (!box) throw host::ActionError("The profile has no extent");
    const double umin = std::min(box->first.x, box->second.x), umax = std::max(box->first.x, box->second.x);
    const double vmin = std::min(box->first.y, box->second.y), vmax = std::max(box->first.y, box->second.y);
    const host::Point2 p1{umin - dw, vmin - dh}, p2{umax + dw, vmax + dh};
    l.profile = host::Point2{umax - umin, vmax - vmin};
    ppg_ui::rectangle(p1, p2);
    r.set("tot_wid1", Value(std::abs(p2.x - p1.x)));
    r.value_to_gui("tot_wid1");
    r.set("tot_h1", Value(std::abs(p2.y - p1.y)));
    r.value_to_gui("tot_h1");
    part = fv::create_next_empty_part_item_inside_assembly(r.get("owner"), plate_prefix());
    if (part.is_nil()) throw host::ActionError("No part for the head plate");
    elan::extrude({.part = part, .wp = wp, .distance = t, .keep_wp = false});
    return Value(true);
  });
  if (!built.ok) l.profile.reset();
  if (built.ok && fv::replace_rebuilt(l.our_part, part)) {
    l.our_part = part;
  } else {
    for (const Value& v : {part, oli::sd_inq_workplane_p(wp) ? wp : Value()})
      if (!v.is_nil()) frame2::guard_silent([&] {
          elan::delete_3d(v);
          return Value(true);
        });
  }
  restore_workplane(l.curwp);
  return {};
}

AfterInput remembered(const char* var, const char* key) {
  return [var, key](Run& r, bool) {
    oli::sd_set_persistent_data(kApp, key, r.get(var));
    return create_plate(r);
  };
}

// An entered total size: the margin follows, so that the plate is that size.
AfterInput total(const char* var, const char* margin, bool width) {
  return [var, margin, width](Run& r, bool) {
    const auto& profile = locals(r).profile;
    if (r.get("aface").is_nil() || !profile) return create_plate(r);
    const double across = width ? profile->x : profile->y;
    return r.set_value(margin, Value((r.get(var).as_number() - across) / 2));
  };
}

// A typed total that leaves no margin over the profile of the plate standing.
TypedRule total_rule(bool width) {
  return [width](Run& r, const Value& typed) {
    const auto& profile = locals(r).profile;
    if (r.get("aface").is_nil() || !profile || !typed.is_number()) return std::string();
    if (typed.as_number() > (width ? profile->x : profile->y)) return std::string();
    return std::string(width ? "The total width must be larger than the profile's width !"
                             : "The total length must be larger than the profile's length !");
  };
}

// What Next ends: the plate built last, or the face picked for the next.
bool plate_placing(Run& r) { return !locals(r).our_part.is_nil() || !r.get("aface").is_nil(); }

Value next_plate(Run& r) {
  locals(r).our_part = Value();
  pers::set_hilite_variable(r.get("aface"), false, List{});
  r.set("aface", Value());
  pers::set_hilite_variable(Value(), true);
  r.value_to_gui("aface");
  return {};
}

Value finish(Run& r) {
  restore_workplane(locals(r).curwp);
  pers::hilite_clear_all();
  return {};
}

}  // namespace

void register_head_plate() {
  const auto rebuild = [](Run& r, bool) { return create_plate(r); };
  DialogDef d;
  d.name = "fv_profile_head_plate";
  d.title = "Head Plate";
  d.complete_focus_key = false;
  d.declare_locals<PlateLocals>();
  d.reread = reread_plate;
  d.vars = {
      select("owner", "Assembly", {host::SelType::Assembly}, "assembly").init(ValueFn(fv::initial_owner))
          .checked(fv::owner_check).satisfies(fv::owner_check).ask("Select owning assembly"),
      select("aface", "End Face", {host::SelType::Plane}).general().hilite()
          .ask("Select profile close to desired end").on_input(rebuild),
      direction("base_direction", "Base Dir").arrow().ask("Select base direction").on_input(rebuild),
      subtitle("Parameters", "title-380"),
      positive_length("plate_t", "Thickness").init(ValueFn([](Run&) { return stored_size("HEAD_PLATE_T"); }))
          .with_proposals({"5", "10", "15", "20", "25", "30", "35", "40", "50", "60"})
          .ask("Enter head plate thickness").on_input(remembered("plate_t", "HEAD_PLATE_T")),
      separator("title-381", "Title-381"),
      positive_length("delta_wid1", "Width").init(ValueFn([](Run&) { return stored_size("HEAD_PLATE_W"); }))
          .with_proposals({"10", "20", "30", "40", "50", "60", "70", "80", "90", "100"})
          .ask("Enter extra distance over the profile at each side in width")
          .on_input(remembered("delta_wid1", "HEAD_PLATE_W")),
      positive_length("delta_h1", "Length").init(ValueFn([](Run&) { return stored_size("HEAD_PLATE_H"); }))
          .with_proposals({"10", "20", "30", "40", "50", "60", "70", "80", "90", "100"})
          .ask("Enter extra distance over the profile at each side in length")
          .on_input(remembered("delta_h1", "HEAD_PLATE_H")),
      positive_length("tot_wid1", "Width").init(Value(100)).ask("Enter total plate width")
          .obeys(total_rule(true)).on_input(total("tot_wid1", "delta_wid1", true)),
      positive_length("tot_h1", "Length").init(Value(100)).ask("Enter total plate length")
          .obeys(total_rule(false)).on_input(total("tot_h1", "delta_h1", false)),
      separator("title-382", "Title-382"),
      button("next", "Next", next_plate).acts_on(plate_placing),
  };
  d.on_init = [](Run& r) {
    r.disable_must_variable_check();
    locals(r).curwp = oli::sd_inq_curr_wp();
    return Value();
  };
  d.on_ok = finish;
  d.on_cancel = finish;
  d.on_exception = finish;
  register_dialog(std::move(d));
}

}  // namespace fv_profile_connections
