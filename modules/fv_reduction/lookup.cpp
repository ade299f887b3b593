// Size lookups in the current reducer table: the second diameters offered for
// a first one, the wall-thickness pairs of a diameter pair and the outside
// diameters and length of the chosen row.
#include <algorithm>

#include "fv/tables.hpp"
#include "host/format.hpp"
#include "host/number.hpp"
#include "host/vec.hpp"
#include "reducer.hpp"

namespace fv_reduction {

using host::List;
using host::Value;

bool key_in_table(std::string_view key) {
  const auto& keys = fv::all_reducers_driver();
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

fv::KeyTable reducer_keys() { return {&fv::all_reducers_driver()}; }

std::string wall_text(double t) {
  return host::format("~f", {Value(host::round_half_even(t * 10000.0) / 10000.0)});
}

namespace {

std::string text_of(const Value& v) { return v.is_text() ? v.as_text() : std::string(); }

bool pair_row(const fv::reducer_all& row, const std::string& d1, const std::string& d2) {
  return row.d1 == d1 && row.d2 == d2;
}

}  // namespace

Value get_reduced_d(Run& r) {
  const std::string d1 = text_of(r.get("dia1"));
  List offered;
  for (const auto& row : fv::all_reducers()) {
    if (!(row.d1 == d1) || !row.d2) continue;
    const Value key{std::string(*row.d2)};
    if (std::find(offered.begin(), offered.end(), key) == offered.end()) offered.push_back(key);
  }
  return Value(r.set_range("dia2", offered));
}

Value get_t(Run& r) {
  auto& l = r.locals<ReducerLocals>();
  const std::string d1 = text_of(r.get("dia1"));
  const std::string d2 = text_of(r.get("dia2"));
  l.walls.clear();
  l.reducer_t.clear();
  for (const auto& row : fv::all_reducers()) {
    if (!pair_row(row, d1, d2)) continue;
    const auto t1 = fv::table_number(row, &fv::reducer_all::t1);
    const auto t2 = fv::table_number(row, &fv::reducer_all::t2);
    if (!t1 || !t2) continue;
    l.walls.push_back({*t1, *t2, row.stat == "s" || row.stat == "S"});
    l.reducer_t.push_back(wall_text(*t1) + " - " + wall_text(*t2));
  }
  // The last marked pair is the standard one; without a mark the first.
  std::size_t standard = 0;
  for (std::size_t i = 0; i < l.walls.size(); ++i)
    if (l.walls[i].standard) standard = i;
  List choices;
  for (std::size_t i = 0; i < l.reducer_t.size(); ++i)
    choices.push_back(host::dialog::labelled(Value(static_cast<int>(i)),
                                             i == standard ? l.reducer_t[i] + " (S)" : l.reducer_t[i]));
  r.set_range("t1_do", choices);
  for (const char* v : {"dy_do", "dy2_do", "t1_do", "l_do", "editp"}) r.set_visible(v, true);
  for (const char* v : {"dy", "dy2", "t1", "t2", "l"}) r.set_visible(v, false);
  if (choices.empty()) return {};
  return r.set_value("t1_do", Value(static_cast<int>(standard)));
}

Value get_other_params(Run& r) {
  auto& l = r.locals<ReducerLocals>();
  const std::string d1 = text_of(r.get("dia1"));
  const std::string d2 = text_of(r.get("dia2"));
  const Value t1 = r.get("t1");
  const Value t2 = r.get("t2");
  if (!t1.is_number() || !t2.is_number()) return {};
  const fv::reducer_all* found = nullptr;
  for (const auto& row : fv::all_reducers()) {
    if (!pair_row(row, d1, d2)) continue;
    const auto rt1 = fv::table_number(row, &fv::reducer_all::t1);
    const auto rt2 = fv::table_number(row, &fv::reducer_all::t2);
    if (rt1 && rt2 && oli::sd_num_equal_p(*rt1, t1.as_number()) && oli::sd_num_equal_p(*rt2, t2.as_number()))
      found = &row;
  }
  const auto dy = found ? fv::table_number(*found, &fv::reducer_all::dy) : std::nullopt;
  const auto dy2 = found ? fv::table_number(*found, &fv::reducer_all::dy2) : std::nullopt;
  const auto len = found ? fv::table_number(*found, &fv::reducer_all::l) : std::nullopt;
  // A row without readable sizes gives no sizes: nothing is built from another row's.
  const bool complete = dy && dy2 && len;
  l.oridy = complete ? dy : std::nullopt;
  l.oridy2 = complete ? dy2 : std::nullopt;
  l.oril = complete ? len : std::nullopt;
  l.orit1 = complete ? std::optional<double>(t1.as_number()) : std::nullopt;
  l.orit2 = complete ? std::optional<double>(t2.as_number()) : std::nullopt;
  const std::pair<const char*, const char*> cells[] = {{"dy", "dy_do"}, {"dy2", "dy2_do"}, {"l", "l_do"}};
  const std::optional<double> values[] = {l.oridy, l.oridy2, l.oril};
  for (std::size_t i = 0; i < 3; ++i) {
    const Value v = values[i] ? Value(*values[i]) : Value();
    r.set(cells[i].first, v);
    r.value_to_gui(cells[i].first);
    r.set(cells[i].second, v);
    r.value_to_gui(cells[i].second);
  }
  return {};
}

}  // namespace fv_reduction
