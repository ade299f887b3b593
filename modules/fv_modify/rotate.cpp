// The command fv_object_rotate: flanges, tees or valves of one kind, on one
// axis, turned together by the Angle with "Rot +" / "Rot -". The axis comes
// from the marked circles of a flange or tee, the named edges of a welded
// valve or the two marked faces of a flanged valve.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <variant>
#include <vector>

#include "fv/connection.hpp"
#include "fv/rotation.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/inquiry.hpp"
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

constexpr double kDeg = std::numbers::pi / 180.0;

struct RotateLocals {
  std::optional<Point3> center, dir;  // the common axis of the accepted parts
};
RotateLocals& locals(Run& r) { return r.locals<RotateLocals>(); }

// The welded ('W') or flanged ('F') valve kinds.
bool valve_kind(const std::string& k, char family) {
  for (const char* v : {"_VALVE_WHEEL", "_VALVE_HANDLE", "_VALVE_GEARBOX"})
    if (k == std::string(1, family) + v) return true;
  return false;
}

// Whether the line through c along d lies on the axis (center, dir): parts
// placed by typed points and directions lie on one within what those allow.
bool on_axis(const Point3& center, const Point3& dir, const Point3& c, const Point3& d) {
  const double reach = std::max({oli::sd_vec_length(oli::sd_vec_subtract(c, center)), oli::sd_vec_length(dir),
                                 oli::sd_vec_length(d)});
  return host::directions_parallel(dir, d, reach) && host::position_on_line(c, center, oli::sd_vec_add(center, dir));
}

std::optional<Point3> circle_center(const Value& edge) {
  if (edge.is_nil()) return std::nullopt;
  const auto g = oli::sd_inq_geo_props(edge);
  if (!g || g->kind != host::GeoRecord::Kind::Circle) return std::nullopt;
  return k2::sd_circle_center(*g);
}

struct Axis {
  Point3 c, d;
};

// One part's axis by its kind's rule; a message text when it has none.
std::variant<std::vector<Axis>, const char*> axes_of(const Value& part, const std::string& kind) {
  std::vector<Axis> out;
  if (kind == "Flange" || kind == "TEE") {
    for (const Value& e : oli::get_selection_in_part(host::SelType::Circle3d, part, true))
      if (!oli::sd_inq_item_attribute(e, "FV_ROTATE_INFO", "Rotaxis").is_nil())
        if (const auto g = oli::sd_inq_geo_props(e)) out.push_back({k2::sd_circle_center(*g), k2::sd_circle_normal(*g)});
    return out;
  }
  std::optional<Point3> c1, c2;
  if (valve_kind(kind, 'W')) {
    c1 = circle_center(oli::sd_edge_name_to_elem("edge1", part));
    c2 = circle_center(oli::sd_edge_name_to_elem("edge2", part));
    if (!c1 || !c2) return "Cannot find marked edges on Valve to make connection !";
  } else {
    List faces;
    for (const Value& f : oli::get_selection_in_part(host::SelType::Plane, part, true))
      if (!oli::sd_inq_item_attribute(f, "FV_FACE_INFO", "MIRRORFACE").is_nil()) faces.insert(faces.begin(), f);
    if (faces.size() == 2) {
      const List e1 = oli::get_selection_by_face(host::SelType::Circle3d, faces[0]);
      const List e2 = oli::get_selection_by_face(host::SelType::Circle3d, faces[1]);
      if (!e1.empty()) c1 = circle_center(e1[0]);
      if (!e2.empty()) c2 = circle_center(e2[0]);
    }
    if (!c1 || !c2) return "Cannot find marked faces on Valve to make connection !";
  }
  out.push_back({*c1, oli::sd_vec_subtract(*c2, *c1)});
  return out;
}

void show_turning(Run& r, bool on) {
  for (const char* v : {"atitle", "rotang", "rotp", "rotm"}) r.set_visible(v, on);
}

