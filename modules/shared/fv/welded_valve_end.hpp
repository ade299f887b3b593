// The open end of a welded valve: its two connecting end circles carry the
// element names "edge1" and "edge2"; the end nearer the pick is taken and the
// direction runs from the other end's centre to it.
#pragma once

#include <optional>

#include "fv/connection.hpp"
#include "host/value.hpp"

namespace fv {

// The marked end nearer the pick ("edge2" of ends as near within the typed
// tolerance), with the size recorded at "Dia1";
// without both marks "Cannot find marked edges on Valve to make connection !"
// and nullopt.
std::optional<FoundEnd> welded_valve_end(const host::Point3& pick, const host::Value& part);

// True for the kinds of welded valve ("W_VALVE_WHEEL", "W_VALVE_HANDLE",
// "W_VALVE_GEARBOX") and of flanged valve ("F_VALVE_...").
bool is_welded_valve(std::string_view kind);
bool is_flanged_valve(std::string_view kind);

}  // namespace fv
