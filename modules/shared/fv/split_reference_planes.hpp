// Reference workplanes on a picked elbow, from which a split measures its
// distance (those along a straight are fv::wps_on_straight's).
#pragma once

#include <optional>
#include <utility>

#include "host/value.hpp"

namespace fv {

// On the toroidal face of an elbow with exactly two end centres: one workplane
// per end, normal to that end's axis, through the corner where the two end
// axes meet (first: the end whose circle the host lists first); each bordered
// (-3r, -3r)..(3r, 3r), r the tube radius, each plane's u along the other
// end's axis. The current workplane stays current. nullopt (nothing left) when
// the part has not two end centres, the host refuses a step (its error text
// shown), or for a bend whose end axes do not meet (a return bend).
std::optional<std::pair<host::Value, host::Value>> reference_planes_on_elbow(const host::Value& torus_face);

}  // namespace fv
