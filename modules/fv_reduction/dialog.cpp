// The reducer dialog: its variables in panel order, its typed locals, the
// input handlers of the table, size, shape, placement and take-over
// variables, the push buttons, OK and Cancel, and the dependent refreshes of
// the panel.
#include <map>
#include <vector>

#include "fv/connection.hpp"
#include "fv/dialog_helpers.hpp"
#include "fv/placement_dialog.hpp"
#include "fv/plant_parts.hpp"
#include "fv/tables.hpp"
#include "fv/tracked_build.hpp"
#include "fv/wall_choices.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/number.hpp"
#include "host/persistent.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "reducer.hpp"

namespace fv_reduction {

using host::List;
using host::Point3;
using host::Value;
using namespace host::dialog;

namespace {

// Both texts pass through host::format in refuse, so their tilde sequences are format directives
// and a literal tilde cannot simply be typed into them.
const char* const kNotFluvane = "Not a Fluvane object !~%Please select position and direction manually !";
const char* const kWrongKind =
    "You can only position to Straights,Elbows, Reducers,Flanges and Tees !~%Please select position and direction "
    "manually !";
// The size cells hold the numbers a reducer is built or typed with, the table cells below show the
// row chosen. There are five against four because one t1_do choice stands for a pair of walls and
// fills both t1 and t2.
const char* const kSizeCells[] = {"dy", "dy2", "t1", "t2", "l"};
const char* const kTableCells[] = {"dy_do", "dy2_do", "t1_do", "l_do"};

void refuse(const std::string& text, const List& args = {}) { host::show_refusal(host::format(text, args)); }

ReducerLocals& locals(Run& r) { return r.locals<ReducerLocals>(); }

// A value that is not text gives the empty string, so an unset diameter can be compared with a key
// without a test beforehand.
std::string text_of(const Value& v) { return v.is_text() ? v.as_text() : std::string(); }

// Whether the end's outside diameter is the table's of its key (or not told).
bool key_diameter_met(const fv::EndSize& size) {
  const auto dy = fv::key_diameter(fv::all_reducers(), size.key);
  // An unknown on either side counts as met: the check fails just when the end and the table both
  // tell a diameter and the two differ.
  return !size.dy || !dy || oli::sd_num_equal_p(*dy, *size.dy);
}

bool offered(Run& r, std::string_view var, const Value& key) {
  // The range is read from the running dialog, as set_range last left it, not from the definition
  // in register_reducer_dialog. No range at all means the key is not offered.
  const Value range = host::plist_get(r.fw.local_range_plist, Value::kw(var));
  if (!range.is_list()) return false;
  for (const auto& k : range.as_list())
    if (k == key) return true;
  return false;
}

// "RED_DIA1_<sfx>" / "RED_DIA2_<sfx>" of the current type.
std::string remembered_key(Run& r, int end) {
  // The name depends on the type current at the moment of the call, so normreihe must be set
  // before a diameter is stored or fetched. Each type suffix thereby keeps its own pair of
  // diameters.
  const fv::PipeType* t = fv::find_pipe_type(r.get("normreihe"));
  return t ? host::format(end == 1 ? "RED_DIA1_~a" : "RED_DIA2_~a", {Value(t->suffix)}) : std::string();
}

// ---- checks ----

// The take-over filter: reducers, elbows and straights of the application.
CheckResult check_part(Run&, const Value& part) {
  const std::string kind = fv::kind_of(part);
  // An object without a kind is turned down without a text; one with a kind outside the list below
  // gets the message.
  if (kind.empty()) return CheckResult::refused();
  for (const char* k : {"REDUCER", "ELBOW", "STRAIGHT"})
    if (kind == k) return CheckResult::ok();
  return CheckResult::error("Selected part is not a Fluvane object !", part);
}

// ---- sizes ----

void clear_sizes(Run& r) {
  // Plain set stores the blank without running on_size, which would count it as a typed size and
  // rebuild for each cell.
  for (const char* v : kSizeCells) {
    r.set(v, Value());
    r.value_to_gui(v);
  }
  for (const char* v : kTableCells) {
    r.set(v, Value());
    r.value_to_gui(v);
  }
  auto& l = locals(r);
  // These are the table's values that on_edit puts back when Edit is left. They go together with
  // the cells, or leaving Edit would bring back sizes of the previous pair of diameters.
  l.oridy = l.oridy2 = l.oril = l.orit1 = l.orit2 = std::nullopt;
  l.edited.set(false);
}

void show_table_mode(Run& r) {
  // Just the visibility is swapped here; the values in the hidden cells stay and are still the
  // ones read for building.
  for (const char* v : kTableCells) r.set_visible(v, true);
  for (const char* v : kSizeCells) r.set_visible(v, false);
}

void show_edit_mode(Run& r) {
  for (const char* v : kTableCells) r.set_visible(v, false);
  for (const char* v : kSizeCells) r.set_visible(v, true);
}

// Why the reducer keeps its first end's outside diameter.
std::string standing_refusal(Run& r) {
  // The end is dereferenced in the text below, so callers must have made sure that stands_on is
  // set, as end_rule and on_take_over do.
  const auto& l = locals(r);
  const Value name = oli::sd_inq_obj_basename(l.stands_on_part);
  return host::format(
      "The reducer stands on the end of ~a, ~a: its first end keeps that outside diameter until another origin places "
      "it elsewhere !",
      {name.is_text() ? name : Value("the part"), Value(fv::shown_size(*l.stands_on))});
}

// The key of the current table for the end the reducer stands on: its rows of
// the end's outside diameter, whatever standard the end is of.
std::optional<std::string> key_on_end(Run& r) {
  const auto& end = locals(r).stands_on;
  if (!end) return std::nullopt;
  // The key table points at the shared rows, so the file of the wanted type must have been read
  // before. on_type therefore asks for the key after read_reducer_data, not before it.
  const fv::KeyTable keys{&fv::all_reducers_driver(),
                          [](const std::string& k) { return fv::key_diameter(fv::all_reducers(), k); }};
  return fv::table_key(*end, keys);
}

Value on_type(Run& r, bool) {
  // The order matters throughout: the type's file is read first, then the range of dia1 is set,
  // then dia1 itself, and dia2 last, because each step is judged against what the one before it
  // left.
  auto& l = locals(r);
  const fv::PipeType* t = fv::find_pipe_type(r.get("normreihe"));
  Value dia1, dia2;
  if (t) {
    oli::sd_set_persistent_data(kApp, "TYPE", Value(t->name));
    const fv::ReducerTable table = fv::reducer_table(*t);
    r.set("datafilname", Value(table.file));
    r.value_to_gui("datafilname");
    l.stdname = Value(table.norm);
    // The remembered diameters are just candidates. They are tested against the rows further down,
    // since a stored key need not be offered by the table that is read now.
    dia1 = oli::sd_get_persistent_data(kApp, remembered_key(r, 1), Value(table.default_dia1));
    dia2 = oli::sd_get_persistent_data(kApp, remembered_key(r, 2), Value(table.default_dia2));
  }
  // Both sets of cells and the Edit toggle are hidden, as no pair of diameters of the new type is
  // chosen yet.
  for (const char* v : kTableCells) r.set_visible(v, false);
  for (const char* v : kSizeCells) r.set_visible(v, false);
  r.set_visible("editp", false);
  // Only the fixed table of a known type is read; without it no rows of another
  // type stay offered.
  if (!t || !fv::read_reducer_data(fv::reducer_table(*t).file)) {
    fv::all_reducers().clear();
    fv::all_reducers_driver().clear();
  }
  List keys;
  for (const auto& k : fv::all_reducers_driver()) keys.push_back(Value(k));
  r.set_range("dia1", keys);
  // On an end: the key of its size; else the remembered pair where the table
  // offers it, else the table's first keys.
  if (const auto on_end = key_on_end(r)) dia1 = Value(*on_end);
  // Entering dia1 runs on_dia1, which blanks dia2 and renews what it may be reduced to. A second
  // diameter set before this line would be lost. With an empty table the placeholder "none" is
  // entered.
  r.set_value("dia1", dia1.is_text() && key_in_table(dia1.as_text()) ? dia1
                      : keys.empty()                                 ? Value("none")
                                                                     : keys.front());
  const Value range2 = host::plist_get(r.fw.local_range_plist, Value::kw("dia2"));
  // With nothing to reduce to, dia2 stays as blank as on_dia1 left it.
  if (!range2.is_list() || range2.as_list().empty()) return {};
  // If the remembered second diameter is, say, the third of four offered, it is taken; if it is
  // not among the four, the first of them is.
  return r.set_value("dia2", offered(r, "dia2", dia2) ? dia2 : range2.as_list().front());
}

Value on_datafilname(Run& r, bool without_feedback) {
  return r.update_pds_initialization(without_feedback ? Value() : Value::kw("datafilname"));
}

Value on_dia1(Run& r, bool) {
  // initial_values disables the second diameter; it can be chosen from the moment a first one is
  // entered.
  r.set_enabled("dia2", true);
  get_reduced_d(r);
  clear_sizes(r);
  // The old second diameter belonged to the old first one and may not be offered with the new one.
  // It is blanked without running on_dia2, so there is no size lookup for half a pair.
  r.set("dia2", Value());
  r.value_to_gui("dia2");
  const Value dia1 = r.get("dia1");
  // A value that is no key of the table, such as the "none" entered for an empty one, is not
  // remembered for the next session.
  if (dia1.is_text() && key_in_table(dia1.as_text()))
    oli::sd_set_persistent_data(kApp, remembered_key(r, 1), dia1);
  return {};
}

Value on_dia2(Run& r, bool) {
  // Old sizes go before get_t looks up the new pair, so a pair without a size does not show that
  // of the pair before.
  clear_sizes(r);
  const Value dia2 = r.get("dia2");
  if (dia2.is_text() && offered(r, "dia2", dia2)) oli::sd_set_persistent_data(kApp, remembered_key(r, 2), dia2);
  // A new pair takes its sizes from the table: typed sizes are left.
  if (r.get("editp").truthy()) {
    // Edit is switched off with plain set: on_edit would put the table sizes back and rebuild, but
    // they have just been cleared and get_t is still to come.
    r.set("editp", Value(false));
    r.value_to_gui("editp");
  }
  const Value built = get_t(r);
  // The end met waited for its pair: its wall now.
  auto& l = locals(r);
  if (!l.end_met) return built;
  // The size is copied out because the reset empties the optional. Resetting before the key is
  // compared means a waiting end is used for one pair at most, whether it fits or not.
  const fv::EndSize end = *l.end_met;
  l.end_met.reset();
  // The first diameter was changed after the end was met, so the end's wall says nothing about
  // this pair and is dropped.
  if (end.key != text_of(r.get("dia1"))) return built;
  fv::take_size(end, size_taking(r));
  return {};
}

Value on_wall_choice(Run& r, bool) {
  auto& l = locals(r);
  const Value pos = r.get("t1_do");
  // The choice is a zero-based position in l.walls. With three pairs, 1 takes the second one,
  // while 3 or a negative number is ignored and leaves the reducer as it is.
  if (!pos.is_int() || pos.as_int() < 0 || static_cast<std::size_t>(pos.as_int()) >= l.walls.size()) return {};
  const WallPair w = l.walls[static_cast<std::size_t>(pos.as_int())];
  // Both walls are stored with plain set, as entering them would run on_size and mark a table wall
  // as typed.
  r.set("t1", Value(w.t1));
  r.value_to_gui("t1");
  r.set("t2", Value(w.t2));
  r.value_to_gui("t2");
  l.edited.set(false);
  // The remaining sizes are settled for the new wall before the rebuild, which would otherwise use
  // those of the wall before.
  get_other_params(r);
  return create_reducer(r);
}

// A typed size: the reducer is rebuilt with it and counts as edited.
Value on_size(Run& r, bool without_feedback) {
  locals(r).edited.typed(without_feedback);
  return create_reducer(r);
}

// The wall of an end or a part taken over that no wall pair has: typed, on
// the table's other sizes.
void type_wall(Run& r, double t) {
  r.set("editp", Value(true));
  r.value_to_gui("editp");
  show_edit_mode(r);
  // The mark and the visible cells are set before t1, because entering t1 runs on_size and
  // rebuilds at once. The other four size cells keep what they hold.
  locals(r).edited.set(true);
  r.set_value("t1", Value(t));
}

void table_mode(Run& r) {
  // Leaving Edit through set_value runs on_edit, which restores the table sizes and rebuilds. The
  // test spares that rebuild when Edit is already off.
  if (r.get("editp").truthy()) r.set_value("editp", Value(false));
}

// Edit: the typed sizes are offered in place of the table's; leaving Edit
// puts the table sizes of the chosen row back and rebuilds.
Value on_edit(Run& r, bool) {
  auto& l = locals(r);
  if (r.get("editp").truthy()) {
    // Entering Edit changes nothing but the cells shown: the typed cells already hold the current
    // sizes, so no rebuild is needed until one of them is entered.
    show_edit_mode(r);
    return {};
  }
  const std::pair<const char*, std::optional<double>> table[] = {
      {"dy", l.oridy}, {"dy2", l.oridy2}, {"t1", l.orit1}, {"t2", l.orit2}, {"l", l.oril}};
  for (const auto& [cell, v] : table) {
    // A size the table did not give is blanked, so a number typed for it does not outlive Edit.
    r.set(cell, v ? Value(*v) : Value());
    r.value_to_gui(cell);
  }
  r.set_status("dy_do", fv::shown_with(l.oridy ? Value(*l.oridy) : Value()));
  r.set_status("dy2_do", fv::shown_with(l.oridy2 ? Value(*l.oridy2) : Value()));
  r.set_status("l_do", fv::shown_with(l.oril ? Value(*l.oril) : Value()));
  show_table_mode(r);
  // The mark is taken off before the rebuild, so that the reducer built from table sizes does not
  // count as edited.
  l.edited.set(false);
  return create_reducer(r);
}

// Concentric and Excentric are a pair (the engine switches the other off); the
// rotation is offered for eccentric ones.
Value on_shape(Run& r) {
  const bool eccentric = r.get("excenp").truthy();
  for (const char* v : {"delang", "rotp", "rotm"}) r.set_enabled(v, eccentric);
  return create_reducer(r);
}

// ---- placement ----

// An origin entered places the reducer elsewhere: it leaves the end it stood on.
Value on_origin(Run& r, bool) {
  // From here on end_rule finds no end to obey and key_on_end no size to follow, so type and first
  // diameter are free again. on_connection must therefore store its origin without coming through
  // here.
  locals(r).stands_on.reset();
  locals(r).stands_on_part = Value();
  return create_reducer(r);
}

Value on_direction(Run& r, bool without_feedback) {
  // The arrow is drawn just for an entry with feedback; the rebuild happens either way.
  if (!without_feedback) fv::draw_direction_arrow(r);
  return create_reducer(r);
}

// The picked planar face gives the direction: its normal.
Value on_plan_face(Run& r, bool) {
  const Value face = r.get("plan-face");
  auto g = oli::sd_inq_geo_props(face, host::Space::global());
  // A face that is not a plane has no single normal: the pick is ignored and the direction kept.
  if (!g || g->kind != host::GeoRecord::Kind::Plane) return {};
  // Stored with plain set, because on_direction would draw the arrow and rebuild as well; both are
  // done once below.
  r.set("zdir", List{Value(k2::sd_plane_normal(*g)), r.get("origin"), Value(0)});
  fv::draw_direction_arrow(r);
  r.value_to_gui("zdir");
  return create_reducer(r);
}

void clear_pick(Run& r) {
  // The highlight is taken off by the picked value itself, so this must come before the variable
  // is blanked.
  pers::set_hilite_variable(r.get("connection_part"), false, List{});
  r.set("connection_part", Value());
  pers::set_hilite_variable(Value(), true);
  r.value_to_gui("connection_part");
}

Value on_connection(Run& r, bool) {
  const Value conn = r.get("connection_part");
  // One branch of the conditional is a temporary, so the result is a temporary copy which the
  // reference keeps alive to the end of the function. That is why the point found in it can still
  // be used after clear_pick has blanked the variable.
  const List& pick = conn.is_list() ? conn.as_list() : List{};
  // A pick is a list of the face and the point picked on it; the part is found as the parent of
  // the face. A shorter or missing list leaves the matching value empty.
  const Value face = !pick.empty() ? pick[0] : Value();
  const Point3* at = pick.size() > 1 ? pick[1].point3_if() : nullptr;
  const Value part = face.is_nil() ? Value() : oli::sd_inq_parent_obj(face);
  const std::string kind = fv::kind_of(part);
  Value found;
  if (kind.empty()) {
    refuse(kNotFluvane);
  } else if (const std::string& k = kind;
             k != "STRAIGHT" && k != "ELBOW" && k != "REDUCER" && k != "TEE" && k != "Flange" &&
             k.rfind("W_VALVE_", 0) != 0 && k.rfind("F_VALVE_", 0) != 0) {
    // Valves are recognised by the start of their kind. The flanged ones do not end here: they are
    // left to get_closest_midpoint_and_outside_dir, which has a text of its own for them.
    refuse(kWrongKind);
  } else if (at) {
    found = get_closest_midpoint_and_outside_dir(r, *at, part);
  }
  // The pick is cleared before the result is looked at, so a refused part does not stay
  // highlighted or selected either.
  clear_pick(r);
  if (found.is_nil()) return {};
  // Connecting to the reducer built in this run: it stays, the new one goes on
  // at its end.
  auto& l = locals(r);
  if (!l.our_part.is_nil() && l.our_part == part) l.our_part = Value();
  // The result is the centre of the end followed by its outward direction. It can be filled just
  // when a point was picked, so dereferencing the point below holds.
  const Value P = found.as_list()[0];
  const Value D = found.as_list()[1];
  const Value owner = oli::sd_inq_parent_obj(part);
  if (!owner.is_nil()) r.set_value("pipe_owner", owner);
  // Plain set keeps on_origin out: it would forget the end the finder has just noted in stands_on,
  // and the first diameter would no longer be held to it.
  r.set("origin", P);
  r.value_to_gui("origin");
  fv::set_direction(r, "zdir", fv::connection_direction(D.as_point3(), P.as_point3(), *at));
  return create_reducer(r);
}

// ---- take-over ----

// Type and diameters of the picked part; the walls, and typed sizes, only from
// a reducer, which carries them.
Value on_take_over(Run& r, bool) {
  auto& l = locals(r);
  const Value src = r.get("another_part");
  const fv::EndSize size = fv::end_size(src, 1);
  if (!size.type) return create_reducer(r);
  // Tested before anything is changed, so a refusal leaves the panel as it was. Standing on an end
  // of 100, a picked part of 80 is refused; if either diameter is unknown, the part goes on.
  if (l.stands_on && size.dy && l.stands_on->dy && !oli::sd_num_equal_p(*size.dy, *l.stands_on->dy)) {
    host::show_refusal(standing_refusal(r));
    return {};
  }
  // Entering the type runs on_type, which reads that type's table. The key below is looked up in
  // those rows, so the two cannot be swapped.
  r.set_value("normreihe", Value(size.type->name));
  const auto key = fv::table_key(size, reducer_keys());
  if (!key) {
    refuse("Selected part has ~a but it is not available for the selected reducer type !",
           {size.key.empty() ? Value() : Value(size.key)});
    return {};
  }
  const Value dia1(*key);
  r.set("dia1", dia1);
  r.value_to_gui("dia1");
  r.set_value("dia1", dia1);
  if (fv::kind_of(src) != "REDUCER") {
    // A straight's or elbow's size is its first end's, once the pair is chosen.
    if (!key_diameter_met(size))
      host::show_refusal(fv::size_not_taken(src, size, "reducer table"));
    else
      l.end_met = size;
    // Entering dia1 has blanked dia2, so the wall of a straight or elbow waits in end_met until
    // on_dia2 has a full pair to apply it to.
    return create_reducer(r);
  }
  const fv::EndSize end2 = fv::end_size(src, 2);
  const Value dia2(end2.key);
  // Entering dia2 runs on_dia2, which fetches the sizes and walls of the pair; the wall search
  // below depends on them. A second diameter that is not offered stays blank.
  if (offered(r, "dia2", dia2)) r.set_value("dia2", dia2);
  const auto t1 = size.t;
  const auto t2 = end2.t;
  // Sizes typed for the source reducer are copied as typed ones; an unedited source is matched
  // with a wall pair of the table instead.
  const auto edited = fv::fv_info_number(src, "Edited");
  if (edited && *edited == 1) {
    r.set("editp", Value(true));
    r.value_to_gui("editp");
    host::show_report(host::format("Edited t1:~a", {t1 ? Value(*t1) : size.unread_wall}));
    const std::pair<const char*, std::optional<double>> typed[] = {
        {"dy", size.dy}, {"dy2", end2.dy}, {"t1", t1}, {"t2", t2}, {"l", fv::fv_info_number(src, "L")}};
    // A size the source does not tell leaves the cell as the table filled it.
    for (const auto& [cell, v] : typed)
      if (v) r.set(cell, Value(*v));
    for (const char* v : kSizeCells) r.set_status(v, fv::shown_with(r.get(v)));
    for (const char* v : kTableCells) r.set_visible(v, false);
    l.edited.set(true);
  } else {
    r.set("editp", Value(false));
    r.value_to_gui("editp");
    std::optional<int> pos;
    // Both walls must be known and both must agree, and the first such pair ends the search. With
    // pairs 5/4 and 6/5, a part of 6 and 5 gives position 1, while 6 and 4 gives none.
    for (std::size_t k = 0; t1 && t2 && k < l.walls.size() && !pos; ++k)
      if (oli::sd_num_equal_p(l.walls[k].t1, *t1) && oli::sd_num_equal_p(l.walls[k].t2, *t2))
        pos = static_cast<int>(k);
    if (pos) {
      // The position is entered rather than stored, so that on_wall_choice fills t1, t2 and the
      // sizes that go with them.
      r.set_value("t1_do", Value(*pos));
    } else if (t1 && !l.walls.empty()) {
      refuse("The wall thickness ~a of the selected part is not offered for ~a - ~a - the standard wall is kept !",
             {t1 ? Value(*t1) : size.unread_wall, dia1, dia2});
    }
    show_table_mode(r);
  }
  r.set_visible("editp", true);
  return create_reducer(r);
}

// ---- panel ----

// The update-dependent-variables table: the entered keyword -> refreshes in order.
std::map<std::string, std::vector<Refresh>> dependents() {
  using V = std::vector<Refresh>;
  // The list is taken by value and handed back longer, so calls can be nested: the innermost
  // entries come first. For "dia2" below this gives dia2, then dy_do, dy2_do and t1_do, then the
  // cells refreshed by value.
  auto each = [](V v, std::initializer_list<const char*> vars, const char* flags) {
    for (const char* x : vars) v.push_back(refresh(x, flags));
    return v;
  };
  std::map<std::string, V> d;
  d["normreihe"] = each(each(each({refresh("normreihe", "val sens"), refresh("datafilname"),
                                   refresh("dia1", "val sens"), refresh("dia2", "val sens")},
                                  {"dy_do", "dy2_do", "t1_do"}, "val sens vis"),
                             {"l_do"}, "val"),
                        {"dy", "dy2", "t1", "t2", "l"}, "val sens opt vis");
  d["normreihe"].push_back(refresh("editp", "sens vis"));
  d["datafilname"] = {refresh("datafilname", "val sens opt vis")};
  d["pipe_owner"] = {refresh("pipe_owner", "val sens opt")};
  // The rotation controls are refreshed with both toggles because on_shape enables or disables
  // them.
  for (const char* s : {"concenp", "excenp"})
    d[s] = {refresh(s, "val sens"), refresh("delang", "sens opt"), refresh("rotp", "sens"), refresh("rotm", "sens")};
  d["dia1"] = each({refresh("dia1", "val sens"), refresh("dia2", "val sens")},
                   {"dy_do", "dy2_do", "t1_do", "l_do", "dy", "dy2", "t1", "t2", "l"}, "val");
  d["dia2"] = each(each({refresh("dia2", "val sens")}, {"dy_do", "dy2_do", "t1_do"}, "val sens vis"),
                   {"l_do", "dy", "dy2", "t1", "t2"}, "val");
  d["dia2"].push_back(refresh("l", "val sens opt vis"));
  d["dia2"].push_back(refresh("editp", "sens vis"));
  d["t1_do"] = each(each(each({}, {"dy_do", "dy2_do"}, "val"), {"t1_do"}, "val sens vis"),
                    {"l_do", "dy", "dy2", "t1", "t2", "l"}, "val");
  for (const char* s : {"l_do", "dy", "dy2", "t1", "t2", "l"}) d[s] = {refresh(s, "val sens opt vis")};
  // Edit swaps the table cells for the size cells, so both groups are refreshed here, visibility
  // included.
  d["editp"] = each(each(each(each({}, {"dy_do", "dy2_do"}, "val sens vis"), {"t1_do"}, "sens vis"), {"l_do"},
                         "val sens opt vis"),
                    {"dy", "dy2", "t1", "t2", "l"}, "sens opt vis");
  d["editp"].push_back(refresh("editp", "val sens vis"));
  d["same_like_other"] = {refresh("same_like_other", "val sens")};
  d["another_part"] = each(each(each({refresh("normreihe", "val sens"), refresh("datafilname"),
                                      refresh("dia1", "val sens"), refresh("dia2", "val sens")},
                                     {"dy_do", "dy2_do", "t1_do"}, "val sens vis"),
                                {"l_do", "dy", "dy2", "t1", "t2", "l"}, "val sens opt vis"),
                           {"editp"}, "val sens vis");
  d["another_part"].push_back(refresh("another_part"));
  // A connection also touches the owner, the diameters and sizes that follow the end, and the
  // origin and direction, so the entry reaches well beyond the picked variable.
  d["connection_part"] = each({refresh("pipe_owner", "val sens opt"), refresh("dia1", "val sens"),
                               refresh("dia2", "val sens")},
                              {"dy_do", "dy2_do", "t1_do", "l_do", "dy", "dy2", "t1", "t2", "l"}, "val");
  for (const char* s : {"connection_part"}) d["connection_part"].push_back(refresh(s, "val sens opt"));
  d["connection_part"].push_back(refresh("origin"));
  d["connection_part"].push_back(refresh("zdir"));
  for (const char* s : {"origin", "zdir", "delang"}) d[s] = {refresh(s, "val sens opt")};
  d["plan-face"] = {refresh("plan-face")};
  for (const char* s : {"rotp", "rotm", "go_to_dialog"}) d[s] = {refresh(s, "val sens")};
  return d;
}

Value initial_values(Run& r) {
  auto& l = locals(r);
  // This comes before the type is entered: that runs on_type and on_dia1, which enables dia2
  // again. Done afterwards, it would leave the second diameter locked.
  for (const char* v : {"dia2", "l_do", "delang", "rotp", "rotm"}) r.set_enabled(v, false);
  frame2::guard([] {
    ppg_ui::geometry_mode(Value::kw("real"));
    return Value(true);
  });
  r.disable_must_variable_check();
  // Noted so that finish can make the same part current again when the dialog ends.
  l.curwp = oli::sd_inq_curr_wp();
  // The stored type, when it is one of the five; else the default.
  const Value stored = oli::sd_get_persistent_data(kApp, "TYPE", Value("DIN"));
  // Entering the type here fills the table, the first diameter and a remembered second one; that
  // second one is blanked again just below.
  r.set_value("normreihe", fv::find_pipe_type(stored) ? stored : Value("DIN"));
  // Nothing is built before the designer chooses the second diameter.
  r.set("dia2", Value());
  r.value_to_gui("dia2");
  return r.update_pds_initialization();
}

Value rotate(Run& r, int sense) {
  auto& l = locals(r);
  const Value step = r.get("delang");
  // The angle adds up over the run and is applied by the rebuild. With a step of 30, two turns
  // forward and one back leave 30. A step that is no number counts as 0, so the reducer is merely
  // rebuilt.
  l.rotang += sense * (step.is_number() ? step.as_number() : 0.0);
  return create_reducer(r);
}

bool reducer_built(Run& r) { return fv::TrackedBuild::alive(locals(r).our_part); }

// The reducer read again (a command ran on top of the dialog, a load): one
// that is gone leaves nothing to turn, and the placement it was built at,
// of a model that is no longer there, builds nothing more.
Value reread_reducer(Run& r) {
  auto& l = locals(r);
  // An end whose part is gone must not hold the first diameter any longer, even if the reducer
  // itself is still there.
  if (!l.stands_on_part.is_nil() && !fv::TrackedBuild::alive(l.stands_on_part)) {
    l.stands_on.reset();
    l.stands_on_part = Value();
  }
  // Nothing built yet, or a reducer still alive: origin and direction stay usable.
  if (l.our_part.is_nil() || reducer_built(r)) return {};
  l.our_part = Value();
  for (const char* v : {"origin", "zdir"}) {
    // Blanked with plain set, as the handlers of both variables would start a rebuild in the
    // middle of the rereading.
    r.set(v, Value());
    r.value_to_gui(v);
  }
  return {};
}

// The clean-up every end of the dialog shares, each step on its own.
Value finish(Run& r) {
  auto& l = locals(r);
  oli::sd_end_feedback(l.dirfd);
  // Going back to the earlier working part is guarded silently, so a failure there does not
  // disturb the closing. Nothing is restored if initial_values did not get as far as noting a
  // part.
  if (!l.curwp.is_nil()) frame2::guard_silent([&] {
      elan::current_wp(l.curwp);
      return Value(true);
    });
  return {};
}

}  // namespace

std::string end_rule(Run& r, std::string_view var, const Value& typed) {
  const auto& end = locals(r).stands_on;
  // An empty text means the entry is allowed. Without an end, or with one whose outside diameter
  // is unknown, there is nothing to hold the entry to.
  if (!end || !end->dy) return {};
  const double dy = *end->dy;
  // A diameter that cannot be found does not meet the end, so a key missing from the table is
  // refused while the reducer stands on one.
  auto meets = [dy](std::optional<double> d) { return d && oli::sd_num_equal_p(*d, dy); };
  bool fits = true;
  if (var == "dia1") {
    fits = !typed.is_text() || meets(fv::key_diameter(fv::all_reducers(), typed.as_text()));
  } else if (var == "normreihe") {
    const fv::PipeType* type = fv::find_pipe_type(typed);
    // An unknown type is let through here; a known one starts as not fitting and needs one row
    // with the end's diameter on either side. For an end of 100, a table with a row from 100 to 80
    // fits, one with nothing but 80 to 60 does not.
    fits = !type;
    if (type)
      for (const auto& row : *fv::reducer_rows(fv::reducer_table(*type).file))
        fits = fits || meets(fv::quiet_number(row.dy)) || meets(fv::quiet_number(row.dy2));
  } else if (var == "dy") {
    fits = !typed.is_number() || meets(typed.as_number());
  }
  return fits ? std::string() : standing_refusal(r);
}

fv::SizeTaking size_taking(Run& r) {
  auto& l = locals(r);
  fv::SizeTaking s;
  // The current sizes are copied at the moment of the call, so this must be asked for anew after
  // the pair, a wall or Edit has changed. The callbacks refer to the run and must not outlive it.
  s.built = {fv::number_of(r.get("dy")), fv::number_of(r.get("t1")), l.oridy, {}, fv::Typing::Wall,
             r.get("editp").truthy()};
  // The order of l.walls is kept, so the index handed to choose is also the position for t1_do.
  for (const auto& w : l.walls) s.built.walls.push_back(w.t1);
  s.table = [&r] { table_mode(r); };
  s.choose = [&r](std::size_t i) {
    // Edit is left first, because that puts the old table sizes back; after the choice it would
    // overwrite the new wall.
    table_mode(r);
    r.set_value("t1_do", Value(static_cast<int>(i)));
  };
  // The first number is not used: just the wall is typed, the diameter having been compared
  // already.
  s.type = [&r](double, double t) { type_wall(r, t); };
  return s;
}

std::optional<std::string> take_end_size(Run& r, const fv::EndSize& size, const Value& part) {
  auto& l = locals(r);
  // A size still waiting from an earlier end must not be applied to the pair of this one.
  l.end_met.reset();
  // The answer is this text when the end is refused and nothing when it is taken or waits. It is
  // made ready here because two of the exits below return it.
  const std::string refusal = fv::size_refusal(part, size, "reducer table", "no reducer is placed there");
  if (!key_diameter_met(size)) return refusal;
  // The second diameter is still to be chosen: the wall waits for its pair.
  if (r.get("dia2").is_nil()) {
    // Without a second diameter there are no wall pairs to compare with, so the end counts as
    // taken for now and on_dia2 does the rest.
    l.end_met = size;
    return std::nullopt;
  }
  if (fv::take_size(size, size_taking(r)).kind == fv::SizeFit::Kind::Refused) return refusal;
  return std::nullopt;
}

void register_reducer_dialog() {
  List types;
  for (const auto& t : fv::pipe_types()) types.push_back(Value(t.name));
  // The outside diameter of the first end obeys the end the reducer stands on too.
  auto size_field = [](const char* name, const char* title) {
    host::dialog::TypedRule sizes = fv::sizes_rule(name, size_problem);
    if (std::string_view(name) == "dy")
      sizes = [sizes](Run& r, const Value& typed) {
        // The end is asked first and its text wins; the general size check runs when the end has
        // no objection. The lambda holds a copy of the earlier rule made before the assignment, so
        // it does not call itself.
        const std::string why = end_rule(r, "dy", typed);
        return why.empty() ? sizes(r, typed) : why;
      };
    return length(name, title).visibility().required().shown_at_init(false, false).obeys(sizes).on_input(on_size);
  };
  auto on_end = [](const char* var) {
    return [var](Run& r, const Value& typed) { return end_rule(r, var, typed); };
  };

  DialogDef d;
  d.name = kCommand;
  d.title = "REDUCER";
  // The ranges in the definitions below are placeholders for several choices: on_type replaces
  // that of dia1 when a type is entered.
  d.runtime_ranges = true;
  d.sensitivity = true;
  d.declare_locals<ReducerLocals>();
  d.reread = reread_reducer;
  // on_shape reads excenp alone and relies on this pairing to keep concenp its opposite.
  d.mutual_exclusion = {{"concenp", "excenp"}};
  d.vars = {
      choice("normreihe", "Type")
          .range(types)
          .init(Value("DIN"))
          .required()
          .shown_at_init(false)
          .obeys(on_end("normreihe"))
          .on_input(on_type),
      text("datafilname", "Datafilname")
          .visibility()
          .keep_for_session()
          .required()
          .shown_at_init(false, false)
          .on_input(on_datafilname),
      separator("title-260", "Title-260"),
      separator("title-261", "Title-261"),
      fv::owner_variable(),
      separator("title-262", "Title-262"),
      toggle("concenp", "Concentric")
          .paired_with("excenp")
          .init(Value(true))
          .item("grouped-toggle")
          .shown_at_init(false)
          .on_input([](Run& r, bool) { return on_shape(r); }),
      toggle("excenp", "Excentric")
          .paired_with("concenp")
          .init(Value(false))
          .item("grouped-toggle")
          .last_in_row()
          .shown_at_init(false)
          .on_input([](Run& r, bool) { return on_shape(r); }),
      separator("title-263", "Title-263"),
      choice("dia1", "From Dia")
          .range({Value("none")})
          .init(Value("none"))
          .required()
          .ask("Select reducer nominal diameter")
          .shown_at_init(false)
          .obeys(on_end("dia1"))
          .on_input(on_dia1),
      choice("dia2", "To Dia")
          .range({Value("none")})
          .init(Value("none"))
          .required()
          .ask("Select diameter to reduce to")
          .shown_at_init(false)
          .on_input(on_dia2),
      display("dy_do", "Dy").convert("length").visibility().shown_at_init(false, false),
      display("dy2_do", "Dy2").convert("length").visibility().shown_at_init(false, false),
      choice("t1_do", "t")
          .range({labelled(Value(1), "1"), labelled(Value(2), "2"), labelled(Value(3), "3")})
          .init(Value(1))
          .required()
          .visibility()
          .shown_at_init(false, false)
          .on_input(on_wall_choice),
      // The table length: shown, never typed (typed sizes belong to Edit).
      length("l_do", "L").visibility().required().shown_at_init(false, false),
      size_field("dy", "Dy"),
      size_field("dy2", "Dy2"),
      size_field("t1", "t1"),
      size_field("t2", "t2"),
      size_field("l", "L"),
      toggle("editp", "Edit").init(Value(false)).visibility().shown_at_init(false, false).on_input(on_edit),
      separator("title-264", "Title-264"),
      fv::take_over_button(),
      select("another_part", "Another_part", {host::SelType::Part})
          .invisible()
          .general()
          .hilite()
          .preselected()
          .satisfies(check_part)
          .ask("Select existing straight/reducer pipe to take over the characteristics")
          .on_input(on_take_over),
      dynamic_subtitle("a-title", "Position").shown_at_init(false, true),
      fv::connection_variable(on_connection),
      fv::origin_variable(on_origin),
      fv::direction_variable(on_direction),
      fv::plan_face_variable(on_plan_face),
      subtitle("Rotate Part", "title-265"),
      fv::rotation_step_variable(),
      button("rotp", "Rot +", [](Run& r) { return rotate(r, 1); })
          .acts_on(reducer_built)
          .item("grouped-toggle")
          .shown_at_init(false),
      button("rotm", "Rot -", [](Run& r) { return rotate(r, -1); })
          .acts_on(reducer_built)
          .item("grouped-toggle")
          .last_in_row()
          .shown_at_init(false),
      separator("title-266", "Title-266"),
      fv::polygon_pipe_button(),
  };
  d.dependents = dependents();
  d.on_init = initial_values;
  // OK with a placement that built nothing names what it still needs.
  d.ok_check = [](Run& r) {
    return fv::no_placement_waits(r, {"dia2"}, false, [](Run& run) { return size_problem(fv::SizeCells(run)); });
  };
  d.on_ok = [](Run& r) -> Value {
    const List& owners = locals(r).changed_owners;
    // The changed owners are reported on OK alone; Cancel and an exception go straight to the
    // shared clean-up. An empty list is not passed on.
    if (!owners.empty()) pers::set_path_modified(Value(owners));
    return finish(r);
  };
  d.on_cancel = finish;
  d.on_exception = finish;
  register_dialog(std::move(d));
}

}  // namespace fv_reduction
