/*
 * Stores logical tables, which own columns and rows, and display tables, which present a logical
 * table and hold its selection. The two are linked by name and the link is looked up at each use,
 * so a logical table can be replaced under its displays. Layouts and rows are checked on entry,
 * and the readers rely on every row having one value per column. A selection is kept as a row
 * index plus a column key. Broken layouts and rows raise HostError, while reading from an unknown
 * table gives an empty Value.
 */
#include "host/tables.hpp"

#include <algorithm>
#include <utility>

#include "host/error.hpp"
#include "host/ui.hpp"

namespace host {

namespace {

bool is_type(const Value& t, std::string_view name) { return t.is_keyword(name); }

// Throws at the first broken rule. sd_create_logical_table calls it before storing anything, so a
// refused layout leaves an existing table of that name as it was.
void check_layout(std::string_view name, const LogicalTableSpec& s) {
  const std::string where = "Logical table '" + std::string(name) + "': ";
  if (name.empty()) throw HostError("A logical table needs a name");
  if (s.columns.empty()) throw HostError(where + "no columns");
  for (const auto& c : s.columns)
    if (!c.is_keyword()) throw HostError(where + "column keys must be keywords, not " + to_readable(c));
  // Keys have to be unique because column_index returns the first match, which would hide a second
  // column with the same key.
  for (std::size_t i = 0; i < s.columns.size(); ++i)
    for (std::size_t j = i + 1; j < s.columns.size(); ++j)
      if (s.columns[i] == s.columns[j]) throw HostError(where + "column " + to_display(s.columns[i]) + " twice");
  // An empty list counts as not given. With three columns, zero or three entries pass and two are
  // refused.
  auto same_length = [&](std::size_t n, const char* what) {
    if (n != 0 && n != s.columns.size())
      throw HostError(where + std::string(what) + " must give one entry per column");
  };
  same_length(s.column_names.size(), ":columnnames");
  same_length(s.types.size(), ":types");
  same_length(s.units.size(), ":units");
  for (const auto& t : s.types)
    if (!is_type(t, "string") && !is_type(t, "number") && !is_type(t, "length"))
      throw HostError(where + "unknown column type " + to_readable(t));
  for (const auto& k : s.key_columns)
    if (std::find(s.columns.begin(), s.columns.end(), k) == s.columns.end())
      throw HostError(where + "key column " + to_readable(k) + " is no column");
}

}  // namespace

// The index returned also addresses the value within a row, since rows follow the column order of
// the layout. -1 means no such column.
int LogicalTable::column_index(const Value& key) const {
  for (std::size_t i = 0; i < layout.columns.size(); ++i)
    if (layout.columns[i] == key) return static_cast<int>(i);
  return -1;
}

// A display without columns of its own shows all columns of its logical table, or none if that
// table is gone. Column numbers passed to set_display_table_selection count along this list.
List DisplayTable::shown_columns() const {
  if (!layout.columns.empty()) return layout.columns;
  if (const auto* lt = tables().logical(layout.logical_table)) return lt->layout.columns;
  return {};
}

const LogicalTable* Tables::logical(std::string_view name) const {
  for (const auto& t : logical_)
    if (t.name == name) return &t;
  return nullptr;
}
const DisplayTable* Tables::display(std::string_view name) const {
  for (const auto& t : display_)
    if (t.name == name) return &t;
  return nullptr;
}
LogicalTable* Tables::logical(std::string_view name) {
  // as_const picks the const overload; without it the function would call itself. Casting const
  // away is sound because *this is not const here.
  return const_cast<LogicalTable*>(std::as_const(*this).logical(name));
}
DisplayTable* Tables::display(std::string_view name) {
  return const_cast<DisplayTable*>(std::as_const(*this).display(name));
}

void Tables::clear() {
  logical_.clear();
  display_.clear();
}

Tables& tables() {
  static Tables t;
  return t;
}

void reset_tables() { tables().clear(); }

// Returns an empty string on success and otherwise a message to show. Every check comes before the
// first assignment, so a refused selection leaves the former one in place.
std::string set_display_table_selection(std::string_view name, std::int64_t row, std::optional<std::int64_t> column) {
  DisplayTable* d = tables().display(name);
  if (!d) return "No display table '" + std::string(name) + "'";
  const LogicalTable* lt = tables().logical(d->layout.logical_table);
  // A missing logical table counts as having no rows, so any row number is refused below.
  const std::size_t rows = lt ? lt->rows.size() : 0;
  if (row < 0 || static_cast<std::size_t>(row) >= rows)
    return "Display table '" + std::string(name) + "' has no row " + std::to_string(row) + " (rows: " +
           std::to_string(rows) + ")";
  Value col;
  // In the other modes a given column is ignored and the stored column stays empty.
  if (d->layout.selection_mode == SelectionMode::SingleCell) {
    if (!column) return "Display table '" + std::string(name) + "' selects single cells: give a column";
    List cols = d->shown_columns();
    if (*column < 0 || static_cast<std::size_t>(*column) >= cols.size())
      return "Display table '" + std::string(name) + "' has no column " + std::to_string(*column) + " (columns: " +
             std::to_string(cols.size()) + ")";
    // Turns the visible position into a key. If the display shows :b before :a, column 0 selects
    // :b, whatever its place in the logical table.
    col = cols[static_cast<std::size_t>(*column)];
  }
  d->selected_row = static_cast<std::size_t>(row);
  d->selected_column = col;
  ui_log().record("table-select", [&] { return host::List{Value(name), Value(static_cast<long long>(row)), col}; });
  return {};
}

}  // namespace host

