// The comma-separated pump tables: pump sizes ("pump_iso_3661_dimensions.dat",
// 25 fields a line) and base plates ("pump_iso_3661_baseplate1.dat", 10 fields).
//
// Line grammar: a carriage return at either end is removed and the line trimmed;
// blank lines and lines starting with "#" are skipped; otherwise the text before
// the first "#" is used, trimmed again, and split at every comma (fields are not
// trimmed one by one). There is no header, marker or end marker. Lines are
// numbered counting every physical line.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/value.hpp"

namespace fv {

struct PumpColumn {
  std::string_view key;    // column key of the host table ("dn1", "hmax")
  std::string_view title;  // column title ("DN1", "HMAX")
  bool number;             // read as a number (a length in mm, or the base-plate size)
};

struct PumpTableLayout {
  std::span<const PumpColumn> columns;
  // Shown when a line has another number of fields: "~a" the path, then the line number.
  std::string_view count_message;
};

// 25 columns: dn1 dn2 dia, the 18 motor frames (texts: a base-plate number or
// "-"), hmax a h2 a1 (numbers).
const PumpTableLayout& pump_dimensions_layout();
// 10 columns: size (number), l1..l4 b1..b3 hmax (numbers), screwd (text).
const PumpTableLayout& baseplate_layout();

struct PumpTableRow {
  host::List values;  // texts as written; number columns as host numbers
  std::size_t line = 0;
};

// The rows of the file at path in file order. A line with another number of
// fields than the layout's shows the layout's count message; a line whose
// number column is not a number (empty included) shows
//   Error in file '<path>' - Line Nr. <n> - <title> is not a number !
// Both are refusals in the output box (host::display_refusal) and the line is
// skipped; they are shown at every read, from the file's kept parse
// (fv/table_cache.hpp). Throws host::HostError when the file cannot be opened
// or read.
std::vector<PumpTableRow> read_pump_table(const std::string& path, const PumpTableLayout& layout);

}  // namespace fv
