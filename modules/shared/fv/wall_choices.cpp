/*
 * Offers the walls of one diameter as labelled positions and reads the choice back. The
 * thicknesses and the labels are filled in one loop, so a position in c.nr indexes c.list
 * directly. chosen_wall does that lookup, choose_wall passes its answer on to the thickness cell,
 * and wall_typed compares the held thickness with it.
 */
#include "fv/wall_choices.hpp"

#include <cmath>

#include "fv/limits.hpp"
#include "host/format.hpp"
#include "host/number.hpp"

namespace fv {

using host::List;
using host::Value;

std::string thickness_label(double t, bool standard) {
  const double rounded = host::round_half_even(t * 10000.0) / 10000.0;
  std::string text = oli::sd_num_equal_p(rounded, t) ? host::format("~f", {Value(rounded)})
                                                     : host::format("~a", {Value(t)});
  return standard ? host::format("~a (S)", {Value(text)}) : text;
}

std::size_t standard_position(const std::vector<WallRow>& rows) {
  std::size_t pos = 0;
  // There is no break, so the last flagged row wins: flags at 1 and 3 give 3. No flag, or no rows,
  // gives 0.
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].standard) pos = i;
  return pos;
}

List install_wall_choices(host::dialog::Run& r, const WallCells& c, const std::vector<WallRow>& rows) {
  List thicknesses;
  List choices;
  const std::size_t std_pos = standard_position(rows);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    thicknesses.emplace_back(rows[i].t);
    choices.push_back(host::dialog::labelled(Value(static_cast<int>(i)), thickness_label(rows[i].t, i == std_pos)));
  }
  r.set(c.list, Value(thicknesses));
  return r.set_range(c.nr, choices);
}

Value chosen_wall(host::dialog::Run& r, const WallCells& c) {
  const Value& nr = r.get(c.nr);
  const Value& list = r.get(c.list);
  // With three thicknesses the positions 0 to 2 are taken; -1, 3 or a cell without an integer
  // answers nil.
  if (nr.is_int() && list.is_list() && nr.as_int() >= 0 &&
      static_cast<std::size_t>(nr.as_int()) < list.as_list().size())
    return list.as_list()[static_cast<std::size_t>(nr.as_int())];
  return {};
}

Value choose_wall(host::dialog::Run& r, const WallCells& c) { return r.set_value(c.t, chosen_wall(r, c)); }

std::vector<double> wall_list(host::dialog::Run& r, const WallCells& c) {
  std::vector<double> out;
  if (const host::List* l = r.get(c.list).list_if())
    for (const Value& t : *l)
      if (t.is_number()) out.push_back(t.as_number());
  return out;
}

bool wall_typed(host::dialog::Run& r, const WallCells& c) {
  const Value& t = r.get(c.t);
  const Value chosen = chosen_wall(r, c);
  // A number held while no position is chosen counts as typed too; an empty thickness cell does
  // not.
  return t.is_number() && !(chosen.is_number() && oli::sd_num_equal_p(chosen.as_number(), t.as_number()));
}

std::string check_bend_radius(const Value& radius, const Value& outside_diameter) {
  if (!radius.is_number() || !outside_diameter.is_number()) return {};
  // Zero and negative radii skip this test and go on to the comparison with half the diameter.
  if (radius.as_number() > 0 && !buildable_size(radius.as_number()))
    return outside_model_space_message("bend radius", radius);
  const double half = outside_diameter.as_number() / 2.0;
  // Equality is refused: a diameter of 60.3 gives 30.15, so a radius of 30.15 fails and the
  // message shows 31.
  if (radius.as_number() > half) return {};
  return host::format("Value must be bigger than ~a !", {Value(static_cast<long long>(std::ceil(half)))});
}

}  // namespace fv
