#include "fv/run_tables.hpp"

#include <algorithm>

namespace fv {

namespace {
bool listed(const KeyList& keys, std::string_view key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

template <class Row>
bool load(std::vector<Row>& rows, KeyList& keys, bool read, std::vector<Row>& current, KeyList& current_keys) {
  if (!read) {
    current.clear();
    current_keys.clear();
  }
  rows = current;
  keys = current_keys;
  return read;
}
}  // namespace

bool RunTables::has_straight_key(std::string_view key) const { return listed(straight_keys, key); }
bool RunTables::has_elbow_key(std::string_view key) const { return listed(elbow_keys, key); }

bool load_straights(RunTables& t, std::string_view file) {
  const bool read = read_straight_data(file).has_value();
  return load(t.straights, t.straight_keys, read, all_straights(), all_straights_driver());
}

bool load_elbows(RunTables& t, std::string_view file) {
  const bool read = read_elbow_data(file).has_value();
  return load(t.elbows, t.elbow_keys, read, all_elbows(), all_elbows_driver());
}

}  // namespace fv
