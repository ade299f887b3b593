// The pump dialog "End suction Centrifugal Pump": its variables in panel
// order, the handlers of the table picks, flange standard and class, the
// stored pump dimensions and the directions, Next, OK and Cancel.
#include <algorithm>
#include <map>
#include <string_view>
#include <vector>

#include "fv/flange_body.hpp"
#include "fv/placement_dialog.hpp"
#include "fv/pump_tables.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/number.hpp"
#include "host/persistent.hpp"
#include "host/registry.hpp"
#include "host/tables.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "pump.hpp"

namespace fv_pump {

using host::List;
using host::Value;
using namespace host::dialog;

namespace {

const char* const kBadCell = "Please select a cell with the base plate nr for specific electro motor !";

// The ~a places in control are filled from args before the text is shown.
void refuse(const std::string& control, const List& args = {}) { host::show_refusal(host::format(control, args)); }

// A value that is not text, nil included, reads as an empty string, so a lookup by name or class
// finds nothing instead of failing on the conversion.
std::string text_of(const Value& v) { return v.is_text() ? v.as_text() : std::string(); }

// Puts back the workplane that initial_values recorded in curwp. Nil means none was current at the
// start, and then the present one is left alone. next_pump calls this after a build, tidy when the
// dialog ends.
void restore_workplane(Run& r) {
  const Value curwp = r.locals<PumpLocals>().curwp;
  if (curwp.is_nil()) return;
  frame2::guard_silent([&] {
    elan::current_wp(curwp);
    return Value(true);
  });
}

// Redraws (or with nil removes) the arrow of a direction variable.
void update_arrow(Run& r, const char* var) {
  // feedback_data holds one arrow entry per direction, keyed by the variable's name. The old entry
  // goes into update_direction and the result takes its place, so the variable must have its new
  // value before this is called.
  const Value k = Value::kw(var);
  host::plist_put(r.fw.feedback_data, k, pers::update_direction(r.get(var), host::plist_get(r.fw.feedback_data, k)));
}

// Shared by the standard and class handlers; basedir keeps its value. zdir has to be nil before
// update_arrow runs, because the arrow follows the stored value.
void clear_origin_and_z(Run& r) {
  r.set("origin", Value());
  r.value_to_gui("origin");
  r.set("zdir", Value());
  update_arrow(r, "zdir");
  r.value_to_gui("zdir");
}

// ---- flange standard and class ----

Value on_standard(Run& r, bool) {
  auto& l = r.locals<PumpLocals>();
  const std::string name = text_of(r.get("normreihe"));
  const PumpStandard* s = find_standard(name);
  // Types with code 0 stand in the list but have no classes. l.standard is set when
  // read_again_the_values accepts a type, so it still names the last usable one: after EN 1092-1,
  // picking ANSI Blind is refused and the field shows EN 1092-1 again.
  if (!s || s->code == 0) {
    refuse("The flange type ~a cannot be used for pump nozzles !", {Value(name)});
    r.set("normreihe", l.standard.empty() ? Value() : Value(l.standard));
    r.value_to_gui("normreihe");
    return {};
  }
  read_again_the_values(r);
  clear_origin_and_z(r);
  return {};
}

// The class is stored before the reread because read_again_the_values takes it from the persistent
// data, not from the field. Picking PN40 under EN 1092-1 stores it under PCLASS_1092, and the
// reread then loads pipdat18e.dat. In the other order the field would fall back to the class
// stored earlier.
Value on_class(Run& r, bool) {
  // Only a class the standard offers is remembered for it.
  if (const PumpStandard* s = find_standard(text_of(r.get("normreihe"))); s && s->code != 0) {
    const Value pclass = r.get("pclass");
    if (!class_file(*s, text_of(pclass)).empty()) oli::sd_set_persistent_data(kApp, s->pclass_key, pclass);
  }
  read_again_the_values(r);
  clear_origin_and_z(r);
  return {};
}

// ---- table picks ----

bool motor_column(const Value& key) {
  const auto cols = fv::pump_dimensions_layout().columns;
  // Leaves out the first three and the last four columns: of 12 columns, indexes 3 to 7 count.
  // Adding 4 to i, rather than taking 4 from the unsigned size, keeps a very short layout from
  // wrapping round.
  for (std::size_t i = 3; i + 4 < cols.size(); ++i)
    if (key.is_keyword(cols[i].key)) return true;
  return false;
}

// Rows count from 0; on_baseplate relies on this when it turns a plate number into a row.
Value cell(const char* table, std::int64_t row, const char* column) {
  return oli::sd_read_logical_table_cell(table, row, Value::kw(column), Value::kw("internal"));
}

// Empties the pick and shows the pump table again, so that the designer can choose another cell at
// once.
Value refuse_cell(Run& r, const std::string& message, const List& args = {}) {
  refuse(message, args);
  r.set("sel_nr", Value());
  r.value_to_gui("sel_nr");
  host::functions().call(kShowPumpTable);
  return {};
}

// A pump-table cell: base plate, nozzle keys and pump dimensions.
Value on_pump_cell(Run& r, bool) {
  if (!r.locals<PumpLocals>().pump_table) return {};
  const Value sel = oli::sd_get_display_table_selection(kPumpDisplay, Value::kw("internal"));
  const List* s = sel.list_if();
  // The selection is read as row, column key and cell text. A pick outside the motor columns, or
  // on a cell holding just a dash, names no base plate.
  if (!s || s->size() < 3 || !motor_column((*s)[1]) || text_of((*s)[2]) == "-") return refuse_cell(r, kBadCell);
  // The cell text must be a whole number: "4" gives base plate 4, while "4.5" or a word is
  // refused.
  const auto plate = host::parse_number(text_of((*s)[2]));
  if (!plate || !plate->is_int()) return refuse_cell(r, kBadCell);
  const std::int64_t row = (*s)[0].as_int();
  // The table holds bare diameters and the flange keys carry a prefix, so a dn1 cell of "80"
  // becomes DN80.
  const Value k1 = Value("DN" + text_of(cell(kPumpTable, row, "dn1")));
  const Value k2 = Value("DN" + text_of(cell(kPumpTable, row, "dn2")));
  // Nozzles the loaded flange table has no row for would be built from stale sizes.
  if (!key_in_flange_table(k1.as_text()) || !key_in_flange_table(k2.as_text()))
    return refuse_cell(r, "The flange table ~a ~a has no flange for the pump nozzles ~a and ~a !",
                       {r.get("normreihe"), r.get("pclass"), k1, k2});
  // All checks are done before the first value is written, so a refused cell leaves the nozzles,
  // dimensions and base plate number as they were.
  r.set_value("baseplate_nr", *plate);
  for (const auto& [var, key] : {std::pair{"pump_dia1", k1}, std::pair{"pump_dia2", k2}}) {
    r.set(var, key);
    r.value_to_gui(var);
  }
  // pump_h is filled from the pump table's hmax column. pump_hmax is a different variable, which
  // on_baseplate fills from the hmax column of the plate table.
  for (const auto& [var, column] : {std::pair{"pump_h", "hmax"}, std::pair{"pump_h2", "h2"},
                                    std::pair{"pump_a", "a"}, std::pair{"pump_a1", "a1"}}) {
    r.set(var, cell(kPumpTable, row, column));
    r.value_to_gui(var);
  }
  return {};
}

// A base plate: the row picked in its table, else the row of its number.
Value on_baseplate(Run& r, bool) {
  if (!r.locals<PumpLocals>().plate_table) return {};
  const Value sel = oli::sd_get_display_table_selection(kPlateDisplay, Value::kw("internal"));
  const List* s = sel.list_if();
  std::int64_t row = 0;
  // A row picked in the table wins over the number in the field.
  if (s && !s->empty()) {
    row = (*s)[0].as_int();
  } else {
    const Value nr = r.get("baseplate_nr");
    // The number must be checked before it becomes a row, since a 1 would give row -1.
    if (!nr.is_int() || nr.as_int() < 2 || nr.as_int() > 9) {
      refuse("Baseplate ~a is not one of 2 to 9 !", {nr});
      return {};
    }
    // Plate 2 is row 0, so plate 5 reads row 3. The plate table must therefore keep its rows in
    // number order without gaps.
    row = nr.as_int() - 2;
  }
  // A table shorter than eight rows ends here instead of being read past its last row. A row count
  // that is not an integer is refused as well.
  const Value rows = oli::sd_get_logical_table_number_of_rows(kPlateTable);
  if (!rows.is_int() || row >= rows.as_int()) {
    refuse("The baseplate table has no baseplate ~a !", {r.get("baseplate_nr")});
    return {};
  }
  for (const auto& [var, column] :
       {std::pair{"pump_l1", "l1"}, std::pair{"pump_l2", "l2"}, std::pair{"pump_l3", "l3"},
        std::pair{"pump_l4", "l4"}, std::pair{"pump_b1", "b1"}, std::pair{"pump_b2", "b2"},
        std::pair{"pump_b3", "b3"}, std::pair{"pump_hmax", "hmax"}, std::pair{"pump_screwd", "screwd"}}) {
    r.set(var, cell(kPlateTable, row, column));
    r.value_to_gui(var);
  }
  // The pick is used up. If it stayed selected, it would win over the number entered next time.
  oli::sd_reset_display_table_selection(kPlateDisplay, false, true);
  return {};
}

// ---- position ----

// A direction along the other one makes no frame: it is refused when it
// arrives, emptied again, and the other one stays.
void keep_frame(Run& r, const char* var) {
  const char* other = std::string_view(var) == "zdir" ? "basedir" : "zdir";
  // With one of the two directions still missing there is nothing to compare. Once both are set,
  // directions_frame decides: Z and X both along (0,0,1) give no frame, and the one that has just
  // arrived is dropped.
  if (!fv::direction_vector(r.get(var)) || !fv::direction_vector(r.get(other)) ||
      directions_frame(r.get("zdir"), r.get("basedir")))
    return;
  refuse(kAlongZ);
  r.set(var, Value());
  update_arrow(r, var);
  r.value_to_gui(var);
}

// without_feedback skips just the arrow; the check against the other direction still runs.
Value on_direction(Run& r, bool without_feedback, const char* var) {
  if (!without_feedback) update_arrow(r, var);
  keep_frame(r, var);
  return {};
}

// The picked planar face gives the Z direction: its outward normal.
Value on_plan_face(Run& r, bool) {
  // Without an outward normal the present zdir stays.
  const auto normal = fv::outward_face_normal(r.get("plan-face"));
  if (!normal) return {};
  // A direction is stored as vector, base point and 0, the same shape on_origin builds for a
  // workplane.
  r.set("zdir", List{Value(*normal), r.get("origin"), Value(0)});
  update_arrow(r, "zdir");
  r.value_to_gui("zdir");
  keep_frame(r, "zdir");
  return {};
}

// An origin on a planar face takes the face's normal as Z, as a plan-face pick
// there would; in free space Z follows the current workplane.
Value on_origin(Run& r, bool) {
  const Value origin = r.get("origin");
  const host::Point3* at = origin.point3_if();
  // An emptied origin leaves zdir and the face as they are.
  if (!at) return {};
  // face starts as nil and is assigned inside the guard, so if the query does not get as far as
  // the assignment, the origin is treated as lying in free space.
  Value face;
  frame2::guard([&] {
    face = oli::get_selection_face_at(*at);
    return Value(true);
  });
  if (!face.is_nil()) {
    // A face was found but gives no normal, as with a curved one. zdir is kept and the workplane
    // is not consulted.
    if (!fv::outward_face_normal(face)) return {};
    r.set("plan-face", face);
    r.value_to_gui("plan-face");
    return on_plan_face(r, false);
  }
  // With no current workplane either, zdir keeps its value.
  const Value wp = oli::sd_inq_curr_wp();
  if (!wp.is_nil()) r.set_value("zdir", List{oli::sd_inq_wp_w_dir(wp), origin, Value(0)});
  return {};
}

// Makes a handler that stores the variable under key after each input. The lambda keeps the bare
// pointers, so key and var must outlive the dialog; string literals do.
AfterInput stored_as(const char* key, const char* var) {
  return [key, var](Run& r, bool) {
    oli::sd_set_persistent_data(kApp, key, r.get(var));
    return Value();
  };
}

// ---- Next, start and end ----

// A refused or failed build keeps every value for the designer to mend.
Value next_pump(Run& r) {
  const Value pump = create_pump(r);
  // Comes before the nil test so that the workplane is put back after a failed build too.
  restore_workplane(r);
  if (pump.is_nil()) return {};
  // Just the origin is emptied. Directions, nozzles and dimensions stay, so the next pump needs no
  // more than a new point.
  r.set("origin", Value());
  r.value_to_gui("origin");
  return {};
}

Value initial_values(Run& r) {
  frame2::guard([] {
    ppg_ui::geometry_mode(Value::kw("real"));
    return Value(true);
  });
  // OK without a complete placement stays in the dialog and names what is missing.
  for (const char* var : {"origin", "zdir", "basedir"}) r.track_optional(var, false);
  // Recorded before any build can change the current workplane; restore_workplane depends on it.
  r.locals<PumpLocals>().curwp = oli::sd_inq_curr_wp();
  r.set_value("normreihe", Value("EN 1092-1"));
  build_tables(r);
  return r.update_pds_initialization();
}

// Common ending for OK, cancel and exception. Each entry is set to nil once its arrow is undrawn,
// so nothing later works with an arrow that is gone.
void tidy(Run& r) {
  for (const char* var : {"zdir", "basedir"}) {
    const Value k = Value::kw(var);
    pers::undraw_direction(host::plist_get(r.fw.feedback_data, k));
    host::plist_put(r.fw.feedback_data, k, Value());
  }
  oli::sd_end_feedback(Value());
  restore_workplane(r);
}

// Maps a variable to the fields refreshed after its input. A handler that starts writing another
// variable needs that variable added to its list here.
std::map<std::string, std::vector<Refresh>> dependents() {
  std::map<std::string, std::vector<Refresh>> d;
  const auto titled = [](const char* v) { return refresh(v, "val"); };
  // These are the fields read_again_the_values and clear_origin_and_z change: class, both nozzles,
  // origin and Z.
  d["normreihe"] = {titled("normreihe"), titled("pclass"), titled("pump_dia1"), titled("pump_dia2"),
                    refresh("origin"), refresh("zdir")};
  d["pclass"] = {titled("pclass"), titled("pump_dia1"), titled("pump_dia2"), refresh("origin"), refresh("zdir")};
  d["datafilname"] = {refresh("datafilname", "val vis")};
  d["sel_nr"] = {refresh("sel_nr", "val vis")};
  for (const char* v : {"pump_dia1", "pump_dia2", "pump_h", "pump_h2", "pump_a", "pump_a1", "baseplate_nr",
                        "pump_l1", "pump_l2", "pump_l3", "pump_l4", "pump_b1", "pump_b2", "pump_b3", "pump_hmax",
                        "pump_screwd"})
    d["sel_nr"].push_back(refresh(v));
  // This assignment starts a new list, so it must come before the loop that appends the plate
  // lengths.
  d["baseplate_nr"] = {titled("baseplate_nr")};
  for (const char* v :
       {"pump_l1", "pump_l2", "pump_l3", "pump_l4", "pump_b1", "pump_b2", "pump_b3", "pump_hmax", "pump_screwd"})
    d["baseplate_nr"].push_back(refresh(v));
  for (const char* v : {"pump_table", "pump_dia1", "pump_dia2", "pump_owner", "pump_h", "pump_h2", "pump_a",
                        "pump_a1", "pump_l1", "pump_l2", "pump_l3", "pump_l4", "pump_b1", "pump_b2", "pump_b3",
                        "pump_hmax", "pump_screwd", "zdir", "basedir", "go_to_dialog"})
    d[v] = {titled(v)};
  d["pump_parameters"] = {refresh("pump_parameters", "val group")};
  d["bp_parameters"] = {refresh("bp_parameters", "val group")};
  // zdir is listed because on_origin may derive it from a face or the workplane.
  d["origin"] = {titled("origin"), titled("zdir")};
  d["plan-face"] = {refresh("plan-face")};
  d["next"] = {refresh("origin"), titled("next")};
  return d;
}

// Adds the show and hide functions of a table to v and lets a pick in that table serve as its
// input.
Var table_var(Var v, const char* display, const char* show_fn, const char* hide_fn) {
  v.tool({show_fn, hide_fn});
  v.table_input = [display](Run& r, const host::Input& in) -> std::optional<Value> {
    // A table this start could not read offers nothing to pick.
    const auto& l = r.locals<PumpLocals>();
    // The string_view makes this a comparison of the texts, not of the pointers. A display other
    // than the pump one is checked against plate_table.
    if (!(display == std::string_view(kPumpDisplay) ? l.pump_table : l.plate_table)) return std::nullopt;
    return pick_in_table(in.value, display);
  };
  return v;
}

// A length the dialog asks for as "Enter distance <title>".
Var distance(const char* name, const char* title) {
  return positive_length(name, title).ask(std::string("Enter distance ") + title);
}

// A required length that starts at a fixed value, offers the proposals and stores each input under
// key.
Var pump_length(const char* name, const char* title, std::vector<std::string> proposals, double start,
                const char* key) {
  return distance(name, title)
      .with_proposals(std::move(proposals))
      .init(Value(start))
      .required()
      .on_input(stored_as(key, name));
}

// Has no start value: on_baseplate fills it from the plate table or the designer enters it, and
// required() covers the case where neither happened.
Var plate_length(const char* name, const char* title) { return distance(name, title).required(); }

}  // namespace

void register_pump_dialog() {
  List standards;
  // The types with code 0 are offered too; on_standard refuses them when picked.
  for (const auto& s : pump_standards()) standards.push_back(Value(s.name));
  List plates;
  // The same 2 to 9 that on_baseplate accepts. Widening the range here needs the check and the row
  // offset there changed with it.
  for (int n = 2; n <= 9; ++n) plates.push_back(Value(n));
  Var owner = fv::owner_variable();
  // The shared owner variable gets the name under which dependents() lists it.
  owner.name = "pump_owner";

  DialogDef d;
  d.name = kCommand;
  d.title = "End suction Centrifugal Pump";
  d.panel_name = "FV_PUMP";
  // pclass and the nozzles start with a range of just "none"; read_again_the_values and offer_keys
  // replace it while the dialog runs.
  d.runtime_ranges = true;
  d.runtime_proposals = true;
  // The handlers reach the table flags, the last standard and the start workplane through
  // r.locals<PumpLocals>(), so the type is declared before any of them can run.
  d.declare_locals<PumpLocals>();
  // Handlers, dependents() and the expands lists refer to these variables by name as plain
  // strings, so renaming one means changing it in all those places.
  d.vars = {
      choice("normreihe", "Type").range(standards).init(Value("EN 1092-1")).required().on_input(on_standard),
      choice("pclass", "PressureClass").range({Value("none")}).init(Value("none")).required().on_input(on_class),
      text("datafilname", "Datafilname")
          .visibility()
          .keep_for_session()
          .required()
          .shown_at_init(false, false)
          .on_input([](Run& r, bool without_feedback) {
            return r.update_pds_initialization(without_feedback ? Value() : Value::kw("datafilname"));
          }),
      separator("title-383", "Title-383"),
      button("pump_table", "Table", [](Run& r) { return r.queue("sel_nr"); }),
      table_var(text("sel_nr", "Sel_Nr").visibility().required().shown_at_init(false, false).on_input(on_pump_cell),
                kPumpDisplay, kShowPumpTable, kHidePumpTable),
      subtitle("Flange Diameters", "title-384"),
      choice("pump_dia1", "Suction Side")
          .range({Value("none")})
          .init(Value("none"))
          .required()
          .obeys(fv::sizes_rule("pump_dia1", size_problem))
          .ask("Select nominal diameter for suction side"),
      choice("pump_dia2", "Pressure Side")
          .range({Value("none")})
          .init(Value("none"))
          .required()
          .obeys(fv::sizes_rule("pump_dia2", size_problem))
          .ask("Select nominal diameter for pressure side"),
      separator("title-385", "Title-385"),
      owner,
      separator("title-386", "Title-386"),
      button("pump_parameters", "Pump Parameters").expands({"pump_h", "pump_h2", "pump_a", "pump_a1"}),
      pump_length("pump_h", "H", {"260", "300", "320", "380", "405", "480", "515"}, 300, "PUMP_H"),
      pump_length("pump_h2", "H2", {"140", "160", "180", "200", "225", "250", "280", "315", "355", "375", "400", "450"},
                  180, "PUMP_H2")
          .obeys(fv::sizes_rule("pump_h2", size_problem)),
      pump_length("pump_a", "a", {"80", "100", "125", "140", "160"}, 100, "PUMP_a"),
      pump_length("pump_a1", "A", {"60", "75", "90", "110"}, 90, "PUMP_A1").obeys(fv::sizes_rule("pump_a1", size_problem)),
      subtitle("Baseplate Parameters", "title-387"),
      table_var(choice("baseplate_nr", "Baseplate")
                    .range(plates)
                    .init(Value(2))
                    .required()
                    .ask("Select standard baseplate ISO nr")
                    .on_input(on_baseplate),
                kPlateDisplay, kShowPlateTable, kHidePlateTable),
      button("bp_parameters", "Show Parameters")
          .expands({"pump_l1", "pump_l2", "pump_l3", "pump_l4", "pump_b1", "pump_b2", "pump_b3", "pump_hmax",
                    "pump_screwd"}),
      plate_length("pump_l1", "L1"),
      plate_length("pump_l2", "L2"),
      plate_length("pump_l3", "L3"),
      plate_length("pump_l4", "L4"),
      plate_length("pump_b1", "B1"),
      plate_length("pump_b2", "B2"),
      plate_length("pump_b3", "B3"),
      plate_length("pump_hmax", "Hmax").ask("Enter distance hmax"),
      text("pump_screwd", "Screw D").ask("Enter screw D").required(),
      subtitle("Position", "title-388"),
      fv::origin_variable(on_origin),
      fv::direction_variable([](Run& r, bool wf) { return on_direction(r, wf, "zdir"); }).set_title("Z Direction")
          .ask("Select Z direction for part"),
      direction("basedir", "X Direction")
          .arrow()
          .required()
          .ask("Select X direction for part")
          .shown_at_init(true)
          .on_input([](Run& r, bool wf) { return on_direction(r, wf, "basedir"); }),
      fv::plan_face_variable(on_plan_face).set_title("Plan-Face"),
      separator("title-389", "Title-389"),
      button("next", "Next", next_pump).item("grouped-toggle"),
      fv::polygon_pipe_button(),
  };
  d.dependents = dependents();
  d.on_init = initial_values;
  // What a build needs refuses OK when missing; the dialog stays open with its values.
  d.ok_check = ready_to_build;
  // The pump is built first, while the arrows and the workplane are still in place, and the result
  // is kept across tidy. It is nil when the build gave none.
  d.on_ok = [](Run& r) -> Value {
    const Value pump = create_pump(r);
    tidy(r);
    return pump;
  };
  d.on_cancel = [](Run& r) -> Value {
    tidy(r);
    return {};
  };
  // The same cleanup as for cancel, so an aborted run leaves no arrows behind and gets the
  // workplane back.
  d.on_exception = [](Run& r) -> Value {
    tidy(r);
    return {};
  };
  register_dialog(std::move(d));
}

}  // namespace fv_pump
