// The elbow dialog: its variables in panel order, its locals, the input
// handlers of the table, size, placement and take-over variables, the push
// buttons, OK and Cancel, and the dependent refreshes of the panel.
#include <cmath>
#include <map>
#include <vector>

#include "elbow.hpp"
#include "fv/connection.hpp"
#include "fv/end_size.hpp"
#include "fv/limits.hpp"
#include "fv/dialog_helpers.hpp"
#include "fv/placement_dialog.hpp"
#include "fv/tables.hpp"
#include "fv/typed_sizes.hpp"
#include "fv/wall_choices.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/number.hpp"
#include "host/persistent.hpp"
#include "host/text.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"

namespace fv_elbow {

using host::List;
using host::Point3;
using host::Value;
using namespace host::dialog;

namespace {

void refuse(const std::string& text, const List& args = {}) { host::show_refusal(host::format(text, args)); }

std::string text_of(const Value& v) { return v.is_text() ? v.as_text() : std::string(); }

void restore_workplane(Run& r) {
  const Value curwp = locals(r).curwp;
  if (curwp.is_nil()) return;
  frame2::guard_silent([&] {
    elan::current_wp(curwp);
    return Value(true);
  });
}

// ---- checks ----

// The take-over filter: straights and elbows of the application.
CheckResult check_part(Run&, const Value& part) {
  const fv::PartCheck c = fv::check_part(part);
  if (c.status.is_keyword("ok")) return CheckResult::ok();
  if (c.status.is_keyword("error")) return CheckResult::error(c.message, part);
  return CheckResult::refused();
}

// ---- value handlers ----

Value on_type(Run& r, bool) {
  const PipeType* t = find_type(text_of(r.get("normreihe")));
  if (t) {
    oli::sd_set_persistent_data(kApp, "ELBOW_TYPE", Value(t->name));
    r.set("datafilname", Value(t->elbow_file));
    r.value_to_gui("datafilname");
    r.set("stdname", Value(t->elbow_norm));
    locals(r).olddia = oli::sd_get_persistent_data(kApp, fv::elbow_dia_key(*t), Value(t->default_dia));
  }
  for (const char* v : {"dy_do", "t1_do", "rad_do", "editp", "dy", "t1", "rad"}) r.set_visible(v, false);
  // Only the fixed table of a known type is read; without it no rows of another
  // type stay offered.
  if (!t || !fv::load_elbows(tables(r), t->elbow_file)) tables(r) = {};
  List keys;
  for (const auto& k : tables(r).elbow_keys) keys.push_back(Value(k));
  r.set_range("dia1", keys);
  // The remembered diameter when the table offers it, else the table's first.
  const Value old = locals(r).olddia;
  Value dia = old.is_text() && key_in_table(r, old.as_text()) ? old : keys.empty() ? Value("none") : keys.front();
  return r.set_value("dia1", dia);
}

Value on_diameter(Run& r, bool) {
  const Value dia1 = r.get("dia1");
  if (const PipeType* t = find_type(text_of(r.get("normreihe"))); t && dia1.is_text() && key_in_table(r, dia1.as_text()))
    oli::sd_set_persistent_data(kApp, fv::elbow_dia_key(*t), dia1);
  get_t(r);
  return create_elbow(r);
}

Value on_wall_choice(Run& r, bool) {
  const List& walls = r.get("elbow_t").is_list() ? r.get("elbow_t").as_list() : List{};
  const Value pos = r.get("t1_do");
  Value t;
  if (pos.is_int() && pos.as_int() >= 0 && static_cast<std::size_t>(pos.as_int()) < walls.size())
    t = walls[static_cast<std::size_t>(pos.as_int())];
  r.set("t1", t);
  r.value_to_gui("t1");
  get_other_params(r);
  return create_elbow(r);
}

// The bend angle, taken once its rule passed (size_problem); it is no table size.
Value on_angle(Run& r, bool) { return create_elbow(r); }

// A typed size, taken once its rule passed: the elbow is rebuilt with it and
// counts as edited.
Value on_size(Run& r, bool without_feedback) {
  locals(r).edited.typed(without_feedback);
  return create_elbow(r);
}

// Edit: "Edited" follows the sizes in use; leaving Edit goes back to the table
// sizes of the held wall choice.
Value on_edit(Run& r, bool) {
  if (r.get("editp").truthy()) {
    for (const char* v : {"dy_do", "t1_do", "rad_do"}) r.set_visible(v, false);
    for (const char* v : {"dy", "t1", "rad"}) r.set_visible(v, true);
    return {};
  }
  locals(r).edited.set(false);
  r.set_status("dy_do", fv::shown_with(locals(r).oridy));
  r.set_status("t1_do", fv::shown_with(r.get("t1_do")));
  r.set_status("rad_do", fv::shown_with(r.get("rad_do")));
  for (const char* v : {"dy", "t1", "rad"}) r.set_visible(v, false);
  return {};
}

Value on_datafilname(Run& r, bool without_feedback) {
  return r.update_pds_initialization(without_feedback ? Value() : Value::kw("datafilname"));
}

// ---- placement handlers ----

Value on_origin(Run& r, bool) { return create_elbow(r); }

Value on_direction(Run& r, bool without_feedback) {
  if (!without_feedback) fv::draw_direction_arrow(r);
  return create_elbow(r);
}

// The picked planar face gives the direction: its outward normal.
Value on_plan_face(Run& r, bool) {
  const Value face = r.get("plan-face");
  const Value p = oli::sd_get_pnt_on_face(face);
  if (!p.is_point3()) return {};
  auto proj = oli::sd_proj_pnt_on_face(face, p.as_point3());
  if (!proj) return {};
  const Value normal = oli::sd_inq_face_pnt_normal(face, proj->u, proj->v);
  if (!normal.is_point3()) return {};
  r.set("zdir", List{normal, r.get("origin"), Value(0)});
  fv::draw_direction_arrow(r);
  r.value_to_gui("zdir");
  return create_elbow(r);
}

// The picked open end gives origin and direction (fv::place_at_picked_end).
Value on_connection(Run& r, bool) {
  if (!fv::place_at_picked_end(r, get_closest_midpoint_and_outside_dir)) return {};
  return create_elbow(r);
}

// Take-over: type, diameter, sizes and angle of the picked straight or elbow,
// as far as it carries them.
Value on_take_over(Run& r, bool) {
  const Value src = r.get("another_part");
  // What the source was built with, typed sizes included, whatever its "Edited" says.
  const fv::EndSize size = fv::end_size(src, 1);
  if (!size.type) return create_elbow(r);
  r.set_value("normreihe", Value(size.type->name));
  const auto key = fv::table_key(size, elbow_keys(r));
  if (!key) {
    refuse("Selected part is for ~a but it is not available for the selected elbow type !",
           {size.key.empty() ? Value() : Value(size.key)});
    return {};
  }
  const Value dia(*key);
  r.set("dia1", dia);
  r.value_to_gui("dia1");
  r.set_value("dia1", dia);
  fv::SizeTaking taking = size_taking(r);
  const auto type_them = taking.type;
  // An elbow's radius is one of its sizes: one other than the table's is typed too.
  const auto rad = number_of(info(src, "Rad"));
  const auto table_rad = number_of(r.get("rad"));
  taking.type = [&](double dy, double t) {
    host::show_report(host::format("Edited t1:~a", {Value(t)}));
    type_them(dy, t);
    if (rad) r.set_status("rad", fv::shown_with(Value(*rad)));
  };
  if (!size.unread_wall.is_nil())
    refuse("The wall thickness ~s of the selected part is not a number - the wall thickness ~a is kept !",
           {size.unread_wall, r.get("t1")});
  const fv::SizeFit fit = fv::fit_size(size, taking.built);
  if (fit.kind == fv::SizeFit::Kind::Refused)
    host::show_refusal(fv::size_not_taken(src, size, "elbow table"));
  else if (fit.kind != fv::SizeFit::Kind::Typed && rad && table_rad && !oli::sd_num_equal_p(*rad, *table_rad))
    taking.type(size.dy.value_or(taking.built.dy.value_or(0)), size.t.value_or(taking.built.t.value_or(0)));
  else
    fv::take_size(size, taking);
  r.set_visible("editp", true);
  if (const auto ang = number_of(info(src, "Ang"))) {
    r.set("ang1", Value(*ang));
    r.value_to_gui("ang1");
  }
  return create_elbow(r);
}

}  // namespace

// Typed sizes of an end or a part taken over: the elbow's table radius stays.
fv::SizeTaking size_taking(Run& r) {
  static const fv::EditCells cells{
      .edit_off = Value(false), .table_fields = {"dy_do", "t1_do", "rad_do"}, .kept_typed = {"rad"}};
  return fv::edit_size_taking(r, cells, locals(r).edited, number_of(locals(r).oridy),
                              fv::wall_list(r, {"dia1", "t1_do", "t1", "elbow_t"}));
}

namespace {

Value degrees(double d) { return Value(d * (host::pi / 180.0)); }

// The update-dependent-variables table: the entered keyword -> refreshes in order.
std::map<std::string, std::vector<Refresh>> dependents() {
  auto tail = [](std::vector<Refresh> v) {
    for (const char* x : {"connection_part", "origin", "zdir"}) v.push_back(refresh(x));
    return v;
  };
  std::map<std::string, std::vector<Refresh>> d;
  d["normreihe"] = tail({refresh("normreihe"), refresh("datafilname"), refresh("dia1"), refresh("dy_do", "val vis"),
                         refresh("t1_do", "val vis"), refresh("rad_do", "val vis"), refresh("dy", "val opt vis"),
                         refresh("t1", "val opt vis"), refresh("rad", "val opt vis"), refresh("editp", "vis")});
  d["datafilname"] = {refresh("datafilname", "val opt vis")};
  d["pipe_owner"] = {refresh("pipe_owner", "val opt")};
  d["dia1"] = tail({refresh("dia1"), refresh("dy_do", "val vis"), refresh("t1_do", "val vis"),
                    refresh("rad_do", "val vis"), refresh("dy"), refresh("t1"), refresh("rad"),
                    refresh("editp", "vis")});
  d["t1_do"] = tail({refresh("dy_do"), refresh("t1_do", "val vis"), refresh("rad_do"), refresh("dy"), refresh("t1"),
                     refresh("rad")});
  for (const char* v : {"dy", "t1", "rad", "ang1"}) d[v] = tail({refresh(v, "val opt vis")});
  d["editp"] = tail({refresh("dy_do", "val vis"), refresh("t1_do", "val vis"), refresh("rad_do", "val vis"),
                     refresh("dy", "val opt vis"), refresh("t1", "val opt vis"), refresh("rad", "val opt vis"),
                     refresh("editp", "val vis")});
  d["same_like_other"] = {refresh("same_like_other")};
  d["another_part"] = tail({refresh("normreihe"), refresh("datafilname"), refresh("dia1"), refresh("dy_do", "val vis"),
                            refresh("t1_do", "val vis"), refresh("rad_do", "val vis"), refresh("dy", "val opt vis"),
                            refresh("t1", "val opt vis"), refresh("rad", "val opt vis"), refresh("ang1"),
                            refresh("editp", "val vis"), refresh("another_part")});
  d["connection_part"] = {refresh("pipe_owner", "val opt"), refresh("dia1"), refresh("dy_do", "val vis"),
                          refresh("t1_do", "val vis"), refresh("rad_do", "val vis"), refresh("dy"), refresh("t1"),
                          refresh("rad"), refresh("editp", "vis"), refresh("connection_part", "val opt"),
                          refresh("origin"), refresh("zdir")};
  d["origin"] = {refresh("connection_part"), refresh("origin", "val opt"), refresh("zdir")};
  d["zdir"] = {refresh("connection_part"), refresh("origin"), refresh("zdir", "val opt")};
  for (const char* v : {"plan-face", "rotp", "rotm", "go_to_dialog"}) d[v] = {refresh(v)};
  d["delang"] = {refresh("delang", "val opt")};
  return d;
}

Value initial_values(Run& r) {
  frame2::guard([] {
    ppg_ui::geometry_mode(Value::kw("real"));
    return Value(true);
  });
  r.disable_must_variable_check();
  locals(r).curwp = oli::sd_inq_curr_wp();
  oli::sd_set_model_checkpoint();
  r.set("recover-state", Value(true));
  // The stored type, when it is one of the five; else the default.
  const Value stored = oli::sd_get_persistent_data(kApp, "ELBOW_TYPE", Value("DIN"));
  const Value type = stored.is_text() && find_type(stored.as_text()) ? stored : Value("DIN");
  return r.set_value("normreihe", type);
}

// The rotation step: above the angle tolerance and at most a full turn.
std::optional<std::string> step_problem(double step) {
  const double tol = fv::kAngleTolDeg * host::pi / 180.0;
  if (step > tol && step <= 2 * host::pi + tol) return std::nullopt;
  return std::string("The rotation step must be greater than 0 and not more than 360 degrees !");
}

Value rot(Run& r, int sense) {
  const double step = number_of(r.get("delang")).value_or(0.0);
  const double rotang = number_of(r.get("rotang")).value_or(0.0);
  r.set("rotang", Value(sense == 1 ? rotang + step : rotang - step));
  return rotate_elbow(r, sense);
}

// The elbow built last read again (a command ran on top of the dialog, a
// load): moved, it turns about its axis where it stands now; gone, nothing turns.
Value reread_elbow(Run& r) {
  auto& l = locals(r);
  Value axis = r.get("rotvec");
  if (l.placed.carry({&l.old_origin}, {&axis})) {
    r.set("rotvec", axis);
    return {};
  }
  if (!fv::TrackedBuild::alive(l.our_part)) l.our_part = Value();
  l.old_origin = Value();
  r.set("rotvec", Value());
  return {};
}

// The clean-up every end of the dialog shares.
void end_feedback_and_workplane(Run& r) {
  oli::sd_end_feedback(r.get("dirfd"));
  restore_workplane(r);
}

}  // namespace

void register_elbow_dialog() {
  List types;
  for (const PipeType* t = pipe_types_begin(); t != pipe_types_end(); ++t) types.push_back(Value(t->name));
  const std::vector<std::string> bend_proposals = {"15", "30", "45", "60", "75", "90", "135", "150", "180"};

  DialogDef d;
  d.name = kCommand;
  d.title = "ELBOW";
  d.runtime_ranges = true;
  d.declare_locals<ElbowLocals>();
  d.reread = reread_elbow;
  // Cells the panel, the wall choices, the feedback and the engine read by name.
  d.locals = {{"stdname", Value()},
              {"rotvec", Value()},  {"rotang", Value(0)},       {"dirfd", Value()},
              {"orit1", Value()},   {"recover-state", Value()}, {"elbow_t", Value(List{})}};
  d.vars = {
      choice("normreihe", "Type").range(types).init(Value("DIN")).required().shown_at_init(false).on_input(on_type),
      text("datafilname", "Datafilname")
          .visibility()
          .keep_for_session()
          .required()
          .shown_at_init(false, false)
          .on_input(on_datafilname),
      separator("title-247", "Title-247"),
      separator("title-248", "Title-248"),
      fv::owner_variable(),
      separator("title-249", "Title-249"),
      choice("dia1", "Diameter")
          .range({Value("none")})
          .init(Value("none"))
          .required()
          .ask("Select elbow nominal diameter")
          .shown_at_init(false)
          .on_input(on_diameter),
      display("dy_do", "Dy").convert("length").visibility().shown_at_init(false, false),
      choice("t1_do", "t")
          .range({labelled(Value(1), "1"), labelled(Value(2), "2"), labelled(Value(3), "3")})
          .init(Value(1))
          .required()
          .visibility()
          .shown_at_init(false, false)
          .on_input(on_wall_choice),
      display("rad_do", "R").convert("length").visibility().shown_at_init(false, false),
      length("dy", "Dy").visibility().required().shown_at_init(false, false).obeys(fv::sizes_rule("dy", size_problem))
          .on_input(on_size),
      length("t1", "t").visibility().required().shown_at_init(false, false).obeys(fv::sizes_rule("t1", size_problem))
          .on_input(on_size),
      length("rad", "R").visibility().required().shown_at_init(false, false).obeys(fv::sizes_rule("rad", size_problem))
          .on_input(on_size),
      angle("ang1", "Angle")
          .with_proposals(bend_proposals)
          .init(degrees(90))
          .visibility()
          .required()
          .shown_at_init(false, true)
          .obeys(fv::sizes_rule("ang1", size_problem))
          .on_input(on_angle),
      toggle("editp", "Edit").init(Value(false)).visibility().shown_at_init(false, false).on_input(on_edit),
      separator("title-250", "Title-250"),
      fv::take_over_button(),
      select("another_part", "Another_part", {host::SelType::Part})
          .invisible()
          .general()
          .hilite()
          .preselected()
          .satisfies(check_part)
          .ask("Select existing straight/elbow pipe to take over the characteristics")
          .on_input(on_take_over),
      dynamic_subtitle("a-title", "Position").shown_at_init(false, true),
      fv::connection_variable(on_connection),
      fv::origin_variable(on_origin),
      fv::direction_variable(on_direction),
      fv::plan_face_variable(on_plan_face),
      subtitle("Rotate Part", "title-251"),
      fv::rotation_step_variable().obeys(fv::number_rule(step_problem)),
      button("rotp", "Rot +", [](Run& r) { return rot(r, 1); }).item("grouped-toggle").shown_at_init(false),
      button("rotm", "Rot -", [](Run& r) { return rot(r, 2); })
          .item("grouped-toggle")
          .last_in_row()
          .shown_at_init(false),
      separator("title-252", "Title-252"),
      fv::polygon_pipe_button(),
  };
  d.dependents = dependents();
  d.on_init = initial_values;
  // OK with a placement that built nothing names what it still needs.
  d.ok_check = [](Run& r) {
    return fv::no_placement_waits(r, {"dy", "t1", "rad"}, false, [](Run& run) { return size_problem(fv::SizeCells(run)); });
  };
  d.on_ok = [](Run& r) -> Value {
    const List& owners = locals(r).changed_owners;
    if (!owners.empty()) pers::set_path_modified(Value(owners));
    end_feedback_and_workplane(r);
    return {};
  };
  d.on_cancel = [](Run& r) -> Value {
    end_feedback_and_workplane(r);
    return {};
  };
  d.on_exception = [](Run& r) -> Value {
    end_feedback_and_workplane(r);
    return {};
  };
  register_dialog(std::move(d));
}

}  // namespace fv_elbow
