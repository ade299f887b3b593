/*
 * Screens out flanged valves before any end is searched, then leaves every other part to the
 * shared closest-midpoint search, whose result is returned as it is.
 */
#include "fv/fitting_finder.hpp"

#include "fv/plant_parts.hpp"
#include "fv/welded_valve_end.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"

namespace fv {

using host::List;
using host::Point3;
using host::Value;

FittingTexts FittingTexts::named(const std::string& kind) {
  auto text = [&](const char* what) {
    // Only kind is filled in here; ~a stays in the text for the end's key, so kind must hold no
    // tilde of its own.
    return std::string("Selected ") + what + " is for ~a but it is not available for the selected " + kind + " type !";
  };
  return {text("part"), text("reducer"), text("flange"), text("valve")};
}

std::optional<OpenEnd> fitting_end(const Point3& pick, const Value& part, DiameterChoice& dia,
                                   const FittingTexts& texts, const Joining& joining) {
  if (is_flanged_valve(kind_of(part))) {
    // A flanged valve without circles ends quietly; the message is shown only where there are
    // circles, and the caller gets nullopt both ways.
    if (part_circles(part).empty()) return std::nullopt;
    host::show_refusal(
        host::format("You cannot connect directly to a flange valve !~%~%You should first add a flange !", {}));
    return std::nullopt;
  }
  return get_closest_midpoint_and_outside_dir(pick, part, dia, {texts.part, texts.reducer, texts.flange, texts.valve},
                                              true, joining);
}

}  // namespace fv
