// The hole a nozzle stands in: the nozzle's tube filled (a solid cylinder of
// its outside between its end centres) taken out of the pipe it stands on.
// The nozzle command punches it; an edit that rebuilds the pipe punches it
// again into the pipe that takes the old one's place.
#pragma once

#include <optional>

#include "host/value.hpp"

namespace fv {

// The nozzle's outside radius: its largest cylinder's (0 for none).
double nozzle_outside_radius(const host::Value& nozzle);

// Where along a pipe's axis the hole of a nozzle reaches: a tube of outside
// radius rho from the base point at `base` along the unit axis (from the
// pipe axis outward) through a pipe of outside radius R along unit D, as
// distances along D from `base`; nullopt for a nozzle along the pipe.
struct HoleSpan {
  double lo, hi;
};
std::optional<HoleSpan> hole_span(const host::Point3& axis, const host::Point3& D, double R, double rho);

// Takes the nozzle's filled tube out of pipe, inside the shown action guard
// (the host's text shown): false when it could not, the pipe then as it was.
bool punch_nozzle_hole(const host::Value& pipe, const host::Value& nozzle);

}  // namespace fv
