// Small pieces every placing command's dialog repeats: the owning-assembly
// check and start value, numbers and directions held by dialog values, the
// direction of a picked planar face, clearing a highlighted pick, and the
// "Polygon Pipe" button.
#pragma once

#include <initializer_list>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "fv/placement_dialog.hpp"
#include "host/dialog/dialog.hpp"
#include "host/value.hpp"

namespace fv {

// number_of, direction_vector, owner_check and initial_owner: fv/placement_dialog.hpp.

// The outward normal of a planar face at a point of it, or nil.
host::Value plane_face_normal(const host::Value& face);

// Clears a highlighted pick: its highlight goes unless one of the keep
// variables holds the same item; the variable is emptied and shown.
void clear_pick(host::dialog::Run& r, std::string_view var, std::initializer_list<const char*> keep);

// The after-input of the pipe type "normreihe": the type stored under "TYPE",
// its table file shown in "datafilname", only its own straight table read (a
// missing one leaves no rows of another type), "pipe_dia1" offered the table's
// keys and set to the diameter stored for the type (else the first key, or
// "none" without keys). Unknown types do nothing.
host::Value take_pipe_type(host::dialog::Run& r, bool without_feedback);

// Sets the direction variable (nil clears it), redraws its arrow and shows it.
void set_direction(host::dialog::Run& r, std::string_view var, const host::Value& dir);

// The picked part of a "Connect to" value (face, point) when it is a kind the
// fittings connect to (straight, elbow, reducer, tee, flange, welded or flanged
// valve), with the picked point; otherwise "Not a Fluvane object !..." or "You
// can only position to ..." is shown and nullopt answered.
std::optional<std::pair<host::Value, host::Point3>> fitting_connection_pick(const host::Value& pick);

// One row of a dependent-refresh table written as "var:FLAGS ...", with the
// letters S (sensitivity), O (optional), V (visibility) and K (keep the shown
// value; without K the value is refreshed): "ttype:KSV datafilname".
std::vector<host::dialog::Refresh> refresh_row(const std::string& text);
// "Polygon Pipe": starts the pipe-run command; the host's refusal is shown.
host::Value call_polygon_pipe(host::dialog::Run& r);
// The same from a dialog working on `part` (a nozzle is a straight): the run
// starts at its end and never takes it over, so that the dialog comes back
// to its part as it left it.
host::Value call_polygon_pipe_from(const host::Value& part);

}  // namespace fv
