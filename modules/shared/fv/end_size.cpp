// The size recorded at a part's end and the rule of what is built against it;
// see end_size.hpp.
#include "fv/end_size.hpp"

#include <algorithm>
#include <cmath>

#include "fv/connection.hpp"
#include "fv/pipe_colors.hpp"
#include "fv/pipe_types.hpp"
#include "fv/tables.hpp"
#include "host/format.hpp"
#include "host/number.hpp"
#include "host/tree.hpp"
#include "host/vec.hpp"

namespace fv {

using host::Value;

std::string size_key(const PipeType* type, std::optional<double> dy, const std::string& recorded) {
  if (!type || !dy) return recorded;
  const auto rows = straight_rows(type->straight_file);
  auto meets = [&](const straight_all& row) {
    const auto row_dy = quiet_number(row.dy);
    return row_dy && oli::sd_num_equal_p(*row_dy, *dy);
  };
  // The recorded key's own rows first: on every leg of a run they hold the size.
  for (const straight_all& row : *rows)
    if (row.d1 == recorded && meets(row)) return recorded;
  // With recorded "DN100" and dy 88.9, a DN100 row of 114.3 does not meet, so the first 88.9 row
  // gives its key, say DN80.
  for (const straight_all& row : *rows)
    if (meets(row)) return row.d1.str();
  return recorded;
}

Value key_of_built(const Value& type, double dy, const Value& key) {
  if (!key.is_text()) return key;
  return Value(size_key(find_pipe_type(type), dy, key.as_text()));
}

EndSize end_size(const Value& part, int end) {
  EndSize s;
  // Any end number but 2 is read as end 1.
  if (end == 2) {
    s.key = fv_info_text(part, "Dia2");
    s.dy = fv_info_number(part, "Dy2");
    s.t = fv_info_number(part, "t2");
    if (!s.t) s.unread_wall = oli::sd_inq_item_attribute(part, "FV_INFO", "t2");
  } else {
    s.key = fv_info_text(part, "Dia1");
    s.dy = fv_info_number(part, "Dy");
    if (!s.dy) s.dy = fv_info_number(part, "Dy1");
    s.t = fv_info_number(part, "t");
    if (!s.t) s.t = fv_info_number(part, "t1");
    if (!s.t) s.unread_wall = oli::sd_inq_item_attribute(part, "FV_INFO", "t");
    // The second name is asked only where the first holds nothing at all, so an unreadable "t" is
    // the one reported.
    if (!s.t && s.unread_wall.is_nil()) s.unread_wall = oli::sd_inq_item_attribute(part, "FV_INFO", "t1");
  }
  s.type = pipe_type_of_part(fv_info_text(part, "Standard"));
  // Has to follow the type and the outside diameter, since both decide whether the recorded key is
  // replaced.
  s.key = size_key(s.type, s.dy, s.key);
  s.color = own_color(part);
  return s;
}

std::optional<EndSize> end_of_diameter(const Value& part, double dy) {
  // End 1 is asked first, so a tee with equal ends answers its end 1.
  if (auto dy1 = fv_info_number(part, "Dy1"); dy1 && oli::sd_num_equal_p(dy, *dy1)) return end_size(part, 1);
  if (auto dy2 = fv_info_number(part, "Dy2"); dy2 && oli::sd_num_equal_p(dy, *dy2)) return end_size(part, 2);
  return std::nullopt;
}

bool diameter_meets(double table_dy, double dy, double rounding) {
  if (oli::sd_num_equal_p(table_dy, dy)) return true;
  // With a step of 1, an end of 88.9 rounds to 89 and meets a table row of 89; a step of 0 is kept
  // out of the division.
  return rounding > 0 && oli::sd_num_equal_p(table_dy, std::round(dy / rounding) * rounding);
}

std::optional<std::string> table_key(const EndSize& end, const KeyTable& table) {
  if (!table.keys) return std::nullopt;
  const auto& keys = *table.keys;
  const auto listed = [&](const std::string& k) {
    return !k.empty() && std::find(keys.begin(), keys.end(), k) != keys.end();
  };
  const std::string own = table.spelled ? table.spelled(end.key) : end.key;
  if (end.dy && table.diameter) {
    std::optional<std::string> first;
    for (const std::string& k : keys) {
      const auto dy = table.diameter(k);
      if (!dy || !diameter_meets(*dy, *end.dy, table.rounding)) continue;
      // The end's own key wins even when an earlier key has the same diameter; the earlier one is
      // only remembered in case the own key does not come.
      if (k == own) return k;
      if (!first) first = k;
    }
    if (first) return first;
  }
  // Reached without a diameter to compare or when no row has it; an empty key is never listed.
  if (listed(own)) return own;
  return std::nullopt;
}

std::string shown_size(const EndSize& size) {
  std::string out = size.dy ? host::shown_length(*size.dy) : std::string("?");
  if (size.t) out += " x " + host::shown_length(*size.t);
  if (!size.key.empty()) out += " (" + size.key + ")";
  return out;
}

SizeFit fit_size(const EndSize& end, const BuiltSize& built) {
  using K = SizeFit::Kind;
  // Without a recorded outside diameter there is nothing to compare, and the default fit is Same.
  if (!end.dy) return {};
  auto equal = [](const std::optional<double>& a, double b) { return a && oli::sd_num_equal_p(*a, b); };
  // A part without wall (a flange) meets an end by its outside diameter alone.
  const bool walled = !built.walls.empty() || built.t.has_value();
  const bool wall_met = !walled || !end.t || built.typed || equal(built.t, *end.t);
  if (equal(built.dy, *end.dy) && wall_met) return {};
  if (built.table_dy && diameter_meets(*built.table_dy, *end.dy, built.rounding)) {
    // A row that rounds the end's outside diameter is built to the end's.
    const bool rounded = !oli::sd_num_equal_p(*built.table_dy, *end.dy);
    if (!walled || !end.t) return {K::Table, 0, *end.dy, 0, rounded};
    // An end of 88.9 x 3.2 against walls 2.9, 3.2 and 4.0 gives Choice at position 1.
    for (std::size_t i = 0; i < built.walls.size(); ++i)
      if (oli::sd_num_equal_p(built.walls[i], *end.t)) return {K::Choice, i, *end.dy, *end.t, rounded};
    if (built.typing != Typing::None) return {K::Typed, 0, *end.dy, *end.t};
  } else if (built.typing == Typing::Both && end.t) {
    // Here the table's diameter is missing or another one, so both sizes must be typed, which
    // needs a known wall.
    return {K::Typed, 0, *end.dy, *end.t};
  }
  return {K::Refused};
}

SizeFit take_size(const EndSize& end, const SizeTaking& taking) {
  const SizeFit fit = fit_size(end, taking.built);
  // An unset callback is skipped, yet the fit is still answered; Same and Refused fall to the
  // default and change nothing.
  switch (fit.kind) {
    case SizeFit::Kind::Table:
      if (taking.table) taking.table();
      break;
    case SizeFit::Kind::Choice:
      if (taking.choose) taking.choose(fit.position);
      break;
    case SizeFit::Kind::Typed:
      if (taking.type) taking.type(fit.dy, fit.t);
      break;
    default:
      break;
  }
  return fit;
}

// The callbacks hold the Run and the mark by reference and the cells by copy, so the Run and the
// mark must outlive the answered SizeTaking.
SizeTaking edit_size_taking(host::dialog::Run& r, const EditCells& cells, EditedMark& mark,
                            std::optional<double> table_dy, std::vector<double> walls) {
  auto number = [&r](const std::string& cell) -> std::optional<double> {
    const Value& v = r.get(cell);
    return v.is_number() ? std::optional<double>(v.as_number()) : std::nullopt;
  };
  SizeTaking s;
  // These are the cell values at this moment; after a later change in the dialog, a new taking is
  // needed for the fit to see it.
  s.built = {number(cells.dy), number(cells.t), table_dy, std::move(walls), Typing::Both, r.get(cells.edit).truthy()};
  auto table = [&r, cells] {
    if (r.get(cells.edit).truthy()) r.set_value(cells.edit, cells.edit_off);
  };
  s.table = table;
  s.choose = [&r, cells, table](std::size_t i) {
    // Typed mode is left before the choice is set, and the position goes in as an integer counted
    // from 0.
    table();
    r.set_value(cells.choice, Value(static_cast<int>(i)));
  };
  s.type = [&r, cells, &mark](double dy, double t) {
    r.set(cells.edit, Value(true));
    r.value_to_gui(cells.edit);
    mark.set(true);
    // One Status serves all the typed fields, only its value changing: first the wall, then the
    // outside diameter, then the kept fields with what they hold.
    host::dialog::Status shown;
    shown.visible = true;
    shown.value = Value(t);
    r.set_status(cells.t, shown);
    shown.value = Value(dy);
    r.set_status(cells.dy, shown);
    for (const std::string& v : cells.kept_typed) {
      shown.value = r.get(v);
      r.set_status(v, shown);
    }
    for (const std::string& v : cells.table_fields) r.set_visible(v, false);
  };
  return s;
}

namespace {
std::string name_of(const Value& part) {
  const Value n = oli::sd_inq_obj_basename(part);
  // A part whose name is no text reads as "the part" in the messages.
  return n.is_text() ? n.as_text() : std::string("the part");
}
}  // namespace

std::string size_refusal(const Value& part, const EndSize& end, std::string_view table, std::string_view tail) {
  return "The end of " + name_of(part) + " is " + shown_size(end) + ", a size the " + std::string(table) +
         " does not have: " + std::string(tail) + " !";
}

std::string size_not_taken(const Value& part, const EndSize& end, std::string_view table) {
  return name_of(part) + " is " + shown_size(end) + ", a size the " + std::string(table) +
         " does not have: its size is not taken over !";
}

}  // namespace fv
