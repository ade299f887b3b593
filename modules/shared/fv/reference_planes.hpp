// Reference workplanes for positioning a part along the straight it was
// inserted into (tee, nozzle): on a picked straight or elbow, square to the
// move direction; they are kept in the command's list and deleted at its end.
// The workplane current before (or none) is current again afterwards.
#pragma once

#include <functional>
#include <optional>

#include "host/dialog/dialog.hpp"
#include "host/value.hpp"
#include "host/vec.hpp"

namespace fv {

// Where a command keeps its reference workplanes (newest first) and how it
// clears its "Refface" pick when a plane is refused.
struct RefPlanes {
  host::List& del_wps;
  std::function<void(host::dialog::Run&)> clear_refface;
};

// One workplane through the centre line of the straight picked in "refface",
// normal to move; given to "ref-plane".
void wps_on_straight(host::dialog::Run& r, const host::Point3& move, double radius, const RefPlanes& c);
// A workplane through the corner (fv::BendArc::corner) on the end of the
// elbow picked in "refface" that runs parallel to move, normal to it; given
// to "ref-plane".
void wps_on_elbow(host::dialog::Run& r, const host::Point3& move, double radius, const RefPlanes& c);
// The "Refface" handler: planes on the picked straight (cylinder) or elbow
// (torus); no move direction or no face clears the pick.
void reference_planes_on_refface(host::dialog::Run& r, const std::optional<host::Point3>& move, const RefPlanes& c);

}  // namespace fv
