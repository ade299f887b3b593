// What one command reads back of what others made. The objects a command made
// for its own use (insulation shells, centre-line rods, markers, dimension
// helpers: whatever stands in an assembly made with host::CommandUse::Own,
// oli::sd_inq_command_own_p) are never a neighbour, a connection end or a pipe
// to another command: every part walk, neighbour search and open-end or
// connection finder takes its parts and their kinds from here, in the plant's
// reading. Only a command about those objects (scaling markers, deleting
// dimensions, the colour groups, the part colour's "All") reads them, with
// Reading::Everything. Supports and anchors are the plant's: their commands
// place them for the designer.
#pragma once

#include <functional>
#include <string>

#include "host/dialog/dialog.hpp"
#include "host/value.hpp"

namespace fv {

enum class Reading { Plant, Everything };

// True for an object the reading takes.
bool read_back(const host::Value& obj, Reading reading = Reading::Plant);
// top and every object below it that the reading takes, depth first in the
// tree's order (the application's tree helper, called by name).
host::List objects_below(const host::Value& top, Reading reading = Reading::Plant);
// Of those, the parts that are not empty.
host::List parts_below(const host::Value& top, Reading reading = Reading::Plant);
// The children of obj, in their order, that the reading takes.
host::List children_of(const host::Value& obj, Reading reading = Reading::Plant);
// True when obj is top or lies in its tree.
bool lies_in(const host::Value& obj, const host::Value& top);
// "Typ" of the part's FV_INFO as text; empty for a part without one and, in
// the plant's reading, for a command's own object.
std::string kind_of(const host::Value& part, Reading reading = Reading::Plant);
// The check of a pick that stands for a pipe (a support's or thermo
// element's position, a reference face, a pipe to move to): an element of a
// command's own object is refused, naming it, and the pick goes on.
host::dialog::CheckResult plant_pick(host::dialog::Run& r, const host::Value& picked);
// The first part that the action (run inside the action guard, its error
// shown) added directly to owner; nil when it failed, added none, or the
// parts could not be listed.
host::Value part_added(const host::Value& owner, const std::function<host::Value()>& action);

}  // namespace fv
