// The square cut of a straight and the marks its pieces carry afterwards.
#include <cmath>

#include "fv/connection.hpp"
#include "fv/parts.hpp"
#include "fv/plant_parts.hpp"
#include "fv/standing.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "modify.hpp"

namespace fv_modify {

using host::List;
using host::Point3;
using host::Value;

std::optional<Ends> ends_of(const Value& part) {
  const Value both = fv::get_both_midpnts(part);
  if (!both.is_list() || both.as_list().size() != 2) return std::nullopt;
  const auto& l = both.as_list();
  if (!l[0].is_point3() || !l[1].is_point3()) return std::nullopt;
  return Ends{l[0].as_point3(), l[1].as_point3()};
}

std::optional<List> cut_square(const Value& part, const Ends& ends, const Point3& at) {
  const Point3 axis = oli::sd_vec_subtract(ends.e2, ends.e1);
  const double len = oli::sd_vec_length(axis);
  const Point3 dir = oli::sd_vec_scale(axis, 1.0 / len);
  const double s = host::dot(oli::sd_vec_subtract(at, ends.e1), dir);
  // A pick that would leave no piece is at the end, found through the straight's typed direction over its length.
  if (!host::piece_long_enough(s, len) || !host::piece_long_enough(len - s, len)) {
    host::show_refusal(kNoPieceCut);
    return std::nullopt;
  }
  const Point3 foot = oli::sd_vec_add(ends.e1, oli::sd_vec_scale(dir, s));
  // A cut through a support or a nozzle's hole is refused; shells are cut with the straight.
  const std::vector<fv::Standing> standing = fv::standing_on(List{part});
  if (fv::refuse_edit(fv::Edit::Split, fv::cut_through(fv::Edit::Split, standing, s))) return std::nullopt;
  List made;
  const fv::EditScope asked;  // the split's own table answered for the straight and its pieces
  const auto res = frame2::guard(frame2::GuardMode::Show, [&] {
    made = elan::section_plane(part, foot, dir);
    return Value(true);
  });
  if (!res.ok) return std::nullopt;
  if (!made.empty()) fv::divide_shells(standing, foot, dir);
  return made;
}

void renew_marks(const Value& original, const List& pieces) {
  auto& m = host::model();
  const host::Handle from = host::handle_of(original);
  List all{original};
  for (const auto& p : pieces) all.push_back(p);
  for (const auto& piece : all) {
    const host::Handle to = host::handle_of(piece);
    if (const host::AttrMap* attrs = m.attributes(from); attrs && to != from)
      for (const auto& [name, rec] : *attrs)
        if (!m.attribute(to, name)) m.attach_attribute(to, name, rec);
    fv::renew_length(piece);
  }
  if (!pieces.empty()) fv::refer_to_pieces(original, pieces);
  pers::set_path_modified(Value(all));
}

void withdraw_pick(Run& r, const char* var, const List& keep_highlighted) {
  pers::set_hilite_variable(r.get(var), false, keep_highlighted);
  r.set(var, Value());
  pers::set_hilite_variable(Value(), true);
  r.value_to_gui(var);
}

host::Value clear_highlights(Run&) {
  pers::hilite_clear_all();
  return {};
}

}  // namespace fv_modify
