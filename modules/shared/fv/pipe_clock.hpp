// What clocks a part about the pipe it stands on: the pipe and the
// designer's pick, never the world's axes (supports, the pipe run's direction
// dial, a tee's branch and a nozzle inserted into a straight).
#pragma once

#include <optional>

#include "host/value.hpp"

namespace fv {

// A pipe along the world's vertical (the one world direction supports follow),
// as typed: one leaning by its direction's rounding is plumb.
bool vertical_pipe(const host::Point3& axis);
// The way from foot on the axis towards point, square to the axis; nullopt on the axis.
std::optional<host::Point3> towards(const host::Point3& axis, const host::Point3& foot, const host::Point3& point);
// The level direction square to a pipe that is not vertical (up x axis); nullopt on a vertical one.
std::optional<host::Point3> level_across(const host::Point3& axis);
// The clock of a support (a unit direction square to the axis): level on a
// pipe that is not vertical, on a vertical one the way `toward` the
// designer's pick (or that of the support it rebuilds); the host's rule only
// when neither tells one.
host::Point3 support_clock(const host::Point3& axis, const std::optional<host::Point3>& toward);
// The same led by the pick on every pipe (what is placed where the designer
// points, not by gravity: the thermo element's lines).
host::Point3 pick_clock(const host::Point3& axis, const std::optional<host::Point3>& toward);
// The side of a pipe the designer picked: the way from the unit axis at foot
// towards the pick (towards). The pick tells it only to typed_reach(lever)
// over its distance from the axis, lever the length over which the pipe's
// direction carried its axis there (its length), so on a level pipe a pick
// that near its top, bottom or a level side is that side exactly, wherever
// the plant is turned in plan.
std::optional<host::Point3> picked_side(const host::Point3& axis, const host::Point3& foot, const host::Point3& pick,
                                        double lever);

}  // namespace fv
