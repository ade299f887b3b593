// The pump module: the command fv_pump places an end-suction centrifugal pump
// (base plate, casing, shaft, motor with feet, pressure nozzle and the two
// nozzle flanges) as one part, sized from the ISO 3661 pump and base-plate
// tables and the flange table of the chosen standard and class.
//
// Pump frame: origin at the centre of the base plate's bottom face, Z the
// base-plate normal and pressure-nozzle direction, X the shaft axis and
// suction direction; y is the v axis the host gives a workplane with normal Z
// and u axis X.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fv/typed_sizes.hpp"
#include "host/dialog/dialog.hpp"
#include "host/value.hpp"

namespace fv_pump {

inline constexpr const char* kCommand = "fv_pump";
inline constexpr const char* kApp = "Fluvane";

inline constexpr const char* kPumpTable = "FV_PUMP_L";
inline constexpr const char* kPumpDisplay = "FV_PUMP_D";
inline constexpr const char* kPlateTable = "FV_PUMP_BP";
inline constexpr const char* kPlateDisplay = "FV_PUMP_BP_D";

using host::dialog::Run;

// The working values of one run of fv_pump.
struct PumpLocals {
  host::Value curwp;          // the workplane current at the start
  bool pump_table = false;    // "FV_PUMP_L"/"FV_PUMP_D" hold this run's rows
  bool plate_table = false;   // "FV_PUMP_BP"/"FV_PUMP_BP_D" hold this run's rows (inputhelp)
  std::string standard;       // the standard whose flange data is loaded
  int ftype = 0;              // its record code, 0 before the first load
};

// Module-wide: whether the pump display table can be shown (its last build
// succeeded).
bool& inputhelp2();

// The flange standards of the Type choice, with what each selects. Standards
// without a class table (stainless, blind) are offered but refused on entry.
struct PumpStandard {
  const char* name;
  int code;                // record code of the flange reader; 0: not handled
  bool ansi;
  const char* pclass_key;  // persistent key of the remembered class (nullptr: not stored)
  const char* pclass_default;
};
std::span<const PumpStandard> pump_standards();
const PumpStandard* find_standard(std::string_view name);
// The classes of a handled standard, in choice order, and the table file of one.
std::span<const char* const> classes_of(const PumpStandard& s);
std::string class_file(const PumpStandard& s, std::string_view pclass);

// ---- tables.cpp ----
// The pump and base-plate tables read into host tables at every start.
void build_baseplate_range_table(Run& r, const std::string& path);
void build_pump_range_table(Run& r, const std::string& path);
void build_tables(Run& r);
// Registers the show/hide functions of the two tables' input tools.
void register_table_tools();
inline constexpr const char* kShowPumpTable = "fv_pump_show_pump_table";
inline constexpr const char* kHidePumpTable = "fv_pump_hide_pump_table";
inline constexpr const char* kShowPlateTable = "fv_pump_show_baseplate_table";
inline constexpr const char* kHidePlateTable = "fv_pump_hide_baseplate_table";
// A journal's "table-select NAME ROW [COLUMN]" applied to the named display
// table; the picked cell's text (or the row's base-plate number), or nullopt.
std::optional<host::Value> pick_in_table(const host::Value& input, const char* display);

// ---- lookup.cpp ----
// Standard and class -> class list and title, remembered class, flange table
// section loaded, both nozzle diameters offered and set to its first key.
void read_again_the_values(Run& r);
bool key_in_flange_table(std::string_view key);

// ---- build.cpp ----
// Builds one pump from the dialog's values; answers the pump part, or nil
// (message shown, nothing left behind).
host::Value create_pump(Run& r);
// What is wrong with the pump's sizes and its nozzle flanges (a pressure
// flange longer than H2, a suction flange longer than A + 1: no casing), or
// nullopt: the rule of the typed sizes and the check of a build.
std::optional<std::string> size_problem(const fv::SizeCells& c);
// What a build needs, each refusal with its message: origin, Z and X
// directions ("Please enter a value for: ..."), X not along Z,
// the pump's sizes from the table that make a casing, a flange type that is built.
bool ready_to_build(Run& r);
// Both directions set and not parallel (the host's angular tolerance): the
// pump's frame takes X's part square to Z, as a workplane takes its u.
bool directions_frame(const host::Value& zdir, const host::Value& basedir);
inline constexpr const char* kAlongZ = "The X direction must not run along the Z direction !";

void register_pump_dialog();

}  // namespace fv_pump
