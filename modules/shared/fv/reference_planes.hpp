// Reference workplanes on a picked straight: two planes through its axis at
// right angles, from which a split measures its distance.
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

}  // namespace fv
