// The placement inputs every component dialog shares: the owning assembly,
// the pick near an open end, origin and direction with the direction arrow,
// and the values read from them. The dialog names its variables as the Parts
// do ("pipe_owner", "connection_part", "origin", "zdir").
#pragma once

#include <functional>
#include <optional>

#include "host/dialog/dialog.hpp"
#include "host/value.hpp"

namespace fv {

// A number held by a value: integers and reals; a text only when the strict
// parser reads all of it as a number. Anything else: nullopt.
std::optional<double> number_of(const host::Value& v);
// The vector of a direction value: a point, or a list whose first element is one.
std::optional<host::Point3> vector_of(const host::Value& dir);

// The owner check: an assembly whose contents may be changed.
host::dialog::CheckResult owner_check(host::dialog::Run& r, const host::Value& candidate);
// The start owner: the current part's assembly, else the root, when the
// owner check accepts it; nil otherwise.
host::Value initial_owner(host::dialog::Run& r);
// A connection pick is (face position).
host::dialog::CheckResult connection_check(host::dialog::Run& r, const host::Value& candidate);

// Redraws the arrow of "zdir" (none when the direction is empty).
void renew_direction_arrow(host::dialog::Run& r);
// Unhighlights and empties "connection_part" (the panel is not told).
void clear_connection_pick(host::dialog::Run& r);
// Empties origin, direction (arrow gone) and the connection pick, and shows them.
void clear_placement(host::dialog::Run& r);

// The connection handler's road: the picked part's "Typ" must be one of the
// placing kinds (else "Not a Fluvane object !..." or "You can only position
// to ..."), then finder answers (centre, outward direction) or nil after its
// own message. Found: the owner (the part's assembly), origin and direction
// are set and shown. The pick is cleared either way. Answers whether the
// placement was set.
using OpenEndFinder =
    std::function<host::Value(host::dialog::Run& r, const host::Point3& pick, const host::Value& part)>;
bool place_at_picked_end(host::dialog::Run& r, const OpenEndFinder& finder);

}  // namespace fv