namespace oli {

using host::tables;
using host::Value;

Value sd_create_logical_table(std::string_view name, const host::LogicalTableSpec& layout) {
  host::check_layout(name, layout);
  host::ui_log().record("sd-create-logical-table", [&] { return host::List{Value(name), Value(layout.columns)}; });
  host::LogicalTable t{std::string(name), layout, {}};
  auto& all = tables().logical_tables();
  // Replacing a table drops its rows, as the new one starts empty.
  if (auto* old = tables().logical(name)) *old = std::move(t);
  else all.push_back(std::move(t));
  // Row indices and column keys chosen in the old table mean nothing in the new one, so the
  // selections of its displays are dropped. The display layouts themselves stay.
  for (auto& d : tables().display_tables())
    if (d.layout.logical_table == name) {
      d.selected_row.reset();
      d.selected_column = {};
    }
  return true;
}

// Appends one row, "bottom" being the one position accepted. The row is checked completely first,
// so a refused row changes nothing.
Value sd_insert_logical_table_row(std::string_view name, const host::List& contents, const Value& position) {
  host::LogicalTable* t = tables().logical(name);
  const std::string where = "Logical table '" + std::string(name) + "': ";
  if (!t) throw host::HostError("No logical table '" + std::string(name) + "'");
  if (!position.is_keyword("bottom")) throw host::HostError(where + "unknown row position " + host::to_readable(position));
  if (contents.size() != t->layout.columns.size())
    throw host::HostError(where + "a row needs " + std::to_string(t->layout.columns.size()) + " values, not " +
                          std::to_string(contents.size()));
  // Runs over the types, not the columns: a table created without types takes any values.
  for (std::size_t i = 0; i < t->layout.types.size(); ++i) {
    const Value& ty = t->layout.types[i];
    const Value& v = contents[i];
    // "length" takes a number just as "number" does; the remaining type, "string", takes text.
    const bool numeric = ty.is_keyword("number") || ty.is_keyword("length");
    if (numeric ? !v.is_number() : !v.is_text())
      throw host::HostError(where + "column " + host::to_display(t->layout.columns[i]) + " takes " +
                            (numeric ? "a number" : "a text") + ", not " + host::to_readable(v));
  }
  t->rows.push_back(contents);
  return true;
}

Value sd_get_logical_table_number_of_rows(std::string_view name) {
  const host::LogicalTable* t = tables().logical(name);
  // An unknown table gives an empty Value, which differs from the 0 of a table without rows.
  if (!t) return {};
  return Value(static_cast<long long>(t->rows.size()));
}

// Units are checked first, so an unknown unit throws even when the table does not exist. Nil and
// :internal both return the stored value unconverted.
Value sd_read_logical_table_cell(std::string_view name, std::int64_t row, const Value& column, const Value& units) {
  if (!units.is_nil() && !units.is_keyword("internal"))
    throw host::HostError("Unknown units " + host::to_readable(units) + " (nil or :internal)");
  const host::LogicalTable* t = tables().logical(name);
  if (!t || row < 0 || static_cast<std::size_t>(row) >= t->rows.size()) return {};
  int c = t->column_index(column);
  if (c < 0) return {};
  return t->rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)];
}

