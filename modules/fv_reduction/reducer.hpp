// The reducer command fv_reducer: one concentric or eccentric reducer between
// two nominal diameters of a pipe type, placed freely (origin and direction)
// or at the open end of a straight, elbow, reducer, tee, flange or welded
// valve, sized from the reducer table of the type or typed freely, and built
// again after every input so that the designer always sees the current one.
//
// The command is a declarative dialog (host/dialog/dialog.hpp); the operations
// below are its local operations, each working on the cells of one run.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fv/pipe_types.hpp"
#include "fv/typed_sizes.hpp"
#include "fv/end_size.hpp"
#include "host/dialog/dialog.hpp"
#include "host/value.hpp"

namespace fv_reduction {

inline constexpr const char* kCommand = "fv_reducer";
inline constexpr const char* kApp = "Fluvane";

using host::dialog::Run;

// One wall-thickness pair offered for the current diameter pair, as read from
// its table row (numbers, so that comparisons never go through label texts).
struct WallPair {
  double t1 = 0;
  double t2 = 0;
  bool standard = false;
};

// The run's own values that no panel shows.
struct ReducerLocals {
  host::Value curwp;         // workplane current at the start
  host::Value dirfd;         // direction feedback; nothing stores one
  host::Value parts_color;   // colour of the part connected to last
  host::Value our_part;      // the reducer built last in this run
  host::Value nextname;      // name generated for the reducer built last
  host::Value stdname;       // norm text of the chosen type ("DIN 2616")
  double l2 = 0, l3 = 0;     // cylindrical end stretches of the last build
  double rotang = 0;         // turn of the eccentric flat side, radians
  fv::EditedMark edited;     // a typed size is in use ("Edited" 1)
  // The table sizes of the chosen row, put back when Edit is left.
  std::optional<double> oridy, oridy2, oril, orit1, orit2;
  std::vector<WallPair> walls;          // choices of t1_do, in choice order
  std::vector<std::string> reducer_t;   // their texts "t1 - t2"
  std::optional<fv::EndSize> end_met;   // the size of the end met, taken once its pair is chosen
  // The end the reducer stands on since its connection, until another origin
  // places it elsewhere: its first end keeps that end's outside diameter.
  std::optional<fv::EndSize> stands_on;
  host::Value stands_on_part;
  host::List changed_owners;            // assemblies that received a reducer
};

// Registers the dialog (called by the module's entry point).
void register_reducer_dialog();

// ---- sizes ----
// How the reducer builds the size of an end or of a part taken over at its
// first end (fv/end_size.hpp): a wall pair of the table, else the wall typed
// on the table's other sizes.
fv::SizeTaking size_taking(Run& r);
// The connection's size rule: an end of another outside diameter than the
// table's of the first diameter is refused (the text); its wall is taken now,
// or once the pair is chosen.
std::optional<std::string> take_end_size(Run& r, const fv::EndSize& size, const host::Value& part);

struct Sizes {
  double dy = 0, t1 = 0, dy2 = 0, t2 = 0, l = 0;
};
// The lengths of the two cylindrical end stretches: 0.5 * sqrt(dy * t1) and
// 0.5 * sqrt(dy2 * t2).
double stretch_length(double dy, double t);
// The message for sizes that make no reducer (walls, diameters, a length
// shorter than both end stretches), or nullopt: the rule of the typed sizes
// and the check of a build. Only the sizes present are judged.
std::optional<std::string> size_problem(const fv::SizeCells& c);
// The sizes of the run when all are present.
std::optional<Sizes> sizes_of(Run& r);

// While the reducer stands on an end: why a first diameter (a key of the
// current table), a pipe type or a typed outside diameter that gives its first
// end another outside diameter is refused; empty when it fits.
std::string end_rule(Run& r, std::string_view var, const host::Value& typed);

// ---- construction (build.cpp) ----
// Builds the reducer of the current inputs when they are complete and replaces
// the one built before in this run; a failed build keeps that one.
host::Value create_reducer(Run& r);

// ---- table lookups (lookup.cpp) ----
// The wall label of the pair lists: rounded to 4 decimals, printed with ~f.
std::string wall_text(double t);
host::Value get_reduced_d(Run& r);
host::Value get_t(Run& r);
host::Value get_other_params(Run& r);
bool key_in_table(std::string_view key);
// The reducer's keys of first ends (fv/end_size.hpp).
fv::KeyTable reducer_keys();

// ---- connection (connection.cpp) ----
// (connection point, outward direction) at the open end of part nearest to the
// pick point, or nil. May change dia1 through its handler; sets parts_color.
host::Value get_closest_midpoint_and_outside_dir(Run& r, const host::Point3& pick, const host::Value& part);

}  // namespace fv_reduction
