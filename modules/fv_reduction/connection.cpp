// The reducer's connection finder, composed from the shared finder's building
// blocks: straights, elbows, tees, reducers and flanges, welded valves at their
// marked end edges; flanged valves are refused. The reducer builds the end's
// size at its first end.
#include "fv/connection.hpp"
#include "fv/pipe_colors.hpp"
#include "fv/plant_parts.hpp"
#include "fv/welded_valve_end.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "reducer.hpp"

namespace fv_reduction {

using host::List;
using host::Point3;
using host::Value;

Value get_closest_midpoint_and_outside_dir(Run& r, const Point3& pick, const Value& part) {
  const List circles = fv::part_circles(part);
  if (circles.empty()) return {};
  if (fv::is_flanged_valve(fv::kind_of(part))) {
    host::show_refusal(
        host::format("You cannot connect directly to a flange valve !~%~%You should first add a flange !", {}));
    return {};
  }
  static const fv::FinderTexts texts{
      .part = "Selected part has ~a but it is not available for the selected reducer type !",
      .reducer = "Selected (old)reducer has ~a but it is not available for the selected (new)reducer type !",
      .flange = "Selected flange is for ~a but it is not available for the selected reducer type !",
      .valve = "Selected valve is for ~a but it is not available for the selected reducer type !"};
  // The reducer built in this run is rebuilt at the next build: the end it stands on is free for it.
  auto& l = r.locals<ReducerLocals>();
  fv::Joining joining;
  if (!l.our_part.is_nil() && l.our_part != part) joining.replaced.push_back(l.our_part);
  std::string message;
  const auto found = fv::end_by_kind(pick, part, circles, texts, true, message, joining);
  if (!found) return {};

  // The first diameter follows the end; an end the reducer table does not offer
  // is refused after the message.
  const Value dia1 = r.get("dia1");
  fv::DiameterChoice choice{dia1.is_text() ? dia1.as_text() : std::string(), reducer_keys(),
                            [&r](const std::string& key) { r.set_value("dia1", Value(key)); },
                            [&r, &part](const fv::EndSize& size) { return take_end_size(r, size, part); }};
  if (!fv::take_over_diameter(*found, choice, message)) return {};

  l.parts_color = fv::own_color(part);
  l.stands_on = found->end.size;
  l.stands_on_part = part;
  const Point3 dir = fv::outward_direction(part, *found);
  return List{Value(found->end.center), Value(dir)};
}

}  // namespace fv_reduction