Value on_parts(Run& r, bool) {
  auto& l = locals(r);
  l.center.reset();
  l.dir.reset();
  const Value sel = r.get("rotparts");
  const List parts = sel.is_list() ? sel.as_list() : sel.is_nil() ? List{} : List{sel};
  const auto reject = [&](const char* message) {
    host::show_refusal(message);
    l.center.reset();
    l.dir.reset();
    r.set("rotparts", Value());
    r.value_to_gui("rotparts");
    show_turning(r, false);
    return Value();
  };
  std::string kind;
  for (const Value& p : parts) {
    const std::string k = kind_of(p);
    if (k != "Flange" && k != "TEE" && !valve_kind(k, 'W') && !valve_kind(k, 'F'))
      return reject("You can only select Flange, Tee or valves created by Fluvane !");
    if (kind.empty()) kind = k;
    if (k != kind) return reject("If you select multiple parts they must be of same type !");
  }
  const char* apart = kind == "Flange" || kind == "TEE" ? "All selected flanges must have same rotating axis !"
                                                       : "All selected valves must have same rotating axis !";
  for (const Value& p : parts) {
    const auto axes = axes_of(p, kind);
    if (const auto* m = std::get_if<const char*>(&axes)) return reject(*m);
    const auto& found = std::get<std::vector<Axis>>(axes);
    if (found.empty()) return reject("The selected part does not have a marked rotation axis !");
    for (const Axis& a : found) {
      if (l.dir && !on_axis(*l.center, *l.dir, a.c, a.d)) return reject(apart);
      if (!l.dir) l.center = a.c, l.dir = a.d;
    }
  }
  show_turning(r, !parts.empty());
  return {};
}

// The parts read again (a command ran on top of the dialog): their common
// axis is taken where they stand now, or they are asked for again.
Value reread_parts(Run& r) { return on_parts(r, true); }

// The parts accepted with their common axis: what the turn buttons act on.
bool parts_to_turn(Run& r) { return locals(r).dir && !r.get("rotparts").is_nil(); }

Value turn(Run& r, int sense) {
  const auto& l = locals(r);
  const Value sel = r.get("rotparts");
  if (!l.dir || sel.is_nil()) return {};
  const List parts = sel.is_list() ? sel.as_list() : List{sel};
  return fv::turn_about_axis(fv::Edit::Rotate, parts, *l.center, *l.dir,
                             fv::rotation_angle(sense, r.get("rotang").as_number()));
}

}  // namespace

void register_object_rotate() {
  DialogDef d;
  d.name = "fv_object_rotate";
  d.title = "Rotate Part";
  d.complete_focus_key = false;
  d.runtime_proposals = true;
  d.declare_locals<RotateLocals>();
  d.reread = reread_parts;
  d.vars = {
      select("rotparts", "Part(s)", {host::SelType::Part}, "part").multiple().checked(modifiable)
          .ask("Select Fluvane part (Flange,Tee,Valve) to rotate").on_input(on_parts),
      dynamic_subtitle("atitle", "Rotate").visibility().shown_at_init(std::nullopt, false),
      angle("rotang", "Angle").init(Value(90 * kDeg)).visibility().shown_at_init(std::nullopt, false)
          .with_proposals({"22.5", "11.25", "9", "7.5", "1", "5", "15", "30"}),
      button("rotp", "Rot +", [](Run& r) { return turn(r, 1); }).acts_on(parts_to_turn).visibility().shown_at_init(std::nullopt, false),
      button("rotm", "Rot -", [](Run& r) { return turn(r, 2); }).acts_on(parts_to_turn).visibility().shown_at_init(std::nullopt, false),
  };
  d.on_init = [](Run& r) {
    r.disable_must_variable_check();
    return Value();
  };
  d.on_ok = [](Run& r) {
    pers::set_path_modified(r.get("rotparts"));
    return Value();
  };
  register_dialog(std::move(d));
}

}  // namespace fv_modify
