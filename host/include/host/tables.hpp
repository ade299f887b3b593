// Logical tables (named data tables) and display tables (windows over a
// logical table from which the designer picks a row or a cell).
//
// Rows are counted from 0 in insertion order. Column keys are keywords
// (:from, :to ...). Headless, a display table's selection is set by the
// journal verb "table-select NAME ROW [COLUMN]" through
// host::set_display_table_selection; everything is readable through
// host::tables().
//
// Rules of this host:
//  - Creating a logical table under an existing name replaces it (empty);
//    display tables over it keep their settings and lose their selection.
//  - Key columns are recorded; duplicate keys are allowed.
//  - A row must have one value per column; :number and :length columns take
//    numbers only, :string columns texts only. A wrong row is a HostError and
//    nothing is inserted.
//  - Lengths are kept in mm, the internal unit, so ":units :internal" answers
//    the stored value.
//  - Creating a display table under an existing name replaces it (hidden,
//    nothing selected).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/value.hpp"

namespace host {

// Properties of a logical table (oli::sd_create_logical_table).
struct LogicalTableSpec {
  List columns;                           // :columns, keywords
  std::vector<std::string> column_names;  // :columnnames, titles
  List key_columns;                       // :keycolumns
  bool secured = false;                   // :secured
  List types;                             // :types, :string / :number / :length per column
  List units;                             // :units, nil or :mm per column (empty: none)
};

struct LogicalTable {
  std::string name;
  LogicalTableSpec layout;
  std::vector<List> rows;
  // Index of a column key, or -1.
  int column_index(const Value& key) const;
};

enum class SelectionMode : std::uint8_t { SingleRow, SingleCell };

// Properties of a display table (oli::sd_create_display_table).
struct DisplayTableSpec {
  std::string title;          // :tabletitle
  std::string logical_table;  // :logicaltable
  SelectionMode selection_mode = SelectionMode::SingleRow;  // :selectionmode
  bool column_sort_ui = false;      // :columnsortui
  bool filter_status_line = true;   // :filterstatusline
  List columns;                     // :columns shown (empty: all of the logical table)
  List apply_columns;               // :applycolumns
  Value apply_action;               // :applyaction (:default)
};

struct DisplayTable {
  std::string name;
  DisplayTableSpec layout;
  bool shown = false;
  Value position;                   // :position of the last show, or nil
  std::optional<std::size_t> selected_row;
  Value selected_column;            // column key (single-cell mode), or nil
  // The column keys the table shows.
  List shown_columns() const;
};

class Tables {
public:
  const LogicalTable* logical(std::string_view name) const;
  const DisplayTable* display(std::string_view name) const;
  const std::vector<LogicalTable>& logical_tables() const { return logical_; }
  const std::vector<DisplayTable>& display_tables() const { return display_; }

  LogicalTable* logical(std::string_view name);
  DisplayTable* display(std::string_view name);
  std::vector<LogicalTable>& logical_tables() { return logical_; }
  std::vector<DisplayTable>& display_tables() { return display_; }

  void clear();

private:
  std::vector<LogicalTable> logical_;  // creation order
  std::vector<DisplayTable> display_;
};

Tables& tables();
void reset_tables();

// The designer's pick in a display table: row (from 0, in the logical table's
// row order) and, in single-cell mode, the column as an index into the shown
// columns (from 0). Answers an empty text on success, else what is wrong (no
// such table, row or column; a column missing in single-cell mode); the
// selection is unchanged then. A column given in single-row mode is ignored.
std::string set_display_table_selection(std::string_view name, std::int64_t row,
                                        std::optional<std::int64_t> column = std::nullopt);

}  // namespace host

namespace oli {

// An empty logical table (an existing one is replaced). Answers t. HostError
// when columns are not keywords or the lists disagree in length.
host::Value sd_create_logical_table(std::string_view name, const host::LogicalTableSpec& layout);
// Appends a row (position :bottom, the only position). Answers t. HostError
// for an unknown table or a row that does not fit (see the rules above).
host::Value sd_insert_logical_table_row(std::string_view name, const host::List& contents,
                                        const host::Value& position = host::Value::kw("bottom"));
// The row count, or nil for an unknown table.
host::Value sd_get_logical_table_number_of_rows(std::string_view name);
// The value of one cell, or nil (unknown table, row or column). units: nil or
// :internal.
host::Value sd_read_logical_table_cell(std::string_view name, std::int64_t row, const host::Value& column,
                                       const host::Value& units = {});

// A display table over an existing logical table, hidden. Answers t.
// HostError when the logical table does not exist.
host::Value sd_create_display_table(std::string_view name, const host::DisplayTableSpec& layout);
// Shows or hides it; answers t, or nil for an unknown table. position:
// (widget-name anchor dx dy) or nil.
host::Value sd_show_display_table(std::string_view name, const host::Value& position = {});
host::Value sd_hide_display_table(std::string_view name);
// The selection, nil when nothing is selected or the table is unknown:
//  single-cell: (row column text), text the cell's printed form;
//  single-row:  (row (key value key value ...)) with every column of the
//               logical table in column order.
host::Value sd_get_display_table_selection(std::string_view name, const host::Value& units = {});
// Clears the row selection (row true: the whole selection) and/or the column
// of a single-cell selection. Answers t, or nil for an unknown table.
host::Value sd_reset_display_table_selection(std::string_view name, bool column = false, bool row = true);

}  // namespace oli
