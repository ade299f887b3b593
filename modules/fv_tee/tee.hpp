// The tee command fv_tee: equal and reducing tees from the tee table of the
// chosen pipe type, placed freely (origin and direction), at the open end of
// another part, or inserted into a straight pipe (which is cut to make room);
// an inserted tee is positioned along its pipe by a reference plane, a
// distance, another pipe's axis or steps, and turned in steps about its axis.
//
// The command is a declarative dialog (host/dialog/dialog.hpp); the operations
// below are its local operations, each working on the cells of one run.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fv/connection.hpp"
#include "fv/dialog_helpers.hpp"
#include "fv/end_size.hpp"
#include "fv/pipe_types.hpp"
#include "fv/typed_sizes.hpp"
#include "fv/rotation.hpp"
#include "host/dialog/dialog.hpp"
#include "host/value.hpp"

namespace fv_tee {

inline constexpr const char* kCommand = "fv_tee";
inline constexpr const char* kApp = "Fluvane";
inline constexpr const char* kTempWp = "Qel_temp_wp";

using host::dialog::Run;

// The values of one run that no panel shows and no keyword sets.
struct TeeLocals {
  host::Value curwp;            // workplane current at the start, current again at the end
  host::Value stdname;          // norm text of the current tee table ("DIN 2615")
  host::Value olddia;           // remembered first diameter of the type
  host::Value nextname;         // name of the tee built last
  host::Value our_part;         // the tee built last
  host::Value old_origin;       // its connection point
  host::Value rotvec;           // its connection direction (the turning axis)
  fv::PlacedAt placed;          // where it stood when they were taken
  double rotang = 0;            // turns made with Rot +/- (kept, the builder uses none)
  host::Value vert_dir;         // normal of the cutting plane of the last insertion
  host::Value parts_color;      // colour of the part connected to or inserted into
  host::Value dirfd;            // feedback handle of the direction display
  fv::EditedMark edited;        // "Edited": 1 exactly when typed sizes are used
  host::Value oridy, oridy2, oric, orim;  // table sizes of the current row
  std::vector<std::pair<double, double>> walls;  // wall pairs (t1, t2) in choice order
  std::size_t where = 0;        // standard position in walls
  host::List reddlist;          // current range of "To Dia"
  // Positioning after an insertion.
  host::Value move_dir;         // along the cut straight, from gap end B to A
  host::List move_faces;        // cut end faces of the two pieces, split-off piece first
  host::List cut_pieces;        // the two pieces of the cut straight
  host::List del_wps;           // reference workplanes made, newest first
  host::List changed_owners;    // assemblies that got tees
};

// Registers the dialog (called by the module's entry point).
void register_tee_dialog();

// ---- shared helpers (build.cpp) ----
using fv::number_of;
using fv::direction_vector;
host::Value info(const host::Value& item, std::string_view key);
void remember_changed_owner(Run& r, const host::Value& owner);

// ---- construction (build.cpp) ----
// Builds one tee when origin, direction and all sizes are present, then clears
// the placement. Answers the new tee or nil.
host::Value create_tee(Run& r);
// The message for sizes that make no tee (walls through the tube, a branch
// that does not leave the run, a run that does not clear the branch), or
// nullopt: the rule of the typed sizes and the check of a build. Only the
// sizes present are judged.
std::optional<std::string> size_problem(const fv::SizeCells& c);
// The volume of the tee body before blending: run of outside diameter d_run and
// wall t_run over 2c, branch of d_br and t_br reaching m from the run axis.
double tee_volume(double d_run, double t_run, double d_br, double t_br, double c, double m);
// "Rot +" (sense 1) and "Rot -" (any other sense) about the tee's axis.
host::Value rotate_tee(Run& r, int sense);

// ---- table lookups (lookup.cpp) ----
host::Value get_other_params(Run& r);
host::Value get_t(Run& r);
host::Value get_reduced_d(Run& r, int mode);
bool key_in_table(std::string_view key);
// The tee's keys of first ends (fv/end_size.hpp).
fv::KeyTable tee_keys();

// How the tee builds the size of an end or of a part taken over
// (fv/end_size.hpp) at its first end: a wall pair of the table, else the wall
// typed on the table's other sizes; another outside diameter it cannot build.
fv::SizeTaking size_taking(Run& r);

// ---- connection and insertion (connection.cpp, insert.cpp) ----
// (connection point, outward direction) at the open end of part nearest to the
// pick point, or nil (a taken end refused where the joining connects). May
// change dia1 through its handler; sets parts_color.
host::Value get_closest_midpoint_and_outside_dir(Run& r, const host::Point3& pick, const host::Value& part,
                                                 const fv::Joining& joining = {});
host::Value on_connection(Run& r, bool without_feedback);
host::Value on_insert(Run& r, bool without_feedback);
host::Value find_endface(const host::Value& part, const host::Point3& p1, const host::Point3& p2);

// ---- positioning (position.cpp) ----
host::Value move_tee(Run& r, double step);
std::optional<host::Point3> get_tee_ref_pnt(Run& r);
host::Value on_refface(Run& r, bool without_feedback);
host::Value on_ref_plane(Run& r, bool without_feedback);
host::Value on_dist1(Run& r, bool without_feedback);
host::Value on_for_pipe(Run& r, bool without_feedback);
// The positioning inputs offered only after an insertion.
void enable_positioning(Run& r, bool on);

}  // namespace fv_tee
