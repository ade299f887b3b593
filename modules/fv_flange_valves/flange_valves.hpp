// The flanged valves fv_flange_valve_handwheel, fv_flange_valve_handle and
// fv_flange_valve_gearbox: one dialog definition and one construction,
// parameterised by the actuator. Each command keeps its own name, title,
// actuator variables, persistent keys, separators and FV_INFO "Typ".
//
// A flanged valve is the welded valve body with its actuator (fv/valve.hpp)
// and a flange of the chosen flange type and class united onto each end, the
// sealing faces flush with the valve's ends. It is built whenever origin,
// direction, pipe sizes, length and a flange row of the diameter are present;
// the placement is then used up. A valve of the sizes and flange row built
// before in the session is a copy of that whole valve, moved onto its place. Connected to a flange built by fv_flange it
// stands face to face, with an optional gasket between. "Next" keeps the valve,
// "Delete Last" deletes it and its gasket, Rot +/- turn it about its axis. OK
// and Cancel delete nothing.
#pragma once

#include <optional>
#include <string>

#include "fv/flange_body.hpp"
#include "fv/valve_dialog.hpp"
#include "fv/rotation.hpp"
#include "host/dialog/dialog.hpp"
#include "host/value.hpp"

namespace fv_flange_valves {

inline constexpr const char* kModule = "fv_flange_valves";
inline constexpr const char* kApp = "Fluvane";

// What distinguishes one flanged-valve command from the others.
struct FlangeValveKind {
  const char* command;
  const char* title;
  const char* typ;  // FV_INFO "Typ"
  const fv::ActuatorVars* actuator;
  int first_title;  // the panel's separators and subtitles are title-<n> from here
};

const FlangeValveKind& handwheel_kind();
const FlangeValveKind& handle_kind();
const FlangeValveKind& gearbox_kind();

// The run's own values that no panel shows.
struct FlangeValveLocals {
  const FlangeValveKind* kind = nullptr;
  host::Value curwp;       // workplane current at the start
  host::Value our_part;    // the valve built last
  host::Value our_gasket;  // its gasket, when it got one
  host::Value old_origin;  // its start point and axis, for Rot +/-
  host::Value rotvec;
  fv::PlacedAt placed;     // where it stood when they were taken
  // Flange table: record code (0 before a type is read), the class section read.
  int ftype = 0;
  std::string starttext;
  host::Value flange_type;  // the last accepted flange type
  // The connection: set only while the placement is a picked flange face.
  fv::FlangeMate mate;  // the flange met face to face
  fv::PlacedAt mate_at;  // where it stood when it was met
  std::optional<fv::FaceRing> gasket_ring;
  host::Value parts_color;
  host::List changed_owners;   // assemblies that got parts in this run
};

using host::dialog::Run;

// Registers the three dialogs (handwheel, handle, gearbox).
void register_flange_valve_dialogs();

// ---- flange_table.cpp ----
// The valve flanges' type choices, each once.
host::List flange_type_choices();
// Flange type -> record code, class list and title, class (the remembered one
// when use_stored, else the dialog's), table file, section read and offered.
// A type that builds no flange is refused before: see flange_type_refusal.
void read_again_the_values(Run& r, bool use_stored);
// Why a flange type cannot make valve flanges (message), or nullopt.
std::optional<std::string> flange_type_refusal(const host::Value& type);

// ---- connection.cpp ----
// The sealing face of a picked "Flange": its centre (moved by the gasket
// thickness along the outward normal when a gasket is wanted and the face has
// a ring for it; a blind flange's face has none), the outward
// normal, and the flange's ring; the diameter switched to the flange's key.
// Answers (point direction) or nil after its message.
host::Value get_closest_midpoint_and_outside_dir(Run& r, const host::Point3& pick, const host::Value& part);
// The placement is no flange connection (free placement, Next, type change).
void forget_connection(Run& r);

// ---- build.cpp ----
// Builds one valve from the run's cells when origin, zdir, pipe_dy, pipe_t1,
// pipelen, a flange type and a pressure class are present (else nothing); a
// length below its two flanges' is refused with a message, nothing built.
// After a valve: marked, coloured, current; gasket when connected to a flange
// with add-gasket-p on; placement cleared; start workplane current.
host::Value create_valve(Run& r);
// Why the placement held cannot take a valve of the cells' sizes and flange
// row (what create_valve refuses), or nullopt: none is held, a cell is empty,
// or they fit.
std::optional<std::string> why_no_valve(Run& r);
// A valve length the cells hold that is shorter than the valve's two flanges
// of their diameter, or lets its ball stand out of their sealing faces, or
// nullopt: the check of a build, with the flange row and the diameter the
// valve is built with (a length typed before a pick is judged here).
std::optional<std::string> length_problem(const fv::SizeCells& c);
// Turns the valve built last by +delang (sense 1) or -delang.
host::Value rotate_valve(Run& r, int sense);

}  // namespace fv_flange_valves
