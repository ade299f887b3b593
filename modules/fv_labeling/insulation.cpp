// The insulation command: a semi-transparent shell of the table thickness
// around every straight pipe and elbow of a picked part, a picked assembly or
// the whole model, each a part of the module's own "/Isolations" marked FV_ISO.
#include <array>
#include <cmath>
#include <optional>

#include "fv/helper_mark.hpp"
#include "fv/parts.hpp"
#include "fv/plant_parts.hpp"
#include "fv/tracked_build.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "insulation.hpp"
#include "labeling.hpp"

namespace fv_labeling {

using host::List;
using host::Point2;
using host::Point3;
using host::SelType;
using host::Value;
using namespace host::dialog;

namespace {

// Builds insulation by measuring a part, looking up a wall thickness for its outside diameter and
// making a new solid round it. add_isolation_now sends each straight to an extruded ring and each
// elbow to a ring turned about the bend axis; both share draw_ring, shell_part and finish_shell.
// Each shell is built under its own TrackedBuild, and a BuildStop ends only that shell, with nil
// as its result. The dialog at the end feeds single parts, assemblies or the whole model into the
// same run.
struct ThicknessRow {
  double from, to;
  int thickness;
};
// Diameter from, diameter to, wall, with the upper bound excluded: 60.3 falls into 40 to 79 and
// gives 60, while exactly 700 belongs to the last row and gives 160.
constexpr std::array<ThicknessRow, 6> kThickness{{
    {0, 39, 50}, {40, 79, 60}, {80, 99, 80}, {100, 149, 100}, {150, 700, 120}, {700, 9999, 160}}};

Point3 sub(const Point3& a, const Point3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point3 add(const Point3& a, const Point3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Point3 scale(const Point3& a, double f) { return {a.x * f, a.y * f, a.z * f}; }
double norm(const Point3& a) { return std::sqrt(host::dot(a, a)); }
// Measured centres of the same pipe end can differ by rounding, so they are compared by distance
// and not for equality.
bool same_point(const Point3& a, const Point3& b, double tol = 1e-6) { return norm(sub(a, b)) < tol; }

std::string path_of(const Value& part) { return host::to_display(oli::sd_inq_obj_pathname(part)); }

// A selection that fails gives an empty list and no message from here; the caller then reports the
// part in its own words.
Value silent_selection(const std::function<List()>& select) {
  const auto r = frame2::guard_silent([&] { return Value(select()); });
  return r.ok ? r.value : Value(List{});
}

struct Circle {
  Point3 center;
  double radius;
};
// Edges without geometric properties are left out, so the result can be shorter than the list of
// edges.
std::vector<Circle> circles(const List& edges) {
  std::vector<Circle> out;
  for (const auto& e : edges)
    if (auto g = oli::sd_inq_geo_props(e)) out.push_back({k2::sd_circle_center(*g), k2::sd_circle_radius(*g)});
  return out;
}

// The ring of the shell on the current workplane: bore r, wall t. When the
// ring would reach over the bend axis (the line u = axis_u) it is cut there.
void draw_ring(fv::TrackedBuild& b, double r, double t, std::optional<double> axis_u) {
  // The bore is the pipe's outside, so the shell starts on the pipe's surface.
  b.act([&] { ppg_ui::circle({0, 0}, r); });
  const double outer = r + t;
  // Straights pass no axis and always get the full ring.
  if (!axis_u || outer < *axis_u) {
    b.act([&] { ppg_ui::circle({0, 0}, outer); });
    return;
  }
  // outer is at least u here, so the root is real. With r = 50, t = 100 and the axis at u = 90,
  // outer is 150 and h is 120: the circle meets the axis at (90, 120) and (90, -120).
  const double u = *axis_u, h = std::sqrt(outer * outer - u * u);
  // The point (-outer, 0) picks the arc on the side away from the axis. A profile reaching over
  // the axis would sweep through itself when turned.
  b.act([&] { ppg_ui::arc_3pos({u, h}, {u, -h}, {-outer, 0}); });
  // Closes the outline along the axis itself.
  b.act([&] { ppg_ui::line({u, h}, {u, -h}); });
}

}  // namespace

// Takes a radius, while the table goes by diameter. A diameter without a row is not an error: the
// user is warned and 100 is used.
int isolation_thickness(double radius) {
  const double d = host::snap_measured(2 * radius);  // a measured radius: the row must not depend on placement
  for (const auto& row : kThickness)
    if (row.from <= d && d < row.to) return row.thickness;
  host::show_warning(
      host::format("Diameter '~a' do not exist in the isolation table !~%100 mm is taken !", {Value(host::shown_length(d))}));
  return 100;
}

// Finds the ends of a straight from its circular edges. A hollow pipe has a bore and an outside
// circle at each end, so four circles come down to two centres.
std::optional<StraightData> straight_data(const Value& part) {
  const Value edges = silent_selection([&] { return oli::get_selection_in_part(SelType::Circle3d, part, true); });
  const auto cs = circles(edges.as_list());
  std::vector<Point3> centers;
  for (const auto& c : cs)
    if (std::none_of(centers.begin(), centers.end(), [&](const Point3& p) { return same_point(p, c.center); }))
      centers.insert(centers.begin(), c.center);
  // More or fewer than two centres, for example with a further circle along the pipe, means that
  // the two ends cannot be told; the part is reported and gets no shell.
  if (centers.size() != 2) {
    host::display_refusal(host::format("Error : Not 2 centers on part '~a' !", {Value(path_of(part))}));
    return std::nullopt;
  }
  // The largest circle: the pipe's outside, never the bore.
  double r = 0;
  for (const auto& c : cs) r = std::max(r, c.radius);
  // New centres were put at the front, so a is the one found last. Either direction gives the same
  // shell, as the run is from a to b.
  return StraightData{centers[0], centers[1], r};
}

// Refuses with a message in two cases, no torus face or no circular end, and otherwise copies the
// arc and derives the first end's plane from it.
std::optional<ElbowData> elbow_data(const Value& part) {
  if (!fv::bend_torus(part)) {
    host::display_refusal(host::format("Elbow(Bend) does not have a torus face !~%~a", {Value(path_of(part))}));
    return std::nullopt;
  }
  // The bend's sweep from its own arc: a return bend or one beyond it is insulated where it stands.
  const std::optional<fv::BendArc> arc = fv::bend_arc(part);
  if (!arc) {
    host::display_refusal(host::format("Elbow(Bend) has no circular end !~%~a", {Value(path_of(part))}));
    return std::nullopt;
  }
  ElbowData d;
  d.c1 = arc->start;
  d.c2 = arc->end;
  d.r = arc->outside_radius;
  d.axis_point = arc->centre;
  d.axis = arc->axis;
  d.bend_radius = arc->bend_radius;
  d.angle = arc->sweep;
  const Point3 to_c1 = sub(arc->start, arc->centre);
  // Projects the first end centre onto the bend axis, which takes axis to be of length 1.
  d.axis_foot = add(arc->centre, scale(arc->axis, host::dot(to_c1, arc->axis)));
  // The axis crossed with the outward direction gives the direction in which the sweep leaves c1.
  // With the axis along z and c1 on x, this is y.
  d.normal = host::cross(arc->axis, scale(to_c1, 1.0 / norm(to_c1)));
  return d;
}

// The part is tracked as soon as it exists, so that a later step that fails does not leave an
// empty part in the assembly.
Value shell_part(fv::TrackedBuild& b, const Value& assy) {
  const std::string name = oli::sd_gen_obj_basename(assy, "Isolation_");
  return b.track(b.step([&] { return elan_ui::create_part(assy, name); }));
}

// Checks, marks and colours a finished solid, in that order, so that an invalid one never gets the
// FV_ISO mark.
void finish_shell(fv::TrackedBuild& b, const Value& shell, const char* typ, const Value& pipe, const Value& isocol) {
  if (!k2_ui::check_part(shell)) {
    host::display_refusal(host::format("Isolation of '~a' is no valid solid !", {Value(path_of(pipe))}));
    // Caught by the two builders, which then answer nil; the message has been shown already.
    throw fv::BuildStop{};
  }
  // The sysid links the shell to its pipe. The part report looks up the pipe by this "Id", so the
  // link survives a renaming of the pipe.
  oli::sd_attach_item_attribute(shell, "FV_ISO", List{"Typ", typ, "Id", oli::sd_inq_obj_sysid(pipe), "W", Value(123)});
  // No colour chosen: the shell has no own colour.
  if (isocol.is_color()) b.act([&] { elan_ui::set_part_inst_color(shell, Value(oli::sd_color_to_rgb(isocol.as_color()))); });
  b.act([&] { elan_ui::part_prop_semi_transparent(shell); });
  // Must stay last: until here the shell belongs to the tracked build, and giving it up earlier
  // would leave it behind if a later step failed.
  b.release(shell);
}

// Draws the ring on a workplane at end a, square to the pipe, and extrudes it as far as the
// distance between the ends.
Value build_isolation_pipe(const Value& pipe, const Value& assy, const Value& isocol) {
  const auto data = straight_data(pipe);
  if (!data) return {};
  const int t = isolation_thickness(data->r);
  try {
    fv::TrackedBuild b;
    const Point3 dir = sub(data->b, data->a);
    b.track(b.step([&] { return elan_ui::create_workplane_pt_dir(data->a, dir); }));
    draw_ring(b, data->r, t, std::nullopt);
    const Value shell = shell_part(b, assy);
    b.act([&] {
      // The workplane is used up by this step, so it needs no deletion, unlike in the elbow
      // builder.
      elan::extrude({.part = shell, .wp = {}, .distance = norm(dir), .keep_wp = false, .keep_profile = true});
    });
    finish_shell(b, shell, "STRAIGHT", pipe, isocol);
    return shell;
  } catch (const fv::BuildStop&) {
    return {};
  }
}

// Draws the ring at the first end and turns it about the bend axis through the elbow's own sweep.
Value build_isolation_elbow(const Value& elbow, const Value& assy, const Value& isocol) {
  const auto data = elbow_data(elbow);
  if (!data) return {};
  const int t = isolation_thickness(data->r);
  try {
    fv::TrackedBuild b;
    // u points from the end centre to the bend axis, so the axis is the line u = bend radius.
    const Point3 to_axis = sub(data->axis_foot, data->c1);
    // The u direction is given explicitly because draw_ring expects the bend axis at u = bend
    // radius.
    const Value wp = b.track(b.step([&] {
      return elan_ui::create_workplane_pt_dir(data->c1, data->normal, {}, scale(to_axis, 1.0 / norm(to_axis)));
    }));
    draw_ring(b, data->r, t, data->bend_radius);
    const Value shell = shell_part(b, assy);
    b.act([&] {
      // The axis is passed as two points, the torus centre and the same point moved along the
      // axis; their order sets the turning direction to match the sweep.
      elan::turn({.part = shell,
                  .wp = wp,
                  .axis = elan::TurnOpts::Axis::TwoPoints,
                  .a = data->axis_point,
                  .b = add(data->axis_point, data->axis),
                  .angle = data->angle,
                  .keep_wp = true,
                  .keep_profile = true});
    });
    // The turn was told to keep its workplane, so it is removed here, before the shell is
    // finished.
    b.act([&] { elan::delete_3d(wp); });
    finish_shell(b, shell, "ELBOW", elbow, isocol);
    return shell;
  } catch (const fv::BuildStop&) {
    return {};
  }
}

// Runs through the list and collects the shells that were made. One failing part does not stop the
// others.
Value add_isolation_now(const List& use_parts, const Value& isocol) {
  // Ours, never a designer's assembly of that name.
  const Value assy =
      fv::command_assembly(oli::sd_pathname_to_obj("/"), "Isolations", "Insulation", host::CommandUse::Own, true);
  List shells;
  // Without the assembly there is no place for shells, so the answer is the empty list.
  if (assy.is_nil()) return shells;
  for (const auto& part : use_parts) {
    // Parts of other kinds leave shell nil and are passed over without a message.
    const std::string typ = fv::kind_of(part);
    Value shell;
    if (typ == "STRAIGHT") shell = build_isolation_pipe(part, assy, isocol);
    else if (typ == "ELBOW") shell = build_isolation_elbow(part, assy, isocol);
    if (!shell.is_nil()) shells.push_back(shell);
  }
  return shells;
}

}  // namespace fv_labeling

namespace fv_labeling {

namespace {

constexpr const char* kPickPrompt = "Select assembly to add isolation";

// Holds the parts of the latest run for as long as the dialog keeps its locals.
struct IsolationLocals {
  List use_parts;
};

// The common way in for the button and both fields; the colour is read at this moment, so a change
// applies from the next pick.
Value insulate(Run& r, List parts) {
  r.locals<IsolationLocals>().use_parts = std::move(parts);
  return add_isolation_now(r.locals<IsolationLocals>().use_parts, r.get("isocol"));
}

// A pick insulates at once and empties its field for the next one.
AfterInput insulate_pick(const char* var, bool whole_assembly) {
  // var must be the name of the field the handler is attached to, because the handler reads and
  // empties that field.
  return [var, whole_assembly](Run& r, bool) {
    const Value picked = r.get(var);
    // An empty field starts no run.
    if (picked.is_nil()) return Value();
    insulate(r, whole_assembly ? parts_below(picked) : List{picked});
    r.set(var, Value());
    return r.value_to_gui(var);
  };
}

}  // namespace

// Both fields ask modifiable_contents first, so a part or assembly refused there never reaches
// insulate. "Take All" has no such test and works on all parts below the root.
void register_isolation_dialog() {
  DialogDef d;
  d.name = "fv_add_isolation";
  d.title = "Add Isolation";
  d.complete_focus_key = false;
  d.declare_locals<IsolationLocals>();
  d.vars = {
      subtitle("Isolation color", "title-363"),
      color("isocol", "Color").types("rgb-color", "rgb").ask("Select isolation color").init(
          oli::sd_rgb_to_color(Point3{1.0, 1.0, 0.0})),
      subtitle("Set Selection  Filter", "title-364"),
      button("all-p", "Take All", [](Run& r) { return insulate(r, parts_below(oli::sd_pathname_to_obj("/"))); }),
      select("a_assy", "Assembly", {SelType::Assembly}, "assembly")
          .preselected()
          .satisfies(modifiable_contents)
          .ask(kPickPrompt)
          .on_input(insulate_pick("a_assy", true)),
      select("apipepart", "Part", {SelType::Part}, "part")
          .preselected()
          .satisfies(modifiable_contents)
          .ask(kPickPrompt)
          .on_input(insulate_pick("apipepart", false)),
  };
  register_dialog(std::move(d));
}

}  // namespace fv_labeling
