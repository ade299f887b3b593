// The cap kinds and the lookups in the current cap table: a row's fields by
// logical number, the wall-thickness choices of a diameter and the sizes of
// the chosen row. Diameter keys are compared as numbers, so "DN300" and "300"
// name one diameter.
#include <cmath>

#include "cap.hpp"
#include "fv/wall_choices.hpp"
#include "host/format.hpp"
#include "host/number.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"

namespace fv_cap {

using host::List;
using host::Value;

// The list is built on the first call and then kept for the life of the program, so pointers into
// it stay valid.
const std::vector<CapKind>& cap_kinds() {
  static const std::vector<CapKind> kinds{
      {"Semiphere", "pipdat37.dat", "CAP_DIA1_Semiphere", "DN50", true, Shape::Semiphere},
      {"SMS 482 (DIN)", "pipdat31.dat", "CAP_DIA1_482_DIN", "DN50", true, Shape::Dished, 0.8, 6.5},
      {kAnsiKind, nullptr, "CAP_DIA1_482_DIN", "DN50", true, Shape::Dished, 0.8, 6.5},
      {"SMS 483", "pipdat38.dat", "CAP_DIA1_483", "DN50", true, Shape::Dished, 0.875, 12.5},
      {"SMS 895", "pipdat39.dat", "CAP_DIA1_895", "DN300", false, Shape::Dished, 1.0, 15.0},
      {"Tank", "pipdat40.dat", "CAP_DIA1_Tank", "DN300", false, Shape::Dished, 1.0, 0.0},
      {"DIN 2617", "pipdat171.dat", "CAP_DIA1_2617", "DN50", true, Shape::Dished, 0.8, 6.5},
      {"Flat SMS 484", "pipdat42.dat", "CAP_DIA1_484", "DN300", false, Shape::Flat},
      {"Plate(Tallriksgavel)", "pipdat41.dat", "CAP_DIA1_Plate", "DN300", false, Shape::Plate},
      {"Cap(Kalott)", "pipdat43.dat", "CAP_DIA1_Cap", "DN300", false, Shape::Kalott, 0, 0, 1.0},
  };
  return kinds;
}

// The name must match exactly, including case and the bracketed part. The pointer refers to the
// static list, so callers need not free it; an unknown name gives null.
const CapKind* find_kind(std::string_view name) {
  for (const auto& k : cap_kinds())
    if (name == k.name) return &k;
  return nullptr;
}

// Plain numbers are tried first, then text after a capital "DN": "DN300" is cut to "300" and gives
// 300. Failure is silent here, which lets table_key_for pass over keys it can't read; get_nr_only
// adds the message.
std::optional<double> key_number(const Value& v) {
  if (auto n = number_of(v)) return n;
  if (v.is_text() && v.as_text().starts_with("DN")) return number_of(Value(v.as_text().substr(2)));
  return std::nullopt;
}

std::optional<double> get_nr_only(const Value& v) {
  if (auto n = key_number(v)) return n;
  host::show_refusal(host::format("Not supported diameter text !~%~a", {v}));
  return std::nullopt;
}

namespace {

std::string text_of(const Value& v) { return v.is_text() ? v.as_text() : std::string(); }

// A number as the messages show it: whole numbers without a fraction.
Value shown_number(double d) {
  // 300.0 is shown as 300, while 114.3 keeps its fraction. The 1e15 limit keeps the rounded value
  // well inside the range of a 64-bit integer.
  if (std::abs(d - std::round(d)) < 1e-9 && std::abs(d) < 1e15) return Value(static_cast<std::int64_t>(std::round(d)));
  return Value(d);
}

template <class R>
Value number_field(const R& row, fv::Field R::*member) {
  // An empty field answers nil before table_number is asked to read it.
  if (!(row.*member)) return {};
  auto n = fv::table_number(row, member);
  return n ? Value(*n) : Value();
}

}  // namespace

// Answers one field of a row as a number, or as text for field 3. Nil stands for an empty or
// unreadable field, an unknown field number or a kind without a file, so callers test is_number()
// before using the result.
Value get_from_correct_structure(const fv::cap_record& row, int field, std::string_view kind) {
  const CapKind* k = find_kind(kind);
  if (!k || !k->file) {
    host::show_refusal("<Err 33>  Cap Type not found !");
    return {};
  }
  return std::visit(
      [&](const auto& r) -> Value {
        using R = std::decay_t<decltype(r)>;
        switch (field) {
          case 0: {
            // The kind decides how the diameter is read. With dn_keyed set, "DN50" becomes 50
            // through get_nr_only, which shows a message for text it can't read; otherwise the
            // field is read as a plain number.
            if (!k->dn_keyed) return number_field(r, &R::d1);
            auto n = r.d1 ? get_nr_only(Value(r.d1.str())) : std::nullopt;
            return n ? Value(*n) : Value();
          }
          case 1: return number_field(r, &R::dy);
          case 2: return number_field(r, &R::t1);
          case 3: return r.stat ? Value(r.stat.str()) : Value();
          case 4:
            // Field 4 is whichever of rread or bread the record type has. The compile-time test is
            // needed because the visitor is compiled for each record type, and some lack these
            // members.
            if constexpr (requires { r.rread; }) return number_field(r, &R::rread);
            if constexpr (requires { r.bread; }) return number_field(r, &R::bread);
            return {};
          case 5:
            if constexpr (requires { r.h00; }) return number_field(r, &R::h00);
            return {};
          default: return {};
        }
      },
      row);
}

// Turns any accepted spelling into the table's own: if the table lists "DN300", then 300, "300"
// and "DN300" all answer "DN300". The first equal key wins.
Value table_key_for(const Value& dia) {
  const auto n = key_number(dia);
  if (!n) return {};
  for (const auto& key : fv::all_caps_driver())
    if (auto k = key_number(Value(key)); k && oli::sd_num_equal_p(*k, *n)) return Value(key);
  return {};
}

fv::KeyTable cap_keys(Run& r) {
  const std::string kind = text_of(r.get("normreihe"));
  const CapKind* k = find_kind(kind);
  // The kind is captured by value because the returned table outlives this function's local
  // string. Rows are matched by the key's exact text, and one without a numeric dy is passed over
  // for the next.
  fv::KeyTable t{&fv::all_caps_driver(), [kind](const std::string& key) -> std::optional<double> {
                   for (const auto& row : fv::all_caps()) {
                     const bool of_key = std::visit([&](const auto& rr) { return rr.d1 == key; }, row);
                     if (!of_key) continue;
                     const Value dy = get_from_correct_structure(row, 1, kind);
                     if (dy.is_number()) return dy.as_number();
                   }
                   return std::nullopt;
                 }};
  t.rounding = k ? k->dy_rounding : 0;
  // Only a metric key names the cap's number: an inch size "10" is no DN10.
  t.spelled = [](const std::string& end_key) {
    if (!end_key.starts_with("DN")) return std::string();
    const Value key = table_key_for(Value(end_key));
    return key.is_text() ? key.as_text() : std::string();
  };
  return t;
}

namespace {

// No row for the diameter: no sizes of another diameter stay to build with.
void clear_sizes(Run& r) {
  auto& l = r.locals<CapLocals>();
  // cap_t and where are reset together, since where is a position in cap_t.
  l.cap_t.clear();
  l.where = 0;
  l.oridy = Value();
  r.set_range("t1_do", List{});
  for (const char* v : {"dy", "t1", "dy_do"}) {
    r.set(v, Value());
    r.value_to_gui(v);
  }
}

bool same_number(const Value& a, double b) { return a.is_number() && oli::sd_num_equal_p(a.as_number(), b); }

}  // namespace

// Fills the wall choices for the current diameter and selects one. An unreadable diameter, or one
// with no usable row, ends in clear_sizes and nil.
Value get_t(Run& r) {
  auto& l = r.locals<CapLocals>();
  const std::string kind = text_of(r.get("normreihe"));
  const auto& rows = fv::all_caps();
  const auto D = get_nr_only(r.get("dia1"));
  std::vector<fv::WallRow> walls;
  if (D)
    for (const auto& row : rows) {
      if (!same_number(get_from_correct_structure(row, 0, kind), *D)) continue;
      const Value t = get_from_correct_structure(row, 2, kind);
      if (!t.is_number()) continue;
      const Value stat = get_from_correct_structure(row, 3, kind);
      walls.push_back({t.as_number(), stat == Value("s") || stat == Value("S")});
    }
  if (walls.empty()) {
    if (D && rows.empty()) {
      host::show_refusal(
          host::format("Desired diameter is ~a~%~%But the cap data file has no diameters !", {shown_number(*D)}));
    } else if (D) {
      // Rows are held newest first, so front() is the file's last row and back() its first. The
      // message shows these two end rows; no minimum or maximum is searched for.
      const Value last = get_from_correct_structure(rows.front(), 0, kind);
      const Value first = get_from_correct_structure(rows.back(), 0, kind);
      host::show_refusal(host::format("Desired diameter is ~a~%~%But the diameter range in the file is :~a - ~a",
                                      {shown_number(*D), last.is_number() ? shown_number(last.as_number()) : last,
                                       first.is_number() ? shown_number(first.as_number()) : first}));
    }
    clear_sizes(r);
    return {};
  }
  l.cap_t.clear();
  List choices;
  // Found before the loop, because each label depends on whether its position equals where.
  // Position i means the same wall in walls, cap_t and the choices, so all three must be filled in
  // the same order.
  l.where = static_cast<int>(fv::standard_position(walls));
  for (std::size_t i = 0; i < walls.size(); ++i) {
    l.cap_t.push_back(walls[i].t);
    choices.push_back(host::dialog::labelled(Value(static_cast<int>(i)),
                                             fv::thickness_label(walls[i].t, static_cast<int>(i) == l.where)));
  }
  r.set_range("t1_do", choices);
  for (const char* v : {"dy_do", "t1_do", "editp"}) r.set_visible(v, true);
  // A new diameter takes its sizes from the table: typed sizes are left.
  if (r.get("editp").truthy()) {
    r.set("editp", Value(false));
    r.value_to_gui("editp");
    l.edited.set(false);
    for (const char* v : {"dy", "t1"}) r.set_visible(v, false);
  }
  // Selected last, when cap_t, where and the range already belong to this diameter, so the
  // position can't refer to the previous one's walls.
  return r.set_value("t1_do", Value(l.where));
}

// Finds the row for the current dia1 and t1 and copies its remaining sizes to the dialog and the
// locals. Both values must be set beforehand; if either is not a number, the sizes are cleared.
Value get_other_params(Run& r) {
  auto& l = r.locals<CapLocals>();
  const std::string kind = text_of(r.get("normreihe"));
  const auto D = key_number(r.get("dia1"));
  const auto t = number_of(r.get("t1"));
  const CapKind* k = find_kind(kind);
  // A row whose profile sizes are not numbers is skipped (its message is shown).
  const auto complete = [&](const fv::cap_record& row) {
    if (!k) return false;
    // A plate needs fields 4 and 5. Flat caps, and dished ones whose knuckle_div is 0, need only
    // field 4; other shapes need neither.
    if (k->shape == Shape::Plate)
      return get_from_correct_structure(row, 4, kind).is_number() && get_from_correct_structure(row, 5, kind).is_number();
    if (k->shape == Shape::Flat || (k->shape == Shape::Dished && k->knuckle_div == 0))
      return get_from_correct_structure(row, 4, kind).is_number();
    return true;
  };
  const fv::cap_record* found = nullptr;
  // Diameter and wall are compared before complete(row), so messages about profile sizes come only
  // from matching rows. The loop must run to the end, as a later match replaces an earlier one.
  if (D && t)
    for (const auto& row : fv::all_caps())  // newest first: the last match is the first row of the file
      if (same_number(get_from_correct_structure(row, 0, kind), *D) &&
          same_number(get_from_correct_structure(row, 2, kind), *t) && complete(row))
        found = &row;
  if (!found) {
    clear_sizes(r);
    return {};
  }
  const Value dy = get_from_correct_structure(*found, 1, kind);
  r.set("dy", dy);
  r.value_to_gui("dy");
  // oridy keeps the table's dy apart from the dialog's value. It can be nil, because complete does
  // not check dy.
  l.oridy = dy;
  r.set("dy_do", dy);
  r.value_to_gui("dy_do");
  const Value extra = get_from_correct_structure(*found, 4, kind);
  const auto as_opt = [](const Value& v) { return v.is_number() ? std::optional<double>(v.as_number()) : std::nullopt; };
  // Field 4 goes to rread or bread according to the kind. For kinds not named here, these locals
  // keep their earlier values.
  if (kind == "Tank" || kind == "Flat SMS 484") l.rread = as_opt(extra);
  if (kind == "Plate(Tallriksgavel)") {
    l.bread = as_opt(extra);
    l.h0read = as_opt(get_from_correct_structure(*found, 5, kind));
  }
  return {};
}

}  // namespace fv_cap
