// The elbow command fv_elbow: one elbow at a time, placed freely (origin and
// direction) or at the open end of a straight, elbow, reducer, tee, flange or
// welded valve, sized from the elbow table of the chosen pipe type or typed
// freely, turned in steps about its connection axis.
//
// The command is a declarative dialog (host/dialog/dialog.hpp); the operations
// below are its local operations, each working on the cells of one run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fv/end_size.hpp"
#include "fv/pipe_types.hpp"
#include "fv/rotation.hpp"
#include "fv/tracked_build.hpp"
#include "fv/run_tables.hpp"
#include "fv/typed_sizes.hpp"
#include "host/dialog/dialog.hpp"
#include "host/value.hpp"

namespace fv_elbow {

inline constexpr const char* kCommand = "fv_elbow";
inline constexpr const char* kApp = "Fluvane";
inline constexpr const char* kTempWp = "Qel_temp_wp";

using fv::PipeType;
// The five types in the order of the type choice.
inline const PipeType* pipe_types_begin() { return fv::pipe_types().data(); }
inline const PipeType* pipe_types_end() { return fv::pipe_types().data() + fv::pipe_types().size(); }
inline const PipeType* find_type(std::string_view type) { return fv::find_pipe_type(type); }

// Registers the dialog (called by the module's entry point).
void register_elbow_dialog();

using host::dialog::Run;

// ---- numbers and directions ----
// A number held by a value: integers and reals; a text only when the strict
// parser reads all of it as a number. Anything else: nullopt.
std::optional<double> number_of(const host::Value& v);
// The vector of a direction value: a point, or a list whose first element is one.
std::optional<host::Point3> vector_of(const host::Value& dir);
// A FV_INFO value of an item (nil when absent).
host::Value info(const host::Value& item, std::string_view key);

// ---- construction (build.cpp) ----
// Builds one elbow when origin, direction and all sizes are present, then clears
// the placement. Sizes that cannot make an elbow are refused with a message and
// the placement is kept.
host::Value create_elbow(Run& r);
// The message for sizes that cannot make an elbow, or nullopt: the rule of the
// typed sizes and the check of a build. Only the sizes present are judged.
std::optional<std::string> size_problem(const fv::SizeCells& c);
// Turns the elbow built last about its connection axis: sense 1 by +delang,
// any other sense by -delang.
host::Value rotate_elbow(Run& r, int sense);

// ---- table lookups (lookup.cpp) ----
host::Value get_t(Run& r);
host::Value get_other_params(Run& r);
// The run's own values no panel shows and no keyword sets.
struct ElbowLocals {
  fv::RunTables tables;     // the elbow rows of this run's pipe type
  host::Value curwp;        // the workplane current at the start, current again at the end
  host::Value our_part;     // the elbow built last (turned by Rot + / Rot -)
  host::Value old_origin;   // its start point
  fv::PlacedAt placed;      // where it stood when its start point and axis were taken
  host::Value parts_color;  // the colour of the part connected to
  host::Value olddia;       // the remembered diameter of the type
  host::Value oridy;        // the table's outside diameter of the diameter and wall
  std::string nextname;     // the name the last build took
  host::List changed_owners;  // assemblies that got or had turned an elbow
  fv::EditedMark edited;      // "Edited": 1 exactly when a typed size is in use
};
inline ElbowLocals& locals(Run& r) { return r.locals<ElbowLocals>(); }

// True when the key is a nominal diameter of the run's elbow table.
bool key_in_table(Run& r, std::string_view key);
// The elbow's keys (fv/end_size.hpp).
fv::KeyTable elbow_keys(Run& r);
// The run's elbow rows (of its own pipe type; see fv/run_tables.hpp).
inline fv::RunTables& tables(Run& r) { return locals(r).tables; }

// How the elbow builds the size of an end or of a part taken over
// (fv/end_size.hpp): a table wall choice, else typed sizes.
fv::SizeTaking size_taking(Run& r);

// ---- connection (connection.cpp) ----
// (connection point, outward direction) at the open end of part nearest to the
// pick point, or nil. May change dia1 through its handler; sets parts_color.
host::Value get_closest_midpoint_and_outside_dir(Run& r, const host::Point3& pick, const host::Value& part);

}  // namespace fv_elbow
