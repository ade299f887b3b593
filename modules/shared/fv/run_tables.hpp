// The straight and elbow table lists one dialog run works on.
//
// The current lists of tables.hpp exist once and every read replaces them, so
// a command started on top of a running one (a pipe run of another type over a
// straight dialog) would leave the outer run with rows of another type. A run
// therefore keeps its own copy of the rows of its pipe type: it reads through
// load_straights / load_elbows and looks sizes up only in its copy.
#pragma once

#include <string_view>
#include <vector>

#include "fv/tables.hpp"

namespace fv {

struct RunTables {
  std::vector<straight_all> straights;  // newest first, as the current lists
  KeyList straight_keys;
  std::vector<elbow_all> elbows;
  KeyList elbow_keys;

  bool has_straight_key(std::string_view key) const;
  bool has_elbow_key(std::string_view key) const;
};

// Reads the straight (elbow) table file into the current lists (read_straight_data)
// and copies them into the run's lists. A failed read (its message shown)
// empties both the current and the run's lists of that kind. True when read.
bool load_straights(RunTables& t, std::string_view file);
bool load_elbows(RunTables& t, std::string_view file);

}  // namespace fv
