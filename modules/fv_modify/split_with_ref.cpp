// The command fv_split_pipe_with_ref: a straight is cut by the workplane
// parallel to a reference plane at the entered distance. The distance shows
// the cutting workplane as preview, "Next" cuts, the reference stays for the
// next straight. OK cuts nothing; every exit deletes the dialog's workplanes.
#include "fv/support_planes.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/geom/frame.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "modify.hpp"

namespace fv_modify {

using host::List;
using host::Point3;
using host::Value;
using namespace host::dialog;

namespace {

struct SplitRefLocals {
  Value refwp1, refwp2;  // the reference workplanes made by "Create"
  bool along_straight = false;  // they contain a reference straight's axis
  Value cutwp;           // the cutting workplane of the entered distance
  Value cutpart;         // the straight the pick accepted
  Value curwp;           // current when the run started
};
SplitRefLocals& locals(Run& r) { return r.locals<SplitRefLocals>(); }

void delete_helper(Value& wp) {
  if (wp.is_nil()) return;
  frame2::guard_silent([&] {
    elan::delete_3d(wp);
    return Value(true);
  });
  wp = Value();
}

void clear_dist(Run& r) {
  r.set("dist", Value());
  r.value_to_gui("dist");
}

void withdraw_straight(Run& r) { withdraw_pick(r, "aface", List{r.get("refface")}); }

// The axis of the straight picked to split, if one is.
std::optional<Point3> straight_axis(Run& r) {
  const Value pick = r.get("aface");
  if (!pick.is_list() || pick.as_list().empty()) return std::nullopt;
  const auto ends = ends_of(oli::sd_inq_parent_obj(pick.as_list()[0]));
  if (!ends) return std::nullopt;
  return oli::sd_vec_subtract(ends->e2, ends->e1);
}

// Two reference planes through the picked straight's axis (the first across
// the straight to split, once one is picked), or through an elbow's corners;
// the earlier pair goes.
Value on_refface(Run& r, bool) {
  const Value face = r.get("refface");
  const auto geo = face.is_nil() ? std::nullopt : oli::sd_inq_geo_props(face);
  const bool torus = geo && geo->kind == host::GeoRecord::Kind::Torus;
  std::optional<std::pair<Value, Value>> planes;
  if (geo && torus) {
    if (const auto made = fv::wps_on_elbow(face)) planes = std::pair{made->wp1, made->wp2};
  } else if (geo) {
    if (const auto made = fv::wps_on_straight(face, straight_axis(r))) planes = std::pair{made->wp1, made->wp2};
  }
  if (!planes) {
    withdraw_pick(r, "refface", List{r.get("aface")});
    return {};
  }
  auto& l = locals(r);
  delete_helper(l.refwp1);
  delete_helper(l.refwp2);
  l.refwp1 = planes->first;
  l.refwp2 = planes->second;
  l.along_straight = !torus;
  return {};
}

// Planes along a reference straight turn so that the first runs across the
// straight to split; a cutting plane made from the turned one goes with its distance.
void clock_across(Run& r, const Point3& axis) {
  auto& l = locals(r);
  if (!l.along_straight || l.refwp1.is_nil() || l.refwp2.is_nil()) return;
  bool turned = false;
  frame2::guard([&] {
    turned = fv::turn_across({l.refwp1, l.refwp2}, axis);
    return Value(true);
  });
  const Value ref = r.get("use-refplane");
  if (turned && (ref == l.refwp1 || ref == l.refwp2) && !l.cutwp.is_nil()) {
    delete_helper(l.cutwp);
    clear_dist(r);
  }
}

Value on_refplane(Run& r, bool) {
  delete_helper(locals(r).cutwp);
  clear_dist(r);
  return {};
}

Value on_straight(Run& r, bool) {
  const Value pick = r.get("aface");
  const Value face = pick.is_list() && !pick.as_list().empty() ? pick.as_list()[0] : Value();
  const Value part = face.is_nil() ? Value() : oli::sd_inq_parent_obj(face);
  locals(r).cutpart = part;
  if (kind_of(part) != "STRAIGHT") {
    withdraw_straight(r);
  } else if (!ends_of(part)) {
    host::show_refusal("Straight pipe does not have 2 endpoints ! ");
    withdraw_straight(r);
  } else if (const auto axis = straight_axis(r)) {
    clock_across(r, *axis);
  }
  return {};
}

const char* const kMisses = "A workplane parallel at this distance does not cut the selected straight pipe !";

// Signed distance of p from the plane of wp, along its normal.
double above(const Value& wp, const Point3& p) {
  const auto& f = host::wp_frame(wp);
  return host::dot(oli::sd_vec_subtract(p, f.origin()), f.w());
}

// The plane of wp crosses the axis between the two end centres, farther from
// each than where the straight's typed direction puts its ends over its
// length: a piece no longer is no piece.
bool crosses(const Value& wp, const Ends& ends) {
  const double a = above(wp, ends.e1), b = above(wp, ends.e2);
  if (!((a < 0 && b > 0) || (a > 0 && b < 0))) return false;
  const double len = oli::sd_vec_length(oli::sd_vec_subtract(ends.e2, ends.e1)), at = a / (a - b) * len;
  return host::piece_long_enough(at, len) && host::piece_long_enough(len - at, len);
}

// The parallel on whichever side crosses the straight becomes the preview.
Value on_distance(Run& r, bool) {
  auto& l = locals(r);
  delete_helper(l.cutwp);
  const Value ref = r.get("use-refplane");
  const Value dist = r.get("dist");
  if (ref.is_nil()) {
    host::show_refusal("Please select a reference plane to measure from !");
    clear_dist(r);
    return {};
  }
  if (r.get("aface").is_nil()) {
    host::show_refusal("Please select a straight pipe ! ");
    clear_dist(r);
    return {};
  }
  const auto ends = ends_of(l.cutpart);
  if (!dist.is_number() || !ends) {
    clear_dist(r);
    return {};
  }
  Value copies[2];
  bool cuts[2] = {false, false};
  for (int k = 0; k < 2; ++k) {
    const double offset = k == 0 ? dist.as_number() : -dist.as_number();
    frame2::guard([&] {
      copies[k] = elan::create_parallel_wp(ref, offset);
      return Value(true);
    });
    if (copies[k].is_nil()) {
      delete_helper(copies[0]);
      clear_dist(r);
      return {};
    }
    cuts[k] = crosses(copies[k], *ends);
  }
  if (cuts[0] != cuts[1]) {
    const int keep = cuts[0] ? 0 : 1;
    delete_helper(copies[1 - keep]);
    l.cutwp = copies[keep];
    return {};
  }
  delete_helper(copies[0]);
  delete_helper(copies[1]);
  if (!cuts[0]) {
    host::show_refusal(kMisses);
  } else {
    host::show_refusal("There are 2 cutting positions on the straight ! - Please select a new reference plane !");
    r.set("use-refplane", Value());
    r.value_to_gui("use-refplane");
  }
  clear_dist(r);
  return {};
}

// "Next": the cut. A refused cut, or a straight the cutting plane does not
// cross (one picked after the distance), is reported and every input kept.
Value split_now(Run& r) {
  auto& l = locals(r);
  if (r.get("aface").is_nil() || l.cutpart.is_nil() || l.cutwp.is_nil()) return {};
  const auto ends = ends_of(l.cutpart);
  if (!ends || !crosses(l.cutwp, *ends)) {
    host::show_refusal(kMisses);
    return {};
  }
  // Square to the straight where the cutting plane crosses its axis: the pieces stay straights.
  const auto& f = host::wp_frame(l.cutwp);
  const auto at = host::line_crosses_plane(ends->e1, ends->e2, f.origin(), f.w());
  if (!at) {
    host::show_refusal(kMisses);
    return {};
  }
  List made;
  const auto cut = frame2::guard([&] {
    made = elan::section_plane(l.cutpart, *at, oli::sd_vec_subtract(ends->e2, ends->e1));
    return Value(true);
  });
  if (!cut.ok) return {};
  if (made.empty()) {
    host::show_refusal(kMisses);
    return {};
  }
  renew_marks(l.cutpart, made);
  delete_helper(l.cutwp);
  l.cutpart = Value();
  withdraw_straight(r);
  clear_dist(r);
  return {};
}

Value on_delete_part(Run& r, bool) {
  locals(r).cutpart = Value();
  withdraw_straight(r);
  return delete_part_now(r, "delpart");
}

// Every exit: the dialog's workplanes go and the start workplane is current again.
Value clean_up(Run& r) {
  auto& l = locals(r);
  delete_helper(l.refwp1);
  delete_helper(l.refwp2);
  delete_helper(l.cutwp);
  if (!l.curwp.is_nil()) frame2::guard_silent([&] {
      elan::current_wp(l.curwp);
      return Value(true);
    });
  pers::hilite_clear_all();
  return {};
}

}  // namespace

void register_split_with_ref() {
  DialogDef d;
  d.name = "fv_split_pipe_with_ref";
  d.title = "Split Straight Pipe";
  d.declare_locals<SplitRefLocals>();
  d.vars = {
      subtitle("Reference Planes", "title-205"),
      button("create_refplanes", "Create", [](Run& r) { return r.queue("refface"); }),
      select("refface", "Refface", {host::SelType::Cylinder, host::SelType::Torus}).general().hilite().visibility()
          .shown_at_init(std::nullopt, false).satisfies(fv::plant_pick).ask("Select straight or elbow pipe")
          .then_queue([](Run&) { return Value::kw("use-refplane"); })
          .on_input(on_refface),
      select("use-refplane", "Ref Plane", {host::SelType::Workplane}, "wp")
          .ask("Select reference plane for measurement")
          .then_queue([](Run&) { return Value::kw("aface"); })
          .on_input(on_refplane),
      subtitle("Part to split", "title-206"),
      select_position("aface", "Straight", {host::SelType::Cylinder}).general().hilite()
          .ask("Select straight pipe to split")
          .then_queue([](Run&) { return Value::kw("dist"); })
          .on_input(on_straight),
      length("dist", "Distance").ask("Enter distance measure from ref plane for splitting point").on_input(on_distance),
      separator("title-207", "Title-207"),
      button("next", "Next", split_now),
      separator("title-208", "Title-208"),
      button("delnow", "Delete", [](Run& r) { return r.queue("delpart"); }),
      select("delpart", "Delpart", {host::SelType::Part}, "part").visibility().shown_at_init(std::nullopt, false)
          .checked(modifiable).ask("Select part to delete").on_input(on_delete_part),
  };
  d.on_init = [](Run& r) {
    frame2::guard([] {
      ppg_ui::geometry_mode(Value::kw("real"));
      return Value(true);
    });
    r.disable_must_variable_check();
    locals(r).curwp = oli::sd_inq_curr_wp();
    return Value();
  };
  d.on_ok = clean_up;
  d.on_cancel = clean_up;
  d.on_exception = clean_up;
  register_dialog(std::move(d));
}

}  // namespace fv_modify
