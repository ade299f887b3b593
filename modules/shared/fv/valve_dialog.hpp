// What the welded and the flanged valve dialogs share: the actuator rows
// (variables, persistent keys and defaults of handwheel, lever handle and
// gearbox), the actuator variables with their size checks, and the handlers of
// the pipe data (type, diameter, wall, colour, take-over) and of a picked
// planar face. Each dialog keeps its own command names, titles and locals.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fv/end_size.hpp"
#include "fv/typed_sizes.hpp"
#include "fv/valve.hpp"
#include "fv/wall_choices.hpp"
#include "host/dialog/dialog.hpp"
#include "host/value.hpp"

namespace fv {

// What an actuator adds to a valve dialog.
struct ActuatorVars {
  ValveActuator actuator;
  const char* size_var;    // the second size: "wheel_dia" or "wheel_rad"
  const char* size_title;  // "Diameter R" / "Radius R"
  bool has_x;              // the gearbox's "wheel_at_x"
  const char* h_key;       // persistent keys of H, the second size, X and the length
  const char* size_key;
  const char* x_key;
  const char* length_key;
  double h_default, size_default, x_default, length_default;
};

const ActuatorVars& handwheel_vars();
const ActuatorVars& handle_vars();
const ActuatorVars& gearbox_vars();

// The wall cells of the valve dialogs (pipe_dia1, pipe_t1_nr, pipe_t1, straight_t).
const WallCells& valve_wall_cells();

// A dialog's build of one valve from its cells (nothing while a cell it needs
// is empty or no placement is held).
using ValveBuild = std::function<host::Value(host::dialog::Run&)>;
// The handler first runs, then, for the designer's own input (not a value set
// from code), the build: a placement waiting for sizes that fit is built as
// soon as they do, whichever size was corrected.
host::dialog::AfterInput then_build(host::dialog::AfterInput first, ValveBuild build);

// The actuator sizes the cells hold (the run's now: SizeCells(r)).
ActuatorSizes actuator_sizes(const SizeCells& c, const ActuatorVars& a);
// What is wrong with the actuator the cells' sizes would build on the valve of
// their diameter and length, or nullopt; sizes the cells do not hold leave
// out the rules they take part in (actuator_size_problem).
std::optional<std::string> actuator_problem(const SizeCells& c, const ActuatorVars& a);

// The start values of H, the second size, X and the length: the remembered
// ones when they make an actuator with the remembered length, else the
// defaults; shown.
void init_actuator_sizes(host::dialog::Run& r, const ActuatorVars& a);

// "Height H", the second size and (gearbox) "Wheel X Dist", in panel order.
// A typed size is refused where it is typed only by its own limits; against
// the others (the length, the diameter, the other sizes, which later inputs
// may change) it is judged at the build, with the sizes the valve is built
// with. A size taken is remembered, and builds (then_build).
std::vector<host::dialog::Var> actuator_variables(const ActuatorVars& a, ValveBuild build);

// pipe_dy (no item), "Type" (normreihe, with on_type) and "Datafilname".
std::vector<host::dialog::Var> pipe_type_variables(host::dialog::AfterInput on_type);
// "Diameter" (pipe_dia1) and the two "t" (pipe_t1_nr, pipe_t1), each building (then_build).
std::vector<host::dialog::Var> pipe_size_variables(ValveBuild build);
// "Predef Color" (ccolor) and "Color" (pipe_color), each building (then_build).
std::vector<host::dialog::Var> valve_color_variables(ValveBuild build);
// The dependent refreshes every valve dialog has: pipe data, length,
// take-over, colour, actuator sizes, placement, rotation and buttons.
std::map<std::string, std::vector<host::dialog::Refresh>> valve_dependents(const ActuatorVars& a);

// Pipe type: "TYPE" stored, the fixed straight table of the type read (a
// missing table leaves no rows), its keys offered and the remembered diameter
// (else the first key) set.
host::Value on_valve_pipe_type(host::dialog::Run& r, bool without_feedback);
// Diameter: remembered under the type's key when the table has it; wall choices.
host::Value on_valve_diameter(host::dialog::Run& r, bool without_feedback);
// Wall: the outside diameter of the chosen row.
host::Value on_valve_wall(host::dialog::Run& r, bool without_feedback);
// Predefined colour -> pipe_color.
host::Value on_valve_color_choice(host::dialog::Run& r, bool without_feedback);

// How a valve dialog builds the size of an end or of a part taken over
// (fv/end_size.hpp): a table wall choice, else its outside diameter and wall
// typed.
SizeTaking valve_size_taking(host::dialog::Run& r);
// The valve's keys: those of the current straight lists.
KeyTable valve_keys();
// Take-over of type, diameter and the size of a straight or elbow as it was
// built (either form of its "Standard"); never its length. Answers whether
// anything was taken.
bool take_over_pipe_data(host::dialog::Run& r, const host::Value& source);

// zdir := the outward normal of the planar face in "plan-face", with its
// arrow; false when the face gives none.
bool direction_from_plan_face(host::dialog::Run& r);

}  // namespace fv
