// Reading the colour-definition table "FV_SEL_TABLE" that the temperature
// command and the colour-group display load: its rows, bounds and colours.
#include "host/format.hpp"
#include "host/number.hpp"
#include "host/tables.hpp"
#include "host/text.hpp"
#include "labeling.hpp"

namespace fv_labeling {

using host::Point3;
using host::Value;

namespace {

// Rows count from 0.
Value cell(std::int64_t row, const char* column) {
  return oli::sd_read_logical_table_cell(kColorTable, row, Value::kw(column));
}

// Scales a table's 0 to 255 to the 0 to 1 of a Point3 colour: 51 becomes 0.2. A cell without a
// number counts as 0.
double component(const Value& v) { return v.is_number() ? v.as_number() / 255.0 : 0.0; }

}  // namespace

// Table bounds may be numbers or text: " 50 " is trimmed and parsed to 50. Other kinds give
// nullopt.
std::optional<Value> bound_number(const Value& bound) {
  if (bound.is_number()) return bound;
  if (!bound.is_text()) return std::nullopt;
  return host::parse_number(oli::sd_string_trim(bound.as_text()));
}

// Reads the loaded table afresh at each call; without an integer row count the result is empty.
std::vector<ColorRow> color_rows() {
  std::vector<ColorRow> rows;
  const Value n = oli::sd_get_logical_table_number_of_rows(kColorTable);
  for (std::int64_t i = 0; n.is_int() && i < n.as_int(); ++i)
    rows.push_back({cell(i, "from"), cell(i, "to"),
                    Point3{component(cell(i, "r")), component(cell(i, "g")), component(cell(i, "b"))}});
  return rows;
}

// Both ends belong to the range; a row with an unreadable bound holds nothing.
bool ColorRow::holds(double t) const {
  const auto f = bound_number(from), u = bound_number(to);
  return f && u && f->as_number() <= t && t <= u->as_number();
}

std::string range_text(const Value& from, const Value& to) { return host::format("~a - ~a", {from, to}); }

}  // namespace fv_labeling