Value sd_create_display_table(std::string_view name, const host::DisplayTableSpec& layout) {
  const host::LogicalTable* lt = tables().logical(layout.logical_table);
  const std::string where = "Display table '" + std::string(name) + "': ";
  if (name.empty()) throw host::HostError("A display table needs a name");
  if (!lt) throw host::HostError(where + "no logical table '" + layout.logical_table + "'");
  // Columns are checked against the logical table as it is now; replacing that table later does
  // not repeat this check.
  for (const auto& c : layout.columns)
    if (lt->column_index(c) < 0) throw host::HostError(where + "no column " + host::to_readable(c));
  for (const auto& c : layout.apply_columns)
    if (lt->column_index(c) < 0) throw host::HostError(where + "no column " + host::to_readable(c));
  host::ui_log().record("sd-create-display-table", [&] { return host::List{Value(name), Value(layout.logical_table)}; });
  host::DisplayTable d{std::string(name), layout, false, {}, std::nullopt, {}};
  auto& all = tables().display_tables();
  // Replacing a display table resets it to hidden and without a selection.
  if (auto* old = tables().display(name)) *old = std::move(d);
  else all.push_back(std::move(d));
  return true;
}

Value sd_show_display_table(std::string_view name, const Value& position) {
  host::DisplayTable* d = tables().display(name);
  // Logged before the lookup, so a request for an unknown table is recorded too.
  host::ui_log().record("sd-show-display-table", [&] { return host::List{Value(name), position}; });
  if (!d) return {};
  d->shown = true;
  d->position = position;
  return true;
}

Value sd_hide_display_table(std::string_view name) {
  host::DisplayTable* d = tables().display(name);
  host::ui_log().record("sd-hide-display-table", [&] { return host::List{Value(name)}; });
  if (!d) return {};
  d->shown = false;
  return true;
}

// Gives the zero-based row index with the column key and cell text in single-cell mode, otherwise
// the index with a flat key/value list. Row 2 holding "x" and 5 under :a and :b gives (2 (:a "x"
// :b 5)).
Value sd_get_display_table_selection(std::string_view name, const Value& units) {
  if (!units.is_nil() && !units.is_keyword("internal"))
    throw host::HostError("Unknown units " + host::to_readable(units) + " (nil or :internal)");
  const host::DisplayTable* d = tables().display(name);
  if (!d || !d->selected_row) return {};
  const host::LogicalTable* lt = tables().logical(d->layout.logical_table);
  // The index is checked again because the rows belong to another table object, which may have
  // changed since the selection.
  if (!lt || *d->selected_row >= lt->rows.size()) return {};
  const host::List& row = lt->rows[*d->selected_row];
  const Value index(static_cast<long long>(*d->selected_row));
  if (d->layout.selection_mode == host::SelectionMode::SingleCell) {
    int c = lt->column_index(d->selected_column);
    if (c < 0) return {};
    // The cell is handed out as display text, whereas the whole-row form below keeps the stored
    // values.
    return host::List{index, d->selected_column, Value(host::to_display(row[static_cast<std::size_t>(c)]))};
  }
  host::List kv;
  // Covers all columns of the logical table, including those the display leaves out.
  for (std::size_t i = 0; i < row.size(); ++i) {
    kv.push_back(lt->layout.columns[i]);
    kv.push_back(row[i]);
  }
  return host::List{index, Value(std::move(kv))};
}

Value sd_reset_display_table_selection(std::string_view name, bool column, bool row) {
  host::DisplayTable* d = tables().display(name);
  host::ui_log().record("sd-reset-display-table-selection", [&] {
    return host::List{Value(name), Value(column), Value(row)};
  });
  if (!d) return {};
  // Clearing the row takes the column with it, whatever `column` says. With `column` alone, a
  // whole-row selection keeps its row.
  if (row) {
    d->selected_row.reset();
    d->selected_column = {};
  } else if (column) {
    // A cell selection without its column is no selection any more.
    d->selected_column = {};
    if (d->layout.selection_mode == host::SelectionMode::SingleCell) d->selected_row.reset();
  }
  return true;
}

}  // namespace oli
