// Look-ups in the current tee table: the sizes of a diameter pair and wall
// pair, the wall choices of a pair, the second diameters of a first one, and
// the type named by a "Standard" text.
#include <algorithm>

#include "fv/tables.hpp"
#include "fv/wall_choices.hpp"
#include "host/format.hpp"
#include "host/vec.hpp"
#include "tee.hpp"

namespace fv_tee {

using host::List;
using host::Value;

bool key_in_table(std::string_view key) {
  const auto& keys = fv::all_tees_driver();
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

fv::KeyTable tee_keys() { return {&fv::all_tees_driver()}; }

namespace {

bool pair_matches(const fv::tee_all& row, const Value& dia1, const Value& dia2) {
  return dia1.is_text() && dia2.is_text() && row.d1 == dia1.as_text() && row.d2 == dia2.as_text();
}

const char* const kSizes[] = {"dy", "dy2", "t1", "t2", "c", "m", "dy_do", "dy2_do", "c_do", "m_do"};

}  // namespace

Value get_other_params(Run& r) {
  auto& l = r.locals<TeeLocals>();
  const Value dia1 = r.get("dia1"), dia2 = r.get("dia2");
  const auto t1 = number_of(r.get("t1")), t2 = number_of(r.get("t2"));
  const fv::tee_all* found = nullptr;
  for (const auto& row : fv::all_tees()) {  // the last match in list order decides
    if (!pair_matches(row, dia1, dia2)) continue;
    if (t1 && t2) {
      auto rt1 = fv::table_number(row, &fv::tee_all::t1), rt2 = fv::table_number(row, &fv::tee_all::t2);
      if (!rt1 || !rt2 || !oli::sd_num_equal_p(*rt1, *t1) || !oli::sd_num_equal_p(*rt2, *t2)) continue;
    }
    found = &row;
  }
  if (!found) {
    // A pair without a row builds nothing: no sizes of another row stay behind.
    for (const char* v : kSizes) {
      r.set(v, Value());
      r.value_to_gui(v);
    }
    l.oridy = l.oridy2 = l.oric = l.orim = Value();
    return {};
  }
  auto num = [&](fv::Field fv::tee_all::*f) {
    auto v = fv::table_number(*found, f);
    return v ? Value(*v) : Value();
  };
  const std::pair<const char*, fv::Field fv::tee_all::*> fields[] = {
      {"dy", &fv::tee_all::dy}, {"dy2", &fv::tee_all::dy2}, {"c", &fv::tee_all::c},
      {"m", &fv::tee_all::m},   {"t1", &fv::tee_all::t1},   {"t2", &fv::tee_all::t2}};
  for (const auto& [cell, f] : fields) {
    r.set(cell, num(f));
    r.value_to_gui(cell);
  }
  l.oridy = r.get("dy");
  l.oridy2 = r.get("dy2");
  l.oric = r.get("c");
  l.orim = r.get("m");
  for (const auto& [shown, from] : {std::pair{"dy_do", "dy"}, {"dy2_do", "dy2"}, {"c_do", "c"}, {"m_do", "m"}}) {
    r.set(shown, r.get(from));
    r.value_to_gui(shown);
  }
  if (r.get("reducep").truthy()) {
    // A reducing tee puts its end 1 on the connection point: the larger end
    // runs along the direction (vertical) unless end 2 is the larger one.
    r.set_enabled("horp", true);
    r.set_enabled("verp", true);
    const auto dy = number_of(r.get("dy")), dy2 = number_of(r.get("dy2"));
    const bool horizontal = dy && dy2 && *dy < *dy2;
    r.set("horp", Value(horizontal ? Value(true) : Value()));
    r.set("verp", Value(horizontal ? Value() : Value(true)));
    r.value_to_gui("horp");
    r.value_to_gui("verp");
    r.set_enabled("horp", false);
    r.set_enabled("verp", false);
  }
  return {};
}

Value get_t(Run& r) {
  auto& l = r.locals<TeeLocals>();
  const Value dia1 = r.get("dia1"), dia2 = r.get("dia2");
  l.walls.clear();
  l.where = 0;
  // Each wall pair once: an equal tee's row and its mirrored copy give one
  // choice, and the standard mark stays on it.
  for (const auto& row : fv::all_tees()) {
    if (!pair_matches(row, dia1, dia2)) continue;
    auto t1 = fv::table_number(row, &fv::tee_all::t1), t2 = fv::table_number(row, &fv::tee_all::t2);
    if (!t1 || !t2) continue;
    std::size_t pos = l.walls.size();
    for (std::size_t i = 0; i < l.walls.size(); ++i)
      if (oli::sd_num_equal_p(l.walls[i].first, *t1) && oli::sd_num_equal_p(l.walls[i].second, *t2)) pos = i;
    if (pos == l.walls.size()) l.walls.emplace_back(*t1, *t2);
    if (row.stat == "s" || row.stat == "S") l.where = pos;
  }
  List range;
  for (std::size_t i = 0; i < l.walls.size(); ++i) {
    std::string label = host::format("~a - ~a", {Value(fv::thickness_label(l.walls[i].first, false)),
                                                 Value(fv::thickness_label(l.walls[i].second, false))});
    if (i == l.where) label += " (S)";
    range.push_back(host::dialog::labelled(Value(static_cast<int>(i)), label));
  }
  r.set_range("t1_do", range);
  for (const char* v : {"dy_do", "dy2_do", "t1_do", "c_do", "m_do", "editp"}) r.set_visible(v, true);
  return r.set_value("t1_do", Value(static_cast<int>(l.where)));
}

Value get_reduced_d(Run& r, int mode) {
  auto& l = r.locals<TeeLocals>();
  const Value dia1 = r.get("dia1");
  List keys;
  for (const auto& row : fv::all_tees()) {
    if (!dia1.is_text() || !(row.d1 == dia1.as_text()) || !row.d2.has_value()) continue;
    const bool equal = row.d2 == dia1.as_text();
    if ((mode == 1) != equal) continue;
    const Value k(std::string(*row.d2));
    if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
  }
  l.reddlist = keys;
  return Value(r.set_range("dia2", keys));
}

}  // namespace fv_tee
