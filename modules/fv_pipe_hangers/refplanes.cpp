// Moving a support along its pipe to a distance from a reference plane: the
// candidate planes at a picked straight or elbow, the measured distance of a
// chosen plane, and the rebuild at an entered distance (the new support first,
// the old one deleted after it stands; no trial plane left in any outcome).
#include <algorithm>
#include <cmath>

#include "fv/parts.hpp"
#include "fv/support_planes.hpp"
#include "hangers.hpp"
#include "steps.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/geom/frame.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"

namespace fv_pipe_hangers {

using host::List;
using host::Point3;
using host::Value;

namespace {

SupportLocals& locals(Run& r) { return r.locals<SupportLocals>(); }

void delete_silently(const Value& obj) { Steps::delete_silently(obj); }

void clear(Run& r, const char* var) {
  r.set(var, Value());
  r.value_to_gui(var);
}

// The pick the support was built from: the pending one, else the last built.
Value pipe_input(Run& r) {
  const Value p = r.get("pipe");
  return p.is_nil() ? locals(r).old_pipe : p;
}

void refuse_refface(Run& r) {
  pers::set_hilite_variable(r.get("refface"), false, List{r.get("pipe")});
  r.set("refface", Value());
  pers::set_hilite_variable(Value(), true);
  r.value_to_gui("refface");
}

}  // namespace

void delete_reference_planes(Run& r) {
  auto& l = locals(r);
  for (const auto& wp : l.made_wps) delete_silently(wp);
  l.made_wps.clear();
}

Value on_use_refplane(Run& r, bool) {
  const auto& l = locals(r);
  const Value wp = r.get("use-refplane");
  if (!l.pickpnt.is_point3() || !alive(wp)) {
    clear(r, "dist");
    return {};
  }
  const Point3 p = oli::sd_vec_xform(l.pickpnt.as_point3(), host::Space::global(), host::Space::of(wp));
  r.set("dist", Value(std::abs(p.z)));
  r.value_to_gui("dist");
  return {};
}

std::optional<SupportedPipe> supported_pipe(const Value& pick) {
  const List* pl = pick.list_if();
  if (!pl || pl->empty()) return std::nullopt;
  const auto cyl = oli::sd_inq_geo_props((*pl)[0], host::Space::global());
  if (!cyl || cyl->kind != host::GeoRecord::Kind::Cylinder) return std::nullopt;
  return SupportedPipe{k2::sd_cylinder_axis_dir(*cyl), part_length((*pl)[0])};
}

double part_length(const Value& face) {
  const Value ends = fv::get_both_midpnts(oli::sd_inq_parent_obj(face));
  return ends.is_list() ? oli::sd_vec_length(oli::sd_vec_subtract(ends.as_list()[0].as_point3(),
                                                                  ends.as_list()[1].as_point3()))
                        : 0.0;
}

bool along_pipe(const Value& wp, const SupportedPipe& pipe, double reference_length) {
  const Value n = oli::sd_inq_wp_w_dir(wp);
  const double lever = reference_length > 0 ? std::min(pipe.length, reference_length) : pipe.length;
  return n.is_point3() && host::directions_parallel(pipe.axis, n.as_point3(), lever);
}

Value on_refface(Run& r, bool) {
  auto& l = locals(r);
  const Value face = r.get("refface");
  const auto geo = oli::sd_inq_geo_props(face, host::Space::global());
  const bool straight = geo && geo->kind == host::GeoRecord::Kind::Cylinder;
  const auto pipe = supported_pipe(pipe_input(r));
  // Planes along a straight are clocked from the supported pipe, so one runs across it.
  const auto planes = straight ? fv::wps_on_straight(face, pipe ? std::optional(pipe->axis) : std::nullopt)
                               : fv::wps_on_elbow(face);
  if (!planes) {
    refuse_refface(r);
    return {};
  }
  l.refwp1 = planes->wp1;
  l.refwp2 = planes->wp2;
  l.made_wps.push_back(planes->wp1);
  l.made_wps.push_back(planes->wp2);
  if (!pipe) return {};
  const double lever = part_length(face);
  for (const auto& [chosen, other] : {std::pair{l.refwp1, l.refwp2}, std::pair{l.refwp2, l.refwp1}}) {
    if (along_pipe(chosen, *pipe, lever)) {
      delete_silently(other);
      return r.set_value("use-refplane", chosen);
    }
  }
  return {};
}

Shift shifted_point(const Value& ref, double d, const Value& face, const char* neither) {
  const Value part = oli::sd_inq_parent_obj(face);
  const Value before = oli::sd_inq_curr_wp();
  Steps s;  // the trial planes at +d and -d go in every outcome
  Value trial[2];
  for (int i = 0; i < 2; ++i) {
    const auto made = frame2::guard([&] { return elan::create_parallel_wp(ref, i == 0 ? d : -d); });
    if (made.ok && alive(made.value)) trial[i] = s.track(made.value);
  }
  const Value ends = fv::get_both_midpnts(part);
  // An end the designer placed within the typed tolerance of the plane lies in it, and then it does not cross.
  auto crosses = [&](const Value& wp) {
    if (!alive(wp) || ends.is_nil()) return false;
    const auto& f = host::wp_frame(wp);
    const auto side = [&](const Value& end) {
      const Point3 p = end.as_point3();
      if (host::positions_level(p, f.origin(), f.w())) return 0;
      return host::dot(oli::sd_vec_subtract(p, f.origin()), f.w()) > 0 ? 1 : -1;
    };
    return side(ends.as_list()[0]) * side(ends.as_list()[1]) < 0;
  };
  const bool a = crosses(trial[0]), b = crosses(trial[1]);
  Shift out;
  if (a == b) {
    out.both = a;
    out.message = a ? "There are 2 positions on the straight ! - Please select a new reference plane !" : neither;
    return out;
  }
  List edges;
  frame2::guard([&] {
    elan::current_wp(a ? trial[0] : trial[1]);
    ppg_ui::cross_section(part);
    edges = oli::get_selection_all_2d(host::SelType::Edge2d);
    return Value(true);
  });
  const bool cut = !edges.empty() && oli::sd_inq_edge_geo(edges.front(), host::Space::global());
  make_current(before);
  if (!cut) {
    out.message = "Distance is too much !";
    return out;
  }
  // Through where the plane crosses the axis: an oblique plane's section edge starts where the host's u says.
  const auto& f = host::wp_frame(a ? trial[0] : trial[1]);
  out.point = host::line_crosses_plane(ends.as_list()[0].as_point3(), ends.as_list()[1].as_point3(), f.origin(), f.w());
  if (!out.point) out.message = "Distance is too much !";
  return out;
}

Value on_dist(Run& r, bool) {
  auto& l = locals(r);
  const Value pick = pipe_input(r);
  const List* pl = pick.list_if();
  if (!pl || pl->empty()) {
    host::show_refusal("Please select a straight pipe !");
    clear(r, "dist");
    return {};
  }
  const Value ref = r.get("use-refplane");
  if (!alive(ref)) {
    host::show_refusal("Please select a reference plane to measure from !");
    clear(r, "dist");
    return {};
  }
  const Value face = (*pl)[0];
  const Shift shift = shifted_point(ref, number_of(r.get("dist")).value_or(0), face,
                                    "This workplane cannot be used to shift the hanger along its axis !");
  if (!shift.point) {
    host::show_refusal(shift.message);
    if (shift.both) clear(r, "use-refplane");
    clear(r, "dist");
    return {};
  }
  const Value old_holder = l.holder_assy;
  // The same support rebuilt: its clock and the designer's turn go with it.
  const Raised rebuilding(l.rebuilding);
  r.set_value("pipe", List{face, Value(*shift.point)});
  // The support moved: the one it replaces goes now that the new one stands, and leaves it its name.
  if (alive(l.holder_assy) && l.holder_assy != old_holder) fv::replace_rebuilt(old_holder, l.holder_assy);
  return {};
}

}  // namespace fv_pipe_hangers
