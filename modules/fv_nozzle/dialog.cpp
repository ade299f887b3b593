// The nozzle dialog: its variables in panel order, the pipe data handlers,
// placement handlers, push buttons, OK and Cancel, and the dependent refreshes.
#include <algorithm>
#include <map>

#include "fv/pipe_types.hpp"
#include "fv/placement_dialog.hpp"
#include "fv/tables.hpp"
#include "fv/tracked_build.hpp"
#include "fv/wall_choices.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/persistent.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "nozzle.hpp"

namespace fv_nozzle {

using host::List;
using host::Value;
using namespace host::dialog;

namespace {

const fv::WallCells kWall{"pipe_dia1", "pipe_t1_nr", "pipe_t1", "straight_t"};

// ---- pipe data ----

Value on_datafilname(Run& r, bool without_feedback) {
  return r.update_pds_initialization(without_feedback ? Value() : Value::kw("datafilname"));
}

Value rebuild(Run& r, const std::optional<host::Point3>& dir);

// A new diameter while the nozzle stands: the nozzle takes it (a typed one
// that does not fit where it stands was refused by standing_problem).
Value on_dia1(Run& r, bool) {
  const Value dia = r.get("pipe_dia1");
  const fv::KeyList& keys = fv::all_straights_driver();
  if (const fv::PipeType* t = fv::find_pipe_type(r.get("normreihe"));
      t && dia.is_text() && std::find(keys.begin(), keys.end(), dia.as_text()) != keys.end())
    oli::sd_set_persistent_data(kApp, fv::pipe_dia_key(*t), dia);
  fv::get_t(r, fv::all_straights(), kWall);
  return rebuild(r, std::nullopt);
}

// A wall the rows of the diameter do not have keeps its outside diameter.
Value on_wall(Run& r, bool) {
  fv::get_other_params<fv::straight_all>(r, fv::all_straights(), kWall, {{&fv::straight_all::dy, "pipe_dy"}});
  return {};
}

// A wall chosen or typed while the nozzle stands: the nozzle takes it.
Value on_wall_nr(Run& r, bool without_feedback) {
  const Value t = fv::choose_wall(r, kWall);
  return without_feedback ? t : rebuild(r, std::nullopt);
}

Value on_typed_wall(Run& r, bool without_feedback) {
  on_wall(r, without_feedback);
  return without_feedback ? Value() : rebuild(r, std::nullopt);
}

// ---- placement ----

// A manual placement: the nozzle no longer stands on a known pipe.
Value place(Run& r) {
  auto& l = r.locals<NozzleLocals>();
  if (!r.get("origin").is_point3() || r.get("zdir").is_nil()) return {};
  // It replaces a pick waiting to insert a nozzle.
  if (r.get("insert_to_part").is_list()) fv::clear_pick(r, "insert_to_part", {"for-pipe", "refface"});
  clear_insertion(r);
  l.parts_color = Value();
  return create_nozzle(r);
}

Value on_origin(Run& r, bool) { return place(r); }

Value on_direction(Run& r, bool without_feedback) {
  if (!without_feedback) fv::set_direction(r, "zdir", r.get("zdir"));
  return place(r);
}

Value on_plan_face(Run& r, bool) {
  const Value normal = fv::plane_face_normal(r.get("plan-face"));
  if (normal.is_nil()) return {};
  fv::set_direction(r, "zdir", List{normal, r.get("origin"), Value(0)});
  return place(r);
}

// The nozzle rebuilt about its base point: in a new direction, length, wall or
// diameter. Sizes set from code (a new pipe type's diameter) that do not fit
// where it stands leave it as it is, finished: the panel's sizes are then the
// next nozzle's.
Value rebuild(Run& r, const std::optional<host::Point3>& dir) {
  auto& l = r.locals<NozzleLocals>();
  // A pick waiting for sizes that fit inserts the nozzle as soon as they do.
  if (l.our_part.is_nil()) return r.get("insert_to_part").is_list() ? on_insert(r, false) : Value();
  if (auto problem = standing_problem(fv::SizeCells(r))) {
    host::show_refusal(*problem);
    l.our_part = Value();
    clear_insertion(r);
    return {};
  }
  // A new direction the nozzle cannot stand in on its pipe leaves it as it stands.
  if (dir)
    if (auto problem = direction_problem(r, *dir, false)) {
      host::show_refusal(*problem);
      return {};
    }
  const auto ref = get_nozzle_ref_pnt(r);
  const auto d = dir ? dir : nozzle_direction(r);
  if (!ref || !d) return {};
  r.set("origin", Value(*ref));
  fv::set_direction(r, "zdir", List{Value(*d), Value(*ref), Value(0)});
  return create_nozzle(r);
}

Value on_nozzle_dir(Run& r, bool) {
  const auto d = direction_vector(r.get("nozzle-dir"));
  r.set("nozzle-dir", Value());
  r.value_to_gui("nozzle-dir");
  if (!d) return {};
  return rebuild(r, d);
}

Value on_pipelen(Run& r, bool without_feedback) {
  rebuild(r, std::nullopt);
  return r.update_pds_initialization(without_feedback ? Value() : Value::kw("pipelen"));
}

// ---- buttons ----

bool nozzle_built(Run& r) { return fv::TrackedBuild::alive(r.locals<NozzleLocals>().our_part); }
// Punch Hole cuts the pipe the nozzle was inserted into: a nozzle placed freely stands on none.
bool nozzle_inserted(Run& r) { return nozzle_built(r) && !r.locals<NozzleLocals>().punch_part.is_nil(); }

Value delete_last(Run& r) {
  auto& l = r.locals<NozzleLocals>();
  if (l.our_part.is_nil()) return {};
  const auto res = frame2::guard([&] {
    elan::delete_3d(l.our_part);
    return Value(true);
  });
  l.our_part = Value();
  clear_insertion(r);
  return res.value;
}


// ---- the update-dependent-variables table ----

std::map<std::string, std::vector<Refresh>> dependents() {
  const std::string placement = " origin zdir";
  std::map<std::string, std::string> t = {
      {"normreihe", "normreihe:S datafilname pipe_dia1:S pipe_t1_nr:S pipe_t1"},
      {"datafilname", "datafilname:SOV"},
      {"pipe_owner", "pipe_owner:SO"},
      {"pipe_dia1", "pipe_dia1:S pipe_t1_nr:S pipe_t1"},
      {"pipe_t1_nr", "pipe_t1_nr:S pipe_t1"},
      {"pipe_t1", "pipe_t1:SO"},
      {"pipelen", "pipelen:SO"},
      {"options-for-insert", "options-for-insert:SV"},
      {"for-pipe", "for-pipe:SO"},
      {"ref-plane-create", "ref-plane-create:S"},
      {"refface", "refface:SOV ref-plane:SO dist1"},
      {"ref-plane", "ref-plane:SO dist1"},
      {"dist1", "dist1:SO"},
      {"delmove", "delmove:SO"},
      {"insert_to_part", "pipe_owner:SO options-for-insert:KSV ref-plane dist1 insert_to_part:SO" + placement},
      {"origin", "origin:SO zdir"},
      {"zdir", "origin zdir:SO"},
      {"plan-face", "plan-face"},
      {"delang", "delang:SO"},
      {"delang2", "delang2:SO"},
      {"nozzle-dir", "nozzle-dir:SO"},
  };
  for (const char* b : {"movep", "movem", "rotp", "rotm", "tiltp", "tiltm", "del_last", "go_to_dialog", "punch-hole"})
    t[b] = std::string(b) + ":S";
  std::map<std::string, std::vector<Refresh>> d;
  for (const auto& [k, row] : t) d[k] = fv::refresh_row(row);
  return d;
}

Value initial_values(Run& r) {
  auto& l = r.locals<NozzleLocals>();
  host::PList proposals{
      {Value::kw("delang2"), Value(List{Value("15"), Value("30"), Value("45"), Value("60")})},
      {Value::kw("delang"), Value(List{Value("1"), Value("5"), Value("15"), Value("30"), Value("45"), Value("60"),
                                       Value("75"), Value("90"), Value("135"), Value("150"), Value("180")})},
      {Value::kw("delmove"), Value(List{Value(1), Value(2), Value(3), Value(4), Value(5), Value(10), Value(25),
                                        Value(50), Value(100)})}};
  r.send_all_proposals(proposals);
  frame2::guard([] {
    ppg_ui::geometry_mode(Value::kw("real"));
    return Value(true);
  });
  r.disable_must_variable_check();
  l.curwp = oli::sd_inq_curr_wp();
  enable_positioning(r, false);
  const Value stored = oli::sd_get_persistent_data(kApp, "TYPE", Value("DIN"));
  r.set_value("normreihe", fv::find_pipe_type(stored) ? stored : Value("DIN"));
  return r.update_pds_initialization();
}

// Every end of the dialog keeps the nozzles and removes what only served the
// run: the arrow, the reference workplanes; the start workplane is current.
void clean_up(Run& r) {
  auto& l = r.locals<NozzleLocals>();
  for (const auto& wp : l.del_wps)
    frame2::guard_silent([&] {
      elan::delete_3d(wp);
      return Value(true);
    });
  l.del_wps.clear();
  if (!l.curwp.is_nil()) frame2::guard_silent([&] {
      elan::current_wp(l.curwp);
      return Value(true);
    });
}

}  // namespace

void register_nozzle_dialog() {
  List types;
  for (const auto& t : fv::pipe_types()) types.push_back(Value(t.name));
  constexpr double kDeg = 3.14159265358979323846 / 180.0;

  DialogDef d;
  d.name = kCommand;
  d.title = "NOZZLE";
  d.runtime_ranges = true;
  d.runtime_proposals = true;
  d.sensitivity = true;
  d.declare_locals<NozzleLocals>();
  d.locals = {{"straight_t", Value()}, {"pipe_dy", Value()}};
  d.vars = {
      dynamic_subtitle("a_title", "Select Pipe Type").shown_at_init(false, false),
      choice("normreihe", "Type").range(types).init(Value("DIN")).required().shown_at_init(false).on_input(fv::take_pipe_type),
      text("datafilname", "Datafilname")
          .visibility()
          .keep_for_session()
          .required()
          .shown_at_init(false, false)
          .on_input(on_datafilname),
      select("pipe_owner", "Assembly", {host::SelType::Assembly}, "assembly")
          .init(ValueFn(fv::initial_owner))
          .required()
          .checked(fv::owner_check)
          .satisfies(fv::owner_check)
          .preselected()
          .ask("Select owning assembly")
          .shown_at_init(false),
      choice("pipe_dia1", "Diameter")
          .range({Value("none")})
          .init(Value("none"))
          .required()
          .ask("Select straight pipe nominal diameter")
          .shown_at_init(false)
          .obeys(fv::sizes_rule("pipe_dia1", standing_problem))
          .on_input(on_dia1),
      choice("pipe_t1_nr", "t")
          .range({labelled(Value(1), "1"), labelled(Value(2), "2"), labelled(Value(3), "3")})
          .init(Value(1))
          .required()
          .shown_at_init(false)
          .on_input(on_wall_nr),
      length("pipe_t1", "t").required().shown_at_init(false).obeys(fv::wall_rule("pipe_dy")).on_input(on_typed_wall),
      positive_length("pipelen", "Length")
          .ask("Enter nozzle length - measured from center line of the selectd pipe ")
          .init(Value(500))
          .required()
          .shown_at_init(false)
          .obeys(fv::sizes_rule("pipelen", standing_problem))
          .on_input(on_pipelen),
  };
  // The positioning options of an inserted part, shared with the other inserting command.
  const auto options = fv::positioning_options(
      "FV_NOZZLE-OPTIONS-FOR-INSERT", {on_for_pipe, on_refface, on_ref_plane, on_dist1, move_nozzle, "", nozzle_inserted});
  d.vars.insert(d.vars.end(), options.begin(), options.end());
  d.vars.insert(d.vars.end(), {
      select_position("insert_to_part", "Insert into", {host::SelType::Cylinder})
          .general()
          .required()
          .hilite()
          .preselected()
          .repeat_on_error()
          .ask("Select a straight part to insert into")
          .then_queue([](Run&) { return Value::kw("insert_to_part"); })
          .shown_at_init(false)
          .on_input(on_insert),
      fv::origin_variable(on_origin),
      fv::direction_variable(on_direction),
      fv::plan_face_variable(on_plan_face),
      subtitle("Rotate Nozzle", "title-rot"),
      angle("delang", "Angle").init(Value(90 * kDeg)).required().shown_at_init(false),
      button("rotp", "Rot +", [](Run& r) { return rotate_nozzle(r, 1); }).item("grouped-toggle").shown_at_init(false),
      button("rotm", "Rot -", [](Run& r) { return rotate_nozzle(r, 2); })
          .item("grouped-toggle")
          .last_in_row()
          .shown_at_init(false),
      subtitle("Tilt Nozzle", "title-tilt"),
      angle("delang2", "Angle").init(Value(45 * kDeg)).required().shown_at_init(false),
      button("tiltp", "Tilt +", [](Run& r) { return tilt_nozzle(r, 1); }).item("grouped-toggle").shown_at_init(false),
      button("tiltm", "Tilt -", [](Run& r) { return tilt_nozzle(r, 2); })
          .item("grouped-toggle")
          .last_in_row()
          .shown_at_init(false),
      direction("nozzle-dir", "Use Direction").ask("Selct nozzle direction").shown_at_init(true)
          .acts_on(nozzle_built).on_input(on_nozzle_dir),
      button("del_last", "Delete Last", delete_last).acts_on(nozzle_built).item("grouped-toggle").shown_at_init(false),
      button("go_to_dialog", "Polygon Pipe",
             [](Run& r) { return fv::call_polygon_pipe_from(r.locals<NozzleLocals>().our_part); })
          .item("grouped-toggle")
          .last_in_row()
          .shown_at_init(false),
      button("punch-hole", "Punch Hole", punch_hole).acts_on(nozzle_inserted).shown_at_init(false),
  });
  d.dependents = dependents();
  d.on_init = initial_values;
  d.reread = reread_nozzle;
  // OK with a placement that built nothing names what it still needs, or why the pick waiting to insert builds none.
  d.ok_check = [](Run& r) {
    if (const auto problem = waiting_insertion_problem(r)) {
      host::show_refusal(*problem);
      return false;
    }
    return fv::no_placement_waits(r, {"pipe_t1", "pipelen"});
  };
  d.on_ok = [](Run& r) -> Value {
    clean_up(r);
    return {};
  };
  d.on_cancel = d.on_ok;
  d.on_exception = d.on_ok;
  register_dialog(std::move(d));
}

}  // namespace fv_nozzle
