// The nozzle command fv_nozzle: a short straight tube standing on a straight
// pipe. It is inserted at a picked point of a straight (square to the pipe,
// from its axis outwards) or placed freely (origin and direction); an inserted
// nozzle is positioned along its pipe, turned about the pipe axis, tilted
// along the pipe, and finally punched through the pipe wall.
#pragma once

#include <optional>
#include <string>

#include "fv/dialog_helpers.hpp"
#include "fv/typed_sizes.hpp"
#include "host/dialog/dialog.hpp"
#include "host/value.hpp"
#include "host/vec.hpp"

namespace fv_nozzle {

inline constexpr const char* kCommand = "fv_nozzle";
inline constexpr const char* kApp = "Fluvane";

using host::dialog::Run;
using fv::number_of;
using fv::direction_vector;

// The values of one run that no panel shows and no keyword sets (the wall
// chain's cells "straight_t" and "pipe_dy" are named cells of the shared
// wall-choice helpers).
struct NozzleLocals {
  host::Value curwp;        // workplane current at the start, current again at the end
  host::Value our_part;     // the nozzle built last (nil once punched or deleted)
  host::Value nextname;     // its name
  host::Value old_origin;   // its base point
  host::Value rotvec;       // the pipe axis it stands on (Rot +/- turn about it)
  double tilt = 0;          // its lean along the pipe, radians
  // Insertion state: set together when a nozzle is inserted into a straight.
  host::Value punch_part;   // the straight the nozzle stands on
  double pipe_radius = 0;   // its outside radius where the nozzle was picked
  host::Value parts_color;  // its colour
  host::Value straight_cen1, straight_cen2;  // its end centres
  host::Value move_dir;     // along its axis, cen2 to cen1
  host::List del_wps;       // reference workplanes made, newest first
};

void register_nozzle_dialog();

// ---- construction (build.cpp) ----
// Builds the nozzle at origin along zdir when both and all sizes are present;
// the previous nozzle of the run goes only after the new one stands. Clears
// origin and zdir. Answers the new nozzle or nil.
host::Value create_nozzle(Run& r);
// The nozzle's end centre on the axis of its pipe, or nullopt (message shown).
std::optional<host::Point3> get_nozzle_ref_pnt(Run& r);
// The nozzle's axis direction, from its base end outwards.
std::optional<host::Point3> nozzle_direction(Run& r);
// Forgets the pipe the nozzle stood on: no positioning, turning or tilting.
void clear_insertion(Run& r);
void enable_positioning(Run& r, bool on);

// ---- insertion and buttons (insert.cpp) ----
host::Value on_insert(Run& r, bool without_feedback);
// What keeps a nozzle of the panel's sizes from standing where a pick waiting
// to insert one puts it (nothing built yet), or nullopt.
std::optional<std::string> waiting_insertion_problem(Run& r);
// What keeps the nozzle the cells describe (its diameter's outside diameter,
// its length) from standing where the inserted nozzle stands: too wide for
// the pipe, no room along it, not reaching out of it. nullopt when it fits or
// no nozzle stands inserted.
std::optional<std::string> standing_problem(const fv::SizeCells& c);
// What keeps the inserted nozzle from standing in the direction dir (from its
// base point outwards): laid along its pipe, or its end left inside it
// (tilted: the tilt buttons' words). nullopt when it stands so, or no nozzle
// stands inserted.
std::optional<std::string> direction_problem(Run& r, const host::Point3& dir, bool tilted);
host::Value move_nozzle(Run& r, double step);
host::Value rotate_nozzle(Run& r, int sense);
host::Value tilt_nozzle(Run& r, int sense);
host::Value punch_hole(Run& r);
// The nozzle and the pipe it stands on read again from the model (a command
// ran on top of the dialog): where the nozzle stands now, on which straight,
// or that it stands on none, or is gone.
host::Value reread_nozzle(Run& r);

// ---- positioning (position.cpp) ----
host::Value on_refface(Run& r, bool without_feedback);
host::Value on_ref_plane(Run& r, bool without_feedback);
host::Value on_dist1(Run& r, bool without_feedback);
host::Value on_for_pipe(Run& r, bool without_feedback);

}  // namespace fv_nozzle
