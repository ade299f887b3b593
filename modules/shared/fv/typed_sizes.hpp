// The rules a typed pipe size obeys, the rules every table row obeys: an
// outside diameter and a wall are greater than 0, the wall below half the
// diameter. A dialog attaches them to its size variables (Var::obeys), so
// the engine refuses a typed size that breaks one where it is typed, with the
// text below, before anything is stored or built.
#pragma once

#include <optional>
#include <string>

#include "host/dialog/dialog.hpp"

namespace fv {

// "The outside diameter must be greater than 0 !" or "The wall thickness must
// be greater than 0 and less than half the outside diameter !" for the first
// rule dy and t break (either may be unknown), else nullopt.
std::optional<std::string> pipe_size_problem(std::optional<double> dy, std::optional<double> t);

// A typed outside diameter, against the wall held in wall_cell (when a number).
host::dialog::TypedRule outside_diameter_rule(std::string wall_cell);
// A typed wall, against the outside diameter held in diameter_cell (when a number).
host::dialog::TypedRule wall_rule(std::string diameter_cell);
// A typed size that must be greater than 0: "The <what> must be greater than 0 !".
host::dialog::TypedRule positive_rule(std::string what);

}  // namespace fv
