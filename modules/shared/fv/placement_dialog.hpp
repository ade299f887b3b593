// The dialog variables every command that places one part shares, in the
// order they stand on its panel: the owning assembly, the take-over button,
// the connection pick, origin, direction, the plan face, the rotation step and
// "Polygon Pipe"; with their checks and the direction arrow. Some commands
// also share "Positioning Options" (inserted parts) and "Gasket t" (parts met
// face to face). A command puts them into its own DialogDef and gives each its
// own handler.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/dialog/dialog.hpp"
#include "host/model.hpp"
#include "host/value.hpp"

namespace fv {

// An assembly whose contents may be modified.
host::dialog::CheckResult owner_check(host::dialog::Run& r, const host::Value& candidate);
// A (face position) pick.
host::dialog::CheckResult connection_check(host::dialog::Run& r, const host::Value& candidate);
// The host's default owner (oli::sd_inq_default_owner) when it passes owner_check.
host::Value initial_owner(host::dialog::Run& r);
// The vector of a direction value: a point, or a list whose first element is one.
std::optional<host::Point3> direction_vector(const host::Value& dir);
// The direction value of a placement at an open end: (direction centre 0
// clock). The clock is the way from the end's axis towards the designer's
// pick, square to the axis: a component that is not round about its axis (a
// tee's branch, an elbow's bend, an eccentric reducer's flat side, a valve's
// actuator) is turned so that its home u points there, wherever the plant
// stands. A pick within 1 mm of the axis gives none.
host::Value connection_direction(const host::Point3& direction, const host::Point3& center, const host::Point3& pick);
// The direction value of a component inserted into a pipe: (direction centre
// 0 clock), the clock the side picked (fv::picked_side); without one as a typed
// direction.
host::Value inserted_direction(const host::Point3& direction, const host::Point3& center,
                               const std::optional<host::Point3>& clock);
// The clock of a direction value made at an open end; nullopt for a typed
// direction (the host's workplane rule turns the component then).
std::optional<host::Point3> direction_clock(const host::Value& dir);
// Redraws the direction arrow of zdir.
void draw_direction_arrow(host::dialog::Run& r);
// A status that shows the variable with a new value.
host::dialog::Status shown_with(host::Value v);

// "Assembly" (pipe_owner), preselected, checked, starting with initial_owner.
host::dialog::Var owner_variable();
// "Take over" (same_like_other): enters the another_part pick at once.
host::dialog::Var take_over_button();
// "Connect to" (connection_part): asks again after every pick.
host::dialog::Var connection_variable(host::dialog::AfterInput on_connection);
// "Origin" (qualifiers::origin) and "Direction" (zdir, with its arrow).
host::dialog::Var origin_variable(host::dialog::AfterInput on_origin);
host::dialog::Var direction_variable(host::dialog::AfterInput on_direction);
// plan-face: a planar face picked for the direction, no panel item.
host::dialog::Var plan_face_variable(host::dialog::AfterInput on_plan_face);
// "Angle" (delang): the rotation step, a quarter turn at the start.
host::dialog::Var rotation_step_variable();
// "Polygon Pipe" (go_to_dialog): starts the pipe-run command by name.
host::dialog::Var polygon_pipe_button();
// "Positioning Options" (options-for-insert) of a part inserted into a
// straight (tee, nozzle), and the members of its sub-panel panel_name in
// panel order: "To Pipe" (for-pipe), "Create" (which asks for "Refface", a
// pick that is never shown), "Ref Plane", "Dist from plane", the optional
// subtitle move_title names ("rtitle"), "Moving Step", "Move +", "Move -". The
// button and the closed sub-panel are hidden at the start; a press opens a
// closed sub-panel and closes an open one.
struct PositioningHandlers {
  host::dialog::AfterInput on_for_pipe, on_refface, on_ref_plane, on_dist1;
  std::function<host::Value(host::dialog::Run&, double step)> move;  // along the pipe, signed
  std::string move_title;  // "" for none
  std::function<bool(host::dialog::Run&)> inserted;  // what Move + and Move - act on: a part standing inserted
};
std::vector<host::dialog::Var> positioning_options(std::string panel_name, const PositioningHandlers& h);
// Opens (or closes) that sub-panel: the button's value, shown, and its
// members' visibility. An insertion shows the button and opens it.
void show_positioning_options(host::dialog::Run& r, bool open);
// "Gasket t" (gasket-t): the thickness of the gaskets between faces, 1.5 at the
// start; zero and negative entries are refused (a gasket has a thickness).
host::dialog::Var gasket_thickness_variable();

// A number held by a value: integers and reals; a text only when the strict
// parser reads all of it as a number. Anything else: nullopt.
std::optional<double> number_of(const host::Value& v);

// "Please enter a value for: Origin, Z Direction", the dialog's words for the
// inputs a part still needs, named by their titles; empty when none is missing.
std::string missing_values_message(const std::vector<std::string>& titles);

// Whether the run holds a placement (an origin or a direction given): what
// "Next" clears.
bool placement_held(host::dialog::Run& r);
// The test of OK in a dialog that builds at its placement: a placement given
// in part (an origin without a direction, or the reverse), or whole while a
// variable the build needs (`also`, by name) is empty, has built nothing, and
// OK names what is missing as a refusal ("Please enter a value for:
// Direction") and keeps the dialog (false); true when no placement waits. The
// half a dialog keeps of the placement its last part was built at (a flange's
// origin, a straight's direction) waits for nothing: kept_from_last_build.
// A whole placement that waits for sizes that fit (why_not: the build's
// refusal of the cells' sizes, nullopt when they fit) is named by that
// refusal, and OK is refused the same way.
using BuildRefusal = std::function<std::optional<std::string>(host::dialog::Run&)>;
bool no_placement_waits(host::dialog::Run& r, const std::vector<std::string>& also = {},
                        bool kept_from_last_build = false, const BuildRefusal& why_not = {});

// The origin and direction held (a direction's centre and clock too) carried
// by the motion of the part they were taken from, and shown.
void carry_placement(host::dialog::Run& r, const host::Placement& motion);

// Unhighlights and empties "connection_part" (the panel is not told).
void clear_connection_pick(host::dialog::Run& r);
// Empties origin, direction (arrow gone) and the connection pick, and shows them.
void clear_placement(host::dialog::Run& r);

// The connection handler's road: the picked part's kind must be one of the
// placing kinds (fitting_connection_pick), then finder answers (centre, outward direction) or nil after its
// own message. Found: the owner (the part's assembly), origin and direction
// are set and shown. The pick is cleared either way. Answers whether the
// placement was set.
using OpenEndFinder =
    std::function<host::Value(host::dialog::Run& r, const host::Point3& pick, const host::Value& part)>;
bool place_at_picked_end(host::dialog::Run& r, const OpenEndFinder& finder);

}  // namespace fv
