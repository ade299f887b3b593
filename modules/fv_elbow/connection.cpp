// The elbow's connection finder, composed from the shared finder's building
// blocks: besides straights, elbows, tees, reducers and flanges it connects to
// welded valves at their marked end edges and refuses flanged valves.
#include "elbow.hpp"
#include "fv/connection.hpp"
#include "fv/welded_valve_end.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"

namespace fv_elbow {

using host::List;
using host::Point3;
using host::Value;

Value get_closest_midpoint_and_outside_dir(Run& r, const Point3& pick, const Value& part) {
  const List circles = fv::part_circles(part);
  if (circles.empty()) return {};
  const std::string typ = fv::fv_info_text(part, "Typ");
  const bool concentric = !info(part, "Concentric").is_nil();

  std::optional<fv::FoundEnd> found;
  std::string message = "Selected part is for ~a but it is not available for the selected elbow type !";
  if (fv::is_flanged_valve(typ)) {
    oli::sd_display_message(
        host::format("You cannot connect directly to a flange valve !~%~%You should first add a flange !", {}));
    return {};
  }
  if (fv::is_welded_valve(typ)) {
    found = fv::welded_valve_end(pick, part);
    message = "Selected valve is for ~a but it is not available for the selected elbow type !";
  } else if (typ == "Flange") {
    found = fv::flange_end_by_element_name(part);
    message = "Selected flange is for ~a but it is not available for the selected elbow type !";
  } else if (typ == "REDUCER" && concentric) {
    found = fv::reducer_end_by_planar_faces(pick, part, circles);
    message = "Selected reducer is for ~a but it is not available for the selected elbow type !";
  } else {
    found = fv::nearest_end_circle(pick, part, circles);
  }
  if (!found) return {};

  // The elbow's diameter follows the end; an end the elbow table does not offer
  // is refused after the message.
  const Value dia1 = r.get("dia1");
  fv::DiameterChoice choice{dia1.is_text() ? dia1.as_text() : std::string(), &tables(r).elbow_keys,
                            [&r](const std::string& key) { r.set_value("dia1", Value(key)); }};
  if (!fv::take_over_diameter(*found, choice, message)) return {};

  locals(r).parts_color = oli::sd_inq_part_color(part);
  const Point3 dir = fv::outward_direction(part, found->end.center, found->end.direction);
  return List{Value(found->end.center), Value(dir)};
}

}  // namespace fv_elbow
