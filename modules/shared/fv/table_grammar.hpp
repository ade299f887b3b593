// The line grammar of the component tables (pipes, elbows, tees, reducers, caps
// and flanges): a free head, a marker line, one dropped title line, then rows of
// blank-separated tokens up to the end of the file.
//
//   head   every line up to the first line whose trimmed text is exactly the
//          marker ("VOID", or a flange table's class text such as "PN16") is
//          skipped; a line starting with "#" is never the marker
//   title  the one line right after the marker is dropped, whatever it holds
//   body   each line that is not blank after trimming is a row; Tabs count as
//          blanks and runs of blanks as one separator; there is no comment
//          syntax and no end marker ("#DN50" and a second "VOID" are rows)
//   key    every double quote is removed from the first token only
//
// Trimming removes blanks and Tabs, as oli::sd_string_trim does; line ends are
// those of host::LineReader (LF, CR-LF).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/files.hpp"

namespace fv {

// Pulls the rows of one table from a line reader.
//
//   host::LineReader in(path);
//   fv::TableScanner rows(in, "VOID");
//   while (rows.next()) use(rows.key(), rows.tokens(), rows.line());
//
// Read errors of the line reader (host::HostError) pass through next().
class TableScanner {
public:
  TableScanner(host::LineReader& in, std::string_view marker);

  // Moves to the next row; false at the end of the file (also when the file has
  // no marker line).
  bool next();

  // The tokens of the current row as they stand on the line (the first one with
  // its quotes), at least one. Valid until the next call of next().
  std::span<const std::string_view> tokens() const { return tokens_; }
  // The first token without its double quotes: the row's key.
  std::string key() const;
  // Physical line number of the current row in the file (from 1).
  std::size_t line() const { return in_.line_number(); }
  // True once the marker line has been read.
  bool found_marker() const { return state_ != State::Head; }

private:
  enum class State : unsigned char { Head, Title, Body };

  host::LineReader& in_;
  std::string marker_;
  State state_ = State::Head;
  std::string line_;
  std::vector<std::string_view> tokens_;
};

// The text without leading and trailing blanks and Tabs (the characters
// oli::sd_string_trim removes), as a view into the same text.
std::string_view trim_blanks(std::string_view text);

// Splits a row into its tokens: the runs of characters other than blank and Tab
// (the same pieces as replacing Tabs by blanks, splitting at blanks and dropping
// the empty pieces). Clears tokens first; the views point into line.
void split_row(std::string_view line, std::vector<std::string_view>& tokens);

// One row of a table with its tokens as texts (first token as written).
struct TableRow {
  std::vector<std::string> tokens;
  std::size_t line = 0;
};

// All rows of the table at path after marker, in file order, from the file's
// kept parse (fv/table_cache.hpp). Throws host::HostError when the file cannot
// be opened or read. For tables read whole (screws and nuts, checks of the
// shipped files); the readers of the current lists use TableScanner.
std::vector<TableRow> read_table_rows(const std::string& path, std::string_view marker);

}  // namespace fv
