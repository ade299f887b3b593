// The pipe types of the elbow dialog and the size lookups in the current elbow
// table: the wall-thickness choices of a diameter and the outside diameter and
// bend radius of a row.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "elbow.hpp"
#include "fv/tables.hpp"
#include "fv/wall_choices.hpp"
#include "host/format.hpp"
#include "host/number.hpp"
#include "host/text.hpp"
#include "host/vec.hpp"

namespace fv_elbow {

using host::List;
using host::Value;

bool key_in_table(Run& r, std::string_view key) { return tables(r).has_elbow_key(key); }

fv::KeyTable elbow_keys(Run& r) { return {&tables(r).elbow_keys}; }

namespace {
const fv::WallCells kWall{"dia1", "t1_do", "t1", "elbow_t"};
}  // namespace

Value get_t(Run& r) {
  const Value dia1 = r.get("dia1");
  const auto rows = dia1.is_text() ? fv::wall_rows(tables(r).elbows, dia1.as_text()) : std::vector<fv::WallRow>{};
  fv::install_wall_choices(r, kWall, rows);
  for (const char* v : {"dy_do", "t1_do", "rad_do", "editp"}) r.set_visible(v, true);
  // A new diameter takes its sizes from the table: typed sizes are left.
  if (r.get("editp").truthy()) {
    r.set("editp", Value(false));
    locals(r).edited.set(false);
    r.value_to_gui("editp");
    for (const char* v : {"dy", "t1", "rad"}) r.set_visible(v, false);
  }
  return r.set_value("t1_do", Value(static_cast<int>(fv::standard_position(rows))));
}

Value get_other_params(Run& r) {
  using Out = fv::WallOutput<fv::elbow_all>;
  const bool found = fv::get_other_params<fv::elbow_all>(
      r, tables(r).elbows, kWall, {Out{&fv::elbow_all::dy, "dy", true}, Out{&fv::elbow_all::rad, "rad", true}});
  if (found) {
    locals(r).oridy = r.get("dy");
    r.set("dy_do", r.get("dy"));
    r.value_to_gui("dy_do");
    r.set("rad_do", r.get("rad"));
    r.value_to_gui("rad_do");
    return {};
  }
  // No row for this diameter and wall: no sizes of another row stay behind.
  for (const char* v : {"dy", "t1", "rad", "dy_do", "rad_do"}) {
    r.set(v, Value());
    r.value_to_gui(v);
  }
  locals(r).oridy = Value();
  return {};
}

}  // namespace fv_elbow
