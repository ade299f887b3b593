// The cap's connection finder, composed from the shared finder's building
// blocks: straights, elbows, tees, reducers, flanges and welded valves (at
// their marked end edges); flanged valves are refused. The cap takes its own
// key for the end (fv::table_key: its rows of the end's outside diameter, a
// metric key spelled as its own) and builds the end's outside diameter and
// wall.
#include "cap.hpp"
#include "fv/connection.hpp"
#include "fv/pipe_colors.hpp"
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

// The cap's diameter follows the end: the cap table's key for it (its rows of
// the end's outside diameter); none refuses the connection after the message.
bool follow_diameter(Run& r, const fv::FoundEnd& found, const std::string& message) {
  const std::string& end_key = found.end.size.key;
  const auto key = fv::table_key(found.end.size, cap_keys(r));
  if (key && r.get("dia1") == Value(*key)) return true;
  if (key) {
    r.set_value("dia1", Value(*key));
    return true;
  }
  const Value shown = !end_key.empty()    ? Value(end_key)
                      : found.measured_dy ? Value("Dy " + host::shown_length(found.measured_dy))
                                          : Value();
  host::show_refusal(host::format(message, {shown}));
  return false;
}

// The cap builds the end's size, else the connection is refused naming it. A
// row that rounds the end's outside diameter is built to the end's.
bool follow_size(Run& r, const fv::FoundEnd& found, const Value& part) {
  fv::SizeTaking taking = size_taking(r);
  taking.built.rounding = cap_keys(r).rounding;
  const fv::SizeFit fit = fv::take_size(found.end.size, taking);
  if (fit.kind == fv::SizeFit::Kind::Refused) {
    host::show_refusal(fv::size_refusal(part, found.end.size, "cap table", "no cap is placed there"));
    return false;
  }
  if (fit.rounded) {
    r.set("dy", Value(fit.dy));
    r.value_to_gui("dy");
  }
  return true;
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

  r.locals<CapLocals>().parts_color = fv::own_color(part);
  const Point3 dir = fv::outward_direction(part, *found);
  return List{Value(found->end.center), Value(dir)};
}

}  // namespace fv_cap
