// Bounds of what the piping commands build: model space, the smallest length
// and angle, and the refusal texts every command shows for sizes beyond them.
#pragma once

#include <optional>
#include <string>

#include "host/value.hpp"
#include "host/vec.hpp"

namespace fv {

// Model space: every coordinate and every size within +/- kModelExtent mm.
// (The one place this module library names the host's model extent.)
inline constexpr double kModelExtent = host::space::extent;
// The smallest bend angle and rotation step, degrees (the routing's angle tolerance).
inline constexpr double kAngleTolDeg = 0.001;

// A finite point with every coordinate within model space.
bool inside_model_space(const host::Point3& p);
// A finite size (length, diameter, radius, mm) above the host's length
// tolerance and within model space.
bool buildable_size(double mm);

// "The <what> <value> mm is outside the model space (+/- 10000000.0 mm) !" for a
// coordinate beyond model space; what names it ("outside diameter", "length").
std::string outside_model_space_message(const std::string& what, const host::Value& value);

}  // namespace fv
