// The ISO 3661 pump and base-plate tables: read at every start of the dialog
// into a logical table (the data) and a display table (the picking window).
#include <exception>

#include "fv/pump_tables.hpp"
#include "host/dialog/engine.hpp"
#include "host/files.hpp"
#include "host/format.hpp"
#include "host/registry.hpp"
#include "host/tables.hpp"
#include "host/ui.hpp"
#include "pump.hpp"

namespace fv_pump {

using host::List;
using host::Value;

namespace {

// Where the input tools show a table.
Value tool_position() {
  return List{Value("CURRENT_WP2-OPTIONS-OPT-CONT-WP-TB"), Value::kw("rightcenter"), Value(-50), Value(0)};
}

// Describes one table for a single build_table call. The layout is held by reference and the names
// are plain pointers, so nothing here is owned and all of it must outlive that call.
struct TableSpec {
  const fv::PumpTableLayout& layout;
  const char* logical;
  const char* display;
  const char* title;
  host::SelectionMode mode;
};

// Reads path into the two host tables of def; false when the file is missing
// or cannot be read, or a row does not fit (no display table is left over
// from an earlier start then).
bool build_table(const TableSpec& def, const std::string& raw_path) {
  const std::string path = oli::sd_convert_filename_from_platform(raw_path);
  if (!oli::sd_inq_file_status(path, host::FileStatus::Existence)) {
    host::display_refusal(host::format("Cannot find data file !~%~%~a", {Value(path)}));
    return false;
  }
  host::LogicalTableSpec lt;
  for (const auto& c : def.layout.columns) {
    lt.columns.push_back(Value::kw(std::string(c.key)));
    lt.column_names.emplace_back(c.title);
    // The "size" column is numeric but carries no unit, so it gets the type number and a nil unit.
    // Other numeric columns become lengths in mm, and text columns become strings without a unit.
    const bool count = c.key == "size";
    lt.types.push_back(Value::kw(!c.number ? "string" : count ? "number" : "length"));
    lt.units.push_back(c.number && !count ? Value::kw("mm") : Value());
  }
  // The first column of the layout is the row key and also what the display table applies, so a
  // layout needs at least one column and its first one must identify the row.
  lt.key_columns = List{lt.columns.front()};
  try {
    // The file is read completely before a host table is touched. An unreadable file and a row the
    // host rejects both throw and end in the handler below, which leaves the logical table without
    // rows.
    const auto rows = fv::read_pump_table(path, def.layout);
    oli::sd_create_logical_table(def.logical, lt);
    for (const auto& row : rows) oli::sd_insert_logical_table_row(def.logical, row.values);
    host::DisplayTableSpec dt;
    dt.title = def.title;
    dt.logical_table = def.logical;
    dt.selection_mode = def.mode;
    dt.column_sort_ui = true;
    dt.filter_status_line = false;
    dt.columns = lt.columns;
    dt.apply_columns = lt.key_columns;
    dt.apply_action = Value::kw("default");
    oli::sd_create_display_table(def.display, dt);
    return true;
  } catch (const std::exception& e) {
    host::display_refusal(e.what());
    // On a first start no display table exists yet, so it is looked up before it is hidden.
    if (host::tables().display(def.display)) oli::sd_hide_display_table(def.display);
    // A display table of an earlier start would show stale rows: empty it.
    oli::sd_create_logical_table(def.logical, lt);
    return false;
  }
}

// The host calls the show and hide functions without a Run, so they fetch the current one. The
// command name is compared because another command's run does not hold PumpLocals.
Run* pump_run() {
  Run* r = host::dialog::current_run();
  return r && r->command() == kCommand ? r : nullptr;
}

}  // namespace

// Returned by reference so that callers can assign it. It starts false and outlives a run, unlike
// plate_table, which starts false again with each new PumpLocals.
bool& inputhelp2() {
  static bool flag = false;
  return flag;
}

void build_baseplate_range_table(Run& r, const std::string& path) {
  r.locals<PumpLocals>().plate_table =
      build_table({fv::baseplate_layout(), kPlateTable, kPlateDisplay, "Standard Baseplate Sizes ISO 3661",
                   host::SelectionMode::SingleRow},
                  path);
}

// Cells are picked here, where the base-plate table picks whole rows; pick_in_table tells the two
// apart by the length of the selection. The result goes both to the run and to the module-wide
// flag that the show and hide functions read.
void build_pump_range_table(Run& r, const std::string& path) {
  const bool ok = build_table({fv::pump_dimensions_layout(), kPumpTable, kPumpDisplay,
                               "Standard Pump Sizes ISO 3661", host::SelectionMode::SingleCell},
                              path);
  r.locals<PumpLocals>().pump_table = ok;
  inputhelp2() = ok;
}

void build_tables(Run& r) {
  const Value dir = host::settings().get("fv_path");
  struct File {
    const char* path;
    const char* missing;
    void (*build)(Run&, const std::string&);
  };
  // The base plates first: the pump cells refer to them.
  const File files[] = {
      {"~a/data/pump_iso_3661_baseplate1.dat", "File with baseplate standard dimensions not found !~%~%~a ",
       build_baseplate_range_table},
      {"~a/data/pump_iso_3661_dimensions.dat", "File with pump standard dimensions not found !~%~%~a ",
       build_pump_range_table},
  };
  // A missing file is reported and skipped, so the other table is still built.
  for (const auto& f : files) {
    const std::string path = host::format(f.path, {dir});
    if (!oli::sd_inq_file_status(path, host::FileStatus::Existence)) {
      host::show_refusal(host::format(f.missing, {Value(path)}));
      // The module-wide flag may still be true from an earlier run, so it has to be cleared here;
      // the base-plate flag needs no such step.
      if (f.build == build_pump_range_table) inputhelp2() = false;
      continue;
    }
    f.build(r, path);
  }
}

// For example, a list of the display name, 3 and 2 selects column 2 of row 3 and answers that
// cell's text. Without the 2 the whole row is selected and its second value is answered. Input
// naming another table gives nullopt without a message.
std::optional<Value> pick_in_table(const Value& input, const char* display) {
  const List* in = input.list_if();
  if (!in || in->size() < 2 || !(*in)[0].is_text() || (*in)[0].as_text() != display) return std::nullopt;
  std::optional<std::int64_t> column;
  if (in->size() > 2) column = (*in)[2].as_int();
  const std::string error = host::set_display_table_selection(display, (*in)[1].as_int(), column);
  if (!error.empty()) {
    host::show_refusal(error);
    return std::nullopt;
  }
  const Value picked = oli::sd_get_display_table_selection(display, Value::kw("internal"));
  const List* sel = picked.list_if();
  if (!sel || sel->size() < 2) return std::nullopt;
  if (sel->size() == 3) return (*sel)[2];  // a cell: its text
  const List* row = (*sel)[1].list_if();   // a row: its base-plate number
  // A row with fewer than two values answers nil rather than nullopt, so the caller sees a pick
  // that was made but carries no number.
  return row && row->size() > 1 ? (*row)[1] : Value();
}

void register_table_tools() {
  auto& f = host::functions();
  // The flag is tested when the function is called, not when it is registered, so one registration
  // serves later starts too. With no table to show, the answer is nil.
  f.define(
      kShowPumpTable,
      [](const List&) { return inputhelp2() ? oli::sd_show_display_table(kPumpDisplay, tool_position()) : Value(); },
      kCommand);
  f.define(
      kHidePumpTable, [](const List&) { return inputhelp2() ? oli::sd_hide_display_table(kPumpDisplay) : Value(); },
      kCommand);
  f.define(
      kShowPlateTable,
      [](const List&) {
        Run* r = pump_run();
        return r && r->locals<PumpLocals>().plate_table ? oli::sd_show_display_table(kPlateDisplay, tool_position())
                                                        : Value();
      },
      kCommand);
  f.define(
      kHidePlateTable,
      [](const List&) {
        Run* r = pump_run();
        return r && r->locals<PumpLocals>().plate_table ? oli::sd_hide_display_table(kPlateDisplay) : Value();
      },
      kCommand);
}

}  // namespace fv_pump
