// The flanged valve's connection: only to a flange, face to face at its marked
// sealing face, the pick position playing no part.
#include <algorithm>

#include "flange_valves.hpp"
#include "fv/connection.hpp"
#include "fv/pipe_colors.hpp"
#include "fv/placement_dialog.hpp"
#include "fv/plant_parts.hpp"
#include "fv/tables.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"

namespace fv_flange_valves {

using host::List;
using host::Point3;
using host::Value;

void forget_connection(Run& r) {
  auto& l = r.locals<FlangeValveLocals>();
  l.mate = {};
  l.gasket_ring.reset();
  l.parts_color = Value();
}

Value get_closest_midpoint_and_outside_dir(Run& r, const Point3&, const Value& part) {
  forget_connection(r);
  if (fv::part_circles(part).empty()) return {};
  if (fv::kind_of(part) != "Flange") {
    host::show_refusal("You may connect a Flange Valve only to a flange !");
    return {};
  }
  const List faces = fv::marked_faces(part);
  const auto center = faces.empty() ? std::nullopt : fv::face_circle_center(faces.front());
  // The normal is turned outward before the gasket moves the point along it.
  const auto normal = faces.empty() ? std::nullopt : fv::outward_face_normal(faces.front());
  const auto unit = normal ? oli::sd_vec_normalize(*normal) : std::nullopt;
  if (!center || !unit) {
    host::show_refusal("Cannot find marked face to determine reference point ");
    return {};
  }
  // A sealing face met already (a counter flange, a valve, a gasket) takes no second valve.
  if (fv::refuse_taken_end(part, *center)) return {};
  // The valve stands off the face by the gasket only where a gasket is made.
  const auto ring = fv::sealing_face_ring(faces.front());
  Point3 p = *center;
  if (r.get("add-gasket-p").truthy() && ring)
    p = oli::sd_vec_add(p, oli::sd_vec_scale(*unit, fv::number_of(r.get("gasket-t")).value_or(0.0)));

  const std::string key = fv::end_size(part).key;
  const Value dia = r.get("pipe_dia1");
  if (!dia.is_text() || dia.as_text() != key) {
    const auto& keys = fv::all_flanges_driver();
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
      host::show_refusal(host::format(
          "Selected (old)flange is for ~a but it is not available for the selected (new)flange type !", {Value(key)}));
      return {};
    }
    r.set_value("pipe_dia1", Value(key));
  }
  auto& l = r.locals<FlangeValveLocals>();
  l.mate = {part, true, *unit, std::nullopt};
  l.mate_at.take(part);
  l.gasket_ring = ring;
  l.parts_color = fv::own_color(part);
  return List{Value(p), Value(*unit)};
}

}  // namespace fv_flange_valves
