// The labeling module: part colours, pressure and temperature marks, colour
// groups with their legend window, insulation shells, label markers and plant
// code names. Everything other modules use is registered by name.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fv/plant_parts.hpp"
#include "host/dialog/dialog.hpp"
#include "host/value.hpp"

namespace fv_labeling {

inline constexpr const char* kModule = "fv_labeling";

// ---- palette and legend window (palette.cpp) ----

inline constexpr int kPaletteSize = 10;
// The palette colour at a position from 0; positions past the palette share
// one overflow colour.
host::Point3 palette_color(int position);
bool is_overflow(int position);
host::List make_10_colors();  // sets the global "colors"
// "#RRGGBB", each component 255 x fraction truncated toward zero.
std::string color_text(const host::Point3& rgb);

struct LegendEntry {
  host::Value label;
  host::Point3 color;
  bool overflow = false;  // a value past the palette: marked as such
};
inline constexpr const char* kLegendShell = "FV_TCOLOR_TABLE";
// Replaces any legend window by one row per entry, top to bottom.
host::Value create_color_table(const std::vector<LegendEntry>& entries, std::string_view title);
// The grid height for n rows (nil past nine rows).
host::Value legend_height(std::size_t rows);

// ---- part lists (filters.cpp) ----

// The parts that may carry pressure and temperature, in reverse order.
host::List filter_some_objects(const host::List& objs);
// The application's pipe components, in reverse order.
host::List filter_fv_objects(const host::List& objs);
// start and every object below it, depth first, kept when it is a part that is
// not empty and the reading takes it (fv/plant_parts.hpp).
using fv::parts_below;
// The candidates of a recording "Take All" or assembly: parts below start whose
// contents may change, through filter_some_objects.
host::List process_data_parts(const host::Value& start);
// The pick check of every target field: the object's contents may be changed.
host::dialog::CheckResult modifiable_contents(host::dialog::Run& r, const host::Value& obj);
// Shows one part in a group's or process value's colour inside the
// displaying guard; false when that failed. A part without FV_COLOR gets its
// own colour recorded there first (-1 for none), so that the normal colours
// give every part its own colour back, whatever made it.
bool color_part(const host::Value& part, const host::Point3& rgb);
// Defines one of the module's named operations under its name.
void define_named_function(std::string_view name);

// ---- the colour-definition table (table_rows.cpp) ----

inline constexpr const char* kColorTable = "FV_SEL_TABLE";
struct ColorRow {
  host::Value from, to;  // the bounds as the file gives them
  host::Point3 rgb;
  bool holds(double t) const;  // from <= t <= to, both numbers
};
std::vector<ColorRow> color_rows();
// A bound read as one number (integer or decimal, optionally signed).
std::optional<host::Value> bound_number(const host::Value& bound);
std::string range_text(const host::Value& from, const host::Value& to);  // "~a - ~a"

// ---- the skeleton the pressure and temperature commands share (recording.cpp) ----

struct Recorded {
  host::List changed;  // parts given a value during the run, for OK's modified marks
};

struct RecordingSpec {
  std::string takeover_title;  // "Take over" / "Takeover"
  std::string takeover_prompt;
  std::string assy_prompt;
  std::string part_prompt;
  std::function<Recorded&(host::dialog::Run&)> recorded;
  // Gives the value to the parts (in list order); false when there was none to give.
  std::function<bool(host::dialog::Run&, const host::List&)> assign;
  // Takes the value over from a part; false when the part carries none.
  std::function<bool(host::dialog::Run&, const host::Value&)> take_over;
};
// takeover-p, takeover, then (after the command's own fields) atitle, all-p, a_assy, a_part.
std::vector<host::dialog::Var> takeover_vars(const RecordingSpec& s);
std::vector<host::dialog::Var> target_vars(const RecordingSpec& s);
// Enables or disables the subtitle, "Take All", "Assembly" and "Part".
void enable_targets(host::dialog::Run& r, bool on);
void mark_changed(host::dialog::Run& r, const RecordingSpec& s);

// ---- commands ----

// The root's assembly of the markers, this module's own (a designer's "Markers" is never it); made when missing.
host::Value markers_assembly();

void register_pressure_dialog();
void register_temperature_dialog();
void register_part_color_dialog();
void register_show_color_dialogs();  // the three launchers
void register_show_color_display();
void register_isolation_dialog();
void register_marker_dialog();
void register_scale_dialog();
void register_kks_dialog();

}  // namespace fv_labeling
