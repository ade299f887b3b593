// Reference workplanes on a picked straight or elbow, from which a split
// measures its distance.
#pragma once

#include <optional>
#include <utility>

#include "host/value.hpp"

namespace fv {

// On the cylindrical face of a part with exactly two end centres: the first
// workplane on the face's axis (v along it), the second the first turned by
// 90 degrees about v; each bordered (-3r, 0)..(3r, L). The current workplane
// stays current. nullopt (nothing left) when the part has not two end centres
// or the host refuses a step (its error text shown).
std::optional<std::pair<host::Value, host::Value>> reference_planes_on_straight(const host::Value& cyl_face);

// On the toroidal face of an elbow with exactly two end centres: one workplane
// per end, normal to that end's axis, through the corner where the two end
// axes meet (first: the end whose circle the host lists first); each bordered
// (-3r, -3r)..(3r, 3r), r the tube radius. nullopt as above, and for a bend
// whose end axes do not meet (a return bend).
std::optional<std::pair<host::Value, host::Value>> reference_planes_on_elbow(const host::Value& torus_face);

}  // namespace fv
