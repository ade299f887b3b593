// The cap's connection finder, composed from the shared finder's building
// blocks: straights, elbows, tees, reducers, flanges and welded valves (at
// their marked end edges); flanged valves are refused. The end's diameter key
// is compared with the cap table's keys as a number ("DN300" is "300"), and
// the cap builds the end's outside diameter and wall.
#include "cap.hpp"
#include "fv/connection.hpp"
#include "fv/plant_parts.hpp"
#include "fv/welded_valve_end.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"

namespace fv_cap {

using host::List;
using host::Point3;
using host::Value;

namespace {

// The cap's diameter follows the end: the same number keeps dia1 as it is; a
// table key of that number is chosen; none refuses the connection after the
// message.
bool follow_diameter(Run& r, const fv::FoundEnd& found, const std::string& message) {
  const std::string& end_key = found.end.size.key;
  const auto end_nr = key_number(Value(end_key));
  const auto now = key_number(r.get("dia1"));
  if (end_nr && now && oli::sd_num_equal_p(*end_nr, *now)) return true;
  const Value key = end_nr ? table_key_for(Value(end_key)) : Value();
  if (!key.is_nil()) {
    r.set_value("dia1", key);
    return true;
  }
  const Value shown = !end_key.empty()    ? Value(end_key)
                      : found.measured_dy ? Value("Dy " + host::shown_length(found.measured_dy))
                                          : Value();
  host::show_refusal(host::format(message, {shown}));
  return false;
}

// The cap builds the end's size, else the connection is refused naming it.
bool follow_size(Run& r, const fv::FoundEnd& found, const Value& part) {
  if (fv::take_size(found.end.size, size_taking(r)).kind != fv::SizeFit::Kind::Refused) return true;
  host::show_refusal(fv::size_refusal(part, found.end.size, "cap table", "no cap is placed there"));
  return false;
}

}  // namespace

Value get_closest_midpoint_and_outside_dir(Run& r, const Point3& pick, const Value& part) {
  const List circles = fv::part_circles(part);
  if (circles.empty()) return {};
  if (fv::is_flanged_valve(fv::kind_of(part))) {
    host::show_refusal(
        host::format("You cannot connect directly to a flange valve !~%~%You should first add a flange !", {}));
    return {};
  }
  static const fv::FinderTexts texts{
      .part = "Selected part is for ~a but it is not available for the selected cap type !",
      .reducer = "Selected reducer is for ~a but it is not available for the selected cap type !",
      .flange = "Selected flange is for ~a but it is not available for the selected cap type !",
      .valve = "Selected valve is for ~a but it is not available for the selected cap type !"};
  std::string message;
  const auto found = fv::end_by_kind(pick, part, circles, texts, true, message);
  if (!found || !follow_diameter(r, *found, message) || !follow_size(r, *found, part)) return {};

  r.locals<CapLocals>().parts_color = oli::sd_inq_part_color(part);
  const Point3 dir = fv::outward_direction(part, *found);
  return List{Value(found->end.center), Value(dir)};
}

}  // namespace fv_cap
