// The cap command fv_cap: closes an open pipe end (or a point and direction)
// with one of ten cap kinds, sized from the kind's table or typed freely.
//
// The command is a declarative dialog (host/dialog/dialog.hpp); the operations
// below are its local operations, each working on the cells and the typed
// locals of one run.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fv/placement_dialog.hpp"
#include "fv/tables.hpp"
#include "fv/typed_sizes.hpp"
#include "fv/end_size.hpp"
#include "host/dialog/dialog.hpp"
#include "host/value.hpp"

namespace fv_cap {

inline constexpr const char* kCommand = "fv_cap";
inline constexpr const char* kApp = "Fluvane";
inline constexpr const char* kDefaultKind = "DIN 2617";
inline constexpr const char* kAnsiKind = "SMS 482 (ANSI)";

using host::dialog::Run;

// The shape family a kind's half profile belongs to.
enum class Shape { Semiphere, Dished, Flat, Plate, Kalott };

// One cap kind: its table, remembered diameter and profile. The dished kinds
// differ only in their crown and knuckle radii (factors of the outside
// diameter; a knuckle divisor of 0 takes the row's rread).
struct CapKind {
  const char* name;
  const char* file;         // table in the data folder; nullptr: refused kind
  const char* dia_key;      // persistent key of the last diameter
  const char* default_dia;
  bool dn_keyed;            // keys read through get_nr_only ("DN50" or "50")
  Shape shape;
  double crown = 0;         // dished: R = crown * dy
  double knuckle_div = 0;   // dished: r = dy / knuckle_div (0: rread)
  double dy_rounding = 0;   // its outside diameters are the pipe's rounded to this step (0: the pipe's own)
};

// The ten kinds in the order of the kind choice.
const std::vector<CapKind>& cap_kinds();
// The kind named exactly so, or nullptr.
const CapKind* find_kind(std::string_view name);

// The command's own values of one run.
struct CapLocals {
  host::Value curwp;        // workplane current at the start
  host::Value our_part;     // cap built last
  host::Value nextname;
  host::Value stdname;      // kind text written as "Standard"
  host::Value parts_color;  // colour of the part connected to last
  host::Value oridy;        // table outside diameter of the current row
  host::Value dirfd;
  fv::EditedMark edited;    // "Edited": 1 exactly when a typed size is in use
  host::Value olddia;       // diameter to restore when a kind is chosen
  std::vector<double> cap_t;  // walls of the diameter in choice order
  int where = 0;              // standard position in cap_t
  std::optional<double> rread, bread, h0read;  // extra sizes of the chosen row
  host::List changed_owners;  // assemblies that received a cap
};

// Registers the dialog (called by the module's entry point).
void register_cap_dialog();

// ---- numbers (lookup.cpp) ----
using fv::number_of;
// The number inside a nominal-diameter key: "DN50", "50" and 50 give 50;
// anything else shows "Not supported diameter text !~%~a" and gives nullopt.
std::optional<double> get_nr_only(const host::Value& v);
// As get_nr_only, without a message.
std::optional<double> key_number(const host::Value& v);
// Field 0..5 of a cap row by logical number (key, dy, t1, stat, rread/bread,
// h00), converted as numbers except stat; a kind without a table shows
// "<Err 33>  Cap Type not found !". nil when the row has no such field.
host::Value get_from_correct_structure(const fv::cap_record& row, int field, std::string_view kind);
// The table key matching the value as a number ("DN300" matches "300"), or nil.
host::Value table_key_for(const host::Value& dia);
// The cap's keys and their outside diameters (fv/end_size.hpp): of a norm of
// its own, rounding the pipe's outside diameter where its kind does, and
// spelling a metric end's key ("DN300") as its own ("300").
fv::KeyTable cap_keys(Run& r);

// ---- table lookups (lookup.cpp) ----
host::Value get_t(Run& r);
host::Value get_other_params(Run& r);

// ---- construction (build.cpp) ----
// Builds one cap when origin, direction and both sizes are present, then
// clears the placement. Always nil.
host::Value create_cap1(Run& r);
// The message for sizes that cannot make a cap of the current kind (a wall
// through the tube, a spherical cap's radius not above Dy/2), or nullopt: the
// rule of the typed sizes and the check of a build.
std::optional<std::string> size_problem(const fv::SizeCells& c);

// How the cap builds the size of an end or of a part taken over
// (fv/end_size.hpp): a table wall choice, else typed sizes.
fv::SizeTaking size_taking(Run& r);

// ---- connection (connection.cpp) ----
// (connection point, outward direction) at the open end of part nearest to
// the pick, or nil after the message. May change dia1; sets parts_color.
host::Value get_closest_midpoint_and_outside_dir(Run& r, const host::Point3& pick, const host::Value& part);

}  // namespace fv_cap
