// The welded valves fv_welding_valve_handwheel, fv_welding_valve_handle and
// fv_welding_valve_gearbox: one dialog definition and one construction,
// parameterised by the actuator. Each command keeps its own name, title,
// actuator variables, persistent keys and FV_INFO "Typ"; everything else is
// shared. The valve body and actuators are built by fv/valve.hpp.
//
// A valve is built whenever origin and direction (typed, picked, or taken
// from the open end of a connected part), pipe sizes and length are all
// present; the placement is then used up, so the next valve waits for a new
// one. "Next" keeps the valve, "Delete Last" deletes it, Rot +/- turn it about
// its axis. OK and Cancel delete nothing.
#pragma once

#include <optional>
#include <string>

#include "fv/valve.hpp"
#include "fv/valve_dialog.hpp"
#include "fv/rotation.hpp"
#include "host/dialog/dialog.hpp"
#include "host/value.hpp"

namespace fv_welding_valves {

inline constexpr const char* kModule = "fv_welding_valves";
inline constexpr const char* kApp = "Fluvane";

// What distinguishes one welded-valve command from the others: its names and
// its actuator row.
struct ValveKind {
  const char* command;
  const char* title;
  const char* typ;  // FV_INFO "Typ"
  const fv::ActuatorVars* actuator;
  int first_title;  // the panel's separators and subtitles are title-<n> from here
};

// Handwheel, handle, gearbox.
const ValveKind& handwheel_kind();
const ValveKind& handle_kind();
const ValveKind& gearbox_kind();

// The run's own values that no panel shows.
struct ValveLocals {
  const ValveKind* kind = nullptr;
  host::Value curwp;       // workplane current at the start
  host::Value our_part;    // the valve built last
  host::Value old_origin;  // its start point and axis, for Rot +/-
  host::Value rotvec;
  fv::PlacedAt placed;     // where it stood when they were taken
  host::Value dirfd;
};

using host::dialog::Run;

// Registers the three dialogs (handwheel, handle, gearbox).
void register_valve_dialogs();

// ---- construction (build.cpp) ----
// Builds one valve from the run's cells when origin, zdir, pipe_dy, pipe_t1 and
// pipelen are all present (else nothing). Sizes that cannot make a valve, or
// no colour, are reported and nothing is built; the placement waits. After a
// valve: marked, coloured, current; placement cleared; start workplane current.
host::Value create_valve(Run& r);
// Why the placement held cannot take a valve of the cells' sizes (what
// create_valve refuses), or nullopt: none is held, a cell is empty, or they fit.
std::optional<std::string> why_no_valve(Run& r);
// Turns the valve built last by +delang (sense 1) or -delang.
host::Value rotate_valve(Run& r, int sense);
// A number held by a value (number or strictly numeric text), else nullopt.
std::optional<double> number_of(const host::Value& v);

}  // namespace fv_welding_valves
