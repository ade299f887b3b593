// The size recorded at a part's end and the rule of what is built against it;
// see end_size.hpp.
#include "fv/end_size.hpp"

#include "fv/connection.hpp"
#include "host/format.hpp"
#include "host/tree.hpp"
#include "host/vec.hpp"

namespace fv {

using host::Value;

EndSize end_size(const Value& part, int end) {
  EndSize s;
  if (end == 2) {
    s.key = fv_info_text(part, "Dia2");
    s.dy = fv_info_number(part, "Dy2");
    s.t = fv_info_number(part, "t2");
    return s;
  }
  s.key = fv_info_text(part, "Dia1");
  s.dy = fv_info_number(part, "Dy");
  if (!s.dy) s.dy = fv_info_number(part, "Dy1");
  s.t = fv_info_number(part, "t");
  if (!s.t) s.t = fv_info_number(part, "t1");
  return s;
}

std::string shown_size(const EndSize& size) {
  std::string out = size.dy ? host::shown_length(*size.dy) : std::string("?");
  if (size.t) out += " x " + host::shown_length(*size.t);
  if (!size.key.empty()) out += " (" + size.key + ")";
  return out;
}

SizeFit fit_size(const EndSize& end, const BuiltSize& built) {
  using K = SizeFit::Kind;
  if (!end.dy) return {};
  auto equal = [](const std::optional<double>& a, double b) { return a && oli::sd_num_equal_p(*a, b); };
  // A part without wall (a flange) meets an end by its outside diameter alone.
  const bool walled = !built.walls.empty() || built.t.has_value();
  const bool wall_met = !walled || !end.t || built.typed || equal(built.t, *end.t);
  if (equal(built.dy, *end.dy) && wall_met) return {};
  if (equal(built.table_dy, *end.dy)) {
    if (!walled || !end.t) return {K::Table};
    for (std::size_t i = 0; i < built.walls.size(); ++i)
      if (oli::sd_num_equal_p(built.walls[i], *end.t)) return {K::Choice, i};
    if (built.typing != Typing::None) return {K::Typed, 0, *built.table_dy, *end.t};
  } else if (built.typing == Typing::Both && end.t) {
    return {K::Typed, 0, *end.dy, *end.t};
  }
  return {K::Refused};
}

SizeFit take_size(const EndSize& end, const SizeTaking& taking) {
  const SizeFit fit = fit_size(end, taking.built);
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

SizeTaking edit_size_taking(host::dialog::Run& r, const EditCells& cells, EditedMark& mark,
                            std::optional<double> table_dy, std::vector<double> walls) {
  auto number = [&r](const std::string& cell) -> std::optional<double> {
    const Value& v = r.get(cell);
    return v.is_number() ? std::optional<double>(v.as_number()) : std::nullopt;
  };
  SizeTaking s;
  s.built = {number(cells.dy), number(cells.t), table_dy, std::move(walls), Typing::Both, r.get(cells.edit).truthy()};
  auto table = [&r, cells] {
    if (r.get(cells.edit).truthy()) r.set_value(cells.edit, cells.edit_off);
  };
  s.table = table;
  s.choose = [&r, cells, table](std::size_t i) {
    table();
    r.set_value(cells.choice, Value(static_cast<int>(i)));
  };
  s.type = [&r, cells, &mark](double dy, double t) {
    r.set(cells.edit, Value(true));
    r.value_to_gui(cells.edit);
    mark.set(true);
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
